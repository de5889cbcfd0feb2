// The Phones tab against the real store and setup controller, with stand-in tools in a
// sandboxed SDK folder: the notices and "New phone...", the list's empty, raw and loading
// states, each row's buttons per runner state, the two questions and the start options.

#include "ObjectNames.h"
#include "ViewProbe.h"
#include "PhoneRow.h"
#include "PhonesFixture.h"
#include "sdk/DiskSpace.h"
#include "sdk/DiskSpaceTesting.h"
#include "PhonesView.h"
#include "NewPhoneSheet.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "setup/SetupController.h"
#include "widgets/DetailsBox.h"
#include "widgets/ElidedLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include <sys/statvfs.h>

namespace {

// The tab as the application builds it, on a sandbox the test has laid out.
struct Tab {
    // The sandbox argument is not read; it makes sure a sandbox exists before the tab does. The
    // refresh here reads the tools as they are at this moment, so a test has to lay out its
    // folders before it builds a Tab.
    explicit Tab(const PhonesSandbox &) : setup([] { return true; }), store(), view(&setup, &store) {
        setup.refresh();
        view.resize(900, 600);
    }
    template <typename T = QWidget>
    T *find(const char *name) const {
        // Gives null when no child has that object name, and the tests use many results without a
        // check, so a renamed widget ends in a crash rather than in a failed comparison.
        return view.findChild<T *>(QString::fromLatin1(name));
    }
    template <typename T = QWidget>
    T *inRow(const QString &phone, const char *name) const {
        // A phone without a row gives null, as does a row without the named child. Since shown()
        // takes null as not shown, a check that something is hidden also passes when the widget is
        // missing.
        PhoneRow *row = view.row(phone);
        return row ? row->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Counts log entries that are exactly "list avd", so a delete or another avdmanager call does
    // not disturb the number.
    int listCalls(const PhonesSandbox &box) const { return int(box.log(QStringLiteral("avdmanager")).count(QStringLiteral("list avd"))); }
    // The view holds pointers to the two members above it. Members are built in the order written
    // and destroyed in reverse, so the view has to stay last.
    SetupController setup;
    PhoneStore store;
    PhonesView view;
};

// Asks whether the widget would be seen with its window open, so the answer does not hang on the
// window itself. A null pointer counts as not shown.
bool shown(const QWidget *w) { return w && w->isVisibleTo(w->window()); }

} // namespace

class TestPhonesView final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and after each row of its data, including one
    // that failed, so one row's processes are dealt with before the next row's sandbox is made.
    void cleanup() { settleChildren(); }
    void installOutlivesItsSheet();
    void notices_data();
    void notices();
    void listing_data();
    void listing();
    void longNamesKeepTheButtonsInView_data();
    void longNamesKeepTheButtonsInView();
    void refreshRunsWhileLoadingHidesTheEmptyText();
    void everyShowingRefreshes();
    void rowButtons_data();
    void rowButtons();
    void rowRedrawsWithinOneTurnAndIsReused();
    void failedRunShowsFailureBox();
    void explainedFailureOffersItsStep_data();
    void explainedFailureOffersItsStep();
    void bootStagesWithTheirTime();
    void subtitleInWords_data();
    void subtitleInWords();
    void lowDiskAsksBeforeStart_data();
    void lowDiskAsksBeforeStart();
    void questions_data();
    void questions();
    void wipeDataIsUsedForOneStartOnly();
    void focusStaysInTheRow();
    void messageBoxKeepsOptionsWhole();
    void errorBoxDismiss();
    void newPhonePresentsWindowModalSheet();
};

// The rows show which message wins. Missing Java or missing command line tools bring the tools
// notice and leave the step sentence hidden, although New phone is off. The step sentence appears
// when that notice has nothing to say but a step is still open: unaccepted licences, or tools that
// sit in Homebrew's folder alone. A missing emulator by itself leaves New phone on.
void TestPhonesView::notices_data() {
    QTest::addColumn<bool>("java");
    QTest::addColumn<bool>("cmdline");
    QTest::addColumn<bool>("sdkTools");  // the command line tools sit in the SDK folder, not in Homebrew's
    QTest::addColumn<bool>("licences");
    QTest::addColumn<bool>("emulator");
    QTest::addColumn<bool>("toolsNotice");
    QTest::addColumn<bool>("emulatorNotice");
    QTest::addColumn<bool>("newPhone");
    QTest::addColumn<QString>("step");  // the sentence naming the missing step; empty: hidden
    const QString licences = QStringLiteral("To create a phone, accept the SDK licenses on the Setup tab first.");
    const QString sdkTools = QStringLiteral("To create a phone, finish the emulator step on the Setup tab first: it puts "
                                            "the command line tools that phones are made with into the SDK folder.");
    QTest::newRow("everything") << true << true << true << true << true << false << false << true << QString();
    QTest::newRow("no java") << false << true << true << true << true << true << false << false << QString();
    QTest::newRow("no command line tools") << true << false << false << true << true << true << false << false << QString();
    QTest::newRow("licences not accepted") << true << true << true << false << true << false << false << false << licences;
    QTest::newRow("no emulator") << true << true << true << true << false << false << true << true << QString();
    QTest::newRow("Homebrew's tools only") << true << true << false << true << true << false << false << false << sdkTools;
    QTest::newRow("nothing") << false << false << false << false << false << true << true << false << QString();
}

void TestPhonesView::notices() {
    QFETCH(bool, java);
    QFETCH(bool, cmdline);
    QFETCH(bool, sdkTools);
    QFETCH(bool, licences);
    QFETCH(bool, emulator);
    QFETCH(QString, step);
    PhonesSandbox box;
    if (java)
        box.addJava();
    if (cmdline)
        box.addCommandLineTools();
    if (cmdline && !sdkTools) {
        // Moves the tools out of the SDK folder into Homebrew's share inside the sandbox. The
        // parent folder is made first because QDir::rename does not create it, and "latest" itself
        // must not exist there yet.
        const QString share = box.root() + QStringLiteral("/opt/homebrew/share/android-commandlinetools/cmdline-tools");
        QVERIFY(QDir().mkpath(share));
        QVERIFY(QDir().rename(box.sdk() + QStringLiteral("/cmdline-tools/latest"), share + QStringLiteral("/latest")));
    }
    if (licences)
        box.acceptLicences();
    if (emulator)
        box.addEmulator();
    // Built after the whole layout is in place, because the constructor looks for the tools once.
    Tab tab(box);
    tab.view.show();
    QCoreApplication::processEvents();

    // QTEST compares with the data column of that name in the current row, which is why
    // toolsNotice, emulatorNotice and newPhone are not fetched above.
    QTEST(shown(tab.find(ObjectNames::toolsNotice)), "toolsNotice");
    QTEST(shown(tab.find(ObjectNames::emulatorNotice)), "emulatorNotice");
    QTEST(tab.find(ObjectNames::newPhoneButton)->isEnabled(), "newPhone");
    QCOMPARE(shown(tab.find(ObjectNames::newPhoneStepNotice)), !step.isEmpty());
    if (!step.isEmpty())
        QCOMPARE(tab.find<QLabel>(ObjectNames::newPhoneStepNotice)->text(), step);
    QVERIFY(tab.find(ObjectNames::refreshButton)->isEnabled());
    // The wording of the two notices is fixed, so it is checked in every row of the data, whether
    // or not the notice is on view.
    QCOMPARE(tab.find<QLabel>(ObjectNames::toolsNotice)->text(),
             QStringLiteral("The Android command line tools and Java are not installed yet. Use the Setup tab."));
    QCOMPARE(tab.find<QLabel>(ObjectNames::emulatorNotice)->text(),
             QStringLiteral("The emulator is not installed yet, so phones can be created but not started. Use the Setup tab."));
}

