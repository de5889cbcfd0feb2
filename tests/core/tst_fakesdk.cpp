// The fake SDK that other suites run whole flows against: each stand-in driven with the
// app's own child environment on the command lines the app uses, and the fixture's own
// promises (the SDK it lays out is the one AndroidTools sees; a stand-in left running
// fails the test).

#include "FakeSdk.h"
#include "TestSupport.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidParsers.h"
#include "sdk/AndroidTools.h"

#include "phones/StartOptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <QDir>
#include <QTest>

#include <csignal>

using TestSupport::await;

namespace {

ProcessResult run(const QString &program, const QStringList &args, std::optional<QString> input = std::nullopt,
                  std::optional<double> timeout = 30) {
    return await(ToolRunner::run(program, args, AndroidTools::environment(), timeout, input));
}

ProcessResult adb(const QString &serial, const QStringList &args) {
    return await(AndroidTools::runADB(args, serial, 10));
}

QString sdkRootArg() {
    return QStringLiteral("--sdk_root=") + AndroidTools::sdkRoot();
}

const QString kPlay35 = QStringLiteral("system-images;android-35;google_apis_playstore;arm64-v8a");
const QString kApis34 = QStringLiteral("system-images;android-34;google_apis;arm64-v8a");

// What the sdkmanager of the newer command line tools writes to standard error first.
const QString kBanner = QStringLiteral(
    "WARNING: The SDK Manager CLI tool (sdkmanager) is deprecated. Android CLI will be used instead.\n"
    "The 'android' binary can also be found in the cmdline-tools directory, and 'android sdk' is the replacement for 'sdkmanager'.\n"
    "To learn more about the Android CLI and how to use it, see the documentation (https://d.android.com/tools/agents/android-cli)\n"
    "\n");

// A run whose two output streams are kept apart. Standard input stays open and empty, so a
// program that waits for an answer runs into the time-out instead of reading end of file.
struct Streams {
    int status = -1;  // -1: did not start, crashed, or was still running after the time-out
    QString out;
    QString err;
};

Streams runApart(const QString &program, const QStringList &args, int timeoutMs = 15000) {
    QProcessEnvironment env;
    const QMap<QString, QString> vars = AndroidTools::environment();
    for (auto it = vars.begin(); it != vars.end(); ++it)
        env.insert(it.key(), it.value());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {};
    Streams s;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
    } else if (p.exitStatus() == QProcess::NormalExit) {
        s.status = p.exitCode();
    }
    s.out = QString::fromUtf8(p.readAllStandardOutput());
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
}

FakeSdk::Options newTools(FakeSdk::Stage stage, bool java = false, bool brew = false) {
    FakeSdk::Options o;
    o.stage = stage;
    o.java = java;
    o.brew = brew;
    o.newTools = true;
    return o;
}

QString readText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A run with the app's child environment plus some variables of the test's own.
ProcessResult runWith(const QString &program, const QStringList &args, const QMap<QString, QString> &extra,
                      std::optional<QString> input = std::nullopt) {
    QMap<QString, QString> env = AndroidTools::environment();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    return await(ToolRunner::run(program, args, env, 60, input));
}

bool anyLicenceWritten(const FakeSdk &fake) {
    return !QDir(fake.sdk() + QStringLiteral("/licenses")).entryList(QDir::Files).isEmpty();
}

} // namespace

class FakeSdkTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stagesAreWhatAndroidToolsSees_data();
    void stagesAreWhatAndroidToolsSees();
    void sdkManagerListsInstalledAndAvailableImages();
    void sdkManagerInstallsWithProgressAndFailsOnSwitch();
    void licencesAreAcceptedOnlyWhenAnswered();
    void commandLineToolsNeedJava();
    void phonesAreCreatedListedAndDeleted();
    void emulatorBootsAndQuitsThroughAdb();
    void emulatorFailuresFollowTheSwitches_data();
    void emulatorFailuresFollowTheSwitches();
    void appsAreInstalledListedAndRemoved();
    void screencapIsAPngOfTheChosenSize();
    void brewInstallsIntoItsPrefix();
    void aStandInLeftRunningIsFoundAndKilled();
    void newToolsBannerComesFirstOnStandardError_data();
    void newToolsBannerComesFirstOnStandardError();
    void newToolsListPlainColumnsOfSlashPaths();
    void newToolsListingFollowsTheSwitches_data();
    void newToolsListingFollowsTheSwitches();
    void newToolsInstallWithoutQuestionsAndAcceptLicences_data();
    void newToolsInstallWithoutQuestionsAndAcceptLicences();
    void newToolsInstallIsSilentUntilItEnds_data();
    void newToolsInstallIsSilentUntilItEnds();
    void everyCopyOfTheToolsRecordsItsRevision_data();
    void everyCopyOfTheToolsRecordsItsRevision();
    void sdkManagerKindFollowsItsOwnPackageRevision_data();
    void sdkManagerKindFollowsItsOwnPackageRevision();
    void aStandInLeftRunningFailsTheTest();
    void avdManagerWorksInTheSdkOfItsOwnFolder_data();
    void avdManagerWorksInTheSdkOfItsOwnFolder();
    void javaToolsTakeTheirStartUpTime_data();
    void javaToolsTakeTheirStartUpTime();
    void aStartedEmulatorIsOfflineBeforeItIsADevice();
    void adbWithoutTheShellProtocolEndsWithStatusZero();
    void anInstallLeavesAFolderThatIsNotThePackageAlone_data();
    void anInstallLeavesAFolderThatIsNotThePackageAlone();
    void emulatorRunsPhonesOfItsHostsProcessorOnly_data();
    void emulatorRunsPhonesOfItsHostsProcessorOnly();
    void emulatorWarnsAboutObsoleteFlags_data();
    void emulatorWarnsAboutObsoleteFlags();
    void emulatorFindsItsSdkAsTheRealOneDoes_data();
    void emulatorFindsItsSdkAsTheRealOneDoes();
    void brewLivesAndInstallsInTheChosenPrefix_data();
    void brewLivesAndInstallsInTheChosenPrefix();
};

void FakeSdkTest::stagesAreWhatAndroidToolsSees_data() {
    QTest::addColumn<FakeSdk::Stage>("stage");
    QTest::addColumn<bool>("java");
    QTest::addColumn<bool>("tools");
    QTest::addColumn<bool>("licences");
    QTest::addColumn<bool>("emulator");
    QTest::newRow("empty") << FakeSdk::Stage::Empty << false << false << false << false;
    QTest::newRow("cmdline") << FakeSdk::Stage::Cmdline << true << true << false << false;
    QTest::newRow("licenses") << FakeSdk::Stage::Licenses << true << true << true << false;
    QTest::newRow("full") << FakeSdk::Stage::Full << true << true << true << true;
}

void FakeSdkTest::stagesAreWhatAndroidToolsSees() {
    QFETCH(FakeSdk::Stage, stage);
    QFETCH(bool, java);
    QFETCH(bool, tools);
    QFETCH(bool, licences);
    QFETCH(bool, emulator);
    FakeSdk fake(stage, java, /*brew*/ true);
    QVERIFY(fake.isValid());
    QCOMPARE(AndroidTools::sdkRoot(), fake.sdk());
    QCOMPARE(AndroidTools::javaHome().has_value(), java);
    if (java)
        QCOMPARE(*AndroidTools::javaHome(), fake.javaHome());
    QCOMPARE(AndroidTools::sdkManager() == fake.sdkManagerPath(), tools);
    QCOMPARE(AndroidTools::avdManager() == fake.avdManagerPath(), tools);
    QCOMPARE(QFile::exists(fake.sdk() + QStringLiteral("/licenses/android-sdk-license")), licences);
    QCOMPARE(AndroidTools::firstExecutable(AndroidTools::emulatorCandidates(fake.sdk())).has_value(), emulator);
    QCOMPARE(AndroidTools::adbPath() == fake.adbPath(), emulator);
    QCOMPARE(AndroidTools::firstExecutable(AndroidTools::brewCandidates()), fake.brewPath());
}

void FakeSdkTest::sdkManagerListsInstalledAndAvailableImages() {
    FakeSdk fake;
    QVERIFY(fake.installImage(kApis34));
    const ProcessResult r = run(*AndroidTools::sdkManager(), {sdkRootArg(), QStringLiteral("--list")});
    QVERIFY2(r.succeeded(), qPrintable(r.text));
    QVERIFY(r.text.contains(QStringLiteral("Installed packages:")));
    QVERIFY(r.text.contains(QStringLiteral("Available Packages:")));
    QVERIFY(r.text.contains(QStringLiteral("Available Updates:")));  // the laid-out emulator is older
    QVERIFY(r.text.contains(QStringLiteral("  Path ")));
    QVERIFY(r.text.contains(QStringLiteral("system-images;android-Baklava;google_apis;arm64-v8a")));
    QVERIFY(r.text.contains(QStringLiteral("system-images;android-34;google_apis;x86_64")));

    // The app's parser reads the listing: every arm64 Google level, the preview first, then
    // 36 down to 33, the installed ones marked.
    const QList<SystemImage> images = AndroidParsers::parseImages(r.text);
    QStringList ids;
    QStringList installed;
    for (const SystemImage &i : images) {
        ids.append(i.id);
        if (i.installed)
            installed.append(i.id);
    }
    QVERIFY2(ids.size() >= 4, qPrintable(ids.join(QLatin1Char(','))));
    QVERIFY(images.first().isPreview());
    const auto released = std::find_if(images.begin(), images.end(), [](const SystemImage &i) { return !i.isPreview(); });
    QVERIFY(released != images.end());
    QCOMPARE(released->api, 36);
    QCOMPARE(images.last().api, 33);
    QVERIFY(ids.contains(QStringLiteral("system-images;android-34-ext12;google_apis;arm64-v8a")));
    installed.sort();
    QCOMPARE(installed, QStringList({kApis34, kPlay35}));

    fake.setSwitch(QStringLiteral("sdkmanager-list-fail"));
    const ProcessResult failed = run(*AndroidTools::sdkManager(), {sdkRootArg(), QStringLiteral("--list")});
    QCOMPARE(failed.status, 1);
    QVERIFY(AndroidParsers::parseImages(failed.text).isEmpty());
}

