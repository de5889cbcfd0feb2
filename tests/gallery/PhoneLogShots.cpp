// Shots of the Logs window's Phone log: a log filtered to one app with its crash marked,
// and the whole log of a busy phone with the count of dropped lines.

#include "Gallery.h"

#include "LogsView.h"
#include "ObjectNames.h"
#include "PhoneLogView.h"
#include "ViewProbe.h"
#include "phonelog/PhoneLog.h"
#include "phones/PhoneStore.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>

namespace {

// Builds a log as text and feeds it through the Phone log's own input, so both pictures come from
// the path that raw log text takes. One helper lays out single entries, the next strings them into
// the story of one app, and a third opens the Logs window on a store with one listed phone. Each
// shot then feeds the text, sets a filter on the view's own controls and returns the window.
QString entry(const char *time, int pid, int tid, char level, const QString &tag, const QString &message) {
    // Numbers are padded on the left and tags on the right, so 611 becomes "  611" and Shop gets
    // four spaces before its colon, while a tag longer than 8 characters is kept whole. The
    // message is filled in last, so a percent sign in it is not taken for a place marker.
    return QStringLiteral("12-19 %1 %2 %3 %4 %5: %6\n")
        .arg(QLatin1String(time))
        .arg(pid, 5)
        .arg(tid, 5)
        .arg(QLatin1Char(level))
        .arg(tag, -8)
        .arg(message);
}

// A phone's log as logcat prints it: the system starting the app, the app at work, its
// crash in the crash buffer, and the system noting its death.
QString sampleLog() {
    const QString app = QStringLiteral("com.example.shop");
    QString text = QStringLiteral("--------- beginning of main\n");
    text += entry("18:09:40.101", 520, 541, 'I', QStringLiteral("ActivityManager"),
                  QStringLiteral("Start proc 4321:%1/u0a123 for activity {%1/.MainActivity}").arg(app));
    text += entry("18:09:40.388", 4321, 4321, 'D', QStringLiteral("Shop"), QStringLiteral("onCreate: restoring 3 items"));
    text += entry("18:09:40.512", 611, 640, 'I', QStringLiteral("chromium"), QStringLiteral("[INFO:CONSOLE(1)] loaded"));
    text += entry("18:09:41.020", 4321, 4350, 'I', QStringLiteral("OkHttp"), QStringLiteral("--> GET https://shop.example.com/api/cart"));
    text += entry("18:09:41.230", 4321, 4350, 'W', QStringLiteral("OkHttp"), QStringLiteral("<-- 503 Service Unavailable (210ms)"));
    text += entry("18:09:41.232", 4321, 4321, 'E', QStringLiteral("Shop"), QStringLiteral("Cart could not be loaded: HTTP 503"));
    text += QStringLiteral("--------- beginning of crash\n");
    // Each line of the exception is an entry of its own, and the shared time, pid and tid are what
    // tie the four together.
    for (const QString &m : {QStringLiteral("FATAL EXCEPTION: main"), QStringLiteral("Process: com.example.shop, PID: 4321"),
                             QStringLiteral("java.lang.NullPointerException: cart.items must not be null"),
                             QStringLiteral("\tat com.example.shop.CartFragment.render(CartFragment.kt:88)")})
        text += entry("18:09:41.240", 4321, 4321, 'E', QStringLiteral("AndroidRuntime"), m);
    text += QStringLiteral("--------- switch to system\n");
    text += entry("18:09:41.402", 520, 560, 'I', QStringLiteral("ActivityManager"),
                  QStringLiteral("Process com.example.shop (pid 4321) has died: fg  TOP"));
    // The app comes back under a new pid, so its own lines in this log carry both 4321 and 4388.
    text += entry("18:09:43.015", 520, 541, 'I', QStringLiteral("ActivityManager"),
                  QStringLiteral("Start proc 4388:%1/u0a123 for activity {%1/.MainActivity}").arg(app));
    text += QStringLiteral("--------- switch to main\n");
    text += entry("18:09:43.300", 4388, 4388, 'D', QStringLiteral("Shop"), QStringLiteral("onCreate: restoring 0 items"));
    return text;
}

LogsView *phoneLogWindow(Gallery::Scene &scene) {
    auto *store = scene.keep(new PhoneStore);
    scene.machine.listPhones(*store, {QStringLiteral("Pixel_9")});
    auto *view = new LogsView(store);
    view->setWindowTitle(QCoreApplication::translate("LogsWindowHost", "Emulator Logs"));
    // Tabs count from 0, so this opens the second one. The lookup is not checked for null: the tab
    // widget must carry this object name.
    view->findChild<QTabWidget *>(ObjectNames::logsTabs)->setCurrentIndex(1);
    return view;
}

} // namespace

VELMORA_GALLERY_SHOT("logs-phone-log-crash", QSize(980, 520)) {
    LogsView *view = phoneLogWindow(scene);
    PhoneLogView *log = view->phoneLogView();
    log->log()->feed(sampleLog());
    auto *package = log->findChild<QLineEdit *>(ObjectNames::logPackage);
    package->setText(QStringLiteral("com.example.shop"));
    // QLineEdit sends editingFinished on Return or loss of focus, not on setText, so it is sent by
    // hand for whatever listens to it.
    Q_EMIT package->editingFinished();
    ViewProbe::takeNewRows(*log);
    return view;
}

VELMORA_GALLERY_SHOT("logs-phone-log-busy", QSize(980, 520)) {
    LogsView *view = phoneLogWindow(scene);
    PhoneLogView *log = view->phoneLogView();
    // The limit is set before the feed, and the text holds 13 sample entries and 2400 more, well
    // over 2000.
    log->log()->setCapacity(2000);
    QString text = sampleLog();
    for (int i = 0; i < 2400; ++i)
        text += entry("18:10:02.004", 611, 640 + i % 5, "VDIWE"[i % 5], QStringLiteral("chromium"),
                      QStringLiteral("frame %1 drawn in %2 ms").arg(i).arg(4 + i % 9));
    log->log()->feed(text);
    log->findChild<QComboBox *>(ObjectNames::logLevel)->setCurrentIndex(2);
    ViewProbe::takeNewRows(*log);
    return view;
}
