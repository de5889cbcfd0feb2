// Shots of the Phones tab, the new phone sheet and the Apps tab, made against the fake SDK
// so that every list, state and message comes from the real objects.

#include "Gallery.h"

#include "AppsView.h"
#include "FakeSdk.h"
#include "NewPhoneSheet.h"
#include "ObjectNames.h"
#include "PhonesView.h"
#include "ViewProbe.h"
#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "process/JobRunner.h"
#include "setup/SetupController.h"
#include "PhoneRow.h"
#include "widgets/DetailsBox.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

namespace {

// The shared objects of one shot on a fake SDK of its own. They go before the SDK does, so
// the emulators they started are ended by their runners, not left behind.
struct World {
    FakeSdk *sdk = nullptr;
    SetupController *setup = nullptr;
    PhoneStore *store = nullptr;
    ApkInstaller *installer = nullptr;
};

World world(Gallery::Scene &scene, FakeSdk::Stage stage, bool java = true) {
    World w;
    w.sdk = new FakeSdk(stage, java);
    w.sdk->setBootDelay(0.2);
    w.setup = new SetupController([] { return true; });
    w.setup->refresh();
    w.store = new PhoneStore;
    w.installer = new ApkInstaller;
    scene.atEnd([w, &scene] {
        scene.waitUntil([w] { return !w.installer->busy() && !w.store->isLoading() && !w.store->imageJob()->isRunning(); });
        delete w.installer;
        delete w.store;
        delete w.setup;
        scene.settle(200);
        delete w.sdk;
    });
    return w;
}

PhonesView *phonesTab(Gallery::Scene &scene, const World &w, QSize size) {
    auto *view = new PhonesView(w.setup, w.store);
    view->resize(size);
    view->show();  // showing it lists the phones; the picture waits for the list
    scene.waitUntil([w] { return !w.store->isLoading(); });
    scene.settle();
    return view;
}

void startPhone(Gallery::Scene &scene, const World &w, const QString &name, EmulatorProcess::State until) {
    w.store->start(name, StartOptions{});
    scene.waitUntil([&] { return w.store->runner(name)->state() == until; });
}

NewPhoneSheet *sheet(Gallery::Scene &scene, const World &w) {
    auto *s = new NewPhoneSheet(w.store, w.setup);
    s->show();
    scene.waitUntil([w] { return !w.store->devicesLoading() && !w.store->imagesLoading() && !w.store->images().isEmpty(); });
    scene.settle();
    return s;
}

AppsView *appsTab(Gallery::Scene &scene, const World &w, QSize size) {
    auto *view = new AppsView(w.store, w.installer);
    view->resize(size);
    view->show();
    scene.settle(300);
    return view;
}

} // namespace

VELMORA_GALLERY_SHOT("phones-missing-tools", QSize(780, 420)) {
    World w = world(scene, FakeSdk::Stage::Empty, false);
    return phonesTab(scene, w, QSize(780, 420));
}

VELMORA_GALLERY_SHOT("phones-empty", QSize(780, 420)) {
    World w = world(scene, FakeSdk::Stage::Full);
    return phonesTab(scene, w, QSize(780, 420));
}

VELMORA_GALLERY_SHOT("phones-list-states", QSize(780, 640)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->createPhone(QStringLiteral("Pixel_7_API_35"));
    w.sdk->createPhone(QStringLiteral("Booting_Phone"));
    w.sdk->createPhone(QStringLiteral("Crashing_Phone"));
    w.sdk->createPhone(QStringLiteral("Old_Tablet"));
    w.sdk->createPhone(QStringLiteral("Stopped_Phone"));
    w.sdk->breakPhone(QStringLiteral("Old_Tablet"));
    w.sdk->setNeverBoots(QStringLiteral("Booting_Phone"));
    w.sdk->setExitWhileStarting(QStringLiteral("Crashing_Phone"), 3, 0.2);
    PhonesView *view = phonesTab(scene, w, QSize(780, 640));
    startPhone(scene, w, QStringLiteral("Pixel_7_API_35"), EmulatorProcess::State::Running);
    startPhone(scene, w, QStringLiteral("Booting_Phone"), EmulatorProcess::State::Booting);
    w.store->start(QStringLiteral("Crashing_Phone"), StartOptions{});
    scene.waitUntil([w] { return w.store->runner(QStringLiteral("Crashing_Phone"))->failure().has_value(); });
    view->findChild<QCheckBox *>(ObjectNames::coldBootCheck)->setChecked(true);
    scene.settle();
    return view;
}

