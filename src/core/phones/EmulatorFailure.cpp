#include "EmulatorFailure.h"

#include "sdk/DiskSpace.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <array>
#include <map>
#include <mutex>
#include <csignal>
#include <sys/wait.h>

namespace {

using Kind = EmulatorFailureKind;

// One known cause. Patterns are searched anywhere in a line, never anchored to the level
// prefix: its spelling and width change between emulator versions ("emulator: ERROR:",
// "ERROR   |", "FATAL        |", "PANIC:"), and some ERROR lines became FATAL.
struct Cause {
    Kind kind;
    const char *pattern;
};

// In order of precedence when several causes appear in one run: a phone that cannot
// even be set up beats what follows from it.
const std::array<Cause, 26> &causes() {
    static const std::array<Cause, 26> table{{
        {Kind::UnknownAvd, R"(Unknown AVD name \[)"},
        {Kind::MissingSystemImage, R"(Broken AVD system path)"},
        {Kind::MissingSystemImage, R"(Cannot find AVD system path)"},
        {Kind::WrongArchitecture, R"(CPU Architecture '[^']*' is not supported by the QEMU2 emulator)"},
        {Kind::SameAvdRunning, R"(Running multiple emulators with the same AVD)"},
        {Kind::SameAvdRunning, R"(another emulator instance running with the current AVD)"},
        {Kind::DiskFull, R"(Not enough space to create userdata partition)"},
        {Kind::DiskFull, R"(Not enough disk space to run AVD)"},
        {Kind::DiskFull, R"(No space left on device)"},
        {Kind::DiskFull, R"(\bENOSPC\b)"},
        // "Could not launch '/…/emulator/qemu/darwin-x86_64/qemu-system-aarch64': No such
        // file or directory": the front end is there, the engine it starts is not.
        {Kind::EngineMissing, R"(Could not launch '[^']*qemu[^']*')"},
        {Kind::MissingLibrary, R"(Library not loaded)"},
        {Kind::MissingLibrary, R"(error while loading shared libraries)"},
        {Kind::MissingLibrary, R"(Qt library not found)"},
        {Kind::NoHypervisor, R"(\bHV_(UNSUPPORTED|ERROR|DENIED|BUSY|NO_RESOURCES)\b)"},
        {Kind::NoHypervisor, R"(failed to initialize HVF)"},
        {Kind::NoHypervisor, R"(\bHVF is not (enabled|available))"},
        {Kind::NoHypervisor, R"(emulation currently requires hardware acceleration)"},
        {Kind::NoHypervisor, R"(/dev/kvm.*(missing|not found|permission|denied|no such|cannot|could not|unable))"},
        {Kind::NoHypervisor, R"(Could not access KVM kernel module)"},
        {Kind::PortBusy, R"(\bport \d+ (is )?(already (in use|used|taken)|busy))"},
        // adb's own server prints this for its port 5037; that is not the phone's port.
        {Kind::PortBusy, R"(^(?!.*(smartsocket|5037)).*Address already in use)"},
        {Kind::GraphicsFailed, R"(Could not initialize emulated framebuffer)"},
        {Kind::GraphicsFailed, R"(Failed to initialize GL emulation)"},
        {Kind::GraphicsFailed, R"(OpenGLES emulation failed to initialize)"},
        {Kind::GraphicsFailed, R"(Could not initialize OpenglES emulation)"},
    }};
    return table;
}

int firstRankOf(Kind kind) {
    for (size_t rank = 0; rank < causes().size(); ++rank) {
        if (causes()[rank].kind == kind)
            return int(rank);
    }
    return int(causes().size());
}

const QRegularExpression &regex(const char *pattern) {
    // One compiled expression per pattern, kept for the life of the program; map nodes
    // stay put, so a returned reference survives later insertions.
    static std::mutex mutex;
    static std::map<const char *, QRegularExpression> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.emplace(pattern, QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption)).first;
    return it->second;
}

