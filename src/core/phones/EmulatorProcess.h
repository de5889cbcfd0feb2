#pragma once
// The runner of one phone: launches the emulator as a child, keeps its console output as
// lines, follows the phone through starting, booting and running by asking adb, stops it,
// and records why a run ended badly. Lives on the main thread; background callbacks and
// the polling loop hold it weakly.
//
// In Qt's words: a QObject that models one phone's emulator run and owns its child
// process (a ChildProcess, the posix_spawn layer, not a QProcess); PhoneStore keeps one per
// phone, and the code and the views call it the phone's "runner" (runner(name),
// runningRunners()).

#include "CancellableSleep.h"
#include "EmulatorFailure.h"
#include "StartOptions.h"
#include "process/ChildProcess.h"
#include "process/LiveLog.h"
#include "process/Utf8Stream.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The two output streams of one run, each decoded on the reading thread.
struct StreamDecoders {
    Utf8Stream out;
    Utf8Stream err;
};

class EmulatorProcess : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Starting, Booting, Running, Stopping };
    // Where a stop is: the console's kill request, the emulator saving its state (after the
    // console agreed), then the terminate request, then the kill.
    enum class StopStep { ConsoleRequest, SavingState, Terminating, Killing };

    explicit EmulatorProcess(QString name, QObject *parent = nullptr);
    ~EmulatorProcess() override;  // a child still running gets the terminate request

    const QString &name() const { return m_name; }
    State state() const { return m_state; }
    const QStringList &lines() const { return m_log.lines(); }
    const std::optional<QString> &failure() const { return m_failure; }
    // The current (or last) run got as far as Running.
    bool reachedRunning() const { return m_reachedRunning; }
    int port() const { return m_port; }
    // Why the last run ended badly, worked out when it ended; None while it runs, after
    // a clean end and after a stop the user asked for. failure() is then the kind's
    // sentence, except for Other, which keeps the general texts.
    EmulatorFailureKind failureKind() const { return m_failureRecord.kind; }
    const EmulatorFailure &failureRecord() const { return m_failureRecord; }
    // True when failure() is a known cause's sentence rather than a general text.
    bool failureExplained() const {
        return m_failureRecord.isFailure() && m_failureRecord.kind != EmulatorFailureKind::Other &&
               (m_failureRecord.kind != EmulatorFailureKind::Crashed || m_failureRecord.snapshotFailed);
    }
    // The output around the telling line (or the last lines) of a failed run.
    const QString &failureDetails() const { return m_failureDetails; }
    // The one sentence for the failure, the same wherever it is shown (the phone's row,
    // the Logs window); empty without a failure.
    QString failureSummary() const;
    // What goes behind Show Details under that sentence.
    QString failureDetailText() const;
    // How long the phone has been in its present state, for Starting and Booting.
    qint64 stageElapsedMs() const { return m_stageClock.isValid() ? m_stageClock.elapsed() : 0; }
    // From start to Running, once this run got there.
    std::optional<qint64> bootDurationMs() const { return m_bootDurationMs; }
    // Since Start was pressed, while the run lasts (Starting, Booting: the time a user waits).
    qint64 runElapsedMs() const { return m_runClock.isValid() ? m_runClock.elapsed() : 0; }
    // The boot time of this phone's last run that got to Running, in this session.
    std::optional<qint64> lastGoodBootMs() const { return m_lastGoodBootMs; }
    // While Stopping: the step the stop is at.
    StopStep stopStep() const { return m_stopStep; }
    // A remark about a run that goes on (its quick-boot snapshot could not be loaded).
    const std::optional<QString> &note() const { return m_note; }
    QString serial() const { return QStringLiteral("emulator-%1").arg(m_port); }

    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    void start(QString emulator, int port, StartOptions options);
    QCoro::Task<> stop();

    // For views that append incrementally: start() begins a new generation; within one,
    // droppedLines() counts lines trimmed from the front.
    quint64 generation() const { return m_log.generation(); }
    qint64 droppedLines() const { return m_log.droppedLines(); }

Q_SIGNALS:
    void changed();

private:
    void setState(State s);
    void startPolling();
    QCoro::Task<> pollLoop(std::shared_ptr<SleepCanceller> cancel, QString serial);
    void processEnded(const ChildProcess::Ending &ending);
    void appendNote(QString line);

    void watchLine(const QString &line);
    void classifyEnd(const ChildProcess::Ending &ending, bool stopRequested);
    QCoro::Task<bool> stillRunsAfterStopWait(std::shared_ptr<SleepCanceller> wait, quint64 run);

    QString m_name;
    State m_state = State::Stopped;
    bool m_stopRequested = false;   // this run: the user asked it to stop
    bool m_reachedRunning = false;  // this run: it had booted
    EmulatorFailure m_failureRecord;
    QString m_failureDetails;
    std::optional<QString> m_note;
    QElapsedTimer m_stageClock;
    QElapsedTimer m_runClock;
    std::optional<qint64> m_bootDurationMs;
    std::optional<qint64> m_lastGoodBootMs;  // kept from run to run
    StopStep m_stopStep = StopStep::ConsoleRequest;
    bool m_bootLineSeen = false;
    std::optional<QString> m_failure;
    int m_port = 5554;
    std::function<void()> m_onChange;
    std::shared_ptr<ChildProcess> m_process;
    std::shared_ptr<StreamDecoders> m_decoders;
    LiveLog m_log;
    std::shared_ptr<SleepCanceller> m_pollCancel;  // the current boot detection loop
    std::shared_ptr<SleepCanceller> m_stopWait;    // the current stop's wait for the exit
};

// "Stopped", "Starting", "Booting", "Running", "Stopping".
QString stateLabel(EmulatorProcess::State state);
// "Waiting for the emulator to save its state…" and the other steps of a stop.
QString stopStepText(EmulatorProcess::StopStep step);