void TestPhonesView::listing_data() {
    QTest::addColumn<QByteArray>("rawListing");  // empty: the phones file decides
    QTest::addColumn<QByteArray>("phones");
    QTest::addColumn<bool>("emptyText");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("no phones") << QByteArray("Available Android Virtual Devices:\n") << QByteArray() << true << false
                               << QStringList();
    QTest::newRow("not understood") << QByteArray("Something went sideways\n") << QByteArray() << false << true
                                    << QStringList();
    // In the phones file a tab separates a phone's name from its problem. Old_Tablet is expected
    // among the rows like the healthy ones: a phone that cannot be used is still listed.
    QTest::newRow("phones and a broken one")
        << QByteArray() << QByteArray("Alpha\nBeta\nOld_Tablet\tGoogle pixel_c no longer exists as a device\n") << false
        << false << QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Old_Tablet")};
}

void TestPhonesView::listing() {
    QFETCH(QByteArray, rawListing);
    QFETCH(QByteArray, phones);
    QFETCH(QStringList, rows);
    PhonesSandbox box;
    box.addAll();
    if (!rawListing.isEmpty())
        box.write(QStringLiteral("avd-listing"), rawListing);
    box.write(QStringLiteral("phones"), phones);
    Tab tab(box);
    tab.view.show();
    // Waiting for the end of loading alone could succeed before the listing had begun, so the
    // logged call is asked for as well.
    QTRY_VERIFY(tab.listCalls(box) == 1 && !tab.store.isLoading());
    QCoreApplication::processEvents();

    QTEST(shown(tab.find<QLabel>(ObjectNames::emptyText)), "emptyText");
    QTEST(shown(tab.find(ObjectNames::rawListingBox)), "raw");
    QCOMPARE(tab.find<QLabel>(ObjectNames::emptyText)->text(), QStringLiteral("No phones yet. Press New phone to create one."));
    // The tool's own words are shown when they cannot be read as a list. The final newline of the
    // output does not appear in the box.
    if (shown(tab.find(ObjectNames::rawListingBox)))
        QCOMPARE(tab.find<QPlainTextEdit>(ObjectNames::rawListing)->toPlainText(), QStringLiteral("Something went sideways"));

    QStringList shownRows;
    for (const QString &name : rows) {
        PhoneRow *row = tab.view.row(name);
        QVERIFY2(row && shown(row), qPrintable(name));
        QCOMPARE(tab.inRow<QLabel>(name, ObjectNames::phoneName)->text(), name);
        shownRows << name;
    }
    // The loop above proves that the expected rows exist; the count proves there are no others.
    QCOMPARE(tab.view.findChildren<PhoneRow *>().size(), rows.size());
    if (rows.contains(QStringLiteral("Old_Tablet"))) {
        // The text after the tab is shown behind "Problem: ". A healthy row keeps that label
        // hidden and shows what the phone is based on instead.
        QLabel *problem = tab.inRow<QLabel>(QStringLiteral("Old_Tablet"), ObjectNames::problem);
        QVERIFY(shown(problem));
        QCOMPARE(problem->text(), QStringLiteral("Problem: Google pixel_c no longer exists as a device"));
        QVERIFY(!shown(tab.inRow<QLabel>(QStringLiteral("Alpha"), ObjectNames::problem)));
        QVERIFY(shown(tab.inRow<QLabel>(QStringLiteral("Alpha"), ObjectNames::basedOn)));
        QVERIFY(!tab.inRow<QLabel>(QStringLiteral("Alpha"), ObjectNames::basedOn)->text().isEmpty());
    }
}

void TestPhonesView::longNamesKeepTheButtonsInView_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("44 characters") << 44;
    QTest::newRow("88 characters") << 88;
    QTest::newRow("200 characters") << 200;
}

// At the window's minimum width a long name elides in the middle, keeps the whole name for
// the tooltip and the screen reader, and leaves every button of every row in view; nothing
// scrolls sideways, not even when a button takes the focus.
void TestPhonesView::longNamesKeepTheButtonsInView() {
    QFETCH(int, length);
    // Gives a name of exactly the asked length with a recognisable head and tail. For 44 the
    // digits fill it up to 44 characters, the first 40 are kept, and "_end" brings it back to 44.
    // The two ends are what the elided label is checked for later.
    QString name = QStringLiteral("Long_");
    for (int i = 0; name.size() < length; ++i)
        name += QString::number(i % 10);
    name = name.left(length - 4) + QStringLiteral("_end");
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), (QStringLiteral("Alpha\n") + name + QLatin1Char('\n')).toUtf8());
    Tab tab(box);
    tab.view.resize(756, 560);  // the content width of the smallest window
    tab.view.show();
    QTRY_VERIFY(tab.view.row(name) && !tab.store.isLoading());
    QCoreApplication::processEvents();

    auto *list = tab.find<QScrollArea>(ObjectNames::phoneList);
    QWidget *viewport = list->viewport();
    auto inView = [&](QWidget *w) {
        // Puts the button's rectangle in the viewport's coordinates and asks for all of it, so a
        // button cut off at the edge fails too.
        const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
        return viewport->rect().contains(r);
    };
    // Alpha is checked along with the long name because the rows share one list: a row that grew
    // too wide would push the buttons of its neighbours out as well.
    for (const QString &phone : {QStringLiteral("Alpha"), name}) {
        for (const char *button : {ObjectNames::startButton, ObjectNames::stopButton, ObjectNames::wipeButton, ObjectNames::deleteButton})
            QVERIFY2(inView(tab.inRow<QPushButton>(phone, button)), button);
    }
    auto *label = tab.inRow<ElidedLabel>(name, ObjectNames::phoneName);
    // U+2026 is the ellipsis. With the dots present and both ends of the name intact, the cut must
    // be in the middle.
    QVERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
    QVERIFY(label->text().startsWith(QStringLiteral("Long_")) && label->text().endsWith(QStringLiteral("_end")));
    QCOMPARE(label->toolTip(), name);
    QCOMPARE(label->accessibleName(), name);
    QCOMPARE(tab.inRow<ElidedLabel>(QStringLiteral("Alpha"), ObjectNames::phoneName)->text(), QStringLiteral("Alpha"));
    QVERIFY(list->widget()->width() <= viewport->width());

    // A scroll area may move to bring a focused child into view. The sideways position has to stay
    // 0 after the click, and the last button has to be in view still.
    QTest::mouseClick(tab.inRow<QPushButton>(name, ObjectNames::startButton), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(list->horizontalScrollBar()->value(), 0);
    QVERIFY(inView(tab.inRow<QPushButton>(name, ObjectNames::deleteButton)));
}

void TestPhonesView::refreshRunsWhileLoadingHidesTheEmptyText() {
    PhonesSandbox box;
    box.addAll();
    // Holds the listing open for 0.8 seconds, long enough to catch the loading state. No phones
    // file is written, so the list is empty in the end, but the tab may not say so until the
    // listing is done.
    box.write(QStringLiteral("avd-delay"), "0.8");
    Tab tab(box);
    tab.view.show();
    QTRY_VERIFY(tab.store.isLoading());
    QCoreApplication::processEvents();
    QVERIFY(shown(tab.find(ObjectNames::loadingSpinner)));
    QVERIFY(!shown(tab.find(ObjectNames::emptyText)));

    QTRY_VERIFY_WITH_TIMEOUT(!tab.store.isLoading(), 10000);
    QCoreApplication::processEvents();
    QVERIFY(!shown(tab.find(ObjectNames::loadingSpinner)));
    QVERIFY(shown(tab.find(ObjectNames::emptyText)));
}

