#include "ChildProcess.h"

#include "ChildProcessInternal.h"
#include "ChildSpawn.h"
#include "ProcessTesting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

using ChildProcessInternal::closeFd;
using ChildProcessInternal::describe;
using ChildProcessInternal::signalGroup;

namespace {

bool waiterThreadChosen() {
    // The waiter thread is what runs where there is no pidfd; this switch lets the tests
    // run that path here too.
    static const bool chosen = qgetenv("VELMORA_CHILD_WAITER") == "thread";
    return chosen;
}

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

// Writes the child's input and closes the pipe; a child that goes away without reading
// (EPIPE) ends the writing early.
void writeAll(int fd, const QByteArray &data) {
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, size_t(left));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        p += w;
        left -= w;
    }
    ::close(fd);
}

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

Result<> ChildProcess::start() {
    // A relative name would be resolved against the working directory, which is as much a
    // lookup as PATH is: only an absolute path names the program that runs.
    if (!m_command.executable.startsWith(QLatin1Char('/')))
        //: follows "Could not start <program>: "
        return Result<>::failure(tr("not an absolute path"));
    {
        Registry &reg = registry();
        std::lock_guard g(reg.lock);
        if (reg.quitting)
            //: follows "Could not start <program>: "
            return Result<>::failure(tr("the application is quitting"));
    }
    ChildPipes pipes;
    if (Result<> opened = pipes.open(m_command.input.has_value()); !opened)
        return opened;
    const Result<pid_t> spawned = spawnChild(m_command, pipes);
    if (!spawned)
        return Result<>::failure(spawned.error());
    adopt(*spawned, pipes);
    return startThreads();
}

void ChildProcess::adopt(pid_t pid, ChildPipes &pipes) {
    m_pid = pid;
    m_outRead = ChildPipes::take(pipes.out[0]);
    m_errRead = ChildPipes::take(pipes.err[0]);
    m_stdinWrite = ChildPipes::take(pipes.in[1]);
    m_wakeRead = ChildPipes::take(pipes.wake[0]);
    m_wakeWrite = ChildPipes::take(pipes.wake[1]);
#if defined(__linux__) && defined(SYS_pidfd_open)
    // Fails on kernels before 5.3 or where it is filtered; the waiter thread covers that.
    if (!waiterThreadChosen())
        m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
}

// The threads that follow the child: the writer of its input, the reader of its output
// and, without a pidfd, the waiter for its end.
Result<> ChildProcess::startThreads() {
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
            startThread([self, fd = m_stdinWrite, data = *m_command.input] { writeAll(fd, data); });
            m_stdinWrite = -1;  // the writer owns it now
        } else {
            closeFd(m_stdinWrite);
        }
        startThread([self, readerWaits] { self->readLoop(readerWaits); });
        readerStarted = true;
        if (!readerWaits)
            startThread([self] { self->waitLoop(); });
    } catch (const std::system_error &e) {
        abandon(readerStarted);
        //: follows "Could not start <program>: "; %1 is the system's reason, such as "Resource temporarily unavailable"
        return Result<>::failure(
            tr("could not start a thread (%1)").arg(QString::fromLocal8Bit(std::strerror(e.code().value()))));
    }
    return Result<>::success();
}

// No thread follows the child: it is killed and reaped here, and the run reports the
// failure instead of a result that would never come.
void ChildProcess::abandon(bool readerStarted) {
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
        ending.followed = Result<>::failure(describe("waitid", waitError));
    } else if (rc < 0) {
        ending.followed = Result<>::failure(describe("waitpid", errno));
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
