#include "PhoneStore.h"

#include "AvdLocks.h"

#include "process/ToolRunner.h"
#include "sdk/AndroidParsers.h"
#include "sdk/AndroidTools.h"

#include <QPointer>
#include <QRegularExpression>
#include <qcoro/qcorotimer.h>

namespace {

constexpr double kListTimeout = 20.0;
constexpr double kImageListTimeout = 180.0;
constexpr double kCreateTimeout = 60.0;
constexpr int kFirstPort = 5554;
constexpr int kLastPort = 5584;

// Phones are made, listed and deleted only with the avdmanager inside the SDK folder:
// another copy (Homebrew's) works in its own folder and cannot see the SDK's images.
const QString kNoSdkToolsMessage =
    QStringLiteral("The SDK folder has no command line tools of its own yet. Install them with the emulator "
                   "step on the Setup tab first.");

// Names go to avdmanager and the emulator as arguments; one outside this set never
// reaches a tool, whichever operation it comes through.
QString refusedNameMessage(const QString &name) {
    return QStringLiteral("The phone name \u201c%1\u201d can use only letters, digits, full stops, underscores and hyphens.")
        .arg(name);
}

QString trimSpacesAndTabs(QStringView line) {
    qsizetype b = 0, e = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (b < e && blank(line[b]))
        ++b;
    while (e > b && blank(line[e - 1]))
        --e;
    return line.mid(b, e - b).toString();
}

// True when the listing has a line that is neither blank nor one of the tool's own
// headings and separators, i.e. something the parser should have recognised.
bool hasMeaningfulLine(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    for (const QString &raw : text.split(breaks)) {
        const QString line = trimSpacesAndTabs(raw);
        if (!line.isEmpty() && !line.startsWith(QLatin1String("Available Android")) &&
            !line.startsWith(QLatin1String("---")))
            return true;
    }
    return false;
}

QString detailsOf(const ProcessResult &r) {
    return r.launchError ? *r.launchError : r.text;
}

} // namespace

bool PhoneStore::CodePointLess::operator()(const QString &a, const QString &b) const {
    qsizetype i = 0, j = 0;
    auto next = [](const QString &s, qsizetype &k) -> char32_t {
        const QChar c = s[k++];
        if (c.isHighSurrogate() && k < s.size() && s[k].isLowSurrogate())
            return QChar::surrogateToUcs4(c, s[k++]);
        return c.unicode();
    };
    while (i < a.size() && j < b.size()) {
        const char32_t x = next(a, i), y = next(b, j);
        if (x != y)
            return x < y;
    }
    return i == a.size() && j < b.size();
}

PhoneStore::PhoneStore(QObject *parent) : QObject(parent), m_imageJob(new JobRunner(this)) {
    // The install log and progress redraw a view that watches only the store.
    connect(m_imageJob, &JobRunner::changed, this, &PhoneStore::changed);
}

PhoneStore::~PhoneStore() = default;  // the runners and the job are children

void PhoneStore::setErrorSummary(std::optional<QString> summary) {
    m_errorSummary = std::move(summary);
    Q_EMIT changed();
}

void PhoneStore::setErrorDetails(QString details) {
    m_errorDetails = std::move(details);
    Q_EMIT changed();
}

void PhoneStore::reportFailure(const QString &prefix, const ProcessResult &result) {
    m_errorSummary = prefix + result.failureSummary();
    m_errorDetails = detailsOf(result);
    Q_EMIT changed();
}

QCoro::Task<> PhoneStore::refresh() {
    const std::optional<QString> avd = AndroidTools::sdkAvdManager();
    if (!avd) {
        m_phones.clear();
        m_rawPhoneListing.reset();
        Q_EMIT changed();
        co_return;
    }
    QPointer<PhoneStore> self(this);
    m_isLoading = true;
    Q_EMIT changed();
    const QStringList args{QStringLiteral("list"), QStringLiteral("avd")};
    const ProcessResult r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kListTimeout);
    if (!self)
        co_return;
    m_isLoading = false;
    if (!r.succeeded()) {
        reportFailure(QStringLiteral("Could not list phones. "), r);
        co_return;
    }
    m_phones = AndroidParsers::parseAVDs(r.text);
    for (const AVDInfo &phone : std::as_const(m_phones))
        runner(phone.name);
    if (m_phones.isEmpty() && hasMeaningfulLine(r.text))
        m_rawPhoneListing = r.text.trimmed();
    else
        m_rawPhoneListing.reset();
    Q_EMIT changed();
    co_await findOutsideEmulators();
}

