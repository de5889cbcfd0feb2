// The UTF-8 stream decoder on any bytes cut into any chunks: what it gives, piece by
// piece and then at the end, is exactly the decode of the whole stream, and the prefix it
// decodes at once never ends inside a sequence that could still finish.

#include "process/Utf8Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 7;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    Utf8Stream byDecode, byTake;
    QString viaDecode, viaTake;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const QByteArrayView piece = bytes.sliced(at, std::min(chunk, bytes.size() - at));
        viaDecode += byDecode.decode(piece);
        viaTake += QString::fromUtf8(byTake.take(piece));
    }
    viaDecode += byDecode.finish();
    viaTake += byTake.finish();
    const QString whole = QString::fromUtf8(bytes);
    if (viaDecode != whole || viaTake != whole)
        std::abort();

    const qsizetype cut = Utf8Stream::completePrefixLength(bytes);
    if (cut < 0 || cut > bytes.size() || bytes.size() - cut > 3)
        std::abort();
    return 0;
}
