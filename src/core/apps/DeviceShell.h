#pragma once
// The phone's shell gets one line: adb shell joins its arguments with spaces, and the
// phone's sh splits that line again by its own rules. Every word that comes from outside
// (a link, a path, a package) is quoted here so that it stays one word there and changes
// nothing else on the line.

#include <QString>
#include <QStringList>

namespace DeviceShell {

// The word in single quotes for a POSIX sh, a quote inside it written as '\''.
QString quote(const QString &word);
// "shell" and the command, each word quoted: the arguments for AndroidTools::runADB.
QStringList command(const QStringList &words);
// A Java package name as Android takes it: two or more parts separated by dots, each a
// letter followed by letters, digits or underscores.
bool isPackageName(const QString &name);
// A permission name as Android writes them (android.permission.CAMERA): the same rules.
bool isPermissionName(const QString &name);

} // namespace DeviceShell
