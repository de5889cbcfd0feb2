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

Lock judge(const QString &path, const ProcessAlive &alive, const QDateTime &now) {
    Lock lock{path, std::nullopt, true};
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return lock;  // gone, a folder or a link: not ours to judge
    lock.pid = readPid(path);
    if (lock.pid) {
        lock.held = alive(*lock.pid);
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

bool processAlive(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    return errno != ESRCH;  // EPERM: it exists, it is someone else's
}

Report inspect(const QString &avdFolder, const ProcessAlive &alive, const QDateTime &now) {
    Report report;
    for (const QString &path : lockPaths(avdFolder))
        report.locks << judge(path, alive, now);
    return report;
}

Removal removeStale(const QString &avdFolder, const ProcessAlive &alive) {
    Removal removal;
    const Report report = inspect(avdFolder, alive);
    for (const Lock &lock : report.locks) {
        if (lock.held)
            removal.held << lock.path;
    }
    if (!removal.held.isEmpty())
        return removal;
    for (const Lock &lock : report.locks) {
        if (judge(lock.path, alive, QDateTime::currentDateTimeUtc()).held) {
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
