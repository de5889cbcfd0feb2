// Whole sessions in the real main window against the fake SDK. The first starts from a Mac
// with nothing but Homebrew: install Java and Homebrew's command line tools, read and
// accept the licences (the older tools; the newer ones accept them while they install),
// install the emulator, create a phone (installing its system image first), start it,
// install an app by dropping it, uninstall it, save a screenshot, stop the phone and
// delete it. The second mends a Mac set up before phones needed the SDK's own command
// line tools: Homebrew's avdmanager cannot see the SDK's images, one press fixes that.

#include "AppsView.h"
#include "ObjectNames.h"
#include "ContentView.h"
#include "FakeSdk.h"
#include "NewPhoneSheet.h"
#include "PhoneRow.h"
#include "PhonesView.h"
#include "SetupView.h"
#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "process/JobRunner.h"
#include "setup/SetupController.h"

#include "TestSupport.h"
#include "sdk/AndroidTools.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

bool shown(const QWidget *w) { return w && w->isVisibleTo(w->window()); }

template <typename T = QWidget>
T *child(const QObject *parent, const char *name) {
    return parent ? parent->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// Waits for the button to be enabled (views redraw on the next turn), then clicks it.
void click(QWidget *button) {
    QVERIFY2(button, "button not found");
    QTRY_VERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

#define CLICK(button)                                                                                                  \
    do {                                                                                                               \
        click(button);                                                                                                 \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

class TestEndToEnd final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phoneFromCreationToDeletion_data();
    void phoneFromCreationToDeletion();
    void homebrewOnlySetupIsMendedWithOnePress_data();
    void homebrewOnlySetupIsMendedWithOnePress();
};

void TestEndToEnd::phoneFromCreationToDeletion_data() {
    QTest::addColumn<bool>("newTools");
    QTest::newRow("older tools") << false;
    QTest::newRow("newer tools") << true;
}

void TestEndToEnd::phoneFromCreationToDeletion() {
    QFETCH(bool, newTools);
    FakeSdk::Options options;
    options.stage = FakeSdk::Stage::Empty;
    options.java = false;
    options.brew = true;
    options.newTools = newTools;
    FakeSdk sdk(options);
    QVERIFY(sdk.isValid());
    const QString apk = sdk.writeApk(QStringLiteral("demo.apk"), QStringLiteral("com.example.demo"));
    QVERIFY(!apk.isEmpty());
    const QString shot = sdk.home() + QStringLiteral("/shot.png");
    QElapsedTimer clock;
    clock.start();

    SetupController setup([] { return true; });
    PhoneStore store;
    ApkInstaller installer;
    installer.setSaveLocationChooser([&](const QString &) -> std::optional<QString> { return shot; });
    auto *phonesView = new PhonesView(&setup, &store);
    phonesView->setQuestionAsker([](QWidget *, const PhoneQuestion &, std::function<void(bool)> answer) { answer(true); });
    auto *appsView = new AppsView(&store, &installer);
    appsView->setQuestionAsker([](QWidget *, const PhoneQuestion &, std::function<void(bool)> answer) { answer(true); });
    ContentView window(&setup, new SetupView(&setup), phonesView, appsView);
    window.resize(900, 760);
    window.show();
    auto *tabs = child<QTabWidget>(&window, ObjectNames::tabs);
    QVERIFY(tabs);

    // Setup tab: Homebrew is all there is. Java, then Homebrew's command line tools.
    QTRY_VERIFY(setup.brewReady() && !setup.javaReady() && !setup.cmdlineReady());
    CLICK(child<QPushButton>(&window, "javaButton"));
    QTRY_VERIFY_WITH_TIMEOUT(setup.javaReady() && !setup.job()->isRunning(), 30000);
    CLICK(child<QPushButton>(&window, "toolsButton"));
    QTRY_VERIFY_WITH_TIMEOUT(setup.cmdlineReady() && !setup.job()->isRunning(), 30000);
    QVERIFY(!setup.sdkToolsReady());  // Homebrew's copy, outside the SDK folder
    QCOMPARE(setup.toolsAcceptLicenses(), newTools);

    // The licences: read them, then accept them (the older tools only).
    QTRY_COMPARE(shown(child(&window, "licenseCard")), !newTools);
    if (!newTools) {
        CLICK(child<QPushButton>(&window, ObjectNames::showLicenseButton));
        QTRY_VERIFY_WITH_TIMEOUT(shown(child(&window, ObjectNames::licenseText)), 30000);
        const QString text = child<QPlainTextEdit>(&window, ObjectNames::licenseText)->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("License ")), qPrintable(text.left(200)));
        QVERIFY(!text.contains(QStringLiteral("Accept? (y/N)")));
        CLICK(child<QPushButton>(&window, ObjectNames::acceptLicensesButton));
        QTRY_VERIFY_WITH_TIMEOUT(setup.licensesAccepted() && !setup.job()->isRunning(), 30000);
        QVERIFY(sdk.licensesAccepted());
    }
    QTRY_COMPARE(shown(child(&window, ObjectNames::toolsLicenseNote)), newTools);

    // The emulator step also puts the command line tools into the SDK folder.
    CLICK(child<QPushButton>(&window, "emulatorButton"));
    QTRY_VERIFY_WITH_TIMEOUT(setup.phonesReady() && !setup.job()->isRunning(), 30000);
    QVERIFY(sdk.licensesAccepted());  // the newer tools accepted them while installing
    QVERIFY(QFileInfo::exists(sdk.sdk() + QStringLiteral("/cmdline-tools/latest/bin/avdmanager")));
    QCOMPARE(AndroidTools::sdkAvdManager(), std::optional<QString>(sdk.sdk() + QStringLiteral("/cmdline-tools/latest/bin/avdmanager")));
    QVERIFY(!shown(child(&window, ObjectNames::setupMessage)));

    // Phones tab: no phones yet.
    tabs->setCurrentWidget(phonesView);
    QTRY_VERIFY_WITH_TIMEOUT(shown(child(phonesView, ObjectNames::emptyText)), 10000);
    QVERIFY(!shown(child(phonesView, ObjectNames::emulatorNotice)));

    // The new phone sheet: the image for the default choice is not installed yet.
    QTRY_VERIFY(child(phonesView, ObjectNames::newPhoneButton)->isEnabled());
    CLICK(child<QPushButton>(phonesView, ObjectNames::newPhoneButton));
    NewPhoneSheet *sheet = phonesView->sheet();
    QVERIFY(sheet && sheet->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(sheet->chosenImage().has_value() && sheet->chosenDevice().has_value(), 20000);
    QCOMPARE(sheet->chosenImage()->installed, false);
    const QString imageId = sheet->chosenImage()->id;
    QTRY_VERIFY(shown(child(sheet, ObjectNames::installRow)));
    QVERIFY(!child(sheet, ObjectNames::createButton)->isEnabled());

    CLICK(child<QPushButton>(sheet, ObjectNames::installButton));
    QTRY_VERIFY(store.imageJob()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(shown(child(sheet, ObjectNames::imageJobLog)), 10000);
    QVERIFY(child<QLabel>(sheet, ObjectNames::jobTitle)->text().startsWith(QStringLiteral("Installing Android ")));
    QTRY_VERIFY_WITH_TIMEOUT(shown(child(sheet, ObjectNames::imageInstalled)), 30000);
    QVERIFY(sdk.isPackageInstalled(imageId));
    QVERIFY(!store.imageJob()->lines().isEmpty());
    QTRY_VERIFY(child(sheet, ObjectNames::createButton)->isEnabled());
    const QString name = sheet->name();
    QCOMPARE(name, sheet->proposedName());  // made from the model shown, e.g. "Pixel"
    QVERIFY(PhoneStore::isValidName(name));
    QPointer<NewPhoneSheet> closing(sheet);
    CLICK(child<QPushButton>(sheet, ObjectNames::createButton));
    QTRY_VERIFY_WITH_TIMEOUT(!phonesView->showNew(), 20000);
    QTRY_VERIFY(!closing);
    QVERIFY(sdk.phoneExists(name));

    // Start it and wait for "Running".
    QTRY_VERIFY_WITH_TIMEOUT(phonesView->row(name), 10000);
    PhoneRow *row = phonesView->row(name);
    // avdmanager sees the image it was made from: no "Missing system image" problem.
    QVERIFY(!shown(child(row, ObjectNames::problem)));
    QCOMPARE(store.phones().first().error, QString());
    QVERIFY(!shown(child(phonesView, ObjectNames::emptyText)));
    QTRY_VERIFY(child(row, ObjectNames::startButton)->isEnabled());
    CLICK(child<QPushButton>(row, ObjectNames::startButton));
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(row, ObjectNames::stateLabel)->text(), QStringLiteral("Running"), 30000);
    qInfo("From a Mac with only Homebrew to a running phone: %.1f s", double(clock.elapsed()) / 1000.0);
    QVERIFY(child(row, ObjectNames::stopButton)->isEnabled());
    QVERIFY(!child(row, ObjectNames::deleteButton)->isEnabled());

    // Apps tab: the phone is the target; drop the app on the zone.
    tabs->setCurrentWidget(appsView);
    QTRY_VERIFY(shown(child(appsView, "dropZone")));
    QCOMPARE(child<QComboBox>(appsView, "phonePicker")->currentText(), name);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(appsView, "packagesNote")->text(), QStringLiteral("No apps installed by you yet."), 10000);
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(apk)});
        QWidget *zone = child(appsView, "dropZone");
        QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(zone->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &drop);
        QVERIFY(drop.isAccepted());
    }
    auto packageShown = [&] {
        for (QLabel *label : appsView->findChildren<QLabel *>(QStringLiteral("packageName"))) {
            if (shown(label) && label->text() == QLatin1String("com.example.demo"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(packageShown(), 20000);
    QVERIFY(sdk.installedApps(name).contains(QStringLiteral("com.example.demo")));
    auto *output = child<QPlainTextEdit>(appsView, "adbOutput");
    QVERIFY(output->toPlainText().contains(QStringLiteral("Installing demo.apk...")));

    // Uninstall it.
    QTRY_VERIFY(!installer.busy());
    QPushButton *uninstall = nullptr;
    for (QPushButton *b : appsView->findChildren<QPushButton *>(QStringLiteral("uninstallButton"))) {
        if (shown(b))
            uninstall = b;
    }
    QTRY_VERIFY(uninstall && uninstall->isEnabled());
    CLICK(uninstall);
    QTRY_VERIFY_WITH_TIMEOUT(!packageShown(), 20000);
    QVERIFY(!sdk.installedApps(name).contains(QStringLiteral("com.example.demo")));
    QTRY_VERIFY(output->toPlainText().contains(QStringLiteral("Uninstalling com.example.demo...")));

    // A screenshot to a temporary file.
    QTRY_VERIFY(child(appsView, "screenshotButton")->isEnabled());
    CLICK(child<QPushButton>(appsView, "screenshotButton"));
    QTRY_VERIFY_WITH_TIMEOUT(output->toPlainText().contains(QStringLiteral("Saved screenshot to shot.png in ")), 20000);
    QFile png(shot);
    QVERIFY(png.open(QIODevice::ReadOnly));
    QVERIFY(png.readAll().startsWith("\x89PNG\r\n\x1a\n"));

    // Back on the Phones tab: stop the phone, then delete it.
    tabs->setCurrentWidget(phonesView);
    QTRY_VERIFY(child(row, ObjectNames::stopButton)->isEnabled());
    CLICK(child<QPushButton>(row, ObjectNames::stopButton));
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(row, ObjectNames::stateLabel)->text(), QStringLiteral("Stopped"), 20000);
    QVERIFY(!shown(child(row, ObjectNames::failureBox)));
    QTRY_VERIFY(child(row, ObjectNames::deleteButton)->isEnabled());
    QPointer<PhoneRow> deleted(row);
    CLICK(child<QPushButton>(row, ObjectNames::deleteButton));
    QTRY_VERIFY_WITH_TIMEOUT(!deleted, 20000);
    QVERIFY(!sdk.phoneExists(name));
    QTRY_VERIFY(shown(child(phonesView, ObjectNames::emptyText)));
    QVERIFY(!store.errorSummary().has_value());

    // With no phone running, the Apps tab is back to its text and keeps the log.
    tabs->setCurrentWidget(appsView);
    QTRY_VERIFY(shown(child(appsView, "noPhoneText")));
    QVERIFY(output->toPlainText().contains(QStringLiteral("Saved screenshot to shot.png in ")));
}

void TestEndToEnd::homebrewOnlySetupIsMendedWithOnePress_data() {
    QTest::addColumn<bool>("newTools");
    QTest::newRow("older tools") << false;
    QTest::newRow("newer tools") << true;
}

// Homebrew's command line tools, the emulator, adb and a system image in the SDK folder,
// and a phone made earlier: but no command line tools inside the SDK folder.
void TestEndToEnd::homebrewOnlySetupIsMendedWithOnePress() {
    QFETCH(bool, newTools);
    FakeSdk::Options options;
    options.stage = FakeSdk::Stage::Full;
    options.brew = true;
    options.newTools = newTools;
    FakeSdk sdk(options);
    QVERIFY(sdk.isValid());
    QVERIFY(sdk.placeBrewCommandLineTools());
    QVERIFY(sdk.createPhone(QStringLiteral("Old_Phone")));
    const QString ownTools = sdk.sdk() + QStringLiteral("/cmdline-tools");
    QVERIFY(QDir(ownTools).removeRecursively());
    const QString image = QStringLiteral("system-images;android-35;google_apis_playstore;arm64-v8a");
    QVERIFY(sdk.isPackageInstalled(image));
    const QString homebrewShare = sdk.brewPrefix() + QStringLiteral("/share/android-commandlinetools");
    const QStringList homebrewBefore = TestSupport::treeListing(homebrewShare);
    const QStringList sdkBefore = TestSupport::treeListing(sdk.sdk());

    SetupController setup([] { return true; });
    PhoneStore store;
    ApkInstaller installer;
    auto *phonesView = new PhonesView(&setup, &store);
    auto *appsView = new AppsView(&store, &installer);
    appsView->setQuestionAsker([](QWidget *, const PhoneQuestion &, std::function<void(bool)> answer) { answer(true); });
    ContentView window(&setup, new SetupView(&setup), phonesView, appsView);
    window.resize(900, 760);
    window.show();
    auto *tabs = child<QTabWidget>(&window, ObjectNames::tabs);

    // The Phones tab says which step is missing and offers no "New phone...".
    tabs->setCurrentWidget(phonesView);
    QTRY_VERIFY(shown(child(phonesView, ObjectNames::newPhoneStepNotice)));
    QVERIFY(!child(phonesView, ObjectNames::newPhoneButton)->isEnabled());

    // One press on the Setup tab.
    tabs->setCurrentWidget(child(&window, ObjectNames::setupView));
    QTRY_COMPARE(child<QPushButton>(&window, "emulatorButton")->text(), QStringLiteral("Install them"));
    CLICK(child<QPushButton>(&window, "emulatorButton"));
    QTRY_VERIFY_WITH_TIMEOUT(setup.phonesReady() && !setup.job()->isRunning(), 30000);
    QCOMPARE(sdk.calls(QStringLiteral("sdkmanager")).last().arguments,
             (QStringList{QStringLiteral("--sdk_root=") + sdk.sdk(), QStringLiteral("cmdline-tools;latest")}));
    // Nothing of Homebrew's was touched, and the SDK folder only gained.
    QCOMPARE(TestSupport::treeListing(homebrewShare), homebrewBefore);
    const QStringList sdkAfter = TestSupport::treeListing(sdk.sdk());
    for (const QString &entry : sdkBefore)
        QVERIFY2(sdkAfter.contains(entry), qPrintable(entry));

    // The earlier phone lists without an error, and a new one is created from the image.
    tabs->setCurrentWidget(phonesView);
    QTRY_VERIFY_WITH_TIMEOUT(phonesView->row(QStringLiteral("Old_Phone")), 20000);
    QCOMPARE(store.phones().size(), 1);
    QCOMPARE(store.phones().first().error, QString());
    QVERIFY(!shown(child(phonesView->row(QStringLiteral("Old_Phone")), ObjectNames::problem)));
    QTRY_VERIFY(!shown(child(phonesView, ObjectNames::newPhoneStepNotice)));
    const DeviceDef pixel{QStringLiteral("pixel_7"), QStringLiteral("Pixel 7"), QStringLiteral("Google")};
    const Result<> created =
        TestSupport::await(store.createPhone(QStringLiteral("New_Phone"), pixel, SystemImage{image, 35, QStringLiteral("google_apis_playstore"), true}));
    QVERIFY2(created, qPrintable(created.error()));
    QVERIFY(sdk.phoneExists(QStringLiteral("New_Phone")));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
