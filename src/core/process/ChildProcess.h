#pragma once
// One child process started with posix_spawn: exact argument list, complete environment,
// pipes for standard output and error (and standard input when asked), a reader thread
// that notices each pipe's end of file and can be stopped, and the termination status.
// On Linux the reader also learns of the child's end through a pidfd, so a run needs one
// thread; elsewhere a waiter thread of its own waits for the child. Nothing here touches
// Qt's event loop.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
public:
    // Called on the reader thread for every chunk read; isStdout tells which pipe.
    using OutputHandler = std::function<void(const char *data, size_t size, bool isStdout)>;
    // Called once after the child has ended, with its termination status: the exit code,
    // or the signal number for a child ended by a signal. Where the reader learns of the
    // end (Linux), it runs on the reader thread once both pipes reached end of file or
    // drainAfterEndMs after the end, whichever comes first, and no output follows it;
    // elsewhere it runs on the waiter thread right at the end.
    using FinishedHandler = std::function<void(int status)>;

    struct Command {
        QString executable;
        QStringList arguments;
        QMap<QString, QString> environment;
        bool stdinPipe = false;  // false: the null device is standard input
        // How long the pipes may stay open after the child's end before the finished
        // handler is called anyway (where the reader itself learns of the end).
        int drainAfterEndMs = 1500;
    };

    static std::shared_ptr<ChildProcess> create(Command command);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Set both handlers before start(). Returns false and sets *error to the platform's
    // description of the failure when the child could not be started.
    void setOutputHandler(OutputHandler handler) { m_onOutput = std::move(handler); }
    void setFinishedHandler(FinishedHandler handler) { m_onFinished = std::move(handler); }
    bool start(QString *error);

    pid_t pid() const { return m_pid; }
    // The wait status as waitpid gave it, once the child has been reaped (so within and
    // after the finished handler); tells an exit code from a signal.
    std::optional<int> waitStatus() const;
    bool isRunning() const;
    // Sends SIGTERM if the child has not ended yet; never signals a reaped process.
    void terminate();

    // Writes all of data to standard input and closes it, on a thread of its own.
    // Failures (the child exited without reading) are ignored.
    void writeInputAndClose(QByteArray data);

    // Waits until both output pipes reached end of file, at most timeoutMs.
    bool waitForOutputEnd(int timeoutMs);
    // Stops the reader: no handler is called after this returns.
    void stopReading();

private:
    explicit ChildProcess(Command command);
    void readLoop();
    void waitLoop();
    int reap();  // marks the child ended, then reaps it; returns its status

    Command m_command;
    OutputHandler m_onOutput;
    FinishedHandler m_onFinished;
    pid_t m_pid = -1;
    int m_stdinWrite = -1;
    int m_outRead = -1;
    int m_errRead = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    int m_pidFd = -1;  // Linux: readable once the child has ended; -1 where a waiter thread waits

    mutable std::mutex m_lock;  // guards the flags below and the reader closing its pipes
    std::condition_variable m_cond;
    bool m_exited = false;
    std::optional<int> m_waitStatus;
    bool m_outputEnded = false;
    bool m_readerStopped = false;
    bool m_readerRunning = false;
    std::mutex m_handlerLock;  // held while a handler runs, so stopReading can wait it out
};
