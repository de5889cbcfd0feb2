// App actions, links and file transfers: the readers of the phone's answers, and whole
// flows against a running fake phone (permissions, clearing data, links, files).

#include "FakeSdk.h"
#include "TestPorts.h"
#include "TestSupport.h"
#include "apps/ApkInstaller.h"
#include "apps/AppActions.h"
#include "apps/AppPermissions.h"
#include "apps/DeviceShell.h"
#include "apps/FileTransfer.h"
#include "apps/LinkOpener.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace TestSupport;

namespace {

const QString kApp = QStringLiteral("com.example.hello");
const QString kPhone = QStringLiteral("Actions");

ProcessResult adb(const QString &serial, const QStringList &args) {
    return await(AndroidTools::runADB(args, serial, 30));
}

// A zip archive in the folder holding the entries: base.apk names com.example.split, the
// rest hold an "x". Empty on failure.
QString makeZip(const QTemporaryDir &dir, const QString &name, const QStringList &entries) {
    const QString path = dir.filePath(name);
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "for e in sys.argv[2:]:\n"
        "    z.writestr(e, 'package=com.example.split\\n' if e.endswith('base.apk') else 'x')\n");
    const ProcessResult made = await(ToolRunner::run(QStringLiteral("/usr/bin/python3"),
                                                     QStringList{QStringLiteral("-c"), script, path} + entries,
                                                     AndroidTools::environment(), 30));
    return made.succeeded() ? path : QString();
}

QByteArray sha256(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

class AppActionsTest final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void packageNames_data();
    void packageNames();
    void permissionsAreReadFromTheRuntimeSection();
    void phoneAnswersAreRead();
    void listingAndProgressAreRead();

    void permissionsSwitchOnThePhone();
    void refusalsSayWhy();
    void clearDataRemovesTheAppsData();
    void badPackageNamesNeverReachAdb();
    void linksOpenAndAreRemembered();
    void linksReachTheShellAsOneWord_data();
    void linksReachTheShellAsOneWord();
    void httpsLinksSayTheirAppLinksState();
    void largeFileGoesAndComesBackIdentical();
    void oddFileNamesArriveWhole();
    void pushFailuresAreSentences();
    void bundlesAndGrantedInstalls();
    void bundleSplitNamesReachThePhoneAsPlainWords();

private:
    QString avdPath() const { return m_fake->avdDir() + QLatin1Char('/') + kPhone + QStringLiteral(".avd"); }
    QJsonObject lastStart() const;

    std::unique_ptr<FakeSdk> m_fake;
    std::optional<QCoro::Task<ProcessResult>> m_emulator;
    QString m_serial;
};

void AppActionsTest::initTestCase() {
    m_fake = std::make_unique<FakeSdk>();
    QVERIFY(m_fake->isValid());
    QVERIFY(m_fake->createPhone(kPhone));
    m_fake->setBootDelay(0);
    m_serial = emulatorSerial(0);
    m_emulator.emplace(ToolRunner::run(m_fake->emulatorPath(),
                                       {QStringLiteral("-avd"), kPhone, QStringLiteral("-port"),
                                        QString::number(emulatorPort(0))},
                                       AndroidTools::environment(), 600));
    const QStringList boot{QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("sys.boot_completed")};
    QTRY_COMPARE_WITH_TIMEOUT(adb(m_serial, boot).text.trimmed(), QStringLiteral("1"), 20000);
    m_fake->setInstalledApps(kPhone, {kApp, QStringLiteral("com.example.other")});
}

void AppActionsTest::cleanupTestCase() {
    if (m_emulator) {
        adb(m_serial, {QStringLiteral("emu"), QStringLiteral("kill")});
        QCOMPARE(await(std::move(*m_emulator), 30000).status, 0);
    }
    m_fake.reset();
    QCOMPARE(FakeSdk::leftoverCount(), 0);
}

