// The Apps tab against the real store and installer, with phones "running" on a stand-in
// emulator and adb: which phone is addressed, when the app list is fetched, dropped and
// chosen files, and the buttons while the installer is busy.

#include "ApkDropZone.h"
#include "AppsView.h"
#include "ObjectNames.h"
#include "PhonesFixture.h"
#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "widgets/Spinner.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

namespace {

// A null pointer counts as not shown, so a child that find() can't locate reads the same as a
// hidden one. isVisibleTo() asks whether the widget would be visible with its window open, so
// hidden parents count too.
bool shown(const QWidget *w) { return w && w->isVisibleTo(w->window()); }

// One Apps tab wired to its own store and installer. Member order matters: store and installer are
// declared before view, so they are built before the view gets their addresses and destroyed after
// it. The sandbox is held by reference and must outlive the Tab, which is why tests declare it
// first.
struct Tab {
    explicit Tab(const PhonesSandbox &box) : m_box(box), view(&store, &installer) {
        // These files are in place before a test can call run(), which waits for the phone to
        // reach Running.
        box.write(QStringLiteral("state"), "device");
        box.write(QStringLiteral("boot"), "1");
        // A fixed size keeps checks that depend on layout, such as the scroll range of the adb
        // output, independent of the view's size hint.
        view.resize(800, 640);
    }
    // Starts the phone and spins the event loop until it is Running. The order of calls decides
    // the ports: the first phone started answers to emulatorSerial(0), the second to
    // emulatorSerial(1), whatever their names.
    void run(const QString &name) {
        store.start(name, StartOptions{});
        QTRY_COMPARE(store.runner(name)->state(), EmulatorProcess::State::Running);
    }
    // Waits up to 10 seconds for the process to end, twice the default of QTRY_COMPARE. Call it
    // only for a phone that run() has started, because the runner is used without a null check.
    void stop(const QString &name) {
        store.runner(name)->stop();
        QTRY_COMPARE_WITH_TIMEOUT(store.runner(name)->state(), EmulatorProcess::State::Stopped, 10000);
    }
    // Searches the whole widget tree below the view and gives the first child with this object
    // name and type, or null if there is none. Without a type any QWidget matches, which is enough
    // for checks of visibility or the enabled state.
    template <typename T = QWidget>
    T *find(const char *name) const {
        return view.findChild<T *>(QString::fromLatin1(name));
    }
    // Counts the adb calls that listed this phone's packages. QStringList::count() compares whole
    // entries, so a listing for another serial or a call with further arguments is not counted.
    int listings(const QString &serial) const {
        return int(m_box.log(QStringLiteral("adb")).count(QStringLiteral("-s %1 shell pm list packages -3").arg(serial)));
    }
    // Reads the names from the labels on screen, in the order findChildren() gives them. Labels
    // that exist but are hidden are left out, so the result is what a user would see.
    QStringList shownPackages() const {
        QStringList names;
        for (QLabel *label : view.findChildren<QLabel *>(ObjectNames::packageName)) {
            if (shown(label))
                names << label->text();
        }
        return names;
    }
    // The text in the view's pane, as opposed to installer.output(), which is the log itself. The
    // pane can lag behind the log, so tests process events or retry before comparing the two.
    QString output() const { return find<QPlainTextEdit>(ObjectNames::adbOutput)->toPlainText(); }

    const PhonesSandbox &m_box;
    PhoneStore store;
    ApkInstaller installer;
    AppsView view;
};

// Drags the locations over the zone and drops them there; returns whether the zone took
// the drop.
bool dropUrls(QWidget *zone, const QList<QUrl> &urls) {
    // Events go straight to the widget, so no real drag or mouse is needed. The enter event has to
    // come first, as in a real drag: Qt hands a drop to the widget that accepted the enter.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = zone->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &drop);
    return drop.isAccepted();
}

} // namespace

