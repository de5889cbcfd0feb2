// Putting a running fake phone into situations: each setting is read back through adb
// after it is set, bad input is refused before adb runs, routes play to their end in
// order, and a loaded snapshot brings the saved state back.

#include "FakePhone.h"
#include "TestPorts.h"
#include "TestSupport.h"
#include "controls/PhoneConsole.h"
#include "controls/RoutePlayer.h"
#include "controls/ScreenRecorder.h"
#include "controls/SnapshotStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using TestSupport::await;

Q_DECLARE_METATYPE(PhoneSetting)

namespace {

QString phoneSerial() { return FakePhone::serial(); }

QByteArray gpx(int points, bool timed) {
    QByteArray out = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                     "<trk><name>walk</name><trkseg>\n";
    for (int i = 0; i < points; ++i) {
        out += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\">").arg(48.85 + i * 0.001, 0, 'f', 6).arg(2.29 + i * 0.002, 0, 'f', 6).toUtf8();
        if (timed)
            out += QStringLiteral("<time>2024-05-01T10:00:%1Z</time>").arg(i * 5, 2, 10, QLatin1Char('0')).toUtf8();
        out += "</trkpt>\n";
    }
    return out + "</trkseg></trk></gpx>\n";
}

} // namespace

class TestControls final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void settingsAreReadBack_data();
    void settingsAreReadBack();
    void rotationTurnsAQuarterEachTime();
    void anAppsOwnLanguageIsReadBack();
    void badInputIsRefusedBeforeAdbRuns_data();
    void badInputIsRefusedBeforeAdbRuns();
    void locationIsSentLongitudeFirstAndReadBack();
    void consoleRefusalsAndAGonePhoneAreFailures();
    void routeFiles_data();
    void routeFiles();
    void aTimedRouteAtTenTimesEndsAtItsLastPointInOrder();
    void anUntimedRouteInterpolatesLoopsAndPauses();
    void loadingASnapshotBringsTheSavedStateBack();
    void snapshotNamesThatAreNotSafeAreRefused_data();
    void snapshotNamesThatAreNotSafeAreRefused();
    void aLongRecordingIsOneFileOfJoinedSegments();
    void aFolderThatCannotBeWrittenIsRefusedBeforeRecording();

private:
    QString avdPath() const { return m_phone.avdPath(); }
    QJsonObject deviceState() const;
    int adbCalls() const { return int(m_phone.sdk().calls(QStringLiteral("adb")).size()); }

    FakePhone m_phone;
};

