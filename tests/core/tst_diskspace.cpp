// Free disk space before a long wait: the measured file system (with the statvfs call
// replaced, so the figures are known), the sizes phones ask for, and the sentence.

#include "TestTranslator.h"
#include "sdk/DiskSpace.h"
#include "sdk/DiskSpaceTesting.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <limits>
#include <sys/statvfs.h>

namespace {

// A file system table for the replaced call: path -> (errno, free blocks of 4096 bytes).
struct FakeDisks {
    QMap<QString, std::pair<int, qint64>> paths;
    QStringList asked;

    int operator()(const char *path, struct statvfs *out) {
        const QString key = QString::fromUtf8(path);
        asked << key;
        const auto it = paths.constFind(key);
        if (it == paths.constEnd()) {
            errno = ENOENT;
            return -1;
        }
        if (it->first != 0) {
            errno = it->first;
            return -1;
        }
        *out = {};
        out->f_frsize = 4096;
        out->f_bsize = 4096;
        out->f_bavail = fsblkcnt_t(it->second);
        out->f_bfree = fsblkcnt_t(it->second) + 1000;  // root's reserve is not the user's
        return 0;
    }
};

} // namespace

class TestDiskSpace final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { DiskSpace::setStatvfsForTesting({}); }
    void measuresNearestExistingParent();
    void unknownStaysUnknown();
    void realFileSystem();
    void sizes_data();
    void sizes();
    void phoneStart();
    void outOfRangeSizes_data();
    void outOfRangeSizes();
    void hugeFileSystem();
    void checkAndSentence();
    void sentencesTranslated();
};