bool matches(const QString &line, const char *pattern) {
    return regex(pattern).match(line).hasMatch();
}

bool isFatalLine(const QString &line) {
    return matches(line, R"(\bFATAL\s*[|:])");
}

bool isSnapshotFailure(const QString &line) {
    return matches(line, R"(Failed to load snapshot)") || matches(line, R"(Loading snapshot '[^']*' failed)");
}

// A figure in binary megabytes as bytes; none for text that is no number or a number
// no disk has (converting it would overflow).
std::optional<qint64> megabytes(const QString &text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // 2^63 bytes is 2^43 MiB; the comparison is false for NaN too.
    if (!ok || !(value >= 0 && value < 8796093022208.0))
        return std::nullopt;
    return qint64(value * 1024 * 1024);
}

// "Not enough space to create userdata partition. Available: 4189.421875 MB at
// /android-home/Pixel2.avd, need 9830.400000 MB." Front-ends that wrap long lines split
// it, so the figures are looked for in the line and the two after it.
void readDiskFigures(const QStringList &lines, int index, EmulatorFailure &failure) {
    QString text = lines.at(index);
    for (int i = index + 1; i < lines.size() && i <= index + 2; ++i)
        text += QLatin1Char(' ') + lines.at(i);
    static const QRegularExpression figures(
        QStringLiteral(R"(Available:\s*([\d.]+)\s*MB\s+at\s+(.*?),\s*need\s+([\d.]+)\s*MB)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = figures.match(text); match.hasMatch()) {
        // The emulator counts in binary megabytes: it asks 7372.8 MB for a 6 GB partition.
        failure.freeBytes = megabytes(match.captured(1));
        failure.neededBytes = megabytes(match.captured(3));
        static const QRegularExpression avdFolder(QStringLiteral(R"(([^/\\]+)\.avd/?$)"));
        if (const auto name = avdFolder.match(match.captured(2).trimmed()); name.hasMatch())
            failure.phoneName = name.captured(1);
    }
    static const QRegularExpression runAvd(QStringLiteral(R"(to run AVD '([^']*)')"), QRegularExpression::CaseInsensitiveOption);
    if (const auto match = runAvd.match(text); match.hasMatch())
        failure.phoneName = match.captured(1);
}

void readFigures(const QStringList &lines, int index, EmulatorFailure &failure) {
    const QString &line = lines.at(index);
    auto capture = [&line](const char *pattern, int group = 1) {
        const auto match = regex(pattern).match(line);
        return match.hasMatch() ? match.captured(group) : QString();
    };
    switch (failure.kind) {
    case Kind::UnknownAvd:
        failure.phoneName = capture(R"(Unknown AVD name \[([^\]]*)\])");
        break;
    case Kind::SameAvdRunning:
        failure.phoneName = capture(R"(with the current AVD '([^']*)')");
        break;
    case Kind::DiskFull:
        readDiskFigures(lines, index, failure);
        break;
    case Kind::WrongArchitecture:
        failure.imageArchitecture = capture(R"(CPU Architecture '([^']*)')");
        failure.hostArchitecture = capture(R"(QEMU2 emulator on (\S+?) host)");
        break;
    case Kind::MissingLibrary: {
        QString library = capture(R"(Library not loaded:\s*(\S+))");
        if (library.isEmpty())
            library = capture(R"(error while loading shared libraries:\s*([^:\s]+))");
        failure.library = library.section(QLatin1Char('/'), -1);
        break;
    }
    case Kind::EngineMissing:
        failure.engine = capture(R"(Could not launch '([^']*)')").section(QLatin1Char('/'), -1);
        break;
    case Kind::PortBusy: {
        const QString port = capture(R"(\bport (\d+))");
        bool ok = false;
        const int number = port.toInt(&ok);
        if (ok && number > 0 && number <= 65535)
            failure.port = number;
        break;
    }
    case Kind::NoHypervisor:
        // The KVM words often come on the lines after ("Please ensure KVM is properly
        // installed", "CPU acceleration status: ...").
        for (int i = index; i < lines.size() && i <= index + 2; ++i)
            failure.kvm = failure.kvm || matches(lines.at(i), R"(\bKVM\b|/dev/kvm)");
        break;
    default:
        break;
    }
}

QString signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return QStringLiteral("SIGSEGV");
    case SIGABRT: return QStringLiteral("SIGABRT");
    case SIGBUS: return QStringLiteral("SIGBUS");
    case SIGILL: return QStringLiteral("SIGILL");
    case SIGFPE: return QStringLiteral("SIGFPE");
    case SIGKILL: return QStringLiteral("SIGKILL");
    case SIGTRAP: return QStringLiteral("SIGTRAP");
    //: Names a signal without a well-known name: "signal 7".
    default: return QCoreApplication::translate("EmulatorFailure", "signal %1").arg(signal);
    }
}