void TestPhonesView::everyShowingRefreshes() {
    PhonesSandbox box;
    box.addAll();
    Tab tab(box);
    QCOMPARE(tab.listCalls(box), 0);  // nothing runs before the tab is shown
    tab.view.show();
    QTRY_COMPARE(tab.listCalls(box), 1);
    // Each step lets the listing finish before the next one is set off, so that the next count
    // stands for a call of its own.
    QTRY_VERIFY(!tab.store.isLoading());
    tab.view.hide();
    tab.view.show();
    QTRY_COMPARE(tab.listCalls(box), 2);
    QTRY_VERIFY(!tab.store.isLoading());
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::refreshButton), Qt::LeftButton);
    QTRY_COMPARE(tab.listCalls(box), 3);
}

void TestPhonesView::rowButtons_data() {
    QTest::addColumn<bool>("emulator");
    QTest::addColumn<QByteArray>("adbState");  // empty: the phone is not started
    QTest::addColumn<QByteArray>("boot");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("spinner");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("stopEnabled");
    QTest::addColumn<bool>("wipe");
    QTest::addColumn<bool>("remove");
    QTest::newRow("stopped") << true << QByteArray() << QByteArray() << false << "Stopped" << false << true << false
                             << true << true;
    QTest::newRow("stopped, no emulator") << false << QByteArray() << QByteArray() << false << "Stopped" << false
                                          << false << false << false << true;
    QTest::newRow("starting") << true << QByteArray("offline") << QByteArray("0") << false << "Starting" << true
                              << false << true << false << false;
    QTest::newRow("booting") << true << QByteArray("device") << QByteArray("0") << false << "Booting" << true << false
                             << true << false << false;
    QTest::newRow("running") << true << QByteArray("device") << QByteArray("1") << false << "Running" << false << false
                             << true << false << false;
    QTest::newRow("stopping") << true << QByteArray("device") << QByteArray("1") << true << "Stopping" << true << false
                              << false << false << false;
}

void TestPhonesView::rowButtons() {
    QFETCH(bool, emulator);
    QFETCH(QByteArray, adbState);
    QFETCH(QByteArray, boot);
    QFETCH(bool, stop);
    QFETCH(QString, label);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), "Alpha\n");
    // The stopping row needs the phone to stay in that state until its buttons have been read, so
    // the request to end it must go unheeded.
    box.write(QStringLiteral("kill-ignored"), "");
    Tab tab(box);
    tab.view.resize(756, 560);  // the content width of the smallest window
    tab.view.show();
    QTRY_VERIFY(tab.view.row(QStringLiteral("Alpha")));
    const QString name = QStringLiteral("Alpha");
    EmulatorProcess *runner = tab.store.runner(name);

    if (!adbState.isEmpty()) {
        box.write(QStringLiteral("state"), adbState);
        box.write(QStringLiteral("boot"), boot);
        QTest::mouseClick(tab.inRow<QPushButton>(name, ObjectNames::startButton), Qt::LeftButton);
        // The Stopping label falls through to Running here, which suits that row: its phone has to
        // run first and is stopped below.
        const auto expected = label == QLatin1String("Starting") ? EmulatorProcess::State::Starting
                              : label == QLatin1String("Booting") ? EmulatorProcess::State::Booting
                                                                 : EmulatorProcess::State::Running;
        QTRY_COMPARE(runner->state(), stop ? EmulatorProcess::State::Running : expected);
        if (stop) {
            QTest::mouseClick(tab.inRow<QPushButton>(name, ObjectNames::stopButton), Qt::LeftButton);
            QTRY_COMPARE(runner->state(), EmulatorProcess::State::Stopping);
        }
    }
    // The emulator goes after the tab was built and the phone listed, and setup is not refreshed
    // again, so the redraw that follows is what has to turn Start and Wipe off.
    if (!emulator)
        box.removeEmulator();
    ViewProbe::render(tab.view);
    QCoreApplication::processEvents();

    auto *state = tab.inRow<QLabel>(name, ObjectNames::stateLabel);
    QCOMPARE(state->text(), label);
    const QColor colour = state->palette().color(state->foregroundRole());
    // Tests for green without fixing the exact shade, which may differ between light and dark
    // looks. A colour of red 40, green 160, blue 80 passes, as 160 is over 80 and over 120. The
    // result must match the label both ways, so no other state may be green.
    QCOMPARE(colour.green() > 2 * colour.red() && colour.green() > colour.blue() + 40, label == QLatin1String("Running"));
    QTEST(shown(tab.inRow(name, ObjectNames::stateSpinner)), "spinner");
    QTEST(tab.inRow(name, ObjectNames::startButton)->isEnabled(), "start");
    QTEST(tab.inRow(name, ObjectNames::stopButton)->isEnabled(), "stopEnabled");
    QTEST(tab.inRow(name, ObjectNames::wipeButton)->isEnabled(), "wipe");
    QTEST(tab.inRow(name, ObjectNames::deleteButton)->isEnabled(), "remove");
    // Whatever the state and its buttons take, the model line stays whole at that width.
    auto *basedOn = tab.inRow<ElidedLabel>(name, ObjectNames::basedOn);
    QVERIFY(!basedOn->fullText().isEmpty());
    // An elided label reports the cut text here, so equal texts mean that nothing was cut.
    QCOMPARE(basedOn->text(), basedOn->fullText());
}

void TestPhonesView::rowRedrawsWithinOneTurnAndIsReused() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), "Alpha\nBeta\n");
    box.write(QStringLiteral("state"), "device");
    box.write(QStringLiteral("boot"), "1");
    Tab tab(box);
    tab.view.show();
    QTRY_VERIFY(tab.view.row(QStringLiteral("Beta")));
    // The row pointers are kept to be compared after a refresh at the end. The same addresses then
    // prove that the rows were updated in place and not built anew.
    PhoneRow *alpha = tab.view.row(QStringLiteral("Alpha"));
    PhoneRow *beta = tab.view.row(QStringLiteral("Beta"));
    EmulatorProcess *runner = tab.store.runner(QStringLiteral("Alpha"));
    auto *label = alpha->findChild<QLabel *>(ObjectNames::stateLabel);

    // Checked from a call posted after each change: by then the row must show the state.
    QStringList mismatches;
    int checks = 0;
    // The context for both the connection and the posted calls. It is declared after the list and
    // the counter the lambdas write to, so it is destroyed before them and no late call can reach
    // a dead variable.
    QObject probe;
    connect(runner, &EmulatorProcess::changed, &probe, [&] {
        QMetaObject::invokeMethod(
            &probe,
            [&] {
                ++checks;
                // The state is read when the posted call runs, not when the signal came, because
                // the runner may have moved on in between and the row should show the newest
                // state.
                const QString expected = stateLabel(runner->state());
                if (label->text() != expected)
                    mismatches << label->text() + QStringLiteral(" shown for ") + expected;
            },
            Qt::QueuedConnection);
    });
    QTest::mouseClick(alpha->findChild<QPushButton *>(ObjectNames::startButton), Qt::LeftButton);
    QTRY_COMPARE(runner->state(), EmulatorProcess::State::Running);
    QTest::mouseClick(alpha->findChild<QPushButton *>(ObjectNames::stopButton), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(runner->state(), EmulatorProcess::State::Stopped, 10000);
    // The last check is posted and may still be waiting when the runner reports Stopped, hence the
    // polling. Without a lower bound, an empty list of mismatches could mean that nothing was ever
    // checked.
    QTRY_VERIFY(checks >= 4);  // starting, booting, running, stopping, stopped
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QStringLiteral(", "))));

    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::refreshButton), Qt::LeftButton);
    QTRY_COMPARE(tab.listCalls(box), 2);
    QTRY_VERIFY(!tab.store.isLoading());
    QCoreApplication::processEvents();
    // The second listing named the same two phones, so their rows must be the very objects from
    // before.
    QCOMPARE(tab.view.row(QStringLiteral("Alpha")), alpha);
    QCOMPARE(tab.view.row(QStringLiteral("Beta")), beta);
}

