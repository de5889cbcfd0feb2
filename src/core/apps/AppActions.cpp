#include "AppActions.h"

#include "DeviceShell.h"
#include "process/ProcessResult.h"
#include "sdk/AndroidTools.h"
#include "text/TextLines.h"

#include <QPointer>

namespace {

constexpr double kTimeout = 30.0;

QCoro::Task<ProcessResult> shell(QStringList words, QString serial) {
    co_return co_await AndroidTools::runADB(DeviceShell::command(words), serial, kTimeout);
}

bool said(const ProcessResult &result, QLatin1String word) {
    for (const QString &line : TextLines::split(result.text))
        if (TextLines::trimSpacesAndTabs(line) == word)
            return true;
    return false;
}

} // namespace

AppActions::AppActions(QObject *parent) : QObject(parent) {}

void AppActions::setStatus(QString text) {
    m_status = std::move(text);
    Q_EMIT changed();
}

void AppActions::setBusy(bool busy) {
    m_busy += busy ? 1 : -1;
    Q_EMIT changed();
}

bool AppActions::refuse(const QString &package) {
    if (DeviceShell::isPackageName(package))
        return false;
    setStatus(tr("“%1” is not a package name, so nothing was sent to the phone.").arg(package));
    return true;
}

namespace {

QString endSentence(QString text) {
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

} // namespace

QString AppActions::reason(const ProcessResult &result) {
    return endSentence(phoneWords(result));
}

QString AppActions::phoneWords(const ProcessResult &result) {
    if (result.launchError)
        return *result.launchError;
    if (result.timedOut || result.cancelled)
        return result.failureSummary();
    QString first;
    for (const QString &line : TextLines::split(result.text)) {
        const QString text = TextLines::trimSpacesAndTabs(line).toString();
        if (text.isEmpty() || text.startsWith(QLatin1String("Exception occurred while executing")))
            continue;
        if (text.startsWith(QLatin1String("java.")) || text.startsWith(QLatin1String("android.")))
            return text.mid(text.indexOf(QLatin1Char(':')) + 1).trimmed();
        if (first.isEmpty())
            first = text;
    }
    return first.isEmpty() ? result.failureSummary() : first;
}

QString AppActions::resolvedActivity(const QString &text) {
    const QStringList lines = TextLines::split(text);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = TextLines::trimSpacesAndTabs(*it).toString();
        if (line.isEmpty())
            continue;
        const qsizetype slash = line.indexOf(QLatin1Char('/'));
        if (slash > 0 && DeviceShell::isPackageName(line.first(slash)) && !line.contains(QLatin1Char(' ')))
            return line;
        return {};
    }
    return {};
}

QCoro::Task<bool> AppActions::launch(QString package, QString serial) {
    if (refuse(package))
        co_return false;
    QPointer<AppActions> self(this);
    setBusy(true);
    const QStringList words1{QStringLiteral("cmd"), QStringLiteral("package"), QStringLiteral("resolve-activity"),
                             QStringLiteral("--brief"), QStringLiteral("-c"),
                             QStringLiteral("android.intent.category.LAUNCHER"), package};
    const ProcessResult resolved = co_await shell(words1, serial);
    if (!self)
        co_return false;
    const QString activity = resolved.succeeded() ? resolvedActivity(resolved.text) : QString();
    if (activity.isEmpty()) {
        setBusy(false);
        setStatus(resolved.succeeded() ? tr("%1 has no screen to start from the launcher.").arg(package)
                                       : tr("Could not start %1: %2").arg(package, reason(resolved)));
        co_return false;
    }
    const QStringList words2{QStringLiteral("am"), QStringLiteral("start"), QStringLiteral("-W"), QStringLiteral("-n"),
                             activity};
    const ProcessResult started = co_await shell(words2, serial);
    if (!self)
        co_return false;
    setBusy(false);
    const bool ok = started.succeeded() && said(started, QLatin1String("Status: ok"));
    setStatus(ok ? tr("Started %1.").arg(activity) : tr("Could not start %1: %2").arg(package, reason(started)));
    co_return ok;
}

QCoro::Task<bool> AppActions::forceStop(QString package, QString serial) {
    if (refuse(package))
        co_return false;
    QPointer<AppActions> self(this);
    setBusy(true);
    const QStringList words3{QStringLiteral("am"), QStringLiteral("force-stop"), package};
    const ProcessResult result = co_await shell(words3, serial);
    if (!self)
        co_return false;
    setBusy(false);
    // force-stop prints nothing when it worked; any words are the phone's complaint.
    const bool ok = result.succeeded() && result.text.trimmed().isEmpty();
    setStatus(ok ? tr("Stopped %1.").arg(package) : tr("Could not stop %1: %2").arg(package, reason(result)));
    co_return ok;
}