QJsonObject TestControls::deviceState() const {
    QFile f(m_phone.stateFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void TestControls::initTestCase() {
    const Result<> started = m_phone.start();
    QVERIFY2(started, qPrintable(started.error()));
}

void TestControls::init() {
    // Every test starts from the phone's defaults and without snapshots.
    m_phone.reset();
}

void TestControls::cleanupTestCase() {
    const Result<> stopped = m_phone.stop();
    QVERIFY2(stopped, qPrintable(stopped.error() + stopped.details()));
}

void TestControls::settingsAreReadBack_data() {
    QTest::addColumn<PhoneSetting>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");  // what the phone reports afterwards
    QTest::newRow("charge level") << PhoneSetting::BatteryLevel << "5" << "5";
    QTest::newRow("charger off") << PhoneSetting::Charger << "off" << "off";
    QTest::newRow("discharging") << PhoneSetting::BatteryStatus << "discharging" << "discharging";
    QTest::newRow("network speed") << PhoneSetting::NetworkSpeed << "edge" << "edge";
    QTest::newRow("network delay") << PhoneSetting::NetworkDelay << "gprs" << "umts";  // same latency, first name
    QTest::newRow("data off") << PhoneSetting::MobileData << "off" << "off";
    QTest::newRow("airplane mode") << PhoneSetting::AirplaneMode << "on" << "on";
    QTest::newRow("dark mode") << PhoneSetting::NightMode << "yes" << "yes";
    QTest::newRow("right-to-left language") << PhoneSetting::Locale << "ar-EG" << "ar-EG";
    QTest::newRow("font scale") << PhoneSetting::FontScale << "1.3" << "1.3";
    QTest::newRow("density") << PhoneSetting::Density << "560" << "560";
    QTest::newRow("density reset") << PhoneSetting::Density << "reset" << "420";  // the phone's own
    QTest::newRow("animations off") << PhoneSetting::Animations << "off" << "off";
    QTest::newRow("show taps") << PhoneSetting::ShowTaps << "on" << "on";
}

void TestControls::settingsAreReadBack() {
    QFETCH(PhoneSetting, setting);
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    PhoneConsole phone(phoneSerial());
    const Result<QString> before = await(phone.read(setting));
    QVERIFY2(before.ok(), qPrintable(before.error()));
    QVERIFY(before.value() != readBack || value == QLatin1String("reset"));

    const Result<QString> set = await(phone.set(setting, value));
    QVERIFY2(set.ok(), qPrintable(set.error() + set.details()));
    QCOMPARE(set.value(), readBack);
    // The answer is what the phone says now, asked again.
    QCOMPARE(await(phone.read(setting)).value(), readBack);
}

void TestControls::rotationTurnsAQuarterEachTime() {
    PhoneConsole phone(phoneSerial());
    QCOMPARE(await(phone.read(PhoneSetting::Rotation)).value(), QStringLiteral("0"));
    QStringList turns;
    for (int i = 0; i < 5; ++i)
        turns << await(phone.set(PhoneSetting::Rotation, {})).value();
    QCOMPARE(turns, (QStringList{"1", "2", "3", "0", "1"}));
}

void TestControls::anAppsOwnLanguageIsReadBack() {
    PhoneConsole phone(phoneSerial());
    const Result<QString> set = await(phone.setAppLocale(QStringLiteral("com.android.settings"), QStringLiteral("he-IL")));
    QVERIFY2(set.ok(), qPrintable(set.error() + set.details()));
    QCOMPARE(set.value(), QStringLiteral("he-IL"));
    QCOMPARE(await(phone.appLocale(QStringLiteral("com.android.chrome"))).value(), QString());

    const Result<QString> unknown = await(phone.setAppLocale(QStringLiteral("com.example.absent"), QStringLiteral("he-IL")));
    QVERIFY(!unknown.ok());
    QCOMPARE(unknown.error(), QStringLiteral("The phone refused the command: Unknown package name com.example.absent"));

    const int calls = adbCalls();
    QCOMPARE(await(phone.setAppLocale(QStringLiteral("com.x;reboot"), QStringLiteral("he-IL"))).error(),
             QStringLiteral("The app must be given by its package name, such as com.example.app."));
    QCOMPARE(await(phone.setAppLocale(QStringLiteral("com.android.settings"), QStringLiteral("he IL"))).error(),
             QStringLiteral("The language must be a language tag such as en-US or ar-EG."));
    QCOMPARE(adbCalls(), calls);
}

void TestControls::badInputIsRefusedBeforeAdbRuns_data() {
    QTest::addColumn<PhoneSetting>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("sentence");
    const QString tag = QStringLiteral("The language must be a language tag such as en-US or ar-EG.");
    // The phone's shell would run what follows a ; or inside $( ) as commands of its own.
    QTest::newRow("locale with a command") << PhoneSetting::Locale << "ar; settings put system font_scale 9" << tag;
    QTest::newRow("locale with substitution") << PhoneSetting::Locale << "$(reboot)" << tag;
    QTest::newRow("locale with a space") << PhoneSetting::Locale << "en US" << tag;
    QTest::newRow("font scale text") << PhoneSetting::FontScale << "1.3 && reboot"
                                     << "The font scale must be a number from 0.5 to 3, such as 1.3.";
    QTest::newRow("font scale too large") << PhoneSetting::FontScale << "9"
                                          << "The font scale must be a number from 0.5 to 3, such as 1.3.";
    QTest::newRow("density too small") << PhoneSetting::Density << "50" << "The density must be a whole number from 72 to 1000.";
    QTest::newRow("charge over 100") << PhoneSetting::BatteryLevel << "101" << "The charge level must be a whole number from 0 to 100.";
    QTest::newRow("charge negative") << PhoneSetting::BatteryLevel << "-1" << "The charge level must be a whole number from 0 to 100.";
    QTest::newRow("unknown status") << PhoneSetting::BatteryStatus << "dead"
                                    << "“dead” is not one of the choices: unknown, charging, discharging, not-charging, full.";
    QTest::newRow("unknown speed") << PhoneSetting::NetworkSpeed << "5g" << "“5g” is not one of the choices: full, lte, evdo, hsdpa, umts, edge, gprs, hscsd, gsm.";
}

void TestControls::badInputIsRefusedBeforeAdbRuns() {
    QFETCH(PhoneSetting, setting);
    QFETCH(QString, value);
    QFETCH(QString, sentence);
    PhoneConsole phone(phoneSerial());
    const int calls = adbCalls();
    const Result<QString> r = await(phone.set(setting, value));
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), sentence);
    QCOMPARE(adbCalls(), calls);
    QCOMPARE(await(phone.read(PhoneSetting::FontScale)).value(), QStringLiteral("1.0"));
}