VELMORA_GALLERY_SHOT("phones-listing-failed", QSize(780, 480)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->setSwitch(QStringLiteral("avdmanager-list-avd-fail"));
    return phonesTab(scene, w, QSize(780, 480));
}

VELMORA_GALLERY_SHOT("phones-raw-listing", QSize(780, 480)) {
    World w = world(scene, FakeSdk::Stage::Full);
    // An avdmanager whose answer is nothing the parser knows.
    TestSupport::writeScript(QFileInfo(w.sdk->avdManagerPath()).absolutePath(), QStringLiteral("avdmanager"),
                             QStringLiteral("#!/bin/sh\necho 'Warning: the AVD home moved.'\necho 'See ~/.android/avd.new'\n"));
    return phonesTab(scene, w, QSize(780, 480));
}

VELMORA_GALLERY_SHOT("sheet-image-missing", QSize(560, 460)) {
    World w = world(scene, FakeSdk::Stage::Licenses);
    return sheet(scene, w);
}

VELMORA_GALLERY_SHOT("sheet-installing-image", QSize(560, 700)) {
    World w = world(scene, FakeSdk::Stage::Licenses);
    w.sdk->setSwitch(QStringLiteral("sdkmanager-install-slow"), QStringLiteral("3"));
    NewPhoneSheet *s = sheet(scene, w);
    s->findChild<QPushButton *>(ObjectNames::installButton)->click();
    scene.waitUntil([w] { return w.store->imageJob()->progress().has_value(); });
    scene.settle();
    return s;
}

// A download that breaks: the sheet that started it says why, the tool's words behind
// Show Details.
VELMORA_GALLERY_SHOT("sheet-install-download-broken", QSize(560, 760)) {
    World w = world(scene, FakeSdk::Stage::Licenses);
    w.sdk->setSwitch(QStringLiteral("sdkmanager-install-fail"));
    NewPhoneSheet *s = sheet(scene, w);
    s->findChild<QPushButton *>(ObjectNames::installButton)->click();
    scene.waitUntil([w] { return w.store->imageInstallFailure().has_value() && !w.store->imagesLoading(); }, 15000);
    scene.settle();
    return s;
}

// The older tools skip an arm64 image while its ARM licence is not accepted: the sheet
// names the licence and shows it with its accept button.
VELMORA_GALLERY_SHOT("sheet-licence-not-accepted", QSize(560, 900)) {
    World w = world(scene, FakeSdk::Stage::Licenses);
    QFile::remove(w.sdk->sdk() + QStringLiteral("/licenses/android-sdk-arm-dbt-license"));
    w.setup->refresh();
    NewPhoneSheet *s = sheet(scene, w);
    ViewProbe::setAvailableHeight(*s, 900 - 25 - 60);
    s->findChild<QPushButton *>(ObjectNames::installButton)->click();
    scene.waitUntil([w] { return w.store->imageInstallFailure().has_value() && !w.store->imagesLoading(); }, 15000);
    scene.settle();
    s->findChild<QPushButton *>(ObjectNames::readLicenseButton)->click();
    scene.waitUntil([w] { return w.setup->licenseText().has_value(); }, 15000);
    scene.settle();
    return s;
}

