#include "DiskSpace.h"
#include "DiskSpaceTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <mutex>
#include <sys/statvfs.h>

namespace DiskSpace {

namespace {

std::mutex statvfsMutex;
StatvfsFunction statvfsOverride;

int callStatvfs(const QByteArray &path, struct statvfs *out) {
    StatvfsFunction function;
    {
        std::lock_guard lock(statvfsMutex);
        function = statvfsOverride;
    }
    if (function)
        return function(path.constData(), out);
    return ::statvfs(path.constData(), out);
}

} // namespace

void setStatvfsForTesting(StatvfsFunction function) {
    std::lock_guard lock(statvfsMutex);
    statvfsOverride = std::move(function);
}

std::optional<qint64> freeBytes(const QString &path) {
    if (path.isEmpty())
        return std::nullopt;
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (;;) {
        struct statvfs figures {};
        errno = 0;
        if (callStatvfs(QFile::encodeName(current), &figures) == 0) {
            const qint64 unit = figures.f_frsize ? qint64(figures.f_frsize) : qint64(figures.f_bsize);
            return qint64(figures.f_bavail) * unit;
        }
        // Only a missing part of the path sends the question up to the parent; any
        // other error (no permission, an I/O error) leaves the space unknown.
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        const QString parent = QFileInfo(current).path();
        if (parent == current || parent.isEmpty())
            return std::nullopt;
        current = parent;
    }
}

std::optional<qint64> parseSize(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)\\s*([KMGT]?)B?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = match.captured(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    const int power = unit.isEmpty() ? 0 : int(QStringLiteral("KMGT").indexOf(unit)) + 1;
    double factor = 1;
    for (int i = 0; i < power; ++i)
        factor *= 1024.0;
    const double bytes = number * factor;
    if (bytes > 9.0e18)
        return std::nullopt;
    return qint64(bytes);
}

qint64 phoneStartBytes(const QString &avdFolder) {
    qint64 partition = defaultDataPartitionBytes;
    QFile config(avdFolder + QStringLiteral("/config.ini"));
    if (config.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // config.ini files are small; a bounded read keeps a damaged huge file harmless.
        const QString text = QString::fromUtf8(config.read(1 << 20));
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals < 0 || line.left(equals).trimmed() != QLatin1String("disk.dataPartition.size"))
                continue;
            if (const auto size = parseSize(line.mid(equals + 1)); size && *size > 0)
                partition = *size;
        }
    }
    return partition + partition / 5;
}

QString gigabytesText(qint64 bytes) {
    return QString::number(double(bytes) / 1e9, 'f', 1) + QStringLiteral(" GB");
}

QString Check::sentence(const QString &what) const {
    QString text = QStringLiteral("There is not enough free disk space to %1").arg(what);
    if (freeBytes)
        text += QStringLiteral(": %1 free, %2 needed").arg(gigabytesText(*freeBytes), gigabytesText(neededBytes));
    return text + QLatin1Char('.');
}

Check check(const QString &path, qint64 neededBytes) {
    return Check{path, freeBytes(path), neededBytes};
}

Check checkImageInstall(const QString &sdkRoot) {
    return check(sdkRoot, imageInstallBytes);
}

Check checkPhoneStart(const QString &avdFolder) {
    return check(avdFolder, phoneStartBytes(avdFolder));
}

} // namespace DiskSpace
