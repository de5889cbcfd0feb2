#pragma once
// What the files of ChildProcess share among themselves; nothing else includes this.

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace ChildProcessInternal {

inline void closeFd(int &fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// "posix_spawn failed: No such file or directory": a clause that follows "Could not start
// <program>: ".
inline QString describe(const char *call, int err) {
    //: follows "Could not start <program>: "; %1 is a system call's name, %2 the system's reason
    return QCoreApplication::translate("ChildProcess", "%1 failed: %2")
        .arg(QLatin1String(call), QString::fromLocal8Bit(std::strerror(err)));
}

// Every tool child leads a process group of its own, so a signal reaches the helpers it
// started too. Should the group be gone (the child left it), the child alone is signalled.
inline void signalGroup(pid_t pid, int sig) {
    if (::kill(-pid, sig) != 0)
        ::kill(pid, sig);
}

// Once the drain after the end is over, what the pipes still hold is read without waiting
// for more, for at most this long: a descendant that never stops writing cannot hold the
// end up.
constexpr int kFinalPassMs = 200;

} // namespace ChildProcessInternal
