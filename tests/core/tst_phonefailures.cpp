// A phone that explains itself: recorded emulator outputs replayed by the fake emulator
// and read by the real runner (the kind, the sentence, the telling line in the details),
// the snapshot note of a run that goes on, and the stale lock a killed emulator leaves.

#include "FakeSdk.h"
#include "TestSupport.h"
#include "phones/AvdLocks.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <mutex>

#include <unistd.h>

using namespace TestSupport;
using State = EmulatorProcess::State;

namespace {

const QString kPhone = QStringLiteral("Pixel_7");

QString fixturePath(const QString &name) {
    return QStringLiteral(VELMORA_TESTDATA_DIR "/emulator-failures/") + name;
}

QString lockFolder(const FakeSdk &fake) {
    return fake.avdDir() + QLatin1Char('/') + kPhone + QStringLiteral(".avd");
}

// What a killed emulator leaves behind: its lock files, naming a process id that now
// belongs to another program (this test).
void writeStaleLocks(const FakeSdk &fake) {
    for (const char *name : {"hardware-qemu.ini.lock", "userdata-qemu.img.lock", "multiinstance.lock"}) {
        QFile f(lockFolder(fake) + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(qint64(::getpid())) + '\0');
    }
}

QStringList lockFiles(const FakeSdk &fake) {
    return QDir(lockFolder(fake)).entryList({QStringLiteral("*.lock")}, QDir::Files, QDir::Name);
}

} // namespace

class TestPhoneFailures final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordedRuns_data();
    void recordedRuns();
    void snapshotNoteWhileRunning();
    void ownStopIsNoFailure();
    void staleLockRemovedAndStarted();
    void heldLockIsKept();
    void bootLineHurriesTheCheck();
    void phoneRunningOutside();
    void heldPhoneIsGuardedWhenAdbCannotTell_data();
    void heldPhoneIsGuardedWhenAdbCannotTell();
    void outsidePhoneStaysKnownWhileAdbIsDown();
};

void TestPhoneFailures::recordedRuns_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<EmulatorFailureKind>("kind");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("tellingLine");  // a part of a line the details must show

    using K = EmulatorFailureKind;
    QTest::newRow("same AVD") << "same-avd-1.txt" << K::SameAvdRunning
        << "Pixel_7 is already running in another emulator window." << "Running multiple emulators";
    QTest::newRow("same AVD, older wording") << "same-avd-3.txt" << K::SameAvdRunning
        << "Pixel_7 is already running in another emulator window." << "another emulator instance";
    QTest::newRow("missing image") << "missing-image-2.txt" << K::MissingSystemImage
        << "The Android system image of Pixel_7 is not installed." << "Cannot find AVD system path";
    QTest::newRow("unknown AVD") << "unknown-avd-2.txt" << K::UnknownAvd
        << "The emulator cannot find a phone called Pixel_7: its files may have been moved or deleted."
        << "Unknown AVD name";
    QTest::newRow("disk full") << "disk-full-2.txt" << K::DiskFull
        << "There is not enough free disk space to start Pixel_7: 6.6 GB free, 7.7 GB needed." << "FATAL";
    QTest::newRow("no hypervisor, then SIGKILL") << "no-hypervisor-2.txt" << K::NoHypervisor
        << "The Mac's hypervisor is not available to the emulator (another virtual machine program may hold it)."
        << "HV_ERROR";
    QTest::newRow("Intel image on Apple silicon") << "wrong-arch-3.txt" << K::WrongArchitecture
        << "This phone uses an Intel system image, which cannot run on Apple silicon. Create a new phone."
        << "'x86_64'";
    QTest::newRow("graphics") << "graphics-1.txt" << K::GraphicsFailed
        << "The emulator's graphics failed: try the Software renderer in Start options." << "emulated framebuffer";
    QTest::newRow("port taken") << "port-busy-1.txt" << K::PortBusy
        << "Another program already uses port 5554, which Pixel_7 was given. Start it again to use another port."
        << "5554";
    QTest::newRow("missing library") << "missing-library-1.txt" << K::MissingLibrary
        << "The emulator is missing one of its libraries (libQt5CoreAndroidEmu.5.dylib). Reinstall the emulator on the Setup tab."
        << "Library not loaded";
    // A plain crash keeps the runner's own words, which name the signal.
    QTest::newRow("segmentation fault") << "crashed-1.txt" << K::Crashed
        << "The emulator crashed (signal 11, Segmentation fault)." << "";
    QTest::newRow("snapshot, then a crash") << "snapshot-2.txt" << K::Crashed
        << "The emulator of Pixel_7 crashed (SIGSEGV). Its quick-boot snapshot could not be loaded: try a cold boot."
        << "snapshot";
}

