#include "PhoneStore.h"

#include "Log.h"
#include "AvdLocks.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidParsers.h"
#include "sdk/AndroidTools.h"
#include "sdk/InstallCause.h"
#include "sdk/SdkPackages.h"
#include "sdk/SdkWriters.h"
#include "text/TextLines.h"

#include <QPointer>
#include <QSet>

#include "LoopbackPort.h"

#include <QRegularExpression>
#include <qcoro/qcorotimer.h>

namespace {

constexpr double kListTimeout = 20.0;
constexpr double kImageListTimeout = 180.0;
constexpr double kCreateTimeout = 60.0;
PhoneStore::PortRange &processPortRange() {
    static PhoneStore::PortRange range;
    return range;
}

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

PhoneStore::PhoneStore(QObject *parent)
    : QObject(parent), m_imageJob(new JobRunner(this)), m_portRange(processPortRange()) {
    // The install log and progress redraw a view that watches only the store.
    connect(m_imageJob, &JobRunner::changed, this, &PhoneStore::changed);
    SdkWriters::instance().add(m_imageJob);
}

PhoneStore::~PhoneStore() = default;  // the runners and the job are children

void PhoneStore::setDefaultPortRange(PortRange range) {
    processPortRange() = range;
}

PhoneStore::PortRange PhoneStore::defaultPortRange() {
    return processPortRange();
}

void PhoneStore::setErrorSummary(std::optional<QString> summary) {
    m_errorSummary = std::move(summary);
    m_errorOperation = Operation::None;
    Q_EMIT changed();
}

void PhoneStore::setErrorDetails(QString details) {
    m_errorDetails = std::move(details);
    Q_EMIT changed();
}

void PhoneStore::reportFailure(Operation operation, const QString &prefix, const ProcessResult &result) {
    setError(operation, prefix + result.failureSummary(), detailsOf(result));
    Q_EMIT changed();
}

void PhoneStore::setError(Operation operation, QString summary, QString details) {
    m_errorOperation = operation;
    m_errorSummary = std::move(summary);
    m_errorDetails = std::move(details);
}

// The failure of an operation is over once the same operation has worked; a failure of
// another one stays. The caller sends the change notification.
void PhoneStore::clearErrorOf(Operation operation) {
    if (m_errorOperation != operation || !m_errorSummary)
        return;
    m_errorOperation = Operation::None;
    m_errorSummary.reset();
    m_errorDetails.clear();
}

QCoro::Task<> PhoneStore::refresh() {
    const std::optional<QString> avd = AndroidTools::sdkAvdManager();
    if (!avd) {
        qCInfo(lcVelmora, "Phones not listed: the SDK folder has no avdmanager.");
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
        reportFailure(Operation::ListPhones, QStringLiteral("Could not list phones. "), r);
        co_return;
    }
    clearErrorOf(Operation::ListPhones);
    m_phones = AndroidParsers::parseAVDs(r.text);
    QSet<QString> listed;
    for (const AVDInfo &phone : std::as_const(m_phones)) {
        ensureRunner(phone.name);
        listed.insert(phone.name);
    }
    // A phone removed outside the app leaves its runner behind only while it still runs.
    QStringList gone;
    for (const auto &[name, other] : m_runners) {
        if (!listed.contains(name) && other->state() == EmulatorProcess::State::Stopped)
            gone.append(name);
    }
    for (const QString &name : std::as_const(gone))
        dropRunner(name);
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
    if (!m_phones.isEmpty()) {
        if (!AndroidTools::adbPath()) {
            qCInfo(lcVelmora, "Emulators started elsewhere not looked for: adb was not found.");
            keepOutsideWhileHeld();
            co_return;
        }
        const QStringList devices{QStringLiteral("devices")};
        const ProcessResult list = co_await AndroidTools::runADB(devices, std::nullopt, 10.0);
        if (!self)
            co_return;
        if (!list.succeeded()) {
            qCInfo(lcVelmora).noquote() << "Emulators started elsewhere not looked for: adb devices failed:"
                                        << list.failureSummary();
            keepOutsideWhileHeld();
            co_return;
        }
        // "List of devices attached", then "emulator-5554\tdevice" (or offline) lines.
        static const QRegularExpression emulatorLine(QStringLiteral(R"(^emulator-(\d+)\s+\S+\s*$)"),
                                                     QRegularExpression::MultilineOption);
        QList<int> ports;
        for (auto it = emulatorLine.globalMatch(list.text); it.hasNext();) {
            bool ok = false;
            const int port = it.next().captured(1).toInt(&ok);
            if (ok && port > 0 && port <= 65535)  // a serial with another number is no emulator's
                ports.append(port);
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

// adb could not be asked: that says nothing about the phones, so one found running outside
// stays so until its own lock files say its emulator has gone.
void PhoneStore::keepOutsideWhileHeld() {
    QStringList gone;
    for (auto it = m_outside.cbegin(); it != m_outside.cend(); ++it) {
        const auto phone = std::find_if(m_phones.cbegin(), m_phones.cend(), [&](const AVDInfo &p) { return p.name == it.key(); });
        if (phone == m_phones.cend() || (!phone->path.isEmpty() && !AvdLocks::inspect(phone->path).anyHeld()))
            gone.append(it.key());
    }
    for (const QString &name : std::as_const(gone))
        m_outside.remove(name);
    if (!gone.isEmpty())
        Q_EMIT changed();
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
    if (!avd) {
        qCInfo(lcVelmora, "Phone models not listed: avdmanager was not found.");
        co_return;
    }
    QPointer<PhoneStore> self(this);
    m_devicesLoading = true;
    Q_EMIT changed();
    const QStringList args{QStringLiteral("list"), QStringLiteral("device")};
    const ProcessResult r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kListTimeout);
    if (!self)
        co_return;
    m_devicesLoading = false;
    if (!r.succeeded()) {
        reportFailure(Operation::ListModels, QStringLiteral("Could not list phone models. "), r);
        co_return;
    }
    clearErrorOf(Operation::ListModels);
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
    if (!sdk) {
        qCInfo(lcVelmora, "Android versions not listed: sdkmanager was not found.");
        co_return;
    }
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
        reportFailure(Operation::ListImages, QStringLiteral("Could not list Android versions. "), r);
        co_return;
    }
    clearErrorOf(Operation::ListImages);
    m_images = AndroidParsers::parseImages(r.text);
    if (m_images.isEmpty())
        m_rawImageListing = r.text.trimmed();
    else
        m_rawImageListing.reset();
    Q_EMIT changed();
}

QCoro::Task<ImageInstallOutcome> PhoneStore::installImage(SystemImage image) {
    ImageInstallOutcome outcome;
    outcome.imageId = image.id;
    const std::optional<QString> sdk = AndroidTools::sdkManager();
    if (!sdk) {
        qCInfo(lcVelmora, "System image not installed: sdkmanager was not found.");
        outcome.sentence = QStringLiteral("sdkmanager was not found.");
        co_return outcome;
    }
    if (const JobRunner *other = SdkWriters::instance().runningBesides(m_imageJob)) {
        outcome.sentence = QStringLiteral("The system image was not installed: another install is running.");
        outcome.details = other->title() + QStringLiteral(" is writing the SDK folder. Try again when it has finished.");
        setError(Operation::InstallImage, outcome.sentence, outcome.details);
        Q_EMIT changed();
        co_return outcome;
    }
    AndroidTools::ensureSDKFolder();
    QPointer<PhoneStore> self(this);
    const QString sdkRoot = AndroidTools::sdkRoot();
    const QStringList args{QStringLiteral("--sdk_root=") + sdkRoot, image.id};
    const bool idle = !m_imageJob->isRunning();
    if (idle) {
        m_installingImage = image;
        m_imageInstallFailure.reset();
    }
    const ProcessResult r = co_await m_imageJob->run(QStringLiteral("Installing ") + image.label(), *sdk, args);
    if (!self)
        co_return outcome;
    if (idle)
        m_installingImage.reset();
    outcome = judgeImageInstall(image, sdkRoot, r);
    if (outcome.installed) {
        clearErrorOf(Operation::InstallImage);
    } else if (!outcome.cancelled) {
        // A refusal while another image installs is that caller's answer alone: the
        // running install's state is not touched.
        if (idle)
            m_imageInstallFailure = outcome;
        setError(Operation::InstallImage, outcome.sentence, outcome.details);
    }
    Q_EMIT changed();
    co_await loadImages();
    co_return outcome;
}

ImageInstallOutcome PhoneStore::judgeImageInstall(const SystemImage &image, const QString &sdk,
                                                  const ProcessResult &r) const {
    ImageInstallOutcome outcome;
    outcome.imageId = image.id;
    outcome.details = detailsOf(r);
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
        outcome.sentence = QStringLiteral("The %1 image was not installed: its licence (%2) is not accepted yet.")
                               .arg(image.androidName(), outcome.license);
    } else if (r.succeeded()) {
        outcome.sentence = QStringLiteral("Installing the system image failed: sdkmanager finished without an error, "
                                          "but the image is not in the SDK folder.");
    } else {
        outcome.sentence = InstallCause::sentence(QStringLiteral("Installing the system image failed"),
                                                  QStringLiteral("sdkmanager"), r);
    }
    qCInfo(lcVelmora, "%s", qPrintable(outcome.sentence));
    return outcome;
}

QCoro::Task<Outcome> PhoneStore::createPhone(QString name, DeviceDef device, SystemImage image) {
    const std::optional<QString> avd = AndroidTools::sdkAvdManager();
    if (!avd)
        co_return Outcome::failure(AndroidTools::avdManager() ? kNoSdkToolsMessage
                                                              : QStringLiteral("avdmanager was not found."));
    QPointer<PhoneStore> self(this);
    ProcessResult r;
    if (!isValidName(name)) {
        r = ProcessResult::launchFailure(refusedNameMessage(name));
    } else {
        const QStringList args{QStringLiteral("create"), QStringLiteral("avd"), QStringLiteral("-n"), name,
                               QStringLiteral("-k"),     image.id,            QStringLiteral("-d"), device.id};
        r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kCreateTimeout, QStringLiteral("no\n"));
        if (!self)
            co_return Outcome::success();
    }
    if (r.succeeded()) {
        clearErrorOf(Operation::Create);
        co_await refresh();
        co_return Outcome::success();
    }
    QString message;
    if (r.launchError)
        message = *r.launchError;
    else if (const QString out = r.text.trimmed(); !out.isEmpty())
        message = out;
    else
        message = r.failureSummary();
    setError(Operation::Create, QStringLiteral("Creating ") + name + QStringLiteral(" failed."), message);
    Q_EMIT changed();
    co_return Outcome::failure(message);
}

