#include "MainWindow.h"
#include "ObjectNames.h"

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
    phones->setObjectName(ObjectNames::phonesTab);
    auto *apps = new LazyTab([store, installer, phones] {
        auto *view = new AppsView(store, installer);
        // Advice to make a phone with a newer Android leads to the Phones tab and the
        // New phone sheet, open on that version.
        QObject::connect(view, &AppsView::newPhoneRequested, phones, [phones](int api) {
            if (auto *content = qobject_cast<ContentView *>(phones->window()))
                content->showTab(phones);
            if (auto *page = qobject_cast<PhonesView *>(phones->content()))
                page->presentNewPhone(api);
        });
        return view;
    });
    apps->setObjectName(ObjectNames::appsTab);
    auto *setupView = new SetupView(setup);
    auto *content = new ContentView(setup, setupView, phones, apps);
    QObject::connect(setupView, &SetupView::phonesRequested, content, [content, phones] { content->showTab(phones); });
    return content;
}
