#include "ToolRunner.h"

#include "ChildProcess.h"
#include "MainThread.h"
#include "Utf8Stream.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace {

// A text cut at its front starts at the next line when one starts within this many
// characters of the cut.
constexpr qsizetype kLineSearch = 4096;

// Drops the front of text so that at most keep characters are left, never between the two
// halves of a surrogate pair, and at a line start where one is near.
void keepLastCharacters(QString &text, qsizetype keep) {
    if (text.size() <= keep)
        return;
    if (keep <= 0) {
        text.clear();
        return;
    }
    qsizetype from = text.size() - keep;
    if (text.at(from).isLowSurrogate())
        ++from;
    if (text.at(from - 1) != QLatin1Char('\n')) {
        // A line end as the last character would leave nothing: the partial line stays.
        const qsizetype window = std::min(kLineSearch, text.size() - from - 1);
        const qsizetype lineEnd = QStringView(text).sliced(from, std::max<qsizetype>(window, 0)).indexOf(QLatin1Char('\n'));
        if (lineEnd >= 0)
            from += lineEnd + 1;
    }
    text.remove(0, from);
}

// Makes room for extra more elements, growing geometrically up to most. Left to append, a
// large array is copied into a new block at each growth, holding old and new at once;
// reserve reallocates in place (large blocks are remapped, not copied).
template <typename Array>
void makeRoom(Array &array, qsizetype extra, qsizetype most) {
    const qsizetype needed = array.size() + extra;
    if (needed > array.capacity())
        array.reserve(std::max(needed, std::min(array.capacity() * 2, most)));
}

// What one run keeps of its output, and how much there was; guarded by one lock. The
// chunks come from the run's reader.
class OutputCollector {
public:
    OutputCollector(ToolRunner::OutputCallback sink, ToolRunner::OutputLimit limit)
        : m_sink(std::move(sink)), m_limit(limit) {
        m_limit.bytes = std::max<qsizetype>(m_limit.bytes, 0);
    }

    void append(const char *data, size_t size, bool isStdout) {
        // A character whose bytes are split across two reads is held back until its
        // last byte arrives, so it is decoded whole; only the exact bytes go to stdout.
        Utf8Stream &stream = isStdout ? m_stdoutStream : m_stderrStream;
        const QByteArrayView bytes(data, qsizetype(size));
        QString chunk;
        {
            std::lock_guard g(m_lock);
            m_total += bytes.size();
            if (isStdout)
                keepStdout(bytes);
            bool toText = !m_textClosed;
            if (toText && !m_limit.keepEnd && m_textBytes + bytes.size() > m_limit.bytes) {
                // The last piece that fits, up to its last whole character; then the text
                // takes nothing more.
                QByteArray head = stream.held().toByteArray();
                head.append(bytes.first(m_limit.bytes - m_textBytes));
                m_text.append(QString::fromUtf8(head.first(Utf8Stream::completePrefixLength(head))));
                m_textBytes = m_limit.bytes;
                m_textClosed = true;
                m_cut = true;
                toText = false;
            }
            // Past the kept text, output is decoded only for a callback.
            if (toText || m_sink) {
                QString decoded = stream.decode(bytes);
                if (toText) {
                    m_textBytes += bytes.size();
                    appendText(decoded);
                }
                chunk = std::move(decoded);
            }
        }
        if (m_sink && !chunk.isEmpty())
            m_sink(chunk);
    }

    // Ends both streams: bytes of a character that never finished become replacement
    // characters, in the text and for the callback alike.
    void finishStreams() {
        QString rest;
        {
            std::lock_guard g(m_lock);
            rest = m_stdoutStream.finish() + m_stderrStream.finish();
            if (!m_textClosed)
                appendText(rest);
        }
        if (m_sink && !rest.isEmpty())
            m_sink(rest);
    }

