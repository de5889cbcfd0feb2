#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

int statusFromWait(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return WTERMSIG(raw);
    return -1;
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

bool ChildProcess::start(QString *error) {
    auto fail = [&](int err) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(err));
        return false;
    };

    // A relative name would be resolved against the working directory, which is as much a
    // lookup as PATH is: only an absolute path names the program that runs.
    if (!m_command.executable.startsWith(QLatin1Char('/'))) {
        if (error)
            *error = QStringLiteral("not an absolute path");
        return false;
    }

    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1}, wake[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *p : {outPipe, errPipe, inPipe, wake}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    if (!makePipe(outPipe) || !makePipe(errPipe) || !makePipe(wake) || (m_command.stdinPipe && !makePipe(inPipe))) {
        int err = errno;
        closeAll();
        return fail(err);
    }

#if defined(__linux__) && defined(F_SETPIPE_SZ)
    // Room for more of a fast child's output while the reader is busy with the last
    // chunk; where the system refuses, the default size stays.
    ::fcntl(outPipe[0], F_SETPIPE_SZ, 1 << 20);
#endif

    int nullFd = -1;
    if (!m_command.stdinPipe) {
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
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, m_command.stdinPipe ? inPipe[0] : nullFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The application ignores SIGPIPE and its threads may block signals; the child starts
    // with default dispositions and an empty mask, as a program started from a shell would.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#if defined(__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, exe.constData(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    closeFd(nullFd);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(inPipe[0]);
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
    {
        std::lock_guard g(m_lock);
        m_readerRunning = true;
    }
#if defined(__linux__) && defined(SYS_pidfd_open)
    // Fails on kernels before 5.3 or where it is filtered; the waiter thread covers that.
    m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    auto self = shared_from_this();
    std::thread([self] { self->readLoop(); }).detach();
    if (m_pidFd < 0)
        std::thread([self] { self->waitLoop(); }).detach();
    return true;
}

void ChildProcess::readLoop() {
    using Clock = std::chrono::steady_clock;
    char buffer[65536];
    bool outOpen = true, errOpen = true;
    // With a pidfd this thread also waits for the child: after its end the pipes get at
    // most drainAfterEndMs to reach end of file.
    const bool waitsForChild = m_pidFd >= 0;
    bool childEnded = false;
    int status = -1;
    Clock::time_point deadline;
    for (;;) {
        if (!outOpen && !errOpen && (!waitsForChild || childEnded))
            break;
        int timeoutMs = -1;
        if (childEnded) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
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
            break;
        }
        if (fds[0].revents) {
            // stopReading: no more output; with a pidfd the child's end is still awaited.
            if (!waitsForChild || childEnded)
                break;
            outOpen = errOpen = false;
            fds[0].revents = 0;
            char drop[16];
            while (::read(m_wakeRead, drop, sizeof drop) < 0 && errno == EINTR) {
            }
        }
        if (pidIdx >= 0 && fds[pidIdx].revents) {
            status = reap();
            childEnded = true;
            deadline = Clock::now() + std::chrono::milliseconds(m_command.drainAfterEndMs);
        }
        auto service = [&](int idx, int fd, bool isStdout, bool &open) {
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR)))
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
        service(outIdx, m_outRead, true, outOpen);
        service(errIdx, m_errRead, false, errOpen);
    }
    if (waitsForChild && !childEnded) {
        // poll failed: wait for the end here, as the waiter thread would have.
        status = reap();
        childEnded = true;
    }
    {
        // The handler may hold whoever holds this process (a RunningJob does); dropping it
        // here breaks that cycle so the pipes are closed once the run is over.
        std::lock_guard h(m_handlerLock);
        m_onOutput = nullptr;
    }
    {
        std::lock_guard g(m_lock);
        if (!outOpen && !errOpen)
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
    if (childEnded) {
        if (FinishedHandler onFinished = std::exchange(m_onFinished, nullptr))
            onFinished(status);
    }
}

int ChildProcess::reap() {
    // Learn of the end without reaping, mark it under the lock, then reap: terminate()
    // checks the mark under the same lock, so it can never signal a recycled pid.
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    while (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        std::lock_guard g(m_lock);
        m_exited = true;
    }
    int raw = 0;
    while (::waitpid(m_pid, &raw, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard g(m_lock);
        m_waitStatus = raw;
    }
    return statusFromWait(raw);
}

std::optional<int> ChildProcess::waitStatus() const {
    std::lock_guard g(m_lock);
    return m_waitStatus;
}

void ChildProcess::waitLoop() {
    const int status = reap();
    // Called once and then dropped, for the same reason as the output handler.
    if (FinishedHandler onFinished = std::exchange(m_onFinished, nullptr))
        onFinished(status);
}

bool ChildProcess::isRunning() const {
    std::lock_guard g(m_lock);
    return m_pid > 0 && !m_exited;
}

void ChildProcess::terminate() {
    std::lock_guard g(m_lock);
    if (m_pid > 0 && !m_exited)
        ::kill(m_pid, SIGTERM);
}

void ChildProcess::writeInputAndClose(QByteArray data) {
    int fd = m_stdinWrite;
    m_stdinWrite = -1;
    if (fd < 0)
        return;
    auto self = shared_from_this();
    std::thread([self, fd, data = std::move(data)] {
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
    }).detach();
}

bool ChildProcess::waitForOutputEnd(int timeoutMs) {
    std::unique_lock g(m_lock);
    return m_cond.wait_for(g, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_outputEnded || !m_readerRunning; });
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