QCoro::Task<> PhoneStore::deletePhone(QString name) {
    const std::optional<QString> avd = AndroidTools::sdkAvdManager();
    if (!avd) {
        qCInfo(lcVelmora) << "Phone not deleted:" << name << "- no avdmanager in the SDK folder.";
        co_return;
    }
    QPointer<PhoneStore> self(this);
    ProcessResult r;
    if (!isValidName(name)) {
        r = ProcessResult::launchFailure(refusedNameMessage(name));
    } else if (const auto refusal = runningRefusal(name, QStringLiteral("a running phone is never deleted"))) {
        setError(Operation::Delete, refusal->summary, refusal->details);
        Q_EMIT changed();
        co_return;
    } else {
        const QStringList args{QStringLiteral("delete"), QStringLiteral("avd"), QStringLiteral("-n"), name};
        r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kListTimeout);
        if (!self)
            co_return;
    }
    if (!r.succeeded())
        setError(Operation::Delete, QStringLiteral("Deleting ") + name + QStringLiteral(" failed."), detailsOf(r));
    else
        clearErrorOf(Operation::Delete);
    dropRunner(name);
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

EmulatorProcess *PhoneStore::runner(const QString &name) const {
    const auto it = m_runners.find(name);
    return it == m_runners.end() ? nullptr : it->second;
}