// The sheet was closed while its image installs: the Phones tab keeps the install in view.
VELMORA_GALLERY_SHOT("phones-image-install-bar", QSize(780, 420)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->setSwitch(QStringLiteral("sdkmanager-install-slow"), QStringLiteral("4"));
    w.store->installImage(SystemImage{QStringLiteral("system-images;android-34;google_apis;arm64-v8a"), 34,
                                      QStringLiteral("google_apis"), false});
    PhonesView *view = phonesTab(scene, w, QSize(780, 420));
    scene.waitUntil([w] { return w.store->imageJob()->progress().value_or(0) > 0.2; }, 15000);
    scene.settle();
    return view;  // the install ends by itself before the scene's objects go
}

VELMORA_GALLERY_SHOT("sheet-ready-google-play", QSize(560, 460)) {
    World w = world(scene, FakeSdk::Stage::Full);  // the Android 15 Google Play image is installed
    NewPhoneSheet *s = sheet(scene, w);
    s->findChild<QCheckBox *>(ObjectNames::googlePlayToggle)->setChecked(true);
    scene.settle();
    return s;
}

// Opened from "New phone with Android 16…": the version asked for is chosen.
VELMORA_GALLERY_SHOT("sheet-on-android-16", QSize(560, 460)) {
    World w = world(scene, FakeSdk::Stage::Full);
    auto *s = new NewPhoneSheet(w.store);
    s->chooseApi(36);
    s->show();
    scene.waitUntil([w] { return !w.store->devicesLoading() && !w.store->imagesLoading() && !w.store->images().isEmpty(); });
    scene.settle();
    return s;
}

VELMORA_GALLERY_SHOT("sheet-create-failed", QSize(560, 560)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->setSwitch(QStringLiteral("avdmanager-create-fail"));
    NewPhoneSheet *s = sheet(scene, w);
    s->findChild<QCheckBox *>(ObjectNames::googlePlayToggle)->setChecked(true);
    scene.settle();
    s->findChild<QPushButton *>(ObjectNames::createButton)->click();
    scene.waitUntil([s] { return !s->createResult().ok(); });
    scene.settle();
    return s;
}

VELMORA_GALLERY_SHOT("sheet-offline-listing", QSize(560, 560)) {
    World w = world(scene, FakeSdk::Stage::Licenses);
    w.sdk->setSwitch(QStringLiteral("sdkmanager-list-offline"));
    auto *s = new NewPhoneSheet(w.store);
    s->show();
    scene.waitUntil([w] { return w.store->rawImageListing().has_value(); });
    s->findChild<QLineEdit *>(ObjectNames::nameField)->setText(QString());
    scene.settle();
    return s;
}

VELMORA_GALLERY_SHOT("apps-no-phone", QSize(780, 420)) {
    World w = world(scene, FakeSdk::Stage::Full);
    return appsTab(scene, w, QSize(780, 420));
}

VELMORA_GALLERY_SHOT("apps-two-phones", QSize(780, 640)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->createPhone(QStringLiteral("Pixel_7_API_35"));
    w.sdk->createPhone(QStringLiteral("Work_Phone"));
    w.sdk->setInstalledApps(QStringLiteral("Pixel_7_API_35"),
                            {QStringLiteral("com.example.notes"), QStringLiteral("com.example.shop"), QStringLiteral("org.demo.maps")});
    startPhone(scene, w, QStringLiteral("Work_Phone"), EmulatorProcess::State::Running);
    startPhone(scene, w, QStringLiteral("Pixel_7_API_35"), EmulatorProcess::State::Running);
    const QString apk = w.sdk->writeApk(QStringLiteral("notes.apk"), QStringLiteral("com.example.notes"));
    TestSupport::await(w.installer->install({QUrl::fromLocalFile(apk)}, TestSupport::emulatorSerial(1)));
    w.installer->install({QUrl::fromLocalFile(w.sdk->root() + QStringLiteral("/readme.txt"))}, TestSupport::emulatorSerial(1));
    AppsView *view = appsTab(scene, w, QSize(780, 640));
    scene.waitUntil([w] { return w.installer->packages().size() == 3; });
    scene.settle();
    return view;
}