// Each test builds its own sandbox and Tab as locals, so phones, logs and package lists don't
// carry over from one test to the next.
class TestAppsView final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and, for droppedFiles, after each data row. The
    // test's Tab and sandbox are already destroyed by then.
    void cleanup() { settleChildren(); }
    void noPhoneShowsTextAndEarlierOutput();
    void firstPhoneByNameIsTargetAndListed();
    void choosingAnotherPhoneRefreshesItsList();
    void whenChosenPhoneStopsTheOtherIsListed();
    void phoneStartingWhileShownIsListed();
    void droppedFiles_data();
    void droppedFiles();
    void dragHoverTargetsTheZone();
    void busyDisablesAllButRefresh();
    void uninstallRefreshAndScreenshot();
    void outputFollowsNewLines();
    void longButtonTextsKeepRoom();
    void openPanelStartsInDownloadsThenTheLastFolder();
    void installFailureOffersUninstallAndInstall();
    void queueShowsItsFileAndCancelsTheRest();
    void screenshotShowsItsProgressAndCancels();
};

void TestAppsView::noPhoneShowsTextAndEarlierOutput() {
    PhonesSandbox box;
    box.addAll();
    Tab tab(box);
    tab.view.show();
    QCoreApplication::processEvents();
    QVERIFY(shown(tab.find(ObjectNames::noPhoneText)));
    QCOMPARE(tab.find<QLabel>(ObjectNames::noPhoneText)->text(),
             QStringLiteral("No phone is running. Start a phone on the Phones tab and wait until it says Running, then "
                            "come back here to install apps."));
    QVERIFY(!shown(tab.find(ObjectNames::targetPart)));
    QCOMPARE(tab.output(), QStringLiteral("Nothing yet."));

    // Logging straight to the installer stands in for output from earlier work. It must show
    // although no phone runs, and the first line replaces the "Nothing yet." text.
    tab.installer.log(QStringLiteral("Installing old.apk..."));
    tab.installer.log(QStringLiteral("Success"));
    QCoreApplication::processEvents();
    QCOMPARE(tab.output(), QStringLiteral("Installing old.apk...\nSuccess"));
    // Showing the tab with no phone running must not ask adb for packages.
    QCOMPARE(box.log(QStringLiteral("adb")).filter(QStringLiteral("pm list")).size(), 0);
}

void TestAppsView::firstPhoneByNameIsTargetAndListed() {
    PhonesSandbox box;
    box.addAll();
    Tab tab(box);
    // Starting Beta before Alpha sets the start order against the name order. Beta gets serial 0
    // and Alpha serial 1, so a target picked by port or by start time would be Beta and fail the
    // test.
    tab.run(QStringLiteral("Beta"));   // the first port
    tab.run(QStringLiteral("Alpha"));  // the second
    // Written before the view is shown, because showing it triggers the listing.
    box.write(QStringLiteral("packages-") + TestSupport::emulatorSerial(1), "package:com.example.alpha\npackage:com.example.zed\n");
    tab.view.show();
    QCOMPARE(tab.view.target()->name(), QStringLiteral("Alpha"));
    QCOMPARE(tab.view.serial(), std::optional<QString>(TestSupport::emulatorSerial(1)));
    QTRY_COMPARE(tab.shownPackages(), (QStringList{QStringLiteral("com.example.alpha"), QStringLiteral("com.example.zed")}));
    QCOMPARE(tab.listings(TestSupport::emulatorSerial(1)), 1);
    // Beta runs too, but only the target phone is listed.
    QCOMPARE(tab.listings(TestSupport::emulatorSerial(0)), 0);
    auto *picker = tab.find<QComboBox>(ObjectNames::phonePicker);
    QCOMPARE(picker->count(), 2);
    QCOMPARE(picker->itemText(0), QStringLiteral("Alpha"));
    QCOMPARE(picker->itemText(1), QStringLiteral("Beta"));
    QCOMPARE(picker->currentText(), QStringLiteral("Alpha"));
    QVERIFY(!shown(tab.find(ObjectNames::noPhoneText)));
}

