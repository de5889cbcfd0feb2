#include "JobRunner.h"

#include "MainThread.h"
#include "ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QPointer>

namespace {
constexpr qsizetype kMaxLines = 3000;
constexpr qsizetype kTrimBy = 500;
// One drain works at most this long before it lets the event loop breathe.
constexpr qint64 kDrainBudgetNs = 4'000'000;
// The log holds the output as lines; the result keeps only the end of it, for the
// failure text that callers show.
constexpr ToolRunner::OutputLimit kResultKeeps{.bytes = qsizetype(1) << 20, .keepEnd = true};
// Output read and not yet split into lines, past which the reader waits a little for the
// main thread to catch up.
constexpr qsizetype kMostUnsplit = qsizetype(4) << 20;  // characters

// Every runner that exists; touched on the main thread only.
QList<JobRunner *> &liveRunners() {
    static QList<JobRunner *> runners;
    return runners;
}
} // namespace

JobRunner::JobRunner(QObject *parent)
    : QObject(parent), m_log({.maxLines = kMaxLines,
                              .trimBy = kTrimBy,
                              .foldProgress = true,
                              .drainBudgetNs = kDrainBudgetNs,
                              .mostUnsplit = kMostUnsplit}) {
    liveRunners().append(this);
    connect(&m_log, &LiveLog::changed, this, &JobRunner::changed);
}
// A job still running when its owner goes (the application quits) is cancelled, so no
// install is left running behind the application's back.
JobRunner::~JobRunner() {
    liveRunners().removeOne(this);
    if (m_job)
        m_job->cancel();
}

void JobRunner::cancelAll() {
    const QList<JobRunner *> runners = liveRunners();
    for (JobRunner *runner : runners)
        runner->cancel();
}

QCoro::Task<ProcessResult> JobRunner::run(QString title, QString executable, QStringList arguments,
                                          std::optional<QString> input) {
    if (m_isRunning)
        co_return ProcessResult::launchFailure(tr("Another install is already running."));

    m_isRunning = true;
    m_clock.start();
    m_title = title;
    m_succeeded = false;
    const LiveLog::Writer write = m_log.begin(
        QStringLiteral("$ ") + executable +
        (arguments.isEmpty() ? QString() : QStringLiteral(" ") + arguments.join(QLatin1Char(' '))));
    m_job = std::make_shared<RunningJob>();
    Q_EMIT changed();

    QPointer<JobRunner> self(this);
    auto onOutput = [write](const QString &chunk) { write(chunk); };
    ProcessResult result = co_await ToolRunner::run(executable, arguments, AndroidTools::environment(), std::nullopt,
                                                    input, m_job, onOutput, kResultKeeps);
    if (!self)
        co_return result;

    // The readers may be far ahead of the main thread when the child ends; what is left is
    // split in budgeted slices with a turn of the event loop between them, so one drain
    // never holds the window up. Reading has stopped, so nothing joins the queue now.
    m_log.drain();
    while (m_log.hasBacklog()) {
        MainThread::Slot<bool> turn;
        turn.deliverFromAnyThread(true);
        co_await turn;
        if (!self)
            co_return result;
        m_log.drain();
    }
    m_log.flush();
    if (result.launchError) {
        m_log.append(*result.launchError);
    } else if (result.cancelled) {
        m_log.append(tr("Cancelled."));
    } else if (!result.timedOut && result.status == 0) {
        m_succeeded = true;
    } else if (result.signal != 0) {
        // A killed install did not exit with a status; saying so would hide the kill.
        //: %1 is the signal's number, %2 its name ("Killed")
        m_log.append(tr("Ended by signal %1 (%2).").arg(result.signal).arg(signalName(result.signal)));
    } else {
        m_log.append(tr("Finished with exit status %1.").arg(result.status));
    }
    m_isRunning = false;
    m_job.reset();
    Q_EMIT changed();
    co_return result;
}

void JobRunner::cancel() {
    if (m_job)
        m_job->cancel();
}

std::optional<double> JobRunner::progress() const {
    if (m_succeeded)
        return 1.0;
    if (const std::optional<int> percent = m_log.lastPercent())
        return *percent / 100.0;
    return std::nullopt;
}
