// Reading why an emulator run ended: real outputs collected from public reports (the
// fixtures in tests/data/emulator-failures say where each comes from), the rules of how a
// run ended, and the fake emulator replaying a fixture as the real one ended.

#include "FakeSdk.h"
#include "phones/EmulatorFailure.h"
#include "phones/EmulatorProcess.h"
#include "phones/NewPhoneChoices.h"
#include "phones/PhoneName.h"
#include "phones/StartOptions.h"
#include "sdk/AndroidTools.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTranslator>

#include <functional>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(EmulatorFailureKind)
Q_DECLARE_METATYPE(EmulatorNextStep)

namespace {

struct Fixture {
    QStringList lines;
    EmulatorEnd end;
};

QString fixturePath(const QString &name) {
    return QStringLiteral(VELMORA_TESTDATA_DIR "/emulator-failures/") + name;
}

// The lines after the leading "# " block, and the end its "# end:" line names.
Fixture loadFixture(const QString &name) {
    Fixture fixture;
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fixture;
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    qsizetype body = 0;
    while (body < lines.size() && lines.at(body).startsWith(QLatin1String("# "))) {
        const QString &line = lines.at(body);
        if (line.startsWith(QLatin1String("# end:"))) {
            const QStringList words = line.mid(6).trimmed().split(QLatin1Char(' '));
            if (words.value(0) == QLatin1String("exit"))
                fixture.end.exitStatus = words.value(1).toInt();
            else if (words.value(0) == QLatin1String("signal"))
                fixture.end.signal = words.value(1).toInt();
            else if (words.value(0) == QLatin1String("running")) {
                fixture.end.exitStatus = 0;
                fixture.end.reachedRunning = true;
            }
        }
        ++body;
    }
    fixture.lines = lines.mid(body);
    return fixture;
}

// Gives every text it is asked for back marked with its context ("[EmulatorFailure] ..."),
// so a test sees which texts went through translation, under which context, and whether a
// sentence went as one whole text or as pieces glued after translation.
class MarkingTranslator final : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override {
        return QStringLiteral("[%1] %2").arg(QString::fromLatin1(context), QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class TestEmulatorFailure final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void realOutputs_data();
    void realOutputs();
    void endRules_data();
    void endRules();
    void messageNotPrefix_data();
    void messageNotPrefix();
    void figures();
    void nextSteps();
    void everyFailedStartOffersAStart_data();
    void everyFailedStartOffersAStart();
    void waitStatus();
    void snapshotNoteWhileRunning();
    void textsAreTranslatedWhole();
    void fakeReplaysFixtures_data();
    void fakeReplaysFixtures();
};

void TestEmulatorFailure::realOutputs_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<EmulatorFailureKind>("kind");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("tellingLine");  // a part of the line the details scroll to
    QTest::addColumn<bool>("snapshotNote");

    using K = EmulatorFailureKind;
    const QString pixel = QStringLiteral("Pixel_7");
    const QString same = QStringLiteral("Pixel_7 is already running in another emulator window.");
    QTest::newRow("same AVD, split ERROR lines") << "same-avd-1.txt" << pixel << K::SameAvdRunning << same << "Running multiple" << false;
    QTest::newRow("same AVD, old prefix") << "same-avd-2.txt" << pixel << K::SameAvdRunning << same << "Running multiple" << false;
    QTest::newRow("same AVD, older wording, name from the line") << "same-avd-3.txt" << QString() << K::SameAvdRunning
        << "Nexus5API25 is already running in another emulator window." << "another emulator instance" << false;

    const QString image = QStringLiteral("The Android system image of Pixel_7 is not installed.");
    QTest::newRow("broken system path, Windows") << "missing-image-1.txt" << pixel << K::MissingSystemImage << image << "Broken AVD" << false;
    QTest::newRow("cannot find system path, wide column") << "missing-image-2.txt" << pixel << K::MissingSystemImage << image << "Cannot find AVD system path" << false;
    QTest::newRow("broken system path, CI") << "missing-image-3.txt" << pixel << K::MissingSystemImage << image << "Broken AVD" << false;

    QTest::newRow("unknown AVD") << "unknown-avd-1.txt" << QString() << K::UnknownAvd
        << "The emulator cannot find a phone called tmp1: its files may have been moved or deleted." << "Unknown AVD name [tmp1]" << false;
    QTest::newRow("unknown AVD behind a front-end prefix") << "unknown-avd-2.txt" << pixel << K::UnknownAvd
        << "The emulator cannot find a phone called Pixel_7: its files may have been moved or deleted." << "Unknown AVD name [Nexus]" << false;

