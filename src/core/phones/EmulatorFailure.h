#pragma once
// Why an emulator run ended badly, read from its own output lines and from how it ended,
// with one plain sentence and the next step for each cause. Pure: no process, no file.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

enum class EmulatorFailureKind {
    None,
    SameAvdRunning,
    MissingSystemImage,
    UnknownAvd,
    DiskFull,
    NoHypervisor,
    WrongArchitecture,
    GraphicsFailed,
    PortBusy,
    MissingLibrary,
    EngineMissing,  // the emulator's engine (qemu-system-…) cannot be launched: a broken install
    Crashed,
    SnapshotFailed,
    Other,
};

// What the user can do next; a view turns the ones it offers into buttons.
enum class EmulatorNextStep {
    None,
    RemoveStaleLockAndStart,  // only when no emulator holds the phone's locks
    InstallSystemImage,
    CreateNewPhone,
    UseSoftwareRenderer,      // start again with the Software renderer (swiftshader_indirect)
    ColdBoot,                 // start again without loading the quick-boot snapshot ("Start with Cold boot")
    ReinstallEmulator,
    StartAgain,               // a new start, on a port chosen afresh
};

// How the emulator's run ended.
struct EmulatorEnd {
    std::optional<int> exitStatus;  // the exit code when it exited
    std::optional<int> signal;      // the signal number when a signal ended it
    bool stopRequested = false;     // the user asked it to stop (Stop, quit, delete)
    bool reachedRunning = false;    // it had booted (state running) before it ended

    // From a wait status as waitpid reports it.
    static EmulatorEnd fromWaitStatus(int waitStatus, bool stopRequested, bool reachedRunning);

    bool operator==(const EmulatorEnd &) const = default;
};

struct EmulatorFailure {
    EmulatorFailureKind kind = EmulatorFailureKind::None;
    // The quick-boot snapshot could not be loaded. A note, not an end: the emulator then
    // cold-boots, so this is set whatever the kind.
    bool snapshotFailed = false;
    // The run loaded its quick-boot snapshot ("Loading snapshot 'default_boot'..."): a
    // failure after it is often the snapshot's, and a cold boot the remedy.
    bool snapshotLoaded = false;

    int lineIndex = -1;  // the telling line in the given lines, -1 when there is none
    QString line;        // that line as printed

    // Figures read from the telling line, where it has them.
    QString phoneName;                 // UnknownAvd, SameAvdRunning, DiskFull
    std::optional<qint64> freeBytes;   // DiskFull
    std::optional<qint64> neededBytes; // DiskFull
    QString imageArchitecture;         // WrongArchitecture: "x86_64", "arm64"
    QString hostArchitecture;          // WrongArchitecture: "aarch64", "x86_64"
    QString library;                   // MissingLibrary
    QString engine;                    // EngineMissing: "qemu-system-aarch64"
    std::optional<int> port;           // PortBusy
    std::optional<int> signal;         // Crashed by a signal
    bool kvm = false;                  // NoHypervisor: the Linux KVM words, not the Mac's
    EmulatorEnd end;                   // how the run ended, as given

    bool isFailure() const { return kind != EmulatorFailureKind::None; }

    // Reads the lines of one run (oldest first, as the runner keeps them) and its end.
    // The most specific cause wins: a line naming a known cause beats a FATAL line, an
    // abort or a signal. A stop the user asked for, and an emulator that shut down on
    // SIGTERM ("terminating on signal 15"), are never failures.
    static EmulatorFailure classify(const QStringList &lines, const EmulatorEnd &end);

    // One sentence for the user; phone is the phone's name as the app knows it (a name
    // read from the line is used only when phone is empty). Empty for None.
    QString sentence(const QString &phone) const;
    // The next step; for SameAvdRunning it is RemoveStaleLockAndStart unless an
    // emulator really holds the phone's locks (AvdLocks::inspect tells).
    EmulatorNextStep nextStep(bool locksHeldByRunningEmulator = false) const;
    // The button title of a step ("Remove the stale lock and start"); empty for None.
    static QString nextStepTitle(EmulatorNextStep step);

    bool operator==(const EmulatorFailure &) const = default;

    Q_DECLARE_TR_FUNCTIONS(EmulatorFailure)

private:
    QString diskSentence(const QString &name) const;
    QString architectureSentence() const;
    QString crashSentence(const QString &name) const;
    QString otherSentence(const QString &name) const;
};
