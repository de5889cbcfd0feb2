#include "ChildProcess.h"

#include "ProcessTesting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

bool makePipe(int fds[2]) {
#if defined(__linux__)
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    // Without pipe2 a concurrent spawn may inherit these for an instant; posix_spawn's
    // POSIX_SPAWN_CLOEXEC_DEFAULT below closes them in the child regardless.
    if (::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

void closeFd(int &fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

QString describe(const char *call, int err) {
    return QStringLiteral("%1 failed: %2").arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(err)));
}

// Every tool child leads a process group of its own, so a signal reaches the helpers it
// started too. Should the group be gone (the child left it), the child alone is signalled.
void signalGroup(pid_t pid, int sig) {
    if (::kill(-pid, sig) != 0)
        ::kill(pid, sig);
}

bool waiterThreadChosen() {
    // The waiter thread is what runs where there is no pidfd; this switch lets the tests
    // run that path here too.
    static const bool chosen = qgetenv("VELMORA_CHILD_WAITER") == "thread";
    return chosen;
}

// Once the drain after the end is over, what the pipes still hold is read without waiting
// for more, for at most this long: a descendant that never stops writing cannot hold the
// end up.
constexpr int kFinalPassMs = 200;

// For tests: how many thread starts succeed before one fails; -1 for none failing.
std::atomic<int> g_threadStartsBeforeFailure{-1};

// std::thread reports a refused thread with an exception; callers turn it into a result.
void startThread(std::function<void()> fn) {
    int n = g_threadStartsBeforeFailure.load();
    while (n >= 0 && !g_threadStartsBeforeFailure.compare_exchange_weak(n, n - 1)) {
    }
    if (n == 0)
        throw std::system_error(EAGAIN, std::generic_category());
    std::thread(std::move(fn)).detach();
}

// The children that were started and whose end has not been fully handled yet.
struct Registry {
    std::mutex lock;
    std::condition_variable cond;
    std::unordered_map<const ChildProcess *, std::weak_ptr<ChildProcess>> live;
    bool quitting = false;  // no child is started any more
    bool detached = false;  // no finished handler is called any more
};

Registry &registry() {
    // Never destroyed: a detached thread may still look at it while statics go away.
    static Registry *r = new Registry;
    return *r;
}

void unregister(const ChildProcess *child) {
    Registry &reg = registry();
    std::lock_guard g(reg.lock);
    reg.live.erase(child);
    reg.cond.notify_all();
}

} // namespace

ChildProcess::ChildProcess(Command command) : m_command(std::move(command)) {}

std::shared_ptr<ChildProcess> ChildProcess::create(Command command) {
    return std::shared_ptr<ChildProcess>(new ChildProcess(std::move(command)));
}

ChildProcess::~ChildProcess() {
    closeFd(m_stdinWrite);
    closeFd(m_outRead);
    closeFd(m_errRead);
    closeFd(m_wakeRead);
    closeFd(m_wakeWrite);
    closeFd(m_pidFd);
}

void ProcessTesting::failThreadStart(int succeedingBefore) {
    g_threadStartsBeforeFailure.store(succeedingBefore);
}