    QTest::newRow("disk full with figures") << "disk-full-1.txt" << QString() << K::DiskFull
        << "There is not enough free disk space to start Pixel2: 4.4 GB free, 10.3 GB needed." << "Not enough space" << false;
    QTest::newRow("disk full as a FATAL line") << "disk-full-2.txt" << pixel << K::DiskFull
        << "There is not enough free disk space to start Pixel_7: 6.6 GB free, 7.7 GB needed." << "FATAL" << false;
    QTest::newRow("disk full wrapped over three lines") << "disk-full-3.txt" << QString() << K::DiskFull
        << "There is not enough free disk space to start flutter_emulator: 4.1 GB free, 7.7 GB needed." << "Not enough space" << false;
    QTest::newRow("disk full without figures") << "disk-full-4.txt" << QString() << K::DiskFull
        << "There is not enough free disk space to start samsung_galaxy_s6_8.0." << "Not enough disk space" << false;

    const QString mac = QStringLiteral("The Mac's hypervisor is not available to the emulator (another virtual machine program may hold it).");
    const QString kvm = QStringLiteral("The computer's hardware acceleration (KVM) is not available to the emulator.");
    QTest::newRow("HV_UNSUPPORTED, then an abort") << "no-hypervisor-1.txt" << pixel << K::NoHypervisor << mac << "HV_UNSUPPORTED" << false;
    QTest::newRow("HV_ERROR, then SIGKILL") << "no-hypervisor-2.txt" << pixel << K::NoHypervisor << mac << "HV_ERROR" << false;
    QTest::newRow("no KVM, x86_64") << "no-hypervisor-3.txt" << pixel << K::NoHypervisor << kvm << "requires hardware acceleration" << false;
    QTest::newRow("no /dev/kvm") << "no-hypervisor-4.txt" << pixel << K::NoHypervisor << kvm << "requires hardware acceleration" << false;

    const QString arm = QStringLiteral("This phone uses a system image for arm64, which this computer's emulator cannot run. Create a new phone.");
    QTest::newRow("arm64 image on an Intel host") << "wrong-arch-1.txt" << pixel << K::WrongArchitecture << arm << "CPU Architecture 'arm64'" << false;
    QTest::newRow("wrong architecture before the banner") << "wrong-arch-2.txt" << pixel << K::WrongArchitecture << arm << "PANIC" << false;
    QTest::newRow("Intel image on Apple silicon") << "wrong-arch-3.txt" << pixel << K::WrongArchitecture
        << "This phone uses an Intel system image, which cannot run on Apple silicon. Create a new phone." << "'x86_64'" << false;

    const QString graphics = QStringLiteral("The emulator's graphics failed: try the Software renderer in Start options.");
    QTest::newRow("framebuffer, GLES context") << "graphics-1.txt" << pixel << K::GraphicsFailed << graphics << "emulated framebuffer" << false;
    QTest::newRow("OpenglES emulation, old prefix") << "graphics-2.txt" << pixel << K::GraphicsFailed << graphics << "OpenglES" << false;
    QTest::newRow("OpenglES emulation, verbose") << "graphics-3.txt" << pixel << K::GraphicsFailed << graphics << "OpenglES" << false;

    QTest::newRow("console port taken") << "port-busy-1.txt" << pixel << K::PortBusy
        << "Another program already uses port 5554, which Pixel_7 was given. Start it again to use another port." << "5554" << false;

    QTest::newRow("Qt library not loaded, then an abort") << "missing-library-1.txt" << pixel << K::MissingLibrary
        << "The emulator is missing one of its libraries (libQt5CoreAndroidEmu.5.dylib). Reinstall the emulator on the Setup tab."
        << "Library not loaded" << false;
    QTest::newRow("shared library missing on Linux") << "missing-library-2.txt" << pixel << K::MissingLibrary
        << "The emulator is missing one of its libraries (libpulse.so.0). Reinstall the emulator on the Setup tab."
        << "libpulse" << false;

    QTest::newRow("segmentation fault after the checks") << "crashed-1.txt" << pixel << K::Crashed
        << "The emulator of Pixel_7 crashed (SIGSEGV)." << QString() << false;
    QTest::newRow("segmentation fault after a Qt warning") << "crashed-2.txt" << pixel << K::Crashed
        << "The emulator of Pixel_7 crashed (SIGSEGV)." << QString() << false;