void TestControls::locationIsSentLongitudeFirstAndReadBack() {
    PhoneConsole phone(phoneSerial());
    const Result<QString> r = await(phone.setLocation(-33.856784, 151.215297));
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r.value(), QStringLiteral("-33.856784,151.215297"));
    const QList<FakeSdk::Call> adb = m_phone.sdk().calls(QStringLiteral("adb"));
    QVERIFY(std::any_of(adb.begin(), adb.end(), [](const FakeSdk::Call &c) {
        return c.arguments.mid(2) == QStringList{"emu", "geo", "fix", "151.215297", "-33.856784"};
    }));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int calls = adbCalls();
    const QList<std::tuple<double, double, QString>> bad = {
        {91, 0, QStringLiteral("The latitude must be a number from -90 to 90.")},
        {-90.5, 0, QStringLiteral("The latitude must be a number from -90 to 90.")},
        {0, 180.01, QStringLiteral("The longitude must be a number from -180 to 180.")},
        {nan, 0, QStringLiteral("The latitude must be a number from -90 to 90.")},
        {0, std::numeric_limits<double>::infinity(), QStringLiteral("The longitude must be a number from -180 to 180.")},
    };
    for (const auto &[lat, lon, sentence] : bad) {
        const Result<QString> refused = await(phone.setLocation(lat, lon));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error(), sentence);
    }
    QCOMPARE(adbCalls(), calls);
    QCOMPARE(await(phone.location()).value(), QStringLiteral("-33.856784,151.215297"));
}

void TestControls::consoleRefusalsAndAGonePhoneAreFailures() {
    PhoneConsole phone(phoneSerial());
    // adb ends with 0 for these: only the console's words say they failed.
    const Result<QString> ko = await(phone.console({QStringLiteral("power"), QStringLiteral("capacity"), QStringLiteral("lots")}));
    QVERIFY(!ko.ok());
    QVERIFY2(ko.error().startsWith(QStringLiteral("The emulator refused the command: Usage:")), qPrintable(ko.error()));
    QVERIFY(ko.error().endsWith(QLatin1Char('.')));
    const Result<QString> unknown = await(phone.console({QStringLiteral("teleport")}));
    QCOMPARE(unknown.error(), QStringLiteral("The emulator refused the command: unknown command, try 'help'."));

    const QString goneSerial = TestSupport::emulatorSerial(1);
    PhoneConsole gone(goneSerial);
    for (PhoneSetting s : {PhoneSetting::NightMode, PhoneSetting::BatteryLevel}) {
        const Result<QString> r = await(gone.set(s, s == PhoneSetting::NightMode ? QStringLiteral("yes") : QStringLiteral("50")));
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), QStringLiteral("The phone %1 is no longer running.").arg(goneSerial));
    }
}

