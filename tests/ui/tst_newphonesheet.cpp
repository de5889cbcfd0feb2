// The new phone sheet against the real store with stand-in avdmanager and sdkmanager:
// the first showing, the Google Play switch, when "Create" is possible, installing an
// image and then creating, and a creation that fails.

#include "NewPhoneSheet.h"
#include "ObjectNames.h"
#include "ViewProbe.h"
#include "PhonesFixture.h"
#include "phones/PhoneStore.h"
#include "process/JobRunner.h"
#include "setup/SetupController.h"
#include "sdk/SdkWriters.h"
#include "sdk/DiskSpace.h"
#include "sdk/DiskSpaceTesting.h"
#include "widgets/DetailsBox.h"
#include "widgets/WrappingText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <sys/statvfs.h>

namespace {

const QString k34 = QStringLiteral("system-images;android-34;google_apis;arm64-v8a");
const QString k34Play = QStringLiteral("system-images;android-34;google_apis_playstore;arm64-v8a");
const QString k35 = QStringLiteral("system-images;android-35;google_apis;arm64-v8a");
const QString k35Ext = QStringLiteral("system-images;android-35-ext15;google_apis;arm64-v8a");
const QString k35Play = QStringLiteral("system-images;android-35;google_apis_playstore;arm64-v8a");

// Asks whether the widget would be visible with its window shown, so the answer doesn't depend on
// the window itself being on screen. A null pointer gives false: a name that finds nothing fails a
// positive check but satisfies a negated one.
bool shown(const QWidget *w) { return w && w->isVisibleTo(w->window()); }

// A sheet presented over a host window, as the Phones tab does it.
struct Presented {
    // Uses open(), which returns at once, so the test goes on while the sheet is up. The host is
    // the sheet's parent and deletes it at the end of the scope. Declare the store before the
    // Presented object, so that it is destroyed after the sheet that uses it.
    explicit Presented(PhoneStore *store, SetupController *setup = nullptr) {
        host.resize(800, 600);
        host.show();
        sheet = new NewPhoneSheet(store, setup, &host);
        sheet->open();
    }
    // Searches the sheet's whole widget tree by object name and type. The default type matches any
    // widget, which is enough for visibility and enabled checks; a concrete type is needed to read
    // text or items. The result is null when either the name or the type doesn't match.
    template <typename T = QWidget>
    T *find(const char *name) const {
        return sheet->findChild<T *>(QString::fromLatin1(name));
    }
    bool createEnabled() const { return find(ObjectNames::createButton)->isEnabled(); }
    QWidget host;
    // Becomes null by itself when the sheet is deleted, so it can't dangle if the sheet goes
    // before the host.
    QPointer<NewPhoneSheet> sheet;
};

// Writes one line per image, the id followed by 1 for installed or 0 for merely available; {{k34,
// true}} gives "system-images;android-34;google_apis;arm64-v8a 1". The order of the list is kept,
// and several tests depend on which image is listed first.
QByteArray imagesFile(const QList<QPair<QString, bool>> &images) {
    QByteArray out;
    for (const auto &[id, installed] : images)
        out += id.toUtf8() + (installed ? " 1\n" : " 0\n");
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, once for each row of the matching
// _data slot. init() and cleanup() run around each of those rows, not just around each function.
// Tests share no sandbox or store; what passes between sheets is the static Google Play choice.
class TestNewPhoneSheet final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every test starts as a new session: no Google Play choice remembered.
    void init() { NewPhoneSheet::setLastPlayStoreChoice(false); }
    void openedOnAVersion_data();
    void openedOnAVersion();
    void googlePlayChoiceIsRememberedForTheSession();
    // Runs after the test function has returned, also after a failed check, so the test's sandbox,
    // store and sheet are already destroyed by then.
    void cleanup() { settleChildren(); }
    void firstShowingReadsModelsThenImages();
    void laterShowingReadsOnlyImages();
    void googlePlaySwitch_data();
    void googlePlaySwitch();
    void canCreate_data();
    void canCreate();
    void installedImageWinsOverListedSibling();
    void installThenCreate();
    void failedInstallOffersInstallAgain();
    void licenceSkipIsAcceptedInTheSheet();
    void lowDiskAsksBeforeInstall_data();
    void lowDiskAsksBeforeInstall();
    void failedCreateKeepsSheetOpen();
    void returnKeyCreates();
    void rawListingsAreCutToSixLines();
    void proposedNameIsFree_data();
    void proposedNameIsFree();
    void nameProblemIsSaid_data();
    void nameProblemIsSaid();
    void plainPlatformBeforeExtensionPlatform_data();
    void plainPlatformBeforeExtensionPlatform();
    void anotherSdkWriterHoldsTheInstall();
    void nameFieldTakesWhatAFolderNameTakes();
    void rawListingWrapsLongLines();
    void sheetFitsTheScreen();
    void reopenedSheetShowsOnlyItsOwnInstall();
};

// The proposal follows the model and skips names that phones have; a typed name stays.
void TestNewPhoneSheet::proposedNameIsFree_data() {
    // The content of the sandbox's phones file, one phone per line. A tab separates the name from
    // the reason a phone could not be loaded.
    QTest::addColumn<QByteArray>("phones");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no phones") << QByteArray() << "Pixel_7";
    QTest::newRow("Pixel_7 taken") << QByteArray("Pixel_7\n") << "Pixel_7_2";
    // The numbered name comes first, so the result can't depend on the order of the phones.
    // Pixel_7 is taken, then Pixel_7_2, and the search stops at Pixel_7_3.
    QTest::newRow("Pixel_7 and Pixel_7_2 taken") << QByteArray("Pixel_7_2\nPixel_7\n") << "Pixel_7_3";
    QTest::newRow("a phone that could not be loaded still has its name")
        << QByteArray("Pixel_7\tMissing system image\n") << "Pixel_7_2";
}

void TestNewPhoneSheet::proposedNameIsFree() {
    QFETCH(QByteArray, phones);
    QFETCH(QString, expected);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k34, true}}));
    box.write(QStringLiteral("phones"), phones);
    PhoneStore store;
    // The phones are read before the sheet opens, because the proposal can avoid a taken name only
    // when the store knows it.
    TestSupport::await(store.refresh());
    Presented p(&store);
    QTRY_COMPARE(p.sheet->deviceId(), QStringLiteral("pixel_7"));
    QTRY_COMPARE(p.sheet->name(), expected);
    QVERIFY(p.sheet->checkName().ok());
    QTRY_VERIFY(p.createEnabled());

    // Another model: an untouched name follows it.
    auto *model = p.find<QComboBox>(ObjectNames::modelPicker);
    // setCurrentIndex() doesn't emit activated(), which Qt keeps for a choice made by the user.
    // The tests that change a picker therefore emit it themselves, after the index is set.
    model->setCurrentIndex(1);
    Q_EMIT model->activated(1);
    QTRY_COMPARE(p.sheet->name(), QStringLiteral("Pixel_8"));
    // A typed name is the user's: a model change leaves it alone.
    p.find<QLineEdit>(ObjectNames::nameField)->setText(QStringLiteral("Mine"));
    // setText() emits textChanged() but not textEdited(), so the sheet has to recognise the user's
    // own name without relying on textEdited() alone.
    model->setCurrentIndex(0);
    Q_EMIT model->activated(0);
    // A retrying comparison would pass at once here, since the name is already right. The pause
    // gives a late overwrite time to happen before the name is compared.
    TestSupport::spin(50);
    QCOMPARE(p.sheet->name(), QStringLiteral("Mine"));
}

