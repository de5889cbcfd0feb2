// LineSplitter and percentValue on any text cut into any chunks. The first byte chooses
// the chunk size and the line limit. Checked: no line holds a line end, the carry never
// passes the limit, an unbounded splitter gives the lines of the whole text whatever the
// chunks, a bounded one gives the same lines each cut to the limit, and every percentage
// lies between 0 and 100.

#include "process/LineSplitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The lines of a whole text, the slow and obvious way.
QStringList reference(const QString &text) {
    QStringList lines;
    QString line;
    for (QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (!LineSplitter::isBlank(line))
                lines.append(line);
            line.clear();
        } else {
            line.append(c);
        }
    }
    if (!LineSplitter::isBlank(line))
        lines.append(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 17;
    const qsizetype limit = 4 + data[0] / 17;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    LineSplitter whole;
    LineSplitter bounded(limit);
    QStringList lines, cutLines;
    for (qsizetype at = 0; at < text.size(); at += chunk) {
        const QString piece = text.mid(at, chunk);
        lines += whole.feed(piece);
        cutLines += bounded.feed(piece);
        check(bounded.carry().size() <= limit);
    }
    if (auto last = whole.flush())
        lines << *last;
    if (auto last = bounded.flush())
        cutLines << *last;

    const QStringList expected = reference(text);
    check(lines == expected);
    check(cutLines.size() == expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString &full = expected[i];
        if (full.size() <= limit) {
            check(cutLines[i] == full);
        } else {
            // The kept start (never half a surrogate pair), then the mark with the rest's size.
            const QString &cut = cutLines[i];
            qsizetype kept = limit;
            if (full[kept - 1].isHighSurrogate())
                --kept;
            check(cut == full.left(kept) + LineSplitter::cutMark(full.size() - kept));
        }
    }
    for (const QStringList *list : {&lines, &cutLines}) {
        for (const QString &line : *list) {
            check(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
            if (const std::optional<int> p = percentValue(line))
                check(*p >= 0 && *p <= 100);
        }
    }
    percentValue(text);
    return 0;
}