void TestDiskSpace::measuresNearestExistingParent() {
    auto disks = std::make_shared<FakeDisks>();
    disks->paths.insert(QStringLiteral("/Volumes/Data"), {0, 1'000'000});
    DiskSpace::setStatvfsForTesting([disks](const char *path, struct statvfs *out) { return (*disks)(path, out); });

    // A phone folder that does not exist yet is measured where it will be made.
    QCOMPARE(DiskSpace::freeBytes(QStringLiteral("/Volumes/Data/Android/avd/New.avd")), std::optional<qint64>(4'096'000'000));
    QCOMPARE(disks->asked, (QStringList{QStringLiteral("/Volumes/Data/Android/avd/New.avd"), QStringLiteral("/Volumes/Data/Android/avd"),
                                        QStringLiteral("/Volumes/Data/Android"), QStringLiteral("/Volumes/Data")}));
    // Not the blocks only root may use.
    QCOMPARE(DiskSpace::freeBytes(QStringLiteral("/Volumes/Data")), std::optional<qint64>(4'096'000'000));
}

void TestDiskSpace::unknownStaysUnknown() {
    auto disks = std::make_shared<FakeDisks>();
    disks->paths.insert(QStringLiteral("/Users/me/secret"), {EACCES, 0});
    disks->paths.insert(QStringLiteral("/Users/me"), {0, 5});
    DiskSpace::setStatvfsForTesting([disks](const char *path, struct statvfs *out) { return (*disks)(path, out); });

    // A refusal is not a missing folder: the parent's disk may be another one.
    QCOMPARE(DiskSpace::freeBytes(QStringLiteral("/Users/me/secret/sdk")), std::nullopt);
    QCOMPARE(disks->asked.last(), QStringLiteral("/Users/me/secret"));
    // Nothing exists at all, not even the root.
    QCOMPARE(DiskSpace::freeBytes(QStringLiteral("/nowhere/at/all")), std::nullopt);
    QCOMPARE(DiskSpace::freeBytes(QString()), std::nullopt);
    // Unknown free space never holds a job back.
    QVERIFY(DiskSpace::check(QStringLiteral("/nowhere"), DiskSpace::imageInstallBytes).enough());
}

void TestDiskSpace::realFileSystem() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto here = DiskSpace::freeBytes(dir.path());
    QVERIFY(here);
    QVERIFY(*here > 0);
    const auto below = DiskSpace::freeBytes(dir.filePath(QStringLiteral("not/yet/made")));
    QVERIFY(below);
    // Same file system, measured moments apart: close, not necessarily equal.
    QVERIFY(qAbs(*below - *here) < 512LL * 1024 * 1024);
}

void TestDiskSpace::sizes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("bytes");
    QTest::addColumn<QString>("failure");  // the sentence when it is not read
    const qint64 mi = 1024 * 1024;
    const QString none;
    QTest::newRow("gigabytes") << "6G" << std::optional<qint64>(6 * 1024 * mi) << none;
    QTest::newRow("megabytes") << "800M" << std::optional<qint64>(800 * mi) << none;
    QTest::newRow("with B and spaces") << " 2048 MB " << std::optional<qint64>(2048 * mi) << none;
    QTest::newRow("lower case") << "2g" << std::optional<qint64>(2 * 1024 * mi) << none;
    QTest::newRow("plain bytes") << "6442450944" << std::optional<qint64>(6442450944) << none;
    QTest::newRow("a fraction") << "1.5G" << std::optional<qint64>(1536 * mi) << none;
    QTest::newRow("terabytes") << "1T" << std::optional<qint64>(1024LL * 1024 * mi) << none;
    const QString notASize = QStringLiteral("“%1” is not a size.");
    QTest::newRow("not a size") << "large" << std::optional<qint64>() << notASize.arg("large");
    QTest::newRow("negative") << "-6G" << std::optional<qint64>() << notASize.arg("-6G");
    QTest::newRow("unknown unit") << " 6X " << std::optional<qint64>() << notASize.arg("6X");
    QTest::newRow("empty") << "" << std::optional<qint64>() << notASize.arg("");
    // Large counts are read exactly, never through a rounding double, and past a qint64
    // they are refused instead of wrapped, with a sentence of their own.
    const QString tooLarge = QStringLiteral("The size %1 is more bytes than can be counted.");
    QTest::newRow("large, exact") << "8446744073709551614" << std::optional<qint64>(8446744073709551614) << none;
    QTest::newRow("largest") << "9223372036854775807" << std::optional<qint64>(std::numeric_limits<qint64>::max()) << none;
    QTest::newRow("one past the largest") << "9223372036854775808" << std::optional<qint64>()
                                          << tooLarge.arg("9223372036854775808");
    QTest::newRow("twenty digits") << "99999999999999999999" << std::optional<qint64>() << tooLarge.arg("99999999999999999999");
    QTest::newRow("unit overflows") << "8589934592G" << std::optional<qint64>() << tooLarge.arg("8589934592G");
    QTest::newRow("largest terabytes") << "8388607T" << std::optional<qint64>(8388607LL << 40) << none;
    QTest::newRow("other script's digits") << "\u0666G" << std::optional<qint64>() << notASize.arg("\u0666G");
}

void TestDiskSpace::sizes() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, bytes);
    QFETCH(QString, failure);
    const Result<qint64> size = DiskSpace::parseSize(text);
    QCOMPARE(size.ok(), bytes.has_value());
    if (bytes)
        QCOMPARE(*size, *bytes);
    QCOMPARE(size.error(), failure);
}

void TestDiskSpace::phoneStart() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString avd = dir.filePath(QStringLiteral("Pixel_7.avd"));
    QVERIFY(QDir().mkpath(avd));
    auto writeConfig = [&avd](const QByteArray &text) {
        QFile config(avd + QStringLiteral("/config.ini"));
        return config.open(QIODevice::WriteOnly | QIODevice::Truncate) && config.write(text) == text.size();
    };
    // The emulator's own figure for a 6 GB partition is 7372.8 MB.
    const qint64 sixGig = 6LL * 1024 * 1024 * 1024;
    QCOMPARE(DiskSpace::phoneStartBytes(avd).valueOr(0), sixGig + sixGig / 5);  // no config.ini: the default
    QCOMPARE(DiskSpace::phoneStartBytes(avd).valueOr(0), qint64(7372.8 * 1024 * 1024));
    QVERIFY(writeConfig("AvdId=Pixel_7\ndisk.dataPartition.size = 2G\nhw.ramSize=2048\n"));
    QCOMPARE(DiskSpace::phoneStartBytes(avd).valueOr(0), 2LL * 1024 * 1024 * 1024 * 6 / 5);
    QVERIFY(writeConfig("disk.dataPartition.size=800M\r\n"));
    QCOMPARE(DiskSpace::phoneStartBytes(avd).valueOr(0), 960LL * 1024 * 1024);
    // A value that is no size is passed over, not refused: the default answers.
    QVERIFY(writeConfig("disk.dataPartition.size=lots\n"));
    QCOMPARE(DiskSpace::phoneStartBytes(avd), Result<qint64>::success(sixGig + sixGig / 5));
}