void TestNewPhoneSheet::nameProblemIsSaid_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");  // empty: none shown
    // Two rows share this text, because a space and an accented letter break the same rule.
    const QString characters = QStringLiteral("A phone name can use only letters (A to Z), digits, full stops, "
                                              "underscores and hyphens, without spaces.");
    QTest::newRow("empty") << "" << "Give the phone a name.";
    QTest::newRow("space") << "My Phone" << characters;
    // An accented letter is a letter to Unicode, so this row fails if the check accepts letters in
    // general instead of A to Z.
    QTest::newRow("accented letter") << QStringLiteral("T\u00e9l\u00e9phone") << characters;
    QTest::newRow("taken") << "Work" << "A phone named Work already exists.";
    // Names are compared with regard to case: "work" is accepted although the store has "Work".
    QTest::newRow("taken in another letter case is another name") << "work" << "";
    QTest::newRow("fine") << "Work_2" << "";
}

void TestNewPhoneSheet::nameProblemIsSaid() {
    QFETCH(QString, name);
    QFETCH(QString, problem);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k34, true}}));
    box.write(QStringLiteral("phones"), "Work\n");
    PhoneStore store;
    TestSupport::await(store.refresh());
    Presented p(&store);
    // Waits until the sheet can create with its proposed name. From here on the name is the one
    // thing that can turn the button off, so the later check tests the name alone.
    QTRY_VERIFY(p.createEnabled());
    p.find<QLineEdit>(ObjectNames::nameField)->setText(name);
    QCoreApplication::processEvents();
    // The line is always there: the rule before anything is wrong, the problem after.
    QVERIFY(shown(p.find(ObjectNames::nameProblem)));
    QCOMPARE(p.find<QLabel>(ObjectNames::nameProblem)->text(),
             problem.isEmpty() ? QStringLiteral("Letters (A to Z), digits, full stops, underscores and hyphens, "
                                                "without spaces.")
                               : problem);
    // The button and the line have to agree: a row without a problem leaves Create enabled, and a
    // row with one disables it.
    QCOMPARE(p.createEnabled(), problem.isEmpty());
    // The rule and the problem take the same place: the sheet keeps its size as one
    // replaces the other.
    const int height = p.sheet->height();
    // Switches to the opposite state: a row with a good name gets "a b", which has a space, and a
    // row with a bad one gets "Fine", which no phone has. Each row thus crosses between rule and
    // problem once while the height is compared.
    p.find<QLineEdit>(ObjectNames::nameField)->setText(problem.isEmpty() ? QStringLiteral("a b") : QStringLiteral("Fine"));
    QCoreApplication::processEvents();
    QCOMPARE(p.sheet->height(), height);
}

// With nothing installed, the version's title names the plain platform, so that is the
// image installed; an installed extension image still wins.
void TestNewPhoneSheet::plainPlatformBeforeExtensionPlatform_data() {
    QTest::addColumn<QByteArray>("images");
    QTest::addColumn<QString>("chosen");
    const QString k35Ext12 = QStringLiteral("system-images;android-35-ext12;google_apis;arm64-v8a");
    // The plain image is second, so taking the first image of the level would give the wrong
    // answer.
    QTest::newRow("extension listed first") << imagesFile({{k35Ext, false}, {k35, false}}) << k35;
    // With extension images on both sides, neither the first nor the last entry is the right one.
    QTest::newRow("two extensions around the plain one")
        << imagesFile({{k35Ext, false}, {k35, false}, {k35Ext12, false}}) << k35;
    QTest::newRow("installed extension wins") << imagesFile({{k35, false}, {k35Ext, true}}) << k35Ext;
}

void TestNewPhoneSheet::plainPlatformBeforeExtensionPlatform() {
    QFETCH(QByteArray, images);
    QFETCH(QString, chosen);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), images);
    PhoneStore store;
    Presented p(&store);
    // The level is waited for first because imagesLoading() is also false before the listing has
    // begun. Once the level is known, the second wait really means that the listing has ended.
    QTRY_COMPARE(p.sheet->api(), 35);
    QTRY_VERIFY(!store.imagesLoading());
    // A failed QVERIFY returns from the test, so the next line doesn't dereference a missing
    // image.
    QVERIFY(p.sheet->chosenImage());
    QCOMPARE(p.sheet->chosenImage()->id, chosen);
}

// A listing line longer than the sheet, without a space in its long part, wraps inside
// the sheet instead of running past its edge.
void TestNewPhoneSheet::rawListingWrapsLongLines() {
    PhonesSandbox box;
    box.addAll();
    // Without semicolons this is no image id, so the store finds no image and offers the raw
    // listing. The run of 200 letters also has no place where wrapping at words could break it.
    const QByteArray longId(200, 'z');
    // The line has to land among the first six, because the sheet cuts off the rest of the
    // listing.
    box.write(QStringLiteral("images"), longId + " 1\n");  // fourth line: the installed table
    PhoneStore store;
    Presented p(&store);
    QTRY_VERIFY(store.rawImageListing().has_value());
    QCoreApplication::processEvents();
    auto *text = p.find<WrappingText>(ObjectNames::rawImageListing);
    QVERIFY(shown(text));
    // The unbroken id must still be in text(): wrapping may change how the text is drawn, but may
    // not put line breaks into it.
    QVERIFY(text->text().contains(QString::fromLatin1(longId)));
    // The widget sits deeper in the tree, so its corner is converted to the sheet's coordinates
    // before the two rectangles are compared.
    const QRect inSheet(text->mapTo(p.sheet, QPoint(0, 0)), text->size());
    QVERIFY(p.sheet->rect().contains(inSheet));
    QVERIFY2(text->height() >= 3 * text->fontMetrics().height(), qPrintable(QString::number(text->height())));
}