QJsonObject AppActionsTest::lastStart() const {
    QFile file(avdPath() + QStringLiteral("/fake-last-start.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void AppActionsTest::packageNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "com.example.hello" << true;
    QTest::newRow("underscores and digits") << "org.my_app2.Main_1" << true;
    QTest::newRow("one part") << "hello" << false;
    QTest::newRow("leading digit part") << "com.1example" << false;
    QTest::newRow("option") << "-3" << false;
    QTest::newRow("shell") << "com.x;reboot" << false;
    QTest::newRow("space") << "com.example hello" << false;
    QTest::newRow("trailing dot") << "com.example." << false;
    QTest::newRow("non-ASCII") << "com.exämple" << false;
    QTest::newRow("empty") << "" << false;
}

void AppActionsTest::packageNames() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(DeviceShell::isPackageName(name), valid);
}

void AppActionsTest::permissionsAreReadFromTheRuntimeSection() {
    // Install permissions are granted=true too; a second user's section repeats the names.
    const QString dumpsys = QStringLiteral(
        "Packages:\n"
        "  Package [com.x] (1a2b):\n"
        "    install permissions:\n"
        "      android.permission.INTERNET: granted=true\n"
        "    User 0: ceDataInode=1 installed=true\n"
        "      runtime permissions:\n"
        "        android.permission.CAMERA: granted=false, flags=[ USER_SENSITIVE_WHEN_GRANTED]\n"
        "        android.permission.POST_NOTIFICATIONS: granted=true, flags=[ USER_SET]\n"
        "      enabledComponents:\n"
        "        android.permission.FAKE: granted=true\n"
        "    User 10: ceDataInode=2 installed=true\n"
        "      runtime permissions:\n"
        "        android.permission.CAMERA: granted=true, flags=[ ]\n");
    const QList<RuntimePermission> expected{{QStringLiteral("android.permission.CAMERA"), false},
                                            {QStringLiteral("android.permission.POST_NOTIFICATIONS"), true}};
    QCOMPARE(AppPermissions::parse(dumpsys), expected);
    QVERIFY(AppPermissions::parse(QStringLiteral("Database versions:\n  Internal:\n")).isEmpty());
}

void AppActionsTest::phoneAnswersAreRead() {
    QCOMPARE(AppActions::resolvedActivity(QStringLiteral("priority=0 preferredOrder=0 match=0x108000\ncom.x.y/.Main\n")),
             QStringLiteral("com.x.y/.Main"));
    QCOMPARE(AppActions::resolvedActivity(QStringLiteral("No activity found\n")), QString());

    const auto ok = LinkOpener::parseStart(QStringLiteral(
        "Starting: Intent { act=android.intent.action.VIEW dat=hello://x }\nStatus: ok\nLaunchState: COLD\n"
        "Activity: com.example.hello/.MainActivity\nTotalTime: 3\nComplete\n"));
    QCOMPARE(ok, (LinkOpener::StartResult{true, QStringLiteral("com.example.hello/.MainActivity"), {}}));
    const auto none = LinkOpener::parseStart(QStringLiteral(
        "Starting: Intent { act=android.intent.action.VIEW dat=x://y }\n"
        "Error: Activity not started, unable to resolve Intent { act=android.intent.action.VIEW dat=x://y flg=0x10000000 }\n"));
    QVERIFY(!none.opened);
    QVERIFY(none.error.startsWith(QStringLiteral("Error: Activity not started, unable to resolve Intent")));

    const QString links = QStringLiteral("  com.x:\n    ID: 1\n    Signatures: [AA]\n    Domain verification state:\n"
                                         "      x.example.com: verified\n      *.x.org: 1024\n    User 0:\n"
                                         "      Verification link handling allowed: true\n");
    QCOMPARE(LinkOpener::appLinkState(links, QStringLiteral("X.example.com")), QStringLiteral("verified"));
    QCOMPARE(LinkOpener::appLinkState(links, QStringLiteral("*.x.org")), QStringLiteral("1024"));
    QCOMPARE(LinkOpener::appLinkState(links, QStringLiteral("other.com")), std::nullopt);
}

void AppActionsTest::listingAndProgressAreRead() {
    QCOMPARE(FileTransfer::progressIn(QStringLiteral("[  7%] /sdcard/Download/a\n[ 42%] /sdcard/Download/a\n")), 42);
    QCOMPARE(FileTransfer::progressIn(QStringLiteral("[100%] /sdcard/Download/[ 99%] odd")), 99);
    QCOMPARE(FileTransfer::progressIn(QStringLiteral("a.bin: 1 file pushed, 0 skipped.")), std::nullopt);

    const QString ls = QStringLiteral(
        "total 24\n"
        "drwxrws--- 2 u0_a1 media_rw 3488 2024-05-01 10:00 .\n"
        "drwxrws--- 9 u0_a1 media_rw 3488 2024-05-01 10:00 ..\n"
        "-rw-rw---- 1 u0_a1 media_rw 1234 2024-05-01 10:00 My File (1).pdf\n"
        "drwxrws--- 2 u0_a1 media_rw 3488 2024-05-01 10:00 zeta\n"
        "lrwxrwxrwx 1 root root 21 2024-05-01 10:00 sdcard -> /storage/self/primary\n"
        "ls: ./secret: Permission denied\n");
    const QList<FileTransfer::Entry> expected{{QStringLiteral("sdcard"), true, 21},
                                              {QStringLiteral("zeta"), true, 3488},
                                              {QStringLiteral("My File (1).pdf"), false, 1234}};
    QCOMPARE(FileTransfer::parseListing(ls), expected);
}

void AppActionsTest::permissionsSwitchOnThePhone() {
    AppActions actions;
    QVERIFY(await(actions.loadPermissions(kApp, m_serial)));
    QCOMPARE(actions.permissions().size(), 3);
    for (const RuntimePermission &p : actions.permissions())
        QVERIFY2(!p.granted, qPrintable(p.name));

    const QString camera = QStringLiteral("android.permission.CAMERA");
    const QStringList dumpsys{QStringLiteral("shell"), QStringLiteral("dumpsys"), QStringLiteral("package"), kApp};
    QVERIFY(await(actions.setPermission(kApp, camera, true, m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("Granted CAMERA to com.example.hello."));
    QVERIFY(adb(m_serial, dumpsys).text.contains(camera + QStringLiteral(": granted=true")));
    QVERIFY(actions.permissions().contains(RuntimePermission{camera, true}));

    QVERIFY(await(actions.setPermission(kApp, camera, false, m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("Revoked CAMERA from com.example.hello."));
    QVERIFY(adb(m_serial, dumpsys).text.contains(camera + QStringLiteral(": granted=false")));
    QVERIFY(actions.permissions().contains(RuntimePermission{camera, false}));
}

void AppActionsTest::refusalsSayWhy() {
    AppActions actions;
    QVERIFY(!await(actions.setPermission(kApp, QStringLiteral("android.permission.INTERNET"), false, m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("Could not revoke INTERNET: Permission android.permission.INTERNET requested "
                                              "by com.example.hello is not a changeable permission type."));
    QVERIFY(!await(actions.setPermission(kApp, QStringLiteral("android.permission.READ_SMS"), true, m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("Could not grant READ_SMS: Package com.example.hello has not requested "
                                              "permission android.permission.READ_SMS."));
    QVERIFY(!await(actions.launch(QStringLiteral("com.example.absent"), m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("com.example.absent has no screen to start from the launcher."));
    QVERIFY(!await(actions.clearData(QStringLiteral("com.example.absent"), m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("Could not clear the data of com.example.absent: Failed."));
}

void AppActionsTest::clearDataRemovesTheAppsData() {
    AppActions actions;
    const QString data = avdPath() + QStringLiteral("/fake-appdata/") + kApp;
    QVERIFY(await(actions.launch(kApp, m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("Started com.example.hello/.MainActivity."));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/shared_prefs/settings.xml")));
    QVERIFY(await(actions.forceStop(kApp, m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("Stopped com.example.hello."));

    QVERIFY(await(actions.clearData(kApp, m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("Cleared the data of com.example.hello."));
    QVERIFY(!QFileInfo::exists(data));

    QVERIFY(await(actions.openAppInfo(kApp, m_serial)));
    QCOMPARE(lastStart().value(QStringLiteral("uri")).toString(), QStringLiteral("package:com.example.hello"));
}

void AppActionsTest::badPackageNamesNeverReachAdb() {
    AppActions actions;
    LinkOpener links;
    const qsizetype before = m_fake->calls(QStringLiteral("adb")).size();
    const QString bad = QStringLiteral("com.example.hello; pm clear com.example.hello");
    QVERIFY(!await(actions.clearData(bad, m_serial)));
    QCOMPARE(actions.status(), QStringLiteral("\u201c%1\u201d is not a package name, so nothing was sent to the phone.").arg(bad));
    QVERIFY(!await(actions.loadPermissions(QStringLiteral("-a"), m_serial)));
    QVERIFY(!await(actions.setPermission(kApp, QStringLiteral("android.permission.CAMERA'"), true, m_serial)));
    QVERIFY(!await(links.open(QStringLiteral("hello://x"), QStringLiteral("--user 0"), m_serial)));
    QVERIFY(!await(links.open(QStringLiteral("hello://x\nreboot"), {}, m_serial)));
    QCOMPARE(links.result(), QStringLiteral("A link cannot hold line breaks or other control characters."));
    QCOMPARE(m_fake->calls(QStringLiteral("adb")).size(), before);
    QVERIFY(links.history().isEmpty() || !links.history().contains(QStringLiteral("hello://x\nreboot")));
}

void AppActionsTest::linksOpenAndAreRemembered() {
    {
        LinkOpener links;
        links.clearHistory();
        QVERIFY(await(links.open(QStringLiteral("hello://item/7"), {}, m_serial)));
        QCOMPARE(links.result(), QStringLiteral("Opened by com.example.hello/.MainActivity."));
        QVERIFY(!await(links.open(QStringLiteral("nothing://here"), {}, m_serial)));
        QCOMPARE(links.result(), QStringLiteral("No app on the phone opens this link."));
        QVERIFY(!await(links.open(QStringLiteral("hello://item/7"), QStringLiteral("com.example.other"), m_serial)));
        QCOMPARE(links.result(), QStringLiteral("com.example.other does not open this link."));
        QCOMPARE(links.history(), (QStringList{QStringLiteral("hello://item/7"), QStringLiteral("nothing://here")}));
    }
    // A later run reads the same history.
    LinkOpener again;
    QCOMPARE(again.history(), (QStringList{QStringLiteral("hello://item/7"), QStringLiteral("nothing://here")}));
    for (int i = 0; i < LinkOpener::kHistorySize + 5; ++i)
        QVERIFY(await(again.open(QStringLiteral("hello://n/%1").arg(i), kApp, m_serial)));
    QCOMPARE(again.history().size(), LinkOpener::kHistorySize);
    QCOMPARE(again.history().first(), QStringLiteral("hello://n/%1").arg(LinkOpener::kHistorySize + 4));
    again.clearHistory();
}

void AppActionsTest::linksReachTheShellAsOneWord_data() {
    QTest::addColumn<QString>("uri");
    QTest::newRow("quotes") << "hello://q?a='1'&b=\"2\"";
    QTest::newRow("spaces and semicolon") << "hello://x y; reboot; echo done";
    QTest::newRow("leading dash") << "-hello://x --user 10";
    QTest::newRow("quote escape") << "hello://'\\''$(id)`id`";
    QTest::newRow("non-ASCII") << "hello://straße/ø?q=日本";
}

void AppActionsTest::linksReachTheShellAsOneWord() {
    QFETCH(QString, uri);
    LinkOpener links;
    await(links.open(uri, {}, m_serial));
    QCOMPARE(lastStart().value(QStringLiteral("uri")).toString(), uri);
    // Nothing else ran: the apps are all still there with their data untouched.
    QCOMPARE(m_fake->installedApps(kPhone).size(), 2);
    links.clearHistory();
}

void AppActionsTest::httpsLinksSayTheirAppLinksState() {
    LinkOpener links;
    QVERIFY(await(links.open(QStringLiteral("https://hello.example.com/offer"), {}, m_serial)));
    QCOMPARE(links.appLinks(),
             QStringLiteral("App Link verified: com.example.hello opens links to hello.example.com without asking."));
    m_fake->setSwitch(QStringLiteral("app-links-state"), QStringLiteral("1024"));
    QVERIFY(await(links.open(QStringLiteral("https://hello.example.com/offer"), kApp, m_serial)));
    QVERIFY2(links.appLinks().startsWith(QStringLiteral("App Link not verified: com.example.hello claims "
                                                        "hello.example.com, but its state is \u201c1024\u201d")),
             qPrintable(links.appLinks()));
    m_fake->clearSwitch(QStringLiteral("app-links-state"));
    links.clearHistory();
}

void AppActionsTest::largeFileGoesAndComesBackIdentical() {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QRandomGenerator random(25);
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < 200; ++i) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            QCOMPARE(file.write(block), qint64(block.size()));
        }
    }
    m_fake->setSwitch(QStringLiteral("adb-push-slow"), QStringLiteral("0.02"));
    FileTransfer files;
    QList<int> seen;
    connect(&files, &FileTransfer::changed, this, [&] {
        if (files.busy() && (seen.isEmpty() || seen.last() != files.percent()))
            seen.append(files.percent());
    });
    QVERIFY2(await(files.push({source}, m_serial)), qPrintable(files.status()));
    m_fake->clearSwitch(QStringLiteral("adb-push-slow"));
    QCOMPARE(files.status(), QStringLiteral("Sent big.bin (200.0 MB) to Download on the phone."));
    QVERIFY2(std::any_of(seen.cbegin(), seen.cend(), [](int p) { return p > 0 && p < 100; }),
             qPrintable(QString::number(seen.size())));
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));

    QVERIFY(await(files.list(FileTransfer::kDownloadFolder, m_serial)));
    QVERIFY(files.entries().contains(FileTransfer::Entry{QStringLiteral("big.bin"), false, 200 << 20}));
    QTemporaryDir back;
    QVERIFY2(await(files.pull(FileTransfer::kDownloadFolder + QStringLiteral("/big.bin"), back.path(), m_serial)),
             qPrintable(files.status()));
    QCOMPARE(sha256(back.filePath(QStringLiteral("big.bin"))), sha256(source));
    adb(m_serial, {QStringLiteral("shell"), QStringLiteral("rm"), QStringLiteral("/sdcard/Download/big.bin")});
}

void AppActionsTest::oddFileNamesArriveWhole() {
    QTemporaryDir dir;
    const QString name = QStringLiteral("Grüße\nzwei 'x'; rm -f y.txt");
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    FileTransfer files;
    QVERIFY2(await(files.push({file.fileName()}, m_serial)), qPrintable(files.status()));
    QVERIFY(QFileInfo::exists(avdPath() + QStringLiteral("/fake-sdcard/Download/") + name));
    QTemporaryDir back;
    QVERIFY2(await(files.pull(FileTransfer::kDownloadFolder + QLatin1Char('/') + name, back.path(), m_serial)),
             qPrintable(files.status()));
    QFile pulled(back.filePath(name));
    QVERIFY(pulled.open(QIODevice::ReadOnly));
    QCOMPARE(pulled.readAll(), QByteArray("hello"));

    // A folder's name is no placeholder of the sentence that names it.
    const QString folder = QStringLiteral("50%1 off");
    QVERIFY(QDir().mkpath(avdPath() + QStringLiteral("/fake-sdcard/") + folder));
    QFile inside(avdPath() + QStringLiteral("/fake-sdcard/") + folder + QStringLiteral("/a.txt"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();
    QVERIFY2(await(files.list(QStringLiteral("/sdcard/") + folder, m_serial)), qPrintable(files.status()));
    QCOMPARE(files.status(), QStringLiteral("/sdcard/50%1 off holds 1 items."));
}

void AppActionsTest::pushFailuresAreSentences() {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("photo.jpg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    m_fake->setSwitch(QStringLiteral("adb-push-free-bytes"), QStringLiteral("100"));
    FileTransfer files;
    QVERIFY(!await(files.push({file.fileName()}, m_serial)));
    m_fake->clearSwitch(QStringLiteral("adb-push-free-bytes"));
    QVERIFY2(files.status().startsWith(QStringLiteral("Could not send photo.jpg: adb: error: failed to copy")), qPrintable(files.status()));
    QVERIFY(files.status().endsWith(QStringLiteral("No space left on device.")));
    QVERIFY(!await(files.list(QStringLiteral("/sdcard/nowhere"), m_serial)));
    QCOMPARE(files.status(), QStringLiteral("Could not list /sdcard/nowhere: ls: /sdcard/nowhere/: No such file or directory."));
}

void AppActionsTest::bundlesAndGrantedInstalls() {
    QTemporaryDir dir;
    // A bundle as the stores ship it: the base and a split inside a folder, beside other files.
    const auto zip = [&dir](const QString &name, const QStringList &entries) { return makeZip(dir, name, entries); };
    const QString bundle = zip(QStringLiteral("Split App.apks"),
                               {QStringLiteral("splits/base.apk"), QStringLiteral("splits/split_config.arm64_v8a.apk"),
                                QStringLiteral("toc.pb")});
    const QString noBase = zip(QStringLiteral("broken.xapk"), {QStringLiteral("split_config.en.apk"), QStringLiteral("manifest.json")});
    const QString empty = zip(QStringLiteral("empty.apkm"), {QStringLiteral("info.json")});
    QVERIFY(!bundle.isEmpty() && !noBase.isEmpty() && !empty.isEmpty());

    const auto leftovers = [] {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("velmora-bundle-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    const QStringList before = leftovers();
    ApkInstaller installer;
    installer.setGrantsPermissions(true);
    await(installer.install({QUrl::fromLocalFile(bundle)}, m_serial));
    QVERIFY2(m_fake->installedApps(kPhone).contains(QStringLiteral("com.example.split")), qPrintable(installer.output()));
    QVERIFY(!installer.lastFailure());
    QVERIFY(installer.output().contains(QStringLiteral("Success")));
    QCOMPARE(leftovers(), before);  // the unpacked files are gone
    // install-multiple got both splits and -g: every runtime permission is granted.
    const QString dumpsys = adb(m_serial, {QStringLiteral("shell"), QStringLiteral("dumpsys"), QStringLiteral("package"),
                                           QStringLiteral("com.example.split")}).text;
    QCOMPARE(dumpsys.count(QStringLiteral(": granted=false")), 0);
    QCOMPARE(dumpsys.count(QStringLiteral(": granted=true")), 4);
    bool sawTwo = false;
    for (const FakeSdk::Call &call : m_fake->calls(QStringLiteral("adb")))
        if (call.arguments.contains(QStringLiteral("install-multiple")))
            sawTwo = call.arguments.filter(QStringLiteral(".apk")).size() == 2 && call.arguments.contains(QStringLiteral("-g"));
    QVERIFY(sawTwo);

    await(installer.install({QUrl::fromLocalFile(noBase)}, m_serial));
    QVERIFY(installer.lastFailure());
    await(installer.install({QUrl::fromLocalFile(empty)}, m_serial));
    QVERIFY2(installer.output().endsWith(QStringLiteral("empty.apkm holds no APK files to install.")), qPrintable(installer.output()));
    QFile notZip(dir.filePath(QStringLiteral("fake.apks")));
    QVERIFY(notZip.open(QIODevice::WriteOnly));
    notZip.write("not a zip");
    notZip.close();
    await(installer.install({QUrl::fromLocalFile(notZip.fileName())}, m_serial));
    QVERIFY2(installer.output().endsWith(QStringLiteral("fake.apks is not a zip archive or is damaged, so it cannot be "
                                                        "installed as a split APK bundle.")),
             qPrintable(installer.output()));
    QCOMPARE(leftovers(), before);
    m_fake->setInstalledApps(kPhone, {kApp, QStringLiteral("com.example.other")});
}

void AppActionsTest::bundleSplitNamesReachThePhoneAsPlainWords() {
    // adb writes each split's file name unquoted into a line the phone's shell runs, so the
    // names inside a bundle must not arrive as they are when sh would read them otherwise.
    QTemporaryDir dir;
    const QStringList odd{QStringLiteral("splits/split;touch pwned;.apk"), QStringLiteral("splits/split $(reboot).apk"),
                          QStringLiteral("splits/`id`.apk"), QStringLiteral("splits/it's.apk"),
                          QStringLiteral("splits/-r.apk")};
    // Plain names stay, and a renamed split does not take the place of one already there.
    const QStringList plain{QStringLiteral("splits/base.apk"), QStringLiteral("splits/split_config.en.apk"),
                            QStringLiteral("splits/split-1.apk")};
    const QString bundle = makeZip(dir, QStringLiteral("Odd Names.apks"), plain + odd);
    QVERIFY(!bundle.isEmpty());
    m_fake->setInstalledApps(kPhone, {kApp});
    const auto restore = qScopeGuard([this] { m_fake->setInstalledApps(kPhone, {kApp, QStringLiteral("com.example.other")}); });

    const qsizetype callsBefore = m_fake->calls(QStringLiteral("adb")).size();
    ApkInstaller installer;
    await(installer.install({QUrl::fromLocalFile(bundle)}, m_serial));
    QVERIFY2(!installer.lastFailure(), qPrintable(installer.output()));
    QVERIFY2(m_fake->installedApps(kPhone).contains(QStringLiteral("com.example.split")), qPrintable(installer.output()));

    QStringList apks;
    const QList<FakeSdk::Call> calls = m_fake->calls(QStringLiteral("adb")).mid(callsBefore);
    for (const FakeSdk::Call &call : calls)
        if (call.arguments.contains(QStringLiteral("install-multiple")))
            apks = call.arguments.filter(QStringLiteral(".apk"));
    QCOMPARE(apks.size(), plain.size() + odd.size());
    QStringList names;
    static const QRegularExpression plainWord(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*\\.apk$"));
    for (const QString &apk : apks) {
        names.append(QFileInfo(apk).fileName());
        QVERIFY2(plainWord.match(names.last()).hasMatch(), qPrintable(names.last()));
    }
    for (const QString &entry : plain)
        QVERIFY2(names.contains(QFileInfo(entry).fileName()), qPrintable(names.join(QLatin1Char(' '))));
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
}

QTEST_GUILESS_MAIN(AppActionsTest)
#include "tst_appactions.moc"