// Not a failure; only the snapshot note survives.
EmulatorFailure noteOnly(const EmulatorFailure &read, const EmulatorEnd &end) {
    EmulatorFailure none;
    none.snapshotFailed = read.snapshotFailed;
    none.snapshotLoaded = read.snapshotLoaded;
    none.end = end;
    return none;
}

} // namespace

EmulatorEnd EmulatorEnd::fromWaitStatus(int waitStatus, bool stopRequested, bool reachedRunning) {
    EmulatorEnd end;
    if (WIFSIGNALED(waitStatus))
        end.signal = WTERMSIG(waitStatus);
    else
        end.exitStatus = WEXITSTATUS(waitStatus);
    end.stopRequested = stopRequested;
    end.reachedRunning = reachedRunning;
    return end;
}

EmulatorFailure EmulatorFailure::classify(const QStringList &lines, const EmulatorEnd &end) {
    EmulatorFailure failure;
    int causeRank = int(causes().size());
    int fatalIndex = -1;
    int snapshotIndex = -1;
    bool shutDownOnTerm = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (!failure.snapshotLoaded && matches(line, R"(Loading snapshot '[^']*')"))
            failure.snapshotLoaded = true;
        if (isSnapshotFailure(line)) {
            failure.snapshotFailed = true;
            if (snapshotIndex < 0)
                snapshotIndex = i;
            continue;
        }
        if (matches(line, R"(terminating on signal (15|2)\b)"))
            shutDownOnTerm = true;
        for (int rank = 0; rank < int(causes().size()); ++rank) {
            if (!matches(line, causes()[size_t(rank)].pattern))
                continue;
            // Ranked by kind, so within one kind the earliest line tells.
            const int kindRank = firstRankOf(causes()[size_t(rank)].kind);
            if (kindRank < causeRank) {
                causeRank = kindRank;
                failure.lineIndex = i;
            }
            break;
        }
        if (fatalIndex < 0 && isFatalLine(line))
            fatalIndex = i;
    }

    failure.end = end;
    // Was the end a failure at all?
    const bool byTerm = end.signal && (*end.signal == SIGTERM || *end.signal == SIGINT);
    if (end.stopRequested || byTerm)
        return noteOnly(failure, end);
    const bool exitedCleanly = end.exitStatus && *end.exitStatus == 0;
    if (exitedCleanly && (end.reachedRunning || shutDownOnTerm))
        return noteOnly(failure, end);
    if (!end.exitStatus && !end.signal)
        return noteOnly(failure, end);

    if (causeRank < int(causes().size())) {
        failure.kind = causes()[size_t(causeRank)].kind;
        failure.line = lines.at(failure.lineIndex);
        readFigures(lines, failure.lineIndex, failure);
        return failure;
    }
    if (end.signal || fatalIndex >= 0) {
        failure.kind = Kind::Crashed;
        failure.signal = end.signal;
        if (fatalIndex >= 0) {
            failure.lineIndex = fatalIndex;
            failure.line = lines.at(fatalIndex);
        }
        return failure;
    }
    if (snapshotIndex >= 0 && !end.reachedRunning) {
        failure.kind = Kind::SnapshotFailed;
        failure.lineIndex = snapshotIndex;
        failure.line = lines.at(snapshotIndex);
        return failure;
    }
    failure.kind = Kind::Other;
    // The last line that calls itself an error or a panic tells the most.
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (matches(lines.at(i), R"(\b(ERROR|PANIC)\b)")) {
            failure.lineIndex = i;
            failure.line = lines.at(i);
            break;
        }
    }
    return failure;
}