// With the install log and its failure shown on a short screen, the content scrolls and
// Close and Create stay at the sheet's bottom edge, whatever the scroll position.
void TestNewPhoneSheet::sheetFitsTheScreen() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k35, false}}));
    box.write(QStringLiteral("install-fail"), "");
    PhoneStore store;
    Presented p(&store);
    // Fixes the height the sheet may use, so the outcome doesn't depend on the screen of the
    // machine that runs the test.
    ViewProbe::setAvailableHeight(*p.sheet, 420);
    QTRY_COMPARE(p.sheet->api(), 35);
    QTRY_VERIFY(!store.imagesLoading());
    QTest::mouseClick(p.find<QPushButton>(ObjectNames::installButton), Qt::LeftButton);
    // All three conditions are needed before measuring: a running job, the listing that follows it
    // and the error text can each still change the content's height. The ten seconds replace Qt's
    // default of five.
    QTRY_VERIFY_WITH_TIMEOUT(!store.imageJob()->isRunning() && !store.imagesLoading() && store.errorSummary(), 10000);
    QCoreApplication::processEvents();
    QVERIFY(shown(p.find(ObjectNames::imageJobLog)));

    QVERIFY2(p.sheet->height() <= 420, qPrintable(QString::number(p.sheet->height())));
    auto *scroll = p.find<QScrollArea>(ObjectNames::sheetScroll);
    // Proves that the content is taller than its viewport. Without this, the checks on the buttons
    // would also pass on a sheet that has nothing to scroll.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    for (const char *name : {ObjectNames::closeButton, ObjectNames::createButton}) {
        QWidget *button = p.find(name);
        // A button inside the scroll area would move with the content, so both have to be outside
        // it and within 60 pixels of the sheet's bottom edge.
        QVERIFY(!scroll->isAncestorOf(button));
        const QRect r(button->mapTo(p.sheet, QPoint(0, 0)), button->size());
        QVERIFY2(p.sheet->rect().contains(r), name);
        QVERIFY(r.bottom() > p.sheet->height() - 60);
    }
    // The position is taken at the current scroll value and compared again after scrolling to the
    // very end.
    const QPoint before = p.find(ObjectNames::createButton)->mapTo(p.sheet, QPoint(0, 0));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCOMPARE(p.find(ObjectNames::createButton)->mapTo(p.sheet, QPoint(0, 0)), before);

    // On a tall screen the same sheet needs no scrolling.
    ViewProbe::setAvailableHeight(*p.sheet, 2000);
    QCoreApplication::processEvents();
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
}

// A sheet shows the image install's log only when it started that install itself, or when
// the install still runs for the image chosen in it.
void TestNewPhoneSheet::reopenedSheetShowsOnlyItsOwnInstall() {
    PhonesSandbox box;
    box.addAll();
    // The second version gives the picker something to move to, so the test can leave 35 while its
    // install still runs.
    box.write(QStringLiteral("images"), imagesFile({{k35, false}, {k34, false}}));
    // Keeps the install running long enough for the first sheet to close and a second one to open
    // on it.
    box.write(QStringLiteral("install-delay"), "1.5");
    PhoneStore store;
    {
        Presented first(&store);
        QTRY_COMPARE(first.sheet->api(), 35);
        QTRY_VERIFY(!store.imagesLoading());
        QTest::mouseClick(first.find<QPushButton>(ObjectNames::installButton), Qt::LeftButton);
        QTRY_VERIFY(!store.imageJob()->lines().isEmpty());
        QTRY_VERIFY(shown(first.find(ObjectNames::imageJobLog)));
        // Closes the sheet in the middle of the install. The job belongs to the store, so it
        // carries on without the sheet.
        first.sheet->reject();
    }
    {
        Presented again(&store);  // the install of 35 still runs, and 35 is chosen
        QTRY_COMPARE(again.sheet->api(), 35);
        QTRY_VERIFY(shown(again.find(ObjectNames::imageJobLog)));
        auto *version = again.find<QComboBox>(ObjectNames::versionPicker);
        // The entries carry their API level as data, so the version is looked up by level and not
        // by a fixed position.
        const int index34 = version->findData(34);
        version->setCurrentIndex(index34);
        Q_EMIT version->activated(index34);
        QTRY_VERIFY(!shown(again.find(ObjectNames::imageJobBox)));
        again.sheet->reject();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!store.imageJob()->isRunning() && !store.imagesLoading(), 10000);
    // The finished job still has its lines. That makes the checks below meaningful: the log is
    // hidden because this sheet didn't start the install, not because there is nothing to show.
    QVERIFY(!store.imageJob()->lines().isEmpty());
    Presented later(&store);
    QTRY_COMPARE(later.sheet->api(), 35);
    QCoreApplication::processEvents();
    QVERIFY(!shown(later.find(ObjectNames::imageJobBox)));
    QVERIFY(!shown(later.find(ObjectNames::imageJobLog)));
}

void TestNewPhoneSheet::nameFieldTakesWhatAFolderNameTakes() {
    PhonesSandbox box;
    box.addAll();
    PhoneStore store;
    Presented p(&store);
    auto *field = p.find<QLineEdit>(ObjectNames::nameField);
    field->clear();
    // The phone's folder is <name>.avd, and a folder name takes at most 255 bytes.
    field->setText(QString(300, QLatin1Char('a')));
    // 255 bytes minus the four of ".avd" leaves 251, and the letter a takes one byte. setText()
    // cuts the 300 letters to that length instead of refusing them.
    QCOMPARE(field->text(), QString(251, QLatin1Char('a')));
    // The field is full, so typed letters are dropped as well; the limit holds for the keyboard
    // and for setText() alike.
    QTest::keyClicks(field, QStringLiteral("bc"));
    QCOMPARE(field->text().size(), 251);
}

