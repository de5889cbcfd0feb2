#pragma once
// Runs one long install at a time and publishes its live log: a title, the output as
// lines (a redrawn progress bar folded into one line), a progress fraction and whether
// it runs. The log keeps at most 3000 lines, trimmed 500 at a time, each of at most
// LineSplitter::kLogLineLimit characters.

#include "LiveLog.h"
#include "ProcessResult.h"
#include "RunningJob.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QObject *parent = nullptr);
    ~JobRunner() override;

    const QString &title() const { return m_title; }
    const QStringList &lines() const { return m_log.lines(); }
    std::optional<double> progress() const;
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
    quint64 generation() const { return m_log.generation(); }
    qint64 droppedLines() const { return m_log.droppedLines(); }
    quint64 replacements() const { return m_log.replacements(); }

    // Instrumentation for benchmarks: called after each main-thread drain with its
    // duration in nanoseconds.
    void setDrainObserver(std::function<void(qint64 nanos)> observer) { m_log.setDrainObserver(std::move(observer)); }

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    bool m_succeeded = false;  // the last job ended well: its progress is whole
    bool m_isRunning = false;
    QElapsedTimer m_clock;
    std::shared_ptr<RunningJob> m_job;
    LiveLog m_log;
};
