#include "EmulatorProcess.h"

#include "process/ChildProcess.h"
#include "process/MainThread.h"
#include "process/ProcessResult.h"
#include "sdk/AndroidTools.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {
constexpr qsizetype kMaxLines = 4000;
constexpr qsizetype kTrimBy = 1000;
constexpr qsizetype kFailureTail = 15;
constexpr double kAdbTimeout = 10.0;
constexpr int kPollIntervalMs = 2000;
constexpr int kStopWaitSteps = 20;
constexpr int kStopWaitStepMs = 500;
// The end of a run is handled this long after the child has exited, so the readers can
// pass on what the emulator wrote last.
constexpr int kEndDelayMs = 500;
// How long the emulator gets after the terminate request before it is killed.
constexpr int kKillAfterMs = 10000;
} // namespace

QString stopStepText(EmulatorProcess::StopStep step) {
    switch (step) {
    case EmulatorProcess::StopStep::ConsoleRequest:
        return QCoreApplication::translate("EmulatorProcess", "Asking the emulator to stop…");
    case EmulatorProcess::StopStep::SavingState:
        return QCoreApplication::translate("EmulatorProcess", "Waiting for the emulator to save its state…");
    case EmulatorProcess::StopStep::Terminating:
        return QCoreApplication::translate("EmulatorProcess", "The emulator did not stop within 10 seconds: ending its process…");
    case EmulatorProcess::StopStep::Killing:
        return QCoreApplication::translate("EmulatorProcess",
                                           "The emulator process did not end within 10 seconds: forcing it to quit…");
    }
    return {};
}

QString stateLabel(EmulatorProcess::State state) {
    switch (state) {
    // A phone's state, shown beside its name.
    case EmulatorProcess::State::Stopped:
        return QCoreApplication::translate("EmulatorProcess", "Stopped", "a phone's state");
    case EmulatorProcess::State::Starting:
        return QCoreApplication::translate("EmulatorProcess", "Starting", "a phone's state");
    case EmulatorProcess::State::Booting:
        return QCoreApplication::translate("EmulatorProcess", "Booting", "a phone's state");
    case EmulatorProcess::State::Running:
        return QCoreApplication::translate("EmulatorProcess", "Running", "a phone's state");
    case EmulatorProcess::State::Stopping:
        return QCoreApplication::translate("EmulatorProcess", "Stopping", "a phone's state");
    }
    return QString();
}