void TestControls::routeFiles_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("points");  // -1: not a route
    QTest::addColumn<QString>("error");
    QTest::newRow("gpx track") << gpx(3, true) << 3 << "";
    QTest::newRow("gpx route points") << QByteArray("<gpx><rte><rtept lat=\"1\" lon=\"2\"/><rtept lat=\"1.5\" lon=\"2.5\"/></rte>"
                                                    "<wpt lat=\"9\" lon=\"9\"/></gpx>")
                                      << 2 << "";
    QTest::newRow("kml line") << QByteArray("<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><LineString>"
                                            "<coordinates>2.29,48.85,0 2.30,48.86,0\n 2.31,48.87</coordinates>"
                                            "</LineString></Placemark></Document></kml>")
                              << 3 << "";
    QTest::newRow("plain text") << QByteArray("lat,lon\n48.85,2.29\n") << -1 << "The file is not a GPX or KML route.";
    QTest::newRow("other xml") << QByteArray("<html><body>gpx</body></html>") << -1 << "The file is not a GPX or KML route.";
    QTest::newRow("empty") << QByteArray() << -1 << "The file is not a GPX or KML route.";
    QTest::newRow("no points") << QByteArray("<gpx><trk><trkseg/></trk></gpx>") << -1 << "The route holds no points.";
    QTest::newRow("cut short") << gpx(3, true).left(200) << -1
                               << "The file is not a GPX or KML route: Premature end of document. at line 3.";
    QTest::newRow("latitude out of range")
        << QByteArray("<gpx>\n<trk><trkseg><trkpt lat=\"95\" lon=\"2\"/></trkseg></trk></gpx>") << -1
        << "The route has a point at line 2 that is not a latitude from -90 to 90 and a longitude from -180 to 180.";
    QTest::newRow("kml tuple not numbers")
        << QByteArray("<kml><Placemark><LineString><coordinates>2.29,48.85 east,north</coordinates></LineString></Placemark></kml>")
        << -1 << "The route has a point “east,north” that is not a longitude from -180 to 180 and a latitude from -90 to 90.";
}

void TestControls::routeFiles() {
    QFETCH(QByteArray, data);
    QFETCH(int, points);
    QFETCH(QString, error);
    const Result<QList<RoutePoint>> r = parseRoute(data);
    QCOMPARE(r.error(), error);
    QCOMPARE(r.ok(), points >= 0);
    if (points >= 0)
        QCOMPARE(int(r->size()), points);
    if (QByteArray(QTest::currentDataTag()) == "kml line") {
        QCOMPARE(r->first().latitude, 48.85);  // KML gives longitude first
        QCOMPARE(r->first().longitude, 2.29);
    }
}

void TestControls::aTimedRouteAtTenTimesEndsAtItsLastPointInOrder() {
    // Ten points five seconds apart: 45 s of track, so 10x sends one fix per 10 s of
    // track, which lands on every other point and then on the last one.
    const Result<QList<RoutePoint>> route = parseRoute(gpx(10, true));
    QVERIFY2(route, qPrintable(route.error()));
    PhoneConsole phone(phoneSerial());
    RoutePlayer player;
    player.setRoute(*route);
    player.setSpeed(10);
    QCOMPARE(player.duration(), 45.0);
    QStringList reported;
    player.setSender([&](double lat, double lon) -> QCoro::Task<bool> {
        const Result<> sent = co_await phone.sendFix(lat, lon);
        const Result<QString> now = co_await phone.location();
        reported << now.value();
        co_return sent.ok() && now.ok();
    });
    int steps = 0;
    while (!player.isFinished() && steps < 20) {
        QVERIFY(await(player.step()));
        ++steps;
    }
    QVERIFY(player.isFinished());
    QVERIFY(!await(player.step()));  // nothing more once finished
    auto at = [&](int i) {
        return QStringLiteral("%1,%2").arg(48.85 + i * 0.001, 0, 'f', 6).arg(2.29 + i * 0.002, 0, 'f', 6);
    };
    // 0 s, 10 s, 20 s, 30 s, 40 s, then the end at 45 s.
    QCOMPARE(reported, (QStringList{at(0), at(2), at(4), at(6), at(8), at(9)}));
    const QJsonArray fixes = deviceState().value(QStringLiteral("fixes")).toArray();
    QCOMPARE(fixes.size(), 6);
    QCOMPARE(fixes.last().toArray().at(0).toDouble(), route->last().latitude);
    QCOMPARE(fixes.last().toArray().at(1).toDouble(), route->last().longitude);
}