// While the Setup tab's job runs, the image install waits and a line says what runs.
void TestNewPhoneSheet::anotherSdkWriterHoldsTheInstall() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k35, false}}));
    PhoneStore store;
    JobRunner setupJob;
    // Registering the job is what lets the sheet learn about it, since the sheet gets no pointer
    // to setupJob.
    SdkWriters::instance().add(&setupJob);
    // The script loops until this file exists, so the test decides when the job ends and no timing
    // is involved.
    const QString gate = box.path() + QStringLiteral("/gate");
    const QString gated = TestSupport::writeScript(
        box.path(), QStringLiteral("slow-setup"),
        QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.02; done\n").arg(gate));
    // The title given here is the text that the sheet's note quotes. The task is kept so that its
    // end can be awaited below.
    auto task = setupJob.run(QStringLiteral("Installing emulator and platform tools"), gated, {});
    Presented p(&store);
    QTRY_VERIFY(shown(p.find(ObjectNames::installRow)));
    QVERIFY(!p.find(ObjectNames::installButton)->isEnabled());
    QVERIFY(shown(p.find(ObjectNames::sdkWriterNote)));
    QCOMPARE(p.find<QLabel>(ObjectNames::sdkWriterNote)->text(),
             QStringLiteral("The Setup tab is busy: Installing emulator and platform tools. The image can be installed "
                            "when it has finished."));
    // Opening for writing creates the file, which ends the script's loop; the temporary QFile
    // closes it at the end of the statement.
    QFile(gate).open(QIODevice::WriteOnly);
    TestSupport::await(std::move(task));
    // The sheet has to notice the end of the other job by itself: nothing is clicked or reopened
    // between the two states.
    QTRY_VERIFY(p.find(ObjectNames::installButton)->isEnabled());
    QVERIFY(!shown(p.find(ObjectNames::sdkWriterNote)));
}

void TestNewPhoneSheet::firstShowingReadsModelsThenImages() {
    PhonesSandbox box;
    box.addAll();
    // Level 35 has its Play image installed but not its Google APIs image. With the switch off,
    // the sheet has to judge the level by the second one.
    box.write(QStringLiteral("images"), imagesFile({{k34, true}, {k35, false}, {k35Play, true}}));
    PhoneStore store;
    // When the image listing starts, the model listing must already have come back.
    int modelsWhenImagesStarted = -1;
    // The callback keeps the number of models from the first change that reports images loading.
    // -1 means that it hasn't happened yet, so later changes don't overwrite the number.
    connect(&store, &PhoneStore::changed, &store, [&] {
        if (store.imagesLoading() && modelsWhenImagesStarted < 0)
            modelsWhenImagesStarted = int(store.devices().size());
    });
    Presented p(&store);
    QTRY_COMPARE(p.sheet->api(), 35);
    QTRY_VERIFY(!store.imagesLoading());
    QCoreApplication::processEvents();

    // Both models were there when the image listing began. A 0 would mean that the two listings
    // ran side by side or in the other order.
    QCOMPARE(modelsWhenImagesStarted, 2);
    QCOMPARE(p.sheet->deviceId(), QStringLiteral("pixel_7"));
    QCOMPARE(p.find<QComboBox>(ObjectNames::modelPicker)->currentText(), QStringLiteral("Pixel 7"));
    QCOMPARE(p.find<QComboBox>(ObjectNames::modelPicker)->count(), 2);  // only the pixel models are offered
    // The proposed name comes from the chosen model.
    QCOMPARE(p.find<QLineEdit>(ObjectNames::nameField)->text(), QStringLiteral("Pixel_7"));
    // The field has a label of its own, which gives it the keyboard focus.
    QCOMPARE(p.find<QLabel>(ObjectNames::nameLabel)->text(), QStringLiteral("Name"));
    QCOMPARE(p.find<QLabel>(ObjectNames::nameLabel)->buddy(), p.find<QLineEdit>(ObjectNames::nameField));
    QCOMPARE(p.sheet->playStore(), false);
    auto *version = p.find<QComboBox>(ObjectNames::versionPicker);
    QCOMPARE(version->count(), 2);
    // No ", installed" here, although the Play image of this level is: the label speaks of the
    // kind of image the switch selects. For the same reason the install row is shown below and
    // Create is off.
    QCOMPARE(version->itemText(0), QStringLiteral("Android 15 (API 35)"));
    QCOMPARE(version->itemText(1), QStringLiteral("Android 14 (API 34), installed"));
    QCOMPARE(version->currentIndex(), 0);
    QVERIFY(shown(p.find(ObjectNames::installRow)));
    QVERIFY(!shown(p.find(ObjectNames::imageInstalled)));
    QVERIFY(!p.createEnabled());
    QVERIFY(!shown(p.find(ObjectNames::devicesLoading)) && !shown(p.find(ObjectNames::imagesLoading)));
    QCOMPARE(p.sheet->width(), 560);
    // Counts log entries equal to this text, so the models were listed exactly once.
    QCOMPARE(box.log(QStringLiteral("avdmanager")).count(QStringLiteral("list device")), 1);
}

void TestNewPhoneSheet::laterShowingReadsOnlyImages() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k34, true}}));
    PhoneStore store;
    {
        Presented first(&store);
        QTRY_COMPARE(first.sheet->api(), 34);
        QTRY_VERIFY(!store.imagesLoading());
        // Moves away from the first model, so the second sheet can show that it starts from the
        // first again and doesn't take over this choice.
        first.find<QComboBox>(ObjectNames::modelPicker)->setCurrentIndex(1);
        Q_EMIT first.find<QComboBox>(ObjectNames::modelPicker)->activated(1);
        QCOMPARE(first.sheet->deviceId(), QStringLiteral("pixel_8"));
    }
    Presented second(&store);
    // The models are already there: the first one is chosen at once, before any listing.
    QCOMPARE(second.sheet->deviceId(), QStringLiteral("pixel_7"));
    // Compared without waiting, because the store still holds the images of the first showing; the
    // new listing refreshes them afterwards.
    QCOMPARE(second.sheet->api(), 34);
    // One sdkmanager run per showing: the second sheet reads the images again, while the single
    // model listing serves both.
    QTRY_COMPARE(box.log(QStringLiteral("sdkmanager")).size(), 2);
    QTRY_VERIFY(!store.imagesLoading());
    QCOMPARE(box.log(QStringLiteral("avdmanager")).count(QStringLiteral("list device")), 1);
}

void TestNewPhoneSheet::googlePlaySwitch_data() {
    QTest::addColumn<QByteArray>("images");
    QTest::addColumn<int>("apiOff");
    QTest::addColumn<int>("apiOn");
    // Says whether either line about the image is shown, the one that offers the install or the
    // one that reports it as installed.
    QTest::addColumn<bool>("imageRow");
    // With the switch on, only level 34 has a Play image, so the version drops from 35 to 34. That
    // image is installed, so Create is possible at once.
    QTest::addColumn<bool>("create");
    QTest::newRow("Play image only at a lower level")
        << imagesFile({{k35, true}, {k34Play, true}}) << 35 << 34 << true << true;
    // The level stays at 34, but the image behind it changes from an installed one to one that is
    // only listed, so Create goes off.
    QTest::newRow("Play image at the same level") << imagesFile({{k34, true}, {k34Play, false}}) << 34 << 34 << true
                                                  << false;
    // With no Play image to move to, the level stays at 35. There is no image to speak of, so
    // neither line is shown and Create is off.
    QTest::newRow("no Play image at all") << imagesFile({{k35, true}}) << 35 << 35 << false << false;
}

