// The lock files a phone's emulator keeps: a killed emulator's locks are removed, a live
// process's locks keep the whole folder untouched. The owners are real child processes.

#include "phones/AvdLocks.h"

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

} // namespace

class TestAvdLocks final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedEmulatorsLocksAreRemoved();
    void liveOwnerKeepsEverything();
    void oneLiveLockKeepsTheRest();
    void locksWithoutOwner();
    void onlyPlainLockFiles();
};

void TestAvdLocks::killedEmulatorsLocksAreRemoved() {
    const qint64 pid = deadPid();
    QVERIFY(pid > 0);
    QVERIFY(!AvdLocks::processAlive(pid));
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

void TestAvdLocks::liveOwnerKeepsEverything() {
    QProcess emulator;  // stands in for a running emulator: alive while the test looks
    emulator.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(emulator.waitForStarted(10000));
    PhoneFolder phone;
    QVERIFY(phone.make(emulator.processId()));

    QVERIFY(AvdLocks::inspect(phone.avd).anyHeld());
    const AvdLocks::Removal removal = AvdLocks::removeStale(phone.avd);
    QVERIFY(!removal.ok());
    QVERIFY(removal.removed.isEmpty());
    QCOMPARE(removal.held.size(), phone.locks.size());
    QCOMPARE(phone.existing(phone.locks), phone.locks.size());

    emulator.kill();
    QVERIFY(emulator.waitForFinished(10000));
    QVERIFY(AvdLocks::removeStale(phone.avd).ok());
    QCOMPARE(phone.existing(phone.locks), 0);
}

void TestAvdLocks::oneLiveLockKeepsTheRest() {
    const qint64 dead = deadPid();
    QVERIFY(dead > 0);
    PhoneFolder phone;
    QVERIFY(phone.make(dead));
    // This test program itself holds one lock, as a second emulator on the phone would.
    QVERIFY(writeLock(phone.locks.at(1), qint64(::getpid())));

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
    auto neverAlive = [](qint64) { return false; };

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

QTEST_GUILESS_MAIN(TestAvdLocks)
#include "tst_avdlocks.moc"
