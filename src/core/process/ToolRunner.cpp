#include "ToolRunner.h"

#include "ChildProcess.h"
#include "MainThread.h"
#include "Utf8Stream.h"

#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Below this many bytes an array is faulted in by whoever writes it; past it, a helper
// thread faults its reserved pages in a little ahead of the writer.
constexpr qsizetype kPrefaultFrom = qsizetype(8) << 20;
// How far ahead of the writer the helper faults pages in, and in what steps: the window
// bounds the memory held beyond what the output needs.
constexpr qsizetype kPrefaultWindow = qsizetype(1) << 20;
constexpr qsizetype kPrefaultStep = qsizetype(256) << 10;

// Faults in the reserved tail of one large growing array on a thread of its own, just
// ahead of the writer, so the kernel's work on fresh memory (most of the cost of keeping
// hundreds of megabytes) overlaps the reading and decoding. It only asks the kernel to
// map pages (MADV_POPULATE_WRITE), which never changes their contents, so the writer may
// write while it works; a growth of the array waits for the step in progress. Where the
// kernel lacks that request the helper stops and nothing else changes.
class Prefaulter {
public:
    Prefaulter() = default;
    Prefaulter(const Prefaulter &) = delete;
    Prefaulter &operator=(const Prefaulter &) = delete;
    ~Prefaulter() { stop(); }

    // Runs grow() (which may move the array) with the helper held off, then tells the
    // helper where the array's storage now is. Starts the helper once the array is large.
    template <typename Grow>
    void grow(Grow &&grow, qsizetype writtenBytes) {
        std::lock_guard step(m_stepLock);
        auto [data, capacityBytes] = grow();
        std::lock_guard g(m_lock);
        m_base = static_cast<char *>(data);
        m_capacity = capacityBytes;
        m_written = writtenBytes;
        m_populated = std::clamp(m_populated, writtenBytes, capacityBytes);
        if (available() && !m_thread.joinable() && capacityBytes >= kPrefaultFrom)
            m_thread = std::thread([this] { work(); });
        m_wake.notify_one();
    }

    // The writer has written this many bytes from the start of the array.
    void advance(qsizetype writtenBytes) {
        if (!m_thread.joinable())
            return;
        std::lock_guard g(m_lock);
        m_written = writtenBytes;
        // Woken once the writer has used half of the window, not at every chunk: each
        // wake costs the writer a system call.
        if (m_idle && writtenBytes + kPrefaultWindow / 2 >= m_populated)
            m_wake.notify_one();
    }

    void stop() {
        {
            std::lock_guard g(m_lock);
            m_stopped = true;
            m_wake.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static bool available() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        return true;
#else
        return false;
#endif
    }

    // The next range to fault in, or an empty one. Called with m_lock held.
    std::pair<qsizetype, qsizetype> nextRange() const {
        const qsizetype limit = std::min(m_capacity, m_written + kPrefaultWindow);
        const qsizetype from = std::max(m_populated, m_written);
        return {from, std::min(limit, from + kPrefaultStep)};
    }

    void work() {
        for (;;) {
            {
                std::unique_lock g(m_lock);
                m_idle = true;
                m_wake.wait(g, [&] {
                    const auto [from, to] = nextRange();
                    return m_stopped || to > from;
                });
                m_idle = false;
                if (m_stopped)
                    return;
            }
            std::lock_guard step(m_stepLock);
            char *base;
            qsizetype from, to;
            {
                std::lock_guard g(m_lock);
                base = m_base;
                std::tie(from, to) = nextRange();
            }
            if (to <= from)
                continue;
            if (!populate(base + from, base + to)) {
                // Nothing more to do here: the writer faults in its own pages.
                std::lock_guard g(m_lock);
                m_stopped = true;
                return;
            }
            std::lock_guard g(m_lock);
            m_populated = std::max(m_populated, to);
        }
    }

    static bool populate([[maybe_unused]] char *from, [[maybe_unused]] char *to) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        static const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (uintptr_t(from) + page - 1) & ~(page - 1);
        const uintptr_t end = uintptr_t(to) & ~(page - 1);
        if (end <= begin)
            return true;
        // EINVAL: a kernel before 5.14; anything else (a page that cannot be had now) is
        // left to the writer's own faults.
        return ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
#else
        return false;
#endif
    }

    std::mutex m_stepLock;  // held by the helper during a step and by grow()
    std::mutex m_lock;      // guards the fields below
    std::condition_variable m_wake;
    char *m_base = nullptr;
    qsizetype m_capacity = 0;
    qsizetype m_written = 0;
    qsizetype m_populated = 0;
    bool m_idle = false;
    bool m_stopped = false;
    std::thread m_thread;
};

