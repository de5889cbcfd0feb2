#include "DeviceShell.h"

#include <QRegularExpression>

QString DeviceShell::quote(const QString &word) {
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList DeviceShell::command(const QStringList &words) {
    QStringList arguments{QStringLiteral("shell")};
    for (const QString &word : words)
        arguments.append(quote(word));
    return arguments;
}

bool DeviceShell::isPackageName(const QString &name) {
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+$"));
    return name.size() <= 255 && pattern.match(name).hasMatch();
}

bool DeviceShell::isPermissionName(const QString &name) {
    return isPackageName(name);
}