void TestPhonesView::failedRunShowsFailureBox() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), "Alpha\n");
    box.write(QStringLiteral("emulator-fail"), "PANIC: Missing emulator engine program\n");
    Tab tab(box);
    tab.view.show();
    QTRY_VERIFY(tab.view.row(QStringLiteral("Alpha")));
    auto *failure = tab.inRow<DetailsBox>(QStringLiteral("Alpha"), ObjectNames::failureBox);
    QVERIFY(!shown(failure));
    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::startButton), Qt::LeftButton);
    // The runner knows of the failure before the row has been redrawn, so the two are waited for
    // one after the other.
    QTRY_VERIFY_WITH_TIMEOUT(tab.store.runner(QStringLiteral("Alpha"))->failure().has_value(), 10000);
    QTRY_VERIFY(shown(failure));
    QCOMPARE(failure->summary(), QStringLiteral("Alpha did not start cleanly."));
    QVERIFY2(failure->details().startsWith(QStringLiteral("The emulator exited with status 1.")),
             qPrintable(failure->details()));
    QVERIFY(failure->details().contains(QStringLiteral("PANIC: Missing emulator engine program")));
    QCOMPARE(tab.inRow<QLabel>(QStringLiteral("Alpha"), ObjectNames::stateLabel)->text(), QStringLiteral("Stopped"));

    // The box stays until the next start clears the failure.
    box.remove(QStringLiteral("emulator-fail"));
    // With the failing output removed and the phone set to boot, the second start succeeds. The
    // box has to go as a result of that start; nothing here dismisses it.
    box.write(QStringLiteral("state"), "device");
    box.write(QStringLiteral("boot"), "1");
    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::startButton), Qt::LeftButton);
    QTRY_COMPARE(tab.store.runner(QStringLiteral("Alpha"))->state(), EmulatorProcess::State::Running);
    QTRY_VERIFY(!shown(failure));

    // A phone that ran and then crashed says so, and its details open at the telling line.
    QByteArray crash;
    // Forty lines of filler make the details taller than their box, with the telling line at the
    // very end. With a short text the scroll bar would have a maximum of 0, and the position check
    // below would pass without any scrolling.
    for (int i = 0; i < 40; ++i)
        crash += "INFO    | line " + QByteArray::number(i) + "\n";
    crash += "FATAL   | Lost the connection to the graphics driver\n";
    // This is written while the phone is running, so the emulator ends after a good start. The
    // summary therefore speaks of a crash and not of a start that was not clean.
    box.write(QStringLiteral("emulator-crash"), crash);
    QTRY_VERIFY_WITH_TIMEOUT(shown(failure), 10000);
    QCOMPARE(failure->summary(), QStringLiteral("The emulator of Alpha crashed."));
    QVERIFY(failure->details().contains(QStringLiteral("FATAL   | Lost the connection")));
    failure->setOpen(true);
    auto *details = failure->findChild<QPlainTextEdit *>(QStringLiteral("detailsText"));
    // The range of the scroll bar is known once the text has been laid out, so it is waited for
    // before the position is compared with it.
    QTRY_VERIFY(details->verticalScrollBar()->maximum() > 0);
    QTRY_COMPARE(details->verticalScrollBar()->value(), details->verticalScrollBar()->maximum());
    box.remove(QStringLiteral("emulator-crash"));
}

// Ties what the emulator printed to the sentence in the box, the title of the step button and the
// flag the step's start must carry. Where two things are found, as with a snapshot that failed to
// load before a crash, one sentence names both and the step is the cold boot. A broken install has
// no button, since no start option would mend it.
void TestPhonesView::explainedFailureOffersItsStep_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("buttonTitle");  // empty: no step offered
    QTest::addColumn<QString>("startFlag");    // what the next start carries
    QTest::newRow("graphics")
        << QByteArray("ERROR   | Could not initialize emulated framebuffer\n")
        << "The emulator's graphics failed: try the Software renderer in Start options."
        << "Start with the Software renderer" << "-gpu swiftshader_indirect";
    QTest::newRow("snapshot, then a crash")
        << QByteArray("WARNING | Failed to load snapshot 'default_boot'\nFATAL   | Crashed in the renderer\n")
        << "The emulator of Alpha crashed. Its quick-boot snapshot could not be loaded: try a cold boot."
        << "Start with Cold boot" << "-no-snapshot-load";
    QTest::newRow("a crash right after loading the snapshot")
        << QByteArray("INFO    | Loading snapshot 'default_boot'...\nFATAL   | Crashed in the renderer\n")
        << "The emulator of Alpha crashed. It had just loaded its quick-boot snapshot: try a cold boot."
        << "Start with Cold boot" << "-no-snapshot-load";
    QTest::newRow("an engine that cannot be launched, no button")
        << QByteArray("ERROR   | Could not launch '/sdk/emulator/qemu/darwin-x86_64/qemu-system-aarch64': No such "
                      "file or directory\n")
        << "The emulator install is broken: its engine (qemu-system-aarch64) cannot be launched. Reinstall the "
           "emulator: delete the emulator folder in the SDK folder, then install it on the Setup tab."
        << "" << "";
    // Output that matches no known cause gets the general sentence and a button that repeats the
    // start. Its flag is the graphics setting a start carries when nobody has changed the options.
    QTest::newRow("an unknown end: start again")
        << QByteArray("PANIC: Missing emulator engine program\n") << "Alpha did not start cleanly."
        << "Start again" << "-gpu auto";
    QTest::newRow("missing library, no button")
        << QByteArray("dyld[123]: Library not loaded: @rpath/libQt5CoreAndroidEmu.5.dylib\n")
        << "The emulator is missing one of its libraries (libQt5CoreAndroidEmu.5.dylib). Reinstall the emulator on the Setup tab."
        << "" << "";
}

void TestPhonesView::explainedFailureOffersItsStep() {
    QFETCH(QByteArray, output);
    QFETCH(QString, sentence);
    QFETCH(QString, buttonTitle);
    QFETCH(QString, startFlag);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), "Alpha\n");
    box.write(QStringLiteral("emulator-fail"), output);
    Tab tab(box);
    tab.view.show();
    QTRY_VERIFY(tab.view.row(QStringLiteral("Alpha")));
    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::startButton), Qt::LeftButton);
    auto *failure = tab.inRow<DetailsBox>(QStringLiteral("Alpha"), ObjectNames::failureBox);
    QTRY_VERIFY_WITH_TIMEOUT(shown(failure), 10000);
    QCOMPARE(failure->summary(), sentence);
    // Takes the first line of what the emulator printed. The explanation in the summary does not
    // replace the output; the details must still hold it.
    QVERIFY2(failure->details().contains(QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0)),
             qPrintable(failure->details()));
    auto *step = tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::failureStepButton);
    QCOMPARE(shown(step), !buttonTitle.isEmpty());
    if (buttonTitle.isEmpty())
        return;
    QCOMPARE(step->text(), buttonTitle);
    // The cause is taken away before the step is pressed, otherwise its start would fail the same
    // way and the box would come back.
    box.remove(QStringLiteral("emulator-fail"));
    box.write(QStringLiteral("state"), "device");
    box.write(QStringLiteral("boot"), "1");
    QTest::mouseClick(step, Qt::LeftButton);
    QTRY_COMPARE(tab.store.runner(QStringLiteral("Alpha"))->state(), EmulatorProcess::State::Running);
    QTRY_VERIFY(!shown(failure));
    QVERIFY(!shown(step));
    const QStringList starts = box.log(QStringLiteral("emulator"));
    // One entry for the failed start and one for the step's, which makes first() and last() the
    // right two to compare.
    QCOMPARE(starts.size(), 2);
    QVERIFY2(starts.last().contains(startFlag), qPrintable(starts.last()));
    // Start again starts with the same options; the other steps change one.
    QCOMPARE(starts.first().contains(startFlag), buttonTitle == QLatin1String("Start again"));
}