void TestControls::anUntimedRouteInterpolatesLoopsAndPauses() {
    // Two points about 111 m apart along a meridian, walked at 11.1 m/s: ten seconds.
    RoutePlayer player;
    player.setRoute({{0.0, 10.0, std::nullopt}, {0.001, 10.0, std::nullopt}});
    player.setPace(11.1195);
    QVERIFY(std::abs(player.duration() - 10.0) < 0.01);
    QVERIFY(std::abs(player.pointAt(5).latitude - 0.0005) < 1e-6);
    player.setSpeed(4);
    player.setLoop(true);
    QList<double> sent;
    player.setSender([&](double lat, double) -> QCoro::Task<bool> {
        sent << lat;
        co_return true;
    });
    for (int i = 0; i < 5; ++i)
        QVERIFY(await(player.step()));
    // 0, 4, 8 s, the end, then the start again.
    QCOMPARE(sent.size(), 5);
    QVERIFY(std::abs(sent[1] - 0.0004) < 1e-6 && std::abs(sent[2] - 0.0008) < 1e-6);
    QCOMPARE(sent[3], 0.001);
    QCOMPARE(sent[4], 0.0);
    QVERIFY(!player.isFinished());

    // Played by its timer: the first fix goes at once, pause holds the rest back.
    sent.clear();
    player.setLoop(false);
    player.stop();
    player.setTickInterval(5);
    player.play();
    QVERIFY(TestSupport::waitFor([&] { return player.isFinished(); }, 30000));
    QCOMPARE(sent.size(), 4);
    QVERIFY(!player.isPlaying());

    // A refused fix pauses playback with a sentence.
    player.setSender([](double, double) -> QCoro::Task<bool> { co_return false; });
    player.play();
    QVERIFY(TestSupport::waitFor([&] { return !player.isPlaying(); }, 30000));
    QCOMPARE(player.error(), QStringLiteral("The phone did not take the location; playback is paused."));
}

void TestControls::loadingASnapshotBringsTheSavedStateBack() {
    PhoneConsole phone(phoneSerial());
    SnapshotStore store(phoneSerial(), avdPath());
    QVERIFY(await(phone.set(PhoneSetting::BatteryLevel, QStringLiteral("42"))).ok());
    QVERIFY(await(phone.set(PhoneSetting::NightMode, QStringLiteral("yes"))).ok());
    QVERIFY(await(phone.setLocation(35.0, 139.0)).ok());
    const Result<> saved = await(store.save(QStringLiteral("before_release")));
    QVERIFY2(saved.ok(), qPrintable(saved.error()));

    QVERIFY(await(phone.set(PhoneSetting::BatteryLevel, QStringLiteral("7"))).ok());
    QVERIFY(await(phone.set(PhoneSetting::NightMode, QStringLiteral("no"))).ok());
    QVERIFY(await(phone.setLocation(-1.0, -1.0)).ok());

    const Result<QList<SnapshotInfo>> listed = await(store.list());
    QVERIFY2(listed, qPrintable(listed.error()));
    QCOMPARE(listed->size(), 1);
    QCOMPARE(listed->at(0).name, QStringLiteral("before_release"));
    QVERIFY(listed->at(0).bytes > 64 * 1024);  // the state and the fake's 64 KB of memory

    const Result<> loaded = await(store.load(QStringLiteral("before_release")));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    QCOMPARE(await(phone.read(PhoneSetting::BatteryLevel)).value(), QStringLiteral("42"));
    QCOMPARE(await(phone.read(PhoneSetting::NightMode)).value(), QStringLiteral("yes"));
    QCOMPARE(await(phone.location()).value(), QStringLiteral("35.000000,139.000000"));

    const Result<> missing = await(store.load(QStringLiteral("never_saved")));
    QVERIFY(!missing.ok());
    QCOMPARE(missing.error(), QStringLiteral("The emulator refused the command: snapshot 'never_saved' not found."));

    QVERIFY(await(store.remove(QStringLiteral("before_release"))).ok());
    const Result<QList<SnapshotInfo>> after = await(store.list());
    QVERIFY2(after, qPrintable(after.error()));
    QVERIFY(after->isEmpty());
}

void TestControls::snapshotNamesThatAreNotSafeAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("space") << "my snapshot";     // the console would save "my"
    QTest::newRow("slash") << "a/b";
    QTest::newRow("parent") << "../default_boot";
    QTest::newRow("leading dash") << "-wipe";
    QTest::newRow("leading dot") << ".hidden";
    QTest::newRow("newline") << "a\nkill";
    QTest::newRow("too long") << QString(65, QLatin1Char('a'));
}

