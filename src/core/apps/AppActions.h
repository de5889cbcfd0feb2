#pragma once
// What a user does with one installed app on a running phone: start it, stop it, clear
// its data, switch its runtime permissions and open its page in the phone's Settings.
// Each action ends with one sentence in status(), built from what the phone reported;
// a package name that is not one is refused before adb runs. Core asks nothing: the view
// asks before Clear data, which deletes the app's data.

#include "AppPermissions.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

struct ProcessResult;

class AppActions : public QObject {
    Q_OBJECT
public:
    explicit AppActions(QObject *parent = nullptr);

    // The last action's result in words.
    const QString &status() const { return m_status; }
    bool busy() const { return m_busy > 0; }
    // The runtime permissions read last, and the app and phone they belong to.
    const QList<RuntimePermission> &permissions() const { return m_permissions; }
    const QString &permissionsPackage() const { return m_permissionsPackage; }

    // Each returns true when the phone confirmed the action.
    QCoro::Task<bool> launch(QString package, QString serial);
    QCoro::Task<bool> forceStop(QString package, QString serial);
    QCoro::Task<bool> clearData(QString package, QString serial);
    QCoro::Task<bool> openAppInfo(QString package, QString serial);
    QCoro::Task<bool> loadPermissions(QString package, QString serial);
    // Grants or revokes, then reads the permissions again: the switch shows what the
    // phone holds afterwards, not what was asked for.
    QCoro::Task<bool> setPermission(QString package, QString permission, bool granted, QString serial);

    // The component (com.example/.Main) on the last line of `cmd package resolve-activity
    // --brief`, or an empty string when the phone found none.
    static QString resolvedActivity(const QString &text);
    // The phone's own words for a failure: the exception line of a shell command's
    // report (without the stack), else the first non-empty line.
    // Ends with a full stop.
    static QString reason(const ProcessResult &result);

Q_SIGNALS:
    void changed();

private:
    static QString phoneWords(const ProcessResult &result);
    bool refuse(const QString &package);
    void setStatus(QString text);
    void setBusy(bool busy);

    QString m_status;
    int m_busy = 0;
    QList<RuntimePermission> m_permissions;
    QString m_permissionsPackage;
    QString m_permissionsSerial;
};
