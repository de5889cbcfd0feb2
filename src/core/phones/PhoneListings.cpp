#include "PhoneListings.h"

#include "Log.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidParsers.h"
#include "sdk/AndroidTools.h"
#include "text/TextLines.h"

#include <QPointer>

namespace {

constexpr double kListTimeout = 20.0;
constexpr double kImageListTimeout = 180.0;

// True when the listing has a line that is neither blank nor one of the tool's own
// headings and separators, i.e. something the parser should have recognised.
bool hasMeaningfulLine(const QString &text) {
    for (const QString &raw : TextLines::split(text)) {
        const QStringView line = TextLines::trimSpacesAndTabs(raw);
        if (!line.isEmpty() && !line.startsWith(QLatin1String("Available Android")) &&
            !line.startsWith(QLatin1String("---")))
            return true;
    }
    return false;
}

} // namespace

PhoneListings::PhoneListings(QObject *parent) : QObject(parent) {}

const AVDInfo *PhoneListings::phone(const QString &name) const {
    const auto it = std::find_if(m_phones.cbegin(), m_phones.cend(), [&](const AVDInfo &p) { return p.name == name; });
    return it == m_phones.cend() ? nullptr : &*it;
}

void PhoneListings::reportFailure(Operation operation, const QString &sentence, const ProcessResult &result) {
    m_error.fail(operation, sentence.arg(result.failureSummary()), result.launchError ? *result.launchError : result.text);
    Q_EMIT failed();
    Q_EMIT changed();
}

QCoro::Task<bool> PhoneListings::refreshPhones() {
    const std::optional<QString> avd = AndroidTools::sdkAvdManager();
    if (!avd) {
        qCInfo(lcVelmora, "Phones not listed: the SDK folder has no avdmanager.");
        m_phones.clear();
        m_rawPhoneListing.reset();
        Q_EMIT changed();
        co_return false;
    }
    QPointer<PhoneListings> self(this);
    m_isLoading = true;
    Q_EMIT changed();
    const QStringList args{QStringLiteral("list"), QStringLiteral("avd")};
    const ProcessResult r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kListTimeout);
    if (!self)
        co_return false;
    m_isLoading = false;
    if (!r.succeeded()) {
        //: %1 is how the tool ended, a sentence of its own ("The command exited with status 1.").
        reportFailure(Operation::ListPhones, tr("Could not list phones. %1"), r);
        co_return false;
    }
    m_error.succeeded(Operation::ListPhones);
    m_phones = AndroidParsers::parseAVDs(r.text);
    Q_EMIT phonesListed();
    if (m_phones.isEmpty() && hasMeaningfulLine(r.text))
        m_rawPhoneListing = r.text.trimmed();
    else
        m_rawPhoneListing.reset();
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<> PhoneListings::loadDevices() {
    const std::optional<QString> avd = AndroidTools::avdManager();
    if (!avd) {
        qCInfo(lcVelmora, "Phone models not listed: avdmanager was not found.");
        co_return;
    }
    QPointer<PhoneListings> self(this);
    m_devicesLoading = true;
    Q_EMIT changed();
    const QStringList args{QStringLiteral("list"), QStringLiteral("device")};
    const ProcessResult r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kListTimeout);
    if (!self)
        co_return;
    m_devicesLoading = false;
    if (!r.succeeded()) {
        //: %1 is how the tool ended, a sentence of its own.
        reportFailure(Operation::ListModels, tr("Could not list phone models. %1"), r);
        co_return;
    }
    m_error.succeeded(Operation::ListModels);
    const QList<DeviceDef> parsed = AndroidParsers::parseDevices(r.text);
    QList<DeviceDef> pixels;
    for (const DeviceDef &d : parsed) {
        if (d.id.startsWith(QLatin1String("pixel")))
            pixels.append(d);
    }
    m_devices = pixels.isEmpty() ? parsed : pixels;
    if (m_devices.isEmpty())
        m_rawDeviceListing = r.text.trimmed();
    else
        m_rawDeviceListing.reset();
    Q_EMIT changed();
}

QCoro::Task<> PhoneListings::loadImages() {
    const std::optional<QString> sdk = AndroidTools::sdkManager();
    if (!sdk) {
        qCInfo(lcVelmora, "Android versions not listed: sdkmanager was not found.");
        co_return;
    }
    AndroidTools::ensureSDKFolder();
    QPointer<PhoneListings> self(this);
    m_imagesLoading = true;
    Q_EMIT changed();
    const QStringList args{QStringLiteral("--sdk_root=") + AndroidTools::sdkRoot(), QStringLiteral("--list")};
    const ProcessResult r = co_await ToolRunner::run(*sdk, args, AndroidTools::environment(), kImageListTimeout);
    if (!self)
        co_return;
    m_imagesLoading = false;
    if (!r.succeeded()) {
        //: %1 is how the tool ended, a sentence of its own.
        reportFailure(Operation::ListImages, tr("Could not list Android versions. %1"), r);
        co_return;
    }
    m_error.succeeded(Operation::ListImages);
    m_images = AndroidParsers::parseImages(r.text);
    if (m_images.isEmpty())
        m_rawImageListing = r.text.trimmed();
    else
        m_rawImageListing.reset();
    Q_EMIT changed();
}