QCoro::Task<> PhoneStore::findOutsideEmulators() {
    QPointer<PhoneStore> self(this);
    QMap<QString, int> found;
    // Without phones there is nothing to match, and adb is not asked.
    if (!m_phones.isEmpty() && AndroidTools::adbPath()) {
        const QStringList devices{QStringLiteral("devices")};
        const ProcessResult list = co_await AndroidTools::runADB(devices, std::nullopt, 10.0);
        if (!self)
            co_return;
        // "List of devices attached", then "emulator-5554\tdevice" (or offline) lines.
        static const QRegularExpression emulatorLine(QStringLiteral(R"(^emulator-(\d+)\s+\S+\s*$)"),
                                                     QRegularExpression::MultilineOption);
        QList<int> ports;
        if (list.succeeded()) {
            for (auto it = emulatorLine.globalMatch(list.text); it.hasNext();)
                ports.append(it.next().captured(1).toInt());
        }
        for (int port : std::as_const(ports)) {
            bool ours = false;
            for (const auto &[n, r] : m_runners)
                ours = ours || (r->state() != EmulatorProcess::State::Stopped && r->port() == port);
            if (ours)
                continue;
            const QStringList ask{QStringLiteral("emu"), QStringLiteral("avd"), QStringLiteral("name")};
            const ProcessResult name = co_await AndroidTools::runADB(ask, QStringLiteral("emulator-%1").arg(port), 10.0);
            if (!self)
                co_return;
            if (!name.succeeded())
                continue;
            // The console answers with the name and then "OK".
            const QString first = name.text.section(QLatin1Char('\n'), 0, 0).trimmed();
            const bool known = std::any_of(m_phones.cbegin(), m_phones.cend(),
                                           [&](const AVDInfo &p) { return p.name == first; });
            if (known && first != QLatin1String("OK"))
                found.insert(first, port);
        }
    }
    // A runner of ours that started meanwhile wins.
    for (auto it = found.begin(); it != found.end();) {
        auto mine = m_runners.find(it.key());
        if (mine != m_runners.end() && mine->second->state() != EmulatorProcess::State::Stopped)
            it = found.erase(it);
        else
            ++it;
    }
    if (found != m_outside) {
        m_outside = found;
        Q_EMIT changed();
    }
}

std::optional<int> PhoneStore::outsidePort(const QString &name) const {
    const auto it = m_outside.constFind(name);
    return it == m_outside.constEnd() ? std::nullopt : std::optional<int>(*it);
}

QCoro::Task<> PhoneStore::stopOutside(QString name) {
    const std::optional<int> port = outsidePort(name);
    if (!port)
        co_return;
    QPointer<PhoneStore> self(this);
    const QStringList kill{QStringLiteral("emu"), QStringLiteral("kill")};
    const ProcessResult r = co_await AndroidTools::runADB(kill, QStringLiteral("emulator-%1").arg(*port), 10.0);
    if (!self)
        co_return;
    if (!r.succeeded()) {
        m_errorSummary = QStringLiteral("Stopping %1 failed.").arg(name);
        m_errorDetails = detailsOf(r);
        Q_EMIT changed();
        co_return;
    }
    // The emulator takes a moment to go; adb tells when it has.
    for (int i = 0; i < 40; ++i) {
        co_await findOutsideEmulators();
        if (!self || !m_outside.contains(name))
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(250));
        if (!self)
            co_return;
    }
}

QCoro::Task<> PhoneStore::loadDevices() {
    const std::optional<QString> avd = AndroidTools::avdManager();
    if (!avd)
        co_return;
    QPointer<PhoneStore> self(this);
    m_devicesLoading = true;
    Q_EMIT changed();
    const QStringList args{QStringLiteral("list"), QStringLiteral("device")};
    const ProcessResult r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kListTimeout);
    if (!self)
        co_return;
    m_devicesLoading = false;
    if (!r.succeeded()) {
        reportFailure(QStringLiteral("Could not list phone models. "), r);
        co_return;
    }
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

