#pragma once
// The live log of a child's output, shared by the install runner (JobRunner) and the
// phone's runner (EmulatorProcess): reading threads hand text chunks to it, and the main
// thread splits them into lines in drains, one posted drain standing for every chunk queued
// meanwhile. The log keeps at most maxLines lines, trimmed trimBy at a time from the
// front, each of at most LineSplitter::kLogLineLimit characters.
//
// For views that append incrementally: begin() starts a new generation; within one,
// droppedLines() counts lines trimmed from the front and replacements() counts progress
// lines rewritten in place.
//
// In Qt's words: a QObject living on the main thread, whose Writer is the one part other
// threads may touch.

#include "ChunkQueue.h"
#include "LineSplitter.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class LiveLog : public QObject {
    Q_OBJECT
public:
    struct Options {
        qsizetype maxLines = 3000;
        qsizetype trimBy = 500;
        // A redrawn progress bar (a percentage with "[…]" or "Downloading") replaces the
        // bar line before it, and the last percentage is remembered.
        bool foldProgress = false;
        // One drain works at most this long before it lets the event loop breathe; 0 takes
        // everything queued at once.
        qint64 drainBudgetNs = 0;
        // Past this many characters read and not yet split, a reading thread waits a little
        // for the main thread to catch up; 0 never waits.
        qsizetype mostUnsplit = 0;
    };

    struct Inbox;
    // Feeds the generation it was made for, from any thread. Copies share the inbox; a
    // writer of an earlier generation feeds nothing that is shown.
    class Writer {
    public:
        void operator()(QString chunk) const;

    private:
        friend class LiveLog;
        Writer(std::shared_ptr<Inbox> inbox, QPointer<LiveLog> log) : m_inbox(std::move(inbox)), m_log(std::move(log)) {}
        std::shared_ptr<Inbox> m_inbox;
        QPointer<LiveLog> m_log;
    };

    explicit LiveLog(Options options, QObject *parent = nullptr);
    ~LiveLog() override;  // a reading thread waiting for room goes on at once

    const QStringList &lines() const { return m_lines; }
    quint64 generation() const { return m_generation; }
    qint64 droppedLines() const { return m_dropped; }
    quint64 replacements() const { return m_replacements; }
    // The last percentage a line gave in this generation (with foldProgress).
    std::optional<int> lastPercent() const { return m_percent; }

    // A new generation whose log is firstLine; what earlier writers still send is dropped.
    Writer begin(QString firstLine);
    // On the main thread: text of the current generation, split with the rest.
    void feed(QString chunk);
    // On the main thread: a line of the owner's own, kept as given and never trimmed away
    // by itself.
    void append(QString line);
    // Works through queued output for at most one time budget; emits changed() when the
    // lines changed. What is left over gets a drain of its own.
    void drain();
    // Output taken from the queue and not yet split.
    bool hasBacklog() const { return !m_backlog.empty(); }
    // Ends the last line, which arrived without a line end (the line observer does not
    // see it: the output is over).
    void flush();

    // Called with each line split from the output, before the trim.
    void setLineObserver(std::function<void(const QString &)> observer) { m_lineObserver = std::move(observer); }
    // Instrumentation for benchmarks: called after each drain with its duration in nanoseconds.
    void setDrainObserver(std::function<void(qint64 nanos)> observer) { m_drainObserver = std::move(observer); }

Q_SIGNALS:
    void changed();

private:
    void postDrain();
    void addLine(QString line);

    Options m_options;
    QStringList m_lines;
    quint64 m_generation = 0;
    qint64 m_dropped = 0;
    quint64 m_replacements = 0;
    std::optional<int> m_percent;
    bool m_lastWasProgress = false;
    LineSplitter m_splitter{LineSplitter::kLogLineLimit};
    std::shared_ptr<Inbox> m_inbox;
    std::deque<QString> m_backlog;  // taken from the inbox, not yet split
    std::function<void(const QString &)> m_lineObserver;
    std::function<void(qint64)> m_drainObserver;
};