    QTest::newRow("snapshot not loaded, cold boot goes on") << "snapshot-1.txt" << pixel << K::None << QString() << QString() << true;
    QTest::newRow("snapshot not loaded, then a crash") << "snapshot-2.txt" << pixel << K::Crashed
        << "The emulator of Pixel_7 crashed (SIGSEGV). Its quick-boot snapshot could not be loaded: try a cold boot." << QString() << true;

    QTest::newRow("shut down on SIGTERM") << "clean-stop.txt" << pixel << K::None << QString() << QString() << false;
}

void TestEmulatorFailure::realOutputs() {
    QFETCH(QString, fixture);
    QFETCH(QString, phone);
    QFETCH(EmulatorFailureKind, kind);
    QFETCH(QString, sentence);
    QFETCH(QString, tellingLine);
    QFETCH(bool, snapshotNote);

    const Fixture run = loadFixture(fixture);
    QVERIFY2(!run.lines.isEmpty(), qPrintable(fixture));
    QVERIFY(run.end.exitStatus || run.end.signal);
    const EmulatorFailure failure = EmulatorFailure::classify(run.lines, run.end);
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.sentence(phone), sentence);
    QCOMPARE(failure.snapshotFailed, snapshotNote);
    if (!tellingLine.isEmpty()) {
        QVERIFY(failure.lineIndex >= 0);
        QCOMPARE(failure.line, run.lines.at(failure.lineIndex));
        QVERIFY2(failure.line.contains(tellingLine), qPrintable(failure.line));
    }
}

void TestEmulatorFailure::endRules_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<std::optional<int>>("exitStatus");
    QTest::addColumn<std::optional<int>>("signal");
    QTest::addColumn<bool>("stopRequested");
    QTest::addColumn<bool>("reachedRunning");
    QTest::addColumn<EmulatorFailureKind>("kind");
    QTest::addColumn<QString>("sentence");

    using K = EmulatorFailureKind;
    const QStringList fatal{QStringLiteral("FATAL        | Something the app has never heard of")};
    const QStringList hvf{QStringLiteral("HVF error: HV_UNSUPPORTED")};
    const QStringList plain{QStringLiteral("INFO         | Android emulator version 35.3.11.0 (build_id 12836668) (CL:N/A)")};
    const std::optional<int> none;
    const QString mac = QStringLiteral("The Mac's hypervisor is not available to the emulator (another virtual machine program may hold it).");
    QTest::newRow("non-zero exit after running, no clue") << plain << std::optional<int>(1) << none << false << true << K::Other
        << QStringLiteral("The emulator of Pixel_7 stopped unexpectedly.");
    QTest::newRow("the user's stop, even after a FATAL line") << fatal << std::optional<int>(1) << none << true << true << K::None << QString();
    QTest::newRow("the user's stop, killed by SIGKILL") << hvf << none << std::optional<int>(SIGKILL) << true << false << K::None << QString();
    QTest::newRow("SIGTERM from elsewhere") << plain << none << std::optional<int>(SIGTERM) << false << true << K::None << QString();
    QTest::newRow("clean exit after running") << plain << std::optional<int>(0) << none << false << true << K::None << QString();
    QTest::newRow("exit 0 before it finished starting") << plain << std::optional<int>(0) << none << false << false << K::Other << QStringLiteral("The emulator of Pixel_7 quit before it finished starting.");
    QTest::newRow("non-zero exit without a clue") << plain << std::optional<int>(1) << none << false << false << K::Other << QStringLiteral("Pixel_7 did not start cleanly.");
    QTest::newRow("FATAL line alone") << fatal << std::optional<int>(1) << none << false << false << K::Crashed << QStringLiteral("The emulator of Pixel_7 crashed.");
    QTest::newRow("signal alone") << plain << none << std::optional<int>(SIGABRT) << false << true << K::Crashed << QStringLiteral("The emulator of Pixel_7 crashed (SIGABRT).");
    QTest::newRow("known cause beats SIGKILL") << hvf << none << std::optional<int>(SIGKILL) << false << false << K::NoHypervisor << mac;
    QTest::newRow("known cause beats a FATAL line") << (hvf + fatal) << std::optional<int>(1) << none << false << false << K::NoHypervisor << mac;
    QTest::newRow("disk ok line is not a failure cause") << QStringList{QStringLiteral(
        "INFO    |      Ok: Disk space requirements to run avd: `Pixel_7` are met")} << std::optional<int>(1) << none << false << false << K::Other << QStringLiteral("Pixel_7 did not start cleanly.");
    QTest::newRow("adb's own port is not the phone's") << QStringList{QStringLiteral(
        "error: could not install *smartsocket* listener: Address already in use")} << std::optional<int>(1) << none << false << false << K::Other << QStringLiteral("Pixel_7 did not start cleanly.");
    QTest::newRow("the phone cannot be set up beats the graphics") << QStringList{
        QStringLiteral("ERROR   | Could not initialize emulated framebuffer"),
        QStringLiteral("PANIC: Unknown AVD name [Old], use -list-avds to see valid list.")}
        << std::optional<int>(1) << none << false << false << K::UnknownAvd << QStringLiteral("The emulator cannot find a phone called Pixel_7: its files may have been moved or deleted.");
}

