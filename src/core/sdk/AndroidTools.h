#pragma once
// Where the SDK folder and each outside program are, and the environment every child
// gets. Nothing is cached: each question re-reads the environment and the file system,
// so a tool installed a moment ago is found by the next question.

#include "process/ProcessResult.h"
#include "process/RunningJob.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace AndroidTools {

QString appSupportDir();
QString sdkRoot();
void ensureSDKFolder();

std::optional<QString> sdkManager();
std::optional<QString> avdManager();
// The avdmanager inside the SDK folder, or none. avdmanager works in the SDK its own start
// script names (the folder its package sits in), whatever ANDROID_HOME says, so only this
// copy sees the system images that sdkmanager --sdk_root installs there; Homebrew's copy
// looks in Homebrew's folder.
std::optional<QString> sdkAvdManager();
std::optional<QString> adbPath();
std::optional<QString> javaHome();
std::optional<QString> firstExecutable(const QStringList &paths);
bool isExecutable(const QString &path);

QMap<QString, QString> environment();

// The "Pkg.Revision" of the command line tools package that holds this sdkmanager: the
// source.properties beside its bin folder, after following symbolic links such as
// Homebrew's. None when there is no such file or line. A small file read, no process.
std::optional<QString> cmdlineToolsRevision(const QString &sdkManager);
// From revision 23 on, sdkmanager hands its work to the newer Android command line tool,
// which accepts the SDK licences itself while it installs and ignores --licenses.
bool acceptsLicensesWhileInstalling(const QString &sdkManager);

// Runs adb for the serial; a job, when given, lets the caller cancel the run.
QCoro::Task<ProcessResult> runADB(QStringList arguments, std::optional<QString> serial = std::nullopt,
                                  std::optional<double> timeout = std::nullopt,
                                  std::shared_ptr<RunningJob> job = nullptr);

// The fixed candidate lists, in the order they are tried.
QStringList sdkManagerCandidates(const QString &sdk);
QStringList avdManagerCandidates(const QString &sdk);
QStringList adbCandidates(const QString &sdk);
QStringList emulatorCandidates(const QString &sdk);
QStringList brewCandidates();
// /opt/homebrew, then the prefix of the brew found when that is another one (/usr/local).
QStringList homebrewPrefixes();
QStringList javaHomeCandidates();  // lists the installed runtimes folder
QStringList childPath(const QString &sdk, const std::optional<QString> &java);

// Every fixed absolute place above (/opt/homebrew, /usr/local, /Library/Java) is looked
// up under this folder; empty, the real root, in the application. Tests point it at a
// temporary folder so that they never touch the machine's own folders.
void setFixedRoot(QString folder);
QString fixedRoot();

// The folder that stands for the user's data folder (Application Support on a Mac) is
// asked of this function when one is set; appSupportDir() is its "Velmora" folder. The
// application sets none. Tests set one so that no test reaches the user's own folders,
// on any system.
void setDataRootProvider(std::function<QString()> provider);

} // namespace AndroidTools