void FakeSdkTest::sdkManagerInstallsWithProgressAndFailsOnSwitch() {
    FakeSdk fake(FakeSdk::Stage::Licenses);
    const QString sdkmanager = *AndroidTools::sdkManager();
    QVERIFY(!AndroidTools::adbPath());

    const ProcessResult image = run(sdkmanager, {sdkRootArg(), kApis34});
    QVERIFY2(image.succeeded(), qPrintable(image.text));
    QVERIFY(image.text.contains(QStringLiteral("\r[")));  // redrawn progress lines
    QVERIFY(image.text.contains(QStringLiteral("% Downloading ")));
    QVERIFY(fake.isPackageInstalled(kApis34));

    const ProcessResult tools = run(sdkmanager, {sdkRootArg(), QStringLiteral("emulator"), QStringLiteral("platform-tools")});
    QVERIFY2(tools.succeeded(), qPrintable(tools.text));
    QCOMPARE(AndroidTools::adbPath(), fake.adbPath());
    QVERIFY(AndroidTools::isExecutable(fake.emulatorPath()));
    QCOMPARE(run(fake.adbPath(), {QStringLiteral("version")}).status, 0);

    fake.setSwitch(QStringLiteral("sdkmanager-install-fail"));
    const QString other = QStringLiteral("system-images;android-36;google_apis;arm64-v8a");
    const ProcessResult failed = run(sdkmanager, {sdkRootArg(), other});
    QCOMPARE(failed.status, 1);
    QVERIFY(!fake.isPackageInstalled(other));
    fake.clearSwitch(QStringLiteral("sdkmanager-install-fail"));

    const ProcessResult unknown = run(sdkmanager, {sdkRootArg(), QStringLiteral("system-images;android-99;google_apis;arm64-v8a")});
    QCOMPARE(unknown.status, 1);

    // A slow install can be cut short by its time-out (as a cancel would).
    fake.setSwitch(QStringLiteral("sdkmanager-install-slow"), QStringLiteral("30"));
    const ProcessResult slow = run(sdkmanager, {sdkRootArg(), other}, std::nullopt, 1.0);
    QVERIFY(slow.timedOut);
    QVERIFY(!fake.isPackageInstalled(other));
}

void FakeSdkTest::licencesAreAcceptedOnlyWhenAnswered() {
    FakeSdk fake(FakeSdk::Stage::Cmdline);
    const QString sdkmanager = *AndroidTools::sdkManager();
    const QStringList args{sdkRootArg(), QStringLiteral("--licenses")};

    const ProcessResult declined = run(sdkmanager, args, QStringLiteral("n\n").repeated(40));
    QVERIFY(declined.succeeded());
    QVERIFY(declined.text.contains(QStringLiteral("Review licenses that have not been accepted (y/N)?")));
    QVERIFY(!fake.licensesAccepted());

    // Without a licence, an install asks, reads end of file, names what it skipped and
    // installs nothing, and still ends with status 0 as the real tool does.
    const ProcessResult refused = run(sdkmanager, {sdkRootArg(), QStringLiteral("emulator")});
    QCOMPARE(refused.status, 0);
    QVERIFY(refused.text.contains(QStringLiteral("Accept? (y/N): ")));
    QVERIFY(refused.text.contains(QStringLiteral("Skipping following packages as the license is not accepted:\nAndroid Emulator")));
    QVERIFY(refused.text.contains(QStringLiteral("were not accepted:\n  emulator")));
    QVERIFY(!AndroidTools::isExecutable(fake.emulatorPath()));

    const ProcessResult accepted = run(sdkmanager, args, QStringLiteral("y\n").repeated(40));
    QVERIFY2(accepted.succeeded(), qPrintable(accepted.text));
    QVERIFY(accepted.text.contains(QStringLiteral("License android-sdk-license:")));
    QVERIFY(accepted.text.contains(QStringLiteral("Accept? (y/N): ")));
    QVERIFY(fake.licensesAccepted());
    const QList<FakeSdk::Call> calls = fake.calls(QStringLiteral("sdkmanager"));
    QVERIFY(calls.last().input.startsWith(QStringLiteral("y\ny\n")));

    const ProcessResult again = run(sdkmanager, args, QStringLiteral("n\n").repeated(40));
    QVERIFY(again.text.contains(QStringLiteral("All SDK package licenses accepted.")));

    // An arm64 image is published under the ARM licence: with only the SDK's one it is
    // skipped the same way; an x86_64 image is not.
    const QString arm = QStringLiteral("system-images;android-34;google_apis;arm64-v8a");
    const QString x86 = QStringLiteral("system-images;android-34;google_apis;x86_64");
    QVERIFY(QFile::remove(fake.sdk() + QStringLiteral("/licenses/android-sdk-arm-dbt-license")));
    const ProcessResult armSkipped = run(sdkmanager, {sdkRootArg(), arm});
    QCOMPARE(armSkipped.status, 0);
    QVERIFY(armSkipped.text.contains(QStringLiteral("License android-sdk-arm-dbt-license:")));
    QVERIFY(armSkipped.text.contains(QStringLiteral("were not accepted:\n  ") + arm));
    QVERIFY(!fake.isPackageInstalled(arm));
    QVERIFY(run(sdkmanager, {sdkRootArg(), x86}).succeeded());
    QVERIFY(fake.isPackageInstalled(x86));
}

void FakeSdkTest::commandLineToolsNeedJava() {
    FakeSdk fake(FakeSdk::Stage::Licenses, /*java*/ false);
    QVERIFY(!AndroidTools::environment().contains(QStringLiteral("JAVA_HOME")));
    const ProcessResult noJava = run(*AndroidTools::sdkManager(), {sdkRootArg(), QStringLiteral("--list")});
    QCOMPARE(noJava.status, 1);
    QVERIFY(noJava.text.contains(QStringLiteral("ERROR: JAVA_HOME is not set")));
    QCOMPARE(run(*AndroidTools::avdManager(), {QStringLiteral("list"), QStringLiteral("avd")}).status, 1);

    QVERIFY(fake.placeJava());
    QVERIFY(run(*AndroidTools::sdkManager(), {sdkRootArg(), QStringLiteral("--list")}).succeeded());
    QCOMPARE(fake.calls(QStringLiteral("sdkmanager")).last().environment.value(QStringLiteral("JAVA_HOME")), fake.javaHome());
}

void FakeSdkTest::phonesAreCreatedListedAndDeleted() {
    FakeSdk fake;
    const QString avdmanager = *AndroidTools::avdManager();
    const QStringList create{QStringLiteral("create"), QStringLiteral("avd"), QStringLiteral("-n"), QStringLiteral("My_Pixel"),
                             QStringLiteral("-k"), kPlay35, QStringLiteral("-d"), QStringLiteral("pixel_7")};

    const ProcessResult created = run(avdmanager, create, QStringLiteral("no\n"), 60);
    QVERIFY2(created.succeeded(), qPrintable(created.text));
    QVERIFY(created.text.contains(QStringLiteral("Do you wish to create a custom hardware profile? [no]")));
    QVERIFY(fake.phoneExists(QStringLiteral("My_Pixel")));
    QCOMPARE(fake.phoneConfig(QStringLiteral("My_Pixel"), QStringLiteral("hw.device.name")), QStringLiteral("pixel_7"));
    QCOMPARE(fake.calls(QStringLiteral("avdmanager")).last().input, QStringLiteral("no\n"));

    const ProcessResult taken = run(avdmanager, create, QStringLiteral("no\n"), 60);
    QCOMPARE(taken.status, 1);
    QVERIFY(taken.text.contains(QStringLiteral("Error: Android Virtual Device 'My_Pixel' already exists.")));
    QStringList missing = create;
    missing[3] = QStringLiteral("Other");
    missing[5] = kApis34;
    const ProcessResult noImage = run(avdmanager, missing, QStringLiteral("no\n"), 60);
    QCOMPARE(noImage.status, 1);
    QVERIFY(noImage.text.contains(QStringLiteral("Error: Package path is not valid. Valid system image paths are:")));
    QVERIFY(noImage.text.contains(kPlay35));

    QVERIFY(fake.createPhone(QStringLiteral("Broken")));
    fake.breakPhone(QStringLiteral("Broken"));
    const ProcessResult listed = run(avdmanager, {QStringLiteral("list"), QStringLiteral("avd")});
    QVERIFY(listed.succeeded());
    QVERIFY(listed.text.contains(QStringLiteral("The following Android Virtual Devices could not be loaded:")));
    const QList<AVDInfo> phones = AndroidParsers::parseAVDs(listed.text);
    QCOMPARE(phones.size(), 2);
    QCOMPARE(phones[0].name, QStringLiteral("My_Pixel"));
    QVERIFY(phones[0].error.isEmpty());
    QVERIFY(phones[0].basedOn.contains(QStringLiteral("google_apis_playstore/arm64-v8a")));
    QCOMPARE(phones[0].path, fake.avdDir() + QStringLiteral("/My_Pixel.avd"));
    QCOMPARE(phones[1].name, QStringLiteral("Broken"));
    QVERIFY(!phones[1].error.isEmpty());

    const ProcessResult devices = run(avdmanager, {QStringLiteral("list"), QStringLiteral("device")});
    const QList<DeviceDef> models = AndroidParsers::parseDevices(devices.text);
    QVERIFY(models.contains(DeviceDef{QStringLiteral("pixel_7"), QStringLiteral("Pixel 7"), QStringLiteral("Google")}));
    QVERIFY(std::any_of(models.begin(), models.end(), [](const DeviceDef &d) { return d.oem == QLatin1String("Generic"); }));

    const ProcessResult deleted = run(avdmanager, {QStringLiteral("delete"), QStringLiteral("avd"), QStringLiteral("-n"), QStringLiteral("My_Pixel")});
    QVERIFY(deleted.succeeded());
    QVERIFY(!fake.phoneExists(QStringLiteral("My_Pixel")));
    QCOMPARE(run(avdmanager, {QStringLiteral("delete"), QStringLiteral("avd"), QStringLiteral("-n"), QStringLiteral("My_Pixel")}).status, 1);
}