QString EmulatorFailure::sentence(const QString &phone) const {
    //: Stands for the phone's name in the failure sentences when it is not known.
    const QString name = !phone.isEmpty() ? phone : !phoneName.isEmpty() ? phoneName : tr("The phone");
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::SameAvdRunning:
        return tr("%1 is already running in another emulator window.").arg(name);
    case Kind::MissingSystemImage:
        return tr("The Android system image of %1 is not installed.").arg(name);
    case Kind::UnknownAvd:
        return tr("The emulator cannot find a phone called %1: its files may have been moved or deleted.").arg(name);
    case Kind::DiskFull:
        return diskSentence(name);
    case Kind::NoHypervisor:
        if (kvm)
            return tr("The computer's hardware acceleration (KVM) is not available to the emulator.");
        return tr("The Mac's hypervisor is not available to the emulator (another virtual machine program may hold it).");
    case Kind::WrongArchitecture:
        return architectureSentence();
    case Kind::GraphicsFailed:
        return tr("The emulator's graphics failed: try the Software renderer in Start options.");
    case Kind::PortBusy:
        if (port)
            //: %1 is the port number, %2 the phone's name.
            return tr("Another program already uses port %1, which %2 was given. Start it again to use another port.")
                .arg(QString::number(*port), name);
        return tr("Another program already uses the port %1 was given. Start it again to use another port.").arg(name);
    case Kind::MissingLibrary:
        if (!library.isEmpty())
            return tr("The emulator is missing one of its libraries (%1). Reinstall the emulator on the Setup tab.").arg(library);
        return tr("The emulator is missing one of its libraries. Reinstall the emulator on the Setup tab.");
    case Kind::EngineMissing:
        //: %1 is the engine's program name ("qemu-system-aarch64").
        return tr("The emulator install is broken: its engine (%1) cannot be launched. Reinstall the emulator: delete the "
                  "emulator folder in the SDK folder, then install it on the Setup tab.")
            .arg(engine.isEmpty() ? QStringLiteral("qemu-system") : engine);
    case Kind::Crashed:
        return crashSentence(name);
    case Kind::SnapshotFailed:
        return tr("The quick-boot snapshot of %1 could not be loaded: try a cold boot.").arg(name);
    case Kind::Other:
        return otherSentence(name);
    }
    return {};
}

QString EmulatorFailure::diskSentence(const QString &name) const {
    DiskSpace::Check check;
    check.freeBytes = freeBytes;
    check.neededBytes = neededBytes.value_or(0);
    if (!neededBytes)
        check.freeBytes.reset();
    return check.phoneStartSentence(name);
}

QString EmulatorFailure::architectureSentence() const {
    const bool intelImage = imageArchitecture.startsWith(QLatin1String("x86"));
    const bool armHost = hostArchitecture.startsWith(QLatin1String("aarch64")) || hostArchitecture.startsWith(QLatin1String("arm"));
    if (intelImage && armHost)
        return tr("This phone uses an Intel system image, which cannot run on Apple silicon. Create a new phone.");
    if (imageArchitecture.isEmpty())
        return tr("This phone uses a system image for another processor, which this computer's emulator cannot run. "
                  "Create a new phone.");
    //: %1 is the image's processor architecture ("x86_64", "arm64").
    return tr("This phone uses a system image for %1, which this computer's emulator cannot run. Create a new phone.")
        .arg(imageArchitecture);
}