void TestAppsView::choosingAnotherPhoneRefreshesItsList() {
    PhonesSandbox box;
    box.addAll();
    Tab tab(box);
    tab.run(QStringLiteral("Beta"));
    tab.run(QStringLiteral("Alpha"));
    box.write(QStringLiteral("packages-") + TestSupport::emulatorSerial(1), "package:com.example.alpha\n");
    box.write(QStringLiteral("packages-") + TestSupport::emulatorSerial(0), "package:com.example.beta\n");
    tab.view.show();
    QTRY_COMPARE(tab.shownPackages(), QStringList{QStringLiteral("com.example.alpha")});

    auto *picker = tab.find<QComboBox>(ObjectNames::phonePicker);
    picker->setFocus();
    // The picker is sorted by name, so Down moves from Alpha at index 0 to Beta at index 1. A key
    // press goes the way of a real user choice, signals included.
    QTest::keyClick(picker, Qt::Key_Down);
    QCOMPARE(tab.view.selectedName(), QStringLiteral("Beta"));
    QTRY_COMPARE(tab.shownPackages(), QStringList{QStringLiteral("com.example.beta")});
    // One listing each: Alpha's from showing the tab, Beta's from choosing it. Switching away must
    // not list Alpha again.
    QCOMPARE(tab.listings(TestSupport::emulatorSerial(0)), 1);
    QCOMPARE(tab.listings(TestSupport::emulatorSerial(1)), 1);
}

void TestAppsView::whenChosenPhoneStopsTheOtherIsListed() {
    PhonesSandbox box;
    box.addAll();
    Tab tab(box);
    tab.run(QStringLiteral("Alpha"));  // the first port
    tab.run(QStringLiteral("Beta"));   // the second
    box.write(QStringLiteral("packages-") + TestSupport::emulatorSerial(0), "package:com.example.alpha\n");
    box.write(QStringLiteral("packages-") + TestSupport::emulatorSerial(1), "package:com.example.beta\n");
    tab.view.show();
    // Two listings in flight race for the one list; let the first one land.
    QTRY_COMPARE(tab.shownPackages(), QStringList{QStringLiteral("com.example.alpha")});
    auto *picker = tab.find<QComboBox>(ObjectNames::phonePicker);
    picker->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // the test emits it itself.
    Q_EMIT picker->activated(1);
    QTRY_COMPARE(tab.shownPackages(), QStringList{QStringLiteral("com.example.beta")});

    // With the chosen phone gone the view falls back to Alpha and has to fetch its list anew
    // instead of leaving Beta's packages on screen.
    tab.stop(QStringLiteral("Beta"));
    QTRY_COMPARE(tab.listings(TestSupport::emulatorSerial(0)), 2);  // on showing, and now again
    QTRY_COMPARE(tab.shownPackages(), QStringList{QStringLiteral("com.example.alpha")});
    QCOMPARE(tab.view.selectedName(), QStringLiteral("Beta"));  // kept for when Beta runs again

    tab.stop(QStringLiteral("Alpha"));
    QTRY_VERIFY(shown(tab.find(ObjectNames::noPhoneText)));
    // With no phone left there is nothing to address. The count taken here must be unchanged after
    // 200 ms of event processing, which would reveal a late or repeated listing.
    const int before = int(box.log(QStringLiteral("adb")).filter(QStringLiteral("pm list")).size());
    TestSupport::spin(200);
    QCOMPARE(int(box.log(QStringLiteral("adb")).filter(QStringLiteral("pm list")).size()), before);
}

void TestAppsView::phoneStartingWhileShownIsListed() {
    PhonesSandbox box;
    box.addAll();
    Tab tab(box);
    box.write(QStringLiteral("packages-") + TestSupport::emulatorSerial(0), "package:com.example.first\n");
    tab.view.show();
    QCoreApplication::processEvents();
    // Zero here makes the single listing below attributable to the phone's start and not to
    // showing the tab.
    QCOMPARE(tab.listings(TestSupport::emulatorSerial(0)), 0);
    tab.run(QStringLiteral("Alpha"));
    QTRY_COMPARE(tab.shownPackages(), QStringList{QStringLiteral("com.example.first")});
    QCOMPARE(tab.listings(TestSupport::emulatorSerial(0)), 1);
}

void TestAppsView::droppedFiles_data() {
    QTest::addColumn<QStringList>("files");  // a trailing slash makes a folder
    QTest::addColumn<int>("installs");
    QTest::addColumn<int>("refusals");
    // The upper-case extension in three.APK checks that the match ignores case.
    QTest::newRow("three apps") << QStringList{"one.apk", "two.apk", "three.APK"} << 3 << 0;
    // Other files go to the phone's Download folder instead (see tst_appactionsview).
    QTest::newRow("a folder") << QStringList{"build/"} << 0 << 0;
    QTest::newRow("a text file") << QStringList{"notes.txt"} << 0 << 0;
    // The drop is one list: its text file is left out without a word.
    QTest::newRow("an app and a text file") << QStringList{"one.apk", "notes.txt"} << 1 << 0;
}

