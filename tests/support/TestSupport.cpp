#include "TestSupport.h"

#include "sdk/AndroidTools.h"
#include "sdk/DiskSpace.h"
#include "LeakSuppressions.h"
#include "sdk/DiskSpaceTesting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <sys/statvfs.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#if defined(Q_OS_MACOS)
#include <mach/mach.h>
#include <sys/proc.h>
#include <sys/sysctl.h>
#endif

namespace {
// As the application does first thing: writing into a pipe whose reader has gone fails
// with an error instead of ending the process.
const bool g_sigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

[[noreturn]] void fatal(const QString &text) {
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(text));
    std::fflush(stderr);
    std::_Exit(4);
}

// The folders every test program starts in, made before main() runs: HOME, the XDG
// folders and the app's data folder point into one temporary folder, the SDK variables
// are unset and the fixed tool places are looked up under it. A test that sets up
// nothing of its own therefore still reaches no real user folder, on any system.
struct ProgramSandbox {
    ProgramSandbox() {
        // TMPDIR may name a folder that does not exist yet (the suite gives every test one
        // whose name holds a space and non-ASCII letters).
        // Qt answers an empty temporary path for a TMPDIR that does not exist.
        if (const QString tmp = qEnvironmentVariable("TMPDIR"); !tmp.isEmpty())
            QDir().mkpath(tmp);
        dir.emplace(QDir::tempPath() + QStringLiteral("/velmora-test-XXXXXX"));
        if (!dir->isValid())
            fatal(QStringLiteral("cannot make the test program's sandbox under %1").arg(QDir::tempPath()));
        for (const char *sub : {"home", "data", "config", "cache", "root"})
            QDir().mkpath(dir->path() + QLatin1Char('/') + QLatin1String(sub));
        qputenv("HOME", QFile::encodeName(dir->path() + QStringLiteral("/home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->path() + QStringLiteral("/config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir->path() + QStringLiteral("/cache")));
        // The user's runtime folder too (the one-copy lock and socket go there), closed to
        // others as the system makes it.
        const QString runtime = dir->path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qunsetenv("ANDROID_HOME");
        qunsetenv("ANDROID_SDK_ROOT");
        qunsetenv("ANDROID_USER_HOME");
        qunsetenv("ANDROID_AVD_HOME");
        qunsetenv("ANDROID_EMULATOR_HOME");
        AndroidTools::setFixedRoot(dir->path() + QStringLiteral("/root"));
        // The app's data folder follows XDG_DATA_HOME on every system, as it does on Linux,
        // so the tests' own folder wins on a Mac too, where the platform ignores it. A test
        // that unsets it lands in this program's folder, never in the user's.
        installDataRoot();
        TestSupport::giveDisksRoom();
    }
    void installDataRoot() const {
        const QString fallback = dir->path() + QStringLiteral("/data");
        AndroidTools::setDataRootProvider([fallback] {
            const QString data = qEnvironmentVariable("XDG_DATA_HOME");
            return data.isEmpty() ? fallback : data;
        });
    }
    std::optional<QTemporaryDir> dir;
};

ProgramSandbox &programSandbox() {
    static ProgramSandbox box;
    return box;
}
const bool g_programSandboxMade = [] {
    programSandbox();
    return true;
}();

} // namespace

namespace TestSupport {

void giveDisksRoom() {
    // Whatever the machine's own disk holds, a test that starts a phone or installs an image
    // is not asked about free space unless it says how full the disk is itself.
    DiskSpace::setStatvfsForTesting([](const char *path, struct statvfs *out) {
        const int rc = ::statvfs(path, out);
        if (rc == 0) {
            const unsigned long unit = out->f_frsize ? out->f_frsize : out->f_bsize;
            out->f_bavail = fsblkcnt_t((1ULL << 40) / (unit ? unit : 4096));  // 1 TiB
        }
        return rc;
    });
}

PlatformDataRoot::PlatformDataRoot() {
    AndroidTools::setDataRootProvider(nullptr);
}

PlatformDataRoot::~PlatformDataRoot() {
    programSandbox().installDataRoot();
}

} // namespace TestSupport

namespace {

// The path with every symbolic link of its existing part resolved: the longest leading
// part that exists is made canonical, and the rest is appended as written.
QString resolved(const QString &path) {
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QStringList rest;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            break;
        rest.prepend(QFileInfo(existing).fileName());
        existing = parent;
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    for (const QString &part : rest)
        canonical += QLatin1Char('/') + part;
    return QDir::cleanPath(canonical);
}
} // namespace

namespace TestSupport {

void detail::watchdogFired(int timeoutMs) {
    std::fprintf(stderr, "FAIL: an awaited task did not finish within %d ms\n", timeoutMs);
    std::fflush(stderr);
    std::_Exit(3);
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        spin(20);
    }
    return true;
}

QString writeScript(const QString &dir, const QString &name, const QString &body, bool executable) {
    const QString path = dir + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(body.toUtf8());
    f.close();
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable)
        perms |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    f.setPermissions(perms);
    return path;
}

QString programSandboxPath() {
    return programSandbox().dir->path();
}

bool isInside(const QString &path, const QString &folder) {
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString p = resolved(path);
    const QString f = resolved(folder);
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

static int countEntries(const QString &dir) {
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden).size());
}