void FakeSdkTest::emulatorBootsAndQuitsThroughAdb() {
    FakeSdk fake;
    QVERIFY(fake.createPhone(QStringLiteral("Pixel_Phone")));
    fake.setBootDelay(0.6);
    const QString serial = TestSupport::emulatorSerial(1);
    QCOMPARE(adb(serial, {QStringLiteral("get-state")}).text.trimmed(), QStringLiteral("error: device '%1' not found").arg(serial));

    const QStringList args{QStringLiteral("-avd"), QStringLiteral("Pixel_Phone"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(1)),
                           QStringLiteral("-wipe-data"), QStringLiteral("-scale"), QStringLiteral("0.5"), QStringLiteral("-gpu"), QStringLiteral("host")};
    auto emulator = ToolRunner::run(fake.emulatorPath(), args, AndroidTools::environment(), 30);
    QTRY_VERIFY_WITH_TIMEOUT(adb(serial, {QStringLiteral("get-state")}).text.trimmed() == QLatin1String("device"), 5000);
    QCOMPARE(fake.emulatorArguments(QStringLiteral("Pixel_Phone")), args);
    QTRY_COMPARE_WITH_TIMEOUT(adb(serial, {QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("sys.boot_completed")}).text.trimmed(),
                              QStringLiteral("1"), 5000);

    // The same phone twice, and deleting it while it runs, are refused like the real tools do.
    const ProcessResult twice = run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Pixel_Phone"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(2))});
    QCOMPARE(twice.status, 1);
    QCOMPARE(run(*AndroidTools::avdManager(), {QStringLiteral("delete"), QStringLiteral("avd"), QStringLiteral("-n"), QStringLiteral("Pixel_Phone")}).status, 1);

    const ProcessResult kill = adb(serial, {QStringLiteral("emu"), QStringLiteral("kill")});
    QVERIFY(kill.succeeded());
    QVERIFY(kill.text.contains(QStringLiteral("OK: killing emulator, bye bye")));
    const ProcessResult ended = await(std::move(emulator), 10000);
    QCOMPARE(ended.status, 0);
    QVERIFY(!ended.timedOut);
    QVERIFY(ended.text.contains(QStringLiteral("INFO    | Boot completed in ")));
    QCOMPARE(adb(serial, {QStringLiteral("get-state")}).status, 1);
    QVERIFY(fake.runningStandIns().isEmpty());

    const ProcessResult unknown = run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Nope"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))});
    QCOMPARE(unknown.status, 1);
    QVERIFY(unknown.text.contains(QStringLiteral("PANIC: Unknown AVD name [Nope], use -list-avds to see valid list.")));
}

void FakeSdkTest::emulatorFailuresFollowTheSwitches_data() {
    QTest::addColumn<QString>("phoneSwitch");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("boots");
    QTest::addColumn<QString>("killAnswer");  // the start of adb emu kill's answer
    QTest::addColumn<int>("exitStatus");      // -1: still running after the kill request
    const QString gone = QStringLiteral("error: device '%1' not found").arg(TestSupport::emulatorSerial(0));
    const QString ok = QStringLiteral("OK: killing emulator, bye bye");
    QTest::newRow("crash while starting") << "exit" << "3 0.3" << false << gone << 3;
    QTest::newRow("quits while starting") << "exit" << "0 0.3" << false << gone << 0;
    QTest::newRow("quits after booting") << "exit" << "0 1.2" << true << gone << 0;
    QTest::newRow("never boots") << "never-boot" << "" << false << ok << 0;
    QTest::newRow("ignores the kill") << "ignore-kill" << "" << true << ok << -1;
    QTest::newRow("kill refused") << "ignore-kill" << "refuse" << true
                                  << QStringLiteral("error: could not connect to TCP port %1: Connection refused").arg(TestSupport::emulatorPort(0)) << -1;
}

void FakeSdkTest::emulatorFailuresFollowTheSwitches() {
    QFETCH(QString, phoneSwitch);
    QFETCH(QString, content);
    QFETCH(bool, boots);
    QFETCH(QString, killAnswer);
    QFETCH(int, exitStatus);
    FakeSdk fake;
    QVERIFY(fake.createPhone(QStringLiteral("P")));
    fake.setBootDelay(0.3);
    fake.setPhoneSwitch(QStringLiteral("P"), phoneSwitch, content);
    const QString serial = TestSupport::emulatorSerial(0);
    auto job = std::make_shared<RunningJob>();
    auto emulator = ToolRunner::run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("P"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))},
                                    AndroidTools::environment(), std::nullopt, std::nullopt, job);
    const QStringList bootQuestion{QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("sys.boot_completed")};
    if (boots) {
        QTRY_COMPARE_WITH_TIMEOUT(adb(serial, bootQuestion).text.trimmed(), QStringLiteral("1"), 5000);
    } else {
        TestSupport::spin(900);
        QVERIFY(adb(serial, bootQuestion).text.trimmed() != QLatin1String("1"));
    }
    if (phoneSwitch == QLatin1String("exit"))
        QTRY_VERIFY_WITH_TIMEOUT(!fake.emulatorRunning(TestSupport::emulatorPort(0)), 5000);
    const ProcessResult kill = adb(serial, {QStringLiteral("emu"), QStringLiteral("kill")});
    QVERIFY2(kill.text.startsWith(killAnswer), qPrintable(kill.text));
    QCOMPARE(kill.succeeded(), killAnswer.startsWith(QLatin1String("OK")));
    if (exitStatus < 0) {
        TestSupport::spin(500);
        QVERIFY(fake.emulatorRunning(TestSupport::emulatorPort(0)));
        job->cancel();  // the terminate request still ends it
    }
    const ProcessResult ended = await(std::move(emulator), 10000);
    QCOMPARE(ended.cancelled, exitStatus < 0);
    if (exitStatus >= 0)
        QCOMPARE(ended.status, exitStatus);
    QVERIFY(!fake.emulatorRunning(TestSupport::emulatorPort(0)));
}

void FakeSdkTest::appsAreInstalledListedAndRemoved() {
    FakeSdk fake;
    QVERIFY(fake.createPhone(QStringLiteral("Apps")));
    fake.setBootDelay(0);
    auto emulator = ToolRunner::run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Apps"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(3))},
                                    AndroidTools::environment(), 30);
    const QString serial = TestSupport::emulatorSerial(3);
    const QStringList boot{QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("sys.boot_completed")};
    QTRY_COMPARE_WITH_TIMEOUT(adb(serial, boot).text.trimmed(), QStringLiteral("1"), 5000);

    const QString good = fake.writeApk(QStringLiteral("Hello.APK"), QStringLiteral("com.example.hello"));
    const QString bad = fake.writeApk(QStringLiteral("bad.apk"), QStringLiteral("com.example.bad"),
                                      QStringLiteral("INSTALL_FAILED_INVALID_APK: Split lib_slice was defined multiple times"));
    const ProcessResult ok = adb(serial, {QStringLiteral("install"), QStringLiteral("-r"), good});
    QVERIFY(ok.succeeded());
    QCOMPARE(ok.text, QStringLiteral("Performing Streamed Install\nSuccess\n"));
    const ProcessResult failed = adb(serial, {QStringLiteral("install"), QStringLiteral("-r"), bad});
    QCOMPARE(failed.status, 1);
    QVERIFY(failed.text.contains(QStringLiteral("adb: failed to install ") + bad + QStringLiteral(": Failure [INSTALL_FAILED_INVALID_APK: ")));

    fake.setInstalledApps(QStringLiteral("Apps"), {QStringLiteral("com.example.hello"), QStringLiteral("Zed.app")});
    const ProcessResult listed = adb(serial, {QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("list"), QStringLiteral("packages"), QStringLiteral("-3")});
    QCOMPARE(listed.text, QStringLiteral("package:com.example.hello\npackage:Zed.app\n"));

    QCOMPARE(adb(serial, {QStringLiteral("uninstall"), QStringLiteral("com.example.hello")}).text.trimmed(), QStringLiteral("Success"));
    const ProcessResult again = adb(serial, {QStringLiteral("uninstall"), QStringLiteral("com.example.hello")});
    QCOMPARE(again.text.trimmed(), QStringLiteral("Failure [DELETE_FAILED_INTERNAL_ERROR]"));
    QCOMPARE(fake.installedApps(QStringLiteral("Apps")), QStringList{QStringLiteral("Zed.app")});

    QVERIFY(adb(serial, {QStringLiteral("emu"), QStringLiteral("kill")}).succeeded());
    QCOMPARE(await(std::move(emulator), 10000).status, 0);
    // A phone that no longer runs: its registration is stale and counts for nothing.
    QCOMPARE(adb(serial, {QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("list"), QStringLiteral("packages"), QStringLiteral("-3")}).text.trimmed(),
             QStringLiteral("error: device '%1' not found").arg(serial));
}

void FakeSdkTest::screencapIsAPngOfTheChosenSize() {
    FakeSdk fake;
    QVERIFY(fake.createPhone(QStringLiteral("Shot")));
    fake.setBootDelay(0);
    fake.setScreencapSize(1080, 1200, /*noise*/ true);
    auto emulator = ToolRunner::run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Shot"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))},
                                    AndroidTools::environment(), 30);
    const QString serial = TestSupport::emulatorSerial(0);
    QTRY_COMPARE_WITH_TIMEOUT(adb(serial, {QStringLiteral("get-state")}).text.trimmed(), QStringLiteral("device"), 5000);
    const ProcessResult shot = adb(serial, {QStringLiteral("exec-out"), QStringLiteral("screencap"), QStringLiteral("-p")});
    QVERIFY(shot.succeeded());
    QVERIFY(shot.stdoutData.startsWith("\x89PNG\r\n\x1a\n"));
    QVERIFY2(shot.stdoutData.size() > 3 * 1024 * 1024, qPrintable(QString::number(shot.stdoutData.size())));
    // A whole image: the header's size, and image data that inflates to exactly its rows.
    const QByteArray png = shot.stdoutData;
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), 1080u);
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), 1200u);
    QByteArray idat;
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT")
            idat += png.mid(at + 8, length);
        at += 12 + length;
    }
    const quint32 rawSize = 1200 * (1 + 1080 * 3);
    QByteArray sized(4, '\0');
    qToBigEndian(rawSize, sized.data());
    QCOMPARE(quint32(qUncompress(sized + idat).size()), rawSize);
    QVERIFY(adb(serial, {QStringLiteral("emu"), QStringLiteral("kill")}).succeeded());
    QCOMPARE(await(std::move(emulator), 10000).status, 0);
}