void TestPhonesView::bootStagesWithTheirTime() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), "Alpha\n");
    box.write(QStringLiteral("state"), "device");
    box.write(QStringLiteral("boot"), "0");
    Tab tab(box);
    tab.view.show();
    QTRY_VERIFY(tab.view.row(QStringLiteral("Alpha")));
    PhoneRow *row = tab.view.row(QStringLiteral("Alpha"));
    // Replaces the first-boot time with 2.5 seconds so that the hint comes up within the test. It
    // has to be set before the start whose hint it governs.
    ViewProbe::setLongBootMs(*row, 2500);
    auto *label = tab.inRow<QLabel>(QStringLiteral("Alpha"), ObjectNames::stateLabel);
    auto *time = tab.inRow<QLabel>(QStringLiteral("Alpha"), ObjectNames::stageTime);
    auto *hint = tab.inRow<QLabel>(QStringLiteral("Alpha"), ObjectNames::bootHint);
    QVERIFY(!shown(time) && !shown(hint));
    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::startButton), Qt::LeftButton);
    QTRY_COMPARE(label->text(), QStringLiteral("Booting"));
    QVERIFY(shown(time));
    // "m:ss", counted from the start of the stage.
    auto shownSeconds = [](const QString &text) {
        // Turns the shown time into seconds so that two readings can be compared: "1:05" gives 1 *
        // 60 + 5, that is 65.
        return text.section(QLatin1Char(':'), 0, 0).toInt() * 60 + text.section(QLatin1Char(':'), 1, 1).toInt();
    };
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+:\\d\\d$")).match(time->text()).hasMatch(), qPrintable(time->text()));
    // The clock goes on by itself, with no change of state. (A loaded machine may show the
    // stage late, so the first second shown is not always 0:00.)
    const int first = shownSeconds(time->text());
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(time->text()) > first, 20000);
    // A first start: the hint waits for the first-boot time, counted from Start.
    EmulatorProcess *runner = tab.store.runner(QStringLiteral("Alpha"));
    // On a slow machine the hint may rightly be up by now, so it may be shown provided its time
    // has passed. The hint is read before the clock, so the elapsed time is never older than what
    // was seen.
    QVERIFY(!shown(hint) || runner->runElapsedMs() >= 2500);
    QTRY_VERIFY_WITH_TIMEOUT(shown(hint), 20000);
    // The hint gives the time since the start in the same minutes and seconds, and this early in
    // the run the minutes are still 0.
    QVERIFY2(hint->text().startsWith(QStringLiteral("Alpha is still starting after 0:")), qPrintable(hint->text()));
    QVERIFY(hint->text().contains(QStringLiteral("Cold boot")));

    box.write(QStringLiteral("boot"), "1");
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Running"), 20000);
    QTRY_VERIFY(!shown(hint));
    QVERIFY2(time->text().startsWith(QStringLiteral("booted in ")) && time->text().endsWith(QStringLiteral(" s")),
             qPrintable(time->text()));
    // Picks the third word, so "booted in 4 s" gives 4. The boot file stayed at 0 until the hint
    // was up, so the boot cannot have taken less than the 2.5 seconds set above.
    const int seconds = time->text().section(QLatin1Char(' '), 2, 2).toInt();
    // At least the long-boot time that went by before the boot ended; a few seconds more on
    // an idle machine, more on a loaded one.
    QVERIFY2(seconds >= 2 && seconds <= 30, qPrintable(time->text()));
    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::stopButton), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Stopped"), 10000);
    QVERIFY(!shown(time));

    // The next start knows how long this phone takes: the hint waits for three times that,
    // whatever the first-boot time is.
    const qint64 lastBoot = *runner->lastGoodBootMs();
    // At 1 ms the first-boot time would bring the hint up at once if it were still in use, so a
    // hint that waits shows that the recorded boot time has taken over.
    ViewProbe::setLongBootMs(*row, 1);
    box.write(QStringLiteral("boot"), "0");
    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::startButton), Qt::LeftButton);
    QTRY_COMPARE(label->text(), QStringLiteral("Booting"));
    QVERIFY(!shown(hint) || runner->runElapsedMs() >= 3 * lastBoot);
    // The limit grows with the recorded time. After a boot of 3,200 ms the hint is due at 9,600
    // ms, and the wait runs to 29,600 ms.
    QTRY_VERIFY_WITH_TIMEOUT(shown(hint), int(3 * lastBoot) + 20000);
    QVERIFY(runner->runElapsedMs() >= 3 * lastBoot);
    // Adding 500 before the whole-number division rounds to the nearest second: 3,200 ms is given
    // as 3 s and 3,500 ms as 4 s.
    QVERIFY2(hint->text().contains(QStringLiteral("its last start took %1 s").arg((lastBoot + 500) / 1000)),
             qPrintable(hint->text()));
    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::stopButton), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Stopped"), 10000);
}

// The subtitle names the model, the Android version and Google Play in words; whatever it
// cannot read is left out rather than shown raw.
void TestPhonesView::subtitleInWords_data() {
    // The raw text carries the version, a code name in brackets, and the tag and processor type
    // after "Tag/ABI:". The code name, the ".0" and the processor type are dropped, two tags are
    // put into words and another tag is kept as it is. A preview has no number, so its words stay.
    // An empty model leaves no stray dot in front.
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("basedOn");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("Google Play") << "Pixel 7" << "Android 15.0 (\"VanillaIceCream\") Tag/ABI: google_apis_playstore/arm64-v8a"
                                 << "Pixel 7 \u00b7 Android 15 \u00b7 Google Play";
    QTest::newRow("Google APIs") << "Pixel 8" << "Android 16.0 (\"Baklava\") Tag/ABI: google_apis/arm64-v8a"
                                 << "Pixel 8 \u00b7 Android 16 \u00b7 Google APIs";
    QTest::newRow("a preview keeps its words") << "Pixel 7" << "Android Baklava Preview Tag/ABI: google_apis/arm64-v8a"
                                               << "Pixel 7 \u00b7 Android Baklava Preview \u00b7 Google APIs";
    QTest::newRow("no model, another tag") << "" << "Android 14.0 (\"UpsideDownCake\") Tag/ABI: default/arm64-v8a"
                                           << "Android 14 \u00b7 default";
    QTest::newRow("nothing read") << "" << "" << "";
}

void TestPhonesView::subtitleInWords() {
    QFETCH(QString, model);
    QFETCH(QString, basedOn);
    QFETCH(QString, subtitle);
    // Calls the function directly. It works on two strings alone, so neither a sandbox nor a tab
    // is needed.
    QCOMPARE(phoneSubtitle(model, basedOn), subtitle);
}

void TestPhonesView::lowDiskAsksBeforeStart_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancelled") << false;
    QTest::newRow("start anyway") << true;
}