// Asks every descriptor number up to the process's limit (at most 65536: descriptors are
// handed out lowest first, so no test comes near it); works the same on every POSIX system.
int openDescriptorCount() {
    struct rlimit limit {};
    rlim_t highest = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        highest = limit.rlim_cur;
    highest = std::min<rlim_t>(highest, 65536);
    int open = 0;
    for (int fd = 0; fd < int(highest); ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            ++open;
    }
    return open;
}

int threadCount() {
#if defined(Q_OS_MACOS)
    thread_act_array_t threads = nullptr;
    mach_msg_type_number_t count = 0;
    if (task_threads(mach_task_self(), &threads, &count) != KERN_SUCCESS)
        fatal(QStringLiteral("the kernel did not list this process's threads"));
    for (mach_msg_type_number_t i = 0; i < count; ++i)
        mach_port_deallocate(mach_task_self(), threads[i]);
    vm_deallocate(mach_task_self(), vm_address_t(threads), vm_size_t(count * sizeof(thread_act_t)));
    return int(count);
#else
    const int count = countEntries(QStringLiteral("/proc/self/task"));
    // Never a silent zero: a check that compares two zeros would pass whatever leaked.
    if (count <= 0)
        fatal(QStringLiteral("threads cannot be counted here: /proc/self/task is not readable"));
    return count;
#endif
}

#if defined(Q_OS_MACOS)
int zombieChildCount() {
    int mib[4] = {CTL_KERN, KERN_PROC, KERN_PROC_ALL, 0};
    size_t size = 0;
    if (::sysctl(mib, 3, nullptr, &size, nullptr, 0) != 0)
        fatal(QStringLiteral("the kernel did not list the processes"));
    // Room for processes started between the two calls.
    size += size / 4;
    std::vector<struct kinfo_proc> procs(size / sizeof(struct kinfo_proc) + 1);
    size = procs.size() * sizeof(struct kinfo_proc);
    if (::sysctl(mib, 3, procs.data(), &size, nullptr, 0) != 0)
        fatal(QStringLiteral("the kernel did not list the processes"));
    const pid_t self = ::getpid();
    int zombies = 0;
    for (size_t i = 0; i < size / sizeof(struct kinfo_proc); ++i) {
        if (procs[i].kp_eproc.e_ppid == self && procs[i].kp_proc.p_stat == SZOMB)
            ++zombies;
    }
    return zombies;
}
#else
int zombieChildCount() {
    if (!QFileInfo(QStringLiteral("/proc/self/stat")).isReadable())
        fatal(QStringLiteral("children cannot be counted here: /proc is not readable"));
    const QString self = QString::number(QCoreApplication::applicationPid());
    int zombies = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool ok = false;
        pid.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        if (close < 0)
            continue;
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields[0] == QLatin1String("Z") && fields[1] == self)
            ++zombies;
    }
    return zombies;
}
#endif

EnvGuard::EnvGuard(const char *name, const QString &value) : m_name(name) {
    m_hadOld = qEnvironmentVariableIsSet(name);
    m_old = qgetenv(name);
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
}

EnvGuard::~EnvGuard() {
    if (m_hadOld)
        qputenv(m_name.constData(), m_old);
    else
        qunsetenv(m_name.constData());
}

FixedRootGuard::FixedRootGuard(const QString &folder) : m_old(AndroidTools::fixedRoot()) {
    AndroidTools::setFixedRoot(folder);
}

FixedRootGuard::~FixedRootGuard() {
    AndroidTools::setFixedRoot(m_old);
}

Sandbox::Sandbox()
    : m_home("HOME", home()), m_data("XDG_DATA_HOME", data()), m_androidHome("ANDROID_HOME", QString()),
      m_androidRoot("ANDROID_SDK_ROOT", QString()), m_root(root()) {
    if (!m_dir.isValid())
        fatal(QStringLiteral("cannot make a sandbox under %1").arg(QDir::tempPath()));
    QDir().mkpath(home());
    QDir().mkpath(data());
    QDir().mkpath(root());
    if (const std::optional<QString> outside = pathOutside())
        fatal(QStringLiteral("a sandbox path resolves outside %1: %2").arg(path(), *outside));
    // The machine's phones start on the program's own ports, as do stores made from now on.
    emulatorPortBase();
}

QStringList Sandbox::paths() const {
    const QMap<QString, QString> env = AndroidTools::environment();
    return {AndroidTools::appSupportDir(), AndroidTools::sdkRoot(), AndroidTools::fixedRoot(), QDir::homePath(),
            env.value(QStringLiteral("HOME")), env.value(QStringLiteral("ANDROID_HOME")), sdk(), home(), data(), root()};
}

std::optional<QString> Sandbox::pathOutside() const {
    for (const QString &p : paths()) {
        if (!isInside(p, path()))
            return p.isEmpty() ? QStringLiteral("(an empty path)") : p;
    }
    return std::nullopt;
}

QStringList treeListing(const QString &dir) {
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(dir);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = base.relativeFilePath(path);
        if (info.isSymLink()) {
            entry += QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha1);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(&f);
            entry += QStringLiteral(" %1 %2").arg(info.size()).arg(QString::fromLatin1(hash.result().toHex()));
        }
        entries.append(entry);
    }
    entries.sort();
    return entries;
}

} // namespace TestSupport