void FakeSdkTest::brewInstallsIntoItsPrefix() {
    FakeSdk fake(FakeSdk::Stage::Empty, /*java*/ false, /*brew*/ true);
    const QString brew = *AndroidTools::firstExecutable(AndroidTools::brewCandidates());
    QVERIFY(!AndroidTools::javaHome());
    const ProcessResult java = run(brew, {QStringLiteral("install"), QStringLiteral("openjdk@17")});
    QVERIFY2(java.succeeded(), qPrintable(java.text));
    QVERIFY(java.text.contains(QStringLiteral("%\r")));
    QCOMPARE(AndroidTools::javaHome(), fake.javaHome());

    QVERIFY(!AndroidTools::sdkManager());
    fake.setSwitch(QStringLiteral("brew-install-fail"));
    const QStringList cask{QStringLiteral("install"), QStringLiteral("--cask"), QStringLiteral("android-commandlinetools")};
    QCOMPARE(run(brew, cask).status, 1);
    QVERIFY(!AndroidTools::sdkManager());
    fake.clearSwitch(QStringLiteral("brew-install-fail"));
    QVERIFY(run(brew, cask).succeeded());
    QCOMPARE(AndroidTools::sdkManager(), fake.brewPrefix() + QStringLiteral("/share/android-commandlinetools/cmdline-tools/latest/bin/sdkmanager"));
    QVERIFY(AndroidTools::avdManager().has_value());

    // The Homebrew copy writes into the SDK folder it is given.
    AndroidTools::ensureSDKFolder();
    const ProcessResult accepted = run(*AndroidTools::sdkManager(), {sdkRootArg(), QStringLiteral("--licenses")}, QStringLiteral("y\n").repeated(40));
    QVERIFY2(accepted.succeeded(), qPrintable(accepted.text));
    QVERIFY(fake.licensesAccepted());
}

void FakeSdkTest::aStandInLeftRunningIsFoundAndKilled() {
    const int before = FakeSdk::leftoverCount();
    {
        FakeSdk fake;
        QVERIFY(fake.createPhone(QStringLiteral("Left")));
        auto emulator = ToolRunner::run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Left"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))}, AndroidTools::environment(), 30);
        QTRY_COMPARE_WITH_TIMEOUT(adb(TestSupport::emulatorSerial(0), {QStringLiteral("get-state")}).text.trimmed(), QStringLiteral("device"), 5000);
        QVERIFY(fake.emulatorRunning(TestSupport::emulatorPort(0)));
        const QStringList running = fake.runningStandIns();
        QCOMPARE(running.size(), 1);
        QVERIFY(running.first().startsWith(QStringLiteral("emulator pid ")));
        QCOMPARE(fake.killStandIns(), running);
        QVERIFY(fake.runningStandIns().isEmpty());
        QVERIFY(!fake.emulatorRunning(TestSupport::emulatorPort(0)));
        // Its registration outlives it but no longer counts as a running phone.
        QVERIFY(QFile::exists(fake.stateDir() + QStringLiteral("/running/") + TestSupport::emulatorSerial(0) + QStringLiteral(".online")));
        QCOMPARE(adb(TestSupport::emulatorSerial(0), {QStringLiteral("get-state")}).text.trimmed(),
                 QStringLiteral("error: device '%1' not found").arg(TestSupport::emulatorSerial(0)));
        QCOMPARE(await(std::move(emulator), 10000).status, SIGKILL);
    }
    // Killed by the test itself, so no fixture had to.
    QCOMPARE(FakeSdk::leftoverCount(), before);
}

void FakeSdkTest::aStandInLeftRunningFailsTheTest() {
    const int before = FakeSdk::leftoverCount();
    std::optional<QCoro::Task<ProcessResult>> emulator;
    {
        FakeSdk fake;
        QVERIFY(fake.createPhone(QStringLiteral("Forgotten")));
        emulator = ToolRunner::run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Forgotten"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))}, AndroidTools::environment(), 30);
        QTRY_VERIFY_WITH_TIMEOUT(fake.emulatorRunning(TestSupport::emulatorPort(0)), 5000);
        QEXPECT_FAIL("", "the fixture fails a test that leaves a stand-in running", Continue);
    }
    QCOMPARE(FakeSdk::leftoverCount(), before + 1);
    QCOMPARE(await(std::move(*emulator), 10000).status, SIGKILL);
}

void FakeSdkTest::newToolsBannerComesFirstOnStandardError_data() {
    QTest::addColumn<QString>("switchName");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");      // standard output, or a piece of it when it ends in "..."
    QTest::addColumn<QString>("errRest");  // standard error after the banner, or its start when it ends in "..."
    QTest::addColumn<QString>("bannerStart");  // the banner's first line
    const QString current = kBanner.first(kBanner.indexOf(QLatin1Char('\n')) + 1);
    const QString early = QStringLiteral("WARNING: The SDK Manager CLI tool (sdkmanager) is deprecated. Use Android CLI instead.\n");
    QTest::newRow("version") << QString() << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("23.0 (Android CLI)\n") << QString() << current;
    QTest::newRow("version, earlier build") << QStringLiteral("sdkmanager-banner-early") << QStringList{QStringLiteral("--version")} << 0
                                            << QStringLiteral("23.0 (Android CLI)\n") << QString() << early;
    QTest::newRow("licenses is a no-op") << QString() << QStringList{QStringLiteral("--licenses")} << 0 << QString()
                                         << QStringLiteral("Warning: The --licenses option is no longer needed.\n") << current;
    QTest::newRow("list") << QString() << QStringList{QStringLiteral("--list")} << 0
                          << QStringLiteral("Available packages:...") << QString() << current;
    QTest::newRow("list fails") << QStringLiteral("sdkmanager-list-fail") << QStringList{QStringLiteral("--list")} << 1
                                << QString() << QStringLiteral("Error: ...") << current;
    QTest::newRow("unknown package")
        << QString() << QStringList{QStringLiteral("system-images;android-99;google_apis;arm64-v8a")} << 1 << QString()
        << QStringLiteral("Error: Package 'system-images/android-99/google_apis/arm64-v8a' not found.\n") << current;
    QTest::newRow("unknown argument") << QString() << QStringList{QStringLiteral("--frobnicate")} << 1 << QString()
                                      << QStringLiteral("Error: Unknown argument --frobnicate\n") << current;
}

void FakeSdkTest::newToolsBannerComesFirstOnStandardError() {
    QFETCH(QString, switchName);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, errRest);
    QFETCH(QString, bannerStart);
    // No Java: the newer sdkmanager runs without one.
    FakeSdk fake(newTools(FakeSdk::Stage::Cmdline));
    QVERIFY(fake.isValid());
    QVERIFY(fake.newTools());
    if (!switchName.isEmpty())
        fake.setSwitch(switchName);
    const Streams s = runApart(*AndroidTools::sdkManager(), QStringList{sdkRootArg()} + arguments);
    QCOMPARE(s.status, status);
    const QString banner = bannerStart + kBanner.mid(kBanner.indexOf(QLatin1Char('\n')) + 1);
    QVERIFY2(s.err.startsWith(banner), qPrintable(s.err));
    if (errRest.endsWith(QLatin1String("...")))
        QVERIFY2(s.err.mid(banner.size()).startsWith(errRest.chopped(3)), qPrintable(s.err));
    else
        QCOMPARE(s.err.mid(banner.size()), errRest);
    if (out.endsWith(QLatin1String("...")))
        QVERIFY2(s.out.contains(out.chopped(3)), qPrintable(s.out));
    else
        QCOMPARE(s.out, out);
    QVERIFY(!s.out.contains(QStringLiteral("WARNING")));
    // Nothing was asked, and no licence came out of these calls.
    QCOMPARE(fake.calls(QStringLiteral("sdkmanager")).last().input, QString());
    QVERIFY(!anyLicenceWritten(fake));
}

void FakeSdkTest::newToolsListPlainColumnsOfSlashPaths() {
    FakeSdk fake(newTools(FakeSdk::Stage::Full));
    QVERIFY(fake.installImage(kApis34));
    const ProcessResult r = run(*AndroidTools::sdkManager(), {sdkRootArg(), QStringLiteral("--list")});
    QVERIFY2(r.succeeded(), qPrintable(r.text));
    const QString out = QString::fromUtf8(r.stdoutData);
    QVERIFY2(out.startsWith(QStringLiteral("Installed packages:\n")), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("\n\nAvailable packages:\n")));
    for (const QString &absent : {QStringLiteral("Available Packages:"), QStringLiteral("Available Updates:"), QStringLiteral("|"),
                                  QStringLiteral(";"), QStringLiteral("\r"), QStringLiteral("%")})
        QVERIFY2(!out.contains(absent), qPrintable(absent));

    // Every row: two spaces, a slash path, a version, maybe "->" and a newer one, a description.
    static const QRegularExpression rowShape(QStringLiteral("^  [a-z][\\w./-]* {2,}\\S+( {2,}-> {2,}\\S+)? {2,}\\S.*\\S$"));
    int rows = 0;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char(':')))
            continue;
        QVERIFY2(rowShape.match(line).hasMatch(), qPrintable(line));
        ++rows;
    }
    QVERIFY(rows > 30);
    // The laid-out emulator is older than the catalogue's: its update is on its own row.
    static const QRegularExpression emulatorRow(QStringLiteral("^  emulator +34\\.2\\.16 +-> +35\\.2\\.10 +Android Emulator$"),
                                                QRegularExpression::MultilineOption);
    QVERIFY(emulatorRow.match(out).hasMatch());
    const qsizetype available = out.indexOf(QStringLiteral("Available packages:"));
    QVERIFY(out.indexOf(QStringLiteral("  system-images/android-34/google_apis/arm64-v8a ")) < available);
    QVERIFY(out.indexOf(QStringLiteral("  system-images/android-Baklava/google_apis/arm64-v8a "), available) > available);
    QVERIFY(out.indexOf(QStringLiteral("  cmdline-tools/latest ")) < available);

    // The app's parser reads it: semicolon ids, the installed ones marked.
    const QList<SystemImage> images = AndroidParsers::parseImages(r.text);
    QStringList ids;
    QStringList installed;
    for (const SystemImage &i : images) {
        ids.append(i.id);
        if (i.installed)
            installed.append(i.id);
    }
    QVERIFY(ids.contains(QStringLiteral("system-images;android-34-ext12;google_apis;arm64-v8a")));
    installed.sort();
    QCOMPARE(installed, QStringList({kApis34, kPlay35}));
}

