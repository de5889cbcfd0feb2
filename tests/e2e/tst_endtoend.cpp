// One whole session in the real main window against the fake SDK, starting from an SDK
// folder with the command line tools and accepted licences (or, with the newer tools that
// accept the licences while they install, none): install the emulator, create a phone
// (installing its system image first), start it, install an app by dropping it,
// uninstall it, save a screenshot, stop the phone and delete it.

#include "AppsView.h"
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

#include <QComboBox>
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
};

void TestEndToEnd::phoneFromCreationToDeletion_data() {
    QTest::addColumn<bool>("newTools");
    QTest::newRow("older tools") << false;
    QTest::newRow("newer tools") << true;
}

void TestEndToEnd::phoneFromCreationToDeletion() {
    QFETCH(bool, newTools);
    FakeSdk::Options options;
    // The newer tools never had their licences accepted: they have no step for it.
    options.stage = newTools ? FakeSdk::Stage::Cmdline : FakeSdk::Stage::Licenses;
    options.newTools = newTools;
    FakeSdk sdk(options);
    QVERIFY(sdk.isValid());
    const QString apk = sdk.writeApk(QStringLiteral("demo.apk"), QStringLiteral("com.example.demo"));
    QVERIFY(!apk.isEmpty());
    const QString shot = sdk.home() + QStringLiteral("/shot.png");

    SetupController setup([] { return true; });
    PhoneStore store;
    ApkInstaller installer;
    installer.setSaveLocationChooser([&](const QString &) -> std::optional<QString> { return shot; });
    auto *phonesView = new PhonesView(&setup, &store);
    phonesView->setQuestionAsker([](QWidget *, const PhoneQuestion &, std::function<void(bool)> answer) { answer(true); });
    auto *appsView = new AppsView(&store, &installer);
    ContentView window(&setup, new SetupView(&setup), phonesView, appsView);
    window.resize(900, 760);
    window.show();
    auto *tabs = child<QTabWidget>(&window, "tabs");
    QVERIFY(tabs);

    // Setup tab: the emulator and adb are the one missing piece.
    QTRY_VERIFY(setup.cmdlineReady() && setup.licensesAccepted() && !setup.emulatorReady());
    QVERIFY(!shown(child(&window, "licenseCard")));
    QTRY_COMPARE(shown(child(&window, "toolsLicenseNote")), newTools);
    QCOMPARE(sdk.licensesAccepted(), !newTools);
    CLICK(child<QPushButton>(&window, "emulatorButton"));
    QTRY_VERIFY_WITH_TIMEOUT(setup.emulatorReady() && setup.platformToolsReady(), 20000);
    QVERIFY(sdk.licensesAccepted());  // the newer tools accepted them while installing

    // Phones tab: no phones yet.
    tabs->setCurrentWidget(phonesView);
    QTRY_VERIFY_WITH_TIMEOUT(shown(child(phonesView, "emptyText")), 10000);
    QVERIFY(!shown(child(phonesView, "emulatorNotice")));

    // The new phone sheet: the image for the default choice is not installed yet.
    QTRY_VERIFY(child(phonesView, "newPhoneButton")->isEnabled());
    CLICK(child<QPushButton>(phonesView, "newPhoneButton"));
    NewPhoneSheet *sheet = phonesView->sheet();
    QVERIFY(sheet && sheet->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(sheet->chosenImage().has_value() && sheet->chosenDevice().has_value(), 20000);
    QCOMPARE(sheet->chosenImage()->installed, false);
    const QString imageId = sheet->chosenImage()->id;
    QTRY_VERIFY(shown(child(sheet, "installRow")));
    QVERIFY(!child(sheet, "createButton")->isEnabled());

    CLICK(child<QPushButton>(sheet, "installButton"));
    QTRY_VERIFY(store.imageJob()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(shown(child(sheet, "imageJobLog")), 10000);
    QVERIFY(child<QLabel>(sheet, "jobTitle")->text().startsWith(QStringLiteral("Installing Android ")));
    QTRY_VERIFY_WITH_TIMEOUT(shown(child(sheet, "imageInstalled")), 30000);
    QVERIFY(sdk.isPackageInstalled(imageId));
    QVERIFY(!store.imageJob()->lines().isEmpty());
    QTRY_VERIFY(child(sheet, "createButton")->isEnabled());
    QPointer<NewPhoneSheet> closing(sheet);
    CLICK(child<QPushButton>(sheet, "createButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!phonesView->showNew(), 20000);
    QTRY_VERIFY(!closing);
    QVERIFY(sdk.phoneExists(QStringLiteral("Pixel_Phone")));

    // Start it and wait for "Running".
    QTRY_VERIFY_WITH_TIMEOUT(phonesView->row(QStringLiteral("Pixel_Phone")), 10000);
    PhoneRow *row = phonesView->row(QStringLiteral("Pixel_Phone"));
    QVERIFY(!shown(child(phonesView, "emptyText")));
    QTRY_VERIFY(child(row, "startButton")->isEnabled());
    CLICK(child<QPushButton>(row, "startButton"));
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(row, "stateLabel")->text(), QStringLiteral("Running"), 30000);
    QVERIFY(child(row, "stopButton")->isEnabled());
    QVERIFY(!child(row, "deleteButton")->isEnabled());

    // Apps tab: the phone is the target; drop the app on the zone.
    tabs->setCurrentWidget(appsView);
    QTRY_VERIFY(shown(child(appsView, "dropZone")));
    QCOMPARE(child<QComboBox>(appsView, "phonePicker")->currentText(), QStringLiteral("Pixel_Phone"));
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
    QVERIFY(sdk.installedApps(QStringLiteral("Pixel_Phone")).contains(QStringLiteral("com.example.demo")));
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
    QVERIFY(!sdk.installedApps(QStringLiteral("Pixel_Phone")).contains(QStringLiteral("com.example.demo")));
    QTRY_VERIFY(output->toPlainText().contains(QStringLiteral("Uninstalling com.example.demo...")));

    // A screenshot to a temporary file.
    QTRY_VERIFY(child(appsView, "screenshotButton")->isEnabled());
    CLICK(child<QPushButton>(appsView, "screenshotButton"));
    QTRY_VERIFY_WITH_TIMEOUT(output->toPlainText().contains(QStringLiteral("Saved screenshot to shot.png.")), 20000);
    QFile png(shot);
    QVERIFY(png.open(QIODevice::ReadOnly));
    QVERIFY(png.readAll().startsWith("\x89PNG\r\n\x1a\n"));

    // Back on the Phones tab: stop the phone, then delete it.
    tabs->setCurrentWidget(phonesView);
    QTRY_VERIFY(child(row, "stopButton")->isEnabled());
    CLICK(child<QPushButton>(row, "stopButton"));
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(row, "stateLabel")->text(), QStringLiteral("Stopped"), 20000);
    QVERIFY(!shown(child(row, "failureBox")));
    QTRY_VERIFY(child(row, "deleteButton")->isEnabled());
    QPointer<PhoneRow> deleted(row);
    CLICK(child<QPushButton>(row, "deleteButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!deleted, 20000);
    QVERIFY(!sdk.phoneExists(QStringLiteral("Pixel_Phone")));
    QTRY_VERIFY(shown(child(phonesView, "emptyText")));
    QVERIFY(!store.errorSummary().has_value());

    // With no phone running, the Apps tab is back to its text and keeps the log.
    tabs->setCurrentWidget(appsView);
    QTRY_VERIFY(shown(child(appsView, "noPhoneText")));
    QVERIFY(output->toPlainText().contains(QStringLiteral("Saved screenshot to shot.png.")));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