bool ChildProcess::start(QString *error) {
    auto failWith = [&](QString message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    auto fail = [&](int err) { return failWith(QString::fromLocal8Bit(std::strerror(err))); };

    // A relative name would be resolved against the working directory, which is as much a
    // lookup as PATH is: only an absolute path names the program that runs.
    if (!m_command.executable.startsWith(QLatin1Char('/')))
        return failWith(QStringLiteral("not an absolute path"));
    {
        Registry &reg = registry();
        std::lock_guard g(reg.lock);
        if (reg.quitting)
            return failWith(QStringLiteral("the application is quitting"));
    }

    const bool stdinPipe = m_command.input.has_value();
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1}, wake[2] = {-1, -1};
    int nullFd = -1;
    auto closeAll = [&] {
        for (int *p : {outPipe, errPipe, inPipe, wake}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
        closeFd(nullFd);
    };
    if (!makePipe(outPipe) || !makePipe(errPipe) || !makePipe(wake) || (stdinPipe && !makePipe(inPipe))) {
        int err = errno;
        closeAll();
        return fail(err);
    }

#if defined(__linux__) && defined(F_SETPIPE_SZ)
    // Room for more of a fast child's output while the reader is busy with the last
    // chunk; where the system refuses, the default size stays.
    ::fcntl(outPipe[0], F_SETPIPE_SZ, 1 << 20);
#endif

    if (!stdinPipe) {
        nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nullFd < 0) {
            int err = errno;
            closeAll();
            return fail(err);
        }
    }

    const QByteArray exe = m_command.executable.toLocal8Bit();
    std::vector<QByteArray> argStore;
    argStore.reserve(m_command.arguments.size() + 1);
    argStore.push_back(exe);
    for (const QString &a : m_command.arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (auto it = m_command.environment.cbegin(); it != m_command.environment.cend(); ++it)
        envStore.push_back((it.key() + QLatin1Char('=') + it.value()).toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) {
        closeAll();
        return failWith(describe("posix_spawn_file_actions_init", rc));
    }
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        closeAll();
        return failWith(describe("posix_spawnattr_init", rc));
    }
    auto setUp = [&]() -> QString {
        if (int r = posix_spawn_file_actions_adddup2(&actions, stdinPipe ? inPipe[0] : nullFd, STDIN_FILENO))
            return describe("posix_spawn_file_actions_adddup2", r);
        if (int r = posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO))
            return describe("posix_spawn_file_actions_adddup2", r);
        if (int r = posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO))
            return describe("posix_spawn_file_actions_adddup2", r);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // The child gets its three descriptors and nothing else the application holds,
        // whether or not it was opened with close-on-exec.
        if (int r = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1))
            return describe("posix_spawn_file_actions_addclosefrom_np", r);
#endif
        // The application ignores SIGPIPE and its threads may block signals; the child starts
        // with default dispositions and an empty mask, as a program started from a shell would.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGCHLD);
        if (int r = posix_spawnattr_setsigdefault(&attr, &defaults))
            return describe("posix_spawnattr_setsigdefault", r);
        sigset_t empty;
        sigemptyset(&empty);
        if (int r = posix_spawnattr_setsigmask(&attr, &empty))
            return describe("posix_spawnattr_setsigmask", r);
        if (int r = posix_spawnattr_setpgroup(&attr, 0))
            return describe("posix_spawnattr_setpgroup", r);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
#if defined(__APPLE__)
        flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
        if (int r = posix_spawnattr_setflags(&attr, flags))
            return describe("posix_spawnattr_setflags", r);
        return QString();
    };
    const QString setUpError = setUp();
    pid_t pid = -1;
    if (setUpError.isEmpty())
        rc = ::posix_spawn(&pid, exe.constData(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    closeFd(nullFd);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(inPipe[0]);
    if (!setUpError.isEmpty()) {
        closeAll();
        return failWith(setUpError);
    }
    if (rc != 0) {
        closeAll();
        return fail(rc);
    }

    m_pid = pid;
    m_outRead = outPipe[0];
    m_errRead = errPipe[0];
    m_stdinWrite = inPipe[1];
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
#if defined(__linux__) && defined(SYS_pidfd_open)
    // Fails on kernels before 5.3 or where it is filtered; the waiter thread covers that.
    if (!waiterThreadChosen())
        m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    // Decided once, before any thread runs: the reader closes the pidfd when it is done.
    const bool readerWaits = m_pidFd >= 0;
    auto self = shared_from_this();
    {
        Registry &reg = registry();
        std::lock_guard g(reg.lock);
        reg.live.emplace(this, self);
    }
    {
        std::lock_guard g(m_lock);
        m_readerRunning = true;
    }
    bool readerStarted = false;
    try {
        if (m_command.input && m_stdinWrite >= 0) {
            startThread([self, fd = m_stdinWrite, data = *m_command.input] {
                const char *p = data.constData();
                qsizetype left = data.size();
                while (left > 0) {
                    ssize_t w = ::write(fd, p, size_t(left));
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        break;  // EPIPE: the child went away without reading; ignored
                    }
                    p += w;
                    left -= w;
                }
                ::close(fd);
            });
            m_stdinWrite = -1;  // the writer owns it now
        } else {
            closeFd(m_stdinWrite);
        }
        startThread([self, readerWaits] { self->readLoop(readerWaits); });
        readerStarted = true;
        if (!readerWaits)
            startThread([self] { self->waitLoop(); });
    } catch (const std::system_error &e) {
        // No thread follows the child: it is killed and reaped here, and the run reports
        // the failure instead of a result that would never come.
        {
            std::lock_guard g(m_lock);
            signalGroup(m_pid, SIGKILL);
            m_exited = true;
            m_endDelivered = true;
            m_onFinished = nullptr;
            if (!readerStarted)
                m_readerRunning = false;
            m_cond.notify_all();
        }
        int raw = 0;
        while (::waitpid(m_pid, &raw, 0) < 0 && errno == EINTR) {
        }
        if (readerStarted)
            stopReading();
        {
            std::lock_guard h(m_handlerLock);
            if (!readerStarted)
                m_onOutput = nullptr;
        }
        unregister(this);
        return failWith(QStringLiteral("could not start a thread (%1)")
                            .arg(QString::fromLocal8Bit(std::strerror(e.code().value()))));
    }
    return true;
}

