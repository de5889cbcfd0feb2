// The three listing parsers on any text: they must never crash, hang or read out of
// bounds, and whatever they return must be well formed.

#include "sdk/AndroidParsers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    AndroidParsers::parseDevices(text);
    AndroidParsers::parseAVDs(text);
    for (const SystemImage &image : AndroidParsers::parseImages(text)) {
        if (!image.id.contains(QLatin1String("arm64-v8a")))
            std::abort();
    }
    return 0;
}
