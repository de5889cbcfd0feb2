// The lock files a phone's emulator keeps: a killed emulator's locks are removed, a running
// emulator's locks keep the whole folder untouched. The owners are real child processes: a
// stand-in whose program is called "emulator", as the real one's is.

#include "FakeSdk.h"
#include "TestSupport.h"
#include "phones/AvdLocks.h"
#include "phones/EmulatorFailure.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A lock as the emulator writes it: the decimal process id and a terminating NUL.
bool writeLock(const QString &path, qint64 pid) {
    QFile file(path);
    const QByteArray text = QByteArray::number(pid) + '\0';
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

bool writeFile(const QString &path, const QByteArray &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A phone folder as a crashed emulator leaves it.
struct PhoneFolder {
    QTemporaryDir dir;
    QString avd;
    QStringList locks;
    QStringList others;

    bool make(qint64 pid) {
        if (!dir.isValid())
            return false;
        avd = dir.filePath(QStringLiteral("Pixel_7.avd"));
        locks.clear();
        others.clear();
        if (!QDir().mkpath(avd + QStringLiteral("/snapshots/default_boot")))
            return false;
        locks = QStringList{avd + QStringLiteral("/hardware-qemu.ini.lock"), avd + QStringLiteral("/multiinstance.lock"),
                            avd + QStringLiteral("/userdata-qemu.img.lock"), avd + QStringLiteral("/snapshots/default_boot/ram.bin.lock")};
        others = QStringList{avd + QStringLiteral("/hardware-qemu.ini"), avd + QStringLiteral("/userdata-qemu.img"),
                             avd + QStringLiteral("/config.ini"), avd + QStringLiteral("/snapshots/default_boot/ram.bin")};
        for (const QString &lock : std::as_const(locks)) {
            if (!writeLock(lock, pid))
                return false;
        }
        for (const QString &other : std::as_const(others)) {
            if (!writeFile(other, "data"))
                return false;
        }
        return true;
    }
    int existing(const QStringList &paths) const {
        return int(std::count_if(paths.begin(), paths.end(), [](const QString &p) { return QFile::exists(p); }));
    }
};

// A real process that then dies: its pid names no process afterwards (until reused).
qint64 deadPid() {
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    if (!child.waitForStarted(10000))
        return -1;
    const qint64 pid = child.processId();
    child.kill();
    child.waitForFinished(10000);
    return pid;
}

// A running program named like the emulator: a script called "emulator" (the process
// takes the script's name) that sleeps.
struct RunningEmulator {
    QTemporaryDir dir;
    QProcess process;

    bool start() {
        const QString path = dir.filePath(QStringLiteral("emulator"));
        if (!dir.isValid() || !writeFile(path, "#!/bin/sh\nsleep 30\n") ||
            !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return false;
        process.start(path, {});
        return process.waitForStarted(10000);
    }
    ~RunningEmulator() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

} // namespace

class TestAvdLocks final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedEmulatorsLocksAreRemoved();
    void owners();
    void liveOwnerKeepsEverything();
    void reusedIdIsStale();
    void oneLiveLockKeepsTheRest();
    void locksWithoutOwner();
    void onlyPlainLockFiles();
    void staleLockThroughTheFakeEmulator();
};

void TestAvdLocks::killedEmulatorsLocksAreRemoved() {
    const qint64 pid = deadPid();
    QVERIFY(pid > 0);
    QCOMPARE(AvdLocks::ownerOf(pid), AvdLocks::Owner::Gone);
    PhoneFolder phone;
    QVERIFY(phone.make(pid));

    const AvdLocks::Report report = AvdLocks::inspect(phone.avd);
    QCOMPARE(report.locks.size(), phone.locks.size());
    QVERIFY(report.anyStale());
    QVERIFY(!report.anyHeld());
    QCOMPARE(report.locks.first().pid, std::optional<qint64>(pid));

    const AvdLocks::Removal removal = AvdLocks::removeStale(phone.avd);
    QVERIFY(removal.ok());
    QCOMPARE(removal.removed.size(), phone.locks.size());
    QCOMPARE(phone.existing(phone.locks), 0);
    QCOMPARE(phone.existing(phone.others), phone.others.size());  // the phone's data stays
    QVERIFY(AvdLocks::inspect(phone.avd).locks.isEmpty());
}

void TestAvdLocks::owners() {
    RunningEmulator emulator;
    QVERIFY(emulator.start());
    QCOMPARE(AvdLocks::ownerOf(emulator.process.processId()), AvdLocks::Owner::Emulator);
    QCOMPARE(AvdLocks::ownerOf(qint64(::getpid())), AvdLocks::Owner::OtherProgram);
    QCOMPARE(AvdLocks::ownerOf(deadPid()), AvdLocks::Owner::Gone);
    QCOMPARE(AvdLocks::ownerOf(0), AvdLocks::Owner::Gone);
}

void TestAvdLocks::liveOwnerKeepsEverything() {
    RunningEmulator emulator;
    QVERIFY(emulator.start());
    PhoneFolder phone;
    QVERIFY(phone.make(emulator.process.processId()));

    QVERIFY(AvdLocks::inspect(phone.avd).anyHeld());
    const AvdLocks::Removal removal = AvdLocks::removeStale(phone.avd);
    QVERIFY(!removal.ok());
    QVERIFY(removal.removed.isEmpty());
    QCOMPARE(removal.held.size(), phone.locks.size());
    QCOMPARE(phone.existing(phone.locks), phone.locks.size());

    emulator.process.kill();
    QVERIFY(emulator.process.waitForFinished(10000));
    QVERIFY(AvdLocks::removeStale(phone.avd).ok());
    QCOMPARE(phone.existing(phone.locks), 0);
}

void TestAvdLocks::reusedIdIsStale() {
    // After a restart the id in a left-behind lock often names some other program.
    QProcess other;
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(other.waitForStarted(10000));
    PhoneFolder phone;
    QVERIFY(phone.make(other.processId()));
    const AvdLocks::Removal removal = AvdLocks::removeStale(phone.avd);
    other.kill();
    other.waitForFinished(10000);
    QVERIFY(removal.ok());
    QCOMPARE(phone.existing(phone.locks), 0);

    // A process whose program cannot be told is given the benefit of the doubt.
    QVERIFY(phone.make(qint64(::getpid())));
    QVERIFY(AvdLocks::removeStale(phone.avd, [](qint64) { return AvdLocks::Owner::Unknown; }).removed.isEmpty());
    QCOMPARE(phone.existing(phone.locks), phone.locks.size());
}

void TestAvdLocks::oneLiveLockKeepsTheRest() {
    const qint64 dead = deadPid();
    QVERIFY(dead > 0);
    PhoneFolder phone;
    QVERIFY(phone.make(dead));
    // One lock belongs to a running emulator, as when a second one shares the phone.
    RunningEmulator emulator;
    QVERIFY(emulator.start());
    QVERIFY(writeLock(phone.locks.at(1), emulator.process.processId()));

    const AvdLocks::Removal removal = AvdLocks::removeStale(phone.avd);
    QCOMPARE(removal.held, QStringList{phone.locks.at(1)});
    QVERIFY(removal.removed.isEmpty());
    QCOMPARE(phone.existing(phone.locks), phone.locks.size());
}

void TestAvdLocks::locksWithoutOwner() {
    PhoneFolder phone;
    QVERIFY(phone.make(1));
    for (const QString &lock : std::as_const(phone.locks))
        QVERIFY(writeFile(lock, QByteArray()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto neverAlive = [](qint64) { return AvdLocks::Owner::Gone; };

    // Just written, owner unknown: it may be an emulator about to write its id.
    QVERIFY(AvdLocks::inspect(phone.avd, neverAlive, now).anyHeld());
    QVERIFY(AvdLocks::removeStale(phone.avd, neverAlive).removed.isEmpty());
    // Two minutes later it counts as left behind.
    const AvdLocks::Report later = AvdLocks::inspect(phone.avd, neverAlive, now.addSecs(120));
    QVERIFY(!later.anyHeld());
    QCOMPARE(later.locks.first().pid, std::nullopt);
}

void TestAvdLocks::onlyPlainLockFiles() {
    const qint64 dead = deadPid();
    QVERIFY(dead > 0);
    PhoneFolder phone;
    QVERIFY(phone.make(dead));
    // A link named like a lock pointing at the phone's data: never followed, never removed.
    const QString link = phone.avd + QStringLiteral("/cache.img.lock");
    QVERIFY(QFile::link(phone.others.at(1), link));
    QVERIFY(AvdLocks::removeStale(phone.avd).removed.isEmpty());
    QVERIFY(QFile::exists(phone.others.at(1)));
    QVERIFY(QFileInfo(link).isSymLink());

    QVERIFY(QFile::remove(link));
    const AvdLocks::Removal removal = AvdLocks::removeStale(phone.avd);
    QVERIFY(removal.ok());
    QCOMPARE(phone.existing(phone.others), phone.others.size());
}

void TestAvdLocks::staleLockThroughTheFakeEmulator() {
    using TestSupport::await;
    FakeSdk fake;
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(QStringLiteral("Pixel_7")));
    fake.setBootDelay(0.2);
    const QString avd = fake.avdDir() + QStringLiteral("/Pixel_7.avd");
    const QStringList start{QStringLiteral("-avd"), QStringLiteral("Pixel_7"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))};

    // A lock left by an emulator whose id now belongs to another program.
    QProcess other;
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(other.waitForStarted(10000));
    QVERIFY(writeLock(avd + QStringLiteral("/hardware-qemu.ini.lock"), other.processId()));
    const ProcessResult refused = await(ToolRunner::run(fake.emulatorPath(), start, AndroidTools::environment(), 30));
    QCOMPARE(refused.status, 1);
    const EmulatorFailure failure = EmulatorFailure::classify(refused.text.split(QLatin1Char('\n')), EmulatorEnd{1, {}, false, false});
    QCOMPARE(failure.kind, EmulatorFailureKind::SameAvdRunning);
    QCOMPARE(failure.nextStep(AvdLocks::inspect(avd).anyHeld()), EmulatorNextStep::RemoveStaleLockAndStart);

    // One press: the stale lock goes and the phone starts.
    QVERIFY(AvdLocks::removeStale(avd).ok());
    auto running = ToolRunner::run(fake.emulatorPath(), start, AndroidTools::environment(), 30);
    QTRY_VERIFY_WITH_TIMEOUT(fake.emulatorRunning(TestSupport::emulatorPort(0)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(AvdLocks::inspect(avd).locks.size() == 3, 10000);

    // While it runs, its own locks are held and nothing is removed.
    QVERIFY(AvdLocks::inspect(avd).anyHeld());
    const AvdLocks::Removal kept = AvdLocks::removeStale(avd);
    QVERIFY(kept.removed.isEmpty());
    QCOMPARE(kept.held.size(), 3);

    const ProcessResult kill = await(ToolRunner::run(fake.adbPath(), {QStringLiteral("-s"), TestSupport::emulatorSerial(0),
                                                     QStringLiteral("emu"), QStringLiteral("kill")}, AndroidTools::environment(), 10));
    QVERIFY(kill.succeeded());
    QCOMPARE(await(std::move(running), 10000).status, 0);
    QVERIFY(AvdLocks::inspect(avd).locks.isEmpty());  // a clean exit takes its locks away
    other.kill();
    other.waitForFinished(10000);
}

QTEST_GUILESS_MAIN(TestAvdLocks)
#include "tst_avdlocks.moc"
