// The application as a Mac user meets it: its menus and shortcuts, bringing the main
// window back, quitting that asks when phones or installs would be ended and then ends
// them the normal way, and one copy of the app at a time.

#include "AppsView.h"
#include "ObjectNames.h"
#include "ContentView.h"
#include "NewPhoneSheet.h"
#include "PhonesView.h"
#include "FakeSdk.h"
#include "PseudoTranslation.h"
#include "QuitGuard.h"
#include "QuitGuardTesting.h"
#include "SingleInstance.h"
#include "SingleInstanceTesting.h"
#include "TestSupport.h"
#include "VelmoraApp.h"
#include "VelmoraAppTesting.h"
#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "process/JobRunner.h"
#include "setup/SetupController.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QApplication>
#include <QLabel>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::waitFor;

namespace {

QWidget *logsWindow() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("logsWindow") && w->isVisible())
            return w;
    }
    return nullptr;
}

int visibleLogsWindows() {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += w->objectName() == QLatin1String("logsWindow") && w->isVisible();
    return n;
}

QStringList menuTitles(QMenuBar *bar) {
    QStringList titles;
    for (QAction *a : bar->actions())
        titles << a->text();
    return titles;
}

bool isRunning(EmulatorProcess *runner) {
    return runner->state() == EmulatorProcess::State::Running;
}

// Where a running copy of the app listens: asked of the code, which moves the socket out
// of a folder whose path is too long or that cannot hold one.
bool someCopyListens(const QString &folder) {
    const QStringList names = SingleInstance(folder).serverNames();
    return std::any_of(names.begin(), names.end(), [](const QString &name) { return QFileInfo::exists(name); });
}

} // namespace

class AppTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        // No test leaves a window behind for the next one.
        QList<QPointer<QWidget>> left;
        for (QWidget *w : QApplication::topLevelWidgets())
            left.append(w);
        for (const QPointer<QWidget> &w : left)
            delete w.data();
    }

    void menusHoldTheStandardCommands_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("menu");
        QTest::newRow("about") << ObjectNames::aboutAction << "About Velmora" << QKeySequence() << int(QAction::AboutRole)
                               << ObjectNames::helpMenu;
        QTest::newRow("quit") << ObjectNames::quitAction << "Quit Velmora" << QKeySequence(QKeySequence::Quit)
                              << int(QAction::QuitRole) << ObjectNames::fileMenu;
        QTest::newRow("close window") << ObjectNames::closeWindowAction << "Close Window" << QKeySequence(QKeySequence::Close)
                                      << int(QAction::NoRole) << ObjectNames::fileMenu;
        QTest::newRow("minimize") << ObjectNames::minimizeAction << "Minimize" << QKeySequence(Qt::CTRL | Qt::Key_M)
                                  << int(QAction::NoRole) << ObjectNames::windowMenu;
        QTest::newRow("main window") << ObjectNames::mainWindowAction << "Velmora" << QKeySequence() << int(QAction::NoRole)
                                     << ObjectNames::windowMenu;
        QTest::newRow("logs window") << ObjectNames::logsWindowAction << "Emulator Logs" << QKeySequence()
                                     << int(QAction::NoRole) << ObjectNames::windowMenu;
    }
    void menusHoldTheStandardCommands() {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QKeySequence, shortcut);
        QFETCH(int, role);
        QFETCH(QString, menu);
        TestSupport::Sandbox box;
        VelmoraApp app([] { return true; });
        ContentView *window = app.openMainWindow();
        QMenuBar *bar = app.menuBar(window);
        QVERIFY(bar);
        QCOMPARE(menuTitles(bar), (QStringList{"&File", "&Window", "&Help"}));
        QAction *a = app.action(action.toLatin1().constData());
        QVERIFY(a);
        QCOMPARE(a->text(), text);
        QCOMPARE(a->shortcut(), shortcut);
        QCOMPARE(int(a->menuRole()), role);
        if (!shortcut.isEmpty())
            QCOMPARE(a->shortcutContext(), Qt::ApplicationShortcut);
        auto *m = bar->findChild<QMenu *>(menu);
        QVERIFY(m);
        QVERIFY(m->actions().contains(a));
    }

    // The window menu brings a minimised main window back and opens the single Logs window.
    void windowMenuBringsWindowsBack() {
        TestSupport::Sandbox box;
        VelmoraApp app([] { return true; });
        ContentView *window = app.openMainWindow();
        window->showMinimized();
        QVERIFY(window->isMinimized());
        app.action(ObjectNames::mainWindowAction)->trigger();
        QVERIFY(!window->isMinimized());
        QCOMPARE(app.mainWindows(), QList<ContentView *>{window});

        app.action(ObjectNames::logsWindowAction)->trigger();
        app.action(ObjectNames::logsWindowAction)->trigger();
        QCOMPARE(visibleLogsWindows(), 1);
        QCOMPARE(logsWindow()->windowTitle(), QStringLiteral("Emulator Logs"));
    }

    // A click on the Dock icon with no window on screen brings the main window back; with
    // a window on screen it changes nothing.
    void activationWithoutAWindowBringsTheMainWindowBack() {
        TestSupport::Sandbox box;
        VelmoraApp app([] { return true; });
        ContentView *window = app.openMainWindow();
        app.openLogsWindow();
        window->showMinimized();
        app.applicationActivated();
        QVERIFY2(window->isMinimized(), "the Logs window is on screen, so nothing comes forward");

        logsWindow()->close();
        QTRY_VERIFY(!logsWindow());
        app.applicationActivated();
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());

        window->hide();
        QVERIFY(app.mainWindows().isEmpty());
        app.applicationActivated();
        QCOMPARE(app.mainWindows().size(), 1);
    }

    // Where no Dock brings a window back: closing the main window while the Logs window is
    // open ends the app, Logs window and all, instead of leaving the Logs window alone with
    // no way back.
    void closingTheMainWindowEndsTheAppWithItsLogsWindow() {
        TestSupport::Sandbox box;
        VelmoraApp app([] { return true; });
        VelmoraAppTesting::setClosingLastWindowQuits(app, true);
        QSignalSpy finished(&app, &VelmoraApp::finished);
        ContentView *window = app.openMainWindow();
        app.openLogsWindow();
        window->close();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!logsWindow());
        QVERIFY(app.mainWindows().isEmpty());
        QVERIFY(QuitGuardTesting::questions(*app.quitGuard()).isEmpty());
    }

    // On a Mac closing the main window closes the window: with two phones running nothing
    // is asked, both run on, and Window > Velmora brings a main window back; Quit still asks.
    void closingTheMainWindowOnAMacClosesOnlyTheWindow() {
        FakeSdk fake;
        QVERIFY(fake.isValid());
        QVERIFY(fake.createPhone(QStringLiteral("Pixel_A")));
        QVERIFY(fake.createPhone(QStringLiteral("Pixel_B")));
        fake.setBootDelay(0.3);
        VelmoraApp app([] { return true; });
        VelmoraAppTesting::setClosingLastWindowQuits(app, false);
        QSignalSpy finished(&app, &VelmoraApp::finished);
        QPointer<ContentView> window = app.openMainWindow();
        app.openLogsWindow();
        PhoneStore *store = app.store();
        store->start(QStringLiteral("Pixel_A"), StartOptions{});
        store->start(QStringLiteral("Pixel_B"), StartOptions{});
        EmulatorProcess *a = store->runner(QStringLiteral("Pixel_A"));
        EmulatorProcess *b = store->runner(QStringLiteral("Pixel_B"));
        QVERIFY(waitFor([&] { return isRunning(a) && isRunning(b); }, 20000));

        QuitGuardTesting::setNextAnswer(QuitGuard::Answer::Cancel);
        window->close();
        QVERIFY(waitFor([&] { return window.isNull() || !window->isVisible(); }, 5000));
        TestSupport::spin(100);
        QVERIFY(QuitGuardTesting::questions(*app.quitGuard()).isEmpty());
        QCOMPARE(finished.count(), 0);
        QVERIFY(app.mainWindows().isEmpty());
        QVERIFY(logsWindow());
        QVERIFY(isRunning(a) && isRunning(b));

        app.action(ObjectNames::mainWindowAction)->trigger();
        QCOMPARE(app.mainWindows().size(), 1);
        QVERIFY(app.mainWindows().first()->isVisible());
        QVERIFY(isRunning(a) && isRunning(b));

        // Quit asks as before; Cancel keeps everything.
        app.action(ObjectNames::quitAction)->trigger();
        QCOMPARE(QuitGuardTesting::questions(*app.quitGuard()), QStringList{QStringLiteral("2 phones are running.")});
        QCOMPARE(finished.count(), 0);
        QVERIFY(isRunning(a) && isRunning(b));
        QuitGuardTesting::setNextAnswer(QuitGuard::Answer::Quit);
        app.action(ObjectNames::quitAction)->trigger();
        QVERIFY(waitFor([&] { return finished.count() == 1; }, 20000));
        QCOMPARE(a->state(), EmulatorProcess::State::Stopped);
        QCOMPARE(b->state(), EmulatorProcess::State::Stopped);
    }

    // An app that needs Android 16 on an Android 15 phone: the advice's button turns to the
    // Phones tab with the New phone sheet open on Android 16, whose image installs and whose
    // phone is created.
    void adviceForANewerAndroidLeadsToThatPhone() {
        FakeSdk fake;
        QVERIFY(fake.isValid());
        QVERIFY(fake.createPhone(QStringLiteral("Pixel_15")));
        fake.setBootDelay(0.2);
        VelmoraApp app([] { return true; });
        ContentView *window = app.openMainWindow();
        window->resize(780, 640);
        PhoneStore *store = app.store();
        store->start(QStringLiteral("Pixel_15"), StartOptions{});
        EmulatorProcess *runner = store->runner(QStringLiteral("Pixel_15"));
        QVERIFY(waitFor([&] { return isRunning(runner); }, 20000));

        auto *tabs = window->findChild<QTabWidget *>(ObjectNames::tabs);
        tabs->setCurrentWidget(window->findChild<QWidget *>(ObjectNames::appsTab));
        auto *apps = window->findChild<AppsView *>();
        QVERIFY(apps);
        const QString apk = fake.writeApk(QStringLiteral("notes.apk"), QStringLiteral("com.example.notes"),
                                          QStringLiteral("INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: "
                                                         "Requires newer sdk version #36 (current version is #35)"));
        TestSupport::await(app.installer()->install({QUrl::fromLocalFile(apk)}, runner->serial()));
        auto *button = apps->findChild<QPushButton *>(QStringLiteral("newPhoneForApkButton"));
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("New phone with Android 16\u2026"));
        QVERIFY(apps->findChild<QLabel *>(QStringLiteral("installFailureText"))->text().contains(
            QStringLiteral("Create a phone with a newer Android version.")));

        button->click();
        QCOMPARE(tabs->currentWidget()->objectName(), QLatin1String(ObjectNames::phonesTab));
        auto *phones = window->findChild<PhonesView *>();
        QVERIFY(phones && phones->sheet());
        NewPhoneSheet *sheet = phones->sheet();
        QTRY_VERIFY_WITH_TIMEOUT(!store->imagesLoading() && !store->images().isEmpty(), 20000);
        QTRY_COMPARE(sheet->api(), 36);
        QCOMPARE(sheet->findChild<QComboBox *>(ObjectNames::versionPicker)->currentData().toInt(), 36);
        QVERIFY(sheet->chosenImage());
        if (!sheet->chosenImage()->installed) {
            auto *install = sheet->findChild<QPushButton *>(ObjectNames::installButton);
            QTRY_VERIFY(install->isEnabled());
            install->click();
            QTRY_VERIFY_WITH_TIMEOUT(sheet->chosenImage() && sheet->chosenImage()->installed, 30000);
        }
        QCOMPARE(sheet->api(), 36);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->canCreate(), 10000);
        const QString name = sheet->name();
        sheet->create();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(store->phones().begin(), store->phones().end(),
                                             [&](const AVDInfo &p) { return p.name == name; }),
                                 20000);
        for (const AVDInfo &phone : store->phones()) {
            if (phone.name == name)
                QVERIFY2(phone.basedOn.startsWith(QStringLiteral("Android 16")), qPrintable(phone.basedOn));
        }
        QuitGuardTesting::setNextAnswer(QuitGuard::Answer::Quit);
        QSignalSpy finished(&app, &VelmoraApp::finished);
        app.action(ObjectNames::quitAction)->trigger();
        QVERIFY(waitFor([&] { return finished.count() == 1; }, 20000));
    }

    // A second main window closes as a window; only the last one ends the app.
    void onlyTheLastMainWindowEndsTheApp() {
        TestSupport::Sandbox box;
        VelmoraApp app([] { return true; });
        VelmoraAppTesting::setClosingLastWindowQuits(app, true);
        QSignalSpy finished(&app, &VelmoraApp::finished);
        ContentView *first = app.openMainWindow();
        ContentView *second = app.openMainWindow();
        second->close();
        QTRY_COMPARE(app.mainWindows(), QList<ContentView *>{first});
        TestSupport::spin(50);
        QCOMPARE(finished.count(), 0);
        app.action(ObjectNames::closeWindowAction)->trigger();  // no active window offscreen: nothing
        first->close();
        QTRY_COMPARE(finished.count(), 1);
    }

    void questionNamesWhatRuns_data() {
        QTest::addColumn<int>("phones");
        QTest::addColumn<int>("installs");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("stopping");
        QTest::addColumn<QString>("consequence");
        QTest::newRow("nothing") << 0 << 0 << "" << "Quitting…" << "";
        QTest::newRow("one phone") << 1 << 0 << "1 phone is running." << "Stopping 1 phone before quitting…"
                                   << "Quitting stops the phone the way Stop does, so it keeps its quick-boot state.";
        QTest::newRow("one install") << 0 << 1 << "An install is in progress."
                                     << "Cancelling the install before quitting…" << "Quitting cancels the install.";
        QTest::newRow("two phones and an install")
            << 2 << 1 << "2 phones are running and an install is in progress."
            << "Stopping 2 phones and cancelling the install before quitting…"
            << "Quitting stops each phone the way Stop does, so each keeps its quick-boot state, and cancels the install.";
        QTest::newRow("a phone and two installs")
            << 1 << 2 << "1 phone is running and 2 installs are in progress."
            << "Stopping 1 phone and cancelling 2 installs before quitting…"
            << "Quitting stops the phone the way Stop does, so it keeps its quick-boot state, and cancels the installs.";
        QTest::newRow("two phones") << 2 << 0 << "2 phones are running." << "Stopping 2 phones before quitting…"
                                    << "Quitting stops each phone the way Stop does, so each keeps its quick-boot state.";
        QTest::newRow("two installs") << 0 << 2 << "2 installs are in progress."
                                      << "Cancelling 2 installs before quitting…" << "Quitting cancels the installs.";
        QTest::newRow("a phone and an install")
            << 1 << 1 << "1 phone is running and an install is in progress."
            << "Stopping 1 phone and cancelling the install before quitting…"
            << "Quitting stops the phone the way Stop does, so it keeps its quick-boot state, and cancels the install.";
        QTest::newRow("two phones and three installs")
            << 2 << 3 << "2 phones are running and 3 installs are in progress."
            << "Stopping 2 phones and cancelling 3 installs before quitting…"
            << "Quitting stops each phone the way Stop does, so each keeps its quick-boot state, and cancels the installs.";
    }
    void questionNamesWhatRuns() {
        QFETCH(int, phones);
        QFETCH(int, installs);
        QFETCH(QString, question);
        QFETCH(QString, stopping);
        QFETCH(QString, consequence);
        QCOMPARE(describe(RunningWork{phones, installs}), question);
        QCOMPARE(QuitGuard::stoppingText(RunningWork{phones, installs}), stopping);
        if (!consequence.isEmpty())
            QCOMPARE(QuitGuard::consequence(RunningWork{phones, installs}), consequence);
    }

    // What the menus, the quit question and the app's own notices say reaches a
    // translator as whole texts: with a stand-in translation every one comes back wrapped
    // once, the counts inside it. The main window's entry is the product's name alone.
    void userTextsGoThroughTranslation() {
        TestSupport::Sandbox box;
        PseudoTranslation translation;
        VelmoraApp app([] { return true; });
        ContentView *window = app.openMainWindow();
        const QStringList titles = menuTitles(app.menuBar(window));
        QCOMPARE(titles, (QStringList{"[&File]", "[&Window]", "[&Help]"}));
        for (const char *name : {ObjectNames::aboutAction, ObjectNames::quitAction, ObjectNames::closeWindowAction,
                                 ObjectNames::minimizeAction, ObjectNames::logsWindowAction})
            QVERIFY2(PseudoTranslation::isWhole(app.action(name)->text()), name);
        QCOMPARE(app.action(ObjectNames::mainWindowAction)->text(), QStringLiteral("Velmora"));

        for (int phones = 0; phones <= 2; ++phones) {
            for (int installs = 0; installs <= 2; ++installs) {
                const RunningWork work{phones, installs};
                QStringList texts{QuitGuard::stoppingText(work)};
                if (!work.isEmpty())
                    texts << describe(work) << QuitGuard::consequence(work);
                for (const QString &text : texts)
                    QVERIFY2(PseudoTranslation::isWhole(text), qPrintable(text));
            }
        }

        app.showOneCopyNotice(QStringLiteral("The lock file is in the way."));
        auto *notice = window->findChild<QMessageBox *>(ObjectNames::oneCopyNotice);
        QVERIFY(notice);
        QVERIFY2(PseudoTranslation::isWhole(notice->text()), qPrintable(notice->text()));
    }

    void quitWithNothingRunningAsksNothing() {
        TestSupport::Sandbox box;
        VelmoraApp app([] { return true; });
        QSignalSpy finished(&app, &VelmoraApp::finished);
        app.openMainWindow();
        app.action(ObjectNames::quitAction)->trigger();
        QCOMPARE(finished.count(), 1);
        QVERIFY(QuitGuardTesting::questions(*app.quitGuard()).isEmpty());
    }

    // Two running phones and an install: asked once; Cancel keeps all of it, Quit stops
    // each phone through its console, cancels the install and leaves no process behind.
    void quitStopsPhonesAndInstallsTheNormalWay() {
        FakeSdk fake;
        QVERIFY(fake.isValid());
        QVERIFY(fake.createPhone(QStringLiteral("Pixel_A")));
        QVERIFY(fake.createPhone(QStringLiteral("Pixel_B")));
        fake.setBootDelay(0.3);
        fake.setSwitch(QStringLiteral("sdkmanager-install-slow"), QStringLiteral("60"));
        {
            VelmoraApp app([] { return true; });
            VelmoraAppTesting::setClosingLastWindowQuits(app, true);
            QSignalSpy finished(&app, &VelmoraApp::finished);
            ContentView *window = app.openMainWindow();
            PhoneStore *store = app.store();
            store->start(QStringLiteral("Pixel_A"), StartOptions{});
            store->start(QStringLiteral("Pixel_B"), StartOptions{});
            EmulatorProcess *a = store->runner(QStringLiteral("Pixel_A"));
            EmulatorProcess *b = store->runner(QStringLiteral("Pixel_B"));
            QVERIFY(waitFor([&] { return isRunning(a) && isRunning(b); }, 20000));
            app.setup()->installEmulator();
            QVERIFY(waitFor([&] { return app.setup()->job()->isRunning(); }, 10000));

            QuitGuardTesting::setNextAnswer(QuitGuard::Answer::Cancel);
            window->close();
            QVERIFY(waitFor([&] { return QuitGuardTesting::questions(*app.quitGuard()).size() == 1; }, 2000));
            TestSupport::spin(100);
            QCOMPARE(finished.count(), 0);
            QVERIFY(window->isVisible());
            QVERIFY(isRunning(a) && isRunning(b));
            QVERIFY(app.setup()->job()->isRunning());

            QuitGuardTesting::setNextAnswer(QuitGuard::Answer::Quit);
            app.action(ObjectNames::quitAction)->trigger();
            QCOMPARE(QuitGuardTesting::questions(*app.quitGuard()),
                     QStringList(2, QStringLiteral("2 phones are running and an install is in progress.")));
            auto *progress = window->findChild<QProgressDialog *>(ObjectNames::quitProgress);
            QVERIFY(progress);
            QCOMPARE(progress->labelText(), QStringLiteral("Stopping 2 phones and cancelling the install before quitting…"));
            // Asking again while it stops asks nothing and starts nothing twice.
            app.action(ObjectNames::quitAction)->trigger();
            window->close();
            QVERIFY(waitFor([&] { return finished.count() == 1; }, 20000));
            QCOMPARE(QuitGuardTesting::questions(*app.quitGuard()).size(), 2);
            QCOMPARE(a->state(), EmulatorProcess::State::Stopped);
            QCOMPARE(b->state(), EmulatorProcess::State::Stopped);
            QVERIFY(!app.setup()->job()->isRunning());
            for (EmulatorProcess *runner : {a, b}) {
                QVERIFY2(!runner->lines().join(QLatin1Char('\n')).contains(QStringLiteral("terminating")),
                         qPrintable(runner->lines().join(QLatin1Char('\n'))));
            }
        }
        QStringList consoleKills;
        for (const FakeSdk::Call &call : fake.calls(QStringLiteral("adb"))) {
            if (call.arguments.mid(2) == QStringList{"emu", "kill"})
                consoleKills << call.arguments.value(1);
        }
        consoleKills.sort();
        QCOMPARE(consoleKills, (QStringList{TestSupport::emulatorSerial(0), TestSupport::emulatorSerial(1)}));
        QVERIFY2(fake.runningStandIns().isEmpty(), qPrintable(fake.runningStandIns().join(QStringLiteral("; "))));
        QTRY_COMPARE(TestSupport::zombieChildCount(), 0);
    }

    // A phone whose emulator ignores the console's kill is still ended, by the stop's own
    // terminate step, within the wait.
    void quitEndsAPhoneThatIgnoresTheConsole() {
        FakeSdk fake;
        QVERIFY(fake.isValid());
        QVERIFY(fake.createPhone(QStringLiteral("Stubborn")));
        fake.setBootDelay(0.2);
        fake.setIgnoresKill(QStringLiteral("Stubborn"));
        VelmoraApp app([] { return true; });
        QSignalSpy finished(&app, &VelmoraApp::finished);
        app.openMainWindow();
        app.store()->start(QStringLiteral("Stubborn"), StartOptions{});
        EmulatorProcess *runner = app.store()->runner(QStringLiteral("Stubborn"));
        QVERIFY(waitFor([&] { return isRunning(runner); }, 20000));
        QuitGuardTesting::setNextAnswer(QuitGuard::Answer::Quit);
        app.requestQuit();
        QVERIFY(waitFor([&] { return finished.count() == 1; }, 25000));
        QCOMPARE(runner->state(), EmulatorProcess::State::Stopped);
        QVERIFY(fake.runningStandIns().isEmpty());
    }

    void secondCopyAsksTheFirstToComeForward() {
        TestSupport::Sandbox box;
        const QString folder = box.data() + QStringLiteral("/Velmora");
        {
            SingleInstance first(folder);
            QVERIFY(first.claim());
            first.listen();
            QSignalSpy shown(&first, &SingleInstance::showRequested);
            SingleInstance second(folder);
            QVERIFY(!second.claim());
            QVERIFY(second.askRunningCopyToShow(3000));
            QVERIFY(shown.wait(3000));
            QCOMPARE(shown.count(), 1);
        }
        // Once the first copy has gone, the next one runs.
        SingleInstance third(folder);
        QVERIFY(third.claim());
    }

    // The app answers later copies once its window has been painted: not before, so the
    // window comes first, and without fail after that.
    void laterCopiesAreAnsweredOnceTheWindowIsPainted() {
        TestSupport::Sandbox box;
        const QString folder = box.data() + QStringLiteral("/Velmora");
        SingleInstance first(folder);
        QVERIFY(first.claim());
        QWidget window;
        window.resize(200, 100);
        first.listenOnceShown(&window, 60000);
        SingleInstance second(folder);
        QCoreApplication::processEvents();
        QVERIFY(!first.isListening());
        QVERIFY(!second.askRunningCopyToShow(200));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        window.show();
        QTRY_VERIFY(first.isListening());
        QVERIFY(second.askRunningCopyToShow(3000));
        QVERIFY(shown.wait(3000));

        // A window that is never painted: answered after the longest wait.
        TestSupport::Sandbox other;
        SingleInstance hidden(other.data() + QStringLiteral("/Velmora"));
        QVERIFY(hidden.claim());
        QWidget never;
        hidden.listenOnceShown(&never, 100);
        QVERIFY(!hidden.isListening());
        QTRY_VERIFY(hidden.isListening());
        SingleInstance asking(other.data() + QStringLiteral("/Velmora"));
        QSignalSpy hiddenShown(&hidden, &SingleInstance::showRequested);
        QVERIFY(asking.askRunningCopyToShow(3000));
        QVERIFY(hiddenShown.wait(3000));
    }

    // The lock belongs to the copy alone: a program it started and that runs on after it
    // (an emulator) does not keep the next copy from starting.
    void theLockEndsWithTheCopyNotWithWhatItStarted() {
        TestSupport::Sandbox box;
        const QString folder = box.data() + QStringLiteral("/Velmora");
        QProcess child;
        {
            SingleInstance first(folder);
            QVERIFY(first.claim());
            child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
            QVERIFY(child.waitForStarted(5000));
            SingleInstance second(folder);
            QVERIFY(!second.claim());
        }
        QCOMPARE(child.state(), QProcess::Running);
        SingleInstance next(folder);
        QVERIFY(next.claim());
        child.kill();
        child.waitForFinished(5000);
    }

    // A lock left by a copy that crashed does not keep the app from starting; neither does
    // a folder whose path is too long for a socket address.
    void staleLockAndLongFolder() {
        TestSupport::Sandbox box;
        const QString folder = box.data() + QStringLiteral("/Velmora");
        QDir().mkpath(folder);
        {
            // A child takes the lock and dies without removing it.
            QProcess holder;
            holder.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"), QStringLiteral("import os,sys\n"
                                                               "open(sys.argv[1],'w').write('%d\\nvelmora\\n%s\\n' % (os.getpid(), sys.argv[2]))\n"),
                          folder + QStringLiteral("/velmora.lock"), QSysInfo::machineHostName()});
            QVERIFY(holder.waitForFinished(10000));
        }
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/velmora.lock")));
        SingleInstance after(folder);
        QVERIFY(after.claim());
        // The dead copy's longer text is gone: the file names only the copy holding it now.
        QFile lockFile(folder + QStringLiteral("/velmora.lock"));
        QVERIFY(lockFile.open(QIODevice::ReadOnly));
        QCOMPARE(lockFile.readAll(), QByteArray::number(QCoreApplication::applicationPid()) + '\n');

        const QString longFolder = box.data() + QLatin1Char('/') + QString(120, QLatin1Char('x'));
        SingleInstance first(longFolder);
        QVERIFY(first.claim());
        first.listen();
        QVERIFY(!first.serverName().startsWith(longFolder));
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        SingleInstance second(longFolder);
        QVERIFY(!second.claim());
        QVERIFY(second.askRunningCopyToShow(3000));
        QVERIFY(shown.wait(3000));
    }

    // The real program: a second start ends at once, opening no window, while the first runs on.
    void secondStartOfTheProgramOpensNoWindow() {
#if defined(Q_OS_MACOS)
        QSKIP("The app finds its folder through macOS, which ignores the test's HOME: "
              "started from a test it would use the user's real Application Support folder.");
#else
        TestSupport::Sandbox box;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(VELMORA_APP_BINARY), {});
        QVERIFY(first.waitForStarted(5000));
        const QString folder = box.data() + QStringLiteral("/Velmora");
        QVERIFY(waitFor([&] { return someCopyListens(folder); }, 20000));
        QVERIFY(QFileInfo::exists(SingleInstance(folder).lockPath()));

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VELMORA_APP_BINARY), {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        // A copy ended by a signal leaves its socket file behind, maybe outside the sandbox.
        for (const QString &name : SingleInstance(folder).serverNames())
            QFile::remove(name);
#endif
    }

    // A lock file that cannot be opened, refused the way a read-only disk or another
    // user's file refuses it: the other lock still keeps a second copy out, a file left in
    // the way is explained, and the next copy runs once the first has gone.
    void oneCopyWhenALockCannotBeOpened_data() {
        QTest::addColumn<bool>("refuseFolder");
        QTest::addColumn<bool>("refuseRuntime");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("fileLeft");
        QTest::newRow("read-only folder") << true << false << EROFS << false;
        QTest::newRow("lock file of another user") << true << false << EACCES << true;
        QTest::newRow("runtime folder refused") << false << true << EACCES << false;
    }
    void oneCopyWhenALockCannotBeOpened() {
        QFETCH(bool, refuseFolder);
        QFETCH(bool, refuseRuntime);
        QFETCH(int, error);
        QFETCH(bool, fileLeft);
        TestSupport::Sandbox box;
        const QString folder = box.data() + QStringLiteral("/Velmora");
        QVERIFY(QDir().mkpath(folder));
        const SingleInstance names(folder);
        if (fileLeft) {
            QFile left(names.lockPath());
            QVERIFY(left.open(QIODevice::WriteOnly));
        }
        QList<QByteArray> refused;
        if (refuseFolder)
            refused << QFile::encodeName(names.lockPath());
        if (refuseRuntime)
            refused << QFile::encodeName(names.runtimeLockPath());
        QStringList asked;
        SingleInstanceTesting::setOpen([&](const char *path, int flags, mode_t mode) {
            asked << QFile::decodeName(path);
            if (refused.contains(QByteArray(path))) {
                errno = error;
                return -1;
            }
            return ::open(path, flags, mode);
        });
        const auto restore = qScopeGuard([] { SingleInstanceTesting::setOpen({}); });
        {
            SingleInstance first(folder);
            QVERIFY(first.claim());
            first.listen();
            QVERIFY(first.isListening());
            if (fileLeft) {
                QVERIFY2(first.notice().startsWith(QStringLiteral("Velmora cannot use its lock file %1: ").arg(names.lockPath())),
                         qPrintable(first.notice()));
                QVERIFY2(first.notice().endsWith(QStringLiteral("Only one copy of Velmora runs all the same; deleting "
                                                                "that file ends this message.")),
                         qPrintable(first.notice()));
            } else {
                QCOMPARE(first.notice(), QString());
            }
            QSignalSpy shown(&first, &SingleInstance::showRequested);
            SingleInstance second(folder);
            QVERIFY(!second.claim());
            QVERIFY(second.askRunningCopyToShow(10000));
            QVERIFY(shown.wait(10000));
        }
        QVERIFY(asked.contains(names.lockPath()));
        QVERIFY(asked.contains(names.runtimeLockPath()));
        SingleInstance third(folder);
        QVERIFY(third.claim());
    }

    // The real program as another user than the one who owns its folder (as after a start
    // with sudo): the folder is read-only to it and the lock file there is not its own.
    // The first copy starts and explains, a second one opens no window.
    void startsBesideAnotherUsersLockFile() {
#if defined(Q_OS_MACOS)
        QSKIP("The app finds its folder through macOS, which ignores the test's HOME.");
#else
        if (::geteuid() != 0)
            QSKIP("Needs root, to start the app as another user; the lock's seam covers this otherwise.");
        const struct passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("This system has no user nobody.");
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        // Under the temporary folder, whose parents others may pass through.
        QTemporaryDir root(QDir::tempPath() + QStringLiteral("/velmora-nobody-XXXXXX"));
        QVERIFY(root.isValid());
        const QString data = root.path() + QStringLiteral("/data");
        const QString folder = data + QStringLiteral("/Velmora");
        const QString own = root.path() + QStringLiteral("/own");
        for (const QString &path : {folder, own + QStringLiteral("/home"), own + QStringLiteral("/tmp")})
            QVERIFY(QDir().mkpath(path));
        const QString lock = folder + QStringLiteral("/velmora.lock");
        {
            QFile left(lock);
            QVERIFY(left.open(QIODevice::WriteOnly));
            QVERIFY(left.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        QVERIFY(::chown(QFile::encodeName(own).constData(), uid, gid) == 0);
        for (const QString &sub : {QStringLiteral("/home"), QStringLiteral("/tmp")})
            QVERIFY(::chown(QFile::encodeName(own + sub).constData(), uid, gid) == 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), own + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), own + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), own + QStringLiteral("/home"));
        env.insert(QStringLiteral("TMPDIR"), own + QStringLiteral("/tmp"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // setpriv changes the user before the app starts; a change made in the forked child
        // of this many-threaded test program could hang there.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("This system has no setpriv, to start the app as another user.");
#if defined(__SANITIZE_ADDRESS__)
        {
            // The sanitizers read their options and threads from /proc/self, which some
            // sandboxes close to another user; the copy would then end with their error.
            QProcess probe;
            probe.start(setpriv, {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                                  QStringLiteral("--clear-groups"), QStringLiteral("/bin/cat"), QStringLiteral("/proc/self/status")});
            if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
                QSKIP("Under the sanitizers, and this system closes /proc/self to another user.");
        }
#endif
        auto asNobody = [&](QProcess &p) {
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(own);
            p.start(setpriv, {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                              QStringLiteral("--clear-groups"), QStringLiteral(VELMORA_APP_BINARY)});
        };
        QProcess first;
        asNobody(first);
        QVERIFY(first.waitForStarted(5000));
        // Where that user's copy listens, asked of the code: not in the folder it cannot write.
        const QStringList sockets = SingleInstance::serverNames(folder, own + QStringLiteral("/tmp"), uid);
        const auto removeSockets = qScopeGuard([&] {
            for (const QString &name : sockets)
                QFile::remove(name);
        });
        const bool listening = waitFor([&] {
            return std::any_of(sockets.begin(), sockets.end(), [](const QString &name) { return QFileInfo::exists(name); });
        }, 20000);
        QByteArray said = first.readAllStandardError();
        QVERIFY2(listening, said.constData());
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        asNobody(second);
        QVERIFY(second.waitForFinished(20000));
        const QByteArray secondSaid = second.readAllStandardError();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, secondSaid.constData());
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        said += first.readAllStandardError();
        QVERIFY2(QString::fromLocal8Bit(said).contains(
                     QStringLiteral("Velmora cannot use its lock file %1: it belongs to another user (root), "
                                    "perhaps left by a start with sudo.").arg(lock)),
                 said.constData());
#endif
    }
};

QTEST_MAIN(AppTest)
#include "tst_app.moc"