void TestPhonesView::lowDiskAsksBeforeStart() {
    QFETCH(bool, confirm);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), "Alpha\n");
    box.write(QStringLiteral("state"), "device");
    box.write(QStringLiteral("boot"), "1");
    // 3.0 GB free on every disk; a phone with the default data partition needs 7.7 GB.
    DiskSpace::setStatvfsForTesting([](const char *, struct statvfs *out) {
        *out = {};
        out->f_frsize = 4096;
        out->f_bsize = 4096;
        // The free space is blocks times block size. The division drops the fraction, giving
        // 732,421 blocks or 2,999,996,416 bytes, which still rounds to the 3.0 GB in the message.
        out->f_bavail = fsblkcnt_t(3'000'000'000 / 4096);
        return 0;
    });
    // QVERIFY and QCOMPARE leave the function when they fail, so the disks are given room again by
    // a guard; otherwise one failed check would leave the full disk in place for the tests that
    // follow.
    const auto restore = qScopeGuard([] { TestSupport::giveDisksRoom(); });
    Tab tab(box);
    QList<PhoneQuestion> asked;
    std::function<void(bool)> pending;
    // Keeps the answer instead of giving it, so the test can look at the time between the question
    // and the reply. Both variables are held by reference and are set anew by each question.
    tab.view.setQuestionAsker([&](QWidget *, const PhoneQuestion &q, std::function<void(bool)> answer) {
        asked << q;
        pending = std::move(answer);
    });
    tab.view.show();
    QTRY_VERIFY(tab.view.row(QStringLiteral("Alpha")));
    QTRY_VERIFY(!tab.store.isLoading());
    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::startButton), Qt::LeftButton);
    // A plain comparison, with no waiting: the question has to come up within the click itself.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Not enough free disk space"));
    QCOMPARE(asked[0].message, QStringLiteral("There is not enough free disk space to start Alpha: 3.0 GB free, "
                                              "7.7 GB needed. The emulator may stop before the phone boots."));
    QCOMPARE(asked[0].confirmText, QStringLiteral("Start anyway"));
    // Asking alone starts nothing. The emulator's log has to be empty until the answer is given.
    QCOMPARE(box.log(QStringLiteral("emulator")), QStringList());
    pending(confirm);
    EmulatorProcess *runner = tab.store.runner(QStringLiteral("Alpha"));
    if (confirm) {
        QTRY_COMPARE(runner->state(), EmulatorProcess::State::Running);
        QCOMPARE(box.log(QStringLiteral("emulator")).size(), 1);
        QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::stopButton), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(runner->state(), EmulatorProcess::State::Stopped, 10000);
    } else {
        // There is no event to wait for when nothing should happen, so a wrong start gets 300 ms
        // to show itself.
        TestSupport::spin(300);
        QCOMPARE(runner->state(), EmulatorProcess::State::Stopped);
        QCOMPARE(box.log(QStringLiteral("emulator")), QStringList());
    }
}

void TestPhonesView::questions_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("confirmText");
    const QString deleteMessage = QStringLiteral("This removes the phone and all its data. It cannot be undone.");
    const QString wipeMessage = QStringLiteral(
        "All apps and data on this phone are erased. The phone starts with the factory reset (emulator -wipe-data).");
    // Both questions are answered both ways. The confirm button names what it does, and for the
    // wipe that includes the start, since confirming it also starts the phone.
    QTest::newRow("delete, cancel") << ObjectNames::deleteButton << false << "Delete Alpha?" << deleteMessage << "Delete";
    QTest::newRow("delete, confirm") << ObjectNames::deleteButton << true << "Delete Alpha?" << deleteMessage << "Delete";
    QTest::newRow("wipe, cancel") << ObjectNames::wipeButton << false << "Wipe data on Alpha?" << wipeMessage << "Wipe and start";
    QTest::newRow("wipe, confirm") << ObjectNames::wipeButton << true << "Wipe data on Alpha?" << wipeMessage << "Wipe and start";
}

void TestPhonesView::questions() {
    QFETCH(QString, button);
    QFETCH(bool, confirm);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), "Alpha\n");
    box.write(QStringLiteral("state"), "device");
    box.write(QStringLiteral("boot"), "1");
    Tab tab(box);
    QList<PhoneQuestion> asked;
    std::function<void(bool)> pending;
    tab.view.setQuestionAsker([&](QWidget *, const PhoneQuestion &q, std::function<void(bool)> answer) {
        asked << q;
        pending = std::move(answer);
    });
    tab.view.show();
    QTRY_VERIFY(tab.view.row(QStringLiteral("Alpha")));
    // The row can appear while the listing is still finishing, so the end of loading is waited for
    // too; the confirmed delete sets off a listing of its own, which is told apart by this.
    QTRY_VERIFY(!tab.store.isLoading());
    PhoneRow *row = tab.view.row(QStringLiteral("Alpha"));

    // Start options the wipe must carry along.
    tab.find<QCheckBox>(ObjectNames::coldBootCheck)->setChecked(true);
    // Together with the cold boot box above, this leaves two settings that differ from the
    // defaults. They turn up as "-no-snapshot-load" and "-gpu host" in the command checked at the
    // end.
    tab.find<QComboBox>(ObjectNames::gpuPicker)->setCurrentText(QStringLiteral("Host GPU"));

    QTest::mouseClick(row->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QTEST(asked[0].title, "title");
    QTEST(asked[0].message, "message");
    QTEST(asked[0].confirmText, "confirmText");
    // While the question is open, the row's flag for that very question is set. The flags are read
    // after the click and before the answer.
    QCOMPARE(button == QLatin1String(ObjectNames::deleteButton) ? row->confirmDelete() : row->confirmWipe(), true);
    const bool deleting = confirm && button == QLatin1String(ObjectNames::deleteButton);
    if (deleting)
        box.write(QStringLiteral("avd-delay"), "0.8");  // the listing after the delete takes a while
    pending(confirm);
    // Either answer closes the question, so both flags must be down as soon as the call returns,
    // before any work it set off has finished.
    QVERIFY(!row->confirmDelete() && !row->confirmWipe());
    TestSupport::spin(300);

    const QStringList avdCalls = box.log(QStringLiteral("avdmanager"));
    const QStringList starts = box.log(QStringLiteral("emulator"));
    if (!confirm) {
        // A refused question leaves no trace: no delete call, no start, the runner stopped and the
        // phone still listed. The 300 ms above gave a wrong action time to reach the logs.
        QVERIFY(!avdCalls.join(QLatin1Char('\n')).contains(QStringLiteral("delete")));
        QCOMPARE(starts, QStringList());
        QCOMPARE(tab.store.runner(QStringLiteral("Alpha"))->state(), EmulatorProcess::State::Stopped);
        QCOMPARE(tab.store.phones().size(), 1);
    } else if (deleting) {
        QTRY_VERIFY(box.log(QStringLiteral("avdmanager")).contains(QStringLiteral("delete avd -n Alpha")));
        // The old row still shows and redraws while the listing runs; it brings back no runner.
        QTRY_VERIFY(tab.store.isLoading());
        // Forces a redraw in the gap where the phone is deleted but its row is still there. A row
        // that asked the store to make a runner while drawing would show up in the checks below.
        ViewProbe::render(tab.view);
        QCoreApplication::processEvents();
        QVERIFY(tab.view.row(QStringLiteral("Alpha")));
        QCOMPARE(tab.store.runner(QStringLiteral("Alpha")), nullptr);
        QVERIFY(tab.store.allRunners().isEmpty());
        // The list in the store empties when the listing is done, and the row follows when the tab
        // is redrawn, so the two are waited for separately. The runners are then counted once
        // more.
        QTRY_VERIFY(tab.store.phones().isEmpty());
        QTRY_VERIFY(!tab.view.row(QStringLiteral("Alpha")));
        QVERIFY(tab.store.allRunners().isEmpty());
        QCOMPARE(starts, QStringList());
    } else {
        // The log is read again here, because the copy in starts was taken after 300 ms and the
        // start may not have been written by then.
        QTRY_COMPARE(box.log(QStringLiteral("emulator")).size(), 1);
        QCOMPARE(box.log(QStringLiteral("emulator")).first(),
                 QStringLiteral("-avd Alpha -port %1 -no-snapshot-load -wipe-data -gpu host").arg(TestSupport::emulatorPort(0)));
    }
}