void TestEmulatorFailure::endRules() {
    QFETCH(QStringList, lines);
    QFETCH(std::optional<int>, exitStatus);
    QFETCH(std::optional<int>, signal);
    QFETCH(bool, stopRequested);
    QFETCH(bool, reachedRunning);
    QFETCH(EmulatorFailureKind, kind);

    QFETCH(QString, sentence);

    const EmulatorFailure failure = EmulatorFailure::classify(lines, EmulatorEnd{exitStatus, signal, stopRequested, reachedRunning});
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.isFailure(), kind != EmulatorFailureKind::None);
    QCOMPARE(failure.sentence(QStringLiteral("Pixel_7")), sentence);
}

void TestEmulatorFailure::messageNotPrefix_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<EmulatorFailureKind>("kind");
    const QString disk = QStringLiteral("Not enough space to create userdata partition. Available: 1000.0 MB at /x/P.avd, need 7372.8 MB.");
    const QStringList prefixes{QStringLiteral("emulator: ERROR: "), QStringLiteral("ERROR   | "), QStringLiteral("ERROR        | "),
                               QStringLiteral("FATAL        | "), QStringLiteral("PANIC: "), QString()};
    for (const QString &prefix : prefixes) {
        QTest::addRow("disk, '%s'", qPrintable(prefix)) << prefix + disk << EmulatorFailureKind::DiskFull;
        QTest::addRow("arch, '%s'", qPrintable(prefix))
            << prefix + QStringLiteral("Avd's CPU Architecture 'x86_64' is not supported by the QEMU2 emulator on aarch64 host.")
            << EmulatorFailureKind::WrongArchitecture;
    }
}

void TestEmulatorFailure::messageNotPrefix() {
    QFETCH(QString, line);
    QFETCH(EmulatorFailureKind, kind);
    const EmulatorFailure failure = EmulatorFailure::classify({QStringLiteral("INFO | start"), line}, EmulatorEnd{1, {}, false, false});
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.lineIndex, 1);
}

void TestEmulatorFailure::figures() {
    const Fixture disk = loadFixture(QStringLiteral("disk-full-1.txt"));
    const EmulatorFailure full = EmulatorFailure::classify(disk.lines, disk.end);
    QCOMPARE(full.freeBytes, std::optional<qint64>(qint64(4189.421875 * 1024 * 1024)));
    QCOMPARE(full.neededBytes, std::optional<qint64>(qint64(9830.4 * 1024 * 1024)));
    QCOMPARE(full.phoneName, QStringLiteral("Pixel2"));

    const Fixture arch = loadFixture(QStringLiteral("wrong-arch-3.txt"));
    const EmulatorFailure wrong = EmulatorFailure::classify(arch.lines, arch.end);
    QCOMPARE(wrong.imageArchitecture, QStringLiteral("x86_64"));
    QCOMPARE(wrong.hostArchitecture, QStringLiteral("aarch64"));

    const Fixture crash = loadFixture(QStringLiteral("crashed-1.txt"));
    QCOMPARE(EmulatorFailure::classify(crash.lines, crash.end).signal, std::optional<int>(SIGSEGV));

    const Fixture unknown = loadFixture(QStringLiteral("unknown-avd-2.txt"));
    QCOMPARE(EmulatorFailure::classify(unknown.lines, unknown.end).phoneName, QStringLiteral("Nexus"));

    // Figures no disk or port has are dropped, never wrapped: the sentence goes without them.
    const EmulatorEnd failed{1, std::nullopt, false, false};
    const EmulatorFailure huge = EmulatorFailure::classify(
        {QStringLiteral("emulator: ERROR: Not enough space to create userdata partition. Available: "
                        "99999999999999999999999.5 MB at /a/Pixel2.avd, need 9830.400000 MB.")},
        failed);
    QCOMPARE(huge.kind, EmulatorFailureKind::DiskFull);
    QCOMPARE(huge.freeBytes, std::nullopt);
    QCOMPARE(huge.neededBytes, std::optional<qint64>(qint64(9830.4 * 1024 * 1024)));
    QCOMPARE(huge.sentence(QStringLiteral("Pixel2")), QStringLiteral("There is not enough free disk space to start Pixel2."));
    const EmulatorFailure port = EmulatorFailure::classify(
        {QStringLiteral("ERROR   | Console port 4294972850 is already in use by another emulator.")}, failed);
    QCOMPARE(port.kind, EmulatorFailureKind::PortBusy);
    QCOMPARE(port.port, std::nullopt);
}

