#include "RunnerRegistry.h"

#include "AvdLocks.h"
#include "Log.h"
#include "LoopbackPort.h"
#include "PhoneListings.h"
#include "PhoneName.h"
#include "sdk/AndroidTools.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <qcoro/qcorotimer.h>

namespace {

RunnerRegistry::PortRange &processPortRange() {
    static RunnerRegistry::PortRange range;
    return range;
}

} // namespace

bool RunnerRegistry::CodePointLess::operator()(const QString &a, const QString &b) const {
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

void RunnerRegistry::setDefaultPortRange(PortRange range) {
    processPortRange() = range;
}

RunnerRegistry::PortRange RunnerRegistry::defaultPortRange() {
    return processPortRange();
}

RunnerRegistry::RunnerRegistry(const PhoneListings &listings, QObject *parent)
    : QObject(parent), m_listings(listings), m_portRange(processPortRange()) {}

void RunnerRegistry::fail(Operation operation, QString summary, QString details) {
    m_error.fail(operation, std::move(summary), std::move(details));
    Q_EMIT failed();
    Q_EMIT changed();
}

EmulatorProcess *RunnerRegistry::runner(const QString &name) const {
    const auto it = m_runners.find(name);
    return it == m_runners.end() ? nullptr : it->second;
}

// The caller sends the change notification.
EmulatorProcess *RunnerRegistry::ensureRunner(const QString &name) {
    if (EmulatorProcess *r = runner(name))
        return r;
    auto *r = new EmulatorProcess(name, this);
    // Every change of the runner (state, lines, failure) comes as its changed(); the
    // registry re-sends each once.
    connect(r, &EmulatorProcess::changed, this, &RunnerRegistry::changed);
    m_runners.emplace(name, r);
    return r;
}

void RunnerRegistry::dropRunner(const QString &name) {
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

void RunnerRegistry::followListing() {
    QSet<QString> listed;
    for (const AVDInfo &phone : m_listings.phones()) {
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
}

QList<EmulatorProcess *> RunnerRegistry::allRunners() const {
    QList<EmulatorProcess *> list;
    list.reserve(qsizetype(m_runners.size()));
    for (const auto &[name, r] : m_runners)
        list.append(r);
    return list;
}

QList<EmulatorProcess *> RunnerRegistry::runningRunners() const {
    QList<EmulatorProcess *> list;
    for (const auto &[name, r] : m_runners) {
        if (r->state() == EmulatorProcess::State::Running)
            list.append(r);
    }
    return list;
}

void RunnerRegistry::start(const QString &name, StartOptions options) {
    if (!PhoneName::isValid(name)) {
        fail(Operation::Start, tr("Starting %1 failed.").arg(name), PhoneName::refusedMessage(name));
        return;
    }
    if (const EmulatorProcess *existing = runner(name); existing && existing->state() != EmulatorProcess::State::Stopped)
        return;
    const std::optional<QString> emulator = AndroidTools::firstExecutable(AndroidTools::emulatorCandidates(AndroidTools::sdkRoot()));
    if (!emulator) {
        fail(Operation::Start, tr("The emulator is not installed."), tr("Install the emulator on the Setup tab first."));
        return;
    }
    if (m_outside.contains(name)) {
        fail(Operation::Start, tr("%1 is running outside Velmora.").arg(name),
             tr("Stop it first; the same phone cannot run twice."));
        return;
    }
    // Wiping erases the phone's data under a running emulator's feet; its own lock files
    // tell whether one runs, whatever adb said.
    if (options.wipeData) {
        if (const Result<> stopped = checkStopped(name, tr("Stop it first; a running phone is never wiped.")); !stopped) {
            fail(Operation::Start, stopped.error(), stopped.details());
            return;
        }
    }
    const std::optional<int> port = freeConsolePort(name);
    if (!port) {
        fail(Operation::Start, tr("All %1 emulator ports are in use. Stop a phone first.").arg(m_portRange.pairs),
             //: %1 is the phone's name; %2 and %3 are the first and last console port numbers.
             tr("%1 could not start: the console ports %2 to %3 on 127.0.0.1, each with the port after it, are held "
                "by running phones or other programs.")
                 .arg(name, QString::number(m_portRange.first), QString::number(m_portRange.last())));
        return;
    }
    if (m_error.succeeded(Operation::Start))
        Q_EMIT changed();
    EmulatorProcess *r = ensureRunner(name);
    r->start(*emulator, *port, std::move(options));
}

// The first console port of the range that neither a phone of ours or one found through
// adb uses nor the emulator would find taken, with the adb port after it.
std::optional<int> RunnerRegistry::freeConsolePort(const QString &name) const {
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
            if (const Result<> check = LoopbackPort::portFree(q); !check) {
                qCInfo(lcVelmora).noquote() << QStringLiteral("Port %1 on 127.0.0.1 not used for %2: %3.")
                                                   .arg(q)
                                                   .arg(name, check.error());
                free = false;
                break;
            }
        }
        if (free)
            return p;
    }
    return std::nullopt;
}

Result<> RunnerRegistry::checkStopped(const QString &name, const QString &stopFirst) const {
    if (const EmulatorProcess *ours = runner(name); ours && ours->state() != EmulatorProcess::State::Stopped)
        return Result<>::failure(tr("%1 is running.").arg(name), stopFirst);
    const QString outside = tr("%1 is running outside Velmora.").arg(name);
    if (m_outside.contains(name))
        return Result<>::failure(outside, stopFirst);
    const AVDInfo *phone = m_listings.phone(name);
    if (!phone || phone->path.isEmpty())
        return Result<>::failure(tr("The folder of %1 is not known.").arg(name),
                                 tr("Refresh the list of phones and try again."));
    // No runner of ours is up, so a live emulator that holds the folder was started
    // elsewhere, whether or not adb could see it.
    const AvdLocks::Report locks = AvdLocks::inspect(phone->path);
    if (!locks.anyHeld())
        return Result<>::success();
    QStringList held;
    for (const AvdLocks::Lock &lock : locks.locks) {
        if (lock.held)
            held.append(lock.path);
    }
    qCInfo(lcVelmora).noquote() << name << "is held by a running emulator:" << held.join(QStringLiteral(", "));
    return Result<>::failure(outside, stopFirst);
}

void RunnerRegistry::removeStaleLockAndStart(const QString &name, StartOptions options) {
    const AVDInfo *phone = m_listings.phone(name);
    if (!phone || phone->path.isEmpty()) {
        fail(Operation::RemoveLocks, tr("The folder of %1 is not known.").arg(name),
             tr("Refresh the list of phones and try again."));
        return;
    }
    const AvdLocks::Removal removal = AvdLocks::removeStale(phone->path);
    if (!removal.ok()) {
        if (!removal.held.isEmpty())
            fail(Operation::RemoveLocks, tr("%1 is still held by a running emulator.").arg(name),
                 //: %1 is the list of lock files, one a line.
                 tr("Close the other emulator window first. Locks in use:\n%1").arg(removal.held.join(QLatin1Char('\n'))));
        else
            fail(Operation::RemoveLocks, tr("The stale lock files of %1 could not be removed.").arg(name),
                 removal.failed.join(QLatin1Char('\n')));
        return;
    }
    start(name, std::move(options));
}

EmulatorNextStep RunnerRegistry::failureStep(const QString &name) const {
    const EmulatorProcess *r = runner(name);
    if (!r)
        return EmulatorNextStep::None;
    const EmulatorFailure &failure = r->failureRecord();
    bool held = false;
    if (failure.kind == EmulatorFailureKind::SameAvdRunning) {
        const AVDInfo *phone = m_listings.phone(name);
        // Without the folder nothing can be removed: as good as held.
        held = !phone || phone->path.isEmpty() || AvdLocks::inspect(phone->path).anyHeld();
    }
    return failure.nextStep(held);
}

bool RunnerRegistry::isOurs(int port) const {
    for (const auto &[n, r] : m_runners) {
        if (r->state() != EmulatorProcess::State::Stopped && r->port() == port)
            return true;
    }
    return false;
}

QCoro::Task<> RunnerRegistry::findOutsideEmulators() {
    QPointer<RunnerRegistry> self(this);
    QMap<QString, int> found;
    const QList<AVDInfo> &phones = m_listings.phones();
    // Without phones there is nothing to match, and adb is not asked.
    if (!phones.isEmpty()) {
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
            if (isOurs(port))
                continue;
            const QStringList ask{QStringLiteral("emu"), QStringLiteral("avd"), QStringLiteral("name")};
            const ProcessResult name = co_await AndroidTools::runADB(ask, QStringLiteral("emulator-%1").arg(port), 10.0);
            if (!self)
                co_return;
            if (!name.succeeded())
                continue;
            // The console answers with the name and then "OK".
            const QString first = name.text.section(QLatin1Char('\n'), 0, 0).trimmed();
            if (m_listings.phone(first) && first != QLatin1String("OK"))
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
void RunnerRegistry::keepOutsideWhileHeld() {
    QStringList gone;
    for (auto it = m_outside.cbegin(); it != m_outside.cend(); ++it) {
        const AVDInfo *phone = m_listings.phone(it.key());
        if (!phone || (!phone->path.isEmpty() && !AvdLocks::inspect(phone->path).anyHeld()))
            gone.append(it.key());
    }
    for (const QString &name : std::as_const(gone))
        m_outside.remove(name);
    if (!gone.isEmpty())
        Q_EMIT changed();
}

std::optional<int> RunnerRegistry::outsidePort(const QString &name) const {
    const auto it = m_outside.constFind(name);
    return it == m_outside.constEnd() ? std::nullopt : std::optional<int>(*it);
}

QCoro::Task<> RunnerRegistry::stopOutside(QString name) {
    const std::optional<int> port = outsidePort(name);
    if (!port)
        co_return;
    QPointer<RunnerRegistry> self(this);
    const QStringList kill{QStringLiteral("emu"), QStringLiteral("kill")};
    const ProcessResult r = co_await AndroidTools::runADB(kill, QStringLiteral("emulator-%1").arg(*port), 10.0);
    if (!self)
        co_return;
    if (!r.succeeded()) {
        fail(Operation::StopOutside, tr("Stopping %1 failed.").arg(name), r.launchError ? *r.launchError : r.text);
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