// Grows an array geometrically through reserve, which reallocates in place (for large
// blocks the pages are remapped, not copied); left to append, a QByteArray is copied
// into a new block at every growth, holding old and new at once.
template <typename Array>
void reserveFor(Array &array, qsizetype extra, Prefaulter &prefaulter) {
    const qsizetype needed = array.size() + extra;
    if (needed <= array.capacity())
        return;
    constexpr auto unit = qsizetype(sizeof(*array.constData()));
    prefaulter.grow(
        [&] {
            array.reserve(std::max(needed, array.capacity() * 2));
            return std::pair{static_cast<void *>(array.data()), array.capacity() * unit};
        },
        array.size() * unit);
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
        QString chunk;
        {
            std::lock_guard g(m_lock);
            // Decoded straight into the free end of the text.
            const qsizetype at = m_text.size();
            if (!stream.holdsBack()) {
                const qsizetype cut = Utf8Stream::completePrefixLength(bytes);
                decodeAppend(bytes.first(cut));
                stream.take(bytes.sliced(cut));
            } else {
                decodeAppend(stream.take(bytes));
            }
            if (isStdout) {
                reserveFor(m_stdout, bytes.size(), m_stdoutPrefaulter);
                m_stdout.append(bytes);
                m_stdoutPrefaulter.advance(m_stdout.size());
            }
            m_textPrefaulter.advance(m_text.size() * qsizetype(sizeof(QChar)));
            if (m_sink && m_text.size() > at)
                chunk = QString(m_text.constData() + at, m_text.size() - at);
        }
        if (!chunk.isEmpty())
            m_sink(chunk);
    }

    void takeInto(ProcessResult &r) {
        m_textPrefaulter.stop();
        m_stdoutPrefaulter.stop();
        std::lock_guard g(m_lock);
        r.text = std::move(m_text);
        r.stdoutData = std::move(m_stdout);
    }

    // Ends both streams: bytes of a character that never finished become replacement
    // characters, in the text and for the callback alike.
    void finishStreams() {
        QString rest;
        {
            std::lock_guard g(m_lock);
            rest = m_stdoutStream.finish() + m_stderrStream.finish();
            m_text.append(rest);
        }
        if (m_sink && !rest.isEmpty())
            m_sink(rest);
    }

private:
    // Called with m_lock held.
    void decodeAppend(QByteArrayView bytes) {
        if (bytes.isEmpty())
            return;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const qsizetype room = decoder.requiredSpace(bytes.size());
        reserveFor(m_text, room, m_textPrefaulter);
        const qsizetype at = m_text.size();
        m_text.resize(at + room);
        QChar *end = decoder.appendToBuffer(m_text.data() + at, bytes);
        m_text.resize(end - m_text.constData());
    }

    Utf8Stream m_stdoutStream;  // touched only by the standard output reader
    Utf8Stream m_stderrStream;  // touched only by the standard error reader
    std::mutex m_lock;
    QString m_text;
    QByteArray m_stdout;
    Prefaulter m_textPrefaulter;
    Prefaulter m_stdoutPrefaulter;
    ToolRunner::OutputCallback m_sink;
};

constexpr int kDrainAfterEndMs = 1500;

} // namespace

QCoro::Task<ProcessResult> ToolRunner::run(QString executable, QStringList arguments, QMap<QString, QString> env,
                                           std::optional<double> timeout, std::optional<QString> input,
                                           std::shared_ptr<RunningJob> job, OutputCallback onOutput) {
    std::optional<QByteArray> inputBytes;
    if (input)
        inputBytes = input->toUtf8();
    auto process = ChildProcess::create({.executable = executable,
                                         .arguments = arguments,
                                         .environment = env,
                                         .input = std::move(inputBytes),
                                         .drainAfterEndMs = kDrainAfterEndMs,
                                         .finishAtEnd = false});
    auto collector = std::make_shared<OutputCollector>(std::move(onOutput));
    MainThread::Slot<ProcessResult> slot;

    process->setOutputHandler(
        [collector](const char *data, size_t size, bool isStdout) { collector->append(data, size, isStdout); });
    // The waiter thread learns of the end; it lets the pipes drain for at most 1.5 s and
    // builds the result there, so the main thread never waits.
    std::weak_ptr<ChildProcess> weakProcess = process;
    process->setFinishedHandler([weakProcess, collector, slot, executable](ChildProcess::Ending ending) mutable {
        if (auto p = weakProcess.lock()) {
            p->waitForOutputEnd(kDrainAfterEndMs);
            p->stopReading();
        }
        collector->finishStreams();
        ProcessResult r;
        r.status = ending.status;
        r.signal = ending.signal;
        collector->takeInto(r);
        // Only a request that reached the running child counts: a cancel or time-out
        // that comes after the child finished by itself changes nothing.
        r.timedOut = (ending.requests & ChildProcess::TimeOut) != 0;
        r.cancelled = (ending.requests & ChildProcess::Cancel) != 0;
        if (ending.error) {
            r.status = -1;
            r.signal = 0;
            r.launchError = QStringLiteral("Could not start %1: %2").arg(executable, *ending.error);
        }
        slot.deliverFromAnyThread(std::move(r));
    });

    QString error;
    if (!process->start(&error))
        co_return ProcessResult::launchFailure(QStringLiteral("Could not start %1: %2").arg(executable, error));

    if (job)
        job->attach(process);

    std::unique_ptr<QTimer> timer;
    if (timeout) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout,
                         [process] { process->terminate(ChildProcess::TimeOut, ChildProcess::kToolGraceMs); });
        // QTimer takes an int of milliseconds; a longer time-out is clamped to ~24 days.
        const double ms = std::clamp(*timeout * 1000.0, 0.0, double(std::numeric_limits<int>::max()));
        timer->start(std::isnan(ms) ? 0 : int(ms));
    }

    ProcessResult result = co_await slot;
    co_return result;
}