VELMORA_GALLERY_SHOT("apps-drag-over-while-installing", QSize(780, 640)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->createPhone(QStringLiteral("Pixel_7_API_35"));
    w.sdk->setInstalledApps(QStringLiteral("Pixel_7_API_35"), {QStringLiteral("com.example.notes")});
    w.sdk->setSwitch(QStringLiteral("adb-install-slow"), QStringLiteral("3"));
    startPhone(scene, w, QStringLiteral("Pixel_7_API_35"), EmulatorProcess::State::Running);
    AppsView *view = appsTab(scene, w, QSize(780, 640));
    scene.waitUntil([w] { return !w.installer->packages().isEmpty(); });
    const QString apk = w.sdk->writeApk(QStringLiteral("shop.apk"), QStringLiteral("com.example.shop"));
    w.installer->install({QUrl::fromLocalFile(apk)}, TestSupport::emulatorSerial(0));
    // A second file hovering over the zone while the first installs.
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(apk)});
    scene.keep(mime);
    QWidget *zone = view->findChild<QWidget *>(QStringLiteral("dropZone"));
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    scene.settle();
    return view;
}

// Three files dropped at once: they wait in the phone's queue, the first one installing.
VELMORA_GALLERY_SHOT("apps-queued-installs", QSize(780, 640)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->createPhone(QStringLiteral("Pixel_7_API_35"));
    w.sdk->setInstalledApps(QStringLiteral("Pixel_7_API_35"), {QStringLiteral("com.example.notes")});
    // Short enough for the three to end within the scene's wait at its end.
    w.sdk->setSwitch(QStringLiteral("adb-install-slow"), QStringLiteral("2"));
    startPhone(scene, w, QStringLiteral("Pixel_7_API_35"), EmulatorProcess::State::Running);
    AppsView *view = appsTab(scene, w, QSize(780, 640));
    scene.waitUntil([w] { return !w.installer->packages().isEmpty(); });
    QList<QUrl> urls;
    for (const char *name : {"shop", "maps", "camera"})
        urls << QUrl::fromLocalFile(w.sdk->writeApk(QString::fromLatin1(name) + QStringLiteral(".apk"),
                                                    QStringLiteral("com.example.") + QString::fromLatin1(name)));
    w.installer->install(urls, TestSupport::emulatorSerial(0));
    scene.waitUntil([w] { return w.installer->output().contains(QStringLiteral("Installing shop.apk")); });
    scene.settle(200);
    return view;
}

// A screenshot that takes its time: the spinner, its words and Cancel.
VELMORA_GALLERY_SHOT("apps-taking-screenshot", QSize(780, 640)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->createPhone(QStringLiteral("Pixel_7_API_35"));
    w.sdk->setInstalledApps(QStringLiteral("Pixel_7_API_35"), {QStringLiteral("com.example.notes")});
    w.sdk->setSwitch(QStringLiteral("adb-screencap-slow"), QStringLiteral("3"));
    startPhone(scene, w, QStringLiteral("Pixel_7_API_35"), EmulatorProcess::State::Running);
    AppsView *view = appsTab(scene, w, QSize(780, 640));
    scene.waitUntil([w] { return !w.installer->packages().isEmpty(); });
    view->findChild<QPushButton *>(QStringLiteral("screenshotButton"))->click();
    scene.waitUntil([w] { return w.installer->screenshotSerial().has_value(); });
    scene.settle(200);
    return view;
}

// Homebrew's tools only: "New phone..." is off, and the tab says which step is missing.
VELMORA_GALLERY_SHOT("phones-sdk-tools-missing", QSize(780, 420)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->placeBrewCommandLineTools();
    QDir(w.sdk->sdk() + QStringLiteral("/cmdline-tools")).removeRecursively();
    w.setup->refresh();
    return phonesTab(scene, w, QSize(780, 420));
}

