// Shots of phones that explain themselves: runs that ended for a known cause, replayed by
// the fake emulator from recorded outputs, and the boot stages with their times.

#include "Gallery.h"

#include "FakeSdk.h"
#include "AppsView.h"
#include "PhonesView.h"
#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "process/RunningJob.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"
#include "setup/SetupController.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace {

struct World {
    FakeSdk *sdk = nullptr;
    SetupController *setup = nullptr;
    PhoneStore *store = nullptr;
};

// before runs first at the end, while the fake SDK still exists.
World world(Gallery::Scene &scene, std::shared_ptr<std::function<void()>> before = nullptr) {
    World w;
    w.sdk = new FakeSdk(FakeSdk::Stage::Full);
    w.sdk->setBootDelay(0.2);
    w.setup = new SetupController([] { return true; });
    w.setup->refresh();
    w.store = new PhoneStore;
    scene.atEnd([w, &scene, before] {
        if (before && *before)
            (*before)();
        scene.waitUntil([w] { return !w.store->isLoading(); });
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
    view->show();
    scene.waitUntil([w] { return !w.store->isLoading() && !w.store->phones().isEmpty(); });
    scene.settle();
    return view;
}

QString fixture(const char *name) {
    return QStringLiteral(VELMORA_TESTDATA_DIR "/emulator-failures/") + QLatin1String(name);
}

} // namespace

VELMORA_GALLERY_SHOT("phones-failure-kinds", QSize(780, 560)) {
    World w = world(scene);
    const QList<std::pair<QString, const char *>> phones{
        {QStringLiteral("Graphics_Phone"), "graphics-1.txt"},
        {QStringLiteral("Locked_Phone"), "same-avd-1.txt"},
        {QStringLiteral("Full_Disk_Phone"), "disk-full-2.txt"},
    };
    for (const auto &[name, file] : phones) {
        w.sdk->createPhone(name);
        w.sdk->setPhoneSwitch(name, QStringLiteral("output"), fixture(file));
    }
    PhonesView *view = phonesTab(scene, w, QSize(780, 560));
    for (const auto &phone : phones) {
        // A lambda captures a variable, not a structured binding (clang before 16 refuses one).
        const QString name = phone.first;
        w.store->start(name, StartOptions{});
        scene.waitUntil([w, name] { return w.store->runner(name)->failure().has_value(); });
    }
    scene.settle(300);
    return view;
}

VELMORA_GALLERY_SHOT("phones-boot-stages", QSize(780, 520)) {
    World w = world(scene);
    w.sdk->createPhone(QStringLiteral("Starting_Phone"));
    w.sdk->createPhone(QStringLiteral("Booting_Phone"));
    w.sdk->createPhone(QStringLiteral("Running_Phone"));
    // adb does not see the first one yet; the second never finishes booting.
    w.sdk->setPhoneSwitch(QStringLiteral("Starting_Phone"), QStringLiteral("offline-delay"), QStringLiteral("600"));
    w.sdk->setNeverBoots(QStringLiteral("Booting_Phone"));
    w.sdk->setBootDelay(1.6, QStringLiteral("Running_Phone"));
    PhonesView *view = phonesTab(scene, w, QSize(780, 520));
    w.store->start(QStringLiteral("Running_Phone"), StartOptions{});
    w.store->start(QStringLiteral("Booting_Phone"), StartOptions{});
    w.store->start(QStringLiteral("Starting_Phone"), StartOptions{});
    scene.waitUntil([w] { return w.store->runner(QStringLiteral("Running_Phone"))->state() == EmulatorProcess::State::Running; });
    scene.settle(2200);  // the clocks of the other two move on
    return view;
}

VELMORA_GALLERY_SHOT("phones-running-outside", QSize(780, 360)) {
    auto stopOutside = std::make_shared<std::function<void()>>();
    World w = world(scene, stopOutside);
    w.sdk->createPhone(QStringLiteral("Terminal_Phone"));
    w.sdk->createPhone(QStringLiteral("Stopped_Phone"));
    // Started from a terminal, as a user would.
    auto job = std::make_shared<RunningJob>();
    auto *task = new QCoro::Task<ProcessResult>(ToolRunner::run(
        w.sdk->emulatorPath(), {QStringLiteral("-avd"), QStringLiteral("Terminal_Phone"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(3))},
        AndroidTools::environment(), std::nullopt, std::nullopt, job));
    FakeSdk *sdk = w.sdk;
    scene.waitUntil([sdk] { return sdk->emulatorRunning(TestSupport::emulatorPort(3)); });
    *stopOutside = [job, task, &scene, sdk] {
        job->cancel();
        scene.waitUntil([sdk] { return !sdk->emulatorRunning(TestSupport::emulatorPort(3)); });
        scene.settle(200);
        delete task;
    };
    PhonesView *view = phonesTab(scene, w, QSize(780, 360));
    scene.waitUntil([w] { return w.store->outsidePort(QStringLiteral("Terminal_Phone")).has_value(); });
    scene.settle(200);
    return view;
}

VELMORA_GALLERY_SHOT("apps-install-failure", QSize(640, 560)) {
    World w = world(scene);
    w.sdk->createPhone(QStringLiteral("Pixel_7"));
    auto *installer = scene.keep(new ApkInstaller);
    w.store->start(QStringLiteral("Pixel_7"), StartOptions{});
    scene.waitUntil([w] { return w.store->runner(QStringLiteral("Pixel_7"))->state() == EmulatorProcess::State::Running; });
    auto *view = new AppsView(w.store, installer);
    view->resize(640, 560);
    view->show();
    const QString apk = w.sdk->writeApk(QStringLiteral("Notes 2.1.apk"), QStringLiteral("com.example.notes"),
                                        QStringLiteral("INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.notes signatures do not match previously installed version; ignoring!"));
    installer->install({QUrl::fromLocalFile(apk)}, TestSupport::emulatorSerial(0));
    scene.waitUntil([installer] { return installer->lastFailure().has_value() && !installer->busy(); });
    scene.settle(300);
    return view;
}

// An app that needs a newer Android: the advice comes with its button.
VELMORA_GALLERY_SHOT("apps-needs-newer-android", QSize(640, 560)) {
    World w = world(scene);
    w.sdk->createPhone(QStringLiteral("Pixel_7"));
    auto *installer = scene.keep(new ApkInstaller);
    w.store->start(QStringLiteral("Pixel_7"), StartOptions{});
    scene.waitUntil([w] { return w.store->runner(QStringLiteral("Pixel_7"))->state() == EmulatorProcess::State::Running; });
    auto *view = new AppsView(w.store, installer);
    view->resize(640, 560);
    view->show();
    const QString apk = w.sdk->writeApk(QStringLiteral("notes.apk"), QStringLiteral("com.example.notes"),
                                        QStringLiteral("INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: "
                                                       "/data/app/vmdl1.tmp/base.apk (at Binary XML file line #7): "
                                                       "Requires newer sdk version #36 (current version is #35)"));
    installer->install({QUrl::fromLocalFile(apk)}, QStringLiteral("emulator-5554"));
    scene.waitUntil([installer] { return installer->lastFailure().has_value() && !installer->busy(); });
    scene.settle(300);
    return view;
}

// A phone that does not answer the console's kill: the stop shows its time and its step.
VELMORA_GALLERY_SHOT("phones-stopping", QSize(780, 360)) {
    World w = world(scene);
    w.sdk->createPhone(QStringLiteral("Stubborn_Phone"));
    w.sdk->setIgnoresKill(QStringLiteral("Stubborn_Phone"));
    PhonesView *view = phonesTab(scene, w, QSize(780, 360));
    w.store->start(QStringLiteral("Stubborn_Phone"), StartOptions{});
    EmulatorProcess *runner = w.store->runner(QStringLiteral("Stubborn_Phone"));
    scene.waitUntil([runner] { return runner->state() == EmulatorProcess::State::Running; });
    runner->stop();
    scene.waitUntil([runner] { return runner->stopStep() == EmulatorProcess::StopStep::SavingState; });
    scene.settle(1200);
    scene.atEnd([runner, &scene] { scene.waitUntil([runner] { return runner->state() == EmulatorProcess::State::Stopped; }, 30000); });
    return view;
}