// The caller sends the change notification.
EmulatorProcess *PhoneStore::ensureRunner(const QString &name) {
    if (EmulatorProcess *r = runner(name))
        return r;
    auto *r = new EmulatorProcess(name, this);
    // Every change of the runner (state, lines, failure) comes as its changed(); the
    // store re-sends each once.
    connect(r, &EmulatorProcess::changed, this, &PhoneStore::changed);
    m_runners.emplace(name, r);
    return r;
}

void PhoneStore::dropRunner(const QString &name) {
    const auto it = m_runners.find(name);
    if (it == m_runners.end())
        return;
    // Views may still hold the runner during this turn; it goes once control is back in
    // the event loop (and takes a child that still runs down with it).
    EmulatorProcess *gone = it->second;
    m_runners.erase(it);
    disconnect(gone, nullptr, this, nullptr);
    gone->deleteLater();
}

void PhoneStore::start(const QString &name, StartOptions options) {
    if (!isValidName(name)) {
        setError(Operation::Start, QStringLiteral("Starting ") + name + QStringLiteral(" failed."),
                 refusedNameMessage(name));
        Q_EMIT changed();
        return;
    }
    if (const EmulatorProcess *existing = runner(name); existing && existing->state() != EmulatorProcess::State::Stopped)
        return;
    const std::optional<QString> emulator = AndroidTools::firstExecutable(AndroidTools::emulatorCandidates(AndroidTools::sdkRoot()));
    if (!emulator) {
        setError(Operation::Start, QStringLiteral("The emulator is not installed."),
                 QStringLiteral("Install the emulator on the Setup tab first."));
        Q_EMIT changed();
        return;
    }
    if (m_outside.contains(name)) {
        setError(Operation::Start, QStringLiteral("%1 is running outside Velmora.").arg(name),
                 QStringLiteral("Stop it first; the same phone cannot run twice."));
        Q_EMIT changed();
        return;
    }
    // Wiping erases the phone's data under a running emulator's feet; its own lock files
    // tell whether one runs, whatever adb said.
    if (options.wipeData) {
        if (const auto refusal = runningRefusal(name, QStringLiteral("a running phone is never wiped"))) {
            setError(Operation::Start, refusal->summary, refusal->details);
            Q_EMIT changed();
            return;
        }
    }
    const std::optional<int> port = freeConsolePort(name);
    if (!port) {
        setError(Operation::Start,
                 QStringLiteral("All %1 emulator ports are in use. Stop a phone first.").arg(m_portRange.pairs),
                 QStringLiteral("%1 could not start: the console ports %2 to %3 on 127.0.0.1, each with the "
                                "port after it, are held by running phones or other programs.")
                     .arg(name)
                     .arg(m_portRange.first)
                     .arg(m_portRange.last()));
        Q_EMIT changed();
        return;
    }
    if (m_errorOperation == Operation::Start) {
        clearErrorOf(Operation::Start);
        Q_EMIT changed();
    }
    EmulatorProcess *r = ensureRunner(name);
    r->start(*emulator, *port, std::move(options));
}