// The proposed name was changed to one a phone already has.
VELMORA_GALLERY_SHOT("sheet-name-taken", QSize(560, 460)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->createPhone(QStringLiteral("Work_Phone"));
    NewPhoneSheet *s = sheet(scene, w);
    TestSupport::await(w.store->refresh());
    s->findChild<QLineEdit *>(ObjectNames::nameField)->setText(QStringLiteral("Work_Phone"));
    s->findChild<QCheckBox *>(ObjectNames::googlePlayToggle)->setChecked(true);
    scene.settle();
    return s;
}

// An 88-character name at the smallest window width: the name elides in the middle and
// every button of every row stays in view.
VELMORA_GALLERY_SHOT("phones-long-name-min-width", QSize(756, 560)) {
    World w = world(scene, FakeSdk::Stage::Full);
    const QString longName =
        QStringLiteral("Pixel_9_Pro_XL_API_35_Google_Play_for_the_checkout_team_regression_runs_on_Mondays_only");
    w.sdk->createPhone(longName);
    w.sdk->createPhone(QStringLiteral("Pixel_7"));
    PhonesView *view = phonesTab(scene, w, QSize(756, 560));
    startPhone(scene, w, longName, EmulatorProcess::State::Running);
    scene.settle();
    return view;
}

// A phone that ran and then crashed, with its details open at the telling line.
VELMORA_GALLERY_SHOT("phones-crashed-after-running", QSize(780, 560)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->createPhone(QStringLiteral("Pixel_7_API_35"));
    w.sdk->createPhone(QStringLiteral("Crashy"));
    w.sdk->setPhoneSwitch(QStringLiteral("Crashy"), QStringLiteral("exit"),
                          QStringLiteral("139 5 FATAL   | Lost the GPU context: the host graphics driver stopped answering."));
    PhonesView *view = phonesTab(scene, w, QSize(780, 560));
    startPhone(scene, w, QStringLiteral("Crashy"), EmulatorProcess::State::Running);
    scene.waitUntil([w] { return w.store->runner(QStringLiteral("Crashy"))->failure().has_value(); }, 15000);
    scene.settle();
    if (auto *row = view->row(QStringLiteral("Crashy")))
        if (auto *box = row->findChild<DetailsBox *>(ObjectNames::failureBox))
            box->setOpen(true);
    scene.settle(200);
    return view;
}

// The sheet at its tallest (an install's log and a failed creation) on a 900-pixel-high
// screen: the content scrolls, Close and Create stay at the bottom.
VELMORA_GALLERY_SHOT("sheet-tallest-900", QSize(560, 900)) {
    World w = world(scene, FakeSdk::Stage::Full);
    w.sdk->setSwitch(QStringLiteral("sdkmanager-install-fail"));
    w.sdk->setSwitch(QStringLiteral("avdmanager-create-fail"));
    NewPhoneSheet *s = sheet(scene, w);
    // A 900-pixel screen less the menu bar; the sheet keeps its own margin below that.
    ViewProbe::setAvailableHeight(*s, 900 - 25 - 60);
    auto *version = s->findChild<QComboBox *>(ObjectNames::versionPicker);
    for (int i = 0; i < version->count(); ++i) {
        if (!version->itemText(i).endsWith(QStringLiteral("installed"))) {
            version->setCurrentIndex(i);
            Q_EMIT version->activated(i);
            break;
        }
    }
    scene.settle();
    s->findChild<QPushButton *>(ObjectNames::installButton)->click();
    scene.waitUntil([w] { return !w.store->imageJob()->isRunning() && !w.store->imagesLoading(); }, 15000);
    s->findChild<QCheckBox *>(ObjectNames::googlePlayToggle)->setChecked(true);
    scene.settle();
    s->findChild<QPushButton *>(ObjectNames::createButton)->click();
    scene.waitUntil([s] { return !s->createResult().ok(); });
    scene.settle();
    if (auto *error = s->findChild<DetailsBox *>(ObjectNames::createError))
        error->setOpen(true);
    scene.settle();
    return s;
}
