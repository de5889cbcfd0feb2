#include "ToolRunner.h"

#include "ChildProcess.h"
#include "MainThread.h"
#include "Utf8Stream.h"

#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// Grows an array geometrically through reserve, which reallocates in place (for large
// blocks the pages are remapped, not copied); left to append, a QByteArray is copied
// into a new block at every growth, holding old and new at once.
template <typename Array>
void reserveFor(Array &array, qsizetype extra) {
    const qsizetype needed = array.size() + extra;
    if (needed > array.capacity())
        array.reserve(std::max(needed, array.capacity() * 2));
}

// Everything one run has read, guarded by one lock.
class OutputCollector {
public:
    explicit OutputCollector(ToolRunner::OutputCallback sink) : m_sink(std::move(sink)) {}

    void append(const char *data, size_t size, bool isStdout) {
        // A character whose bytes are split across two reads is held back until its
        // last byte arrives, so it is decoded whole; only the exact bytes go to stdout.
        Utf8Stream &stream = isStdout ? m_stdoutStream : m_stderrStream;
        const QByteArrayView bytes(data, qsizetype(size));
        qsizetype length;
        if (!stream.holdsBack()) {
            const qsizetype cut = Utf8Stream::completePrefixLength(bytes);
            length = decode(bytes.first(cut));
            stream.take(bytes.sliced(cut));
        } else {
            length = decode(stream.take(bytes));
        }
        {
            std::lock_guard g(m_lock);
            reserveFor(m_text, length);
            m_text.append(decodedBuffer().data(), length);
            if (isStdout) {
                reserveFor(m_stdout, bytes.size());
                m_stdout.append(bytes);
            }
        }
        if (m_sink && length > 0)
            m_sink(QString(decodedBuffer().data(), length));
    }

    void takeInto(ProcessResult &r) {
        std::lock_guard g(m_lock);
        // Bytes of a character that never finished become replacement characters.
        m_text.append(m_stdoutStream.finish());
        m_text.append(m_stderrStream.finish());
        r.text = std::move(m_text);
        r.stdoutData = std::move(m_stdout);
    }

private:
    // Decodes into a buffer the reading thread keeps, so a chunk costs no allocation.
    static std::vector<QChar> &decodedBuffer() {
        thread_local std::vector<QChar> decoded;
        return decoded;
    }
    static qsizetype decode(QByteArrayView bytes) {
        std::vector<QChar> &decoded = decodedBuffer();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const qsizetype room = decoder.requiredSpace(bytes.size());
        if (qsizetype(decoded.size()) < room)
            decoded.resize(size_t(room));
        return decoder.appendToBuffer(decoded.data(), bytes) - decoded.data();
    }

    Utf8Stream m_stdoutStream;  // touched only by the standard output reader
    Utf8Stream m_stderrStream;  // touched only by the standard error reader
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
    auto process = ChildProcess::create({executable, arguments, env, input.has_value(), kDrainAfterEndMs});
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