    void takeInto(ProcessResult &r) {
        std::lock_guard g(m_lock);
        if (m_limit.keepEnd) {
            cutFront(m_text.size() > m_limit.bytes, [&] { keepLastCharacters(m_text, m_limit.bytes); });
            cutFront(m_stdout.size() > m_limit.bytes, [&] { m_stdout.remove(0, m_stdout.size() - m_limit.bytes); });
        }
        r.text = std::move(m_text);
        r.stdoutData = std::move(m_stdout);
        r.outputCut = m_cut;
        r.outputBytes = m_total;
    }

private:
    // Called with m_lock held. Kept from the end, an array may grow to twice the limit
    // before its front goes, so the cut costs one move per limit's worth of output.
    template <typename Cut>
    void cutFront(bool needed, Cut &&cut) {
        if (!needed)
            return;
        cut();
        m_cut = true;
    }

    void appendText(const QString &piece) {
        makeRoom(m_text, piece.size(), m_limit.keepEnd ? 2 * m_limit.bytes + piece.size() : m_limit.bytes);
        m_text.append(piece);
        if (m_limit.keepEnd)
            cutFront(m_text.size() > 2 * m_limit.bytes, [&] { keepLastCharacters(m_text, m_limit.bytes); });
    }

    void keepStdout(QByteArrayView bytes) {
        if (m_limit.keepEnd) {
            makeRoom(m_stdout, bytes.size(), 2 * m_limit.bytes + bytes.size());
            m_stdout.append(bytes);
            cutFront(m_stdout.size() > 2 * m_limit.bytes,
                     [&] { m_stdout.remove(0, m_stdout.size() - m_limit.bytes); });
            return;
        }
        const qsizetype room = m_limit.bytes - m_stdout.size();
        if (bytes.size() > room)
            m_cut = true;
        if (room > 0) {
            const qsizetype n = std::min(room, bytes.size());
            makeRoom(m_stdout, n, m_limit.bytes);
            m_stdout.append(bytes.first(n));
        }
    }

    Utf8Stream m_stdoutStream;
    Utf8Stream m_stderrStream;
    std::mutex m_lock;
    QString m_text;
    QByteArray m_stdout;
    qsizetype m_textBytes = 0;  // output bytes whose text is in m_text (kept from the start)
    bool m_textClosed = false;  // the kept start is full
    bool m_cut = false;
    qint64 m_total = 0;
    const ToolRunner::OutputCallback m_sink;
    ToolRunner::OutputLimit m_limit;
};

constexpr int kDrainAfterEndMs = 1500;

QString launchSentence(const QString &executable, const QString &reason) {
    //: %1 is the program's path, %2 the system's reason ("posix_spawn failed: No such file or directory")
    return QCoreApplication::translate("ToolRunner", "Could not start %1: %2").arg(executable, reason);
}

} // namespace

QCoro::Task<ProcessResult> ToolRunner::run(QString executable, QStringList arguments, QMap<QString, QString> env,
                                           std::optional<double> timeout, std::optional<QString> input,
                                           std::shared_ptr<RunningJob> job, OutputCallback onOutput,
                                           OutputLimit limit) {
    std::optional<QByteArray> inputBytes;
    if (input)
        inputBytes = input->toUtf8();
    auto process = ChildProcess::create({.executable = executable,
                                         .arguments = arguments,
                                         .environment = env,
                                         .input = std::move(inputBytes),
                                         .drainAfterEndMs = kDrainAfterEndMs,
                                         .finishAtEnd = false});
    auto collector = std::make_shared<OutputCollector>(std::move(onOutput), limit);
    MainThread::Slot<ProcessResult> slot;

    process->setOutputHandler(
        [collector](const char *data, size_t size, bool isStdout) { collector->append(data, size, isStdout); });
    // The end is learnt of on a background thread; the pipes drain there (at most 1.5 s,
    // overlapping a terminate request's grace period) and the result is built there, so
    // the main thread never waits.
    std::weak_ptr<ChildProcess> weakProcess = process;
    process->setFinishedHandler([weakProcess, collector, slot, executable](ChildProcess::Ending ending) mutable {
        if (auto p = weakProcess.lock()) {
            p->drainOutput();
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
        if (!ending.followed) {
            r.status = -1;
            r.signal = 0;
            r.launchError = launchSentence(executable, ending.followed.error());
        }
        slot.deliverFromAnyThread(std::move(r));
    });

    if (const Result<> started = process->start(); !started)
        co_return ProcessResult::launchFailure(launchSentence(executable, started.error()));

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