void TestEmulatorFailure::nextSteps() {
    auto stepOf = [](const char *fixture, bool held = false) {
        const Fixture run = loadFixture(QString::fromLatin1(fixture));
        return EmulatorFailure::classify(run.lines, run.end).nextStep(held);
    };
    QCOMPARE(stepOf("same-avd-1.txt"), EmulatorNextStep::RemoveStaleLockAndStart);
    QCOMPARE(stepOf("same-avd-1.txt", true), EmulatorNextStep::None);
    QCOMPARE(stepOf("missing-image-1.txt"), EmulatorNextStep::InstallSystemImage);
    QCOMPARE(stepOf("wrong-arch-3.txt"), EmulatorNextStep::CreateNewPhone);
    QCOMPARE(stepOf("graphics-1.txt"), EmulatorNextStep::UseSoftwareRenderer);
    QCOMPARE(stepOf("snapshot-2.txt"), EmulatorNextStep::ColdBoot);
    QCOMPARE(stepOf("missing-library-2.txt"), EmulatorNextStep::ReinstallEmulator);
    QCOMPARE(EmulatorFailure::nextStepTitle(EmulatorNextStep::RemoveStaleLockAndStart), QStringLiteral("Remove the stale lock and start"));
    QVERIFY(EmulatorFailure::nextStepTitle(EmulatorNextStep::None).isEmpty());
}

// Whatever ended a start, the user is offered a way to start again: the same start, or
// one without the snapshot when the run had just loaded it; a broken emulator install
// points to reinstalling instead.
void TestEmulatorFailure::everyFailedStartOffersAStart_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<std::optional<int>>("exitStatus");
    QTest::addColumn<bool>("reachedRunning");
    QTest::addColumn<EmulatorNextStep>("step");
    QTest::addColumn<QString>("sentence");
    using S = EmulatorNextStep;
    const QString version = QStringLiteral("INFO    | Android emulator version 35.2.10.0 (build_id 12414864) (CL:N/A)");
    const QString loading = QStringLiteral("INFO    | Loading snapshot 'default_boot'...");
    const QString fatal = QStringLiteral("FATAL   | Crashed in the renderer");
    const std::optional<int> exit0(0), exit1(1);
    QTest::newRow("exit 0 while starting") << QStringList{version} << exit0 << false << S::StartAgain
                                           << "The emulator of Pixel_7 quit before it finished starting.";
    QTest::newRow("exit 1 without a clue") << QStringList{version} << exit1 << false << S::StartAgain
                                           << "Pixel_7 did not start cleanly.";
    QTest::newRow("no hypervisor") << QStringList{QStringLiteral("HVF error: HV_UNSUPPORTED")} << exit1 << false
                                   << S::StartAgain
                                   << "The Mac's hypervisor is not available to the emulator (another virtual machine program may hold it).";
    QTest::newRow("a crash right after the snapshot loaded") << QStringList{version, loading, fatal} << exit1 << false
        << S::ColdBoot << "The emulator of Pixel_7 crashed. It had just loaded its quick-boot snapshot: try a cold boot.";
    QTest::newRow("an exit right after the snapshot loaded") << QStringList{version, loading} << exit0 << false
        << S::ColdBoot << "Pixel_7 stopped after loading its quick-boot snapshot, before it finished starting: try a cold boot.";
    QTest::newRow("a crash long after booting from the snapshot") << QStringList{version, loading} << exit1 << true
        << S::StartAgain << "The emulator of Pixel_7 stopped unexpectedly.";
    QTest::newRow("the engine cannot be launched")
        << QStringList{version, QStringLiteral("ERROR   | Could not launch '/Users/a/Library/Android/sdk/emulator/qemu/"
                                               "darwin-x86_64/qemu-system-aarch64': No such file or directory")}
        << exit1 << false << S::ReinstallEmulator
        << "The emulator install is broken: its engine (qemu-system-aarch64) cannot be launched. Reinstall the emulator: "
           "delete the emulator folder in the SDK folder, then install it on the Setup tab.";
}