void TestNewPhoneSheet::googlePlaySwitch() {
    QFETCH(QByteArray, images);
    QFETCH(int, apiOff);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), images);
    PhoneStore store;
    Presented p(&store);
    QTRY_COMPARE(p.sheet->api(), apiOff);
    QTRY_VERIFY(!store.imagesLoading());
    auto *toggle = p.find<QCheckBox>(ObjectNames::googlePlayToggle);
    // Clicks near the left edge, on the box itself. A check box reacts only over its indicator and
    // text, so a click in the middle of a wide one could miss.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    QVERIFY(p.sheet->playStore());
    // QTEST compares with the named column of the current row, which is why apiOn, imageRow and
    // create aren't fetched above.
    QTEST(p.sheet->api(), "apiOn");
    QCoreApplication::processEvents();
    QTEST(shown(p.find(ObjectNames::installRow)) || shown(p.find(ObjectNames::imageInstalled)), "imageRow");
    QTEST(p.createEnabled(), "create");
    QCOMPARE(p.find<QComboBox>(ObjectNames::versionPicker)->count(), int(p.sheet->apiChoices().size()));
}

void TestNewPhoneSheet::canCreate_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("create");
    // Each refused row differs from an accepted one in a single point, the name or the image, so a
    // failure points at one condition.
    QTest::newRow("initial name, installed image") << "Pixel_Phone" << true << true;
    QTest::newRow("letters, hyphen, digit, dot, digit") << "Test-1.2" << true << true;
    QTest::newRow("empty name") << "" << true << false;
    QTest::newRow("name with a space") << "My Phone" << true << false;
    QTest::newRow("name with a slash") << "a/b" << true << false;
    QTest::newRow("accented letter") << QStringLiteral("T\u00e9l\u00e9phone") << true << false;
    QTest::newRow("image not installed") << "Pixel_Phone" << false << false;
}

void TestNewPhoneSheet::canCreate() {
    QFETCH(QString, name);
    QFETCH(bool, installed);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k34, installed}}));
    PhoneStore store;
    Presented p(&store);
    QTRY_COMPARE(p.sheet->api(), 34);
    // A model is needed as well as an image. Without this wait a refused row could pass merely
    // because the models aren't there yet.
    QTRY_VERIFY(!store.imagesLoading() && !p.sheet->deviceId().isEmpty());
    p.find<QLineEdit>(ObjectNames::nameField)->setText(name);
    QCoreApplication::processEvents();
    // The sheet's own answer and the button are checked separately, because the button could lag
    // behind the rule or ignore it.
    QTEST(p.sheet->canCreate(), "create");
    QTEST(p.createEnabled(), "create");
}

void TestNewPhoneSheet::installedImageWinsOverListedSibling() {
    // The extension image is listed before the plain one of the same level and tag.
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k35Ext, false}, {k35, true}}));
    PhoneStore store;
    Presented p(&store);
    QTRY_COMPARE(p.sheet->api(), 35);
    QTRY_VERIFY(!store.imagesLoading());
    // Confirms the premise: the store keeps the listing's order, so the extension image really is
    // the first candidate and is passed over.
    QCOMPARE(store.images().first().id, k35Ext);
    QCOMPARE(p.sheet->chosenImage()->id, k35);
    QTRY_VERIFY(p.createEnabled());
    QCOMPARE(p.find<QComboBox>(ObjectNames::versionPicker)->currentText(), QStringLiteral("Android 15 (API 35), installed"));
    QVERIFY(shown(p.find(ObjectNames::imageInstalled)));
}

void TestNewPhoneSheet::installThenCreate() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k35, false}}));
    // Leaves time to look at the sheet while the install runs; without a delay the job could end
    // before the checks below.
    box.write(QStringLiteral("install-delay"), "0.8");
    PhoneStore store;
    Presented p(&store);
    QTRY_COMPARE(p.sheet->api(), 35);
    QTRY_VERIFY(!store.imagesLoading() && !p.sheet->deviceId().isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(shown(p.find(ObjectNames::installRow)));
    QCOMPARE(p.find<QLabel>(ObjectNames::imageMissing)->text(), QStringLiteral("This system image is not installed (about 1.5 GB)."));
    QVERIFY(!p.createEnabled());

    QTest::mouseClick(p.find<QPushButton>(ObjectNames::installButton), Qt::LeftButton);
    QTRY_VERIFY(store.imageJob()->isRunning());
    QTRY_VERIFY(!store.imageJob()->lines().isEmpty());
    QCoreApplication::processEvents();
    // Neither action can be started during the install, so a second click can't run another
    // install or create a phone from an unfinished image.
    QVERIFY(!p.find(ObjectNames::installButton)->isEnabled());
    QVERIFY(!p.createEnabled());
    QVERIFY(shown(p.find(ObjectNames::imageJobLog)));
    QCOMPARE(store.imageJob()->title(), QStringLiteral("Installing Android 15 (API 35), Google APIs"));

    // This line appears when the sheet knows the image as installed, so the end of the job alone
    // isn't enough to pass.
    QTRY_VERIFY_WITH_TIMEOUT(shown(p.find(ObjectNames::imageInstalled)), 10000);
    QCOMPARE(p.find<QLabel>(ObjectNames::imageInstalled)->text(), QStringLiteral("System image installed."));
    QVERIFY(!shown(p.find(ObjectNames::installRow)));
    QCOMPARE(p.find<QComboBox>(ObjectNames::versionPicker)->currentText(), QStringLiteral("Android 15 (API 35), installed"));
    QTRY_VERIFY(p.createEnabled());

    // The spy is set up before the click, because a signal emitted before that would not be
    // recorded.
    QSignalSpy finished(p.sheet.data(), &QDialog::finished);
    QTest::mouseClick(p.find<QPushButton>(ObjectNames::createButton), Qt::LeftButton);
    // Checked straight after the click without running events: the sheet must mark itself busy at
    // once, or a quick second click could create twice.
    QVERIFY(p.sheet->creating());
    QVERIFY(!p.createEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // The spy holds a list of emissions, each a list of arguments; the first argument of
    // finished() is the dialog's result.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QVERIFY(!p.sheet->isVisible());
    // The phone takes the proposed name, the level's image and the id of the chosen model, not the
    // model's display name.
    QVERIFY(box.log(QStringLiteral("avdmanager"))
                .contains(QStringLiteral("create avd -n Pixel_7 -k %1 -d pixel_7").arg(k35)));
    // Not waited for: by the time the sheet closes, the store must already have the new phone in
    // its list.
    QCOMPARE(store.phones().size(), 1);
    QCOMPARE(store.phones().first().name, QStringLiteral("Pixel_7"));
}

void TestNewPhoneSheet::failedInstallOffersInstallAgain() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k35, false}}));
    box.write(QStringLiteral("install-fail"), "");
    PhoneStore store;
    Presented p(&store);
    QTRY_COMPARE(p.sheet->api(), 35);
    QTRY_VERIFY(!store.imagesLoading());
    QTest::mouseClick(p.find<QPushButton>(ObjectNames::installButton), Qt::LeftButton);
    // The sheet that started the install says why it failed, in words; the tool's own
    // words are behind Show Details. The Phones tab's error says the same sentence.
    const QString sentence =
        QStringLiteral("Installing the system image failed: the download was cut off (Connection reset).");
    // The expected text is wrapped because the comparison macro needs the same type on both sides,
    // and errorSummary() is empty when there is no error.
    QTRY_COMPARE_WITH_TIMEOUT(store.errorSummary(), std::optional<QString>(sentence), 10000);
    QTRY_VERIFY(!store.imageJob()->isRunning() && !store.imagesLoading());
    QTRY_VERIFY(shown(p.find(ObjectNames::installProblem)));
    auto *problem = p.find<DetailsBox>(ObjectNames::installProblem);
    QCOMPARE(problem->summary(), sentence);
    QVERIFY2(problem->details().contains(QStringLiteral("An error occurred while preparing SDK package")),
             qPrintable(problem->details()));
    // The box starts closed, so the user reads the plain sentence first and the tool's output on
    // request.
    QVERIFY(!problem->isOpen());
    QVERIFY(!shown(p.find(ObjectNames::licenseBlock)));  // not a licence matter
    QVERIFY(shown(p.find(ObjectNames::installRow)));
    QVERIFY(p.find(ObjectNames::installButton)->isEnabled());
    QVERIFY(!p.createEnabled());
    QVERIFY(shown(p.find(ObjectNames::imageJobLog)));  // the log keeps the tool's output

    // The next try hides the old failure while it runs, and its success ends it.
    box.remove(QStringLiteral("install-fail"));
    QTest::mouseClick(p.find<QPushButton>(ObjectNames::installButton), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shown(p.find(ObjectNames::imageInstalled)), 10000);
    QVERIFY(!shown(p.find(ObjectNames::installProblem)));
    // The store must forget the failure too; otherwise the next sheet could show a problem that
    // has been solved.
    QCOMPARE(store.imageInstallFailure(), std::nullopt);
}

