#include "ToolRunner.h"

#include "ChildProcess.h"
#include "MainThread.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Everything one run has read, guarded by one lock.
class OutputCollector {
public:
    explicit OutputCollector(ToolRunner::OutputCallback sink) : m_sink(std::move(sink)) {}

    void append(const char *data, size_t size, bool isStdout) {
        const QString chunk = QString::fromUtf8(data, qsizetype(size));
        {
            std::lock_guard g(m_lock);
            m_text += chunk;
            if (isStdout)
                m_stdout.append(data, qsizetype(size));
        }
        if (m_sink)
            m_sink(chunk);
    }

    void takeInto(ProcessResult &r) {
        std::lock_guard g(m_lock);
        r.text = std::move(m_text);
        r.stdoutData = std::move(m_stdout);
    }

private:
    std::mutex m_lock;
    QString m_text;
    QByteArray m_stdout;
    ToolRunner::OutputCallback m_sink;
};

class AtomicFlag {
public:
    void set() {
        std::lock_guard g(m_lock);
        m_value = true;
    }
    bool value() const {
        std::lock_guard g(m_lock);
        return m_value;
    }

private:
    mutable std::mutex m_lock;
    bool m_value = false;
};

constexpr int kDrainAfterEndMs = 1500;

} // namespace

QCoro::Task<ProcessResult> ToolRunner::run(QString executable, QStringList arguments, QMap<QString, QString> env,
                                           std::optional<double> timeout, std::optional<QString> input,
                                           std::shared_ptr<RunningJob> job, OutputCallback onOutput) {
    auto process = ChildProcess::create({executable, arguments, env, input.has_value()});
    auto collector = std::make_shared<OutputCollector>(std::move(onOutput));
    auto timedOut = std::make_shared<AtomicFlag>();
    MainThread::Slot<ProcessResult> slot;

    process->setOutputHandler(
        [collector](const char *data, size_t size, bool isStdout) { collector->append(data, size, isStdout); });
    // The waiter thread learns of the end; it lets the pipes drain for at most 1.5 s and
    // builds the result there, so the main thread never waits.
    std::weak_ptr<ChildProcess> weakProcess = process;
    std::weak_ptr<RunningJob> weakJob = job;
    process->setFinishedHandler([weakProcess, collector, timedOut, weakJob, slot](int status) mutable {
        auto p = weakProcess.lock();
        if (p) {
            p->waitForOutputEnd(kDrainAfterEndMs);
            p->stopReading();
        }
        ProcessResult r;
        r.status = status;
        collector->takeInto(r);
        r.timedOut = timedOut->value();
        const auto job = weakJob.lock();
        r.cancelled = job && job->isCancelled();
        slot.deliverFromAnyThread(std::move(r));
    });

    QString error;
    if (!process->start(&error))
        co_return ProcessResult::launchFailure(QStringLiteral("Could not start %1: %2").arg(executable, error));

    if (job)
        job->attach(process);
    if (input)
        process->writeInputAndClose(input->toUtf8());

    std::unique_ptr<QTimer> timer;
    if (timeout) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [process, timedOut] {
            if (process->isRunning()) {
                timedOut->set();
                process->terminate();
            }
        });
        // QTimer takes an int of milliseconds; a longer time-out is clamped to ~24 days.
        const double ms = std::clamp(*timeout * 1000.0, 0.0, double(std::numeric_limits<int>::max()));
        timer->start(std::isnan(ms) ? 0 : int(ms));
    }

    ProcessResult result = co_await slot;
    co_return result;
}