void TestAppsView::droppedFiles() {
    QFETCH(QStringList, files);
    QFETCH(int, installs);
    QFETCH(int, refusals);
    PhonesSandbox box;
    box.addAll();
    // The delay keeps the first install running while the checks straight after the drop look at
    // the queue. Without it a second file could already have started.
    box.write(QStringLiteral("install-apk-delay"), "0.4");
    Tab tab(box);
    tab.run(QStringLiteral("Alpha"));
    tab.view.show();
    // The listing from showing the tab has to be logged before the drop, so that the final count
    // separates it from the one after the queue.
    QTRY_COMPARE(tab.listings(TestSupport::emulatorSerial(0)), 1);

    QList<QUrl> urls;
    for (const QString &file : files) {
        const QString path = box.path() + QLatin1Char('/') + file;
        if (file.endsWith(QLatin1Char('/')))
            QDir().mkpath(path);
        else
            TestSupport::writeScript(box.path(), file, QStringLiteral("PK"), false);
        urls << QUrl::fromLocalFile(path);
    }
    urls << QUrl(QStringLiteral("https://example.com/app.apk"));  // yields no file location: ignored
    // The zone takes the drop in all rows, also when nothing in it can be installed.
    QVERIFY(dropUrls(tab.find(ObjectNames::dropZone), urls));

    // The files wait in one queue: the first starts at once, the others after it.
    QCoreApplication::processEvents();
    // At most one install may have begun: for three apps qMin(3, 1) gives 1, for a folder qMin(0,
    // 1) gives 0.
    QCOMPARE(tab.installer.output().count(QStringLiteral("Installing ")), qMin(installs, 1));
    QCOMPARE(tab.installer.output().count(QStringLiteral("Only .apk files can be installed.")), refusals);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.installer.busy(), 20000);
    // Built in drop order and compared as a whole list, so the test covers the order of installs,
    // the serial and the absence of extra ones. For "an app and a text file" it holds one entry,
    // for one.apk.
    QStringList expected;
    for (const QString &file : files) {
        if (file.endsWith(QStringLiteral(".apk"), Qt::CaseInsensitive))
            expected << QStringLiteral("-s %1 install -r %2/%3").arg(TestSupport::emulatorSerial(0), box.path(), file);
    }
    QCOMPARE(box.log(QStringLiteral("adb")).filter(QStringLiteral(" install -r ")), expected);
    QCOMPARE(tab.installer.output().count(QStringLiteral("Installing ")), installs);
    // One listing on showing, and one after the queue.
    QTRY_COMPARE(tab.listings(TestSupport::emulatorSerial(0)), installs > 0 ? 2 : 1);
    // The pane must end up equal to the installer's log, or keep its first text when the drop led
    // to no output at all.
    QTRY_COMPARE(tab.output(), installs + refusals > 0 ? tab.installer.output() : QStringLiteral("Nothing yet."));
}

void TestAppsView::dragHoverTargetsTheZone() {
    PhonesSandbox box;
    box.addAll();
    Tab tab(box);
    tab.run(QStringLiteral("Alpha"));
    tab.view.show();
    auto *zone = tab.view.findChild<ApkDropZone *>(ObjectNames::dropZone);
    QVERIFY(shown(zone));
    QVERIFY(!zone->targeted());

    // Plain text carries no URLs, so the zone has to refuse it and must not highlight itself as a
    // target.
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent plain(zone->rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &plain);
    QVERIFY(!plain.isAccepted());
    QVERIFY(!zone->targeted());

    QMimeData files;
    // x.apk is never written to disk in this test: hovering is judged by the location alone.
    files.setUrls({QUrl::fromLocalFile(box.path() + QStringLiteral("/x.apk"))});
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(zone->targeted());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(zone, &leave);
    QVERIFY(!zone->targeted());
}