// The older tools skip an arm64 image whose ARM licence is not accepted and exit 0: the
// sheet never calls it installed, names the licence, shows its text, accepts it, and the
// same button then installs the image.
void TestNewPhoneSheet::licenceSkipIsAcceptedInTheSheet() {
    PhonesSandbox box;
    box.addAll();
    // The sandbox comes with the licence accepted, so the file is taken away to get a skipped
    // install. The check makes sure that it was there, since otherwise the setup would not be what
    // the test assumes.
    QVERIFY(QFile::remove(box.sdk() + QStringLiteral("/licenses/android-sdk-arm-dbt-license")));
    box.write(QStringLiteral("images"), imagesFile({{k35, false}}));
    SetupController setup([] { return true; });
    PhoneStore store;
    Presented p(&store, &setup);
    QTRY_COMPARE(p.sheet->api(), 35);
    QTRY_VERIFY(!store.imagesLoading());
    QTest::mouseClick(p.find<QPushButton>(ObjectNames::installButton), Qt::LeftButton);
    const QString sentence = QStringLiteral(
        "The Android 15 image was not installed: its licence (android-sdk-arm-dbt-license) is not accepted yet.");
    QTRY_VERIFY_WITH_TIMEOUT(shown(p.find(ObjectNames::installProblem)), 10000);
    QCOMPARE(p.find<DetailsBox>(ObjectNames::installProblem)->summary(), sentence);
    QCOMPARE(store.errorSummary(), std::optional<QString>(sentence));
    QVERIFY(shown(p.find(ObjectNames::installRow)));
    // The tool reported success, so the sheet can't go by the exit code; it has to see whether the
    // image really is there.
    QVERIFY(!shown(p.find(ObjectNames::imageInstalled)));
    QVERIFY(!p.createEnabled());

    QVERIFY(shown(p.find(ObjectNames::licenseBlock)));
    QVERIFY(shown(p.find(ObjectNames::licenseHint)));
    // The licence text stays hidden until it is asked for; the button below fetches it.
    QVERIFY(!shown(p.find(ObjectNames::sheetLicenseText)));
    QTest::mouseClick(p.find<QPushButton>(ObjectNames::readLicenseButton), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shown(p.find(ObjectNames::sheetLicenseText)), 10000);
    QVERIFY2(p.find<QPlainTextEdit>(ObjectNames::sheetLicenseText)->toPlainText().contains(
                 QStringLiteral("License android-sdk-arm-dbt-license:")),
             qPrintable(p.find<QPlainTextEdit>(ObjectNames::sheetLicenseText)->toPlainText()));
    QVERIFY(!SetupController::licenseAccepted(QStringLiteral("android-sdk-arm-dbt-license")));  // reading declines

    QTest::mouseClick(p.find<QPushButton>(ObjectNames::acceptLicenseButton), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shown(p.find(ObjectNames::licenseNote)), 10000);
    // The note's widget can appear before its final wording, so visibility and text are waited for
    // separately.
    QTRY_COMPARE(p.find<QLabel>(ObjectNames::licenseNote)->text(),
                 QStringLiteral("The licence android-sdk-arm-dbt-license is accepted now. Press Install it to install "
                                "the image."));
    QVERIFY(!shown(p.find(ObjectNames::sheetLicenseText)));
    QVERIFY(!shown(p.find(ObjectNames::licenseHint)));  // it asked for what is done now
    // The note follows the licence file, which sdkmanager writes before it has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!setup.job()->isRunning(), 20000);

    // The sheet may still be redrawing after the accept: the same button is pressed once
    // it can be, and the install then has a watchdog for a loaded machine.
    auto *install = p.find<QPushButton>(ObjectNames::installButton);
    // Both conditions are needed because a click on a hidden or disabled button would do nothing,
    // and the wait after it would then run out.
    QTRY_VERIFY_WITH_TIMEOUT(shown(install) && install->isEnabled(), 20000);
    QTest::mouseClick(install, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shown(p.find(ObjectNames::imageInstalled)), 60000);
    QVERIFY(!shown(p.find(ObjectNames::installProblem)));
    QTRY_VERIFY_WITH_TIMEOUT(p.createEnabled(), 20000);
}

