#pragma once
// The one object that knows the user's phones, the phone models, the system images and
// the emulator runner of each phone. Every failure becomes a one-sentence summary plus a
// details text, which lasts until the same operation next succeeds or a view dismisses
// it. Main thread only.

#include "EmulatorProcess.h"
#include "Outcome.h"
#include "StartOptions.h"
#include "process/JobRunner.h"
#include "sdk/SdkRecords.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

// How one system image install ended. A failure has one sentence, which is also the
// store's error summary, the tool's words as details, and the licence to accept when a
// licence not accepted yet is why the image was skipped.
struct ImageInstallOutcome {
    QString imageId;
    bool installed = false;
    bool cancelled = false;
    QString sentence;
    QString details;
    QString license;
    explicit operator bool() const { return installed; }
    bool operator==(const ImageInstallOutcome &) const = default;
};

class PhoneStore : public QObject {
    Q_OBJECT
public:
    // The console ports phones are started on: first, first + 2, ... (pairs of them), each
    // with the port after it for adb. The emulator's own default is 5554 and 16 pairs.
    struct PortRange {
        int first = 5554;
        int pairs = 16;
        int last() const { return first + 2 * (pairs - 1); }
        bool operator==(const PortRange &) const = default;
    };

    explicit PhoneStore(QObject *parent = nullptr);  // with defaultPortRange()
    ~PhoneStore() override;

    // The range that stores made from now on start with. Test programs that run side by
    // side (or beside a real emulator) each set their own, so none takes another's ports.
    static void setDefaultPortRange(PortRange range);
    static PortRange defaultPortRange();
    const PortRange &portRange() const { return m_portRange; }
    void setPortRange(PortRange range) { m_portRange = range; }

    const QList<AVDInfo> &phones() const { return m_phones; }
    const QList<DeviceDef> &devices() const { return m_devices; }
    const QList<SystemImage> &images() const { return m_images; }
    bool isLoading() const { return m_isLoading; }
    bool imagesLoading() const { return m_imagesLoading; }
    bool devicesLoading() const { return m_devicesLoading; }
    const std::optional<QString> &rawPhoneListing() const { return m_rawPhoneListing; }
    const std::optional<QString> &rawDeviceListing() const { return m_rawDeviceListing; }
    const std::optional<QString> &rawImageListing() const { return m_rawImageListing; }
    const std::optional<QString> &errorSummary() const { return m_errorSummary; }
    const QString &errorDetails() const { return m_errorDetails; }
    void setErrorSummary(std::optional<QString> summary);
    void setErrorDetails(QString details);

    JobRunner *imageJob() const { return m_imageJob; }
    // The image the install job works on now; none while it is idle.
    const std::optional<SystemImage> &installingImage() const { return m_installingImage; }
    // The last image install that ended without installing its image, cancellations
    // aside; none again once the next install starts.
    const std::optional<ImageInstallOutcome> &imageInstallFailure() const { return m_imageInstallFailure; }

    QCoro::Task<> refresh();
    QCoro::Task<> loadDevices();
    QCoro::Task<> loadImages();
    // Installed only when sdkmanager succeeded and the image's folder is in the SDK
    // afterwards: sdkmanager exits 0 after skipping a package for its licence.
    QCoro::Task<ImageInstallOutcome> installImage(SystemImage image);
    QCoro::Task<Outcome> createPhone(QString name, DeviceDef device, SystemImage image);
    QCoro::Task<> deletePhone(QString name);
    static bool isValidName(const QString &name);

    // The runner of a listed or started phone, or null: a look-up only, it makes none.
    EmulatorProcess *runner(const QString &name) const;
    void start(const QString &name, StartOptions options);

    // Removes the lock files a crashed or killed emulator left in the phone's folder, then
    // starts it. While any lock may belong to a running emulator nothing is removed and
    // the phone is not started; the reason becomes the error summary.
    void removeStaleLockAndStart(const QString &name, StartOptions options);
    // The step offered after the phone's last failed run; for a phone that another
    // emulator seems to hold, its locks are judged now.
    EmulatorNextStep failureStep(const QString &name);

    // Phones whose emulator was started outside this app (found at refresh through adb),
    // by name, with the console port. Such a phone is not started, wiped or deleted; nor is
    // one whose lock files a live emulator holds, whatever adb said. When adb cannot be
    // asked, a phone found before stays listed while its lock files are held.
    std::optional<int> outsidePort(const QString &name) const;
    // Asks the outside emulator of a phone to quit (its console's kill).
    QCoro::Task<> stopOutside(QString name);

    QList<EmulatorProcess *> allRunners() const;      // by name, code-point order
    QList<EmulatorProcess *> runningRunners() const;  // the running ones, same order

Q_SIGNALS:
    void changed();

private:
    QList<AVDInfo> m_phones;
    QList<DeviceDef> m_devices;
    QList<SystemImage> m_images;
    bool m_isLoading = false;
    bool m_imagesLoading = false;
    bool m_devicesLoading = false;
    std::optional<QString> m_rawPhoneListing;
    std::optional<QString> m_rawDeviceListing;
    std::optional<QString> m_rawImageListing;
    std::optional<QString> m_errorSummary;
    QString m_errorDetails;
    JobRunner *m_imageJob = nullptr;
    std::optional<SystemImage> m_installingImage;
    std::optional<ImageInstallOutcome> m_imageInstallFailure;
    ImageInstallOutcome judgeImageInstall(const SystemImage &image, const QString &sdk, const ProcessResult &r) const;
    // Names compare by Unicode code point; QString's own operator< compares UTF-16 units,
    // which puts characters beyond U+FFFF before U+E000..U+FFFF.
    struct CodePointLess {
        bool operator()(const QString &a, const QString &b) const;
    };
    std::map<QString, EmulatorProcess *, CodePointLess> m_runners;  // children of the store

    // The operation whose failure errorSummary tells, so that its next success ends it.
    enum class Operation { None, ListPhones, ListModels, ListImages, InstallImage, Create, Delete, Start };
    Operation m_errorOperation = Operation::None;
    void reportFailure(Operation operation, const QString &prefix, const ProcessResult &result);
    void setError(Operation operation, QString summary, QString details);
    void clearErrorOf(Operation operation);
    EmulatorProcess *ensureRunner(const QString &name);
    void dropRunner(const QString &name);
    QCoro::Task<> findOutsideEmulators();
    void keepOutsideWhileHeld();

    QMap<QString, int> m_outside;  // phone name -> console port of an emulator we did not start
    PortRange m_portRange;

    struct Refusal {
        QString summary;
        QString details;
    };
    // Why the phone's files must not be deleted or wiped now, or null when it is stopped.
    std::optional<Refusal> runningRefusal(const QString &name, const QString &stopFirst) const;
    std::optional<int> freeConsolePort(const QString &name) const;
};
