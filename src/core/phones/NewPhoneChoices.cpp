#include "NewPhoneChoices.h"

#include "PhoneName.h"

#include <algorithm>

namespace {

const QString kPlayVariant = QStringLiteral("google_apis_playstore");

// "system-images;android-34;..." is the plain platform, "android-34-ext12" an extension one.
bool isPlainPlatform(const SystemImage &image) {
    const QStringList parts = image.id.split(QLatin1Char(';'));
    return parts.size() > 1 && !parts[1].contains(QLatin1String("-ext"));
}

// A phone name made from a model's display name: "Pixel 7 Pro" gives Pixel_7_Pro.
QString nameFromModel(const QString &model) {
    QString name;
    for (QChar c : model) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
            u == u'-' || u == u'_')
            name += c;
        else if (!name.isEmpty() && !name.endsWith(QLatin1Char('_')))
            name += QLatin1Char('_');
    }
    while (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    return name;
}

} // namespace

bool NewPhoneChoices::s_playStore = false;

NewPhoneChoices::NewPhoneChoices() : m_playStore(s_playStore) {}

void NewPhoneChoices::setLists(QList<DeviceDef> devices, QList<SystemImage> images, QList<AVDInfo> phones) {
    m_devices = std::move(devices);
    m_images = std::move(images);
    m_phones = std::move(phones);
}

void NewPhoneChoices::open(const std::optional<SystemImage> &installing, const std::optional<QString> &failedImageId) {
    if (m_deviceId.isEmpty() && !m_devices.isEmpty())
        m_deviceId = m_devices.first().id;
    if (installing) {
        m_playStore = installing->variant == kPlayVariant;
        m_api = installing->api;
    } else if (failedImageId) {
        for (const SystemImage &image : std::as_const(m_images)) {
            if (image.id == *failedImageId && !image.installed) {
                m_playStore = image.variant == kPlayVariant;
                m_api = image.api;
            }
        }
    }
    fixApi();
    m_seenDevices = m_devices;
    m_seenImages = m_images;
}

void NewPhoneChoices::takeListChanges() {
    if (m_devices != m_seenDevices) {
        m_seenDevices = m_devices;
        if (m_deviceId.isEmpty() && !m_seenDevices.isEmpty())
            m_deviceId = m_seenDevices.first().id;
    }
    if (m_images != m_seenImages) {
        m_seenImages = m_images;
        fixApi();
    }
}

void NewPhoneChoices::chooseVersion(int api) {
    m_api = api;
    m_wantedApi.reset();  // the user's own choice from now on
}

void NewPhoneChoices::chooseApi(int api) {
    m_wantedApi = api;
    m_api = api;
    fixApi();
}

bool NewPhoneChoices::setPlayStore(bool on) {
    if (on == m_playStore)
        return false;
    m_playStore = on;
    s_playStore = on;  // the next sheet of this session starts with the same choice
    m_wantedApi.reset();  // the user's choices from now on
    fixApi();
    return true;
}

void NewPhoneChoices::fixApi() {
    QList<int> choices = apiChoices();
    if (m_wantedApi && !choices.contains(*m_wantedApi)) {
        const int wanted = *m_wantedApi;
        if (std::any_of(m_images.cbegin(), m_images.cend(), [wanted](const SystemImage &i) { return i.api == wanted; })) {
            m_playStore = !m_playStore;
            s_playStore = m_playStore;
            choices = apiChoices();
        }
    }
    if (m_wantedApi && choices.contains(*m_wantedApi)) {
        m_api = *m_wantedApi;
        return;
    }
    if (choices.isEmpty() || choices.contains(m_api))
        return;
    const auto released = std::find_if(choices.begin(), choices.end(), [](int level) { return level != 0; });
    m_api = released != choices.end() ? *released : choices.first();
}

QList<int> NewPhoneChoices::apiChoices() const {
    QList<int> levels;
    for (const SystemImage &image : m_images) {
        if ((image.variant == kPlayVariant) == m_playStore && !levels.contains(image.api))
            levels << image.api;
    }
    std::sort(levels.begin(), levels.end(), [](int a, int b) { return (a == 0) != (b == 0) ? a == 0 : a > b; });
    return levels;
}

std::optional<SystemImage> NewPhoneChoices::imageFor(int api) const {
    // A level can be listed more than once with one tag (extension images such as
    // android-34-ext12 beside the plain android-34), in no defined order. The one already
    // installed wins, so an installed image is never shown as missing; otherwise the plain
    // platform is offered, which is what the version's title names.
    std::optional<SystemImage> plain, first;
    for (const SystemImage &image : m_images) {
        if (image.api != api || (image.variant == kPlayVariant) != m_playStore)
            continue;
        if (image.installed)
            return image;
        if (!plain && isPlainPlatform(image))
            plain = image;
        if (!first)
            first = image;
    }
    return plain ? plain : first;
}

std::optional<DeviceDef> NewPhoneChoices::chosenDevice() const {
    for (const DeviceDef &device : m_devices) {
        if (device.id == m_deviceId)
            return device;
    }
    return std::nullopt;
}

QString NewPhoneChoices::label(int api) const {
    const bool listed = std::any_of(m_images.cbegin(), m_images.cend(), [api](const SystemImage &i) { return i.api == api; });
    if (!listed)
        return QStringLiteral("API %1").arg(api);
    const auto image = imageFor(api);
    QString text = api == 0 && image ? image->androidName() : androidNameForApi(api) + QStringLiteral(" (API %1)").arg(api);
    if (image && image->installed)
        text += QStringLiteral(", installed");
    return text;
}

bool NewPhoneChoices::nameTaken(const QString &name) const {
    return std::any_of(m_phones.cbegin(), m_phones.cend(), [&name](const AVDInfo &p) { return p.name == name; });
}

QString NewPhoneChoices::proposedName() const {
    const std::optional<DeviceDef> device = chosenDevice();
    QString base = device ? nameFromModel(device->name) : QString();
    if (base.isEmpty())
        base = QStringLiteral("Pixel_Phone");
    QString name = base;
    for (int n = 2; nameTaken(name); ++n)
        name = base + QStringLiteral("_%1").arg(n);
    return name;
}

Result<> NewPhoneChoices::checkName(const QString &name) const {
    if (name.isEmpty())
        return Result<>::failure(QStringLiteral("Give the phone a name."));
    if (!PhoneName::isValid(name))
        return Result<>::failure(QStringLiteral("A phone name can use only letters (A to Z), digits, full stops, "
                                                "underscores and hyphens, without spaces."));
    if (nameTaken(name))
        return Result<>::failure(QStringLiteral("A phone named %1 already exists.").arg(name));
    return Result<>::success();
}

bool NewPhoneChoices::canCreate(const QString &name, bool busy) const {
    const auto image = chosenImage();
    if (!image || !chosenDevice() || !image->installed)
        return false;
    return checkName(name).ok() && !busy;
}

std::optional<QString> NewPhoneChoices::followProposal(const QString &field) {
    if (field != m_lastProposal)
        return std::nullopt;
    const QString proposal = proposedName();
    if (proposal == m_lastProposal)
        return std::nullopt;
    m_lastProposal = proposal;
    return proposal;
}
