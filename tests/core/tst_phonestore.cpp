// The phone store against the project's fake SDK: listings, creating and deleting phones,
// image installs, starting phones on console ports, and the error properties. Odd tool
// output that the fake does not produce comes from small scripts written over its tools.

#include "FakeSdk.h"
#include "PhoneStoreTesting.h"
#include "TestSupport.h"
#include "phones/LoopbackPort.h"
#include "phones/PhoneName.h"
#include "phones/PhoneStore.h"
#include "sdk/AndroidTools.h"
#include "setup/SetupController.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

using State = EmulatorProcess::State;
Q_DECLARE_METATYPE(std::optional<QString>)
using namespace TestSupport;

namespace {

const QString kImage35 = QStringLiteral("system-images;android-35;google_apis_playstore;arm64-v8a");  // in every full SDK
const QString kImage34 = QStringLiteral("system-images;android-34;google_apis;arm64-v8a");            // offered, not installed

// Puts a small shell stand-in where the fake tool was.
void replaceTool(const QString &path, const QString &body) {
    const QFileInfo info(path);
    writeScript(info.path(), info.fileName(), QStringLiteral("#!/bin/sh\n") + body);
}

QStringList names(const QList<AVDInfo> &phones) {
    QStringList list;
    for (const AVDInfo &p : phones)
        list.append(p.name);
    return list;
}

QStringList names(const QList<EmulatorProcess *> &runners) {
    QStringList list;
    for (const EmulatorProcess *r : runners)
        list.append(r->name());
    return list;
}

SystemImage image35(bool installed = true) {
    return SystemImage{kImage35, 35, QStringLiteral("google_apis_playstore"), installed};
}

SystemImage image34() {
    return SystemImage{kImage34, 34, QStringLiteral("google_apis"), false};
}

// Another program that listens on a port (of 127.0.0.1 unless told) until it is destroyed.
// SO_REUSEADDR, as servers set it, so that a TIME_WAIT left by an earlier test is no bar.
class PortHolder {
public:
    explicit PortHolder(int port, const QString &address = QStringLiteral("127.0.0.1")) {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import socket, sys\n"
                                        "s = socket.socket()\n"
                                        "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                        "s.bind(('%2', %1))\n"
                                        "s.listen()\n"
                                        "print('ready', flush=True)\n"
                                        "sys.stdin.read()\n")
                             .arg(port)
                             .arg(address)});
        m_ready = m_process.waitForReadyRead(5000) && m_process.readAll().startsWith("ready");
    }
    ~PortHolder() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// Whether a bind on 127.0.0.1 without SO_REUSEADDR works: a TIME_WAIT on the port stops it.
bool plainBindWorks(int port) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import socket\ns = socket.socket()\ns.bind(('127.0.0.1', %1))\n").arg(port)});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A server on the port that accepts one connection and closes it first, as an emulator
// closes its console when it quits: the server's side of the port is left in TIME_WAIT.
// Its listener has SO_REUSEADDR, as the emulator's has.
bool leaveTimeWait(int port) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import socket\n"
                                                  "s = socket.socket()\n"
                                                  "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                                  "s.bind(('127.0.0.1', %1))\n"
                                                  "s.listen()\n"
                                                  "c = socket.create_connection(('127.0.0.1', %1))\n"
                                                  "a, _ = s.accept()\n"
                                                  "a.close()\n"
                                                  "c.recv(1)\n"
                                                  "c.close()\n"
                                                  "s.close()\n")
                                       .arg(port)});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestPhoneStore final : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeSdk> fake;
    std::unique_ptr<PhoneStore> store;

    // Stops every runner that still runs and waits until all are stopped.
    void stopAll() {
        for (EmulatorProcess *r : store->allRunners())
            if (r->state() != State::Stopped && r->state() != State::Stopping)
                r->stop();  // runs on by itself
        QVERIFY(waitFor(
            [&] {
                for (EmulatorProcess *r : store->allRunners())
                    if (r->state() != State::Stopped)
                        return false;
                return true;
            },
            15000));
    }

    // The flows that the command line tools take part in run with both generations of them.
    static void bothGenerations() {
        QTest::addColumn<bool>("unused");
        QTest::newRow("older tools") << false;
        QTest::newRow("newer tools") << true;
    }

