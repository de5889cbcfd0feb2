#include "StartOptions.h"

QStringList StartOptions::arguments() const {
    QStringList args;
    if (coldBoot)
        args << QStringLiteral("-no-snapshot-load");
    if (noSnapshot)
        args << QStringLiteral("-no-snapshot");
    if (wipeData)
        args << QStringLiteral("-wipe-data");
    if (scale != QLatin1String("Default"))
        args << QStringLiteral("-scale") << scale;
    // "auto" is a value like any other: the flag is always given.
    args << QStringLiteral("-gpu") << gpu;
    return args;
}
