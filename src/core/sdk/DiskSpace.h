#pragma once
// Free space of the disk that holds a path, and the check "enough for this job?" made
// before a long wait (a system image download, a phone start), with the sentence the user
// reads when it is not. Tests replace the file system call through DiskSpaceTesting.h.

#include "Result.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

struct statvfs;

namespace DiskSpace {

// What one system image install is given: the download and its unpacked copy exist
// side by side until the install ends.
inline constexpr qint64 imageInstallBytes = 2'500'000'000;
// The data partition a phone gets when its config.ini names none (the size the phone
// creator gives new phones).
inline constexpr qint64 defaultDataPartitionBytes = 6LL * 1024 * 1024 * 1024;

// Bytes an unprivileged program may still write on the file system that holds path. A
// path that does not exist yet is measured at its nearest existing parent. None when no
// parent can be measured.
std::optional<qint64> freeBytes(const QString &path);

// A size as config.ini spells it: plain bytes ("6442450944") or a number with a unit
// K/M/G/T, optionally followed by B ("6G", "800M", "2048MB"); binary units. Fails with a
// sentence when the text is not such a size, and with another when it is more bytes than
// a qint64 holds.
Result<qint64> parseSize(const QString &text);

// What starting a phone needs free: its data partition (config.ini
// disk.dataPartition.size, or the default) times 1.2, the margin the emulator itself asks
// for before it creates the partition (it wants 7372.8 MB for a 6 GB partition). A size
// that is not one is passed over for the default. A size whose margin no disk could hold
// is refused: it fails with the sentence that says so, its details the size as written.
Result<qint64> phoneStartBytes(const QString &avdFolder);

// "7.9 GB": bytes in decimal gigabytes with one decimal, as the Finder counts them.
QString gigabytesText(qint64 bytes);

struct Check {
    QString path;                       // where it was measured
    std::optional<qint64> freeBytes;    // none when it could not be measured
    qint64 neededBytes = 0;
    // A size read from the phone's files that is out of range, as written; the need is
    // then unknown (neededBytes holds the default's) and the check is not passed.
    QString refusedSize;

    // True when there is enough, and also when the free space could not be read (then
    // nothing is known and the job is not held back).
    bool enough() const { return refusedSize.isEmpty() && (!freeBytes || *freeBytes >= neededBytes); }
    // "There is not enough free disk space to start Pixel_7: 7.9 GB free, 9.8 GB needed.",
    // or for a refused size "The free disk space to start Pixel_7 cannot be checked: ...".
    QString phoneStartSentence(const QString &phone) const;
    // "There is not enough free disk space to install this system image: ..."; a refused
    // size is a phone's, never an image's.
    QString imageInstallSentence() const;

    bool operator==(const Check &) const = default;

    Q_DECLARE_TR_FUNCTIONS(DiskSpace)
};

Check check(const QString &path, qint64 neededBytes);
// Before a system image install into the SDK at sdkRoot.
Check checkImageInstall(const QString &sdkRoot);
// Before a phone's start: measured at its .avd folder, which holds the data partition.
Check checkPhoneStart(const QString &avdFolder);

} // namespace DiskSpace
