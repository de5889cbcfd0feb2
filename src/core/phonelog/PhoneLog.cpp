#include "PhoneLog.h"

#include "LogFilter.h"
#include "phones/CancellableSleep.h"
#include "phones/EmulatorProcess.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QElapsedTimer>
#include <QSaveFile>

namespace {
// One drain works at most this long before it lets the event loop breathe.
constexpr qint64 kDrainBudgetNs = 4'000'000;
// The stream's result is needed only for the failure text; the lines went to the log.
constexpr ToolRunner::OutputLimit kResultKeeps{.bytes = 64 * 1024, .keepEnd = true};
// A stream that ended while the phone still runs (adb's server restarted) is read again
// after this pause.
constexpr int kRestartPauseMs = 1000;
constexpr double kPidTimeoutSeconds = 10.0;

QStringList logcatArguments(const QString &serial, const QString &since) {
    // -D prints a divider at every change of buffer, so each entry is known to come
    // from the crash buffer or not.
    QStringList args{QStringLiteral("-s"),        serial, QStringLiteral("logcat"), QStringLiteral("-v"),
                     QStringLiteral("threadtime"), QStringLiteral("-b"), QStringLiteral("main,system,crash"),
                     QStringLiteral("-D")};
    if (!since.isEmpty())
        args << QStringLiteral("-T") << since;
    return args;
}
} // namespace

PhoneLog::PhoneLog(QObject *parent) : QObject(parent) {
    m_status = tr("The phone is not running. Its log is read while it runs.");
    m_pidTimer.setInterval(kPidPollMs);
    connect(&m_pidTimer, &QTimer::timeout, this, [this] {
        if (m_runner && isStreaming() && !m_package.isEmpty() && !m_pidJob)
            askPid(m_runner->serial(), m_package);
    });
}

PhoneLog::~PhoneLog() {
    // Its watchers may be half gone already (a parent's destructor runs first).
    blockSignals(true);
    // A reader waiting for room goes on at once: nothing here parses its chunks any more.
    m_inbox->gate.close();
    stopStream();
    if (m_pidJob)
        m_pidJob->cancel();
}

void PhoneLog::follow(EmulatorProcess *runner) {
    if (runner == m_runner && runner)
        return;
    disconnect(m_runnerConnection);
    stopStream();
    if (m_runner && runner != m_runner) {
        clear();
        m_timeBeforeClear.clear();
    }
    m_runner = runner;
    if (runner)
        m_runnerConnection = connect(runner, &EmulatorProcess::changed, this, &PhoneLog::runnerChanged);
    runnerChanged();
}

void PhoneLog::runnerChanged() {
    const bool running = m_runner && m_runner->state() == EmulatorProcess::State::Running;
    if (running && !isStreaming())
        startStream();
    else if (!running && isStreaming()) {
        stopStream();
        setStatus(tr("The phone stopped. Its log goes on when it runs again."));
    } else if (!running && !m_runner) {
        setStatus(tr("The phone is not running. Its log is read while it runs."));
    }
}

void PhoneLog::startStream() {
    m_job = std::make_shared<RunningJob>();
    m_cancel = std::make_shared<SleepCanceller>();
    m_splitter = LineSplitter(LineSplitter::kLogLineLimit);
    m_parser = LogcatParser();
    streamLoop(m_job, m_cancel, m_runner->serial());
    if (!m_package.isEmpty())
        m_pidTimer.start();
    Q_EMIT changed();
}

void PhoneLog::stopStream() {
    if (!m_job)
        return;
    m_cancel->cancel();
    m_job->cancel();
    m_job.reset();
    m_cancel.reset();
    m_pidTimer.stop();
    Q_EMIT changed();
}

QCoro::Task<> PhoneLog::streamLoop(std::shared_ptr<RunningJob> job, std::shared_ptr<SleepCanceller> cancel,
                                   QString serial) {
    QPointer<PhoneLog> self(this);
    auto inbox = m_inbox;
    auto onOutput = [inbox, self](const QString &chunk) {
        inbox->hand(chunk, [self] {
            if (self)
                self->drain();
        });
    };
    while (!cancel->isCancelled()) {
        const std::optional<QString> adb = AndroidTools::adbPath();
        if (!adb) {
            setStatus(tr("adb was not found. Install the emulator and platform tools on the Setup tab first."));
            co_return;
        }
        setStatus(tr("Reading the phone's log."));
        if (!m_package.isEmpty())
            askPid(serial, m_package);
        // What the log holds is not read again when the stream starts over.
        m_replayTime = lastEntryTime();
        m_replayed.clear();
        for (auto it = m_entries.crbegin(); it != m_entries.crend() && !m_replayTime.isEmpty(); ++it) {
            if (it->kind != LogEntry::Kind::Entry)
                continue;
            if (it->time() != m_replayTime)
                break;
            m_replayed.insert(it->line);
        }
        const ProcessResult result = co_await ToolRunner::run(*adb, logcatArguments(serial, m_replayTime), AndroidTools::environment(),
                                                              std::nullopt, std::nullopt, job, onOutput, kResultKeeps);
        if (!self)
            co_return;
        drainAll();
        if (std::optional<QString> last = m_splitter.flush()) {
            if (std::optional<LogEntry> e = m_parser.parse(std::move(*last))) {
                append(std::move(*e));
                Q_EMIT changed();
            }
        }
        if (cancel->isCancelled() || job->isCancelled())
            co_return;
        if (result.launchError) {
            setStatus(*result.launchError);
            co_return;
        }
        setStatus(tr("The log stream ended. It is read again in a moment."));
        co_await SleepCanceller::sleep(cancel, kRestartPauseMs);
        if (!self)
            co_return;
    }
}

