#pragma once
// One child process started with posix_spawn: exact argument list, complete environment,
// pipes for standard output and error (and standard input when given), no other inherited
// descriptor, a process group of its own, a reader thread that notices each pipe's end of
// file and can be stopped, and how the child ended. On Linux the reader also learns of the
// child's end through a pidfd, so a run needs one thread; elsewhere (and when the
// VELMORA_CHILD_WAITER environment variable is "thread") a waiter thread of its own waits
// for the child. Nothing here touches Qt's event loop.
//
// The pipes and posix_spawn are in ChildSpawn.cpp, the reader thread and the drain in
// ChildProcessRead.cpp; this file has the rest.

#include "Result.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

struct ChildPipes;

class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
    Q_DECLARE_TR_FUNCTIONS(ChildProcess)

public:
    // Why the child was asked to end; each request that reached a running child is kept.
    enum Request : unsigned { TimeOut = 1u, Cancel = 2u, Stop = 4u, Quit = 8u };

    // How one run ended.
    struct Ending {
        int status = -1;  // the exit code, or the number of the signal that ended the child
        int signal = 0;   // that signal; 0 for a normal exit
        unsigned requests = 0;  // the Requests sent while the child ran
        // Fails where following the child failed (a wait call returned an error), with the
        // system's description as start() gives it: the child was killed and status is -1.
        Result<> followed = Result<>::success();
    };

    // Called on the reader thread for every chunk read; isStdout tells which pipe.
    using OutputHandler = std::function<void(const char *data, size_t size, bool isStdout)>;
    // Called exactly once after the child has ended. Where the reader learns of the end
    // (Linux), it runs on the reader thread once both pipes reached end of file or the
    // drain after the end is over (see drainOutput), and no output follows it, unless
    // finishAtEnd is set; elsewhere it runs on the waiter thread right at the end.
    using FinishedHandler = std::function<void(Ending ending)>;

    struct Command {
        QString executable;
        QStringList arguments;
        QMap<QString, QString> environment;
        // Written to standard input on a thread of its own, which then closes it;
        // without it the null device is standard input.
        std::optional<QByteArray> input;
        // How long the pipes may stay open after the child's end before reading stops.
        // After a terminate request the time counts from the request, so the grace
        // period and the drain overlap; what the pipes hold at the end is read all the same.
        int drainAfterEndMs = 1500;
        // The finished handler runs right at the child's end on every platform; output
        // may follow it until stopReading().
        bool finishAtEnd = false;
    };

    // How long a tool child gets between the terminate request and SIGKILL.
    static constexpr int kToolGraceMs = 3000;

    static std::shared_ptr<ChildProcess> create(Command command);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Set both handlers before start(). Fails with the platform's description of the
    // failure (a clause such as "posix_spawn failed: ...", to follow "Could not start
    // <program>: ") when the child could not be started or followed; such a child is
    // killed and reaped before this returns, and no handler is called.
    void setOutputHandler(OutputHandler handler) { m_onOutput = std::move(handler); }
    void setFinishedHandler(FinishedHandler handler) { m_onFinished = std::move(handler); }
    Result<> start();

    pid_t pid() const { return m_pid; }
    bool isRunning() const;
    // Sends SIGTERM and SIGCONT (a stopped child can act on the request only once it runs
    // again) to the child's process group if the child has not ended yet; with killAfterMs,
    // the group gets SIGKILL that long after the first request should the child still run.
    // Never signals a reaped process. True when the request reached a running child.
    bool terminate(Request reason, std::optional<int> killAfterMs = std::nullopt);
    // SIGKILL to the child's process group if the child has not ended yet.
    void kill();

    // After the child's end: waits until both output pipes reached end of file or the
    // drain is over, has the reader take what the pipes still hold without waiting for
    // more, and returns once it has stopped. Returns at once where the reader is done.
    void drainOutput();
    // Stops the reader and closes the read ends, so a child still writing is not blocked:
    // no output handler is called after this returns.
    void stopReading();

    // When the application quits: every child still running gets the terminate request,
    // what still runs after graceMs is killed, all reading stops, and the finished
    // handlers under way are waited for (at most killWaitMs after the kill). Children
    // are refused from then on. Returns how many children were killed.
    static int shutDownAll(int graceMs, int killWaitMs);
    // Children started and not yet fully ended (their finished handler has returned).
    static int liveCount();

private:
    struct Reader;  // the reader thread's state, in ChildProcessRead.cpp

    explicit ChildProcess(Command command);
    void adopt(pid_t pid, ChildPipes &pipes);  // takes the parent's ends
    Result<> startThreads();                   // fails with the reason when one would not start
    void abandon(bool readerStarted);          // kills and reaps a child no thread follows
    void readLoop(bool waitsForChild);
    void waitLoop();
    Ending reap();  // learns of the end, marks it, kills the group if asked, reaps
    void deliverEnd(Ending ending);
    void escalateAfter(int delayMs);
    std::chrono::steady_clock::time_point drainDeadline() const;  // with m_lock held, after the end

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

    mutable std::mutex m_lock;  // guards the fields below and the reader closing its pipes
    std::condition_variable m_cond;
    bool m_exited = false;
    bool m_outputEnded = false;
    bool m_readerStopped = false;
    bool m_readerRunning = false;
    bool m_endDelivered = false;
    bool m_finalPass = false;  // the reader takes what is left and stops
    unsigned m_requests = 0;
    std::chrono::steady_clock::time_point m_requestedAt;  // the first request that reached the child
    std::chrono::steady_clock::time_point m_endedAt;
    std::mutex m_handlerLock;  // held while an output handler runs, so stopReading can wait it out
};
