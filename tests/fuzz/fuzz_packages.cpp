// The reader of adb's package listing on any text: each name it returns is one line's
// text after "package:", without line ends, and the names come sorted.

#include "apps/ApkInstaller.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

struct ApkInstallerFuzz {
    static QStringList names(const QString &listing) { return ApkInstaller::packageNames(listing); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList names = ApkInstallerFuzz::names(text);
    if (!std::is_sorted(names.begin(), names.end()))
        std::abort();
    for (const QString &name : names) {
        if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')) || !text.contains(name))
            std::abort();
    }
    return 0;
}