EmulatorProcess::EmulatorProcess(QString name, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_log({.maxLines = kMaxLines, .trimBy = kTrimBy}) {
    connect(&m_log, &LiveLog::changed, this, &EmulatorProcess::changed);
    m_log.setLineObserver([this](const QString &line) { watchLine(line); });
}

EmulatorProcess::~EmulatorProcess() {
    // Suspended loops wake on the next turn, find the runner gone and end.
    if (m_pollCancel)
        m_pollCancel->cancel();
    if (m_stopWait)
        m_stopWait->cancel();
    // Never leave an emulator behind: a runner removed while its phone runs (deletePhone
    // does not stop it first) takes its child down with it, killed should it not go within
    // the usual 10 s. The waiter thread still reaps it.
    if (m_process) {
        m_process->stopReading();
        m_process->terminate(ChildProcess::Stop, kKillAfterMs);
    }
}

void EmulatorProcess::setState(State s) {
    m_state = s;
    if (s == State::Running) {
        m_reachedRunning = true;
        if (!m_bootDurationMs && m_runClock.isValid()) {
            m_bootDurationMs = m_runClock.elapsed();
            m_lastGoodBootMs = m_bootDurationMs;
        }
    }
    m_stageClock.start();
    Q_EMIT changed();
    if (m_onChange)
        m_onChange();
}

void EmulatorProcess::appendNote(QString line) {
    m_log.append(std::move(line));
    Q_EMIT changed();
}

void EmulatorProcess::start(QString emulator, int port, StartOptions options) {
    if (m_state != State::Stopped)
        return;

    m_port = port;
    m_failure.reset();
    m_failureRecord = EmulatorFailure();
    m_failureDetails.clear();
    m_note.reset();
    m_stopRequested = false;
    m_reachedRunning = false;
    m_bootDurationMs.reset();
    m_bootLineSeen = false;
    m_runClock.start();

    QStringList args{QStringLiteral("-avd"), m_name, QStringLiteral("-port"), QString::number(port)};
    args << options.arguments();
    const LiveLog::Writer write = m_log.begin(QStringLiteral("$ emulator ") + args.join(QLatin1Char(' ')));

    // The end is handed on as soon as the child has ended, whatever still holds its pipes.
    auto child = ChildProcess::create(
        {.executable = emulator, .arguments = args, .environment = AndroidTools::environment(),
         .input = std::nullopt,
         .drainAfterEndMs = 0,
         .finishAtEnd = true});
    QPointer<EmulatorProcess> self(this);
    auto decoders = std::make_shared<StreamDecoders>();
    m_decoders = decoders;
    child->setOutputHandler([write, decoders](const char *data, size_t size, bool isStdout) {
        // Invalid UTF-8 becomes U+FFFD; a character split across two reads is decoded whole.
        QString text = (isStdout ? decoders->out : decoders->err).decode(QByteArrayView(data, qsizetype(size)));
        if (!text.isEmpty())
            write(std::move(text));
    });
    const quint64 run = m_log.generation();
    child->setFinishedHandler([self, run](ChildProcess::Ending ending) {
        MainThread::post([self, run, ending] {
            if (!self)
                return;
            QTimer::singleShot(kEndDelayMs, self.data(), [self, run, ending] {
                if (!self || self->m_log.generation() != run || !self->m_process)
                    return;
                self->m_process->stopReading();
                // The reader is stopped, so the decoders are the main thread's now.
                if (auto decoders = self->m_decoders) {
                    for (Utf8Stream *stream : {&decoders->out, &decoders->err})
                        self->m_log.feed(stream->finish());
                }
                self->processEnded(ending);
            });
        });
    });

    if (const Result<> started = child->start(); !started) {
        const QString error = started.error();
        //: %1 is the system's reason ("No such file or directory"), which may end in a full stop.
        m_failure = error.endsWith(QLatin1Char('.')) ? tr("The emulator could not be launched: %1").arg(error)
                                                     : tr("The emulator could not be launched: %1.").arg(error);
        Q_EMIT changed();
        return;
    }
    m_process = std::move(child);
    setState(State::Starting);
    startPolling();
}

void EmulatorProcess::watchLine(const QString &line) {
    // The emulator's own word that the phone booted ("Boot completed in 5123 ms"; older
    // versions "boot completed") has adb asked at once instead of at the next poll. adb
    // stays the judge: if it does not agree yet, the polling goes on as before.
    if (!m_bootLineSeen && (m_state == State::Starting || m_state == State::Booting) &&
        line.contains(QLatin1String("boot completed"), Qt::CaseInsensitive)) {
        m_bootLineSeen = true;
        startPolling();
    }
    // Only lines that speak of a snapshot are read closely, so a chatty run costs one
    // substring search per line.
    if (m_note || !line.contains(QLatin1String("snapshot"), Qt::CaseInsensitive))
        return;
    if (EmulatorFailure::classify({line}, EmulatorEnd{}).snapshotFailed) {
        EmulatorFailure note;
        note.kind = EmulatorFailureKind::SnapshotFailed;
        m_note = note.sentence(m_name);
    }
}

void EmulatorProcess::processEnded(const ChildProcess::Ending &ending) {
    m_log.drain();
    m_log.flush();
    if (m_pollCancel) {
        m_pollCancel->cancel();
        m_pollCancel.reset();
    }
    // A stop waiting for this exit returns now instead of at its next half-second step.
    if (m_stopWait) {
        m_stopWait->cancel();
        m_stopWait.reset();
    }
    const State previous = m_state;
    m_process.reset();
    if (previous != State::Stopping) {
        if (ending.status != 0 || !ending.followed) {
            const QStringList &lines = m_log.lines();
            const QStringList tail = lines.mid(std::max<qsizetype>(0, lines.size() - kFailureTail));
            const QString first =
                !ending.followed ? tr("The emulator could not be followed: %1.").arg(ending.followed.error())
                //: %1 is the signal's number, %2 its name ("SIGSEGV").
                : ending.signal ? tr("The emulator crashed (signal %1, %2).")
                                      .arg(QString::number(ending.signal), signalName(ending.signal))
                                : tr("The emulator exited with status %1.").arg(ending.status);
            m_failure = first + QStringLiteral("\n\n") + tail.join(QLatin1Char('\n'));
        } else if (previous == State::Starting) {
            m_failure = tr("The emulator exited before it finished starting.");
        }
    }
    classifyEnd(ending, previous == State::Stopping || m_stopRequested);
    setState(State::Stopped);
}

void EmulatorProcess::classifyEnd(const ChildProcess::Ending &ending, bool stopRequested) {
    EmulatorEnd end;
    if (ending.signal)
        end.signal = ending.signal;
    else if (ending.followed)
        end.exitStatus = ending.status;
    end.stopRequested = stopRequested;
    end.reachedRunning = m_reachedRunning;
    const QStringList &lines = m_log.lines();
    m_failureRecord = EmulatorFailure::classify(lines, end);
    if (!m_failureRecord.isFailure())
        return;
    // The telling line, with a few lines before it and the rest up to the end (at most
    // kFailureTail in all); without one, the last lines.
    const qsizetype size = lines.size();
    qsizetype first = std::max<qsizetype>(0, size - kFailureTail);
    if (m_failureRecord.lineIndex >= 0 && m_failureRecord.lineIndex < first)
        first = std::max<qsizetype>(0, m_failureRecord.lineIndex - 4);
    m_failureDetails = lines.mid(first, kFailureTail).join(QLatin1Char('\n'));
    // A crash and an unknown end keep the runner's own text, which names the signal or the
    // exit status above the last lines; the kind still chooses the next step.
    // A crash after a snapshot that could not be loaded says so: a cold boot is the remedy.
    if (m_failureRecord.kind == EmulatorFailureKind::Other ||
        (m_failureRecord.kind == EmulatorFailureKind::Crashed && !m_failureRecord.snapshotFailed)) {
        if (!m_failure)
            m_failure = m_failureRecord.sentence(m_name);
        return;
    }
    m_failure = m_failureRecord.sentence(m_name);
}

QString EmulatorProcess::failureSummary() const {
    if (!m_failure)
        return {};
    if (failureExplained())
        return *m_failure;
    if (m_failureRecord.isFailure())
        return m_failureRecord.sentence(m_name);
    // A failure of the run itself (the program could not be launched, adb went missing):
    // its first paragraph is the sentence.
    return m_failure->section(QStringLiteral("\n\n"), 0, 0);
}

QString EmulatorProcess::failureDetailText() const {
    if (!m_failure)
        return {};
    if (failureExplained())
        return m_failureDetails;
    // The runner's own words name the signal or the exit status above the last lines.
    return m_failureRecord.isFailure() ? *m_failure : m_failure->section(QStringLiteral("\n\n"), 1);
}

void EmulatorProcess::startPolling() {
    if (m_pollCancel)
        m_pollCancel->cancel();
    m_pollCancel = std::make_shared<SleepCanceller>();
    pollLoop(m_pollCancel, serial());  // runs on by itself; the canceller ends it
}

QCoro::Task<> EmulatorProcess::pollLoop(std::shared_ptr<SleepCanceller> cancel, QString serial) {
    QPointer<EmulatorProcess> self(this);
    // The first check runs at once; later ones every two seconds.
    for (;;) {
        if (cancel->isCancelled() || !self || m_state == State::Stopped || m_state == State::Stopping)
            co_return;
        const QStringList getState{QStringLiteral("get-state")};
        const ProcessResult state = co_await AndroidTools::runADB(getState, serial, kAdbTimeout);
        if (cancel->isCancelled() || !self)
            co_return;
        if (state.launchError) {
            if (!AndroidTools::adbPath()) {
                m_failure = *state.launchError;
                Q_EMIT changed();
                co_return;
            }
        } else if (state.succeeded() && state.text.trimmed() == QLatin1String("device")) {
            if (m_state == State::Starting)
                setState(State::Booting);
            const QStringList getProp{QStringLiteral("shell"), QStringLiteral("getprop"),
                                      QStringLiteral("sys.boot_completed")};
            const ProcessResult boot = co_await AndroidTools::runADB(getProp, serial, kAdbTimeout);
            if (cancel->isCancelled() || !self)
                co_return;
            if (boot.succeeded() && boot.text.trimmed() == QLatin1String("1")) {
                if (m_state == State::Booting || m_state == State::Starting)
                    setState(State::Running);
                co_return;
            }
        }
        co_await SleepCanceller::sleep(cancel, kPollIntervalMs);
    }
}

QCoro::Task<> EmulatorProcess::stop() {
    if (m_state == State::Stopped || m_state == State::Stopping)
        co_return;
    QPointer<EmulatorProcess> self(this);
    m_stopRequested = true;
    m_stopStep = StopStep::ConsoleRequest;
    setState(State::Stopping);
    if (m_pollCancel)
        m_pollCancel->cancel();

    // This stop concerns this run only: should the run end and a new one begin while it
    // waits, it must not terminate the new emulator.
    const quint64 run = m_log.generation();
    auto wait = std::make_shared<SleepCanceller>();
    m_stopWait = wait;

    const QStringList emuKill{QStringLiteral("emu"), QStringLiteral("kill")};
    const ProcessResult kill = co_await AndroidTools::runADB(emuKill, serial(), kAdbTimeout);
    if (!self || m_log.generation() != run)
        co_return;
    if (!kill.succeeded()) {
        //: A line of the phone's log; %1 is adb's own answer.
        appendNote(tr("adb emu kill did not succeed: %1").arg(kill.launchError ? *kill.launchError : kill.text.trimmed()));
    } else if (m_process) {
        // The console said OK: the emulator now saves its quick-boot state before it exits.
        m_stopStep = StopStep::SavingState;
        Q_EMIT changed();
    }

    if (!co_await stillRunsAfterStopWait(wait, run))
        co_return;
    m_stopStep = StopStep::Terminating;
    appendNote(tr("The emulator did not exit within 10 seconds; terminating the process."));
    m_process->terminate(ChildProcess::Stop);
    if (!co_await stillRunsAfterStopWait(wait, run))
        co_return;
    m_stopStep = StopStep::Killing;
    appendNote(tr("The emulator did not exit within 10 seconds of the terminate request; killing it."));
    m_process->kill();
}

// Up to ten seconds in half-second steps, ended early by the run's end. False when the run
// is over, another one began, or this runner is gone: the caller then touches nothing.
QCoro::Task<bool> EmulatorProcess::stillRunsAfterStopWait(std::shared_ptr<SleepCanceller> wait, quint64 run) {
    QPointer<EmulatorProcess> self(this);
    for (int i = 0; i < kStopWaitSteps; ++i) {
        if (!m_process)
            co_return false;
        co_await SleepCanceller::sleep(wait, kStopWaitStepMs);
        if (!self || m_log.generation() != run)
            co_return false;
    }
    co_return m_process && m_process->isRunning();
}