void TestPhoneFailures::recordedRuns() {
    QFETCH(QString, fixture);
    QFETCH(EmulatorFailureKind, kind);
    QFETCH(QString, sentence);
    QFETCH(QString, tellingLine);

    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(kPhone));
    fake.setPhoneSwitch(kPhone, QStringLiteral("output"), fixturePath(fixture));

    EmulatorProcess runner(kPhone);
    runner.start(fake.emulatorPath(), TestSupport::emulatorPort(0), StartOptions{});
    QVERIFY(runner.state() != State::Stopped);
    QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 20000));

    QCOMPARE(runner.failureKind(), kind);
    // The sentence, or for the runner's own words their first paragraph above the last lines.
    QVERIFY(runner.failure());
    QCOMPARE(runner.failure()->section(QStringLiteral("\n\n"), 0, 0), sentence);
    QVERIFY2(runner.failureDetails().contains(tellingLine), qPrintable(runner.failureDetails()));
    if (runner.failureRecord().lineIndex >= 0)
        QVERIFY(runner.failureDetails().contains(runner.failureRecord().line));
}

// The emulator cold-boots after a snapshot it could not load: a note while it runs, and
// no failure once the user stops it.
void TestPhoneFailures::snapshotNoteWhileRunning() {
    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(kPhone));
    fake.setBootDelay(0.3, kPhone);
    fake.setPhoneSwitch(kPhone, QStringLiteral("output"), fixturePath(QStringLiteral("snapshot-1.txt")));

    EmulatorProcess runner(kPhone);
    runner.start(fake.emulatorPath(), TestSupport::emulatorPort(0), StartOptions{});
    QVERIFY(waitFor([&] { return runner.state() == State::Running; }, 20000));
    QCOMPARE(runner.note(),
             std::optional<QString>(QStringLiteral("The quick-boot snapshot of Pixel_7 could not be loaded: try a cold boot.")));
    QCOMPARE(runner.failure(), std::nullopt);
    await(runner.stop());
    QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 20000));
    QCOMPARE(runner.failureKind(), EmulatorFailureKind::None);
    QCOMPARE(runner.failure(), std::nullopt);
}

// A stop the user asked for ends with a SIGTERM fallback here; it is never a failure.
void TestPhoneFailures::ownStopIsNoFailure() {
    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(kPhone));
    fake.setIgnoresKill(kPhone, true);
    EmulatorProcess runner(kPhone);
    runner.start(fake.emulatorPath(), TestSupport::emulatorPort(0), StartOptions{});
    QVERIFY(waitFor([&] { return runner.state() == State::Running; }, 20000));
    await(runner.stop());
    QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 30000));
    QCOMPARE(runner.failureKind(), EmulatorFailureKind::None);
    QCOMPARE(runner.failure(), std::nullopt);
}

void TestPhoneFailures::staleLockRemovedAndStarted() {
    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(kPhone));
    fake.setBootDelay(0.2, kPhone);
    writeStaleLocks(fake);

    PhoneStore store;
    await(store.refresh());
    QCOMPARE(store.phones().size(), 1);
    store.start(kPhone, StartOptions{});
    EmulatorProcess *runner = store.runner(kPhone);
    QVERIFY(waitFor([&] { return runner->state() == State::Stopped; }, 20000));
    QCOMPARE(runner->failureKind(), EmulatorFailureKind::SameAvdRunning);
    QCOMPARE(store.failureStep(kPhone), EmulatorNextStep::RemoveStaleLockAndStart);

    // One press.
    store.removeStaleLockAndStart(kPhone, StartOptions{});
    QVERIFY(waitFor([&] { return runner->state() == State::Running; }, 20000));
    // The new run forgets the last one's reason.
    QCOMPARE(runner->failure(), std::nullopt);
    QCOMPARE(runner->failureKind(), EmulatorFailureKind::None);
    QCOMPARE(store.errorSummary(), std::nullopt);
    // The locks now are the new emulator's own.
    QVERIFY(AvdLocks::inspect(lockFolder(fake)).anyHeld());
    await(store.runner(kPhone)->stop());
    QVERIFY(waitFor([&] { return runner->state() == State::Stopped; }, 20000));
}