QCoro::Task<bool> AppActions::clearData(QString package, QString serial) {
    if (refuse(package))
        co_return false;
    QPointer<AppActions> self(this);
    setBusy(true);
    const QStringList words4{QStringLiteral("pm"), QStringLiteral("clear"), package};
    const ProcessResult result = co_await shell(words4, serial);
    if (!self)
        co_return false;
    setBusy(false);
    // Older phones end with 0 after "Failed": the words decide.
    const bool ok = result.succeeded() && said(result, QLatin1String("Success"));
    setStatus(ok ? tr("Cleared the data of %1.").arg(package)
                 : tr("Could not clear the data of %1: %2").arg(package, reason(result)));
    co_return ok;
}

QCoro::Task<bool> AppActions::openAppInfo(QString package, QString serial) {
    if (refuse(package))
        co_return false;
    QPointer<AppActions> self(this);
    setBusy(true);
    const QStringList words5{QStringLiteral("am"), QStringLiteral("start"), QStringLiteral("-W"),
                                                 QStringLiteral("-a"),
                                                 QStringLiteral("android.settings.APPLICATION_DETAILS_SETTINGS"),
                                                 QStringLiteral("-d"), QStringLiteral("package:") + package};
    const ProcessResult result = co_await shell(words5,
                                                serial);
    if (!self)
        co_return false;
    setBusy(false);
    const bool ok = result.succeeded() && said(result, QLatin1String("Status: ok"));
    setStatus(ok ? tr("Opened the app info of %1 on the phone.").arg(package)
                 : tr("Could not open the app info of %1: %2").arg(package, reason(result)));
    co_return ok;
}

QCoro::Task<bool> AppActions::loadPermissions(QString package, QString serial) {
    if (refuse(package))
        co_return false;
    QPointer<AppActions> self(this);
    setBusy(true);
    const QStringList words6{QStringLiteral("dumpsys"), QStringLiteral("package"), package};
    const ProcessResult result = co_await shell(words6, serial);
    if (!self)
        co_return false;
    setBusy(false);
    if (!result.succeeded()) {
        setStatus(tr("Could not read the permissions of %1: %2").arg(package, reason(result)));
        co_return false;
    }
    m_permissions = AppPermissions::parse(result.text);
    m_permissionsPackage = package;
    m_permissionsSerial = serial;
    if (m_permissions.isEmpty())
        setStatus(tr("%1 asks for no permissions that can be switched.").arg(package));
    else
        Q_EMIT changed();
    co_return true;
}

QCoro::Task<bool> AppActions::setPermission(QString package, QString permission, bool granted, QString serial) {
    if (refuse(package))
        co_return false;
    if (!DeviceShell::isPermissionName(permission)) {
        setStatus(tr("“%1” is not a permission name, so nothing was sent to the phone.").arg(permission));
        co_return false;
    }
    QPointer<AppActions> self(this);
    setBusy(true);
    const QString verb = granted ? QStringLiteral("grant") : QStringLiteral("revoke");
    const QStringList words7{QStringLiteral("pm"), verb, package, permission};
    const ProcessResult result = co_await shell(words7, serial);
    if (!self)
        co_return false;
    setBusy(false);
    // pm prints nothing when it worked; an exception report may still end with 0 on
    // phones without the shell protocol.
    const bool accepted = result.succeeded() && result.text.trimmed().isEmpty();
    const bool read = co_await loadPermissions(package, serial);
    if (!self)
        co_return false;
    bool holds = false;
    for (const RuntimePermission &p : m_permissions)
        if (p.name == permission)
            holds = p.granted == granted;
    const QString shortName = permission.mid(permission.lastIndexOf(QLatin1Char('.')) + 1);
    //: %1 is a permission's short name (CAMERA), %2 the app's package name
    if (accepted && read && holds)
        setStatus(granted ? tr("Granted %1 to %2.").arg(shortName, package)
                          : tr("Revoked %1 from %2.").arg(shortName, package));
    else if (!accepted)
        setStatus(granted ? tr("Could not grant %1: %2").arg(shortName, reason(result))
                          : tr("Could not revoke %1: %2").arg(shortName, reason(result)));
    else if (granted)
        setStatus(tr("The phone accepted the change of %1, but %2 still reports it denied.").arg(shortName, package));
    else
        setStatus(tr("The phone accepted the change of %1, but %2 still reports it granted.").arg(shortName, package));
    co_return accepted && holds;
}