QCoro::Task<> PhoneLog::askPid(QString serial, QString package) {
    if (m_pidJob)
        co_return;
    QPointer<PhoneLog> self(this);
    auto job = std::make_shared<RunningJob>();
    m_pidJob = job;
    // The package was checked as a package name, so the phone's shell sees one plain word.
    QStringList arguments{QStringLiteral("shell"), QStringLiteral("pidof"), package};
    const ProcessResult result = co_await AndroidTools::runADB(arguments, serial, kPidTimeoutSeconds, job);
    if (!self)
        co_return;
    if (m_pidJob == job)
        m_pidJob.reset();
    // pidof ends with 1 and prints nothing when no process has that name.
    if (package != m_package || result.status != 0 || result.launchError)
        co_return;
    const QStringList words = result.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool ok = false;
        const int pid = word.trimmed().toInt(&ok);
        if (ok && pid > 0)
            addPid(pid);
    }
}

void PhoneLog::drain() {
    QElapsedTimer clock;
    clock.start();
    for (QString &chunk : m_inbox->takeAll())
        m_backlog.push_back(std::move(chunk));
    const quint64 endBefore = endSeq();
    const quint64 versionBefore = m_pidsVersion;
    while (!m_backlog.empty()) {
        const QString chunk = std::move(m_backlog.front());
        m_backlog.pop_front();
        for (QString &line : m_splitter.feed(chunk)) {
            if (std::optional<LogEntry> e = m_parser.parse(std::move(line)); e && !isReplayed(*e))
                append(std::move(*e));
        }
        m_inbox->gate.release(chunk.size());
        if (clock.nsecsElapsed() > kDrainBudgetNs)
            break;
    }
    if (!m_backlog.empty()) {
        m_inbox->postOnce([self = QPointer<PhoneLog>(this)] {
            if (self)
                self->drain();
        });
    }
    if (endSeq() != endBefore || m_pidsVersion != versionBefore)
        Q_EMIT changed();
}

void PhoneLog::drainAll() {
    // Reading has stopped, so nothing joins the queue meanwhile.
    do {
        drain();
    } while (!m_backlog.empty());
}

void PhoneLog::feed(const QString &chunk) {
    m_inbox->gate.add(chunk.size());
    m_backlog.push_back(chunk);
    drain();
}

void PhoneLog::append(LogEntry entry) {
    if (!m_package.isEmpty()) {
        if (const std::optional<ProcessStart> start = processStart(entry)) {
            // A process of the app is named after its package, or "package:name" for one
            // of its own extra processes.
            if (start->process == m_package || start->process.startsWith(m_package + QLatin1Char(':')))
                addPid(start->pid);
        }
    }
    m_entries.push_back(std::move(entry));
    if (qsizetype(m_entries.size()) > m_capacity) {
        m_entries.pop_front();
        ++m_firstSeq;
        ++m_dropped;
    }
}

void PhoneLog::setCapacity(qsizetype entries) {
    m_capacity = std::max<qsizetype>(1, entries);
    const quint64 before = m_firstSeq;
    while (qsizetype(m_entries.size()) > m_capacity) {
        m_entries.pop_front();
        ++m_firstSeq;
        ++m_dropped;
    }
    if (m_firstSeq != before)
        Q_EMIT changed();
}

QString PhoneLog::lastEntryTime() const {
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->kind == LogEntry::Kind::Entry)
            return it->time().toString();
    }
    return m_timeBeforeClear;
}

bool PhoneLog::isReplayed(const LogEntry &entry) {
    if (m_replayTime.isEmpty() || entry.kind != LogEntry::Kind::Entry)
        return false;
    if (entry.time() != m_replayTime) {
        m_replayTime.clear();
        m_replayed.clear();
        return false;
    }
    return m_replayed.remove(entry.line);
}

void PhoneLog::clear() {
    m_timeBeforeClear = lastEntryTime();
    m_firstSeq += quint64(m_entries.size());
    m_entries.clear();
    Q_EMIT changed();
}

Result<> PhoneLog::setPackage(const QString &package) {
    const QString name = package.trimmed();
    if (!name.isEmpty()) {
        if (Result<> check = checkPackageName(name); !check)
            return check;
    }
    if (name == m_package)
        return Result<>::success();
    m_package = name;
    m_pids.clear();
    ++m_pidsVersion;
    if (m_package.isEmpty()) {
        m_pidTimer.stop();
    } else {
        // The app's processes already started in what the buffer holds count too.
        for (const LogEntry &e : m_entries) {
            if (const std::optional<ProcessStart> start = processStart(e)) {
                if (start->process == m_package || start->process.startsWith(m_package + QLatin1Char(':')))
                    m_pids.insert(start->pid);
            }
        }
        if (isStreaming()) {
            m_pidTimer.start();
            askPid(m_runner->serial(), m_package);
        }
    }
    Q_EMIT changed();
    return Result<>::success();
}

void PhoneLog::addPid(qint32 pid) {
    if (pid <= 0 || m_pids.contains(pid))
        return;
    m_pids.insert(pid);
    ++m_pidsVersion;
}

void PhoneLog::setStatus(QString status) {
    if (status == m_status)
        return;
    m_status = std::move(status);
    Q_EMIT changed();
}

Result<> PhoneLog::saveLines(const QString &path, const QStringList &lines) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result<>::failure(tr("The log could not be saved to %1: %2.").arg(path, file.errorString()));
    for (const QString &line : lines) {
        file.write(line.toUtf8());
        file.write("\n", 1);
    }
    if (!file.commit())
        return Result<>::failure(tr("The log could not be saved to %1: %2.").arg(path, file.errorString()));
    return Result<>::success();
}