void TestNewPhoneSheet::lowDiskAsksBeforeInstall_data() {
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("enough: no question") << qint64(2'600'000'000) << false;
    // The same free space as the next row. Just the answer to the question differs, so the two
    // rows cover both ways out of it.
    QTest::newRow("too little, cancelled") << qint64(1'200'000'000) << false;
    QTest::newRow("too little, install anyway") << qint64(1'200'000'000) << true;
}

void TestNewPhoneSheet::lowDiskAsksBeforeInstall() {
    QFETCH(qint64, freeBytes);
    QFETCH(bool, confirm);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k35, false}}));
    // Every disk has the same free space, in 4 KB blocks.
    DiskSpace::setStatvfsForTesting([freeBytes](const char *, struct statvfs *out) {
        *out = {};
        // statvfs counts its blocks in units of f_frsize, so this value and the division below
        // have to agree.
        out->f_frsize = 4096;
        out->f_bsize = 4096;
        // The division rounds down: 2,600,000,000 / 4096 gives 634,765 blocks, or 2,599,997,440
        // bytes. The loss is less than one block and too small to change a row's outcome.
        out->f_bavail = fsblkcnt_t(freeBytes / 4096);
        return 0;
    });
    // The replacement applies to the whole process. The guard also undoes it when a failed check
    // returns early, so later tests don't run with a nearly full disk.
    const auto restore = qScopeGuard([] { TestSupport::giveDisksRoom(); });
    PhoneStore store;
    Presented p(&store);
    QList<PhoneQuestion> asked;
    std::function<void(bool)> pending;
    // Stands in for the message box. It keeps the answer function instead of calling it, so the
    // test can look at the sheet while the question is still open.
    p.sheet->setQuestionAsker([&](QWidget *, const PhoneQuestion &q, std::function<void(bool)> answer) {
        asked << q;
        pending = std::move(answer);
    });
    QTRY_COMPARE(p.sheet->api(), 35);
    QTRY_VERIFY(!store.imagesLoading() && !p.sheet->deviceId().isEmpty());
    QCoreApplication::processEvents();
    QTest::mouseClick(p.find<QPushButton>(ObjectNames::installButton), Qt::LeftButton);
    // Uses the same constant as the product code, so a changed limit moves the expectation with
    // it. With 2.5 GB needed, 2.6 GB passes and 1.2 GB asks.
    const bool enough = freeBytes >= DiskSpace::imageInstallBytes;
    QCOMPARE(asked.size(), enough ? 0 : 1);
    if (!enough) {
        QCOMPARE(asked[0].title, QStringLiteral("Not enough free disk space"));
        QCOMPARE(asked[0].message, QStringLiteral("There is not enough free disk space to install this system image: "
                                                  "1.2 GB free, 2.5 GB needed. The install may fail part-way."));
        QCOMPARE(asked[0].confirmText, QStringLiteral("Install anyway"));
        // Nothing may start before the question is answered. The pause gives a premature install
        // time to show up in the job or in the tool's log.
        TestSupport::spin(200);
        QVERIFY(!store.imageJob()->isRunning());
        // The sdkmanager log already has the listing, so just the entries that name a system image
        // are looked for.
        QVERIFY(box.log(QStringLiteral("sdkmanager")).filter(QStringLiteral("system-images")).isEmpty());
        pending(confirm);
    }
    if (enough || confirm) {
        QTRY_VERIFY_WITH_TIMEOUT(!box.log(QStringLiteral("sdkmanager")).filter(QStringLiteral("system-images;android-35")).isEmpty(), 10000);
    } else {
        // After a refusal there is no event to wait for, so the test waits a fixed time and then
        // checks that no install was run.
        TestSupport::spin(300);
        QVERIFY(box.log(QStringLiteral("sdkmanager")).filter(QStringLiteral("system-images;android-35")).isEmpty());
    }
    // Lets the install and the listing after it finish while the sandbox they work in still
    // exists.
    QTRY_VERIFY_WITH_TIMEOUT(!store.imageJob()->isRunning() && !store.imagesLoading(), 10000);
}

void TestNewPhoneSheet::failedCreateKeepsSheetOpen() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k34, true}}));
    // The file's text is what the failing tool prints. The details below hold it without the final
    // line break.
    box.write(QStringLiteral("create-fail"), "Error: Android Virtual Device 'Pixel_7' already exists.\n");
    PhoneStore store;
    Presented p(&store);
    QTRY_VERIFY(p.createEnabled());
    QSignalSpy finished(p.sheet.data(), &QDialog::finished);
    QTest::mouseClick(p.find<QPushButton>(ObjectNames::createButton), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!p.sheet->createResult().ok(), 10000);
    QCoreApplication::processEvents();

    auto *error = p.find<DetailsBox>(ObjectNames::createError);
    QVERIFY(shown(error));
    QCOMPARE(error->summary(), QStringLiteral("avdmanager could not create the phone."));
    QCOMPARE(error->details(), QStringLiteral("Error: Android Virtual Device 'Pixel_7' already exists."));
    QVERIFY(!error->isOpen());
    QVERIFY(p.sheet->isVisible());
    // The sheet did not merely stay visible: it also never reported an end to whoever listens for
    // one.
    QCOMPARE(finished.size(), 0);
    // Model, version and name survive the failure, so the user can correct one thing and try
    // again.
    QCOMPARE(p.sheet->deviceId(), QStringLiteral("pixel_7"));
    QCOMPARE(p.sheet->api(), 34);
    QCOMPARE(p.sheet->name(), QStringLiteral("Pixel_7"));
    QVERIFY(p.createEnabled());

    // The next attempt hides the box until its own answer is back.
    box.write(QStringLiteral("create-delay"), "0.5");
    QTest::mouseClick(p.find<QPushButton>(ObjectNames::createButton), Qt::LeftButton);
    // Checked before any events run: the click itself has to hide the old error, or it would look
    // like the answer to the new attempt.
    QVERIFY(!shown(error));
    QVERIFY(!p.createEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(shown(error), 10000);
    QVERIFY(p.createEnabled());
    // Both attempts ran with exactly the same command, so the failure didn't quietly change the
    // name, image or model.
    QCOMPARE(box.log(QStringLiteral("avdmanager")).count(QStringLiteral("create avd -n Pixel_7 -k %1 -d pixel_7").arg(k34)), 2);
}