QCoro::Task<> PhoneStore::loadImages() {
    const std::optional<QString> sdk = AndroidTools::sdkManager();
    if (!sdk)
        co_return;
    AndroidTools::ensureSDKFolder();
    QPointer<PhoneStore> self(this);
    m_imagesLoading = true;
    Q_EMIT changed();
    const QStringList args{QStringLiteral("--sdk_root=") + AndroidTools::sdkRoot(), QStringLiteral("--list")};
    const ProcessResult r = co_await ToolRunner::run(*sdk, args, AndroidTools::environment(), kImageListTimeout);
    if (!self)
        co_return;
    m_imagesLoading = false;
    if (!r.succeeded()) {
        reportFailure(QStringLiteral("Could not list Android versions. "), r);
        co_return;
    }
    m_images = AndroidParsers::parseImages(r.text);
    if (m_images.isEmpty())
        m_rawImageListing = r.text.trimmed();
    else
        m_rawImageListing.reset();
    Q_EMIT changed();
}

QCoro::Task<bool> PhoneStore::installImage(SystemImage image) {
    const std::optional<QString> sdk = AndroidTools::sdkManager();
    if (!sdk)
        co_return false;
    AndroidTools::ensureSDKFolder();
    QPointer<PhoneStore> self(this);
    const QStringList args{QStringLiteral("--sdk_root=") + AndroidTools::sdkRoot(), image.id};
    const ProcessResult r = co_await m_imageJob->run(QStringLiteral("Installing ") + image.label(), *sdk, args);
    if (!self)
        co_return false;
    if (!r.succeeded() && !r.cancelled) {
        m_errorSummary = QStringLiteral("Installing the system image failed.");
        m_errorDetails = detailsOf(r);
        Q_EMIT changed();
    }
    co_await loadImages();
    co_return r.succeeded();
}

QCoro::Task<std::optional<QString>> PhoneStore::createPhone(QString name, DeviceDef device, SystemImage image) {
    const std::optional<QString> avd = AndroidTools::sdkAvdManager();
    if (!avd)
        co_return AndroidTools::avdManager() ? kNoSdkToolsMessage : QStringLiteral("avdmanager was not found.");
    QPointer<PhoneStore> self(this);
    ProcessResult r;
    if (!isValidName(name)) {
        r = ProcessResult::launchFailure(refusedNameMessage(name));
    } else {
        const QStringList args{QStringLiteral("create"), QStringLiteral("avd"), QStringLiteral("-n"), name,
                               QStringLiteral("-k"),     image.id,            QStringLiteral("-d"), device.id};
        r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kCreateTimeout, QStringLiteral("no\n"));
        if (!self)
            co_return std::nullopt;
    }
    if (r.succeeded()) {
        co_await refresh();
        co_return std::nullopt;
    }
    QString message;
    if (r.launchError)
        message = *r.launchError;
    else if (const QString out = r.text.trimmed(); !out.isEmpty())
        message = out;
    else
        message = r.failureSummary();
    m_errorSummary = QStringLiteral("Creating ") + name + QStringLiteral(" failed.");
    m_errorDetails = message;
    Q_EMIT changed();
    co_return message;
}

QCoro::Task<> PhoneStore::deletePhone(QString name) {
    const std::optional<QString> avd = AndroidTools::sdkAvdManager();
    if (!avd)
        co_return;
    if (m_outside.contains(name)) {
        m_errorSummary = QStringLiteral("%1 is running outside Velmora.").arg(name);
        m_errorDetails = QStringLiteral("Stop it first; a running phone is never deleted.");
        Q_EMIT changed();
        co_return;
    }
    QPointer<PhoneStore> self(this);
    ProcessResult r;
    if (!isValidName(name)) {
        r = ProcessResult::launchFailure(refusedNameMessage(name));
    } else {
        const QStringList args{QStringLiteral("delete"), QStringLiteral("avd"), QStringLiteral("-n"), name};
        r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kListTimeout);
        if (!self)
            co_return;
    }
    if (!r.succeeded()) {
        m_errorSummary = QStringLiteral("Deleting ") + name + QStringLiteral(" failed.");
        m_errorDetails = detailsOf(r);
    }
    if (auto it = m_runners.find(name); it != m_runners.end()) {
        // Views may still hold the runner during this turn; it goes once control is back
        // in the event loop (and takes a child that still runs down with it).
        EmulatorProcess *gone = it->second;
        m_runners.erase(it);
        disconnect(gone, nullptr, this, nullptr);
        gone->setOnChange(nullptr);
        gone->deleteLater();
    }
    Q_EMIT changed();
    co_await refresh();
}

