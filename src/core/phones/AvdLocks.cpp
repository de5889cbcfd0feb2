#include "AvdLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#if defined(Q_OS_MACOS)
#include <libproc.h>
#include <sys/param.h>
#endif

namespace AvdLocks {

namespace {

// How long a lock without a readable process id is given before it counts as left behind.
constexpr qint64 ownerlessGraceSeconds = 60;

std::optional<qint64> readPid(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The emulator writes the id and a terminating NUL; a few bytes are all there is.
    const QByteArray head = file.read(32);
    qsizetype digits = 0;
    while (digits < head.size() && head.at(digits) >= '0' && head.at(digits) <= '9')
        ++digits;
    if (digits == 0 || digits > 10)
        return std::nullopt;
    const qint64 pid = head.left(digits).toLongLong();
    if (pid <= 0)
        return std::nullopt;
    return pid;
}

Lock judge(const QString &path, const OwnerCheck &owner, const QDateTime &now) {
    Lock lock{path, std::nullopt, true};
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return lock;  // gone, a folder or a link: not ours to judge
    lock.pid = readPid(path);
    if (lock.pid) {
        const Owner who = owner(*lock.pid);
        lock.held = who == Owner::Emulator || who == Owner::Unknown;
    } else {
        const QDateTime modified = QFileInfo(path).lastModified().toUTC();
        lock.held = !modified.isValid() || modified.secsTo(now) < ownerlessGraceSeconds;
    }
    return lock;
}

QStringList lockPaths(const QString &avdFolder) {
    QStringList paths;
    const QStringList pattern{QStringLiteral("*.lock")};
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QDir top(avdFolder);
    for (const QString &name : top.entryList(pattern, filters, QDir::Name))
        paths << top.filePath(name);
    QDir snapshots(top.filePath(QStringLiteral("snapshots")));
    for (const QFileInfo &snapshot : snapshots.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        QDir folder(snapshot.absoluteFilePath());
        for (const QString &name : folder.entryList(pattern, filters, QDir::Name))
            paths << folder.filePath(name);
    }
    return paths;
}

} // namespace

bool Report::anyHeld() const {
    return std::any_of(locks.begin(), locks.end(), [](const Lock &lock) { return lock.held; });
}

bool Report::anyStale() const {
    return std::any_of(locks.begin(), locks.end(), [](const Lock &lock) { return !lock.held; });
}

Owner ownerOf(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return Owner::Gone;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return Owner::Gone;
    QString name;
#if defined(Q_OS_MACOS)
    char buffer[2 * MAXCOMLEN + 1] = {};
    if (::proc_name(int(pid), buffer, sizeof buffer) > 0)
        name = QString::fromLocal8Bit(buffer);
#else
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        name = QString::fromLocal8Bit(comm.read(64)).trimmed();
#endif
    if (name.isEmpty())
        return Owner::Unknown;
    // The emulator front program and its engine ("qemu-system-aarch64", cut to
    // "qemu-system-aar" in Linux's 15 characters; "qemu-system-aarch64-headless").
    if (name.startsWith(QLatin1String("emulator")) || name.startsWith(QLatin1String("qemu-system")))
        return Owner::Emulator;
    return Owner::OtherProgram;
}

Report inspect(const QString &avdFolder, const OwnerCheck &owner, const QDateTime &now) {
    Report report;
    for (const QString &path : lockPaths(avdFolder))
        report.locks << judge(path, owner, now);
    return report;
}

Removal removeStale(const QString &avdFolder, const OwnerCheck &owner) {
    Removal removal;
    const Report report = inspect(avdFolder, owner);
    for (const Lock &lock : report.locks) {
        if (lock.held)
            removal.held << lock.path;
    }
    if (!removal.held.isEmpty())
        return removal;
    for (const Lock &lock : report.locks) {
        if (judge(lock.path, owner, QDateTime::currentDateTimeUtc()).held) {
            removal.held << lock.path;
            continue;
        }
        if (::unlink(QFile::encodeName(lock.path).constData()) == 0 || errno == ENOENT)
            removal.removed << lock.path;
        else
            removal.failed << lock.path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    return removal;
}

} // namespace AvdLocks
