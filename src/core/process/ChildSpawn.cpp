#include "ChildSpawn.h"

#include "ChildProcessInternal.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <vector>

using ChildProcessInternal::closeFd;
using ChildProcessInternal::describe;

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

// A null-terminated array of C strings for posix_spawn, and the bytes it points into.
struct CStrings {
    std::vector<QByteArray> store;
    std::vector<char *> pointers;
    void add(QByteArray s) { store.push_back(std::move(s)); }
    char **data() {
        pointers.clear();
        for (QByteArray &s : store)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

Result<> addStreams(posix_spawn_file_actions_t &actions, const ChildPipes &pipes, bool withInput) {
    if (int r = posix_spawn_file_actions_adddup2(&actions, withInput ? pipes.in[0] : pipes.nullFd, STDIN_FILENO))
        return Result<>::failure(describe("posix_spawn_file_actions_adddup2", r));
    if (int r = posix_spawn_file_actions_adddup2(&actions, pipes.out[1], STDOUT_FILENO))
        return Result<>::failure(describe("posix_spawn_file_actions_adddup2", r));
    if (int r = posix_spawn_file_actions_adddup2(&actions, pipes.err[1], STDERR_FILENO))
        return Result<>::failure(describe("posix_spawn_file_actions_adddup2", r));
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The child gets its three descriptors and nothing else the application holds,
    // whether or not it was opened with close-on-exec.
    if (int r = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1))
        return Result<>::failure(describe("posix_spawn_file_actions_addclosefrom_np", r));
#endif
    return Result<>::success();
}

Result<> setAttributes(posix_spawnattr_t &attr) {
    // The application ignores SIGPIPE and its threads may block signals; the child starts
    // with default dispositions and an empty mask, as a program started from a shell would.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGCHLD);
    if (int r = posix_spawnattr_setsigdefault(&attr, &defaults))
        return Result<>::failure(describe("posix_spawnattr_setsigdefault", r));
    sigset_t empty;
    sigemptyset(&empty);
    if (int r = posix_spawnattr_setsigmask(&attr, &empty))
        return Result<>::failure(describe("posix_spawnattr_setsigmask", r));
    if (int r = posix_spawnattr_setpgroup(&attr, 0))
        return Result<>::failure(describe("posix_spawnattr_setpgroup", r));
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
#if defined(__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    if (int r = posix_spawnattr_setflags(&attr, flags))
        return Result<>::failure(describe("posix_spawnattr_setflags", r));
    return Result<>::success();
}

} // namespace

ChildPipes::~ChildPipes() {
    for (int *p : {out, err, in, wake}) {
        closeFd(p[0]);
        closeFd(p[1]);
    }
    closeFd(nullFd);
}

int ChildPipes::take(int &fd) {
    return std::exchange(fd, -1);
}

Result<> ChildPipes::open(bool withInput) {
    if (!makePipe(out) || !makePipe(err) || !makePipe(wake) || (withInput && !makePipe(in)))
        return Result<>::failure(QString::fromLocal8Bit(std::strerror(errno)));
#if defined(__linux__) && defined(F_SETPIPE_SZ)
    // Room for more of a fast child's output while the reader is busy with the last
    // chunk; where the system refuses, the default size stays.
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
#endif
    if (!withInput) {
        nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nullFd < 0)
            return Result<>::failure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return Result<>::success();
}

Result<pid_t> spawnChild(const ChildProcess::Command &command, ChildPipes &pipes) {
    const QByteArray exe = command.executable.toLocal8Bit();
    CStrings argv;
    argv.add(exe);
    for (const QString &a : command.arguments)
        argv.add(a.toLocal8Bit());
    CStrings envp;
    for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
        envp.add((it.key() + QLatin1Char('=') + it.value()).toLocal8Bit());

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int rc = posix_spawn_file_actions_init(&actions))
        return Result<pid_t>::failure(describe("posix_spawn_file_actions_init", rc));
    if (int rc = posix_spawnattr_init(&attr)) {
        posix_spawn_file_actions_destroy(&actions);
        return Result<pid_t>::failure(describe("posix_spawnattr_init", rc));
    }
    Result<> setUp = addStreams(actions, pipes, command.input.has_value());
    if (setUp)
        setUp = setAttributes(attr);
    pid_t pid = -1;
    int rc = 0;
    if (setUp)
        rc = ::posix_spawn(&pid, exe.constData(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child has its own copies of these, or there is no child.
    closeFd(pipes.nullFd);
    closeFd(pipes.out[1]);
    closeFd(pipes.err[1]);
    closeFd(pipes.in[0]);
    if (!setUp)
        return Result<pid_t>::failure(setUp.error());
    if (rc != 0)
        return Result<pid_t>::failure(QString::fromLocal8Bit(std::strerror(rc)));
    return Result<pid_t>::success(pid);
}
