#include "StartOptions.h"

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

const QList<GpuMode> &gpuModes() {
    static const QList<GpuMode> modes{
        {QStringLiteral("auto"), QStringLiteral("Automatic")},
        {QStringLiteral("host"), QStringLiteral("Host GPU")},
        {QStringLiteral("swiftshader_indirect"), QStringLiteral("Software (SwiftShader)")},
    };
    return modes;
}

QString gpuModeWords(const QString &value) {
    for (const GpuMode &mode : gpuModes()) {
        if (mode.value == value)
            return mode.words;
    }
    return value;
}