void TestPhoneFailures::heldLockIsKept() {
    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(kPhone));
    fake.setBootDelay(0.2, kPhone);

    // An emulator started outside the app holds the phone.
    auto outsideJob = std::make_shared<RunningJob>();
    QCoro::Task<ProcessResult> outside = ToolRunner::run(
        fake.emulatorPath(), {QStringLiteral("-avd"), kPhone, QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(3))},
        AndroidTools::environment(), std::nullopt, std::nullopt, outsideJob);
    const auto stopOutside = qScopeGuard([&] {
        outsideJob->cancel();
        await(std::move(outside));
    });
    QVERIFY(waitFor([&] { return fake.emulatorRunning(TestSupport::emulatorPort(3)) && lockFiles(fake).size() >= 3; }, 20000));
    const QStringList locks = lockFiles(fake);

    PhoneStore store;
    await(store.refresh());
    // The store sees it and will not start the phone a second time.
    QCOMPARE(store.outsidePort(kPhone), std::optional<int>(TestSupport::emulatorPort(3)));
    store.start(kPhone, StartOptions{});
    EmulatorProcess *runner = store.runner(kPhone);
    QCOMPARE(runner->state(), State::Stopped);
    QCOMPARE(store.errorSummary(), std::optional<QString>(QStringLiteral("Pixel_7 is running outside Velmora.")));
    // Started past the store, the emulator itself refuses.
    runner->start(fake.emulatorPath(), TestSupport::emulatorPort(0), StartOptions{});
    QVERIFY(waitFor([&] { return runner->state() == State::Stopped; }, 20000));
    QCOMPARE(runner->failureKind(), EmulatorFailureKind::SameAvdRunning);
    QCOMPARE(store.failureStep(kPhone), EmulatorNextStep::None);

    store.removeStaleLockAndStart(kPhone, StartOptions{});
    QCOMPARE(runner->state(), State::Stopped);
    QCOMPARE(lockFiles(fake), locks);
    QCOMPARE(store.errorSummary(), std::optional<QString>(QStringLiteral("Pixel_7 is still held by a running emulator.")));
    QVERIFY(fake.emulatorRunning(TestSupport::emulatorPort(3)));
}

// The poll asks adb at once and then every two seconds; a phone that boots at 0.6 s would
// show Running only at the second poll. The emulator's boot line has adb asked at once.
void TestPhoneFailures::bootLineHurriesTheCheck() {
    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(kPhone));
    fake.setBootDelay(0.6, kPhone);

    EmulatorProcess runner(kPhone);
    // The order of events, not their times: how soon Running follows the line is measured
    // by bench_boot_detect against the poll alone, where the machine's load is the same.
    int events = 0;
    int lineAt = -1;
    int runningAt = -1;
    QList<State> states;
    QObject::connect(&runner, &EmulatorProcess::changed, &runner, [&] {
        ++events;
        if (lineAt < 0 && !runner.lines().filter(QStringLiteral("Boot completed")).isEmpty())
            lineAt = events;
        if (runningAt < 0 && runner.state() == State::Running)
            runningAt = events;
        if (states.isEmpty() || states.last() != runner.state())
            states << runner.state();
    });
    runner.start(fake.emulatorPath(), TestSupport::emulatorPort(0), StartOptions{});
    QVERIFY(runner.bootDurationMs() == std::nullopt);
    QVERIFY(waitFor([&] { return runningAt >= 0; }, 20000));
    QVERIFY(lineAt >= 0);
    QVERIFY2(lineAt <= runningAt, qPrintable(QStringLiteral("line at change %1, Running at %2").arg(lineAt).arg(runningAt)));
    QCOMPARE(states, (QList<State>{State::Starting, State::Booting, State::Running}));
    // Counted from the start: never less than the emulator's own boot time.
    QVERIFY(runner.bootDurationMs().has_value());
    QVERIFY2(*runner.bootDurationMs() >= 550, qPrintable(QString::number(*runner.bootDurationMs())));
    await(runner.stop());
    QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 20000));
}

