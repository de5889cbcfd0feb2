#include "MainWindow.h"

#include "AppsView.h"
#include "ContentView.h"
#include "PhonesView.h"
#include "SetupView.h"
#include "widgets/LazyTab.h"

// The shared objects outlive the window, so the tabs made later may keep them.
ContentView *makeMainWindow(SetupController *setup, PhoneStore *store, ApkInstaller *installer) {
    auto *phones = new LazyTab([setup, store] {
        return new PhonesView(setup, store);
    });
    phones->setObjectName(QStringLiteral("phonesTab"));
    auto *apps = new LazyTab([store, installer] {
        return new AppsView(store, installer);
    });
    apps->setObjectName(QStringLiteral("appsTab"));
    return new ContentView(setup, new SetupView(setup), phones, apps);
}