void ChildProcess::readLoop(bool waitsForChild) {
    using Clock = std::chrono::steady_clock;
    char buffer[65536];
    bool outOpen = true, errOpen = true;
    // With a pidfd this thread also waits for the child: after its end the pipes get until
    // the drain deadline to reach end of file (unless the end is handed on at once).
    bool childEnded = false;
    bool stopped = false;
    std::optional<Ending> ending;
    int pollError = 0;
    Clock::time_point deadline;
    auto closeReadEnds = [&] {
        std::lock_guard g(m_lock);
        closeFd(m_outRead);
        closeFd(m_errRead);
        outOpen = errOpen = false;
    };
    // Reads once from a pipe that poll reported ready and hands the bytes on.
    auto service = [&](short revents, int fd, bool isStdout, bool &open) {
        if (!(revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (got <= 0) {
            open = false;
            return;
        }
        std::lock_guard h(m_handlerLock);
        {
            std::lock_guard g(m_lock);
            if (m_readerStopped)
                return;
        }
        if (m_onOutput)
            m_onOutput(buffer, size_t(got), isStdout);
    };
    // The drain is over: what the pipes hold now is read without waiting for more.
    auto takeWhatIsLeft = [&] {
        const auto until = Clock::now() + std::chrono::milliseconds(kFinalPassMs);
        while ((outOpen || errOpen) && Clock::now() < until) {
            pollfd fds[2];
            nfds_t n = 0;
            if (outOpen)
                fds[n++] = {m_outRead, POLLIN, 0};
            if (errOpen)
                fds[n++] = {m_errRead, POLLIN, 0};
            const int rc = ::poll(fds, n, 0);
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc <= 0)
                break;
            nfds_t i = 0;
            if (outOpen)
                service(fds[i++].revents, m_outRead, true, outOpen);
            if (i < n)
                service(fds[i].revents, m_errRead, false, errOpen);
        }
    };
    for (;;) {
        if (!outOpen && !errOpen && (!waitsForChild || childEnded))
            break;
        int timeoutMs = -1;
        if (childEnded && !m_command.finishAtEnd) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                if (!stopped)
                    takeWhatIsLeft();
                break;
            }
            timeoutMs = int(left);
        }
        pollfd fds[4];
        int n = 0;
        int outIdx = -1, errIdx = -1, pidIdx = -1;
        fds[n++] = {m_wakeRead, POLLIN, 0};
        if (outOpen) {
            outIdx = n;
            fds[n++] = {m_outRead, POLLIN, 0};
        }
        if (errOpen) {
            errIdx = n;
            fds[n++] = {m_errRead, POLLIN, 0};
        }
        if (waitsForChild && !childEnded) {
            pidIdx = n;
            fds[n++] = {m_pidFd, POLLIN, 0};
        }
        int rc = ::poll(fds, nfds_t(n), timeoutMs);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            pollError = errno;
            break;
        }
        if (fds[0].revents) {
            char drop[16];
            while (::read(m_wakeRead, drop, sizeof drop) < 0 && errno == EINTR) {
            }
            bool stopNow, finalNow;
            {
                std::lock_guard g(m_lock);
                stopNow = m_readerStopped;
                finalNow = m_finalPass;
            }
            if (!stopped && (stopNow || finalNow)) {
                // stopReading: no more output; drainOutput: what is left, then no more. The
                // read ends close now so a child that still writes gets an error instead of
                // blocking; with a pidfd the child's end is still awaited.
                if (!stopNow)
                    takeWhatIsLeft();
                stopped = true;
                closeReadEnds();
                outIdx = errIdx = -1;
                if (!waitsForChild || childEnded)
                    break;
            }
        }
        if (pidIdx >= 0 && fds[pidIdx].revents) {
            ending = reap();
            childEnded = true;
            {
                std::lock_guard g(m_lock);
                deadline = drainDeadline();
            }
            if (m_command.finishAtEnd)
                deliverEnd(std::move(*ending));
        }
        if (outIdx >= 0)
            service(fds[outIdx].revents, m_outRead, true, outOpen);
        if (errIdx >= 0)
            service(fds[errIdx].revents, m_errRead, false, errOpen);
    }
    if (pollError) {
        // The reader cannot go on: the child is not followed any longer, so it is killed.
        std::lock_guard g(m_lock);
        if (!m_exited)
            signalGroup(m_pid, SIGKILL);
    }
    if (waitsForChild && !childEnded) {
        ending = reap();
        childEnded = true;
    }
    if (ending && pollError && !ending->error)
        ending->error = describe("poll", pollError);
    {
        // The handler may hold whoever holds this process (a RunningJob does); dropping it
        // here breaks that cycle so the pipes are closed once the run is over.
        std::lock_guard h(m_handlerLock);
        m_onOutput = nullptr;
    }
    {
        std::lock_guard g(m_lock);
        if (!outOpen && !errOpen && !stopped)
            m_outputEnded = true;
        m_readerRunning = false;
        // The reader owns the read ends and the wake pipe; stopReading writes to the wake
        // pipe only under this lock while the reader runs, so closing them here is safe.
        closeFd(m_outRead);
        closeFd(m_errRead);
        closeFd(m_wakeRead);
        closeFd(m_wakeWrite);
        closeFd(m_pidFd);
        m_cond.notify_all();
    }
    if (ending && !m_command.finishAtEnd)
        deliverEnd(std::move(*ending));
}

