#pragma once
// The start choices of a phone, turned into the emulator's command-line flags.

#include <QString>
#include <QStringList>

struct StartOptions {
    bool coldBoot = false;
    bool noSnapshot = false;
    bool wipeData = false;
    QString scale = QStringLiteral("Default");
    QString gpu = QStringLiteral("auto");

    QStringList arguments() const;
    bool operator==(const StartOptions &) const = default;
};
