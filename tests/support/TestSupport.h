#pragma once
// Small helpers shared by every test: awaiting a coroutine inside an event loop with a
// watchdog, writing stand-in programs into temporary folders, counting descriptors and
// threads, and restoring environment variables.

#include "TestPorts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace TestSupport {

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> *out, bool *done, QEventLoop *loop) {
    *out = co_await std::move(task);
    *done = true;
    loop->quit();
}
inline QCoro::Task<> captureVoid(QCoro::Task<> task, bool *done, QEventLoop *loop) {
    co_await std::move(task);
    *done = true;
    loop->quit();
}
[[noreturn]] void watchdogFired(int timeoutMs);
} // namespace detail

// Runs the event loop until the task has finished; ends the test program when it has
// not finished within timeoutMs (a hang must fail, not stall the suite).
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 60000) {
    QEventLoop loop;
    std::optional<T> out;
    bool done = false;
    auto runner = detail::capture(std::move(task), &out, &done, &loop);
    if (!done) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] { detail::watchdogFired(timeoutMs); });
        watchdog.start(timeoutMs);
        loop.exec();
    }
    return std::move(*out);
}

inline void await(QCoro::Task<> task, int timeoutMs = 60000) {
    QEventLoop loop;
    bool done = false;
    auto runner = detail::captureVoid(std::move(task), &done, &loop);
    if (!done) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] { detail::watchdogFired(timeoutMs); });
        watchdog.start(timeoutMs);
        loop.exec();
    }
}

// Lets the event loop run for ms milliseconds.
void spin(int ms);

// Lets the event loop run until condition() holds; false when it did not within timeoutMs.
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

// The child of root with that objectName; ends the test program when there is none, since
// every later check would only crash on the missing widget.
template <typename T>
T *find(QObject *root, const char *name) {
    T *w = root->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget named %s", name);
    return w;
}

// Writes an executable (or, with executable false, a plain) file and returns its path.
QString writeScript(const QString &dir, const QString &name, const QString &body, bool executable = true);

// Every test program starts with disks that report 1 TiB free (the real statvfs with a
// large free count); a test that sets its own answer puts this one back when it is done.
void giveDisksRoom();

// While it lives, the app's data folder is worked out as the platform does it, not in the
// program's sandbox: for tests of that rule alone, which only build paths and write nothing.
class PlatformDataRoot {
public:
    PlatformDataRoot();
    ~PlatformDataRoot();
    PlatformDataRoot(const PlatformDataRoot &) = delete;
    PlatformDataRoot &operator=(const PlatformDataRoot &) = delete;
};

// Every entry under dir, relative, with each file's size and a hash of its content: two
// listings compare equal only when nothing was added, removed or rewritten.
QStringList treeListing(const QString &dir);

// The counts below work on Linux and macOS; where one cannot be taken, the test program
// ends with a failure that says so, rather than comparing two zeros.
int openDescriptorCount();
int threadCount();
// Children of this process that have ended but were not reaped.
int zombieChildCount();

// The temporary folder that this test program's HOME, XDG folders, data folder and fixed
// root point into before main() runs, until a test sets up its own.
QString programSandboxPath();
// Whether path, with the symbolic links of its existing part resolved, lies in folder.
bool isInside(const QString &path, const QString &folder);

// Sets (or, with a null value, unsets) an environment variable and restores it.
class EnvGuard {
public:
    EnvGuard(const char *name, const QString &value);
    ~EnvGuard();
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    QByteArray m_name;
    QByteArray m_old;
    bool m_hadOld;
};

// Points the fixed tool places (/opt/homebrew and the like) at a folder and restores them.
class FixedRootGuard {
public:
    explicit FixedRootGuard(const QString &folder);
    ~FixedRootGuard();

private:
    QString m_old;
};

// A temporary machine for one test: a folder holding home/, data/ and root/; HOME and
// XDG_DATA_HOME point into it (so the default SDK folder is data/Velmora/sdk, on every
// system), the SDK variables are unset and the fixed tool places are looked up under
// root/. Everything is restored when it goes. The test program ends with a failure when
// one of the paths it hands out resolves outside its folder.
class Sandbox {
public:
    Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString data() const { return m_dir.path() + QStringLiteral("/data"); }
    QString root() const { return m_dir.path() + QStringLiteral("/root"); }
    QString sdk() const { return data() + QStringLiteral("/Velmora/sdk"); }

    // What the code under test is handed: the app's data and SDK folders, the fixed root,
    // the home folder of this process and of its children, and the sandbox's own folders.
    QStringList paths() const;
    // The first of paths() that resolves outside path(); none when all are inside.
    std::optional<QString> pathOutside() const;

private:
    QTemporaryDir m_dir;
    EnvGuard m_home;
    EnvGuard m_data;
    EnvGuard m_androidHome;
    EnvGuard m_androidRoot;
    FixedRootGuard m_root;
};

} // namespace TestSupport