ChildProcess::Ending ChildProcess::reap() {
    // Learn of the end without reaping, mark it under the lock, then reap: terminate()
    // checks the mark under the same lock, so it can never signal a recycled pid.
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int rc;
    while ((rc = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
    }
    const int waitError = rc != 0 ? errno : 0;
    Ending ending;
    {
        std::lock_guard g(m_lock);
        // ECHILD: someone else reaped it already, and its pid is not ours to signal.
        // Any other failure leaves a child that nobody follows: it is killed.
        if (waitError && waitError != ECHILD)
            signalGroup(m_pid, SIGKILL);
        // The leader is not reaped yet, so its group still exists: after a terminate
        // request, what is left of the group goes with it.
        if (!waitError && m_requests)
            ::kill(-m_pid, SIGKILL);
        m_exited = true;
        m_endedAt = std::chrono::steady_clock::now();
        ending.requests = m_requests;
        m_cond.notify_all();
    }
    int raw = 0;
    if (waitError != ECHILD) {
        while ((rc = ::waitpid(m_pid, &raw, 0)) < 0 && errno == EINTR) {
        }
    }
    if (waitError) {
        ending.error = describe("waitid", waitError);
    } else if (rc < 0) {
        ending.error = describe("waitpid", errno);
    } else if (WIFEXITED(raw)) {
        ending.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        ending.status = ending.signal = WTERMSIG(raw);
    }
    return ending;
}

void ChildProcess::deliverEnd(Ending ending) {
    FinishedHandler onFinished;
    {
        // Exactly one end per run, whichever thread gets here first.
        std::lock_guard g(m_lock);
        if (m_endDelivered)
            return;
        m_endDelivered = true;
        // Called once and then dropped: it may hold whoever holds this process.
        onFinished = std::exchange(m_onFinished, nullptr);
    }
    bool detached;
    {
        Registry &reg = registry();
        std::lock_guard g(reg.lock);
        detached = reg.detached;
    }
    if (onFinished && !detached)
        onFinished(std::move(ending));
    unregister(this);
}

void ChildProcess::waitLoop() {
    deliverEnd(reap());
}

bool ChildProcess::isRunning() const {
    std::lock_guard g(m_lock);
    return m_pid > 0 && !m_exited;
}

bool ChildProcess::terminate(Request reason, std::optional<int> killAfterMs) {
    {
        std::lock_guard g(m_lock);
        if (m_pid <= 0 || m_exited)
            return false;
        signalGroup(m_pid, SIGTERM);
        signalGroup(m_pid, SIGCONT);
        if (!m_requests)
            m_requestedAt = std::chrono::steady_clock::now();
        m_requests |= reason;
    }
    if (killAfterMs)
        escalateAfter(*killAfterMs);
    return true;
}

void ChildProcess::kill() {
    std::lock_guard g(m_lock);
    if (m_pid > 0 && !m_exited)
        signalGroup(m_pid, SIGKILL);
}

void ChildProcess::escalateAfter(int delayMs) {
    auto self = shared_from_this();
    try {
        // Ends as soon as the child does, so it outlives no run.
        startThread([self, delayMs] {
            std::unique_lock g(self->m_lock);
            if (!self->m_cond.wait_for(g, std::chrono::milliseconds(delayMs), [&] { return self->m_exited; }))
                signalGroup(self->m_pid, SIGKILL);
        });
    } catch (const std::system_error &) {
        // Without a thread to wait the grace period out, the child is killed now rather
        // than possibly never.
        kill();
    }
}

std::chrono::steady_clock::time_point ChildProcess::drainDeadline() const {
    // A child asked to end gets the grace period first; the pipes' drain runs alongside
    // it rather than after it, so a child killed at the end of its grace adds no second
    // wait, while a descendant outside its group that holds the pipes is waited for no
    // longer than after a child that ended by itself.
    auto from = m_endedAt;
    if (m_requests && m_requestedAt < from)
        from = m_requestedAt;
    return std::max(m_endedAt, from + std::chrono::milliseconds(m_command.drainAfterEndMs));
}

void ChildProcess::drainOutput() {
    std::unique_lock g(m_lock);
    if (!m_exited || !m_readerRunning)
        return;
    m_cond.wait_until(g, drainDeadline(), [this] { return !m_readerRunning; });
    if (!m_readerRunning)
        return;
    m_finalPass = true;
    if (m_wakeWrite >= 0) {
        char c = 1;
        while (::write(m_wakeWrite, &c, 1) < 0 && errno == EINTR) {
        }
    }
    // The reader waits for nothing now; the bound only guards against a handler that hangs.
    m_cond.wait_for(g, std::chrono::milliseconds(kFinalPassMs + 2000), [this] { return !m_readerRunning; });
}

void ChildProcess::stopReading() {
    {
        std::lock_guard g(m_lock);
        if (m_readerStopped)
            return;
        m_readerStopped = true;
        if (m_readerRunning && m_wakeWrite >= 0) {
            // One byte into an empty pipe never blocks.
            char c = 1;
            while (::write(m_wakeWrite, &c, 1) < 0 && errno == EINTR) {
            }
        }
    }
    // A handler that is running right now finishes before this returns.
    std::lock_guard h(m_handlerLock);
}

int ChildProcess::liveCount() {
    Registry &reg = registry();
    std::lock_guard g(reg.lock);
    return int(reg.live.size());
}

int ChildProcess::shutDownAll(int graceMs, int killWaitMs) {
    Registry &reg = registry();
    std::vector<std::shared_ptr<ChildProcess>> children;
    {
        std::lock_guard g(reg.lock);
        reg.quitting = true;
        for (auto &[key, weak] : reg.live) {
            if (auto child = weak.lock())
                children.push_back(std::move(child));
        }
    }
    for (const auto &child : children)
        child->terminate(Quit);
    auto waitForAll = [&](int ms) {
        std::unique_lock g(reg.lock);
        return reg.cond.wait_for(g, std::chrono::milliseconds(ms), [&] { return reg.live.empty(); });
    };
    waitForAll(graceMs);
    int killed = 0;
    for (const auto &child : children) {
        if (child->isRunning()) {
            child->kill();
            ++killed;
        }
    }
    for (const auto &child : children)
        child->stopReading();
    waitForAll(killWaitMs);
    {
        std::lock_guard g(reg.lock);
        reg.detached = true;
    }
    return killed;
}
