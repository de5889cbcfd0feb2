// Shots of the Apps tab's tools on a running fake phone: the actions menu, a link opened
// with its App Links state and a file sent, the permission switches, and the phone's files.

#include "Gallery.h"

#include "AppsView.h"
#include "FakeSdk.h"
#include "ObjectNames.h"
#include "ViewProbe.h"
#include "apps/ApkInstaller.h"
#include "apps/AppActions.h"
#include "apps/AppToolsPanel.h"
#include "apps/FileTransfer.h"
#include "apps/LinkOpener.h"
#include "apps/PermissionsDialog.h"
#include "apps/PhoneFilesDialog.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

namespace {

const QString kPhone = QStringLiteral("Pixel_7");

struct World {
    FakeSdk *sdk = nullptr;
    PhoneStore *store = nullptr;
    ApkInstaller *installer = nullptr;
    AppsView *view = nullptr;
};

// A running phone with two apps and the Apps tab on it.
World world(Gallery::Scene &scene, QSize size) {
    World w;
    w.sdk = new FakeSdk(FakeSdk::Stage::Full);
    w.sdk->setBootDelay(0.2);
    w.sdk->createPhone(kPhone);
    w.sdk->setInstalledApps(kPhone, {QStringLiteral("com.example.hello"), QStringLiteral("com.example.notes")});
    w.store = new PhoneStore;
    w.installer = new ApkInstaller;
    scene.atEnd([w, &scene] {
        scene.waitUntil([w] { return !w.store->isLoading(); });
        delete w.installer;
        delete w.store;
        scene.settle(200);
        delete w.sdk;
    });
    scene.waitUntil([w] { return !w.store->isLoading(); });
    w.store->start(kPhone, StartOptions{});
    scene.waitUntil([w] { return w.store->runner(kPhone) && w.store->runner(kPhone)->state() == EmulatorProcess::State::Running; });
    w.view = new AppsView(w.store, w.installer);
    w.view->resize(size);
    w.view->show();
    scene.waitUntil([w] { return w.installer->packages().size() == 2; });
    return w;
}

QString writeFile(const FakeSdk &sdk, const QString &name, qint64 size) {
    const QString path = sdk.root() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
    return path;
}

} // namespace

VELMORA_GALLERY_SHOT("apps-tools", QSize(720, 720)) {
    World w = world(scene, QSize(720, 720));
    const QString serial = *w.view->serial();
    AppToolsPanel *tools = w.view->tools();
    tools->links()->clearHistory();
    // The history is the (sandboxed) user's: later shots start without these links.
    scene.atEnd([] { LinkOpener().clearHistory(); });
    tools->findChild<QComboBox *>(ObjectNames::linkField)->setEditText(QStringLiteral("https://hello.example.com/offer/42"));
    bool opened = false;
    auto open = [](LinkOpener *links, QString serial, bool *done) -> QCoro::Task<> {
        co_await links->open(QStringLiteral("hello://settings"), QString(), serial);
        co_await links->open(QStringLiteral("https://hello.example.com/offer/42"), QString(), serial);
        *done = true;
    };
    auto task = open(tools->links(), serial, &opened);
    scene.waitUntil([&opened] { return opened; });
    tools->pushFiles({QUrl::fromLocalFile(writeFile(*w.sdk, QStringLiteral("Holiday photo.jpg"), 2400000))});
    scene.waitUntil([tools] { return !tools->files()->busy() && !tools->files()->status().isEmpty(); });
    scene.settle(300);
    return w.view;
}

VELMORA_GALLERY_SHOT("apps-permissions", QSize(460, 320)) {
    World w = world(scene, QSize(720, 640));
    AppToolsPanel *tools = w.view->tools();
    const QString serial = *w.view->serial();
    bool granted = false;
    auto grant = [](AppActions *actions, QString serial, bool *done) -> QCoro::Task<> {
        co_await actions->setPermission(QStringLiteral("com.example.hello"), QStringLiteral("android.permission.CAMERA"),
                                        true, serial);
        *done = true;
    };
    auto task = grant(tools->actions(), serial, &granted);
    scene.waitUntil([&granted] { return granted; });
    auto *dialog = new PermissionsDialog(tools->actions(), QStringLiteral("com.example.hello"), serial);
    dialog->resize(460, 320);
    ViewProbe::render(*dialog);
    scene.settle(200);
    return dialog;
}

VELMORA_GALLERY_SHOT("apps-phone-files", QSize(520, 420)) {
    World w = world(scene, QSize(720, 640));
    AppToolsPanel *tools = w.view->tools();
    const QString serial = *w.view->serial();
    tools->pushFiles({QUrl::fromLocalFile(writeFile(*w.sdk, QStringLiteral("report.pdf"), 182000)),
                      QUrl::fromLocalFile(writeFile(*w.sdk, QStringLiteral("Grüße.txt"), 120))});
    scene.waitUntil([tools] { return !tools->files()->busy() && !tools->files()->status().isEmpty(); });
    auto *dialog = new PhoneFilesDialog(tools->files(), serial);
    dialog->resize(520, 420);
    dialog->openFolder(FileTransfer::kDownloadFolder);
    scene.waitUntil([tools] { return !tools->files()->busy() && tools->files()->entries().size() >= 2; });
    scene.settle(200);
    return dialog;
}