bool PhoneStore::isValidName(const QString &name) {
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'.' || u == u'_' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

EmulatorProcess *PhoneStore::runner(const QString &name) {
    if (auto it = m_runners.find(name); it != m_runners.end())
        return it->second;
    auto *r = new EmulatorProcess(name, this);
    QPointer<PhoneStore> self(this);
    r->setOnChange([self] {
        if (self)
            Q_EMIT self->changed();
    });
    // Lines and failures change without a state change; the store re-sends those too.
    connect(r, &EmulatorProcess::changed, this, &PhoneStore::changed);
    m_runners.emplace(name, r);
    Q_EMIT changed();
    return r;
}

void PhoneStore::start(const QString &name, StartOptions options) {
    EmulatorProcess *r = runner(name);
    if (r->state() != EmulatorProcess::State::Stopped)
        return;
    if (!isValidName(name)) {
        m_errorSummary = QStringLiteral("Starting ") + name + QStringLiteral(" failed.");
        m_errorDetails = refusedNameMessage(name);
        Q_EMIT changed();
        return;
    }
    const std::optional<QString> emulator = AndroidTools::firstExecutable(AndroidTools::emulatorCandidates(AndroidTools::sdkRoot()));
    if (!emulator) {
        m_errorSummary = QStringLiteral("The emulator is not installed.");
        m_errorDetails = QStringLiteral("Install the emulator on the Setup tab first.");
        Q_EMIT changed();
        return;
    }
    if (m_outside.contains(name)) {
        m_errorSummary = QStringLiteral("%1 is running outside Velmora.").arg(name);
        m_errorDetails = QStringLiteral("Stop it first; the same phone cannot run twice.");
        Q_EMIT changed();
        return;
    }
    QList<int> inUse;
    for (const auto &[n, other] : m_runners) {
        if (other->state() != EmulatorProcess::State::Stopped)
            inUse.append(other->port());
    }
    // Emulators started outside the app hold their ports too.
    for (int port : std::as_const(m_outside))
        inUse.append(port);
    int port = kLastPort;  // with every port taken, the last one is tried anyway
    for (int p = kFirstPort; p <= kLastPort; p += 2) {
        if (!inUse.contains(p)) {
            port = p;
            break;
        }
    }
    r->start(*emulator, port, std::move(options));
}

void PhoneStore::removeStaleLockAndStart(const QString &name, StartOptions options) {
    const auto phone = std::find_if(m_phones.cbegin(), m_phones.cend(), [&](const AVDInfo &p) { return p.name == name; });
    if (phone == m_phones.cend() || phone->path.isEmpty()) {
        m_errorSummary = QStringLiteral("The folder of %1 is not known.").arg(name);
        m_errorDetails = QStringLiteral("Refresh the list of phones and try again.");
        Q_EMIT changed();
        return;
    }
    const AvdLocks::Removal removal = AvdLocks::removeStale(phone->path);
    if (!removal.ok()) {
        if (!removal.held.isEmpty()) {
            m_errorSummary = QStringLiteral("%1 is still held by a running emulator.").arg(name);
            m_errorDetails = QStringLiteral("Close the other emulator window first. Locks in use:\n") +
                             removal.held.join(QLatin1Char('\n'));
        } else {
            m_errorSummary = QStringLiteral("The stale lock files of %1 could not be removed.").arg(name);
            m_errorDetails = removal.failed.join(QLatin1Char('\n'));
        }
        Q_EMIT changed();
        return;
    }
    start(name, std::move(options));
}

EmulatorNextStep PhoneStore::failureStep(const QString &name) {
    const EmulatorFailure &failure = runner(name)->failureRecord();
    bool held = false;
    if (failure.kind == EmulatorFailureKind::SameAvdRunning) {
        const auto phone = std::find_if(m_phones.cbegin(), m_phones.cend(), [&](const AVDInfo &p) { return p.name == name; });
        // Without the folder nothing can be removed: as good as held.
        held = phone == m_phones.cend() || phone->path.isEmpty() || AvdLocks::inspect(phone->path).anyHeld();
    }
    return failure.nextStep(held);
}

QList<EmulatorProcess *> PhoneStore::allRunners() const {
    QList<EmulatorProcess *> list;
    list.reserve(qsizetype(m_runners.size()));
    for (const auto &[name, r] : m_runners)
        list.append(r);
    return list;
}

QList<EmulatorProcess *> PhoneStore::runningRunners() const {
    QList<EmulatorProcess *> list;
    for (const auto &[name, r] : m_runners) {
        if (r->state() == EmulatorProcess::State::Running)
            list.append(r);
    }
    return list;
}
