#pragma once
// Split APK bundles (.apks, .xapk, .apkm) are zip archives of a base APK and its splits.
// They are unpacked with the system's unzip into a temporary folder and installed
// together with adb install-multiple; the folder goes when the install has ended.

#include "process/ProcessResult.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace SplitApk {

bool isBundle(const QString &path);
// Where unzip is looked for, in order (the same place on macOS and Debian).
QStringList unzipCandidates();

struct Unpacked {
    QStringList apks;  // absolute paths, sorted
    std::optional<QString> error;  // a sentence when nothing can be installed
};
// Unpacks the APKs of the archive into the folder.
QCoro::Task<Unpacked> unpack(QString archive, QString folder);

// Unpacks into a temporary folder, runs install-multiple with the options before the
// files, and removes the folder. A failure before adb comes back as a launch failure.
QCoro::Task<ProcessResult> install(QString archive, QStringList options, QString serial);

} // namespace SplitApk
