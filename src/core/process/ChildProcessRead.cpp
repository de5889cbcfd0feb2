// The reading half of ChildProcess: the reader thread that hands the child's output on as
// it comes (and, with a pidfd, also waits for the child's end), the drain after the end,
// and stopping the reader early.

#include "ChildProcess.h"

#include "ChildProcessInternal.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

using ChildProcessInternal::closeFd;
using ChildProcessInternal::describe;
using ChildProcessInternal::kFinalPassMs;
using ChildProcessInternal::signalGroup;

// The reader thread's state for one run: which pipes are still open, whether the child has
// ended (with a pidfd this thread waits for it too, and after its end the pipes get until
// the drain deadline to reach end of file, unless the end is handed on at once), and
// whether reading was stopped.
struct ChildProcess::Reader {
    using Clock = std::chrono::steady_clock;

    Reader(ChildProcess &child, bool waitsForChild) : child(child), waitsForChild(waitsForChild) {}

    // One poll round; false once the loop is over.
    bool step();
    // After the loop: the end learnt, the pipes closed, the end handed on.
    void finish();

private:
    void closeReadEnds();
    void service(short revents, int fd, bool isStdout, bool &open);
    void takeWhatIsLeft();
    bool takeWake();
    void takeChildEnd();

    ChildProcess &child;
    const bool waitsForChild;
    char buffer[65536];
    bool outOpen = true, errOpen = true;
    bool childEnded = false;
    bool stopped = false;
    std::optional<Ending> ending;
    int pollError = 0;
    Clock::time_point deadline;
};

void ChildProcess::readLoop(bool waitsForChild) {
    Reader reader(*this, waitsForChild);
    while (reader.step()) {
    }
    reader.finish();
}

void ChildProcess::Reader::closeReadEnds() {
    std::lock_guard g(child.m_lock);
    closeFd(child.m_outRead);
    closeFd(child.m_errRead);
    outOpen = errOpen = false;
}

// Reads once from a pipe that poll reported ready and hands the bytes on.
void ChildProcess::Reader::service(short revents, int fd, bool isStdout, bool &open) {
    if (!(revents & (POLLIN | POLLHUP | POLLERR)))
        return;
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        open = false;
        return;
    }
    std::lock_guard h(child.m_handlerLock);
    {
        std::lock_guard g(child.m_lock);
        if (child.m_readerStopped)
            return;
    }
    if (child.m_onOutput)
        child.m_onOutput(buffer, size_t(got), isStdout);
}

// The drain is over: what the pipes hold now is read without waiting for more.
void ChildProcess::Reader::takeWhatIsLeft() {
    const auto until = Clock::now() + std::chrono::milliseconds(kFinalPassMs);
    while ((outOpen || errOpen) && Clock::now() < until) {
        pollfd fds[2];
        nfds_t n = 0;
        if (outOpen)
            fds[n++] = {child.m_outRead, POLLIN, 0};
        if (errOpen)
            fds[n++] = {child.m_errRead, POLLIN, 0};
        const int rc = ::poll(fds, n, 0);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            break;
        nfds_t i = 0;
        if (outOpen)
            service(fds[i++].revents, child.m_outRead, true, outOpen);
        if (i < n)
            service(fds[i].revents, child.m_errRead, false, errOpen);
    }
}

// The wake pipe spoke; true when reading stops now.
bool ChildProcess::Reader::takeWake() {
    char drop[16];
    while (::read(child.m_wakeRead, drop, sizeof drop) < 0 && errno == EINTR) {
    }
    bool stopNow, finalNow;
    {
        std::lock_guard g(child.m_lock);
        stopNow = child.m_readerStopped;
        finalNow = child.m_finalPass;
    }
    if (stopped || !(stopNow || finalNow))
        return false;
    // stopReading: no more output; drainOutput: what is left, then no more. The read ends
    // close now so a child that still writes gets an error instead of blocking; with a
    // pidfd the child's end is still awaited.
    if (!stopNow)
        takeWhatIsLeft();
    stopped = true;
    closeReadEnds();
    return true;
}

void ChildProcess::Reader::takeChildEnd() {
    ending = child.reap();
    childEnded = true;
    {
        std::lock_guard g(child.m_lock);
        deadline = child.drainDeadline();
    }
    if (child.m_command.finishAtEnd)
        child.deliverEnd(std::move(*ending));
}

bool ChildProcess::Reader::step() {
    if (!outOpen && !errOpen && (!waitsForChild || childEnded))
        return false;
    int timeoutMs = -1;
    if (childEnded && !child.m_command.finishAtEnd) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            if (!stopped)
                takeWhatIsLeft();
            return false;
        }
        timeoutMs = int(left);
    }
    pollfd fds[4];
    int n = 0;
    int outIdx = -1, errIdx = -1, pidIdx = -1;
    fds[n++] = {child.m_wakeRead, POLLIN, 0};
    if (outOpen) {
        outIdx = n;
        fds[n++] = {child.m_outRead, POLLIN, 0};
    }
    if (errOpen) {
        errIdx = n;
        fds[n++] = {child.m_errRead, POLLIN, 0};
    }
    if (waitsForChild && !childEnded) {
        pidIdx = n;
        fds[n++] = {child.m_pidFd, POLLIN, 0};
    }
    int rc = ::poll(fds, nfds_t(n), timeoutMs);
    if (rc < 0) {
        if (errno == EINTR)
            return true;
        pollError = errno;
        return false;
    }
    if (fds[0].revents && takeWake()) {
        outIdx = errIdx = -1;
        if (!waitsForChild || childEnded)
            return false;
    }
    if (pidIdx >= 0 && fds[pidIdx].revents)
        takeChildEnd();
    if (outIdx >= 0)
        service(fds[outIdx].revents, child.m_outRead, true, outOpen);
    if (errIdx >= 0)
        service(fds[errIdx].revents, child.m_errRead, false, errOpen);
    return true;
}

void ChildProcess::Reader::finish() {
    if (pollError) {
        // The reader cannot go on: the child is not followed any longer, so it is killed.
        std::lock_guard g(child.m_lock);
        if (!child.m_exited)
            signalGroup(child.m_pid, SIGKILL);
    }
    if (waitsForChild && !childEnded) {
        ending = child.reap();
        childEnded = true;
    }
    if (ending && pollError && ending->followed)
        ending->followed = Result<>::failure(describe("poll", pollError));
    {
        // The handler may hold whoever holds this process (a RunningJob does); dropping it
        // here breaks that cycle so the pipes are closed once the run is over.
        std::lock_guard h(child.m_handlerLock);
        child.m_onOutput = nullptr;
    }
    {
        std::lock_guard g(child.m_lock);
        if (!outOpen && !errOpen && !stopped)
            child.m_outputEnded = true;
        child.m_readerRunning = false;
        // The reader owns the read ends and the wake pipe; stopReading writes to the wake
        // pipe only under this lock while the reader runs, so closing them here is safe.
        closeFd(child.m_outRead);
        closeFd(child.m_errRead);
        closeFd(child.m_wakeRead);
        closeFd(child.m_wakeWrite);
        closeFd(child.m_pidFd);
        child.m_cond.notify_all();
    }
    if (ending && !child.m_command.finishAtEnd)
        child.deliverEnd(std::move(*ending));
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