void TestAppsView::busyDisablesAllButRefresh() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("packages-") + TestSupport::emulatorSerial(0), "package:com.example.one\npackage:com.example.two\n");
    // Slows the installs so that the installer is still busy while the buttons are checked.
    box.write(QStringLiteral("install-apk-delay"), "1.0");
    TestSupport::writeScript(box.path(), QStringLiteral("a.apk"), QStringLiteral("PK"), false);
    TestSupport::writeScript(box.path(), QStringLiteral("b.apk"), QStringLiteral("PK"), false);
    Tab tab(box);
    int asked = 0;
    // The chooser captures this by reference and reads it at each call. Left empty it acts as a
    // cancelled panel; filled in later it acts as a choice of two files.
    QList<QUrl> answer;
    tab.view.setFileChooser([&](QWidget *) {
        ++asked;
        return answer;
    });
    tab.run(QStringLiteral("Alpha"));
    tab.view.show();
    QTRY_COMPARE(tab.shownPackages().size(), 2);

    // Cancelling the panel starts nothing.
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::chooseApkButton), Qt::LeftButton);
    QCOMPARE(asked, 1);
    QCOMPARE(tab.installer.output(), QString());

    answer = {QUrl::fromLocalFile(box.path() + QStringLiteral("/a.apk")), QUrl::fromLocalFile(box.path() + QStringLiteral("/b.apk"))};
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::chooseApkButton), Qt::LeftButton);
    QTRY_VERIFY(tab.installer.busy());
    // Gives the view a chance to handle pending updates, since the installer may turn busy before
    // the buttons have followed.
    QCoreApplication::processEvents();
    QVERIFY(!tab.find(ObjectNames::screenshotButton)->isEnabled());
    QVERIFY(!tab.find(ObjectNames::chooseApkButton)->isEnabled());
    const auto uninstalls = tab.view.findChildren<QPushButton *>(ObjectNames::uninstallButton);
    QCOMPARE(uninstalls.size(), 2);
    for (QPushButton *b : uninstalls)
        QVERIFY(!b->isEnabled());
    // Refreshing and dropping stay available during an install: a listing changes nothing on the
    // phone, and dropped files can wait in the queue.
    QVERIFY(tab.find(ObjectNames::refreshPackagesButton)->isEnabled());
    QVERIFY(tab.find(ObjectNames::dropZone)->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(!tab.installer.busy(), 10000);
    QCoreApplication::processEvents();
    QVERIFY(tab.find(ObjectNames::screenshotButton)->isEnabled());
    QVERIFY(tab.find(ObjectNames::chooseApkButton)->isEnabled());
    for (QPushButton *b : uninstalls)
        QVERIFY(b->isEnabled());
    // One call installs the chosen files one after the other.
    const QString out = tab.installer.output();
    QVERIFY(out.indexOf(QStringLiteral("Installing a.apk...")) < out.indexOf(QStringLiteral("Installing b.apk...")));
    // The first "Success" belongs to a.apk, so finding it before b.apk's line shows that the
    // installs did not overlap.
    QVERIFY(out.indexOf(QStringLiteral("Success")) < out.indexOf(QStringLiteral("Installing b.apk...")));
}

