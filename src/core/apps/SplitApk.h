#pragma once
// Split APK bundles (.apks, .xapk, .apkm) are zip archives of a base APK and its splits.
// They are unpacked with the system's unzip into a temporary folder and installed
// together with adb install-multiple; the folder goes when the install has ended.

#include "Result.h"
#include "process/ProcessResult.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace SplitApk {

bool isBundle(const QString &path);
// Where unzip is looked for, in order (the same place on macOS and Debian).
QStringList unzipCandidates();

// Unpacks the APKs of the archive into the folder: their absolute paths, in the order of
// the names they came with, or the sentence that says why nothing can be installed. An
// APK whose name the phone's shell would read as more than one plain word is renamed
// ("split-1.apk"), as adb writes each name unquoted into the command it has the phone run.
QCoro::Task<Result<QStringList>> unpack(QString archive, QString folder);

// Unpacks into a temporary folder, runs install-multiple with the options before the
// files, and removes the folder. A failure before adb comes back as a launch failure.
QCoro::Task<ProcessResult> install(QString archive, QStringList options, QString serial);

} // namespace SplitApk