void TestNewPhoneSheet::returnKeyCreates() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k34, true}}));
    PhoneStore store;
    Presented p(&store);
    QTRY_VERIFY(p.createEnabled());
    auto *name = p.find<QLineEdit>(ObjectNames::nameField);
    name->setText(QStringLiteral("bad name"));
    QCoreApplication::processEvents();
    QTest::keyClick(name, Qt::Key_Return);
    // The refused key leaves nothing to wait for. The pause gives a wrong create time to reach the
    // log or close the sheet.
    TestSupport::spin(200);
    QVERIFY(p.sheet->isVisible());
    QCOMPARE(box.log(QStringLiteral("avdmanager")).filter(QStringLiteral("create")).size(), 0);

    // The same key in the same field now creates, so it was the name that stopped it before and
    // not a missing shortcut.
    name->setText(QStringLiteral("Good_Name"));
    QCoreApplication::processEvents();
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!p.sheet->isVisible(), 10000);
    QCOMPARE(box.log(QStringLiteral("avdmanager")).filter(QStringLiteral("create avd -n Good_Name")).size(), 1);
}

void TestNewPhoneSheet::rawListingsAreCutToSixLines() {
    PhonesSandbox box;
    box.addAll();  // no images: the listing holds only its headings, seven lines
    PhoneStore store;
    Presented p(&store);
    QTRY_VERIFY(store.rawImageListing().has_value());
    QCoreApplication::processEvents();
    QVERIFY(shown(p.find(ObjectNames::rawImageBox)));
    QVERIFY(!shown(p.find(ObjectNames::rawDeviceBox)));
    const QStringList lines = p.find<WrappingText>(ObjectNames::rawImageListing)->text().split(QLatin1Char('\n'));
    // Seven lines go in and six come out; the first one is checked too, so the cut is at the end
    // and not at the start.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.first(), QStringLiteral("Installed packages:"));
    QCOMPARE(p.find<QComboBox>(ObjectNames::versionPicker)->count(), 0);
    QVERIFY(!shown(p.find(ObjectNames::installRow)) && !shown(p.find(ObjectNames::imageInstalled)));
    QVERIFY(!p.createEnabled());
}

// Supplies main() with a QApplication, which the widgets need. The tests defined after it still
// run, because they are declared in the class above.
QTEST_MAIN(TestNewPhoneSheet)
// Opened on a version (from advice that names it): that version is chosen once the listing
// has it, with the kind of image switched when only the other kind has it; without it the
// newest released version is chosen, never a preview first.
void TestNewPhoneSheet::openedOnAVersion_data() {
    const QString k36 = QStringLiteral("system-images;android-36;google_apis;arm64-v8a");
    // The platform part has a code name where a number would be, so this image has level 0 in the
    // sheet.
    const QString preview = QStringLiteral("system-images;android-Baklava;google_apis;arm64-v8a");
    QTest::addColumn<QByteArray>("images");
    QTest::addColumn<bool>("playFirst");
    // An empty value means that no version was asked for. It has to be distinct from 0, which asks
    // for the preview.
    QTest::addColumn<std::optional<int>>("asked");
    QTest::addColumn<int>("api");
    QTest::addColumn<bool>("play");
    // 36 is chosen although it isn't installed and 35 is: a version asked for by name wins over
    // what is ready to use.
    QTest::newRow("36, listed") << imagesFile({{k35Play, true}, {k36, false}, {k35, true}}) << false
                                << std::optional<int>(36) << 36 << false;
    // 36 has no Play image, so staying with the remembered kind would make it unreachable. The
    // sheet turns the switch off to get there.
    QTest::newRow("36 only without Play, Play remembered")
        << imagesFile({{k35Play, true}, {k36, false}}) << true << std::optional<int>(36) << 36 << false;
    // 36 is missing, so the choice falls to 35, the highest level listed, even though 34 is the
    // installed one.
    QTest::newRow("not listed: the newest") << imagesFile({{k34, true}, {k35, false}}) << false
                                            << std::optional<int>(36) << 35 << false;
    // The preview comes first in the listing and is still passed over for 36.
    QTest::newRow("nothing asked, a preview listed") << imagesFile({{preview, false}, {k36, false}, {k35, true}})
                                                     << false << std::optional<int>() << 36 << false;
    QTest::newRow("the preview asked for") << imagesFile({{preview, false}, {k36, false}}) << false
                                           << std::optional<int>(0) << 0 << false;
}

void TestNewPhoneSheet::openedOnAVersion() {
    QFETCH(QByteArray, images);
    QFETCH(bool, playFirst);
    QFETCH(std::optional<int>, asked);
    QFETCH(int, api);
    QFETCH(bool, play);
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), images);
    // Overrides the value set by init(), and does so before the sheet exists, because a new sheet
    // takes its first choice from it.
    NewPhoneSheet::setLastPlayStoreChoice(playFirst);
    PhoneStore store;
    QWidget host;
    host.show();
    // Asked before the listing is in, as the Apps tab's button does on a first opening.
    auto *sheet = new NewPhoneSheet(&store, &host);
    if (asked)
        sheet->chooseApi(*asked);
    sheet->open();
    // Both parts are needed: before the listing starts nothing is loading either, and the list is
    // still empty then.
    QTRY_VERIFY(!store.imagesLoading() && !store.images().isEmpty());
    QTRY_COMPARE(sheet->api(), api);
    QCOMPARE(sheet->playStore(), play);
    auto *picker = sheet->findChild<QComboBox *>(ObjectNames::versionPicker);
    // The picker is filled separately from the sheet's own value, so it is checked on its own. Its
    // entries carry the level as data, 0 for a preview.
    QTRY_COMPARE(picker->currentData().toInt(), api);
    if (api == 0)
        QCOMPARE(picker->currentText(), QStringLiteral("Android Baklava preview"));
    sheet->reject();
    // Deleting a child takes it out of its parent's list, so the host doesn't delete it a second
    // time at the end of the function.
    delete sheet;
}

// The Google Play choice of one sheet is the next sheet's first choice in this session.
void TestNewPhoneSheet::googlePlayChoiceIsRememberedForTheSession() {
    PhonesSandbox box;
    box.addAll();
    box.write(QStringLiteral("images"), imagesFile({{k35Play, true}, {k35, true}}));
    PhoneStore store;
    {
        Presented p(&store);
        // Checked right after opening, without waiting for a listing: the choice comes from the
        // session and not from the images found.
        QCOMPARE(p.sheet->playStore(), false);
        p.find<QCheckBox>(ObjectNames::googlePlayToggle)->click();
        QCOMPARE(p.sheet->playStore(), true);
    }
    {
        Presented p(&store);
        QCOMPARE(p.sheet->playStore(), true);
        // The box may be updated after the sheet's own value, so this check retries while the one
        // before it doesn't.
        QTRY_VERIFY(p.find<QCheckBox>(ObjectNames::googlePlayToggle)->isChecked());
    }
}

#include "tst_newphonesheet.moc"
