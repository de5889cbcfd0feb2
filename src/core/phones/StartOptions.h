#pragma once
// The start choices of a phone, turned into the emulator's command-line flags. Only flags
// the current emulator honours: its window takes no size from the command line (-scale
// is obsolete and ignored; the window is sized by dragging it).

#include <QList>
#include <QString>
#include <QStringList>

struct StartOptions {
    bool coldBoot = false;
    bool noSnapshot = false;
    bool wipeData = false;
    QString gpu = QStringLiteral("auto");

    QStringList arguments() const;
    bool operator==(const StartOptions &) const = default;
};

// A -gpu mode the Start options offer, with its name in words.
struct GpuMode {
    QString value;  // "swiftshader_indirect"
    QString words;  // "Software (SwiftShader)"
};
// In the user's language, so made afresh on each call.
QList<GpuMode> gpuModes();
// The words for a -gpu value; the value itself for one the list does not have.
QString gpuModeWords(const QString &value);
