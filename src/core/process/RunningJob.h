#pragma once
// The handle through which a running command is cancelled. A cancel that comes before
// the child exists is kept: the child is terminated as soon as it is attached.

#include <memory>
#include <mutex>

class ChildProcess;

class RunningJob {
public:
    void attach(std::shared_ptr<ChildProcess> process);
    void cancel();
    bool isCancelled() const;

private:
    mutable std::mutex m_lock;
    std::shared_ptr<ChildProcess> m_process;
    bool m_cancelled = false;
};
