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

namespace {

// What a text reads as: its bytes, or none; tooLarge for a size past what a qint64 holds.
struct Reading {
    std::optional<qint64> bytes;
    bool tooLarge = false;
};

Reading readSize(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)(?:\\.(\\d+))?\\s*([KMGT]?)B?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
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
            return {};  // a digit of another script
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
            return {};
        overflow = __builtin_add_overflow(bytes, qint64(fraction * double(factor)), &bytes);
    }
    if (overflow)
        return {std::nullopt, true};
    return {bytes, false};
}

} // namespace

Result<qint64> parseSize(const QString &text) {
    const Reading reading = readSize(text);
    if (reading.bytes)
        return Result<qint64>::success(*reading.bytes);
    if (reading.tooLarge)
        //: %1 is a size as a file gives it, such as 8589934592G
        return Result<qint64>::failure(
            QCoreApplication::translate("DiskSpace", "The size %1 is more bytes than can be counted.").arg(text.trimmed()));
    //: %1 is the text read where a size such as 6G or 800M was expected
    return Result<qint64>::failure(QCoreApplication::translate("DiskSpace", "“%1” is not a size.").arg(text.trimmed()));
}

Result<qint64> phoneStartBytes(const QString &avdFolder) {
    qint64 partition = defaultDataPartitionBytes;
    QFile config(avdFolder + QStringLiteral("/config.ini"));
    if (config.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // config.ini files are small; a bounded read keeps a damaged huge file harmless.
        const QString text = QString::fromUtf8(config.read(1 << 20));
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals < 0 || line.left(equals).trimmed() != QLatin1String("disk.dataPartition.size"))
                continue;
            const QString value = line.mid(equals + 1).trimmed();
            const Reading size = readSize(value);
            // The emulator's margin on top: a size too large for it is refused too.
            qint64 needed = 0;
            if (size.tooLarge || (size.bytes && __builtin_add_overflow(*size.bytes, *size.bytes / 5, &needed))) {
                //: %1 is the size as the phone's file gives it
                return Result<qint64>::failure(
                    QCoreApplication::translate(
                        "DiskSpace", "The phone's config.ini gives its data partition a size (%1) that is out of range.")
                        .arg(value),
                    value);
            }
            if (size.bytes && *size.bytes > 0)
                partition = *size.bytes;
        }
    }
    return Result<qint64>::success(partition + partition / 5);
}

QString gigabytesText(qint64 bytes) {
    //: %1 is a number of gigabytes with one decimal
    return QCoreApplication::translate("DiskSpace", "%1 GB").arg(QString::number(double(bytes) / 1e9, 'f', 1));
}

QString Check::phoneStartSentence(const QString &phone) const {
    //: %1 is the phone's name, %2 the size as its file gives it
    if (!refusedSize.isEmpty())
        return tr("The free disk space to start %1 cannot be checked: the phone's config.ini gives its data partition "
                  "a size (%2) that is out of range.").arg(phone, refusedSize);
    //: %1 is the phone's name, %2 and %3 sizes such as "7.9 GB"
    if (freeBytes)
        return tr("There is not enough free disk space to start %1: %2 free, %3 needed.")
            .arg(phone, gigabytesText(*freeBytes), gigabytesText(neededBytes));
    //: %1 is the phone's name
    return tr("There is not enough free disk space to start %1.").arg(phone);
}

QString Check::imageInstallSentence() const {
    //: %1 and %2 are sizes such as "7.9 GB"
    if (freeBytes)
        return tr("There is not enough free disk space to install this system image: %1 free, %2 needed.")
            .arg(gigabytesText(*freeBytes), gigabytesText(neededBytes));
    return tr("There is not enough free disk space to install this system image.");
}

Check check(const QString &path, qint64 neededBytes) {
    return Check{path, freeBytes(path), neededBytes, QString()};
}

Check checkImageInstall(const QString &sdkRoot) {
    return check(sdkRoot, imageInstallBytes);
}

Check checkPhoneStart(const QString &avdFolder) {
    const Result<qint64> needed = phoneStartBytes(avdFolder);
    Check result = check(avdFolder, needed.valueOr(defaultDataPartitionBytes + defaultDataPartitionBytes / 5));
    result.refusedSize = needed.details();
    return result;
}

} // namespace DiskSpace