private Q_SLOTS:
    // As the application does: writing "no\n" to an avdmanager that already quit must fail
    // with an error, not end the program.
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }

    void init() {
        if (QTest::currentTestFunction() == QByteArrayLiteral("isValidName"))
            return;  // pure: no tools, no store
        // Rows named "newer tools" run against command line tools of revision 23 and later.
        FakeSdk::Options options;
        options.newTools = QByteArray(QTest::currentDataTag()) == QByteArrayLiteral("newer tools");
        fake = std::make_unique<FakeSdk>(options);
        QVERIFY(fake->isValid());
        QCOMPARE(fake->newTools(), options.newTools);
        store = std::make_unique<PhoneStore>();
    }

    void cleanup() {
        if (!fake)
            return;
        if (store)
            stopAll();
        store.reset();
        spin(50);  // runners removed with deleteLater go now
        QVERIFY(waitFor([&] { return fake->runningStandIns().isEmpty(); }, 5000));
        fake.reset();
        QVERIFY(waitFor([] { return zombieChildCount() == 0; }, 2000));
    }

    void cleanupTestCase() { QCOMPARE(FakeSdk::leftoverCount(), 0); }

    void isValidName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("Pixel_Phone") << QStringLiteral("Pixel_Phone") << true;
        QTest::newRow("letters, hyphen, digit, full stop") << QStringLiteral("my-phone2.0") << true;
        QTest::newRow("every allowed kind") << QStringLiteral("azAZ09._-") << true;
        QTest::newRow("200 valid characters") << QString(200, QLatin1Char('a')) << true;
        QTest::newRow("space") << QStringLiteral("my phone") << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("accented letter") << QStringLiteral("caf\u00e9") << false;
        QTest::newRow("non-ASCII digit") << QStringLiteral("phone\u0663") << false;
        QTest::newRow("shell metacharacters") << QStringLiteral("x;rm") << false;
        QTest::newRow("line feed") << QStringLiteral("a\nb") << false;
        QTest::newRow("character beyond U+FFFF") << QStringLiteral("a\U0001F600") << false;
    }
    void isValidName() {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(PhoneStore::isValidName(name), valid);
    }

    void freshStoreStartsNothing() {
        QCOMPARE(store->phones().size(), 0);
        QVERIFY(!store->isLoading() && !store->imagesLoading() && !store->devicesLoading());
        QCOMPARE(store->errorSummary(), std::nullopt);
        QCOMPARE(store->errorDetails(), QString());
        QVERIFY(store->allRunners().isEmpty());
        QVERIFY(store->imageJob() && !store->imageJob()->isRunning());
        QVERIFY(fake->calls().isEmpty());
    }

    // Code-point order: upper case before lower case, and a character beyond U+FFFF after
    // one just below it (UTF-16 order would put it first).
    void runnersInCodePointOrder() {
        QString listing;
        for (const QString &n : {QStringLiteral("b"), QStringLiteral("\U0001F600"), QStringLiteral("B"),
                                 QStringLiteral("\uFFFD"), QStringLiteral("a"), QStringLiteral("Ab")})
            listing += QStringLiteral("    Name: %1\n---------\n").arg(n);
        replaceTool(fake->avdManagerPath(), QStringLiteral("cat <<'EOF'\n") + listing + QStringLiteral("EOF\n"));
        await(store->refresh());
        QCOMPARE(names(store->allRunners()),
                 (QStringList{"Ab", "B", "a", "b", QStringLiteral("\uFFFD"), QStringLiteral("\U0001F600")}));
        QCOMPARE(store->runner(QStringLiteral("a")), store->allRunners().at(2));
        QCOMPARE(store->allRunners().size(), 6);
        // The look-up makes nothing.
        QCOMPARE(store->runner(QStringLiteral("c")), nullptr);
        QCOMPARE(store->allRunners().size(), 6);
    }

    void refreshListsPhones() {
        QVERIFY(fake->createPhone(QStringLiteral("Pixel_7")));
        QVERIFY(fake->createPhone(QStringLiteral("Alpha")));
        auto task = store->refresh();
        QVERIFY(store->isLoading());
        await(std::move(task));
        QVERIFY(!store->isLoading());
        QCOMPARE(names(store->phones()), (QStringList{"Alpha", "Pixel_7"}));
        QCOMPARE(store->rawPhoneListing(), std::nullopt);
        // Every listed phone has its runner, stopped.
        QCOMPARE(names(store->allRunners()), (QStringList{"Alpha", "Pixel_7"}));
        QCOMPARE(store->runner(QStringLiteral("Alpha"))->state(), State::Stopped);
        const QList<FakeSdk::Call> calls = fake->calls(QStringLiteral("avdmanager"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments, (QStringList{"list", "avd"}));

        // Phones that disappear from a later listing: the stopped one's runner goes, the
        // running one's stays until it has stopped and the list is read again.
        fake->setBootDelay(0.1);
        store->start(QStringLiteral("Alpha"), StartOptions());
        QPointer<EmulatorProcess> alpha = store->runner(QStringLiteral("Alpha"));
        QPointer<EmulatorProcess> pixel = store->runner(QStringLiteral("Pixel_7"));
        QVERIFY(waitFor([&] { return alpha->state() == State::Running; }, 6000));
        replaceTool(fake->avdManagerPath(), QStringLiteral("echo 'Available Android Virtual Devices:'\n"));
        await(store->refresh());
        QVERIFY(store->phones().isEmpty());
        QCOMPARE(names(store->allRunners()), QStringList{"Alpha"});
        QCOMPARE(store->runner(QStringLiteral("Pixel_7")), nullptr);
        QVERIFY(waitFor([&] { return pixel.isNull(); }, 1000));
        await(alpha->stop());
        QVERIFY(waitFor([&] { return alpha->state() == State::Stopped; }, 5000));
        await(store->refresh());
        QVERIFY(store->allRunners().isEmpty());
    }

    void rawPhoneListing_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::newRow("headings and separators only")
            << QStringLiteral("printf 'Available Android Virtual Devices:\\n  \\t\\n\\t---------\\n'\n") << std::optional<QString>();
        QTest::newRow("empty output") << QStringLiteral("exit 0\n") << std::optional<QString>();
        QTest::newRow("a line the parser does not know")
            << QStringLiteral("printf '\\n  Available Android Virtual Devices:\\nWarning: something odd\\r\\n\\n'\n")
            << std::optional<QString>(QStringLiteral("Available Android Virtual Devices:\nWarning: something odd"));
    }
    void rawPhoneListing() {
        QFETCH(QString, script);
        QFETCH(std::optional<QString>, raw);
        replaceTool(fake->avdManagerPath(), script);
        await(store->refresh());
        QVERIFY(store->phones().isEmpty());
        QCOMPARE(store->rawPhoneListing(), raw);
        QCOMPARE(store->errorSummary(), std::nullopt);
    }

    // A failed listing keeps the list; its error ends with the next success of the same
    // operation and with the view's dismiss action, not with a success of another.
    void refreshFailureKeepsTheList() {
        QVERIFY(fake->createPhone(QStringLiteral("Keep")));
        await(store->refresh());
        QCOMPARE(names(store->phones()), QStringList{"Keep"});

        fake->setSwitch(QStringLiteral("avdmanager-list-avd-fail"));
        await(store->refresh());
        QVERIFY(!store->isLoading());
        QCOMPARE(names(store->phones()), QStringList{"Keep"});
        QCOMPARE(store->errorSummary(), QStringLiteral("Could not list phones. The command exited with status 1."));
        QVERIFY2(store->errorDetails().contains(QStringLiteral("Error: Failed to list the Android Virtual Devices.")),
                 qPrintable(store->errorDetails()));

        // The next successful listing ends the failure.
        fake->clearSwitch(QStringLiteral("avdmanager-list-avd-fail"));
        await(store->refresh());
        QCOMPARE(store->errorSummary(), std::nullopt);
        QCOMPARE(store->errorDetails(), QString());

        // A failure of one operation outlives the success of another, until its own.
        fake->setSwitch(QStringLiteral("avdmanager-list-device-fail"));
        await(store->loadDevices());
        const QString models = QStringLiteral("Could not list phone models. The command exited with status 1.");
        QCOMPARE(store->errorSummary(), models);
        await(store->refresh());
        QVERIFY(fake->installImage(kImage35));
        const DeviceDef pixel{QStringLiteral("pixel_7"), {}, {}};
        QVERIFY(await(store->createPhone(QStringLiteral("Other"), pixel, image35(true))));
        QCOMPARE(store->errorSummary(), models);
        fake->clearSwitch(QStringLiteral("avdmanager-list-device-fail"));
        await(store->loadDevices());
        QCOMPARE(store->errorSummary(), std::nullopt);

        // "Creating X failed." goes with the next phone made.
        QVERIFY(!await(store->createPhone(QStringLiteral("bad name"), pixel, image35(true))));
        QCOMPARE(store->errorSummary(), QStringLiteral("Creating bad name failed."));
        await(store->refresh());
        QCOMPARE(store->errorSummary(), QStringLiteral("Creating bad name failed."));
        QVERIFY(await(store->createPhone(QStringLiteral("Good"), pixel, image35(true))));
        QCOMPARE(store->errorSummary(), std::nullopt);

        fake->setSwitch(QStringLiteral("avdmanager-list-avd-fail"));
        await(store->refresh());
        QVERIFY(store->errorSummary().has_value());
        // The dismiss action of a view ends it too.
        store->clearError();
        QCOMPARE(store->errorSummary(), std::nullopt);
    }

    // One failure shows at a time, whichever part of the store had it: a newer one
    // replaces it, and the end of the newer one does not bring the older one back.
    void aNewerFailureReplacesTheShownOne() {
        QVERIFY(fake->installImage(kImage35));
        const DeviceDef pixel{QStringLiteral("pixel_7"), {}, {}};
        fake->setSwitch(QStringLiteral("avdmanager-list-device-fail"));
        await(store->loadDevices());
        QCOMPARE(store->errorSummary(), QStringLiteral("Could not list phone models. The command exited with status 1."));

        store->start(QStringLiteral("two words"), StartOptions());
        QCOMPARE(store->errorSummary(), QStringLiteral("Starting two words failed."));
        QVERIFY(!await(store->createPhone(QStringLiteral("bad name"), pixel, image35(true))));
        QCOMPARE(store->errorSummary(), QStringLiteral("Creating bad name failed."));
        QCOMPARE(store->errorDetails(), PhoneName::refusedMessage(QStringLiteral("bad name")));
        QVERIFY(await(store->createPhone(QStringLiteral("Good"), pixel, image35(true))));
        QCOMPARE(store->errorSummary(), std::nullopt);
        QCOMPARE(store->errorDetails(), QString());

        // The listing's failure came back once more and a newer one of the runners took its
        // place: the listing's next success leaves the runners' failure alone.
        await(store->loadDevices());
        store->start(QStringLiteral("two words"), StartOptions());
        fake->clearSwitch(QStringLiteral("avdmanager-list-device-fail"));
        await(store->loadDevices());
        QCOMPARE(store->errorSummary(), QStringLiteral("Starting two words failed."));
    }

    void missingAvdManager() {
        QVERIFY(fake->createPhone(QStringLiteral("Gone")));
        await(store->refresh());
        QCOMPARE(store->phones().size(), 1);
        QFile::remove(fake->avdManagerPath());
        QVERIFY(!AndroidTools::avdManager());

        // Nothing for the user to read, but a trace in the platform's log.
        QTest::ignoreMessage(QtInfoMsg, "Phones not listed: the SDK folder has no avdmanager.");
        await(store->refresh());
        QVERIFY(store->phones().isEmpty());
        QCOMPARE(store->rawPhoneListing(), std::nullopt);
        const Result<> created =
            await(store->createPhone(QStringLiteral("New"), DeviceDef{QStringLiteral("pixel_7"), {}, {}}, image35(true)));
        QVERIFY(!created);
        QCOMPARE(created.error(), QStringLiteral("avdmanager was not found."));
        QCOMPARE(store->errorSummary(), std::nullopt);
        QCOMPARE(store->errorDetails(), QString());
    }

    // With only Homebrew's copy of the tools (it works in Homebrew's folder, not in the
    // SDK's), phones are neither listed, created nor deleted with it; the models still are.
    void homebrewToolsOnlyAreNotUsedForPhones() {
        QVERIFY(fake->createPhone(QStringLiteral("Mine")));
        QVERIFY(fake->placeBrewCommandLineTools());
        QVERIFY(QDir(fake->sdk() + QStringLiteral("/cmdline-tools")).removeRecursively());
        QVERIFY(AndroidTools::avdManager());
        QCOMPARE(AndroidTools::sdkAvdManager(), std::nullopt);

        await(store->refresh());
        QVERIFY(store->phones().isEmpty());
        const Result<> created =
            await(store->createPhone(QStringLiteral("New"), DeviceDef{QStringLiteral("pixel_7"), {}, {}}, image35(true)));
        QVERIFY(!created);
        QVERIFY(created.error().contains(QStringLiteral("Setup tab")));
        await(store->deletePhone(QStringLiteral("Mine")));
        QVERIFY(QFileInfo::exists(fake->avdDir() + QStringLiteral("/Mine.ini")));
        QCOMPARE(fake->calls(QStringLiteral("avdmanager")).size(), 0);

        await(store->loadDevices());
        QVERIFY(!store->devices().isEmpty());
        QCOMPARE(fake->calls(QStringLiteral("avdmanager")).size(), 1);
    }

    void loadDevices_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<std::optional<QString>>("raw");
        const QString listing = QStringLiteral("printf 'Available devices definitions:\\n%1'\n");
        auto entry = [](const char *id) { return QStringLiteral("id: 0 or \"%1\"\\n    Name: %1\\n---------\\n").arg(QLatin1String(id)); };
        QTest::newRow("pixel models only")
            << listing.arg(entry("medium_phone") + entry("pixel_7") + entry("Pixel_x") + entry("pixel_9_pro"))
            << QStringList{"pixel_7", "pixel_9_pro"} << std::optional<QString>();
        QTest::newRow("no pixel model: all of them; upper-case P does not count")
            << listing.arg(entry("medium_phone") + entry("Pixel_x")) << QStringList{"medium_phone", "Pixel_x"}
            << std::optional<QString>();
        QTest::newRow("no model at all: the raw text")
            << QStringLiteral("printf '\\n Nothing here \\n\\n'\n") << QStringList{}
            << std::optional<QString>(QStringLiteral("Nothing here"));
        QTest::newRow("empty output: an empty raw text") << QStringLiteral("exit 0\n") << QStringList{}
                                                         << std::optional<QString>(QString());
    }
    void loadDevices() {
        QFETCH(QString, script);
        QFETCH(QStringList, ids);
        QFETCH(std::optional<QString>, raw);
        replaceTool(fake->avdManagerPath(), script);
        auto task = store->loadDevices();
        QVERIFY(store->devicesLoading());
        await(std::move(task));
        QVERIFY(!store->devicesLoading());
        QStringList got;
        for (const DeviceDef &d : store->devices())
            got.append(d.id);
        QCOMPARE(got, ids);
        QCOMPARE(store->rawDeviceListing(), raw);
    }

    void loadDevicesFromTheFake() {
        await(store->loadDevices());
        QVERIFY(!store->devices().isEmpty());
        for (const DeviceDef &d : store->devices())
            QVERIFY2(d.id.startsWith(QLatin1String("pixel")), qPrintable(d.id));
        QCOMPARE(fake->calls(QStringLiteral("avdmanager")).last().arguments, (QStringList{"list", "device"}));

        const QList<DeviceDef> before = store->devices();
        fake->setSwitch(QStringLiteral("avdmanager-list-device-fail"));
        await(store->loadDevices());
        QCOMPARE(store->devices(), before);
        QCOMPARE(store->errorSummary(), QStringLiteral("Could not list phone models. The command exited with status 1."));
    }

    void loadImages_data() { bothGenerations(); }
    void loadImages() {
        auto task = store->loadImages();
        QVERIFY(store->imagesLoading());
        await(std::move(task));
        QVERIFY(!store->imagesLoading());
        QVERIFY(!store->images().isEmpty());
        QCOMPARE(store->rawImageListing(), std::nullopt);
        // The installed image and one on offer, by the semicolon ids avdmanager takes.
        QStringList ids;
        for (const SystemImage &i : store->images())
            ids << i.id + (i.installed ? QStringLiteral(" installed") : QString());
        QVERIFY2(ids.contains(kImage35 + QStringLiteral(" installed")), qPrintable(ids.join(QLatin1Char(','))));
        QVERIFY2(ids.contains(kImage34), qPrintable(ids.join(QLatin1Char(','))));
        QCOMPARE(fake->calls(QStringLiteral("sdkmanager")).last().arguments,
                 (QStringList{QStringLiteral("--sdk_root=") + AndroidTools::sdkRoot(), "--list"}));

        const QList<SystemImage> before = store->images();
        fake->setSwitch(QStringLiteral("sdkmanager-list-fail"));
        await(store->loadImages());
        QCOMPARE(store->images(), before);
        QVERIFY2(store->errorSummary()->startsWith(QStringLiteral("Could not list Android versions. ")),
                 qPrintable(*store->errorSummary()));
        QVERIFY(!store->errorDetails().isEmpty());

        replaceTool(fake->sdkManagerPath(), QStringLiteral("printf '  Loading local repository...  \\n'\n"));
        await(store->loadImages());
        QVERIFY(store->images().isEmpty());
        QCOMPARE(store->rawImageListing(), QStringLiteral("Loading local repository..."));
    }

    void installImage_data() { bothGenerations(); }
    void installImage() {
        QSignalSpy changed(store.get(), &PhoneStore::changed);
        auto task = store->installImage(image34());
        QVERIFY(store->imageJob()->isRunning());
        QCOMPARE(store->imageJob()->title(), QStringLiteral("Installing Android 14 (API 34), Google APIs"));
        QCOMPARE(store->installingImage(), image34());
        // A second install while the first runs is refused like any failed install; its
        // answer is read from its result, which the first install's end cannot clear.
        const ImageInstallOutcome refused = await(store->installImage(image34()));
        QVERIFY(!refused.installed && !refused.cancelled);
        QCOMPARE(refused.sentence,
                 QStringLiteral("Installing the system image failed. Another install is already running."));
        QCOMPARE(refused.details, QStringLiteral("Another install is already running."));
        QCOMPARE(store->installingImage(), image34());  // the refusal leaves the running install alone

        const ImageInstallOutcome done = await(std::move(task));
        QVERIFY(done.installed);
        QVERIFY(done.sentence.isEmpty());
        QVERIFY(fake->isPackageInstalled(kImage34));
        QCOMPARE(store->installingImage(), std::nullopt);
        QCOMPARE(store->imageInstallFailure(), std::nullopt);
        // The job's log and progress reached the store's observers.
        QVERIFY(changed.count() > 3);
        QCOMPARE(store->imageJob()->progress(), std::optional<double>(1.0));
        bool listed = false;
        for (const SystemImage &i : store->images())
            listed |= i.id == kImage34 && i.installed;
        QVERIFY2(listed, "the images are reloaded after the install");
        QStringList install;
        for (const FakeSdk::Call &c : fake->calls(QStringLiteral("sdkmanager")))
            if (c.arguments.contains(kImage34))
                install = c.arguments;
        QCOMPARE(install, (QStringList{QStringLiteral("--sdk_root=") + AndroidTools::sdkRoot(), kImage34}));
    }

    void installImageFailsOrIsCancelled_data() { bothGenerations(); }
    void installImageFailsOrIsCancelled() {
        // A download that breaks: the cause in words, the tool's words as details.
        fake->setSwitch(QStringLiteral("sdkmanager-install-fail"));
        const ImageInstallOutcome broken = await(store->installImage(image34()));
        QVERIFY(!broken.installed && !broken.cancelled);
        const QString sentence =
            QStringLiteral("Installing the system image failed: the download was cut off (Connection reset).");
        QCOMPARE(broken.sentence, sentence);
        QCOMPARE(store->errorSummary(), sentence);
        QCOMPARE(store->imageInstallFailure(), broken);
        QVERIFY2(store->errorDetails().contains(QStringLiteral("Connection reset")), qPrintable(store->errorDetails()));
        QCOMPARE(broken.details, store->errorDetails());
        QVERIFY(!store->images().isEmpty());  // reloaded after the failure too
        QVERIFY(!fake->isPackageInstalled(kImage34));

        fake->clearSwitch(QStringLiteral("sdkmanager-install-fail"));
        fake->setSwitch(QStringLiteral("sdkmanager-install-slow"), QStringLiteral("30"));
        PhoneStoreTesting::showError(*store, QStringLiteral("Earlier."), QStringLiteral("Kept."));
        const qsizetype listings = fake->calls(QStringLiteral("sdkmanager")).size();
        auto task = store->installImage(image34());
        QCOMPARE(store->imageInstallFailure(), std::nullopt);  // a new install starts clean
        QTimer::singleShot(500, store.get(), [&] { store->imageJob()->cancel(); });
        const ImageInstallOutcome cancelled = await(std::move(task), 15000);
        QVERIFY(cancelled.cancelled && !cancelled.installed);
        QCOMPARE(store->errorSummary(), QStringLiteral("Earlier."));
        QCOMPARE(store->errorDetails(), QStringLiteral("Kept."));
        QCOMPARE(store->imageInstallFailure(), std::nullopt);
        QVERIFY(!fake->isPackageInstalled(kImage34));
        QCOMPARE(fake->calls(QStringLiteral("sdkmanager")).size(), listings + 2);  // the install, then the listing

        QFile::remove(fake->sdkManagerPath());
        QVERIFY(!await(store->installImage(image34())).installed);
        QCOMPARE(store->errorSummary(), QStringLiteral("Earlier."));
    }

    // sdkmanager's status is a claim: an image is installed when its folder is there.
    // The older tools skip an image whose licence is not accepted and still exit 0;
    // arm64 images need the ARM licence besides the SDK's.
    void installImageIsLookedUpAfterwards_data() {
        QTest::addColumn<QString>("tool");  // what stands in for sdkmanager's install
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("license");
        QTest::newRow("licence skipped, exit 0")
            << QString() << QStringLiteral("The Android 14 image was not installed: its licence "
                                           "(android-sdk-arm-dbt-license) is not accepted yet.")
            << QStringLiteral("android-sdk-arm-dbt-license");
        QTest::newRow("exit 0, nothing written")
            << QStringLiteral("echo 'Installing...'\nexit 0\n")
            << QStringLiteral("Installing the system image failed: sdkmanager finished without an error, but the "
                              "image is not in the SDK folder.")
            << QString();
        QTest::newRow("disk full")
            << QStringLiteral("echo 'Error: java.io.IOException: No space left on device' >&2\nexit 1\n")
            << QStringLiteral("Installing the system image failed: the disk is full.") << QString();
        QTest::newRow("checksum")
            << QStringLiteral("echo 'Warning: Checksum mismatch for system-images' >&2\nexit 1\n")
            << QStringLiteral("Installing the system image failed: the download did not match its checksum, so "
                              "it was not used.")
            << QString();
        QTest::newRow("no network")
            << QStringLiteral("echo 'Warning: java.net.UnknownHostException: dl.google.com'\nexit 1\n")
            << QStringLiteral("Installing the system image failed: there is no network connection (the download "
                              "server could not be reached).")
            << QString();
        QTest::newRow("unknown cause")
            << QStringLiteral("echo 'Something else.'\nexit 3\n")
            << QStringLiteral("Installing the system image failed: sdkmanager exited with status 3.") << QString();
    }
    void installImageIsLookedUpAfterwards() {
        QFETCH(QString, tool);
        QFETCH(QString, sentence);
        QFETCH(QString, license);
        // Only the SDK's own licence is accepted, as after an older setup.
        QVERIFY(QFile::remove(fake->sdk() + QStringLiteral("/licenses/android-sdk-arm-dbt-license")));
        if (!tool.isEmpty()) {
            // The stand-in answers the install; the listing stays the fake's.
            const QString real = fake->sdkManagerPath() + QStringLiteral(".fake");
            QVERIFY(QFile::rename(fake->sdkManagerPath(), real));
            replaceTool(fake->sdkManagerPath(),
                        QStringLiteral("case \"$2\" in --list) exec \"%1\" \"$@\";; esac\n").arg(real) + tool);
        }
        const ImageInstallOutcome outcome = await(store->installImage(image34()));
        QVERIFY(!outcome.installed && !outcome.cancelled);
        QCOMPARE(outcome.sentence, sentence);
        QCOMPARE(outcome.license, license);
        QCOMPARE(store->errorSummary(), sentence);
        QCOMPARE(store->imageInstallFailure(), outcome);
        QVERIFY(!fake->isPackageInstalled(kImage34));
        for (const SystemImage &i : store->images())
            QVERIFY2(!(i.id == kImage34 && i.installed), "never listed as installed");
        if (tool.isEmpty()) {
            QVERIFY2(outcome.details.contains(QStringLiteral("Skipping following packages")), qPrintable(outcome.details));
            // Once the licence is accepted, the same install goes through.
            SetupController setup([] { return true; });
            await(setup.acceptLicenses());
            QVERIFY(SetupController::licenseAccepted(license));
            QVERIFY(await(store->installImage(image34())).installed);
            QCOMPARE(store->imageInstallFailure(), std::nullopt);
        }
    }

    // The image install and the Setup tab's job never write the SDK folder at once: while
    // one runs, the other starts nothing and says what runs.
    void oneSdkWriterAtATime() {
        SetupController setup([] { return true; });
        setup.refresh();
        fake->setSwitch(QStringLiteral("sdkmanager-install-slow"), QStringLiteral("30"));
        auto image = store->installImage(image34());
        QVERIFY(store->imageJob()->isRunning());
        await(setup.installEmulator());
        QCOMPARE(setup.message(),
                 QStringLiteral("Wait until \u201cInstalling Android 14 (API 34), Google APIs\u201d has finished."));
        QVERIFY(!setup.job()->isRunning());
        store->imageJob()->cancel();
        QVERIFY(await(std::move(image), 15000).cancelled);

        auto emulator = setup.installEmulator();
        QVERIFY(setup.job()->isRunning());
        const qsizetype calls = fake->calls(QStringLiteral("sdkmanager")).size();
        const ImageInstallOutcome held = await(store->installImage(image34()));
        QCOMPARE(held.sentence, QStringLiteral("The system image was not installed: another install is running."));
        QCOMPARE(store->errorSummary(), held.sentence);
        QCOMPARE(store->errorDetails(), QStringLiteral("Installing emulator and platform tools is writing the SDK folder. "
                                                       "Try again when it has finished."));
        QVERIFY(!store->imageJob()->isRunning());
        QCOMPARE(fake->calls(QStringLiteral("sdkmanager")).size(), calls);
        setup.job()->cancel();
        await(std::move(emulator), 15000);
        QVERIFY(!fake->isPackageInstalled(kImage34));

        // Once neither runs, the install goes ahead.
        fake->clearSwitch(QStringLiteral("sdkmanager-install-slow"));
        QVERIFY(await(store->installImage(image34())).installed);
    }

    void createPhone_data() { bothGenerations(); }
    void createPhone() {
        QVERIFY(fake->installImage(kImage35));
        const DeviceDef pixel{QStringLiteral("pixel_7"), QStringLiteral("Pixel 7"), QStringLiteral("Google")};
        const Result<> result = await(store->createPhone(QStringLiteral("My_Pixel.2-a"), pixel, image35(true)));
        QVERIFY(result.ok());
        QCOMPARE(result.error(), QString());
        QCOMPARE(names(store->phones()), QStringList{"My_Pixel.2-a"});  // refreshed
        const FakeSdk::Call create = fake->calls(QStringLiteral("avdmanager")).at(0);
        QCOMPARE(create.arguments, (QStringList{"create", "avd", "-n", "My_Pixel.2-a", "-k", kImage35, "-d", "pixel_7"}));
        QCOMPARE(create.input, QStringLiteral("no\n"));
        QCOMPARE(store->errorSummary(), std::nullopt);

        // Creating it again fails with avdmanager's own message.
        const Result<> again = await(store->createPhone(QStringLiteral("My_Pixel.2-a"), pixel, image35(true)));
        QVERIFY(!again && again.error().contains(QStringLiteral("already exists")));
        QCOMPARE(store->errorSummary(), QStringLiteral("Creating My_Pixel.2-a failed."));
        QCOMPARE(store->errorDetails(), again.error());
    }

    void createPhoneFailureMessage_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("status 1, no output: the failure summary")
            << QStringLiteral("exit 1\n") << QStringLiteral("The command exited with status 1.");
        QTest::newRow("the output, trimmed")
            << QStringLiteral("printf '\\n  Error: no room left \\n\\n' >&2; exit 3\n") << QStringLiteral("Error: no room left");
        QTest::newRow("a tool that cannot start: the launch error")
            << QStringLiteral("") << QString();
    }
    void createPhoneFailureMessage() {
        QFETCH(QString, script);
        QFETCH(QString, message);
        if (script.isEmpty()) {
            // Executable but not runnable: an interpreter that does not exist.
            writeScript(QFileInfo(fake->avdManagerPath()).path(), QStringLiteral("avdmanager"),
                        QStringLiteral("#!/nonexistent/interpreter\n"));
        } else {
            replaceTool(fake->avdManagerPath(), script);
        }
        const Result<> result =
            await(store->createPhone(QStringLiteral("Broken"), DeviceDef{QStringLiteral("pixel_7"), {}, {}}, image35(true)));
        QVERIFY(!result);
        if (message.isEmpty())
            QVERIFY2(result.error().startsWith(QStringLiteral("Could not start ")), qPrintable(result.error()));
        else
            QCOMPARE(result.error(), message);
        QCOMPARE(store->errorSummary(), QStringLiteral("Creating Broken failed."));
        QCOMPARE(store->errorDetails(), result.error());
    }

    void deletePhone() {
        QVERIFY(fake->createPhone(QStringLiteral("One")));
        QVERIFY(fake->createPhone(QStringLiteral("Two")));
        await(store->refresh());
        QPointer<EmulatorProcess> one = store->runner(QStringLiteral("One"));
        await(store->deletePhone(QStringLiteral("One")));
        QCOMPARE(names(store->phones()), QStringList{"Two"});
        QCOMPARE(names(store->allRunners()), QStringList{"Two"});
        QVERIFY(!fake->phoneExists(QStringLiteral("One")));
        QCOMPARE(fake->calls(QStringLiteral("avdmanager")).at(1).arguments, (QStringList{"delete", "avd", "-n", "One"}));
        QVERIFY(waitFor([&] { return one.isNull(); }, 1000));
        QCOMPARE(store->errorSummary(), std::nullopt);

        // A failed deletion still drops the runner and refreshes.
        fake->setSwitch(QStringLiteral("avdmanager-delete-fail"));
        QPointer<EmulatorProcess> two = store->runner(QStringLiteral("Two"));
        const qsizetype callsBefore = fake->calls(QStringLiteral("avdmanager")).size();
        await(store->deletePhone(QStringLiteral("Two")));
        QCOMPARE(store->errorSummary(), QStringLiteral("Deleting Two failed."));
        QVERIFY(store->errorDetails().contains(QStringLiteral("Failed to delete")));
        // The phone is still listed, so the refresh gave it a fresh runner.
        QCOMPARE(names(store->phones()), QStringList{"Two"});
        QCOMPARE(names(store->allRunners()), QStringList{"Two"});
        QCOMPARE(fake->calls(QStringLiteral("avdmanager")).size(), callsBefore + 2);
        QVERIFY(waitFor([&] { return two.isNull(); }, 1000));
    }

    // A phone of ours that runs is not deleted: its runner, its emulator and its files stay.
    void runningPhoneIsNotDeleted() {
        QVERIFY(fake->createPhone(QStringLiteral("Live")));
        fake->setBootDelay(0.1);
        store->start(QStringLiteral("Live"), StartOptions());
        QPointer<EmulatorProcess> live = store->runner(QStringLiteral("Live"));
        QVERIFY(waitFor([&] { return live->state() == State::Running; }, 6000));
        const int port = live->port();
        await(store->deletePhone(QStringLiteral("Live")));
        QCOMPARE(store->errorSummary(), QStringLiteral("Live is running."));
        QCOMPARE(store->errorDetails(), QStringLiteral("Stop it first; a running phone is never deleted."));
        QVERIFY(fake->phoneExists(QStringLiteral("Live")));
        QCOMPARE(fake->calls(QStringLiteral("avdmanager")).size(), 0);
        spin(50);
        QCOMPARE(store->runner(QStringLiteral("Live")), live.data());
        QCOMPARE(live->state(), State::Running);
        QVERIFY(fake->emulatorRunning(port));
    }

    // The stop leaves its console and adb connections in TIME_WAIT on the phone's ports;
    // the emulator binds through that, and so the phone gets the same serial again.
    void restartGetsTheSameSerial() {
        QVERIFY(fake->createPhone(QStringLiteral("Again")));
        fake->setBootDelay(0.1);
        store->start(QStringLiteral("Again"), StartOptions());
        EmulatorProcess *again = store->runner(QStringLiteral("Again"));
        QVERIFY(waitFor([&] { return again->state() == State::Running; }, 6000));
        const QString serial = again->serial();
        QCOMPARE(serial, TestSupport::emulatorSerial(0));
        await(again->stop());
        QVERIFY(waitFor([&] { return again->state() == State::Stopped; }, 6000));
        QVERIFY2(!plainBindWorks(again->port()), "the stop left no TIME_WAIT, so this checks nothing");
        store->start(QStringLiteral("Again"), StartOptions());
        QCOMPARE(store->errorSummary(), std::nullopt);
        QCOMPARE(again->serial(), serial);
        QVERIFY(waitFor([&] { return again->state() == State::Running; }, 6000));
    }

    // What the store counts as taken: what would keep the emulator off the port.
    void portProbe_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("free");
        QTest::newRow("nothing there") << "" << true;
        QTest::newRow("listener on 127.0.0.1") << "127.0.0.1" << false;
        QTest::newRow("listener on every address") << "0.0.0.0" << false;
        QTest::newRow("TIME_WAIT of a closed connection") << "time-wait" << true;
    }
    void portProbe() {
        QFETCH(QString, holder);
        QFETCH(bool, free);
        const int port = TestSupport::emulatorPort(TestSupport::kEmulatorPortPairs - 1) + 1;
        QVERIFY(LoopbackPort::isFree(port));
        std::unique_ptr<PortHolder> held;
        if (holder == QLatin1String("time-wait")) {
            QVERIFY(leaveTimeWait(port));
            QVERIFY2(!plainBindWorks(port), "no TIME_WAIT was left");
        } else if (!holder.isEmpty()) {
            held = std::make_unique<PortHolder>(port, holder);
            QVERIFY(held->ready());
        }
        const Result<> check = LoopbackPort::portFree(port);
        QVERIFY2(check.ok() == free, qPrintable(check.ok() ? QStringLiteral("free") : check.error()));
        // The bind's own error is the reason, not whatever errno says later.
        if (holder == QLatin1String("127.0.0.1"))
            QCOMPARE(check.error(), QString::fromLocal8Bit(std::strerror(EADDRINUSE)));
    }

    // Refused names never reach a tool; accepted ones reach avdmanager and the emulator as
    // one argument each.
    void namesReachToolsWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("space") << QStringLiteral("two words") << false;
        QTest::newRow("option-like with a space") << QStringLiteral("-n x") << false;
        QTest::newRow("semicolon") << QStringLiteral("a;touch pwned") << false;
        QTest::newRow("path") << QStringLiteral("../escape") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("plain") << QStringLiteral("Pixel_Phone") << true;
        QTest::newRow("long") << QString(200, QLatin1Char('x')) << true;
    }
    void namesReachToolsWhole() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QVERIFY(fake->installImage(kImage35));
        fake->setBootDelay(0.1);
        const Result<> created =
            await(store->createPhone(name, DeviceDef{QStringLiteral("pixel_7"), {}, {}}, image35(true)));
        store->start(name, StartOptions());
        if (!accepted)
            await(store->deletePhone(name));
        QList<FakeSdk::Call> touching;
        for (const FakeSdk::Call &c : fake->calls())
            if (c.arguments.contains(name) || c.tool == QLatin1String("emulator"))
                touching.append(c);
        if (!accepted) {
            QVERIFY(!created);
            QCOMPARE(store->errorSummary(), QStringLiteral("Deleting ") + name + QStringLiteral(" failed."));
            QVERIFY2(touching.isEmpty(), qPrintable(touching.value(0).arguments.join(' ')));
            QVERIFY(!fake->phoneExists(name));
            return;
        }
        QVERIFY(created);
        QVERIFY(fake->phoneExists(name));
        QCOMPARE(fake->calls(QStringLiteral("avdmanager")).at(0).arguments.at(3), name);
        QVERIFY(waitFor([&] { return fake->emulatorArguments(name).has_value(); }, 3000));
        const QStringList args = *fake->emulatorArguments(name);
        QCOMPARE(args.mid(0, 4), (QStringList{"-avd", name, "-port", QString::number(TestSupport::emulatorPort(0))}));
        // Booted, so that the stop at the end finds the console up.
        QVERIFY(waitFor([&] { return store->runner(name)->state() == State::Running; }, 6000));
    }

    // Refused starts make no runner: a name that never reaches a tool and a missing emulator.
    void refusedStartsMakeNoRunner() {
        store->start(QStringLiteral("two words"), StartOptions());
        QCOMPARE(store->errorSummary(), QStringLiteral("Starting two words failed."));
        QVERIFY(store->allRunners().isEmpty());
        QFile::remove(fake->emulatorPath());
        store->start(QStringLiteral("Any"), StartOptions());
        QCOMPARE(store->errorSummary(), QStringLiteral("The emulator is not installed."));
        QCOMPARE(store->errorDetails(), QStringLiteral("Install the emulator on the Setup tab first."));
        QVERIFY(store->allRunners().isEmpty());
        QVERIFY(fake->calls(QStringLiteral("emulator")).isEmpty());
    }

    // Each change of a runner reaches the store's observers once.
    void oneNotificationPerRunnerChange() {
        QVERIFY(fake->createPhone(QStringLiteral("Solo")));
        await(store->refresh());
        EmulatorProcess *solo = store->runner(QStringLiteral("Solo"));
        QSignalSpy fromRunner(solo, &EmulatorProcess::changed);
        QSignalSpy fromStore(store.get(), &PhoneStore::changed);
        fake->setBootDelay(0.1);
        store->start(QStringLiteral("Solo"), StartOptions());
        QVERIFY(waitFor([&] { return solo->state() == State::Running; }, 6000));
        QVERIFY(fromRunner.count() >= 3);  // starting, booting, running, and lines
        QCOMPARE(fromStore.count(), fromRunner.count());
    }

    // The store re-sends every runner change, and starting a busy phone does nothing.
    void startAndPorts() {
        for (const char *n : {"a", "b", "c", "d"})
            QVERIFY(fake->createPhone(QLatin1String(n)));
        fake->setBootDelay(0.1);
        fake->setNeverBoots(QStringLiteral("b"));
        QSignalSpy changed(store.get(), &PhoneStore::changed);
        store->start(QStringLiteral("a"), StartOptions());
        store->start(QStringLiteral("b"), StartOptions());
        store->start(QStringLiteral("c"), StartOptions());
        EmulatorProcess *a = store->runner(QStringLiteral("a"));
        EmulatorProcess *b = store->runner(QStringLiteral("b"));
        EmulatorProcess *c = store->runner(QStringLiteral("c"));
        QCOMPARE(a->port(), TestSupport::emulatorPort(0));
        QCOMPARE(b->port(), TestSupport::emulatorPort(1));
        QCOMPARE(c->port(), TestSupport::emulatorPort(2));
        QVERIFY(changed.count() >= 3);

        QVERIFY(waitFor([&] { return b->state() == State::Booting && a->state() == State::Running; }, 6000));
        store->start(QStringLiteral("b"), StartOptions());  // booting: nothing
        store->start(QStringLiteral("a"), StartOptions());  // running: nothing
        QCOMPARE(b->port(), TestSupport::emulatorPort(1));
        QCOMPARE(store->errorSummary(), std::nullopt);
        QCOMPARE(fake->calls(QStringLiteral("emulator")).size(), 3);

        // b's port is free again once b has stopped; a and c are untouched.
        const int beforeStop = changed.count();
        await(b->stop());
        QVERIFY(waitFor([&] { return b->state() == State::Stopped; }, 5000));
        QVERIFY(changed.count() >= beforeStop + 2);  // stopping, stopped
        store->start(QStringLiteral("d"), StartOptions());
        QCOMPARE(store->runner(QStringLiteral("d"))->port(), TestSupport::emulatorPort(1));
        QCOMPARE(a->state(), State::Running);
        QVERIFY(fake->emulatorRunning(TestSupport::emulatorPort(0)) && fake->emulatorRunning(TestSupport::emulatorPort(2)));
        QVERIFY(waitFor([&] { return c->state() == State::Running; }, 6000));
        QVERIFY(waitFor([&] { return store->runner(QStringLiteral("d"))->state() == State::Running; }, 6000));
        QCOMPARE(names(store->runningRunners()), (QStringList{"a", "c", "d"}));
    }

    // Every phone on its own even port with its own serial; stopping one touches no other;
    // when no console port is left (taken by runners, or its adb port held by another
    // program on 127.0.0.1), the next start is refused and starts nothing.
    void portsRunOut_data() {
        QTest::addColumn<bool>("holdLastAdbPort");
        QTest::newRow("one phone more than the range") << false;
        QTest::newRow("last adb port held by another program") << true;
    }
    void portsRunOut() {
        QFETCH(bool, holdLastAdbPort);
        const PhoneStore::PortRange range = store->portRange();
        QCOMPARE(range.first, TestSupport::emulatorPortBase());
        const int held = holdLastAdbPort ? range.last() + 1 : 0;
        const int count = holdLastAdbPort ? range.pairs : range.pairs + 1;
        std::unique_ptr<PortHolder> holder;
        if (held) {
            holder = std::make_unique<PortHolder>(held);
            QVERIFY2(holder->ready(), "the port could not be held");
        }
        QStringList phones;
        for (int i = 0; i < count; ++i) {
            // Mixed case, so running order is code-point order, not insertion order.
            phones.append(QStringLiteral("%1phone%2").arg(i % 2 ? QLatin1Char('p') : QLatin1Char('P')).arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(fake->createPhone(phones.last()));
        }
        const QString extra = phones.takeLast();
        fake->setBootDelay(0.1);
        for (const QString &p : phones)
            store->start(p, StartOptions());
        QCOMPARE(store->errorSummary(), std::nullopt);
        QVERIFY(waitFor([&] { return store->runningRunners().size() == phones.size(); }, 15000));

        QSet<int> ports;
        QSet<QString> serials;
        for (const QString &p : phones) {
            EmulatorProcess *r = store->runner(p);
            ports.insert(r->port());
            serials.insert(r->serial());
            QCOMPARE(fake->emulatorArguments(p)->at(3), QString::number(r->port()));
        }
        QSet<int> even;
        for (int p = range.first; p <= range.last(); p += 2)
            if (p != held && p + 1 != held)
                even.insert(p);
        QCOMPARE(ports, even);
        QCOMPARE(serials.size(), phones.size());
        QStringList sorted = phones;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names(store->runningRunners()), sorted);

        // Stop the second; nothing else changes, and it gets its port back.
        EmulatorProcess *second = store->runner(phones[1]);
        const int freed = second->port();
        await(second->stop());
        QVERIFY(waitFor([&] { return second->state() == State::Stopped; }, 5000));
        QCOMPARE(second->failure(), std::nullopt);
        QCOMPARE(store->runningRunners().size(), phones.size() - 1);
        for (int p : even)
            QCOMPARE(fake->emulatorRunning(p), p != freed);
        store->start(phones[1], StartOptions());
        QCOMPARE(second->port(), freed);

        // No port is left for the extra phone: refused, with no runner and no emulator.
        const qsizetype starts = fake->calls(QStringLiteral("emulator")).size();
        store->start(extra, StartOptions());
        QCOMPARE(store->errorSummary(),
                 QStringLiteral("All %1 emulator ports are in use. Stop a phone first.").arg(range.pairs));
        QVERIFY(store->errorDetails().startsWith(extra + QStringLiteral(" could not start")));
        QCOMPARE(store->runner(extra), nullptr);
        QCOMPARE(fake->calls(QStringLiteral("emulator")).size(), starts);
        if (held)
            QVERIFY(!fake->emulatorRunning(held - 1));
    }
};

QTEST_GUILESS_MAIN(TestPhoneStore)
#include "tst_phonestore.moc"