void TestEmulatorFailure::everyFailedStartOffersAStart() {
    QFETCH(QStringList, lines);
    QFETCH(std::optional<int>, exitStatus);
    QFETCH(bool, reachedRunning);
    QFETCH(EmulatorNextStep, step);
    QFETCH(QString, sentence);
    const EmulatorFailure failure = EmulatorFailure::classify(lines, EmulatorEnd{exitStatus, std::nullopt, false, reachedRunning});
    QVERIFY(failure.isFailure());
    QCOMPARE(failure.nextStep(), step);
    QCOMPARE(failure.sentence(QStringLiteral("Pixel_7")), sentence);
    QCOMPARE(EmulatorFailure::nextStepTitle(EmulatorNextStep::ColdBoot), QStringLiteral("Start with Cold boot"));
}

void TestEmulatorFailure::waitStatus() {
    // Real wait statuses from real children, not hand-built bit patterns.
    auto statusOf = [](bool killIt) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (killIt)
                ::pause();
            ::_exit(3);
        }
        if (killIt)
            ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    };
    const EmulatorEnd exited = EmulatorEnd::fromWaitStatus(statusOf(false), false, false);
    QCOMPARE(exited.exitStatus, std::optional<int>(3));
    QVERIFY(!exited.signal);

    const EmulatorEnd killed = EmulatorEnd::fromWaitStatus(statusOf(true), false, true);
    QCOMPARE(killed.signal, std::optional<int>(SIGKILL));
    QVERIFY(!killed.exitStatus);
    QVERIFY(killed.reachedRunning);
    QCOMPARE(EmulatorFailure::classify({}, killed).kind, EmulatorFailureKind::Crashed);
}

void TestEmulatorFailure::snapshotNoteWhileRunning() {
    // While the emulator still runs there is no end yet: only the note can be read.
    const Fixture run = loadFixture(QStringLiteral("snapshot-1.txt"));
    const EmulatorFailure note = EmulatorFailure::classify(run.lines, EmulatorEnd{});
    QVERIFY(!note.isFailure());
    QVERIFY(note.snapshotFailed);
    QVERIFY(!EmulatorFailure::classify(loadFixture(QStringLiteral("crashed-1.txt")).lines, EmulatorEnd{}).snapshotFailed);
}

void TestEmulatorFailure::fakeReplaysFixtures_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<EmulatorFailureKind>("kind");
    QTest::newRow("exit status") << "disk-full-2.txt" << EmulatorFailureKind::DiskFull;
    QTest::newRow("death by a signal") << "crashed-1.txt" << EmulatorFailureKind::Crashed;
    QTest::newRow("goes on running") << "snapshot-1.txt" << EmulatorFailureKind::None;
}

