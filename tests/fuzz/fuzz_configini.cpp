// A phone's files as the emulator and the phone creator leave them, on any bytes: the
// input becomes its config.ini and its hardware-qemu.ini.lock, and every reader of them
// runs. None may crash, overflow or read out of bounds; a size is either read or refused,
// and what starting the phone needs is never below the partition it reads.

#include "phones/AvdLocks.h"
#include "sdk/DiskSpace.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QTemporaryDir &folder() {
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir;
}

void write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString avd = folder().path() + QStringLiteral("/Fuzz.avd");
    QDir().mkpath(avd);
    write(avd + QStringLiteral("/config.ini"), bytes);
    write(avd + QStringLiteral("/hardware-qemu.ini.lock"), bytes);

    // Each line's value through the size reader, as config.ini spells a size: a size read
    // is never negative, a size refused always says why.
    for (const QByteArray &line : bytes.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        const Result<qint64> size = DiskSpace::parseSize(QString::fromUtf8(line.mid(equals + 1)));
        if (size ? *size < 0 : !size.error().endsWith(QLatin1Char('.')))
            std::abort();
    }
    const Result<qint64> needed = DiskSpace::phoneStartBytes(avd);
    if (needed ? *needed <= 0 : needed.details().isEmpty())
        std::abort();
    const DiskSpace::Check check = DiskSpace::checkPhoneStart(avd);
    if (check.refusedSize != needed.details() || (!needed && check.enough()) || check.neededBytes <= 0)
        std::abort();
    if (!check.phoneStartSentence(QStringLiteral("Fuzz")).endsWith(QLatin1Char('.')))
        std::abort();

    // The lock's process id: read, never acted on (every owner is unknown here).
    const AvdLocks::Report report = AvdLocks::inspect(avd, [](qint64 pid) {
        if (pid <= 0)
            std::abort();
        return AvdLocks::Owner::Unknown;
    });
    for (const AvdLocks::Lock &lock : report.locks) {
        if (lock.pid && *lock.pid <= 0)
            std::abort();
    }
    return 0;
}
