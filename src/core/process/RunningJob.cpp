#include "RunningJob.h"

#include "ChildProcess.h"

void RunningJob::attach(std::shared_ptr<ChildProcess> process) {
    bool cancelled;
    {
        std::lock_guard g(m_lock);
        m_process = process;
        cancelled = m_cancelled;
    }
    if (cancelled && process)
        process->terminate(ChildProcess::Cancel, ChildProcess::kToolGraceMs);
}

void RunningJob::cancel() {
    std::shared_ptr<ChildProcess> process;
    {
        std::lock_guard g(m_lock);
        m_cancelled = true;
        process = m_process;
    }
    if (process)
        process->terminate(ChildProcess::Cancel, ChildProcess::kToolGraceMs);
}

bool RunningJob::isCancelled() const {
    std::lock_guard g(m_lock);
    return m_cancelled;
}
