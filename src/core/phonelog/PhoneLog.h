#pragma once
// The live log of one phone: `adb -s <serial> logcat -v threadtime` of the main, system
// and crash buffers, read while the phone runs, parsed into entries and kept in a bounded
// buffer (the oldest dropped and counted). It follows the phone: the stream ends when the
// phone stops and starts again when it runs. With a package set it also learns the pids
// of that app, from "Start proc" lines and by asking `pidof` now and then, so a filter
// can follow the app across restarts. Lives on the main thread; the reading thread only
// decodes and queues.

#include "LogcatLine.h"
#include "Result.h"
#include "phones/EmulatorProcess.h"
#include "process/ChunkInbox.h"
#include "process/LineSplitter.h"
#include "process/RunningJob.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>

class EmulatorProcess;
class SleepCanceller;

class PhoneLog : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kDefaultCapacity = 100'000;
    // How often the app's pid is asked for while a package is set.
    static constexpr int kPidPollMs = 2000;

    explicit PhoneLog(QObject *parent = nullptr);
    ~PhoneLog() override;  // a stream still running is cancelled

    // The phone whose log this is; nullptr ends the stream. The stream runs while the
    // phone is Running. Another phone than the one before starts an empty log.
    void follow(EmulatorProcess *runner);
    EmulatorProcess *runner() const { return m_runner; }
    bool isStreaming() const { return m_job != nullptr; }
    // A sentence about the stream: reading, waiting for the phone, or why it failed.
    const QString &status() const { return m_status; }

    // Entries are numbered from 0 in arrival order; [firstSeq, endSeq) are kept.
    quint64 firstSeq() const { return m_firstSeq; }
    quint64 endSeq() const { return m_firstSeq + quint64(m_entries.size()); }
    const LogEntry &entry(quint64 seq) const { return m_entries[size_t(seq - m_firstSeq)]; }
    // Entries dropped from the front because the buffer was full (not those cleared).
    qint64 dropped() const { return m_dropped; }
    qsizetype capacity() const { return m_capacity; }
    void setCapacity(qsizetype entries);
    // Forgets every entry kept so far; what arrives later is kept.
    void clear();

    // Parses text as the stream's output (lines may be split across chunks). The stream
    // calls it with what it read; benchmarks and tests feed it directly. Main thread.
    void feed(const QString &chunk);

    // The app whose pids are followed; empty stops following. A text that is no package
    // name is refused and nothing changes.
    Result<> setPackage(const QString &package);
    const QString &package() const { return m_package; }
    // Every pid the package has had while it was followed.
    const QSet<qint32> &packagePids() const { return m_pids; }
    // Grows by one whenever a pid joins packagePids().
    quint64 pidsVersion() const { return m_pidsVersion; }

    // Writes the lines to path, one a line, replacing the file whole.
    static Result<> saveLines(const QString &path, const QStringList &lines);

Q_SIGNALS:
    void changed();

private:
    void runnerChanged();
    void startStream();
    void stopStream();
    QCoro::Task<> streamLoop(std::shared_ptr<RunningJob> job, std::shared_ptr<SleepCanceller> cancel, QString serial);
    QCoro::Task<> askPid(QString serial, QString package);
    void drain();
    void drainAll();
    void append(LogEntry entry);
    void addPid(qint32 pid);
    void setStatus(QString status);
    QString lastEntryTime() const;
    bool isReplayed(const LogEntry &entry);

    QPointer<EmulatorProcess> m_runner;
    QMetaObject::Connection m_runnerConnection;
    QString m_status;
    std::deque<LogEntry> m_entries;
    quint64 m_firstSeq = 0;
    qint64 m_dropped = 0;
    qsizetype m_capacity = kDefaultCapacity;
    LineSplitter m_splitter{LineSplitter::kLogLineLimit};
    LogcatParser m_parser;

    std::shared_ptr<RunningJob> m_job;
    std::shared_ptr<SleepCanceller> m_cancel;
    // Its gate holds the reading thread back while this many characters wait to be parsed,
    // so a flood of log lines meets a busy main thread through adb's pipe, not in memory.
    static constexpr qsizetype kMostUnparsed = qsizetype(4) << 20;
    std::shared_ptr<ChunkInbox> m_inbox = std::make_shared<ChunkInbox>(kMostUnparsed);
    std::deque<QString> m_backlog;

    // A stream that starts again asks only for entries from the last one's time on
    // (logcat -T); those of that very time that the log holds already are dropped once.
    QString m_timeBeforeClear;
    QString m_replayTime;
    QSet<QString> m_replayed;

    QString m_package;
    QSet<qint32> m_pids;
    quint64 m_pidsVersion = 0;
    QTimer m_pidTimer;
    std::shared_ptr<RunningJob> m_pidJob;  // the pidof run in flight
};
