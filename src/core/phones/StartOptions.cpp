#include "StartOptions.h"

#include <QCoreApplication>

QStringList StartOptions::arguments() const {
    QStringList args;
    if (coldBoot)
        args << QStringLiteral("-no-snapshot-load");
    if (noSnapshot)
        args << QStringLiteral("-no-snapshot");
    if (wipeData)
        args << QStringLiteral("-wipe-data");
    // "auto" is a value like any other: the flag is always given.
    args << QStringLiteral("-gpu") << gpu;
    return args;
}

namespace {

struct GpuModeEntry {
    const char *value;
    const char *words;  // the source text; translated where the list is made
};

constexpr GpuModeEntry kGpuModes[] = {
    {"auto", QT_TRANSLATE_NOOP("StartOptions", "Automatic")},
    {"host", QT_TRANSLATE_NOOP("StartOptions", "Host GPU")},
    {"swiftshader_indirect", QT_TRANSLATE_NOOP("StartOptions", "Software (SwiftShader)")},
};

} // namespace

QList<GpuMode> gpuModes() {
    QList<GpuMode> modes;
    for (const GpuModeEntry &entry : kGpuModes)
        modes.append({QLatin1String(entry.value), QCoreApplication::translate("StartOptions", entry.words)});
    return modes;
}

QString gpuModeWords(const QString &value) {
    for (const GpuMode &mode : gpuModes()) {
        if (mode.value == value)
            return mode.words;
    }
    return value;
}