void TestEmulatorFailure::fakeReplaysFixtures() {
    QFETCH(QString, fixture);
    QFETCH(EmulatorFailureKind, kind);
    const Fixture recorded = loadFixture(fixture);

    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(QStringLiteral("Pixel_7")));
    fake.setBootDelay(0.2, QStringLiteral("Pixel_7"));
    fake.setPhoneSwitch(QStringLiteral("Pixel_7"), QStringLiteral("output"), fixturePath(fixture));

    QProcess emulator;
    QProcessEnvironment environment;
    const auto variables = AndroidTools::environment();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value());
    emulator.setProcessEnvironment(environment);
    emulator.setProcessChannelMode(QProcess::MergedChannels);
    emulator.start(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Pixel_7"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))});
    QVERIFY(emulator.waitForStarted(10000));

    QString output;
    if (recorded.end.reachedRunning) {
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(emulator.readAll())).contains(QLatin1String("boot completed"), Qt::CaseInsensitive), 10000);
        emulator.terminate();  // what the app's stop falls back to; the fake shuts down on it
    }
    QVERIFY(emulator.waitForFinished(10000));
    output += QString::fromUtf8(emulator.readAll());
    QStringList lines = output.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();

    // The recorded lines come first and unchanged, before the fake's own.
    QCOMPARE(lines.mid(0, recorded.lines.size()), recorded.lines);
    EmulatorEnd end;
    if (emulator.exitStatus() == QProcess::CrashExit)
        end.signal = emulator.exitCode();
    else
        end.exitStatus = emulator.exitCode();
    if (recorded.end.reachedRunning) {
        QCOMPARE(end.exitStatus, std::optional<int>(0));
        end.reachedRunning = true;
    } else {
        QCOMPARE(end, recorded.end);
    }
    const EmulatorFailure failure = EmulatorFailure::classify(lines, end);
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.snapshotFailed, fixture.startsWith(QLatin1String("snapshot")));
}

// The phones core's texts reach the translator whole, under their file's context, each
// time they are made: a table of them is not frozen in the language of its first use.
void TestEmulatorFailure::textsAreTranslatedWhole() {
    QCOMPARE(gpuModeWords(QStringLiteral("swiftshader_indirect")), QStringLiteral("Software (SwiftShader)"));
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    auto failure = [](EmulatorFailureKind kind, std::optional<int> signal, bool snapshotFailed) {
        EmulatorFailure f;
        f.kind = kind;
        f.signal = signal;
        f.snapshotFailed = snapshotFailed;
        return f;
    };
    const NewPhoneChoices choices;
    const struct {
        const char *what;
        std::function<QString()> text;
        QString expected;
    } cases[] = {
        {"a crash and its snapshot remark, one text",
         [&] { return failure(EmulatorFailureKind::Crashed, SIGSEGV, true).sentence(QStringLiteral("Pixel_7")); },
         QStringLiteral("[EmulatorFailure] The emulator of Pixel_7 crashed (SIGSEGV). Its quick-boot snapshot could "
                        "not be loaded: try a cold boot.")},
        {"a signal without a name, and a phone without one",
         [&] { return failure(EmulatorFailureKind::Crashed, 40, false).sentence(QString()); },
         QStringLiteral("[EmulatorFailure] The emulator of [EmulatorFailure] The phone crashed ([EmulatorFailure] "
                        "signal 40).")},
        {"an image for an unknown processor",
         [&] { return failure(EmulatorFailureKind::WrongArchitecture, std::nullopt, false).sentence(QStringLiteral("P")); },
         QStringLiteral("[EmulatorFailure] This phone uses a system image for another processor, which this "
                        "computer's emulator cannot run. Create a new phone.")},
        {"a next step's button",
         [] { return EmulatorFailure::nextStepTitle(EmulatorNextStep::ColdBoot); },
         QStringLiteral("[EmulatorFailure] Start with Cold boot")},
        {"a phone's state", [] { return stateLabel(EmulatorProcess::State::Booting); },
         QStringLiteral("[EmulatorProcess] Booting")},
        {"a stop's step", [] { return stopStepText(EmulatorProcess::StopStep::SavingState); },
         QStringLiteral("[EmulatorProcess] Waiting for the emulator to save its state\u2026")},
        {"the GPU modes' table", [] { return gpuModeWords(QStringLiteral("swiftshader_indirect")); },
         QStringLiteral("[StartOptions] Software (SwiftShader)")},
        {"a refused name", [] { return PhoneName::refusedMessage(QStringLiteral("two words")); },
         QStringLiteral("[PhoneName] The phone name \u201ctwo words\u201d can use only letters, digits, full stops, "
                        "underscores and hyphens.")},
        {"a name problem", [&] { return choices.checkName(QString()).error(); },
         QStringLiteral("[NewPhoneChoices] Give the phone a name.")},
        {"a version not listed", [&] { return choices.label(34); }, QStringLiteral("[NewPhoneChoices] API 34")},
    };
    for (const auto &c : cases)
        QVERIFY2(c.text() == c.expected, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.what), c.text())));
    QVERIFY(QCoreApplication::removeTranslator(&translator));
}

QTEST_GUILESS_MAIN(TestEmulatorFailure)
#include "tst_emulatorfailure.moc"
