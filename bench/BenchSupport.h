#pragma once
// Helpers shared by the benchmark programs: awaiting a coroutine in an event loop, a
// clock, peak memory, and the plainest possible way to start a child and read its pipe,
// which is the baseline every figure is measured against.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace Bench {

inline double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

template <typename T>
QCoro::Task<> captureInto(QCoro::Task<T> task, std::optional<T> *out, QEventLoop *loop) {
    *out = co_await std::move(task);
    loop->quit();
}

template <typename T> T await(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    auto runner = captureInto(std::move(task), &out, &loop);
    if (!out)
        loop.exec();
    return std::move(*out);
}

// Peak resident memory of this process so far, in bytes.
inline long long peakRssBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
#if defined(__APPLE__)
    return usage.ru_maxrss;
#else
    return static_cast<long long>(usage.ru_maxrss) * 1024;
#endif
}

// Starts argv[0] (an absolute path) with standard output on a pipe when outFd is given,
// else on the null device; standard input and error are the null device.
inline pid_t spawn(const std::vector<std::string> &args, int *outFd) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (outFd) {
        if (::pipe(fds) != 0)
            std::abort();
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (outFd) {
        ::close(fds[1]);
        *outFd = fds[0];
    }
    return pid;
}

// Starts argv[0] (an absolute path) with this process's standard streams.
inline pid_t spawnInheriting(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    return pid;
}

inline int reap(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0) {
    }
    return raw;
}

// Writes an executable stand-in program, making its folders.
inline void writeTool(const QString &path, const QString &body) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(body.toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs the event loop until the condition holds, looking every stepMs; false after ms.
inline bool waitFor(const std::function<bool()> &condition, int ms, int stepMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The median: the middle value, or the mean of the middle two.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace Bench