void FakeSdkTest::newToolsListingFollowsTheSwitches_data() {
    QTest::addColumn<QString>("switchName");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("installedHeading");
    QTest::addColumn<bool>("availableHeading");
    QTest::addColumn<QString>("errRest");  // the start of standard error after the banner
    QTest::newRow("online") << QString() << "--list" << 0 << true << true << QString();
    QTest::newRow("installed only") << QString() << "--list_installed" << 0 << true << false << QString();
    QTest::newRow("offline") << "sdkmanager-list-offline" << "--list" << 0 << true << false << "Warning: ";
    QTest::newRow("failed") << "sdkmanager-list-fail" << "--list" << 1 << false << false << "Error: ";
}

void FakeSdkTest::newToolsListingFollowsTheSwitches() {
    QFETCH(QString, switchName);
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(bool, installedHeading);
    QFETCH(bool, availableHeading);
    QFETCH(QString, errRest);
    FakeSdk fake(newTools(FakeSdk::Stage::Full));
    if (!switchName.isEmpty())
        fake.setSwitch(switchName);
    const Streams s = runApart(*AndroidTools::sdkManager(), {sdkRootArg(), action});
    QCOMPARE(s.status, status);
    QCOMPARE(s.out.contains(QStringLiteral("Installed packages:\n")), installedHeading);
    QCOMPARE(s.out.contains(QStringLiteral("  system-images/android-35/google_apis_playstore/arm64-v8a ")), installedHeading);
    QCOMPARE(s.out.contains(QStringLiteral("Available packages:\n")), availableHeading);
    // Without the remote list there is nothing to compare with, so no update either.
    QCOMPARE(s.out.contains(QStringLiteral("->")), availableHeading);
    QVERIFY(s.err.startsWith(kBanner));
    const QString rest = s.err.mid(kBanner.size());
    QVERIFY2(errRest.isEmpty() ? rest.isEmpty() : rest.startsWith(errRest), qPrintable(rest));
}

void FakeSdkTest::newToolsInstallWithoutQuestionsAndAcceptLicences_data() {
    QTest::addColumn<QStringList>("packages");  // as given to sdkmanager
    QTest::addColumn<QStringList>("ids");       // what is then installed
    QTest::addColumn<QStringList>("licences");
    const QString sdkLicence = QStringLiteral("android-sdk-license");
    QTest::newRow("semicolon path") << QStringList{kApis34} << QStringList{kApis34} << QStringList{sdkLicence};
    QTest::newRow("slash path") << QStringList{QStringLiteral("system-images/android-34/google_apis/arm64-v8a")} << QStringList{kApis34}
                                << QStringList{sdkLicence};
    QTest::newRow("platform") << QStringList{QStringLiteral("platforms/android-34")} << QStringList{QStringLiteral("platforms;android-34")}
                              << QStringList{sdkLicence};
    // A preview package has a licence of its own; the SDK licence is accepted all the same.
    const QString preview = QStringLiteral("system-images;android-Baklava;google_apis;arm64-v8a");
    QTest::newRow("preview") << QStringList{preview} << QStringList{preview}
                             << QStringList{sdkLicence, QStringLiteral("android-sdk-preview-license")};
    QTest::newRow("several at once, both spellings")
        << QStringList{QStringLiteral("emulator"), QStringLiteral("platform-tools"), QStringLiteral("platforms/android-35"), QStringLiteral("build-tools;35.0.0")}
        << QStringList{QStringLiteral("emulator"), QStringLiteral("platform-tools"), QStringLiteral("platforms;android-35"), QStringLiteral("build-tools;35.0.0")}
        << QStringList{sdkLicence};
}

void FakeSdkTest::newToolsInstallWithoutQuestionsAndAcceptLicences() {
    QFETCH(QStringList, packages);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, licences);
    FakeSdk fake(newTools(FakeSdk::Stage::Cmdline));
    QVERIFY(!fake.licensesAccepted());
    // Standard input stays open: an install that asked would run into the time-out.
    const Streams s = runApart(*AndroidTools::sdkManager(), QStringList{sdkRootArg()} + packages);
    QCOMPARE(s.status, 0);
    QCOMPARE(s.err, kBanner);
    QVERIFY2(!s.out.contains(QLatin1Char('%')) && !s.out.contains(QLatin1Char('\r')), qPrintable(s.out));
    QVERIFY2(s.out.count(QLatin1Char('\n')) <= 2, qPrintable(s.out));
    for (const QString &id : ids)
        QVERIFY2(fake.isPackageInstalled(id), qPrintable(id));
    QCOMPARE(fake.calls(QStringLiteral("sdkmanager")).last().input, QString());
    for (const QString &licence : licences) {
        const QString text = readText(fake.sdk() + QStringLiteral("/licenses/") + licence);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\n[0-9a-f]{40}$")).match(text).hasMatch(), qPrintable(licence + text));
    }
    QVERIFY(fake.licensesAccepted());
    if (ids.contains(QStringLiteral("platform-tools")))
        QCOMPARE(AndroidTools::adbPath(), fake.adbPath());
}

void FakeSdkTest::newToolsInstallIsSilentUntilItEnds_data() {
    QTest::addColumn<bool>("newKind");
    QTest::addColumn<QString>("switchName");
    QTest::addColumn<QString>("switchText");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<int>("status");       // -1: cut short by the time-out
    // Everything after the banner; its start when it ends in "...", a piece of it when it starts so.
    QTest::addColumn<QString>("textRest");
    QTest::newRow("new, slow") << true << "sdkmanager-install-slow" << "30" << 1.0 << -1 << QString();
    QTest::newRow("old, slow") << false << "sdkmanager-install-slow" << "30" << 1.0 << -1 << "...% Downloading ";
    QTest::newRow("new, fails") << true << "sdkmanager-install-fail" << "" << 30.0 << 1
                                << "Error: Failed to install system-images/android-34/google_apis/arm64-v8a: ...";
    QTest::newRow("new, fails with the switch's text") << true << "sdkmanager-install-fail" << "Error: No space left on device" << 30.0 << 1
                                                       << "Error: No space left on device\n";
}

void FakeSdkTest::newToolsInstallIsSilentUntilItEnds() {
    QFETCH(bool, newKind);
    QFETCH(QString, switchName);
    QFETCH(QString, switchText);
    QFETCH(double, timeout);
    QFETCH(int, status);
    QFETCH(QString, textRest);
    FakeSdk::Options options = newTools(FakeSdk::Stage::Licenses, /*java*/ true);
    options.newTools = newKind;
    FakeSdk fake(options);
    fake.setSwitch(switchName, switchText);
    const ProcessResult r = run(*AndroidTools::sdkManager(), {sdkRootArg(), kApis34}, std::nullopt, timeout);
    QCOMPARE(r.timedOut, status < 0);
    if (status >= 0)
        QCOMPARE(r.status, status);
    QVERIFY(!fake.isPackageInstalled(kApis34));
    QCOMPARE(r.text.startsWith(kBanner), newKind);
    const QString rest = newKind ? r.text.mid(kBanner.size()) : r.text;
    if (textRest.startsWith(QLatin1String("...")))
        QVERIFY2(rest.contains(textRest.mid(3)), qPrintable(rest));
    else if (textRest.endsWith(QLatin1String("...")))
        QVERIFY2(rest.startsWith(textRest.chopped(3)), qPrintable(rest));
    else
        QCOMPARE(rest, textRest);
}

void FakeSdkTest::everyCopyOfTheToolsRecordsItsRevision_data() {
    QTest::addColumn<bool>("newKind");
    QTest::addColumn<QString>("how");
    for (const bool newKind : {false, true}) {
        for (const char *how : {"sdk layout", "brew layout", "brew cask", "sdkmanager install"})
            QTest::addRow("%s, %s", newKind ? "new" : "old", how) << newKind << QString::fromLatin1(how);
    }
}

