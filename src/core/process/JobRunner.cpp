#include "JobRunner.h"

#include "MainThread.h"
#include "ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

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
constexpr auto kReaderWait = std::chrono::milliseconds(100);

// Every runner that exists; touched on the main thread only.
QList<JobRunner *> &liveRunners() {
    static QList<JobRunner *> runners;
    return runners;
}
} // namespace

// How much output waits for the main thread. A tool that prints faster than the lines
// can be split is slowed down through its pipe, the reader waiting while much is unsplit,
// instead of filling memory with the backlog. Each wait is short, so a main thread that is
// busy elsewhere, or quitting and waiting for the reader itself, is held up by no more.
struct JobRunner::Unsplit {
    std::mutex lock;
    std::condition_variable drained;
    qsizetype characters = 0;
    bool closed = false;  // the runner is gone: nobody drains

    void add(qsizetype n) {
        std::lock_guard g(lock);
        characters += n;
    }
    // On the reader thread, after the chunk was queued and its drain was asked for. Once
    // over the mark it waits until half of it is split, so it then reads on for a while
    // rather than waking for every chunk.
    void waitWhileFull() {
        std::unique_lock g(lock);
        if (characters > kMostUnsplit)
            drained.wait_for(g, kReaderWait, [this] { return closed || characters <= kMostUnsplit / 2; });
    }
    void release(qsizetype n) {
        {
            std::lock_guard g(lock);
            characters = std::max<qsizetype>(0, characters - n);
        }
        drained.notify_all();
    }
    void reset(bool close) {
        {
            std::lock_guard g(lock);
            characters = 0;
            closed = close;
        }
        drained.notify_all();
    }
};

JobRunner::JobRunner(QObject *parent) : QObject(parent), m_unsplit(std::make_shared<Unsplit>()) {
    liveRunners().append(this);
}
// A job still running when its owner goes (the application quits) is cancelled, so no
// install is left running behind the application's back.
JobRunner::~JobRunner() {
    liveRunners().removeOne(this);
    m_unsplit->reset(true);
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
        co_return ProcessResult::launchFailure(QStringLiteral("Another install is already running."));

    m_isRunning = true;
    m_clock.start();
    m_title = title;
    m_progress.reset();
    m_splitter = LineSplitter(LineSplitter::kLogLineLimit);
    m_backlog.clear();
    m_queue->takeAll();
    m_unsplit->reset(false);
    m_lastWasProgress = false;
    ++m_generation;
    m_dropped = 0;
    m_replacements = 0;
    m_lines = QStringList{QStringLiteral("$ ") + executable +
                          (arguments.isEmpty() ? QString() : QStringLiteral(" ") + arguments.join(QLatin1Char(' ')))};
    m_job = std::make_shared<RunningJob>();
    Q_EMIT changed();

    QPointer<JobRunner> self(this);
    auto queue = m_queue;
    auto pending = m_drainPending;
    auto unsplit = m_unsplit;
    auto onOutput = [queue, pending, unsplit, self](const QString &chunk) {
        unsplit->add(chunk.size());
        queue->push(chunk);
        // One main-thread task stands for every chunk queued until it runs.
        if (!pending->exchange(true)) {
            MainThread::post([self] {
                if (self)
                    self->scheduleDrain();
            });
        }
        unsplit->waitWhileFull();
    };
    ProcessResult result = co_await ToolRunner::run(executable, arguments, AndroidTools::environment(), std::nullopt,
                                                    input, m_job, onOutput, kResultKeeps);
    if (!self)
        co_return result;

    // The readers may be far ahead of the main thread when the child ends; what is left is
    // split in budgeted slices with a turn of the event loop between them, so one drain
    // never holds the window up. Reading has stopped, so nothing joins the queue now.
    drain();
    while (!m_backlog.empty()) {
        MainThread::Slot<bool> turn;
        turn.deliverFromAnyThread(true);
        co_await turn;
        if (!self)
            co_return result;
        drain();
    }
    if (auto last = m_splitter.flush())
        addLine(*last);
    if (result.launchError) {
        m_lines.append(*result.launchError);
    } else if (result.cancelled) {
        m_lines.append(QStringLiteral("Cancelled."));
    } else if (!result.timedOut && result.status == 0) {
        m_progress = 1.0;
    } else if (result.signal != 0) {
        // A killed install did not exit with a status; saying so would hide the kill.
        m_lines.append(QStringLiteral("Ended by signal %1 (%2).").arg(result.signal).arg(signalName(result.signal)));
    } else {
        m_lines.append(QStringLiteral("Finished with exit status %1.").arg(result.status));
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

void JobRunner::scheduleDrain() {
    drain();
}

void JobRunner::drain() {
    QElapsedTimer clock;
    clock.start();
    m_drainPending->store(false);
    for (QString &chunk : m_queue->takeAll())
        m_backlog.push_back(std::move(chunk));
    const qsizetype before = m_lines.size();
    const quint64 replacedBefore = m_replacements;
    const std::optional<double> progressBefore = m_progress;
    qsizetype split = 0;
    while (!m_backlog.empty()) {
        QString chunk = std::move(m_backlog.front());
        m_backlog.pop_front();
        split += chunk.size();
        for (QString &line : m_splitter.feed(chunk))
            addLine(std::move(line));
        if (clock.nsecsElapsed() > kDrainBudgetNs)
            break;
    }
    m_unsplit->release(split);
    if (!m_backlog.empty() && !m_drainPending->exchange(true)) {
        QPointer<JobRunner> self(this);
        MainThread::post([self] {
            if (self)
                self->scheduleDrain();
        });
    }
    if (m_lines.size() != before || m_replacements != replacedBefore || m_progress != progressBefore)
        Q_EMIT changed();
    if (m_drainObserver)
        m_drainObserver(clock.nsecsElapsed());
}

void JobRunner::addLine(QString line) {
    const std::optional<int> percent = percentValue(line);
    if (!percent) {
        m_lines.append(std::move(line));
        m_lastWasProgress = false;
    } else {
        m_progress = *percent / 100.0;
        const bool isBar = (line.contains(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) ||
                           line.contains(QLatin1String("Downloading"));
        if (!isBar) {
            m_lines.append(std::move(line));
            m_lastWasProgress = false;
        } else {
            if (m_lastWasProgress && !m_lines.isEmpty()) {
                m_lines.last() = std::move(line);
                ++m_replacements;
            } else {
                m_lines.append(std::move(line));
            }
            m_lastWasProgress = true;
        }
    }
    if (m_lines.size() > kMaxLines) {
        m_lines.remove(0, kTrimBy);
        m_dropped += kTrimBy;
    }
}
