// Shots of a running phone's Controls window, against the fake SDK: every value beside an
// editor is the one the fake phone reports.

#include "Gallery.h"

#include "FakeSdk.h"
#include "ObjectNames.h"
#include "controls/ControlsPanel.h"
#include "controls/RecordingPage.h"
#include "controls/ScreenRecorder.h"
#include "controls/PhoneConsole.h"
#include "controls/RoutePlayer.h"
#include "controls/SnapshotStore.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"

#include <QFile>
#include <QPushButton>
#include <QTabWidget>

namespace {

// A running phone named Pixel_7 on a fake SDK of the shot's own; the store stops it at the end.
QString runningPhone(Gallery::Scene &scene, PhoneStore **storeOut, FakeSdk **sdkOut) {
    auto *sdk = new FakeSdk(FakeSdk::Stage::Full);
    sdk->setBootDelay(0.2);
    sdk->createPhone(QStringLiteral("Pixel_7"));
    auto *store = new PhoneStore;
    scene.atEnd([sdk, store, &scene] {
        delete store;
        scene.settle(200);
        delete sdk;
    });
    store->refresh();
    scene.waitUntil([store] { return !store->isLoading(); });
    store->start(QStringLiteral("Pixel_7"), StartOptions{});
    scene.waitUntil([store] {
        EmulatorProcess *r = store->runner(QStringLiteral("Pixel_7"));
        return r && r->state() == EmulatorProcess::State::Running;
    });
    *storeOut = store;
    *sdkOut = sdk;
    return store->runner(QStringLiteral("Pixel_7"))->serial();
}

ControlsPanel *panel(Gallery::Scene &scene, int tab, const std::function<void(PhoneConsole &, const QString &)> &prepare) {
    PhoneStore *store = nullptr;
    FakeSdk *sdk = nullptr;
    const QString serial = runningPhone(scene, &store, &sdk);
    const QString avd = sdk->avdDir() + QStringLiteral("/Pixel_7.avd");
    PhoneConsole console(serial);
    prepare(console, avd);
    auto *p = new ControlsPanel(serial, QStringLiteral("Pixel_7"), avd);
    p->findChild<QTabWidget *>(ObjectNames::controlsTabs)->setCurrentIndex(tab);
    p->show();
    p->refresh();
    scene.waitUntil([p] { return p->isIdle(); }, 30000);
    scene.settle(100);
    return p;
}

} // namespace

VELMORA_GALLERY_SHOT("controls-device", QSize(600, 520)) {
    return panel(scene, 2, [](PhoneConsole &c, const QString &) {
        TestSupport::await(c.set(PhoneSetting::NightMode, QStringLiteral("yes")));
        TestSupport::await(c.set(PhoneSetting::Locale, QStringLiteral("ar-EG")));
        TestSupport::await(c.set(PhoneSetting::FontScale, QStringLiteral("1.3")));
        TestSupport::await(c.set(PhoneSetting::Rotation, {}));
        TestSupport::await(c.set(PhoneSetting::Animations, QStringLiteral("off")));
    });
}

VELMORA_GALLERY_SHOT("controls-battery-network", QSize(600, 520)) {
    return panel(scene, 1, [](PhoneConsole &c, const QString &) {
        TestSupport::await(c.set(PhoneSetting::BatteryLevel, QStringLiteral("5")));
        TestSupport::await(c.set(PhoneSetting::Charger, QStringLiteral("off")));
        TestSupport::await(c.set(PhoneSetting::BatteryStatus, QStringLiteral("discharging")));
        TestSupport::await(c.set(PhoneSetting::NetworkSpeed, QStringLiteral("edge")));
        TestSupport::await(c.set(PhoneSetting::NetworkDelay, QStringLiteral("edge")));
        TestSupport::await(c.set(PhoneSetting::AirplaneMode, QStringLiteral("off")));
    });
}

VELMORA_GALLERY_SHOT("controls-location-route", QSize(600, 520)) {
    ControlsPanel *p = panel(scene, 0, [](PhoneConsole &c, const QString &) {
        TestSupport::await(c.setLocation(48.858370, 2.294481));
    });
    const QString route = scene.machine.path() + QStringLiteral("/Seine walk.gpx");
    QFile f(route);
    f.open(QIODevice::WriteOnly);
    f.write("<gpx><trk><trkseg><trkpt lat=\"48.8584\" lon=\"2.2945\"/><trkpt lat=\"48.8606\" lon=\"2.3376\"/>"
            "<trkpt lat=\"48.8530\" lon=\"2.3499\"/></trkseg></trk></gpx>");
    f.close();
    p->openRoute(route);
    p->routePlayer()->seek(412);
    scene.settle(100);
    return p;
}

VELMORA_GALLERY_SHOT("controls-snapshots", QSize(600, 520)) {
    return panel(scene, 3, [](PhoneConsole &c, const QString &avd) {
        SnapshotStore store(c.serial(), avd);
        TestSupport::await(store.save(SnapshotStore::cleanName()));
        TestSupport::await(store.save(QStringLiteral("logged_in")));
        TestSupport::await(store.save(QStringLiteral("cart_full")));
    });
}

VELMORA_GALLERY_SHOT("controls-recording", QSize(600, 520)) {
    // A recording of three seconds, stopped and saved.
    ControlsPanel *p = panel(scene, 4, [](PhoneConsole &, const QString &) {});
    auto *page = p->findChild<RecordingPage *>();
    page->setFolder(scene.machine.path());
    page->findChild<QPushButton *>(ObjectNames::recordButton)->click();
    scene.waitUntil([page] { return page->recorder()->elapsedMs() >= 3000; }, 20000);
    page->recorder()->stop();
    scene.waitUntil([page] { return !page->recorder()->isRecording(); }, 30000);
    scene.settle(100);
    return p;
}