// The first console port of the range that neither a phone of ours or one found through
// adb uses nor the emulator would find taken, with the adb port after it.
std::optional<int> PhoneStore::freeConsolePort(const QString &name) const {
    QList<int> inUse;
    for (const auto &[n, other] : m_runners) {
        if (other->state() != EmulatorProcess::State::Stopped)
            inUse.append(other->port());
    }
    for (int outsidePort : std::as_const(m_outside))
        inUse.append(outsidePort);
    for (int p = m_portRange.first; p <= m_portRange.last(); p += 2) {
        if (inUse.contains(p))
            continue;
        bool free = true;
        for (int q : {p, p + 1}) {
            if (const std::optional<QString> reason = LoopbackPort::takenReason(q)) {
                qCInfo(lcVelmora).noquote() << QStringLiteral("Port %1 on 127.0.0.1 not used for %2: %3.")
                                                   .arg(q)
                                                   .arg(name, *reason);
                free = false;
                break;
            }
        }
        if (free)
            return p;
    }
    return std::nullopt;
}

std::optional<PhoneStore::Refusal> PhoneStore::runningRefusal(const QString &name, const QString &stopFirst) const {
    const QString details = QStringLiteral("Stop it first; %1.").arg(stopFirst);
    if (const EmulatorProcess *ours = runner(name); ours && ours->state() != EmulatorProcess::State::Stopped)
        return Refusal{QStringLiteral("%1 is running.").arg(name), details};
    const QString outside = QStringLiteral("%1 is running outside Velmora.").arg(name);
    if (m_outside.contains(name))
        return Refusal{outside, details};
    const auto phone = std::find_if(m_phones.cbegin(), m_phones.cend(), [&](const AVDInfo &p) { return p.name == name; });
    if (phone == m_phones.cend() || phone->path.isEmpty())
        return Refusal{QStringLiteral("The folder of %1 is not known.").arg(name),
                       QStringLiteral("Refresh the list of phones and try again.")};
    // No runner of ours is up, so a live emulator that holds the folder was started
    // elsewhere, whether or not adb could see it.
    const AvdLocks::Report locks = AvdLocks::inspect(phone->path);
    if (!locks.anyHeld())
        return std::nullopt;
    QStringList held;
    for (const AvdLocks::Lock &lock : locks.locks) {
        if (lock.held)
            held.append(lock.path);
    }
    qCInfo(lcVelmora).noquote() << name << "is held by a running emulator:" << held.join(QStringLiteral(", "));
    return Refusal{outside, details};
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
    const EmulatorProcess *r = runner(name);
    if (!r)
        return EmulatorNextStep::None;
    const EmulatorFailure &failure = r->failureRecord();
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
