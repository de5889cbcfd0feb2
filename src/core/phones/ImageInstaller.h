#pragma once
// Installs system images with sdkmanager on its own job, whose log and progress views
// show, judges each install by the SDK folder rather than by sdkmanager's status, and has
// the listings read the images again after each run. A failed install is this part's
// error until an install next works. Main thread only; the phone store owns it.

#include "OperationError.h"
#include "process/JobRunner.h"
#include "sdk/SdkRecords.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

class PhoneListings;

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

class ImageInstaller : public QObject {
    Q_OBJECT
public:
    ImageInstaller(PhoneListings &listings, QObject *parent = nullptr);

    JobRunner *job() const { return m_job; }
    // The image the install job works on now; none while it is idle.
    const std::optional<SystemImage> &installingImage() const { return m_installingImage; }
    // The last image install that ended without installing its image, cancellations
    // aside; none again once the next install starts.
    const std::optional<ImageInstallOutcome> &lastFailure() const { return m_lastFailure; }

    const std::optional<QString> &errorSummary() const { return m_error.summary(); }
    const QString &errorDetails() const { return m_error.details(); }
    // Ends this part's failure; the caller sends the change notification.
    bool clearError() { return m_error.clear(); }

    // Installed only when sdkmanager succeeded and the image's folder is in the SDK
    // afterwards: sdkmanager exits 0 after skipping a package for its licence.
    QCoro::Task<ImageInstallOutcome> install(SystemImage image);

Q_SIGNALS:
    void changed();
    // A new failure became this part's error; it comes before changed().
    void failed();

private:
    enum class Operation { InstallImage };
    ImageInstallOutcome judge(const SystemImage &image, const QString &sdk, const ProcessResult &r) const;
    void fail(const ImageInstallOutcome &outcome);

    PhoneListings &m_listings;
    JobRunner *m_job = nullptr;
    std::optional<SystemImage> m_installingImage;
    std::optional<ImageInstallOutcome> m_lastFailure;
    OperationError<Operation> m_error;
};