void FakeSdkTest::everyCopyOfTheToolsRecordsItsRevision() {
    QFETCH(bool, newKind);
    QFETCH(QString, how);
    FakeSdk::Options options = newTools(how == QLatin1String("sdk layout") ? FakeSdk::Stage::Cmdline : FakeSdk::Stage::Empty,
                                        /*java*/ true, /*brew*/ how == QLatin1String("brew cask"));
    options.newTools = newKind;
    FakeSdk fake(options);
    QCOMPARE(fake.newTools(), newKind);
    const QString brewPackage = fake.brewPrefix() + QStringLiteral("/share/android-commandlinetools/cmdline-tools/latest");
    QString package = fake.sdk() + QStringLiteral("/cmdline-tools/latest");
    QStringList programs;  // the copies whose kind is checked: the package's own, and a link to it
    if (how == QLatin1String("brew layout") || how == QLatin1String("brew cask")) {
        if (how == QLatin1String("brew layout")) {
            QVERIFY(fake.placeBrewCommandLineTools());
        } else {
            const ProcessResult cask = run(fake.brewPath(), {QStringLiteral("install"), QStringLiteral("--cask"), QStringLiteral("android-commandlinetools")});
            QVERIFY2(cask.succeeded(), qPrintable(cask.text));
        }
        package = brewPackage;
        programs.append(fake.brewPrefix() + QStringLiteral("/bin/sdkmanager"));
    } else if (how == QLatin1String("sdkmanager install")) {
        QVERIFY(fake.placeBrewCommandLineTools());
        AndroidTools::ensureSDKFolder();
        const ProcessResult installed = run(brewPackage + QStringLiteral("/bin/sdkmanager"), {sdkRootArg(), QStringLiteral("cmdline-tools;latest")},
                                            QStringLiteral("y\n"));
        QVERIFY2(installed.succeeded(), qPrintable(installed.text));
        QVERIFY(fake.isPackageInstalled(QStringLiteral("cmdline-tools;latest")));
    }
    programs.prepend(package + QStringLiteral("/bin/sdkmanager"));
    QVERIFY(AndroidTools::isExecutable(package + QStringLiteral("/bin/avdmanager")));

    const QString revision = newKind ? FakeSdk::newToolsRevision() : QStringLiteral("16.0");
    const QStringList properties = readText(package + QStringLiteral("/source.properties")).split(QLatin1Char('\n'));
    for (const QString &line : {QStringLiteral("Pkg.Desc=Android SDK Command-line Tools"), QStringLiteral("Pkg.Path=cmdline-tools;latest"),
                                QStringLiteral("Pkg.Revision=") + revision})
        QVERIFY2(properties.contains(line), qPrintable(line));

    for (const QString &program : programs) {
        const Streams s = runApart(program, {QStringLiteral("--version")});
        QCOMPARE(s.status, 0);
        QCOMPARE(s.out, newKind ? revision + QStringLiteral(" (Android CLI)\n") : revision + QLatin1Char('\n'));
        QCOMPARE(s.err, newKind ? kBanner : QString());
    }
}

void FakeSdkTest::sdkManagerKindFollowsItsOwnPackageRevision_data() {
    QTest::addColumn<QString>("revision");    // what the switch makes the layout write
    QTest::addColumn<QString>("properties");  // written over source.properties afterwards; "-" removes it
    QTest::addColumn<bool>("newKind");
    QTest::newRow("16.0") << "16.0" << QString() << false;
    QTest::newRow("22.9") << "22.9" << QString() << false;
    QTest::newRow("23.0") << "23.0" << QString() << true;
    QTest::newRow("23") << "23" << QString() << true;
    QTest::newRow("104.2 rc1") << "104.2 rc1" << QString() << true;
    QTest::newRow("not a number") << "v23" << QString() << false;
    QTest::newRow("file removed") << "23.0" << "-" << false;
    QTest::newRow("no revision line") << "23.0" << "Pkg.Desc=Android SDK Command-line Tools\nPkg.Path=cmdline-tools;latest\n" << false;
    QTest::newRow("revision among others")
        << "16.0" << "Pkg.Desc=Android SDK Command-line Tools\nPkg.UserSrc=false\n  Pkg.Revision = 23.0\nPkg.Path=cmdline-tools;latest\n" << true;
}

void FakeSdkTest::sdkManagerKindFollowsItsOwnPackageRevision() {
    QFETCH(QString, revision);
    QFETCH(QString, properties);
    QFETCH(bool, newKind);
    FakeSdk fake(FakeSdk::Stage::Empty);
    fake.setSwitch(QStringLiteral("cmdline-tools-revision"), revision);
    QVERIFY(fake.layOut(FakeSdk::Stage::Cmdline));
    const QString file = fake.sdk() + QStringLiteral("/cmdline-tools/latest/source.properties");
    if (properties.isEmpty()) {
        QVERIFY(readText(file).contains(QStringLiteral("Pkg.Revision=") + revision + QLatin1Char('\n')));
        QCOMPARE(fake.newTools(), newKind);
    } else if (properties == QLatin1String("-")) {
        QVERIFY(QFile::remove(file));
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(properties.toUtf8());
    }
    const Streams s = runApart(fake.sdkManagerPath(), {QStringLiteral("--version")});
    QCOMPARE(s.status, 0);
    QCOMPARE(s.err.startsWith(kBanner), newKind);
    QCOMPARE(s.out.endsWith(QStringLiteral(" (Android CLI)\n")), newKind);
}

void FakeSdkTest::avdManagerWorksInTheSdkOfItsOwnFolder_data() {
    QTest::addColumn<QString>("tool");       // sdk, brew (the cask's own file), brew link (<prefix>/bin)
    QTest::addColumn<QString>("javaOpts");   // JAVA_OPTS; SDK and BREW stand for the two tools folders
    QTest::addColumn<QString>("avdOpts");    // AVDMANAGER_OPTS, the same
    QTest::addColumn<QString>("imageIn");    // sdk or brew: the SDK folder the image is installed in
    QTest::addColumn<QString>("installer");  // empty, or old/new: the SDK's tools come from Homebrew's sdkmanager of that kind
    QTest::addColumn<bool>("works");
    const QString sdkDir = QStringLiteral("-Dcom.android.sdkmanager.toolsdir=SDK");
    const QString brewDir = QStringLiteral("-Dcom.android.sdkmanager.toolsdir=BREW");
    QTest::newRow("the SDK's own") << "sdk" << "" << "" << "sdk" << "" << true;
    QTest::newRow("Homebrew's link, image in the SDK") << "brew link" << "" << "" << "sdk" << "" << false;
    QTest::newRow("Homebrew's file, image in the SDK") << "brew" << "" << "" << "sdk" << "" << false;
    QTest::newRow("Homebrew's, image in Homebrew's folder") << "brew link" << "" << "" << "brew" << "" << true;
    QTest::newRow("Homebrew's, AVDMANAGER_OPTS names the SDK") << "brew link" << "" << sdkDir << "sdk" << "" << true;
    QTest::newRow("Homebrew's, JAVA_OPTS names the SDK") << "brew link" << "-Xmx1g " + sdkDir << "" << "sdk" << "" << true;
    QTest::newRow("AVDMANAGER_OPTS comes last") << "brew link" << sdkDir << brewDir << "sdk" << "" << false;
    QTest::newRow("the SDK's own, AVDMANAGER_OPTS names Homebrew's") << "sdk" << "" << brewDir << "sdk" << "" << false;
    QTest::newRow("installed into the SDK by the old sdkmanager") << "sdk" << "" << "" << "sdk" << "old" << true;
    QTest::newRow("installed into the SDK by the new sdkmanager") << "sdk" << "" << "" << "sdk" << "new" << true;
}

void FakeSdkTest::avdManagerWorksInTheSdkOfItsOwnFolder() {
    QFETCH(QString, tool);
    QFETCH(QString, javaOpts);
    QFETCH(QString, avdOpts);
    QFETCH(QString, imageIn);
    QFETCH(QString, installer);
    QFETCH(bool, works);
    FakeSdk::Options options;
    options.stage = installer.isEmpty() ? FakeSdk::Stage::Licenses : FakeSdk::Stage::Empty;
    options.newTools = installer == QLatin1String("new");
    FakeSdk fake(options);
    QVERIFY(fake.isValid());
    fake.setJavaStartupDelay(0);
    QVERIFY(fake.placeBrewCommandLineTools());
    const QString sdkTools = fake.sdk() + QStringLiteral("/cmdline-tools/latest");
    const QString brewSdk = fake.brewPrefix() + QStringLiteral("/share/android-commandlinetools");
    const QString brewTools = brewSdk + QStringLiteral("/cmdline-tools/latest");
    if (!installer.isEmpty()) {
        AndroidTools::ensureSDKFolder();
        QVERIFY(!QFile::exists(sdkTools));
        const ProcessResult installed = run(brewTools + QStringLiteral("/bin/sdkmanager"), {sdkRootArg(), QStringLiteral("cmdline-tools;latest")},
                                            QStringLiteral("y\n"));
        QVERIFY2(installed.succeeded(), qPrintable(installed.text));
    }
    const QString target = imageIn == QLatin1String("sdk") ? fake.sdk() : brewSdk;
    QVERIFY(run(FakeSdk::fakeDir() + QStringLiteral("/layout"), {QStringLiteral("image"), target, kPlay35}).succeeded());
    QVERIFY(fake.createPhone(QStringLiteral("Laid")));

    // The app names its SDK in ANDROID_HOME and ANDROID_SDK_ROOT: avdmanager pays no heed.
    QCOMPARE(AndroidTools::environment().value(QStringLiteral("ANDROID_HOME")), fake.sdk());
    QCOMPARE(AndroidTools::environment().value(QStringLiteral("ANDROID_SDK_ROOT")), fake.sdk());
    const QString program = tool == QLatin1String("sdk")    ? sdkTools + QStringLiteral("/bin/avdmanager")
                            : tool == QLatin1String("brew") ? brewTools + QStringLiteral("/bin/avdmanager")
                                                            : fake.brewPrefix() + QStringLiteral("/bin/avdmanager");
    QVERIFY(AndroidTools::isExecutable(program));
    auto expand = [&](QString text) {
        // Quoted as a user would for the start script, whose xargs groups quoted words.
        return text.replace(QStringLiteral("SDK"), QLatin1Char('\'') + sdkTools + QLatin1Char('\''))
            .replace(QStringLiteral("BREW"), QLatin1Char('\'') + brewTools + QLatin1Char('\''));
    };
    QMap<QString, QString> extra;
    if (!javaOpts.isEmpty())
        extra.insert(QStringLiteral("JAVA_OPTS"), expand(javaOpts));
    if (!avdOpts.isEmpty())
        extra.insert(QStringLiteral("AVDMANAGER_OPTS"), expand(avdOpts));

    const ProcessResult listed = runWith(program, {QStringLiteral("list"), QStringLiteral("avd")}, extra);
    QVERIFY2(listed.succeeded(), qPrintable(listed.text));
    const QList<AVDInfo> phones = AndroidParsers::parseAVDs(listed.text);
    QCOMPARE(phones.size(), 1);
    QCOMPARE(phones[0].error.isEmpty(), works);
    QCOMPARE(listed.text.contains(QStringLiteral("\nThe following Android Virtual Devices could not be loaded:\n"
                                                 "    Name: Laid\n    Path: ") + fake.avdDir() + QStringLiteral("/Laid.avd\n"
                                                 "   Error: Missing system image for Google Play arm64-v8a Laid.\n")),
             !works);

    const QStringList create{QStringLiteral("create"), QStringLiteral("avd"), QStringLiteral("-n"), QStringLiteral("Made"),
                             QStringLiteral("-k"), kPlay35, QStringLiteral("-d"), QStringLiteral("pixel_7")};
    const ProcessResult created = runWith(program, create, extra, QStringLiteral("no\n"));
    QCOMPARE(created.succeeded(), works);
    QCOMPARE(fake.phoneExists(QStringLiteral("Made")), works);
    if (!works) {
        // None of the images are where this avdmanager looks, and it says so with "null".
        QVERIFY2(created.text.endsWith(QStringLiteral("Error: Package path is not valid. Valid system image paths are:\nnull\n")),
                 qPrintable(created.text));
    }
}