void TestAppsView::uninstallRefreshAndScreenshot() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("packages-") + TestSupport::emulatorSerial(0), "package:com.example.one\npackage:com.example.two\n");
    Tab tab(box);
    const QString shot = box.path() + QStringLiteral("/shot.png");
    // The path is handed out only for the expected proposed name. Any other name gets nullopt, as
    // if the user had cancelled, and the check for the saved file then fails.
    tab.installer.setSaveLocationChooser([&](const QString &proposed) -> std::optional<QString> {
        if (proposed != QLatin1String("Android Screenshot.png"))
            return std::nullopt;
        return shot;
    });
    tab.run(QStringLiteral("Alpha"));
    tab.view.show();
    QTRY_COMPARE(tab.shownPackages().size(), 2);

    const auto uninstalls = tab.view.findChildren<QPushButton *>(ObjectNames::uninstallButton);
    QPushButton *second = nullptr;
    for (QPushButton *b : uninstalls) {
        // Uninstall buttons share one object name, so the right one is found through its row: the
        // package label under the same parent tells which app it removes.
        if (b->parentWidget()->findChild<QLabel *>(ObjectNames::packageName)->text() == QLatin1String("com.example.two"))
            second = b;
    }
    QVERIFY(second);
    // Uninstalling asks first; a cancelled question removes nothing.
    QList<PhoneQuestion> asked;
    bool confirm = false;
    // Answers at once with the current value of confirm, which is captured by reference. Setting
    // it to true later turns the same click from a refusal into consent.
    tab.view.setQuestionAsker([&](QWidget *, const PhoneQuestion &question, std::function<void(bool)> answer) {
        asked << question;
        answer(confirm);
    });
    QTest::mouseClick(second, Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Uninstall com.example.two?"));
    QCOMPARE(asked[0].message, QStringLiteral("com.example.two and its data are removed from Alpha."));
    QCOMPARE(asked[0].confirmText, QStringLiteral("Uninstall"));
    TestSupport::spin(100);
    // The log is joined into one string because contains() on a QStringList matches whole entries,
    // while this looks for the word anywhere.
    QVERIFY(!box.log(QStringLiteral("adb")).join(QLatin1Char('\n')).contains(QStringLiteral(" uninstall ")));

    confirm = true;
    // The shorter list is in place before the click, so the listing that follows the uninstall
    // shows the app gone.
    box.write(QStringLiteral("packages-") + TestSupport::emulatorSerial(0), "package:com.example.one\n");
    QTest::mouseClick(second, Qt::LeftButton);
    QTRY_COMPARE(tab.shownPackages(), QStringList{QStringLiteral("com.example.one")});
    QVERIFY(box.log(QStringLiteral("adb")).contains((QStringLiteral("-s ") + TestSupport::emulatorSerial(0) + QStringLiteral(" uninstall com.example.two"))));

    // Earlier steps have already caused listings, so the refresh is measured against the count so
    // far and must add exactly one.
    const int before = tab.listings(TestSupport::emulatorSerial(0));
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::refreshPackagesButton), Qt::LeftButton);
    QTRY_COMPARE(tab.listings(TestSupport::emulatorSerial(0)), before + 1);

    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::screenshotButton), Qt::LeftButton);
    QTRY_VERIFY(tab.installer.output().contains(
        QStringLiteral("Saved screenshot to shot.png in %1.").arg(QDir::toNativeSeparators(box.path()))));
    QFile file(shot);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // PNG files begin with the byte 0x89 followed by "PNG". The escape stops by itself after 89,
    // as P is not a hex digit.
    QVERIFY(file.readAll().startsWith("\x89PNG"));
}

// The adb output shows its newest line, also after the reader scrolled up.
void TestAppsView::outputFollowsNewLines() {
    PhonesSandbox box;
    Tab tab(box);
    tab.view.show();
    for (int i = 0; i < 40; ++i)
        tab.installer.log(QStringLiteral("line %1").arg(i));
    auto *output = tab.find<QPlainTextEdit>(ObjectNames::adbOutput);
    QScrollBar *bar = output->verticalScrollBar();
    QTRY_VERIFY(output->toPlainText().endsWith(QStringLiteral("line 39")));
    // Guards the comparisons of value and maximum: with nothing to scroll both would be 0 and the
    // checks would prove nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // Moves the reader to the top, so the next line has to bring the view back down.
    bar->setValue(0);
    tab.installer.log(QStringLiteral("adb: failed to install x.apk: Failure [INSTALL_FAILED_OLDER_SDK]"));
    QTRY_VERIFY(output->toPlainText().endsWith(QStringLiteral("OLDER_SDK]")));
    QCOMPARE(bar->value(), bar->maximum());
}

void TestAppsView::longButtonTextsKeepRoom() {
    PhonesSandbox box;
    Tab tab(box);
    tab.view.show();
    // At least 24 pixels must remain beside the text. A text 100 pixels wide, for example, needs a
    // minimum width of 124 or more. The name serves as the failure message and tells which button
    // is too tight.
    for (const char *name : {ObjectNames::screenshotButton, ObjectNames::chooseApkButton}) {
        auto *button = tab.find<QPushButton>(name);
        // The layout never makes a button narrower than its minimum width.
        QVERIFY2(button->minimumWidth() - button->fontMetrics().horizontalAdvance(button->text()) >= 24, name);
    }
}

