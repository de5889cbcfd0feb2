#pragma once
// Runs one long install at a time and publishes its live log: a title, the output as
// lines (a redrawn progress bar folded into one line), a progress fraction and whether
// it runs. The log keeps at most 3000 lines, trimmed 500 at a time, each of at most
// LineSplitter::kLogLineLimit characters.

#include "ChunkQueue.h"
#include "LineSplitter.h"
#include "ProcessResult.h"
#include "RunningJob.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QObject *parent = nullptr);
    ~JobRunner() override;

    const QString &title() const { return m_title; }
    const QStringList &lines() const { return m_lines; }
    std::optional<double> progress() const { return m_progress; }
    bool isRunning() const { return m_isRunning; }
    // How long the current job has been running, in milliseconds; 0 while idle. Some
    // installs print nothing until they end, and the log shows this instead.
    qint64 runningForMs() const { return m_isRunning ? m_clock.elapsed() : 0; }

    QCoro::Task<ProcessResult> run(QString title, QString executable, QStringList arguments,
                                   std::optional<QString> input = std::nullopt);
    void cancel();
    // Cancels the job of every runner that exists (the application quits).
    static void cancelAll();

    // For views that append incrementally: a new job starts a new generation; within one,
    // droppedLines() counts lines trimmed from the front and replacements() counts
    // progress lines rewritten in place.
    quint64 generation() const { return m_generation; }
    qint64 droppedLines() const { return m_dropped; }
    quint64 replacements() const { return m_replacements; }

    // Instrumentation for benchmarks: called after each main-thread drain with its
    // duration in nanoseconds.
    void setDrainObserver(std::function<void(qint64 nanos)> observer) { m_drainObserver = std::move(observer); }

Q_SIGNALS:
    void changed();

private:
    struct Unsplit;
    void scheduleDrain();
    void drain();  // works through queued output for at most one time budget
    void addLine(QString line);

    QString m_title;
    QStringList m_lines;
    std::optional<double> m_progress;
    bool m_isRunning = false;
    QElapsedTimer m_clock;

    std::shared_ptr<RunningJob> m_job;
    LineSplitter m_splitter{LineSplitter::kLogLineLimit};
    bool m_lastWasProgress = false;
    std::shared_ptr<ChunkQueue> m_queue = std::make_shared<ChunkQueue>();
    std::shared_ptr<std::atomic_bool> m_drainPending = std::make_shared<std::atomic_bool>(false);
    std::deque<QString> m_backlog;  // taken from the queue, not yet split (main thread only)
    std::shared_ptr<Unsplit> m_unsplit;  // how much of the output waits in the queue and the backlog
    quint64 m_generation = 0;
    qint64 m_dropped = 0;
    quint64 m_replacements = 0;
    std::function<void(qint64)> m_drainObserver;
};
