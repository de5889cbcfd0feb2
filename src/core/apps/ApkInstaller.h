#pragma once
// Installs, lists and removes apps on running phones through adb, takes screenshots, and
// keeps a running log of all it did. Installs wait in one queue per phone: one adb install
// at a time on a phone (its package manager commits one at a time), phones side by side.
// Core opens no dialog: the save location of a screenshot comes from a chooser that the
// user interface provides.

#include "InstallFailure.h"
#include "Result.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class RunningJob;
struct ProcessResult;

class ApkInstaller : public QObject {
    Q_OBJECT
public:
    // Given the proposed file name, returns the chosen path, or nothing when cancelled.
    using SaveLocationChooser = std::function<std::optional<QString>(const QString &proposedName)>;

    explicit ApkInstaller(QObject *parent = nullptr);
    ~ApkInstaller() override;

    const QString &output() const { return m_output; }
    // An install, uninstall or screenshot is in progress on any phone.
    bool busy() const { return m_busy > 0; }
    const QStringList &packages() const { return m_packages; }
    const std::optional<QString> &packagesNote() const { return m_packagesNote; }

    // The last install that failed, with the file and phone it was for; cleared by a later
    // operation on that phone that succeeds (an install from a later drop, an uninstall, a
    // saved screenshot). Within one queue a failure stays until the queue ends.
    struct FailedInstall {
        InstallFailure failure;
        QString file;      // absolute path of the APK
        QString sentence;  // the failure's sentence for that file
        QString serial;    // the phone it failed on
        bool operator==(const FailedInstall &) const = default;
    };
    const std::optional<FailedInstall> &lastFailure() const { return m_lastFailure; }

    // A phone's install queue while it runs: the file being installed, how many of the
    // queue's files have ended and how many it holds in all.
    struct QueueState {
        QString current;  // absolute path
        int done = 0;
        int total = 0;
        bool operator==(const QueueState &) const = default;
    };
    std::optional<QueueState> installQueue(const QString &serial) const;
    // Drops the files of the phone's queue that have not started; the install that runs
    // ends on its own, as stopping adb half-way leaves unknown what the phone kept.
    void cancelInstalls(const QString &serial);

    // The phone a screenshot is being taken of, while one is.
    const std::optional<QString> &screenshotSerial() const { return m_screenshotSerial; }
    void cancelScreenshot();

    void setSaveLocationChooser(SaveLocationChooser chooser) { m_chooser = std::move(chooser); }
    // How long adb may take for a screenshot: 30 seconds unless a test shortens it.
    void setScreenshotTimeout(double seconds) { m_screenshotTimeout = seconds; }

    // Installs grant every runtime permission the app asks for (adb install -g) while set.
    bool grantsPermissions() const { return m_grantPermissions; }
    void setGrantsPermissions(bool grant) {
        m_grantPermissions = grant;
        Q_EMIT changed();
    }

    void log(const QString &text);
    // The locations an install takes (.apk files and split APK bundles) and the rest.
    static std::pair<QList<QUrl>, QList<QUrl>> splitInstallable(const QList<QUrl> &urls);
    // Adds the .apk files among the locations to the phone's queue and returns when that
    // queue has ended and the phone's list was read again. Only string work happens before
    // the first adb run starts, so a drop of many files returns at once.
    QCoro::Task<> install(QList<QUrl> urls, QString serial);
    QCoro::Task<> refreshPackages(QString serial);
    // For an app signed with another key: removes the installed package, then installs
    // the file again. The package's data on the phone is lost; the caller asks first.
    QCoro::Task<> uninstallAndInstall(QString package, QString file, QString serial);
    QCoro::Task<> uninstall(QString package, QString serial);
    QCoro::Task<> screenshot(QString serial);

Q_SIGNALS:
    void changed();
    // A phone's queue has ended and its list has been read again.
    void installsEnded(const QString &serial);

private:
    struct Queue {
        std::deque<QString> waiting;
        QString current;
        int done = 0;
        int total = 0;
        quint64 run = 0;  // the operation number of this run of the queue
    };
    QCoro::Task<> runQueue(QString serial);
    void installOne(const QString &file, const QString &serial, const ProcessResult &result, quint64 run);
    QCoro::Task<Result<>> runUninstall(QString package, QString serial);
    void succeeded(const QString &serial, quint64 run);
    friend struct ApkInstallerFuzz;  // the fuzz target of the package listing's reader
    void setBusy(bool busy);
    static QStringList packageNames(const QString &listing);
    // Fails with the system's reason.
    static Result<> saveFile(const QString &path, const QByteArray &data);

    QString m_output;
    std::pair<QString, qsizetype> m_outputAt;  // an install's phone and the log's size after its first line
    int m_busy = 0;  // operations in progress
    QStringList m_packages;
    std::optional<QString> m_packagesNote;
    std::optional<FailedInstall> m_lastFailure;
    quint64 m_failureRun = 0;  // the operation that set m_lastFailure
    quint64 m_runs = 0;        // operations started, for telling them apart
    std::map<QString, Queue> m_queues;  // node-based: a queue stays put while others come and go
    std::optional<QString> m_screenshotSerial;
    std::shared_ptr<RunningJob> m_screenshotJob;
    SaveLocationChooser m_chooser;
    QString m_packagesSerial;  // the phone that m_packages belongs to
    quint64 m_listRequests = 0;
    double m_screenshotTimeout = 30.0;
    bool m_grantPermissions = false;
};