// "Choose APK…" opens in Downloads first, then in the folder files were last chosen in;
// a cancelled panel changes nothing.
void TestAppsView::openPanelStartsInDownloadsThenTheLastFolder() {
    PhonesSandbox box;
    QList<QUrl> starts;
    QList<QUrl> answer;
    // The inner function plays the file panel: it records the folder it is asked to open in and
    // returns the prepared answer. The chooser built around it remembers the folder from call to
    // call, so one chooser has to serve the whole test.
    AppsView::FileChooser chooser = AppsView::openPanelChooser([&](QWidget *, const QUrl &folder) {
        starts << folder;
        return answer;
    });
    const QUrl downloads = QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    QVERIFY(downloads.toLocalFile().startsWith(box.path()));  // the sandbox's home, never the real one
    QVERIFY(chooser(nullptr).isEmpty());
    answer = {QUrl::fromLocalFile(box.path() + QStringLiteral("/apps/one.apk")),
              QUrl::fromLocalFile(box.path() + QStringLiteral("/apps/two.apk"))};
    QCOMPARE(chooser(nullptr), answer);
    answer.clear();
    chooser(nullptr);
    chooser(nullptr);
    // Four calls, four starts: the first is cancelled, so the second still opens in Downloads. The
    // second picks files in "apps", so the third opens there, and as the third is cancelled the
    // fourth opens there too.
    QCOMPARE(starts, (QList<QUrl>{downloads, downloads, QUrl::fromLocalFile(box.path() + QStringLiteral("/apps")),
                                  QUrl::fromLocalFile(box.path() + QStringLiteral("/apps"))}));
}

void TestAppsView::installFailureOffersUninstallAndInstall() {
    PhonesSandbox box;
    box.addAll();
    // The failure text names the package com.example.notes. The file is called notes.apk, so the
    // package to uninstall has to come from this message.
    box.write(QStringLiteral("install-apk-fail"),
              "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.notes signatures do not match "
              "previously installed version; ignoring!]");
    Tab tab(box);
    tab.run(QStringLiteral("Alpha"));
    tab.view.show();
    QTRY_COMPARE(tab.listings(TestSupport::emulatorSerial(0)), 1);
    QVERIFY(!shown(tab.find(ObjectNames::installFailure)));

    const QString apk = box.path() + QStringLiteral("/notes.apk");
    TestSupport::writeScript(box.path(), QStringLiteral("notes.apk"), QStringLiteral("PK"), false);
    QVERIFY(dropUrls(tab.find(ObjectNames::dropZone), {QUrl::fromLocalFile(apk)}));
    QTRY_VERIFY(shown(tab.find(ObjectNames::installFailure)));
    // The failure can show before the installer is idle, and the button's action needs an
    // installer that is free.
    QTRY_VERIFY(!tab.installer.busy());
    QCoreApplication::processEvents();
    QCOMPARE(tab.find<QLabel>(ObjectNames::installFailureText)->text(),
             QStringLiteral("notes.apk could not be installed: the phone already has this app signed with another key. "
                            "Uninstall it first (its data on the phone is lost)."));
    auto *button = tab.find<QPushButton>(ObjectNames::uninstallAndInstallButton);
    QVERIFY(shown(button));
    QCOMPARE(button->text(), QStringLiteral("Uninstall and install"));

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(box.log(QStringLiteral("adb")).contains((QStringLiteral("-s ") + TestSupport::emulatorSerial(0) + QStringLiteral(" uninstall com.example.notes"))));
    // Two in total: the install that failed and the one repeated after the uninstall.
    QTRY_COMPARE_WITH_TIMEOUT(int(box.log(QStringLiteral("adb")).filter(QStringLiteral(" install -r ")).size()), 2, 10000);
    QTRY_VERIFY(!shown(tab.find(ObjectNames::installFailure)));
    QTRY_VERIFY(!tab.installer.busy());
    QVERIFY(tab.installer.output().endsWith(QStringLiteral("Performing Streamed Install\nSuccess")));
}