// Start, Stop and Wipe from the keyboard: the button turns off, and the focus goes to the
// row's next useful button (or the row itself while nothing is), never out of the row.
void TestPhonesView::focusStaysInTheRow() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), "Alpha\nBeta\n");
    box.write(QStringLiteral("state"), "device");
    box.write(QStringLiteral("boot"), "1");
    Tab tab(box);
    std::function<void(bool)> pending;
    tab.view.setQuestionAsker([&](QWidget *, const PhoneQuestion &, std::function<void(bool)> answer) {
        pending = std::move(answer);
    });
    tab.view.show();
    // QApplication::focusWidget gives null while no window of the application is active, so the
    // window is made active and waited for before any focus is compared.
    QApplication::setActiveWindow(&tab.view);
    QVERIFY(QTest::qWaitForWindowActive(&tab.view));
    QTRY_VERIFY(tab.view.row(QStringLiteral("Alpha")) && !tab.store.isLoading());
    PhoneRow *row = tab.view.row(QStringLiteral("Alpha"));
    // True when the focus is on the row itself or on anything inside it. With no focus at all it
    // is false, so losing the focus fails the check as well.
    auto inRow = [row] {
        QWidget *f = QApplication::focusWidget();
        return f && (f == row || row->isAncestorOf(f));
    };
    auto *start = tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::startButton);
    auto *stop = tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::stopButton);
    start->setFocus(Qt::TabFocusReason);
    QTest::keyClick(start, Qt::Key_Space);
    QTRY_COMPARE(tab.store.runner(QStringLiteral("Alpha"))->state(), EmulatorProcess::State::Running);
    QCoreApplication::processEvents();
    // Start is off once the phone runs, and Stop is the one button left on in the row, so the
    // focus has to land there.
    QCOMPARE(QApplication::focusWidget(), stop);

    QTest::keyClick(stop, Qt::Key_Space);
    QTRY_COMPARE(tab.store.runner(QStringLiteral("Alpha"))->state(), EmulatorProcess::State::Stopping);
    QCoreApplication::processEvents();
    // While the phone is stopping, all four buttons are off, so the focus may rest on the row.
    // Which widget holds it is left open; it must not leave the row.
    QVERIFY(inRow());
    QTRY_COMPARE_WITH_TIMEOUT(tab.store.runner(QStringLiteral("Alpha"))->state(), EmulatorProcess::State::Stopped, 10000);
    // Wipe and Delete come on again together with Start, and Start is the one that must get the
    // focus. The redraw may come after the change of state, so this is polled.
    QTRY_COMPARE(QApplication::focusWidget(), start);

    auto *wipe = tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::wipeButton);
    wipe->setFocus(Qt::TabFocusReason);
    QTest::keyClick(wipe, Qt::Key_Space);
    // Calling an empty std::function throws, so it is made sure that the key press did bring up
    // the question before it is answered.
    QVERIFY(pending);
    pending(true);
    QTRY_COMPARE(tab.store.runner(QStringLiteral("Alpha"))->state(), EmulatorProcess::State::Running);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), stop);
    // Ends the phone before the test returns, so that no run is left over for the next one.
    stop->click();
    QTRY_COMPARE_WITH_TIMEOUT(tab.store.runner(QStringLiteral("Alpha"))->state(), EmulatorProcess::State::Stopped, 10000);
}

// The application's question box: wide enough for its message, and an option such as
// "-wipe-data" is laid out on one line, at any width the box gets.
void TestPhonesView::messageBoxKeepsOptionsWhole() {
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    const QString message = QStringLiteral(
        "All apps and data on this phone are erased. The phone starts with the factory reset (emulator -wipe-data).");
    bool answered = false;
    // The braces fill in the title, the message and the text of the confirm button. The call
    // returns while the box is still open and the reply comes through the callback, so the box is
    // searched for among the parent's children and waited for.
    messageBoxAsker()(&parent, {QStringLiteral("Wipe data on Alpha?"), message, QStringLiteral("Wipe and start")},
                      [&](bool) { answered = true; });
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = parent.findChild<QMessageBox *>()) && box->isVisible());
    QVERIFY2(box->width() >= 420, qPrintable(QString::number(box->width())));
    QTextDocument doc;
    doc.setHtml(box->informativeText());
    // The box holds its message as HTML so that it can control the line breaks. Read back as plain
    // text it must be the same message, character for character, which also makes positions in the
    // one valid in the other.
    QCOMPARE(doc.toPlainText(), message);
    // The text is laid out in a document of the test's own, at widths narrower than the box, so
    // the result does not depend on the width the box happened to get.
    for (int width : {120, 200, 260, 330}) {
        doc.setTextWidth(width);
        const QTextLayout *layout = doc.firstBlock().layout();
        const int at = message.indexOf(QStringLiteral("-wipe-data"));
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int end = line.textStart() + line.textLength();
            // A line may end before the option begins or after it ends, not inside it. The option
            // starts at position 94 and is 10 characters long, so a line ending at 94 or from 104
            // on is fine, while a break after its first hyphen would end at 95 and fail.
            QVERIFY2(end <= at || end >= at + 10, qPrintable(QStringLiteral("broken at width %1").arg(width)));
        }
    }
    // Closing the box without a choice must still call back, or whoever asked would wait for ever.
    // The value given is not checked here.
    box->reject();
    QTRY_VERIFY(answered);
}

void TestPhonesView::wipeDataIsUsedForOneStartOnly() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("phones"), "Alpha\n");
    box.write(QStringLiteral("state"), "device");
    box.write(QStringLiteral("boot"), "1");
    Tab tab(box);
    // Answers yes at once, inside the click on Wipe, as this test is about the start options and
    // not about the question.
    tab.view.setQuestionAsker([](QWidget *, const PhoneQuestion &, std::function<void(bool)> answer) { answer(true); });
    tab.view.show();
    QTRY_VERIFY(tab.view.row(QStringLiteral("Alpha")));
    EmulatorProcess *runner = tab.store.runner(QStringLiteral("Alpha"));
    tab.find<QCheckBox>(ObjectNames::noSnapshotCheck)->setChecked(true);

    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::wipeButton), Qt::LeftButton);
    QTRY_COMPARE(runner->state(), EmulatorProcess::State::Running);
    // The first line of a run's output is the command itself. It is compared in full, so the wipe
    // flag must be there beside the snapshot option chosen above.
    QCOMPARE(runner->lines().first(), QStringLiteral("$ emulator -avd Alpha -port %1 -no-snapshot -wipe-data -gpu auto").arg(TestSupport::emulatorPort(0)));
    // The runner changes state before the row is redrawn, and a click on a button that is still
    // off does nothing, so the button is waited for before it is pressed.
    QTRY_VERIFY(tab.inRow(QStringLiteral("Alpha"), ObjectNames::stopButton)->isEnabled());
    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::stopButton), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(runner->state(), EmulatorProcess::State::Stopped, 10000);
    QTRY_VERIFY(tab.inRow(QStringLiteral("Alpha"), ObjectNames::startButton)->isEnabled());

    QTest::mouseClick(tab.inRow<QPushButton>(QStringLiteral("Alpha"), ObjectNames::startButton), Qt::LeftButton);
    QTRY_COMPARE(runner->state(), EmulatorProcess::State::Running);
    // first() gives the new command because the lines begin afresh with each start. The snapshot
    // option is still there and the wipe flag is gone, and the tab's own options never took the
    // wipe over.
    QCOMPARE(runner->lines().first(), QStringLiteral("$ emulator -avd Alpha -port %1 -no-snapshot -gpu auto").arg(TestSupport::emulatorPort(0)));
    QCOMPARE(tab.view.options().wipeData, false);
}