// An emulator started in a terminal: seen at refresh, its port skipped, never deleted
// while it runs, and stopped from the app through its console.
void TestPhoneFailures::phoneRunningOutside() {
    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(kPhone));
    QVERIFY(fake.createPhone(QStringLiteral("Other")));
    fake.setBootDelay(0.2);
    auto outsideJob = std::make_shared<RunningJob>();
    QCoro::Task<ProcessResult> outside = ToolRunner::run(
        fake.emulatorPath(), {QStringLiteral("-avd"), kPhone, QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))},
        AndroidTools::environment(), std::nullopt, std::nullopt, outsideJob);
    bool outsideEnded = false;
    const auto stopOutside = qScopeGuard([&] {
        if (outsideEnded)
            return;
        outsideJob->cancel();
        await(std::move(outside));
    });
    QVERIFY(waitFor([&] { return fake.emulatorRunning(TestSupport::emulatorPort(0)); }, 20000));

    PhoneStore store;
    await(store.refresh());
    QCOMPARE(store.outsidePort(kPhone), std::optional<int>(TestSupport::emulatorPort(0)));
    QCOMPARE(store.outsidePort(QStringLiteral("Other")), std::nullopt);

    await(store.deletePhone(kPhone));
    QVERIFY(fake.phoneExists(kPhone));
    QCOMPARE(store.errorSummary(), std::optional<QString>(QStringLiteral("Pixel_7 is running outside Velmora.")));
    store.clearError();

    // Another phone gets the next port.
    store.start(QStringLiteral("Other"), StartOptions{});
    EmulatorProcess *other = store.runner(QStringLiteral("Other"));
    QVERIFY(waitFor([&] { return other->state() == State::Running; }, 20000));
    QCOMPARE(other->port(), TestSupport::emulatorPort(1));
    // A refresh does not take the app's own emulator for an outside one.
    await(store.refresh());
    QCOMPARE(store.outsidePort(QStringLiteral("Other")), std::nullopt);

    await(store.stopOutside(kPhone));
    QCOMPARE(store.outsidePort(kPhone), std::nullopt);
    QVERIFY(waitFor([&] { return !fake.emulatorRunning(TestSupport::emulatorPort(0)); }, 10000));
    outsideEnded = true;
    const ProcessResult ended = await(std::move(outside));
    QCOMPARE(ended.status, 0);

    await(other->stop());
    QVERIFY(waitFor([&] { return other->state() == State::Stopped; }, 20000));
}

// However adb fails to tell, the lock files of a phone whose emulator runs outside the
// app keep it from being deleted or wiped, and nothing of it is removed. Once that
// emulator is killed, its locks are stale and the delete goes ahead.
void TestPhoneFailures::heldPhoneIsGuardedWhenAdbCannotTell_data() {
    QTest::addColumn<QString>("adb");
    QTest::newRow("server down") << "server down";
    QTest::newRow("adb missing") << "missing";
    QTest::newRow("fresh server lists nothing") << "lists nothing";
}