void FakeSdkTest::javaToolsTakeTheirStartUpTime_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("newKind");
    QTest::addColumn<bool>("java");  // whether the call pays a Java virtual machine's start
    QTest::newRow("old sdkmanager") << "sdkmanager" << QStringList{QStringLiteral("--version")} << false << true;
    QTest::newRow("new sdkmanager") << "sdkmanager" << QStringList{QStringLiteral("--version")} << true << true;
    QTest::newRow("avdmanager, old tools") << "avdmanager" << QStringList{QStringLiteral("list"), QStringLiteral("device")} << false << true;
    QTest::newRow("avdmanager, new tools") << "avdmanager" << QStringList{QStringLiteral("list"), QStringLiteral("device")} << true << true;
    QTest::newRow("adb") << "adb" << QStringList{QStringLiteral("version")} << false << false;
    QTest::newRow("emulator") << "emulator" << QStringList{QStringLiteral("-version")} << false << false;
}

void FakeSdkTest::javaToolsTakeTheirStartUpTime() {
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(bool, newKind);
    QFETCH(bool, java);
    FakeSdk fake(newTools(FakeSdk::Stage::Full, /*java*/ true));
    const QString program = tool == QLatin1String("sdkmanager")   ? fake.sdkManagerPath()
                            : tool == QLatin1String("avdmanager") ? fake.avdManagerPath()
                            : tool == QLatin1String("adb")        ? fake.adbPath()
                                                                  : fake.emulatorPath();
    if (!newKind) {
        // Without its source.properties the package is of the older kind.
        QVERIFY(QFile::remove(fake.sdk() + QStringLiteral("/cmdline-tools/latest/source.properties")));
    }
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run(program, arguments).succeeded());
    const qint64 byDefault = clock.elapsed();
    // A tool that is no Java program is given a start-up time far past the watchdog, so
    // that waiting it would show whatever the machine's load.
    fake.setJavaStartupDelay(java ? 0.9 : 60);
    clock.restart();
    QVERIFY(run(program, arguments).succeeded());
    const qint64 slowed = clock.elapsed();
    if (java) {
        QVERIFY2(byDefault >= 300, qPrintable(QString::number(byDefault)));
        QVERIFY2(slowed >= 900, qPrintable(QString::number(slowed)));
    } else {
        QVERIFY2(slowed < 30000, qPrintable(QString::number(slowed)));
    }
}

void FakeSdkTest::aStartedEmulatorIsOfflineBeforeItIsADevice() {
    FakeSdk fake;
    QVERIFY(fake.createPhone(QStringLiteral("Slow")));
    const QString serial = TestSupport::emulatorSerial(1);
    auto emulator = ToolRunner::run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Slow"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(1))},
                                    AndroidTools::environment(), 30);
    // Without any switch, adb first sees the phone offline, and says so with status 1.
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        const ProcessResult state = adb(serial, {QStringLiteral("get-state")});
        const QString answer = state.text.trimmed();
        if (seen.isEmpty() || seen.last() != answer)
            seen.append(answer);
        if (answer == QLatin1String("error: device offline"))
            QCOMPARE(state.status, 1);
        if (answer == QLatin1String("device"))
            break;
    }
    QCOMPARE(seen.last(), QStringLiteral("device"));
    QVERIFY2(seen.contains(QStringLiteral("error: device offline")), qPrintable(seen.join(QStringLiteral(" | "))));
    QVERIFY(seen.indexOf(QStringLiteral("error: device offline")) < seen.indexOf(QStringLiteral("device")));
    QVERIFY(adb(serial, {QStringLiteral("emu"), QStringLiteral("kill")}).succeeded());
    QCOMPARE(await(std::move(emulator), 10000).status, 0);
}

void FakeSdkTest::adbWithoutTheShellProtocolEndsWithStatusZero() {
    FakeSdk fake;
    QVERIFY(fake.createPhone(QStringLiteral("Old")));
    fake.setBootDelay(0);
    auto emulator = ToolRunner::run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Old"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(2))},
                                    AndroidTools::environment(), 30);
    const QString serial = TestSupport::emulatorSerial(2);
    QTRY_COMPARE_WITH_TIMEOUT(adb(serial, {QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("sys.boot_completed")}).text.trimmed(),
                              QStringLiteral("1"), 5000);
    fake.setSwitch(QStringLiteral("adb-no-shell-protocol"));
    const QString good = fake.writeApk(QStringLiteral("good.apk"), QStringLiteral("com.example.good"));
    const QString bad = fake.writeApk(QStringLiteral("bad.apk"), QStringLiteral("com.example.bad"),
                                      QStringLiteral("INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates"));

    const ProcessResult failed = adb(serial, {QStringLiteral("install"), QStringLiteral("-r"), bad});
    QCOMPARE(failed.status, 0);
    QVERIFY2(failed.text.endsWith(QStringLiteral("\nFailure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates]\n")),
             qPrintable(failed.text));
    QVERIFY(!failed.text.contains(QStringLiteral("Success")));
    QVERIFY(QString::fromUtf8(failed.stdoutData).contains(QStringLiteral("Failure [")));
    const ProcessResult ok = adb(serial, {QStringLiteral("install"), QStringLiteral("-r"), good});
    QCOMPARE(ok.status, 0);
    QVERIFY(ok.text.endsWith(QStringLiteral("\nSuccess\n")));
    QCOMPARE(fake.installedApps(QStringLiteral("Old")), QStringList{QStringLiteral("com.example.good")});

    const ProcessResult notThere = adb(serial, {QStringLiteral("uninstall"), QStringLiteral("com.example.bad")});
    QCOMPARE(notThere.status, 0);
    QCOMPARE(notThere.text.trimmed(), QStringLiteral("Failure [DELETE_FAILED_INTERNAL_ERROR]"));
    fake.setSwitch(QStringLiteral("adb-list-packages-fail"));
    const ProcessResult listing = adb(serial, {QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("list"), QStringLiteral("packages")});
    QCOMPARE(listing.status, 0);
    QVERIFY(QString::fromUtf8(listing.stdoutData).contains(QStringLiteral("Failure calling service package")));
    // What fails on this side still fails.
    QCOMPARE(adb(serial, {QStringLiteral("install"), fake.root() + QStringLiteral("/apks/none.apk")}).status, 1);

    QVERIFY(adb(serial, {QStringLiteral("emu"), QStringLiteral("kill")}).succeeded());
    QCOMPARE(await(std::move(emulator), 10000).status, 0);
}

void FakeSdkTest::anInstallLeavesAFolderThatIsNotThePackageAlone_data() {
    QTest::addColumn<bool>("newKind");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("folder");
    for (const bool newKind : {false, true}) {
        const char *kind = newKind ? "new" : "old";
        QTest::addRow("%s, command line tools", kind) << newKind << "cmdline-tools;latest" << "cmdline-tools/latest";
        QTest::addRow("%s, platform tools", kind) << newKind << "platform-tools" << "platform-tools";
    }
}

void FakeSdkTest::anInstallLeavesAFolderThatIsNotThePackageAlone() {
    QFETCH(bool, newKind);
    QFETCH(QString, package);
    QFETCH(QString, folder);
    FakeSdk::Options options = newTools(FakeSdk::Stage::Empty, /*java*/ true);
    options.newTools = newKind;
    FakeSdk fake(options);
    fake.setJavaStartupDelay(0);
    QVERIFY(fake.placeBrewCommandLineTools());
    const QString sdkmanager = fake.brewPrefix() + QStringLiteral("/bin/sdkmanager");
    // Something copied in by hand, without the package.xml an install writes.
    const QString own = fake.sdk() + QLatin1Char('/') + folder;
    QVERIFY(QDir().mkpath(own + QStringLiteral("/bin")));
    QFile mine(own + QStringLiteral("/bin/mine"));
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.write("by hand\n");
    mine.close();

    const ProcessResult installed = run(sdkmanager, {sdkRootArg(), package}, QStringLiteral("y\n"));
    QVERIFY2(installed.succeeded(), qPrintable(installed.text));
    QCOMPARE(readText(own + QStringLiteral("/bin/mine")), QStringLiteral("by hand\n"));
    QVERIFY(!QFile::exists(own + QStringLiteral("/package.xml")));
    QVERIFY(!fake.isPackageInstalled(package));  // not in its own place
    const QString second = own + QStringLiteral("-2");
    QVERIFY(readText(second + QStringLiteral("/package.xml")).contains(QStringLiteral("path=\"") + package + QLatin1Char('"')));
    QVERIFY2(installed.text.contains(QStringLiteral("Installing in \"") + second + QStringLiteral("\" instead.")), qPrintable(installed.text));
    // The older tool's listing says where it went.
    const ProcessResult listed = run(sdkmanager, {sdkRootArg(), QStringLiteral("--list_installed")});
    QVERIFY(listed.succeeded());
    QCOMPARE(listed.text.contains(QStringLiteral(" | ") + folder + QStringLiteral("-2")), !newKind);

    // Removing the package takes its folder only.
    QVERIFY(run(sdkmanager, {sdkRootArg(), QStringLiteral("--uninstall"), package}).succeeded());
    QVERIFY(!QFileInfo::exists(second));
    QCOMPARE(readText(own + QStringLiteral("/bin/mine")), QStringLiteral("by hand\n"));
}