void TestPhonesView::errorBoxDismiss() {
    PhonesSandbox box;
    box.addAll();
    // Output together with a status of 1 makes the listing fail, and the output then turns up word
    // for word in the details.
    box.write(QStringLiteral("avd-listing"), "Error: the AVD folder cannot be read\n");
    box.write(QStringLiteral("avd-status"), "1");
    Tab tab(box);
    tab.view.show();
    QTRY_VERIFY(tab.store.errorSummary().has_value());
    QCoreApplication::processEvents();
    QVERIFY(shown(tab.find(ObjectNames::errorRow)));
    auto *details = tab.find<DetailsBox>(ObjectNames::errorBox);
    QVERIFY(details->summary().startsWith(QStringLiteral("Could not list phones. ")));
    QCOMPARE(details->details(), QStringLiteral("Error: the AVD folder cannot be read\n"));

    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::dismissButton), Qt::LeftButton);
    // Dismiss clears the summary and the details in the store within the click. The row on the tab
    // goes after the next round of events, so it is checked later.
    QCOMPARE(tab.store.errorSummary(), std::nullopt);
    QCOMPARE(tab.store.errorDetails(), QString());
    QCoreApplication::processEvents();
    QVERIFY(!shown(tab.find(ObjectNames::errorRow)));
}

void TestPhonesView::newPhonePresentsWindowModalSheet() {
    PhonesSandbox box;
    box.addAll();
    Tab tab(box);
    tab.view.show();
    QVERIFY(!tab.view.showNew());
    QTRY_VERIFY(tab.find(ObjectNames::newPhoneButton)->isEnabled());
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::newPhoneButton), Qt::LeftButton);
    QVERIFY(tab.view.showNew());
    // A QPointer turns null when its object is deleted, which is how the test sees that the closed
    // sheet is really gone. showNew is already false right after the click, while the deletion may
    // come later.
    QPointer<NewPhoneSheet> sheet = tab.view.sheet();
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->parentWidget(), tab.view.window());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QVERIFY(sheet->windowFlags().testFlag(Qt::Sheet));
    QCOMPARE(sheet->width(), 560);
    // The edit is there to be lost: the name in the second sheet must be the initial one again,
    // which would fail if the old sheet or its values were kept.
    sheet->findChild<QLineEdit *>(ObjectNames::nameField)->setText(QStringLiteral("Edited"));

    QTest::mouseClick(sheet->findChild<QPushButton *>(ObjectNames::closeButton), Qt::LeftButton);
    QVERIFY(!tab.view.showNew());
    QTRY_VERIFY(!sheet);
    // A second presentation starts from the initial values again.
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::newPhoneButton), Qt::LeftButton);
    QVERIFY(tab.view.sheet());
    QCOMPARE(tab.view.sheet()->name(), QStringLiteral("Pixel_Phone"));
}

// Closing the sheet mid-install leaves the install in sight: a bar on the tab with its
// title, progress and Cancel; Show, like New phone, brings the sheet back on that install.
void TestPhonesView::installOutlivesItsSheet() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"),
              "system-images;android-35;google_apis;arm64-v8a 0\nsystem-images;android-34;google_apis;arm64-v8a 0\n");
    // Makes the install last far longer than the test needs, so it is still running while the
    // sheet is closed, opened by Show and closed again. The cancel further down is what ends it.
    box.write(QStringLiteral("install-delay"), "60");
    Tab tab(box);
    tab.view.show();
    QTRY_VERIFY(tab.find(ObjectNames::newPhoneButton)->isEnabled());
    QVERIFY(!shown(tab.find(ObjectNames::imageInstallBar)));
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::newPhoneButton), Qt::LeftButton);
    QPointer<NewPhoneSheet> sheet = tab.view.sheet();
    // The sheet begins at version 35. The test then installs 34, so when a later sheet opens on 34
    // it must have taken that from the install and not from the initial values.
    QTRY_COMPARE(sheet->api(), 35);
    QTRY_VERIFY(!tab.store.imagesLoading());
    auto *version = sheet->findChild<QComboBox *>(ObjectNames::versionPicker);
    const int index34 = version->findData(34);
    version->setCurrentIndex(index34);
    // QComboBox emits activated when a user picks an entry, not when the index is set from code,
    // so it is sent by hand.
    Q_EMIT version->activated(index34);
    QTRY_VERIFY(sheet->findChild<QPushButton *>(ObjectNames::installButton)->isVisibleTo(sheet));
    QTest::mouseClick(sheet->findChild<QPushButton *>(ObjectNames::installButton), Qt::LeftButton);
    QTRY_VERIFY(tab.store.imageJob()->isRunning());
    QVERIFY(!shown(tab.find(ObjectNames::imageInstallBar)));  // the sheet shows it while it is open
    QTest::mouseClick(sheet->findChild<QPushButton *>(ObjectNames::closeButton), Qt::LeftButton);
    QTRY_VERIFY(!sheet);

    QTRY_VERIFY(shown(tab.find(ObjectNames::imageInstallBar)));
    QCOMPARE(tab.find<QLabel>(ObjectNames::imageInstallTitle)->text(),
             QStringLiteral("Installing Android 14 (API 34), Google APIs\u2026"));
    // The progress bar counts in thousandths, so 40 percent stands as 400.
    QTRY_COMPARE(tab.find<QProgressBar>(ObjectNames::imageInstallProgress)->value(), 400);  // the 40% line

    // Show opens the sheet on the running install, with its log.
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::imageInstallShow), Qt::LeftButton);
    // The old pointer is null by now. It is pointed at the new sheet, so the wait after the next
    // close watches the right object.
    sheet = tab.view.sheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->api(), 34);
    QTRY_VERIFY(sheet->findChild<QWidget *>(ObjectNames::imageJobLog)->isVisibleTo(sheet));
    // The bar and the sheet take turns: one of them shows the running install, so the bar goes
    // when the sheet opens and is back once it closes.
    QTRY_VERIFY(!shown(tab.find(ObjectNames::imageInstallBar)));
    QTest::mouseClick(sheet->findChild<QPushButton *>(ObjectNames::closeButton), Qt::LeftButton);
    QTRY_VERIFY(!sheet);

    QTRY_VERIFY(shown(tab.find(ObjectNames::imageInstallBar)));
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::imageInstallCancel), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.store.imageJob()->isRunning(), 15000);
    QTRY_VERIFY(!shown(tab.find(ObjectNames::imageInstallBar)));
    // The job keeps its output after it ends, so the last line can be read here. The cancel is
    // noted there and does not reach the tab's error box.
    QCOMPARE(tab.store.imageJob()->lines().last(), QStringLiteral("Cancelled."));
    QCOMPARE(tab.store.errorSummary(), std::nullopt);  // a cancel is not a failure

    // One that fails while no sheet is open says why on the tab, and the next sheet
    // opens on it with the same sentence.
    box.write(QStringLiteral("install-delay"), "0");
    box.write(QStringLiteral("install-fail"), "");
    // The install is started from the store itself and not from a sheet, and waited for, so no
    // sheet is open when it fails and the tab has to report it.
    QVERIFY(!TestSupport::await(tab.store.installImage(SystemImage{QStringLiteral("system-images;android-34;google_apis;arm64-v8a"),
                                                      34, QStringLiteral("google_apis"), false}))
                 .installed);
    const QString sentence =
        QStringLiteral("Installing the system image failed: the download was cut off (Connection reset).");
    QTRY_VERIFY(shown(tab.find(ObjectNames::errorRow)));
    QCOMPARE(tab.find<DetailsBox>(ObjectNames::errorBox)->summary(), sentence);
    // The sheet is opened once the list of images has settled, so that its choice of version and
    // the problem it shows are not changed by a listing still under way.
    QTRY_VERIFY(!tab.store.imagesLoading());
    QTest::mouseClick(tab.find<QPushButton>(ObjectNames::newPhoneButton), Qt::LeftButton);
    sheet = tab.view.sheet();
    // Again 34 and not the initial 35: a failed install decides what the next sheet opens on, just
    // as a running one does.
    QCOMPARE(sheet->api(), 34);
    QTRY_VERIFY(sheet->findChild<QWidget *>(ObjectNames::installProblem)->isVisibleTo(sheet));
    QCOMPARE(sheet->findChild<DetailsBox *>(ObjectNames::installProblem)->summary(), sentence);
}

QTEST_MAIN(TestPhonesView)
#include "tst_phonesview.moc"
