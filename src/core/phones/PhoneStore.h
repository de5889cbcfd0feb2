#pragma once
// The one object views ask about the user's phones. It owns three parts and forwards to
// them: PhoneListings (phones, phone models, system images), ImageInstaller (system image
// installs) and RunnerRegistry (the runner of each phone, its ports, phones running
// outside the app, lock files); it creates and deletes phones itself. Each part keeps its
// own failure; the store shows the newest one as a one-sentence summary plus a details
// text, which lasts until the same operation next succeeds or the user dismisses it. Every
// change of a part comes out as the store's changed(). Main thread only.

#include "EmulatorProcess.h"
#include "ImageInstaller.h"
#include "OperationError.h"
#include "Result.h"
#include "PhoneListings.h"
#include "RunnerRegistry.h"
#include "StartOptions.h"
#include "process/JobRunner.h"
#include "sdk/SdkRecords.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

class PhoneStore : public QObject {
    Q_OBJECT
public:
    using PortRange = RunnerRegistry::PortRange;

    explicit PhoneStore(QObject *parent = nullptr);  // with defaultPortRange()
    ~PhoneStore() override;

    // The range that stores made from now on start with. Test programs that run side by
    // side (or beside a real emulator) each set their own, so none takes another's ports.
    static void setDefaultPortRange(PortRange range) { RunnerRegistry::setDefaultPortRange(range); }
    static PortRange defaultPortRange() { return RunnerRegistry::defaultPortRange(); }
    const PortRange &portRange() const { return m_runners->portRange(); }
    void setPortRange(PortRange range) { m_runners->setPortRange(range); }

    const QList<AVDInfo> &phones() const { return m_listings->phones(); }
    const QList<DeviceDef> &devices() const { return m_listings->devices(); }
    const QList<SystemImage> &images() const { return m_listings->images(); }
    bool isLoading() const { return m_listings->isLoading(); }
    bool imagesLoading() const { return m_listings->imagesLoading(); }
    bool devicesLoading() const { return m_listings->devicesLoading(); }
    const std::optional<QString> &rawPhoneListing() const { return m_listings->rawPhoneListing(); }
    const std::optional<QString> &rawDeviceListing() const { return m_listings->rawDeviceListing(); }
    const std::optional<QString> &rawImageListing() const { return m_listings->rawImageListing(); }

    // The newest failure of any part, until its operation next works or clearError().
    const std::optional<QString> &errorSummary() const;
    const QString &errorDetails() const;
    // The user dismissed the failure.
    void clearError();

    JobRunner *imageJob() const { return m_installer->job(); }
    // The image the install job works on now; none while it is idle.
    const std::optional<SystemImage> &installingImage() const { return m_installer->installingImage(); }
    // The last image install that ended without installing its image, cancellations
    // aside; none again once the next install starts.
    const std::optional<ImageInstallOutcome> &imageInstallFailure() const { return m_installer->lastFailure(); }

    QCoro::Task<> refresh();
    QCoro::Task<> loadDevices() { return m_listings->loadDevices(); }
    QCoro::Task<> loadImages() { return m_listings->loadImages(); }
    // Installed only when sdkmanager succeeded and the image's folder is in the SDK
    // afterwards: sdkmanager exits 0 after skipping a package for its licence.
    QCoro::Task<ImageInstallOutcome> installImage(SystemImage image) { return m_installer->install(std::move(image)); }
    QCoro::Task<Result<>> createPhone(QString name, DeviceDef device, SystemImage image);
    QCoro::Task<> deletePhone(QString name);
    static bool isValidName(const QString &name);

    // The runner of a listed or started phone, or null: a look-up only, it makes none.
    EmulatorProcess *runner(const QString &name) const { return m_runners->runner(name); }
    void start(const QString &name, StartOptions options) { m_runners->start(name, std::move(options)); }

    // Removes the lock files a crashed or killed emulator left in the phone's folder, then
    // starts it. While any lock may belong to a running emulator nothing is removed and
    // the phone is not started; the reason becomes the error summary.
    void removeStaleLockAndStart(const QString &name, StartOptions options) {
        m_runners->removeStaleLockAndStart(name, std::move(options));
    }
    // The step offered after the phone's last failed run; for a phone that another
    // emulator seems to hold, its locks are judged now.
    EmulatorNextStep failureStep(const QString &name) const { return m_runners->failureStep(name); }

    // Phones whose emulator was started outside this app (found at refresh through adb),
    // by name, with the console port. Such a phone is not started, wiped or deleted; nor is
    // one whose lock files a live emulator holds, whatever adb said. When adb cannot be
    // asked, a phone found before stays listed while its lock files are held.
    std::optional<int> outsidePort(const QString &name) const { return m_runners->outsidePort(name); }
    // Asks the outside emulator of a phone to quit (its console's kill).
    QCoro::Task<> stopOutside(QString name) { return m_runners->stopOutside(std::move(name)); }

    QList<EmulatorProcess *> allRunners() const { return m_runners->allRunners(); }          // by name, code-point order
    QList<EmulatorProcess *> runningRunners() const { return m_runners->runningRunners(); }  // the running ones, same order

Q_SIGNALS:
    void changed();

private:
    friend class PhoneStoreTesting;  // shows a failure without provoking one

    enum class Operation { Create, Delete, Shown };
    void fail(Operation operation, QString summary, QString details);
    // A new failure of one part ends the failure any other part showed.
    void keepOnlyFailureOf(const QObject *part);

    PhoneListings *m_listings;   // children of the store
    ImageInstaller *m_installer;
    RunnerRegistry *m_runners;
    OperationError<Operation> m_error;  // of creating and deleting phones
};
