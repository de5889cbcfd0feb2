#include "LiveLog.h"

#include "MainThread.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
// How long a reader waits at most for room before it reads on.
constexpr auto kReaderWait = std::chrono::milliseconds(100);
} // namespace

// What one generation's readers hand over, and how much of it waits for the main thread.
// A tool that prints faster than the lines can be split is slowed down through its pipe,
// the reader waiting while much is unsplit, instead of filling memory with the backlog.
// Each wait is short, so a main thread that is busy elsewhere, or quitting and waiting for
// the reader itself, is held up by no more.
struct LiveLog::Inbox {
    explicit Inbox(qsizetype most) : mostUnsplit(most) {}

    ChunkQueue queue;
    // True while a drain is posted and has not run yet: one post stands for every chunk
    // queued meanwhile, so a chatty child costs a few main-thread passes, not one per read.
    std::atomic_bool drainPending{false};
    const qsizetype mostUnsplit;

    std::mutex lock;
    std::condition_variable drained;
    qsizetype unsplit = 0;  // characters
    bool closed = false;    // nobody drains this inbox any more

    void add(qsizetype n) {
        if (mostUnsplit <= 0)
            return;
        std::lock_guard g(lock);
        unsplit += n;
    }
    // On the reader thread, after the chunk was queued and its drain was asked for. Once
    // over the mark it waits until half of it is split, so it then reads on for a while
    // rather than waking for every chunk.
    void waitWhileFull() {
        if (mostUnsplit <= 0)
            return;
        std::unique_lock g(lock);
        if (unsplit > mostUnsplit)
            drained.wait_for(g, kReaderWait, [this] { return closed || unsplit <= mostUnsplit / 2; });
    }
    void release(qsizetype n) {
        if (mostUnsplit <= 0 || n == 0)
            return;
        {
            std::lock_guard g(lock);
            unsplit = std::max<qsizetype>(0, unsplit - n);
        }
        drained.notify_all();
    }
    void close() {
        {
            std::lock_guard g(lock);
            unsplit = 0;
            closed = true;
        }
        drained.notify_all();
    }
};

void LiveLog::Writer::operator()(QString chunk) const {
    m_inbox->add(chunk.size());
    m_inbox->queue.push(std::move(chunk));
    if (!m_inbox->drainPending.exchange(true)) {
        MainThread::post([log = m_log] {
            if (log)
                log->drain();
        });
    }
    m_inbox->waitWhileFull();
}

LiveLog::LiveLog(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_inbox(std::make_shared<Inbox>(options.mostUnsplit)) {}

LiveLog::~LiveLog() {
    m_inbox->close();
}

LiveLog::Writer LiveLog::begin(QString firstLine) {
    m_inbox->close();
    m_inbox = std::make_shared<Inbox>(m_options.mostUnsplit);
    m_backlog.clear();
    m_splitter = LineSplitter(LineSplitter::kLogLineLimit);
    m_lastWasProgress = false;
    m_percent.reset();
    ++m_generation;
    m_dropped = 0;
    m_replacements = 0;
    m_lines = QStringList{std::move(firstLine)};
    return Writer(m_inbox, QPointer<LiveLog>(this));
}

void LiveLog::feed(QString chunk) {
    if (!chunk.isEmpty())
        m_backlog.push_back(std::move(chunk));
}

void LiveLog::append(QString line) {
    m_lines.append(std::move(line));
}

void LiveLog::postDrain() {
    if (m_inbox->drainPending.exchange(true))
        return;
    MainThread::post([log = QPointer<LiveLog>(this)] {
        if (log)
            log->drain();
    });
}

void LiveLog::drain() {
    QElapsedTimer clock;
    clock.start();
    m_inbox->drainPending.store(false);
    for (QString &chunk : m_inbox->queue.takeAll())
        m_backlog.push_back(std::move(chunk));
    const qsizetype before = m_lines.size();
    const qint64 droppedBefore = m_dropped;
    const quint64 replacedBefore = m_replacements;
    qsizetype split = 0;
    while (!m_backlog.empty()) {
        QString chunk = std::move(m_backlog.front());
        m_backlog.pop_front();
        split += chunk.size();
        for (QString &line : m_splitter.feed(chunk)) {
            if (m_lineObserver)
                m_lineObserver(line);
            addLine(std::move(line));
        }
        if (m_options.drainBudgetNs > 0 && clock.nsecsElapsed() > m_options.drainBudgetNs)
            break;
    }
    m_inbox->release(split);
    if (!m_backlog.empty())
        postDrain();
    if (m_lines.size() != before || m_dropped != droppedBefore || m_replacements != replacedBefore)
        Q_EMIT changed();
    if (m_drainObserver)
        m_drainObserver(clock.nsecsElapsed());
}

void LiveLog::flush() {
    if (std::optional<QString> last = m_splitter.flush())
        addLine(std::move(*last));
}

void LiveLog::addLine(QString line) {
    const std::optional<int> percent = m_options.foldProgress ? percentValue(line) : std::nullopt;
    if (!percent) {
        m_lines.append(std::move(line));
        m_lastWasProgress = false;
    } else {
        m_percent = *percent;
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
    if (m_lines.size() > m_options.maxLines) {
        m_lines.remove(0, m_options.trimBy);
        m_dropped += m_options.trimBy;
    }
}
