#pragma once
// Installs, lists and removes apps on one running phone through adb, takes screenshots,
// and keeps a running log of all it did. Core opens no dialog: the save location of a
// screenshot comes from a chooser that the user interface provides.

#include "InstallFailure.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ApkInstaller : public QObject {
    Q_OBJECT
public:
    // Given the proposed file name, returns the chosen path, or nothing when cancelled.
    using SaveLocationChooser = std::function<std::optional<QString>(const QString &proposedName)>;

    explicit ApkInstaller(QObject *parent = nullptr);
    ~ApkInstaller() override;

    const QString &output() const { return m_output; }
    bool busy() const { return m_busy; }
    const QStringList &packages() const { return m_packages; }
    const std::optional<QString> &packagesNote() const { return m_packagesNote; }

    // The last install that failed, with the file it was for; cleared by the next
    // successful install of any file.
    struct FailedInstall {
        InstallFailure failure;
        QString file;      // absolute path of the APK
        QString sentence;  // the failure's sentence for that file
        bool operator==(const FailedInstall &) const = default;
    };
    const std::optional<FailedInstall> &lastFailure() const { return m_lastFailure; }

    void setSaveLocationChooser(SaveLocationChooser chooser) { m_chooser = std::move(chooser); }
    // How long adb may take for a screenshot: 30 seconds unless a test shortens it.
    void setScreenshotTimeout(double seconds) { m_screenshotTimeout = seconds; }

    void log(const QString &text);
    QCoro::Task<> install(QList<QUrl> urls, QString serial);
    QCoro::Task<> refreshPackages(QString serial);
    // For an app signed with another key: removes the installed package, then installs
    // the file again. The package's data on the phone is lost; the caller asks first.
    QCoro::Task<> uninstallAndInstall(QString package, QString file, QString serial);
    QCoro::Task<> uninstall(QString package, QString serial);
    QCoro::Task<> screenshot(QString serial);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<bool>> runUninstall(QString package, QString serial);
    friend struct ApkInstallerFuzz;  // the fuzz target of the package listing's reader
    void setBusy(bool busy);
    static QStringList packageNames(const QString &listing);
    static bool saveFile(const QString &path, const QByteArray &data, QString *error);

    QString m_output;
    bool m_busy = false;
    QStringList m_packages;
    std::optional<QString> m_packagesNote;
    std::optional<FailedInstall> m_lastFailure;
    SaveLocationChooser m_chooser;
    QString m_packagesSerial;  // the phone that m_packages belongs to
    quint64 m_listRequests = 0;
    double m_screenshotTimeout = 30.0;
};
