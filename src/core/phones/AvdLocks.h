#pragma once
// The lock files an emulator keeps in a phone's .avd folder, and the removal of the ones
// a crashed or killed emulator left behind. The emulator locks a file F by creating F.lock
// (hardware-qemu.ini.lock, userdata-qemu.img.lock, multiinstance.lock, ...) holding its
// process id as decimal text, and removes it when it exits; it holds no file lock on it.
// A lock is stale when the process it names is gone, or when that id now belongs to a
// program that is not an emulator (ids are reused, after a restart above all). Nothing
// is removed while any lock of the folder may belong to a running emulator.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace AvdLocks {

struct Lock {
    QString path;
    std::optional<qint64> pid;  // the process id written in it, when it has one
    bool held = true;           // a live process may own it: it must stay

    bool operator==(const Lock &) const = default;
};

struct Report {
    QList<Lock> locks;

    bool anyHeld() const;
    bool anyStale() const;
};

// Who has a process id now.
enum class Owner {
    Gone,          // no such process
    Emulator,      // an emulator program (emulator, qemu-system-*)
    OtherProgram,  // a process whose program is known and is not an emulator
    Unknown,       // a process whose program cannot be read (another user's, say)
};
using OwnerCheck = std::function<Owner(qint64 pid)>;
// kill with signal 0, then the program's name (Linux /proc/<pid>/comm, macOS proc_name).
Owner ownerOf(qint64 pid);

// The lock files in the folder and in its snapshots/<name>/ folders, judged:
// - with a process id: held while that id is an emulator's or an unknown program's;
// - without one: held unless it is older than a minute (what the emulator itself allows
//   a lock whose owner it cannot tell);
// - a folder or anything else that is not a plain file named *.lock: held, never touched.
Report inspect(const QString &avdFolder, const OwnerCheck &owner = ownerOf,
               const QDateTime &now = QDateTime::currentDateTimeUtc());

struct Removal {
    QStringList removed;  // the stale locks that were deleted
    QStringList held;     // locks a running emulator may own; when any, nothing is removed
    QStringList failed;   // stale locks that could not be deleted ("path: reason")

    bool ok() const { return held.isEmpty() && failed.isEmpty(); }
};

// Removes the stale locks, but only when none of the folder's locks is held. Each lock
// is judged again just before it is deleted, so one an emulator took meanwhile stays.
Removal removeStale(const QString &avdFolder, const OwnerCheck &owner = ownerOf);

} // namespace AvdLocks
