#include "DiskSpace.h"
#include "DiskSpaceTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <limits>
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
            const quint64 unit = figures.f_frsize ? quint64(figures.f_frsize) : quint64(figures.f_bsize);
            // A figure past what a qint64 holds is at least that much, not a wrapped number.
            quint64 bytes = 0;
            if (__builtin_mul_overflow(quint64(figures.f_bavail), unit, &bytes)
                || bytes > quint64(std::numeric_limits<qint64>::max()))
                return std::numeric_limits<qint64>::max();
            return qint64(bytes);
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

std::optional<qint64> parseSize(const QString &text, bool *tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)(?:\\.(\\d+))?\\s*([KMGT]?)B?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(3).toUpper();
    const int power = unit.isEmpty() ? 0 : int(QStringLiteral("KMGT").indexOf(unit)) + 1;
    const qint64 factor = qint64(1) << (10 * power);
    // The whole part exactly, digit by digit, every step checked: a double would round a
    // large byte count and its conversion back could overflow.
    qint64 whole = 0;
    bool overflow = false;
    for (const QChar c : match.capturedView(1)) {
        const int digit = c.unicode() - u'0';
        if (digit < 0 || digit > 9)
            return std::nullopt;  // a digit of another script
        overflow = overflow || __builtin_mul_overflow(whole, qint64(10), &whole)
                   || __builtin_add_overflow(whole, qint64(digit), &whole);
    }
    qint64 bytes = 0;
    overflow = overflow || __builtin_mul_overflow(whole, factor, &bytes);
    // The fraction is below one unit: its share of a unit fits.
    if (!overflow && match.hasCaptured(2)) {
        bool ok = false;
        const double fraction = (QStringLiteral("0.") + match.captured(2)).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        overflow = __builtin_add_overflow(bytes, qint64(fraction * double(factor)), &bytes);
    }
    if (overflow) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    return bytes;
}

qint64 phoneStartBytes(const QString &avdFolder, QString *refused) {
    qint64 partition = defaultDataPartitionBytes;
    if (refused)
        refused->clear();
    QFile config(avdFolder + QStringLiteral("/config.ini"));
    if (config.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // config.ini files are small; a bounded read keeps a damaged huge file harmless.
        const QString text = QString::fromUtf8(config.read(1 << 20));
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals < 0 || line.left(equals).trimmed() != QLatin1String("disk.dataPartition.size"))
                continue;
            const QString value = line.mid(equals + 1).trimmed();
            bool tooLarge = false;
            const auto size = parseSize(value, &tooLarge);
            // The emulator's margin on top: a size too large for it is refused too.
            qint64 needed = 0;
            if (tooLarge || (size && __builtin_add_overflow(*size, *size / 5, &needed))) {
                if (refused)
                    *refused = value;
                partition = defaultDataPartitionBytes;
                break;
            }
            if (size && *size > 0)
                partition = *size;
        }
    }
    return partition + partition / 5;
}

QString gigabytesText(qint64 bytes) {
    return QString::number(double(bytes) / 1e9, 'f', 1) + QStringLiteral(" GB");
}

QString Check::sentence(const QString &what) const {
    if (!refusedSize.isEmpty())
        return QStringLiteral("The free disk space to %1 cannot be checked: the phone's config.ini gives its data partition "
                              "a size (%2) that is out of range.").arg(what, refusedSize);
    QString text = QStringLiteral("There is not enough free disk space to %1").arg(what);
    if (freeBytes)
        text += QStringLiteral(": %1 free, %2 needed").arg(gigabytesText(*freeBytes), gigabytesText(neededBytes));
    return text + QLatin1Char('.');
}

Check check(const QString &path, qint64 neededBytes) {
    return Check{path, freeBytes(path), neededBytes, QString()};
}

Check checkImageInstall(const QString &sdkRoot) {
    return check(sdkRoot, imageInstallBytes);
}

Check checkPhoneStart(const QString &avdFolder) {
    QString refused;
    const qint64 needed = phoneStartBytes(avdFolder, &refused);
    Check result = check(avdFolder, needed);
    result.refusedSize = refused;
    return result;
}

} // namespace DiskSpace