// A drop of three files: the row names the file being installed and how far the queue
// is; Cancel drops the two waiting files, and the running install ends on its own. The
// first file's name holds "%2", which must show as it is, not as the queue's place.
void TestAppsView::queueShowsItsFileAndCancelsTheRest() {
    PhonesSandbox box;
    box.addAll();
    // Holds the running install open until the file is removed below, so the queue can be
    // inspected and cancelled without a race against time.
    box.write(QStringLiteral("install-hold"), "");
    Tab tab(box);
    tab.run(QStringLiteral("Alpha"));
    tab.view.show();
    QTRY_COMPARE(tab.listings(TestSupport::emulatorSerial(0)), 1);
    QVERIFY(!shown(tab.find(ObjectNames::installQueue)));
    QList<QUrl> urls;
    for (const char *name : {"one%2.apk", "two.apk", "three.apk"}) {
        TestSupport::writeScript(box.path(), QString::fromLatin1(name), QStringLiteral("PK"), false);
        // fromLocalFile() takes the path as plain text, so "%2" in the name is not read as a
        // percent escape.
        urls << QUrl::fromLocalFile(box.path() + QLatin1Char('/') + QString::fromLatin1(name));
    }
    QVERIFY(dropUrls(tab.find(ObjectNames::dropZone), urls));
    QTRY_VERIFY(shown(tab.find(ObjectNames::installQueue)));
    QCOMPARE(tab.find<QLabel>(ObjectNames::installQueueText)->text(), QStringLiteral("Installing one%2.apk (1 of 3)\u2026"));
    auto *cancel = tab.find<QPushButton>(ObjectNames::installQueueCancel);
    QVERIFY(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Three files less the one already running leaves two. The message is checked without waiting,
    // so Cancel has to act within the click.
    QVERIFY(tab.installer.output().endsWith(QStringLiteral("Cancelled: 2 files were not installed.")));
    QCoreApplication::processEvents();
    // With nothing waiting, the place in the queue, "(1 of 3)", is dropped from the text.
    QCOMPARE(tab.find<QLabel>(ObjectNames::installQueueText)->text(), QStringLiteral("Installing one%2.apk\u2026"));
    QVERIFY(!cancel->isEnabled());  // nothing is left waiting
    QVERIFY(tab.installer.busy());

    box.remove(QStringLiteral("install-hold"));
    QTRY_VERIFY_WITH_TIMEOUT(!tab.installer.busy(), 20000);
    QTRY_VERIFY(!shown(tab.find(ObjectNames::installQueue)));
    // A single install command shows that the cancelled files never reached adb.
    QCOMPARE(box.log(QStringLiteral("adb")).filter(QStringLiteral(" install -r ")).size(), 1);
    QVERIFY(tab.installer.output().endsWith(QStringLiteral("Performing Streamed Install\nSuccess")));
    // One listing from showing the tab and one after the queue, which still follows although part
    // of it was cancelled.
    QTRY_COMPARE(tab.listings(TestSupport::emulatorSerial(0)), 2);
}

// A screenshot that takes its time shows a spinner and "Taking a screenshot…"; Cancel
// ends adb and saves nothing.
void TestAppsView::screenshotShowsItsProgressAndCancels() {
    PhonesSandbox box;
    box.addAll();
    // Keeps the capture from finishing, so the progress row stays up until the test cancels it.
    box.write(QStringLiteral("screencap-hold"), "");
    Tab tab(box);
    // Counts how often a place to save is asked for. It must stay 0, because a cancelled capture
    // ends before that question.
    int asked = 0;
    tab.installer.setSaveLocationChooser([&](const QString &) -> std::optional<QString> {
        ++asked;
        return box.path() + QStringLiteral("/shot.png");
    });
    tab.run(QStringLiteral("Alpha"));
    tab.view.show();
    QVERIFY(!shown(tab.find(ObjectNames::screenshotProgress)));
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::screenshotButton), Qt::LeftButton);
    QTRY_VERIFY(shown(tab.find(ObjectNames::screenshotProgress)));
    QCOMPARE(tab.find<QLabel>(ObjectNames::screenshotText)->text(), QStringLiteral("Taking a screenshot\u2026"));
    QVERIFY(tab.find(ObjectNames::screenshotProgress)->findChild<Spinner *>()->isSpinning());
    QVERIFY(!tab.find(ObjectNames::screenshotButton)->isEnabled());

    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::screenshotCancel), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(tab.installer.output().endsWith(QStringLiteral("Screenshot cancelled.")), 20000);
    QTRY_VERIFY(!shown(tab.find(ObjectNames::screenshotProgress)));
    QVERIFY(tab.find(ObjectNames::screenshotButton)->isEnabled());
    QCOMPARE(asked, 0);
    QVERIFY(!QFile::exists(box.path() + QStringLiteral("/shot.png")));
}

// Provides main() with the application object that widgets need. The moc include after it is
// required because the class with Q_OBJECT is defined in a .cpp and not in a header.
QTEST_MAIN(TestAppsView)
#include "tst_appsview.moc"
