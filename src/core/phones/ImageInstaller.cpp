#include "ImageInstaller.h"

#include "Log.h"
#include "PhoneListings.h"
#include "sdk/AndroidTools.h"
#include "sdk/InstallCause.h"
#include "sdk/SdkPackages.h"
#include "sdk/SdkWriters.h"

#include <QPointer>

ImageInstaller::ImageInstaller(PhoneListings &listings, QObject *parent)
    : QObject(parent), m_listings(listings), m_job(new JobRunner(this)) {
    // The install log and progress redraw a view that watches only the store.
    connect(m_job, &JobRunner::changed, this, &ImageInstaller::changed);
    SdkWriters::instance().add(m_job);
}

void ImageInstaller::fail(const ImageInstallOutcome &outcome) {
    m_error.fail(Operation::InstallImage, outcome.sentence, outcome.details);
    Q_EMIT failed();
}

QCoro::Task<ImageInstallOutcome> ImageInstaller::install(SystemImage image) {
    ImageInstallOutcome outcome;
    outcome.imageId = image.id;
    const std::optional<QString> sdk = AndroidTools::sdkManager();
    if (!sdk) {
        qCInfo(lcVelmora, "System image not installed: sdkmanager was not found.");
        outcome.sentence = tr("sdkmanager was not found.");
        co_return outcome;
    }
    if (const JobRunner *other = SdkWriters::instance().runningBesides(m_job)) {
        outcome.sentence = tr("The system image was not installed: another install is running.");
        //: %1 is the title of the other install ("Installing emulator and platform tools").
        outcome.details = tr("%1 is writing the SDK folder. Try again when it has finished.").arg(other->title());
        fail(outcome);
        Q_EMIT changed();
        co_return outcome;
    }
    AndroidTools::ensureSDKFolder();
    QPointer<ImageInstaller> self(this);
    const QString sdkRoot = AndroidTools::sdkRoot();
    const QStringList args{QStringLiteral("--sdk_root=") + sdkRoot, image.id};
    const bool idle = !m_job->isRunning();
    if (idle) {
        m_installingImage = image;
        m_lastFailure.reset();
    }
    const ProcessResult r = co_await m_job->run(tr("Installing %1").arg(image.label()), *sdk, args);
    if (!self)
        co_return outcome;
    if (idle)
        m_installingImage.reset();
    outcome = judge(image, sdkRoot, r);
    if (outcome.installed) {
        m_error.succeeded(Operation::InstallImage);
    } else if (!outcome.cancelled) {
        // A refusal while another image installs is that caller's answer alone: the
        // running install's state is not touched.
        if (idle)
            m_lastFailure = outcome;
        fail(outcome);
    }
    Q_EMIT changed();
    co_await m_listings.loadImages();
    co_return outcome;
}

ImageInstallOutcome ImageInstaller::judge(const SystemImage &image, const QString &sdk, const ProcessResult &r) const {
    ImageInstallOutcome outcome;
    outcome.imageId = image.id;
    outcome.details = r.launchError ? *r.launchError : r.text;
    if (r.cancelled && !r.launchError) {
        outcome.cancelled = true;
        return outcome;
    }
    const bool there = !r.launchError && SdkPackages::isInstalled(sdk, image.id);
    if (r.succeeded() && there) {
        outcome.installed = true;
        return outcome;
    }
    if (const std::optional<SdkPackages::LicenseSkip> skip = SdkPackages::licenseSkip(r.text); skip && !there) {
        outcome.license = SdkPackages::skippedLicense(sdk, image.id, *skip);
        //: %1 is the Android version ("Android 14"), %2 the licence's name.
        outcome.sentence = tr("The %1 image was not installed: its licence (%2) is not accepted yet.")
                               .arg(image.androidName(), outcome.license);
    } else if (r.succeeded()) {
        outcome.sentence = tr("Installing the system image failed: sdkmanager finished without an error, but the image "
                              "is not in the SDK folder.");
    } else {
        //: The start of a sentence; the cause follows after a colon ("…failed: the disk is full.").
        outcome.sentence = InstallCause::sentence(tr("Installing the system image failed"), QStringLiteral("sdkmanager"), r);
    }
    qCInfo(lcVelmora, "%s", qPrintable(outcome.sentence));
    return outcome;
}