QString EmulatorFailure::crashSentence(const QString &name) const {
    if (signal) {
        const QString how = signalName(*signal);
        //: %1 is the phone's name, %2 the signal ("SIGSEGV").
        if (snapshotFailed)
            return tr("The emulator of %1 crashed (%2). Its quick-boot snapshot could not be loaded: try a cold boot.")
                .arg(name, how);
        if (snapshotLoaded)
            return tr("The emulator of %1 crashed (%2). It had just loaded its quick-boot snapshot: try a cold boot.")
                .arg(name, how);
        return tr("The emulator of %1 crashed (%2).").arg(name, how);
    }
    if (snapshotFailed)
        return tr("The emulator of %1 crashed. Its quick-boot snapshot could not be loaded: try a cold boot.").arg(name);
    if (snapshotLoaded)
        return tr("The emulator of %1 crashed. It had just loaded its quick-boot snapshot: try a cold boot.").arg(name);
    return tr("The emulator of %1 crashed.").arg(name);
}

QString EmulatorFailure::otherSentence(const QString &name) const {
    if (snapshotLoaded && !end.reachedRunning)
        return tr("%1 stopped after loading its quick-boot snapshot, before it finished starting: try a cold boot.").arg(name);
    if (end.reachedRunning)
        return tr("The emulator of %1 stopped unexpectedly.").arg(name);
    if (end.exitStatus && *end.exitStatus == 0)
        return tr("The emulator of %1 quit before it finished starting.").arg(name);
    return tr("%1 did not start cleanly.").arg(name);
}

EmulatorNextStep EmulatorFailure::nextStep(bool locksHeldByRunningEmulator) const {
    switch (kind) {
    case Kind::SameAvdRunning:
        return locksHeldByRunningEmulator ? EmulatorNextStep::None : EmulatorNextStep::RemoveStaleLockAndStart;
    case Kind::MissingSystemImage: return EmulatorNextStep::InstallSystemImage;
    case Kind::UnknownAvd: return EmulatorNextStep::CreateNewPhone;
    case Kind::WrongArchitecture: return EmulatorNextStep::CreateNewPhone;
    case Kind::GraphicsFailed: return EmulatorNextStep::UseSoftwareRenderer;
    case Kind::PortBusy: return EmulatorNextStep::StartAgain;
    case Kind::MissingLibrary: return EmulatorNextStep::ReinstallEmulator;
    case Kind::EngineMissing: return EmulatorNextStep::ReinstallEmulator;
    case Kind::SnapshotFailed: return EmulatorNextStep::ColdBoot;
    case Kind::Crashed:
        return snapshotFailed || snapshotLoaded ? EmulatorNextStep::ColdBoot : EmulatorNextStep::StartAgain;
    case Kind::Other:
        // A run that had booted was not failed by its snapshot.
        return snapshotLoaded && !end.reachedRunning ? EmulatorNextStep::ColdBoot : EmulatorNextStep::StartAgain;
    // Once the disk has room or the hypervisor is free, the same start works.
    case Kind::DiskFull:
    case Kind::NoHypervisor:
        return EmulatorNextStep::StartAgain;
    case Kind::None:
        return EmulatorNextStep::None;
    }
    return EmulatorNextStep::None;
}

QString EmulatorFailure::nextStepTitle(EmulatorNextStep step) {
    switch (step) {
    case EmulatorNextStep::None: return {};
    case EmulatorNextStep::RemoveStaleLockAndStart: return tr("Remove the stale lock and start");
    case EmulatorNextStep::InstallSystemImage: return tr("Install the system image");
    case EmulatorNextStep::CreateNewPhone: return tr("Create a new phone");
    case EmulatorNextStep::UseSoftwareRenderer: return tr("Start with the Software renderer");
    case EmulatorNextStep::ColdBoot: return tr("Start with Cold boot");
    case EmulatorNextStep::ReinstallEmulator: return tr("Reinstall the emulator");
    //: A button that starts the phone once more after a failed run.
    case EmulatorNextStep::StartAgain: return tr("Start again");
    }
    return {};
}