void TestControls::snapshotNamesThatAreNotSafeAreRefused() {
    QFETCH(QString, name);
    SnapshotStore store(phoneSerial(), avdPath());
    const int calls = adbCalls();
    for (const Result<> &r : {await(store.save(name)), await(store.load(name)), await(store.remove(name))}) {
        QVERIFY(!r.ok());
        QVERIFY2(r.error().startsWith(QStringLiteral("A snapshot name may hold only letters")), qPrintable(r.error()));
    }
    QCOMPARE(adbCalls(), calls);
    QVERIFY(!QDir(avdPath() + QStringLiteral("/snapshots")).exists());
    QCOMPARE(await(store.save(QString())).error(), QStringLiteral("Give the snapshot a name."));
}

void TestControls::aLongRecordingIsOneFileOfJoinedSegments() {
    // The fake records 200 seconds of screen each second, and the phone stops each
    // screenrecord after 180 seconds as the real one does.
    m_phone.sdk().setSwitch(QStringLiteral("screenrecord-speed"), QStringLiteral("200"));
    auto restore = qScopeGuard([&] { m_phone.sdk().clearSwitch(QStringLiteral("screenrecord-speed")); });
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ScreenRecorder recorder(phoneSerial());
    QVERIFY2(recorder.start(folder.path(), QStringLiteral("Pixel 7")), qPrintable(recorder.error()));
    QVERIFY(recorder.file().endsWith(QStringLiteral(".h264")));
    QVERIFY(QFileInfo(recorder.file()).fileName().startsWith(QStringLiteral("Pixel 7 ")));
    // Two whole segments (six minutes of screen) before the stop, and the one it ends.
    QVERIFY(TestSupport::waitFor([&] { return recorder.segments() >= 2; }, 60000));
    recorder.stop();
    QVERIFY(TestSupport::waitFor([&] { return !recorder.isRecording(); }, 60000));
    QVERIFY2(recorder.error().isEmpty(), qPrintable(recorder.error()));

    QFile joined(recorder.file());
    QVERIFY(joined.open(QIODevice::ReadOnly));
    const QByteArray data = joined.readAll();
    const QByteArray sps("\x00\x00\x00\x01\x67", 5);
    QVERIFY(data.startsWith(sps));
    QCOMPARE(int(data.count(sps)), recorder.segments());
    QVERIFY(recorder.segments() >= 3);
    double seconds = 0;
    static const QRegularExpression mark(QStringLiteral("seconds=([0-9.]+)"));
    for (auto it = mark.globalMatch(QString::fromLatin1(data)); it.hasNext();)
        seconds += it.next().captured(1).toDouble();
    QVERIFY2(seconds >= 360, qPrintable(QString::number(seconds)));
    // Nothing is left behind: no part file here, no segment on the phone.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(recorder.file()).fileName()});
    QCOMPARE(QDir(avdPath() + QStringLiteral("/fake-sdcard")).entryList(QDir::Files), QStringList{});
}

void TestControls::aFolderThatCannotBeWrittenIsRefusedBeforeRecording() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString readOnly = folder.path() + QStringLiteral("/Movies");
    QVERIFY(QDir().mkpath(readOnly));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    auto restore = qScopeGuard([&] { QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // The superuser writes anywhere the permissions forbid: a system folder no one may
    // make files in stands in then.
    if (ScreenRecorder::checkFolder(readOnly))
        readOnly = QStringLiteral("/proc");
    ScreenRecorder recorder(phoneSerial());
    const int calls = adbCalls();
    QVERIFY(!recorder.start(readOnly, QStringLiteral("Pixel")));
    QCOMPARE(recorder.error(), QStringLiteral("The folder “%1” cannot be written to; choose another folder for the recording.")
                                   .arg(QFileInfo(readOnly).fileName()));
    QVERIFY(!recorder.isRecording());
    QCOMPARE(adbCalls(), calls);
    QVERIFY(!recorder.start(folder.path() + QStringLiteral("/missing"), QStringLiteral("Pixel")));
    QCOMPARE(recorder.error(), QStringLiteral("Choose a folder for the recording."));
}

QTEST_GUILESS_MAIN(TestControls)
#include "tst_controls.moc"
