#include "LiveLog.h"

#include "ChunkInbox.h"

#include <QElapsedTimer>

// What one generation's readers hand over.
struct LiveLog::Inbox : ChunkInbox {
    using ChunkInbox::ChunkInbox;
};

void LiveLog::Writer::operator()(QString chunk) const {
    m_inbox->hand(std::move(chunk), [log = m_log] {
        if (log)
            log->drain();
    });
}

LiveLog::LiveLog(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_inbox(std::make_shared<Inbox>(options.mostUnsplit)) {}

LiveLog::~LiveLog() {
    m_inbox->gate.close();
}

LiveLog::Writer LiveLog::begin(QString firstLine) {
    m_inbox->gate.close();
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
    m_inbox->postOnce([log = QPointer<LiveLog>(this)] {
        if (log)
            log->drain();
    });
}

void LiveLog::drain() {
    QElapsedTimer clock;
    clock.start();
    for (QString &chunk : m_inbox->takeAll())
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
    m_inbox->gate.release(split);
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