void TestPhoneFailures::heldPhoneIsGuardedWhenAdbCannotTell() {
    QFETCH(QString, adb);
    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(kPhone));
    fake.setBootDelay(0.2);
    auto outsideJob = std::make_shared<RunningJob>();
    // What the emulator printed, so that a start that never comes says why.
    auto printed = std::make_shared<QString>();
    auto printedLock = std::make_shared<std::mutex>();
    std::optional<QCoro::Task<ProcessResult>> outside = ToolRunner::run(
        fake.emulatorPath(), {QStringLiteral("-avd"), kPhone, QStringLiteral("-port"), QString::number(emulatorPort(2))},
        AndroidTools::environment(), std::nullopt, std::nullopt, outsideJob, [printed, printedLock](const QString &chunk) {
            const std::lock_guard<std::mutex> hold(*printedLock);
            printed->append(chunk);
        });
    const auto stopOutside = qScopeGuard([&] {
        if (!outside)
            return;
        outsideJob->cancel();
        await(std::move(*outside));
    });
    const bool started = waitFor([&] { return fake.emulatorRunning(emulatorPort(2)) && lockFiles(fake).size() >= 3; }, 60000);
    QVERIFY2(started, qPrintable([&] {
                 const std::lock_guard<std::mutex> hold(*printedLock);
                 return QStringLiteral("the outside emulator on %1 did not come up; it printed: %2").arg(emulatorPort(2)).arg(*printed);
             }()));

    if (adb == QLatin1String("server down"))
        fake.setSwitch(QStringLiteral("adb-server-down"));
    else if (adb == QLatin1String("missing"))
        QVERIFY(QFile::remove(fake.adbPath()));
    else  // a server started a moment ago has not found the emulators yet
        writeScript(QFileInfo(fake.adbPath()).path(), QStringLiteral("adb"),
                    QStringLiteral("#!/bin/sh\necho 'List of devices attached'\necho\n"));
    PhoneStore store;
    await(store.refresh());
    QCOMPARE(store.phones().size(), 1);
    QCOMPARE(store.outsidePort(kPhone), std::nullopt);
    const QStringList before = treeListing(fake.avdDir());
    const qsizetype emulatorStarts = fake.calls(QStringLiteral("emulator")).size();

    await(store.deletePhone(kPhone));
    QCOMPARE(store.errorSummary(), std::optional<QString>(QStringLiteral("Pixel_7 is running outside Velmora.")));
    QCOMPARE(store.errorDetails(), QStringLiteral("Stop it first; a running phone is never deleted."));
    StartOptions wipe;
    wipe.wipeData = true;
    store.start(kPhone, wipe);
    QCOMPARE(store.errorSummary(), std::optional<QString>(QStringLiteral("Pixel_7 is running outside Velmora.")));
    QCOMPARE(store.errorDetails(), QStringLiteral("Stop it first; a running phone is never wiped."));
    QCOMPARE(store.runner(kPhone)->state(), State::Stopped);
    QCOMPARE(treeListing(fake.avdDir()), before);
    QCOMPARE(fake.calls(QStringLiteral("emulator")).size(), emulatorStarts);
    for (const FakeSdk::Call &call : fake.calls(QStringLiteral("avdmanager")))
        QVERIFY2(!call.arguments.contains(QStringLiteral("delete")), qPrintable(call.arguments.join(' ')));

    // Killed, the emulator leaves its locks naming a process that is gone: stale.
    fake.killStandIns();
    await(std::move(*outside));
    outside.reset();
    QCOMPARE(lockFiles(fake).size(), 3);
    store.clearError();
    await(store.deletePhone(kPhone));
    QCOMPARE(store.errorSummary(), std::nullopt);
    QVERIFY(!fake.phoneExists(kPhone));
}

// A phone adb saw running outside stays so while adb cannot be asked again, until its
// own lock files say that its emulator has gone.
void TestPhoneFailures::outsidePhoneStaysKnownWhileAdbIsDown() {
    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(kPhone));
    fake.setBootDelay(0.2);
    auto outsideJob = std::make_shared<RunningJob>();
    std::optional<QCoro::Task<ProcessResult>> outside = ToolRunner::run(
        fake.emulatorPath(), {QStringLiteral("-avd"), kPhone, QStringLiteral("-port"), QString::number(emulatorPort(1))},
        AndroidTools::environment(), std::nullopt, std::nullopt, outsideJob);
    const auto stopOutside = qScopeGuard([&] {
        if (!outside)
            return;
        outsideJob->cancel();
        await(std::move(*outside));
    });
    QVERIFY(waitFor([&] { return fake.emulatorRunning(emulatorPort(1)); }, 20000));
    PhoneStore store;
    await(store.refresh());
    QCOMPARE(store.outsidePort(kPhone), std::optional<int>(emulatorPort(1)));

    fake.setSwitch(QStringLiteral("adb-server-down"));
    await(store.refresh());
    QCOMPARE(store.outsidePort(kPhone), std::optional<int>(emulatorPort(1)));
    QCOMPARE(store.errorSummary(), std::nullopt);  // the list of phones itself is fine
    // Its port is not handed to another phone either.
    QVERIFY(fake.createPhone(QStringLiteral("Other")));
    await(store.refresh());
    store.start(QStringLiteral("Other"), StartOptions{});
    EmulatorProcess *other = store.runner(QStringLiteral("Other"));
    QVERIFY(other);
    QVERIFY(other->port() != emulatorPort(1));
    other->stop();
    QVERIFY(waitFor([&] { return other->state() == State::Stopped; }, 20000));

    outsideJob->cancel();  // the terminal's emulator quits and takes its locks with it
    await(std::move(*outside));
    outside.reset();
    QVERIFY(lockFiles(fake).isEmpty());
    await(store.refresh());
    QCOMPARE(store.outsidePort(kPhone), std::nullopt);
}

QTEST_GUILESS_MAIN(TestPhoneFailures)
#include "tst_phonefailures.moc"
