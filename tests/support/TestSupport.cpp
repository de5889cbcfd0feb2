#include "TestSupport.h"

#include "sdk/AndroidTools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {
// As the application does first thing: writing into a pipe whose reader has gone fails
// with an error instead of ending the process.
const bool g_sigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();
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

static int countEntries(const QString &dir) {
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden).size());
}

int openDescriptorCount() {
    return countEntries(QStringLiteral("/proc/self/fd")) > 0 ? countEntries(QStringLiteral("/proc/self/fd"))
                                                             : countEntries(QStringLiteral("/dev/fd"));
}

int threadCount() {
    return countEntries(QStringLiteral("/proc/self/task"));
}

int zombieChildCount() {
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
    QDir().mkpath(home());
    QDir().mkpath(data());
    QDir().mkpath(root());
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