void FakeSdkTest::emulatorRunsPhonesOfItsHostsProcessorOnly_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("host");  // the switch emulator-host; empty: the default, Apple silicon
    QTest::addColumn<QString>("arch");  // written over hw.cpu.arch; empty: as created
    QTest::addColumn<QString>("said");  // empty: it starts
    const QString x86 = QStringLiteral("system-images;android-34;google_apis;x86_64");
    QTest::newRow("arm64 on Apple silicon") << kApis34 << "" << "" << "";
    QTest::newRow("x86_64 on Apple silicon") << x86 << "" << ""
                                             << "PANIC: Avd's CPU Architecture 'x86_64' is not supported by the QEMU2 emulator on aarch64 host.";
    QTest::newRow("x86_64 on Intel") << x86 << "x86_64" << "" << "";
    QTest::newRow("arm64 on Intel") << kApis34 << "x86_64" << ""
                                    << "PANIC: Avd's CPU Architecture 'arm64' is not supported by the QEMU2 emulator on x86_64 host.";
    QTest::newRow("an ABI for the processor") << kApis34 << "" << "arm64-v8a"
                                              << "FATAL   | CPU Architecture 'arm64-v8a' is not supported by the QEMU2 emulator, (the classic engine is deprecated!)";
}

void FakeSdkTest::emulatorRunsPhonesOfItsHostsProcessorOnly() {
    QFETCH(QString, image);
    QFETCH(QString, host);
    QFETCH(QString, arch);
    QFETCH(QString, said);
    FakeSdk fake;
    QVERIFY(fake.installImage(image));
    QVERIFY(fake.createPhone(QStringLiteral("A"), image));
    if (!host.isEmpty())
        fake.setSwitch(QStringLiteral("emulator-host"), host);
    if (!arch.isEmpty()) {
        const QString config = fake.avdDir() + QStringLiteral("/A.avd/config.ini");
        QString text = readText(config);
        text.replace(QRegularExpression(QStringLiteral("^hw\\.cpu\\.arch=.*$"), QRegularExpression::MultilineOption),
                     QStringLiteral("hw.cpu.arch=") + arch);
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    fake.setExitAfter(QStringLiteral("A"), 0.3);
    const ProcessResult r = run(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("A"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))});
    QCOMPARE(r.status, said.isEmpty() ? 0 : 1);
    if (!said.isEmpty())
        QVERIFY2(r.text.split(QLatin1Char('\n')).contains(said), qPrintable(r.text));
    QCOMPARE(r.text.contains(QStringLiteral("INFO    | Advertising in: ")), said.isEmpty());
}

// The emulator takes -scale and -dpi-device and ignores them with a warning, unless it
// makes no window; the app's start options, every one of them set, draw no warning.
void FakeSdkTest::emulatorWarnsAboutObsoleteFlags_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("warnings");
    const QString scale = QStringLiteral("WARNING      | The -scale flag is obsolete and will be ignored.");
    const QString dpi = QStringLiteral("WARNING      | The -dpi-device flag is obsolete and will be ignored.");
    QTest::newRow("-scale") << QStringList{"-scale", "0.5"} << QStringList{scale};
    QTest::newRow("both") << QStringList{"-dpi-device", "160", "-scale", "0.75"} << QStringList{scale, dpi};
    QTest::newRow("no window, no warning") << QStringList{"-scale", "0.5", "-no-window"} << QStringList{};
    StartOptions all{true, true, true, QStringLiteral("swiftshader_indirect")};
    QTest::newRow("the app's options") << all.arguments() << QStringList{};
}

void FakeSdkTest::emulatorWarnsAboutObsoleteFlags() {
    QFETCH(QStringList, flags);
    QFETCH(QStringList, warnings);
    FakeSdk fake;
    const QString image = QStringLiteral("system-images;android-35;google_apis_playstore;arm64-v8a");
    QVERIFY(fake.installImage(image));
    QVERIFY(fake.createPhone(QStringLiteral("A"), image));
    fake.setExitAfter(QStringLiteral("A"), 0.3);
    const ProcessResult r =
        run(fake.emulatorPath(), QStringList{QStringLiteral("-avd"), QStringLiteral("A"), QStringLiteral("-port"),
                                             QString::number(TestSupport::emulatorPort(0))} + flags);
    QCOMPARE(r.status, 0);
    QStringList said;
    for (const QString &line : r.text.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("obsolete")))
            said << line;
    }
    QCOMPARE(said, warnings);
}

void FakeSdkTest::emulatorFindsItsSdkAsTheRealOneDoes_data() {
    QTest::addColumn<QString>("androidHome");  // SDK, or BARE: a folder without platform-tools
    QTest::addColumn<bool>("platformTools");   // the SDK keeps its platform-tools
    QTest::addColumn<bool>("image");           // the SDK keeps the phone's image
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("said");     // lines the emulator prints, <sdk> and <bare> standing for the folders
    QTest::newRow("ANDROID_HOME is the SDK") << "SDK" << true << true << 0
                                            << QStringList{QStringLiteral("INFO    | Found systemPath <sdk>/system-images/android-35/google_apis_playstore/arm64-v8a/")};
    QTest::newRow("ANDROID_HOME is no SDK: guessed from its place")
        << "BARE" << true << true << 0
        << QStringList{QStringLiteral("WARNING      | platform-tools subdirectory is missing under <bare>, please install it"),
                       QStringLiteral("INFO         | guessed sdk root is <sdk>"),
                       QStringLiteral("INFO    | Found systemPath <sdk>/system-images/android-35/google_apis_playstore/arm64-v8a/")};
    QTest::newRow("image missing") << "SDK" << true << false << 1
                                   << QStringList{QStringLiteral("PANIC: Broken AVD system path. Check your ANDROID_SDK_ROOT value [<sdk>]!")};
    QTest::newRow("no SDK anywhere") << "SDK" << false << true << 1
                                     << QStringList{QStringLiteral("PANIC: Cannot find AVD system path. Please define ANDROID_SDK_ROOT")};
}

void FakeSdkTest::emulatorFindsItsSdkAsTheRealOneDoes() {
    QFETCH(QString, androidHome);
    QFETCH(bool, platformTools);
    QFETCH(bool, image);
    QFETCH(int, status);
    QFETCH(QStringList, said);
    FakeSdk fake;
    QVERIFY(fake.createPhone(QStringLiteral("E")));
    fake.setExitAfter(QStringLiteral("E"), 0.3);
    const QString bare = fake.root() + QStringLiteral("/bare");
    QVERIFY(QDir().mkpath(bare + QStringLiteral("/emulator")));
    if (!platformTools)
        QVERIFY(QDir(fake.sdk() + QStringLiteral("/platform-tools")).removeRecursively());
    if (!image)
        QVERIFY(QDir(fake.sdk() + QStringLiteral("/system-images/android-35/google_apis_playstore/arm64-v8a")).removeRecursively());
    const QString home = androidHome == QLatin1String("SDK") ? fake.sdk() : bare;
    const ProcessResult r = runWith(fake.emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("E"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(3))},
                                    {{QStringLiteral("ANDROID_HOME"), home}, {QStringLiteral("ANDROID_SDK_ROOT"), home}});
    QCOMPARE(r.status, status);
    const QStringList lines = r.text.split(QLatin1Char('\n'));
    for (QString line : said) {
        line.replace(QStringLiteral("<bare>"), bare).replace(QStringLiteral("<sdk>"), fake.sdk());
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n---\n") + r.text));
    }
}

void FakeSdkTest::brewLivesAndInstallsInTheChosenPrefix_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("other");
    QTest::newRow("Apple silicon") << "/opt/homebrew" << "/usr/local";
    QTest::newRow("/usr/local") << "/usr/local" << "/opt/homebrew";
}

void FakeSdkTest::brewLivesAndInstallsInTheChosenPrefix() {
    QFETCH(QString, prefix);
    QFETCH(QString, other);
    FakeSdk::Options options;
    options.stage = FakeSdk::Stage::Empty;
    options.java = false;
    options.brew = true;
    options.brewPrefix = prefix;
    FakeSdk fake(options);
    QVERIFY(fake.isValid());
    QCOMPARE(fake.brewPrefix(), fake.root() + prefix);
    QCOMPARE(fake.brewPath(), fake.root() + prefix + QStringLiteral("/bin/brew"));
    const ProcessResult where = run(fake.brewPath(), {QStringLiteral("--prefix")});
    QCOMPARE(where.text, fake.brewPrefix() + QLatin1Char('\n'));

    // The first install updates Homebrew itself; the next one does not again.
    const ProcessResult java = run(fake.brewPath(), {QStringLiteral("install"), QStringLiteral("openjdk@17")});
    QVERIFY2(java.succeeded(), qPrintable(java.text));
    QVERIFY(java.text.startsWith(QStringLiteral("==> Auto-updating Homebrew...\n")));
    QVERIFY(AndroidTools::isExecutable(fake.javaHome() + QStringLiteral("/bin/java")));
    QVERIFY(fake.javaHome().startsWith(fake.brewPrefix() + QLatin1Char('/')));
    const ProcessResult cask = run(fake.brewPath(), {QStringLiteral("install"), QStringLiteral("--cask"), QStringLiteral("android-commandlinetools")});
    QVERIFY2(cask.succeeded(), qPrintable(cask.text));
    QVERIFY(!cask.text.contains(QStringLiteral("Auto-updating")));
    for (const QString &tool : {QStringLiteral("sdkmanager"), QStringLiteral("avdmanager")}) {
        QVERIFY(AndroidTools::isExecutable(fake.brewPrefix() + QStringLiteral("/bin/") + tool));
        QVERIFY(AndroidTools::isExecutable(fake.brewPrefix() + QStringLiteral("/share/android-commandlinetools/cmdline-tools/latest/bin/") + tool));
    }
    QVERIFY(fake.placeJava(QStringLiteral("openjdk@21")));
    QVERIFY(AndroidTools::isExecutable(fake.brewPrefix() + QStringLiteral("/opt/openjdk@21/libexec/openjdk.jdk/Contents/Home/bin/java")));
    // Nothing went to the other place Homebrew can live in.
    QVERIFY(!QFileInfo::exists(fake.root() + other));
}

QTEST_GUILESS_MAIN(FakeSdkTest)
#include "tst_fakesdk.moc"