// A size the emulator's margin would overflow, or one past a qint64, is refused with a
// sentence: the check is not passed by a wrapped figure.
void TestDiskSpace::outOfRangeSizes_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("refused");
    QTest::newRow("from the field") << QByteArray("8446744073709551614") << true;
    QTest::newRow("2^63 - 2") << QByteArray("9223372036854775806") << true;
    QTest::newRow("past a qint64") << QByteArray("18446744073709551615") << true;
    QTest::newRow("in terabytes") << QByteArray("8000000T") << true;
    QTest::newRow("largest with its margin") << QByteArray::number(std::numeric_limits<qint64>::max() / 6 * 5) << false;
}

void TestDiskSpace::outOfRangeSizes() {
    QFETCH(QByteArray, value);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString avd = dir.filePath(QStringLiteral("Pixel_7.avd"));
    QVERIFY(QDir().mkpath(avd));
    QFile config(avd + QStringLiteral("/config.ini"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("AvdId=Pixel_7\ndisk.dataPartition.size = " + value + "\nhw.ramSize=2048\n");
    config.close();

    auto disks = std::make_shared<FakeDisks>();
    disks->paths.insert(avd, {0, 1'000'000'000});  // 4 TB free
    DiskSpace::setStatvfsForTesting([disks](const char *path, struct statvfs *out) { return (*disks)(path, out); });
    const DiskSpace::Check phone = DiskSpace::checkPhoneStart(avd);
    if (!refused) {
        QCOMPARE(phone.refusedSize, QString());
        QCOMPARE(phone.neededBytes, value.toLongLong() + value.toLongLong() / 5);
        QVERIFY(!phone.enough());
        return;
    }
    QCOMPARE(phone.refusedSize, QString::fromLatin1(value));
    QVERIFY(!phone.enough());
    QCOMPARE(phone.neededBytes, DiskSpace::defaultDataPartitionBytes * 6 / 5);
    QCOMPARE(phone.phoneStartSentence(QStringLiteral("Pixel_7")),
             QStringLiteral("The free disk space to start Pixel_7 cannot be checked: the phone's config.ini gives its "
                            "data partition a size (%1) that is out of range.").arg(QString::fromLatin1(value)));
    const Result<qint64> needed = DiskSpace::phoneStartBytes(avd);
    QVERIFY(!needed);
    QCOMPARE(needed.error(), QStringLiteral("The phone's config.ini gives its data partition a size (%1) that is out of "
                                            "range.").arg(QString::fromLatin1(value)));
    QCOMPARE(needed.details(), QString::fromLatin1(value));
}

// A file system reporting more than a qint64 holds is at least that much free.
void TestDiskSpace::hugeFileSystem() {
    DiskSpace::setStatvfsForTesting([](const char *, struct statvfs *out) {
        *out = {};
        out->f_frsize = 1 << 20;
        out->f_bavail = std::numeric_limits<fsblkcnt_t>::max() / 2;
        return 0;
    });
    QCOMPARE(DiskSpace::freeBytes(QStringLiteral("/big")), std::optional<qint64>(std::numeric_limits<qint64>::max()));
    QVERIFY(DiskSpace::check(QStringLiteral("/big"), DiskSpace::imageInstallBytes).enough());
}

void TestDiskSpace::checkAndSentence() {
    auto disks = std::make_shared<FakeDisks>();
    disks->paths.insert(QStringLiteral("/sdk"), {0, 1'928'711});  // 7.9 GB
    DiskSpace::setStatvfsForTesting([disks](const char *path, struct statvfs *out) { return (*disks)(path, out); });

    const DiskSpace::Check start = DiskSpace::check(QStringLiteral("/sdk"), 9'800'000'000);
    QVERIFY(!start.enough());
    QCOMPARE(start.phoneStartSentence(QStringLiteral("Pixel_7")),
             QStringLiteral("There is not enough free disk space to start Pixel_7: 7.9 GB free, 9.8 GB needed."));
    QCOMPARE(start.imageInstallSentence(),
             QStringLiteral("There is not enough free disk space to install this system image: 7.9 GB free, 9.8 GB needed."));
    // Where the free space is unknown the sentence names no figures.
    DiskSpace::Check unknown = start;
    unknown.freeBytes.reset();
    QCOMPARE(unknown.phoneStartSentence(QStringLiteral("Pixel_7")),
             QStringLiteral("There is not enough free disk space to start Pixel_7."));
    QCOMPARE(unknown.imageInstallSentence(), QStringLiteral("There is not enough free disk space to install this system image."));

    const DiskSpace::Check image = DiskSpace::check(QStringLiteral("/sdk/system-images"), DiskSpace::imageInstallBytes);
    QVERIFY(image.enough());
    QCOMPARE(image.freeBytes, std::optional<qint64>(1'928'711LL * 4096));

    // Exactly enough is enough.
    QVERIFY(DiskSpace::check(QStringLiteral("/sdk"), 1'928'711LL * 4096).enough());
    QVERIFY(!DiskSpace::check(QStringLiteral("/sdk"), 1'928'711LL * 4096 + 1).enough());
    QCOMPARE(DiskSpace::gigabytesText(2'500'000'000), QStringLiteral("2.5 GB"));

    // The two jobs' own checks: an image into the SDK, a phone's start at its folder.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString avd = home.filePath(QStringLiteral("Pixel_7.avd"));  // not made: no config.ini
    disks->paths.insert(avd, {0, 1'000'000});  // 4.1 GB
    const DiskSpace::Check phone = DiskSpace::checkPhoneStart(avd);
    QCOMPARE(phone.neededBytes, qint64(7372.8 * 1024 * 1024));  // no config.ini there: the default partition
    QVERIFY(!phone.enough());
    QCOMPARE(phone.phoneStartSentence(QStringLiteral("Pixel_7")),
             QStringLiteral("There is not enough free disk space to start Pixel_7: 4.1 GB free, 7.7 GB needed."));
    QCOMPARE(DiskSpace::checkImageInstall(QStringLiteral("/sdk")).neededBytes, DiskSpace::imageInstallBytes);
}

// A translator gets each sentence whole, the phone's name and both figures in its order.
void TestDiskSpace::sentencesTranslated() {
    const TestTranslator translator({
        {{"DiskSpace", "There is not enough free disk space to start %1: %2 free, %3 needed."},
         "%3 nötig, %2 frei: zu wenig Platz, um %1 zu starten."},
        {{"DiskSpace", "%1 GB"}, "%1 Go"},
        {{"DiskSpace", "The phone's config.ini gives its data partition a size (%1) that is out of range."},
         "Größe %1 außerhalb des Bereichs."},
    });
    DiskSpace::Check check{QStringLiteral("/avd"), 7'900'000'000, 9'800'000'000, QString()};
    QCOMPARE(check.phoneStartSentence(QStringLiteral("Pixel_7")),
             QStringLiteral("9.8 Go nötig, 7.9 Go frei: zu wenig Platz, um Pixel_7 zu starten."));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("disk.dataPartition.size=99999999999999999999\n");
    config.close();
    QCOMPARE(DiskSpace::phoneStartBytes(dir.path()).error(), QStringLiteral("Größe 99999999999999999999 außerhalb des Bereichs."));
}

QTEST_GUILESS_MAIN(TestDiskSpace)
#include "tst_diskspace.moc"
