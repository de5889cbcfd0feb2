// The Setup tab over a real SetupController whose flags come from file layouts: which
// rows, cards, buttons and texts it shows for each combination, what is enabled while a
// job or the licence fetch runs, and the licence card's round trip.

#include "ViewProbe.h"
#include "ObjectNames.h"
#include "PseudoTranslation.h"
#include "SetupView.h"
#include "UiFixture.h"
#include "process/JobRunner.h"
#include "sdk/SdkWriters.h"
#include "setup/SetupController.h"
#include "widgets/JobLogView.h"
#include "widgets/Spinner.h"
#include "widgets/StatusIcon.h"
#include "widgets/Style.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace TestSupport;

namespace {

// Hidden labels answer too, so a test that cares whether the text can be seen has to ask shown()
// as well.
QString text(QWidget *root, const char *name) {
    return find<QLabel>(root, name)->text();
}

// isVisibleTo looks only at the widgets between this one and root, so the answer does not depend
// on root itself being on screen.
bool shown(QWidget *root, const char *name) {
    return find<QWidget>(root, name)->isVisibleTo(root);
}

// For the parts the tab makes on first need (the licence text, the job's log): one not
// made yet is not shown.
bool shownOnceMade(QWidget *root, const char *name) {
    // findChild gives null when no child has that name, and the null test below turns that into
    // false. A misspelt name therefore also reads as not shown, so the tests pair a negative check
    // with a positive one where they can.
    const QWidget *w = root->findChild<QWidget *>(QString::fromLatin1(name));
    return w && w->isVisibleTo(root);
}

// isEnabled also counts the parents: a widget inside a disabled card reads as disabled even if
// nobody switched it off itself. It does not depend on visibility, so hidden buttons can be
// checked too.
bool enabled(QWidget *root, const char *name) {
    return find<QWidget>(root, name)->isEnabled();
}

bool iconOk(QWidget *root, const char *name) {
    return find<StatusIcon>(root, name)->isOk();
}

// The texts on show that did not reach a translator whole, the product's name aside.
QStringList textsNotTranslatedWhole(QWidget *root) {
    // Gathers candidates from three kinds of widget, then strikes out the acceptable ones. What is
    // left is the list of offending texts, so a failed comparison with an empty list prints them.
    QStringList texts;
    for (const QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisibleTo(root))
            texts << l->text();
    }
    for (const QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        if (b->isVisibleTo(root))
            texts << b->text();
    }
    // Unlike labels and buttons, icons are taken without a visibility test, so the accessible
    // names of icons on hidden cards have to be translated as well.
    for (const StatusIcon *icon : root->findChildren<StatusIcon *>())
        texts << icon->accessibleName();
    // Empty texts have nothing to translate, and the product's name is meant to stay the same in
    // every language. Anything else must be whole by PseudoTranslation's measure to be dropped
    // from the list.
    texts.removeIf([](const QString &t) {
        return t.isEmpty() || t == QLatin1String("Homebrew") || PseudoTranslation::isWhole(t);
    });
    return texts;
}

// Shared by the data rows and the newer tools test, so a change of wording in the view needs one
// change here. As a plain char pointer it goes into a QString column through Qt Test's own
// conversion from UTF-8.
const char *kEmulatorHint = "Runs sdkmanager for emulator, platform-tools and the SDK's own command line tools. "
                            "sdkmanager does not report the download size beforehand; expect several hundred MB.";

} // namespace

// Each test builds its own UiMachine first, then a SetupController, then the SetupView on it.
// Destruction runs the other way round, so the view goes before the controller it points to. The
// view redraws from the event loop, which is why a test either calls processEvents or polls with
// QTRY_ after changing something. Jobs are shell scripts held at a gate that the test opens, so
// the state in the middle of a job can be checked without racing it.
class SetupViewTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Values are streamed by position and must follow the order of the columns. The first six are
    // the machine's state, in the order setAll takes them; the other five are what the view should
    // show for it.
    void cardsFollowTheFlags_data() {
        QTest::addColumn<bool>("brew");
        QTest::addColumn<bool>("java");
        QTest::addColumn<bool>("tools");
        QTest::addColumn<bool>("licenses");
        QTest::addColumn<bool>("emulator");
        QTest::addColumn<bool>("adb");
        // From here on the columns are expectations. installEnabled is compared only in rows where
        // installShown is true, so its value in the "Installed" rows has no effect.
        QTest::addColumn<bool>("licenseCard");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("installShown");
        QTest::addColumn<bool>("installEnabled");

        QTest::newRow("everything there") << true << true << true << true << true << true << false
                                          << "2. Emulator" << "Installed" << false << false;
        // The steps are numbered as shown: the emulator is step 3 only below the licence card.
        QTest::newRow("nothing there") << false << false << false << false << false << false << false
                                       << "2. Emulator" << "Finish the requirements first." << true << false;
        // Java and the tools are there and only the licences are open: the one combination of
        // these that brings up the licence card, pushes the emulator to number 3 and keeps its
        // button visible but off.
        QTest::newRow("licences to accept") << true << true << true << false << false << false << true
                                            << "3. Emulator" << "Accept the SDK licenses first." << true << false;
        // The licences are open here too, but without Java the card stays away, so the emulator
        // keeps number 2 and its detail asks for the requirements, not for the licences.
        QTest::newRow("java missing, licences open") << true << false << true << false << false << false << false
                                                     << "2. Emulator" << "Finish the requirements first." << true << false;
        // Accepted licences do not make up for missing tools: the requirements are still what the
        // detail asks for, and the button stays off.
        QTest::newRow("tools missing, licences accepted") << true << true << false << true << false << false << false
                                                          << "2. Emulator" << "Finish the requirements first." << true << false;
        // Java, tools and licences together switch the button on, and the detail changes from a
        // reason for waiting to what the install will do.
        QTest::newRow("ready to install") << true << true << true << true << false << false << false
                                          << "2. Emulator" << kEmulatorHint << true << true;
        // The step counts as installed only with both the emulator and adb. With one of them
        // missing, here adb and in the next row the emulator, the full install is offered again.
        QTest::newRow("emulator without adb") << true << true << true << true << true << false << false
                                              << "2. Emulator" << kEmulatorHint << true << true;
        QTest::newRow("adb without emulator") << true << true << true << true << false << true << false
                                              << "2. Emulator" << kEmulatorHint << true << true;
        // "Installed" wins over a missing requirement: with the emulator and adb in place the step
        // does not ask for Java, although the Java row still shows it as missing.
        QTest::newRow("installed but java gone") << true << false << true << true << true << true << false
                                                 << "2. Emulator" << "Installed" << false << false;
        // Homebrew is no condition for the licence card: Java and the tools are enough, wherever
        // they came from. The row also shows that the card and an installed emulator can appear
        // together, as "3. Emulator" with "Installed".
        QTest::newRow("no homebrew, rest there") << false << true << true << false << true << true << true
                                                 << "3. Emulator" << "Installed" << false << false;
    }
    // Lays out the files for one row, shows the view once and compares the cards from top to
    // bottom. No job is started, so the message and the job log must be absent at the end.
    void cardsFollowTheFlags() {
        QFETCH(bool, brew);
        QFETCH(bool, java);
        QFETCH(bool, tools);
        QFETCH(bool, licenses);
        QFETCH(bool, emulator);
        QFETCH(bool, adb);
        QFETCH(bool, licenseCard);
        QFETCH(QString, headline);
        QFETCH(QString, detail);
        QFETCH(bool, installShown);
        QFETCH(bool, installEnabled);

        UiMachine machine;
        machine.setAll(brew, java, tools, licenses, emulator, adb);
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.resize(760, 900);
        view.show();  // showing the tab runs the checks
        // Lets the redraw queued by the checks happen; before this the widgets may still show
        // their initial state.
        QCoreApplication::processEvents();

        QCOMPARE(iconOk(&view, ObjectNames::brewIcon), brew);
        QCOMPARE(text(&view, ObjectNames::brewDetail),
                 brew ? QStringLiteral("Found") : QStringLiteral("Not found. This app never installs Homebrew itself."));
        // The button is there exactly when Homebrew is missing. The next check holds in every row,
        // also while the button is hidden, because opening a web page depends on none of the
        // flags.
        QCOMPARE(shown(&view, ObjectNames::brewButton), !brew);
        QVERIFY(enabled(&view, ObjectNames::brewButton));

        QCOMPARE(iconOk(&view, ObjectNames::javaIcon), java);
        QCOMPARE(text(&view, ObjectNames::javaDetail),
                 java ? QStringLiteral("Found")
                      : QStringLiteral("Needed by sdkmanager and avdmanager. Installs with: brew install openjdk@17"));
        QCOMPARE(shown(&view, ObjectNames::javaButton), !java);
        // Java is installed through Homebrew, so the button follows brew and not java. In "nothing
        // there" it is shown but off; in "java missing, licences open" it is shown and on.
        QCOMPARE(enabled(&view, ObjectNames::javaButton), brew);

        QCOMPARE(iconOk(&view, ObjectNames::toolsIcon), tools);
        QCOMPARE(text(&view, ObjectNames::toolsDetail),
                 tools ? QStringLiteral("Found sdkmanager and avdmanager")
                       : QStringLiteral("Installs with: brew install --cask android-commandlinetools"));
        QCOMPARE(shown(&view, ObjectNames::toolsButton), !tools);
        QCOMPARE(enabled(&view, ObjectNames::toolsButton), brew);

        QCOMPARE(shown(&view, ObjectNames::licenseCard), licenseCard);
        // The card's inner parts are checked only when the card is expected. It must start at the
        // fetch row: button ready, no spinner, no licence text yet.
        if (licenseCard) {
            QVERIFY(shown(&view, ObjectNames::showLicenseButton));
            QVERIFY(enabled(&view, ObjectNames::showLicenseButton));
            QVERIFY(!shown(&view, ObjectNames::licenseSpinner));
            QVERIFY(!shownOnceMade(&view, ObjectNames::licenseText));
        }

        QCOMPARE(text(&view, ObjectNames::emulatorHeadline), headline);
        QCOMPARE(text(&view, ObjectNames::emulatorDetail), detail);
        QCOMPARE(iconOk(&view, ObjectNames::emulatorIcon), emulator && adb);
        QCOMPARE(shown(&view, ObjectNames::emulatorButton), installShown);
        // With the emulator installed the button is hidden and its enabled state means nothing to
        // the user, so it is left out.
        if (installShown)
            QCOMPARE(enabled(&view, ObjectNames::emulatorButton), installEnabled);

        QVERIFY(!shown(&view, ObjectNames::setupMessage));
        // The log is made on first need, hence shownOnceMade: with no job run so far it may not
        // exist at all.
        QVERIFY(!shownOnceMade(&view, ObjectNames::jobLogView));
        QCOMPARE(text(&view, ObjectNames::sdkFolder), QStringLiteral("SDK folder in use: ") + machine.sdk());
    }

    // With command line tools that accept the licences while they install, there is no
    // licence step: the requirements card says why, and the emulator can be installed.
    void newerToolsNeedNoLicenceStep() {
        UiMachine machine;
        machine.setAll(true, true, true, false, false, false);
        // The licences are still not accepted on this machine. Only the revision differs from the
        // "licences to accept" row, so it alone must make the licence step disappear.
        machine.setToolsRevision(QStringLiteral("23.0"));
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.resize(760, 900);
        view.show();
        QCoreApplication::processEvents();

        QVERIFY(shown(&view, ObjectNames::toolsLicenseNote));
        QCOMPARE(text(&view, ObjectNames::toolsLicenseNote),
                 QStringLiteral("These command line tools accept the Android SDK licenses during each install, so there "
                                "is no separate step for them."));
        // Checks the place as well as the text: the note has to sit directly in the requirements
        // card, since the licence card it replaces is hidden.
        QCOMPARE(find<QWidget>(&view, ObjectNames::toolsLicenseNote)->parentWidget()->objectName(), QLatin1String(ObjectNames::requirementsCard));
        QVERIFY(!shown(&view, ObjectNames::licenseCard));
        QCOMPARE(text(&view, ObjectNames::emulatorHeadline), QStringLiteral("2. Emulator"));
        QCOMPARE(text(&view, ObjectNames::emulatorDetail), QString::fromUtf8(kEmulatorHint));
        QVERIFY(shown(&view, ObjectNames::emulatorButton));
        QVERIFY(enabled(&view, ObjectNames::emulatorButton));

        // Older tools in their place bring the licence step back and the note goes.
        machine.setToolsRevision(QStringLiteral("16.0"));
        // Changing the files is not noticed by itself; refresh() runs the checks again and
        // processEvents then lets the view draw the result.
        setup.refresh();
        QCoreApplication::processEvents();
        QVERIFY(!shown(&view, ObjectNames::toolsLicenseNote));
        QVERIFY(shown(&view, ObjectNames::licenseCard));
        QCOMPARE(text(&view, ObjectNames::emulatorHeadline), QStringLiteral("3. Emulator"));
        // The licences were never accepted, so with the step back the emulator button has to wait
        // for them again.
        QVERIFY(!enabled(&view, ObjectNames::emulatorButton));

        // Without the command line tools the note has nothing to speak of.
        machine.setToolsRevision(QStringLiteral("23.0"));
        // The revision goes back to the newer one first, so that the note is missing because of
        // the absent tools and not because of the older revision set above.
        machine.setTools(false);
        setup.refresh();
        QCoreApplication::processEvents();
        QVERIFY(!shown(&view, ObjectNames::toolsLicenseNote));
    }

    // While a new phone's system image installs, the steps that would write the SDK
    // folder too wait, and a line says what runs.
    void anotherSdkWriterHoldsTheSteps() {
        UiMachine machine;
        machine.setAll(true, true, true, true, false, false);
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.show();
        QCoreApplication::processEvents();
        // The starting point: everything needed is there and the button is on, so a disabled
        // button further down can only come from the other job.
        QVERIFY(enabled(&view, ObjectNames::emulatorButton));
        QVERIFY(!shown(&view, ObjectNames::sdkWriterNote));

        JobRunner imageJob;
        // This job does not belong to the controller. Registering it with the shared SdkWriters is
        // the only link between the two, and so the way the view can learn of it.
        SdkWriters::instance().add(&imageJob);
        // The script does nothing but wait for the gate, which keeps the job running for as long
        // as the checks need.
        const QString gated = writeScript(machine.path(), QStringLiteral("slow-install"),
                                          QStringLiteral("#!/bin/sh\n") + UiMachine::waitFor(machine.gate(QStringLiteral("done"))));
        // The title given here comes back as the start of the note's text, so the two strings have
        // to be kept the same.
        auto task = imageJob.run(QStringLiteral("Installing Android 35 (API 35), Google Play"), gated, {});
        QTRY_VERIFY(shown(&view, ObjectNames::sdkWriterNote));
        QCOMPARE(text(&view, ObjectNames::sdkWriterNote), QStringLiteral("Installing Android 35 (API 35), Google Play for a new phone. "
                                                              "The steps here wait until it has finished."));
        QVERIFY(!enabled(&view, ObjectNames::emulatorButton));
        // The gate must be opened before the task is awaited; the other way round the script would
        // never end and the wait with it.
        machine.open(QStringLiteral("done"));
        TestSupport::await(std::move(task));
        // Nobody calls refresh() here: the end of the other job has to reach the view by itself,
        // take the note away and free the button.
        QTRY_VERIFY(!shown(&view, ObjectNames::sdkWriterNote));
        QVERIFY(enabled(&view, ObjectNames::emulatorButton));
    }

    void fixedTextsAndStyles() {
        UiMachine machine;
        machine.setAll(true, true, true, false, false, false);
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.show();
        QCoreApplication::processEvents();
        // Takes the text of every label, hidden ones included. The loop below therefore checks
        // that each text exists in the tab, not that it can be seen.
        const QStringList labels = [&] {
            QStringList all;
            for (QLabel *l : view.findChildren<QLabel *>())
                all.append(l->text());
            return all;
        }();
        // The text is passed on as the failure message too, so a failed run names the one that is
        // missing.
        for (const char *expected :
             {"1. Requirements",
              "Nothing is installed without you pressing its button. Installs run Homebrew and stream its output below.",
              "Homebrew", "Java (OpenJDK 17)", "Android command line tools", "2. SDK licenses",
              "Google requires you to accept the Android SDK licenses before anything can be installed. Read them first.",
              "Emulator and platform tools (adb)"})
            QVERIFY2(labels.contains(QString::fromLatin1(expected)), expected);
        QCOMPARE(find<QPushButton>(&view, ObjectNames::emulatorButton)->text(), QStringLiteral("Install the emulator"));
        QCOMPARE(find<QPushButton>(&view, ObjectNames::showLicenseButton)->text(), QStringLiteral("Show license text"));
        QVERIFY(find<QLabel>(&view, ObjectNames::emulatorHeadline)->font().bold());
        // Compared with the view's own font and not with a fixed size, so the check holds whatever
        // the system font is.
        QVERIFY(find<QLabel>(&view, ObjectNames::sdkFolder)->font().pointSizeF() < view.font().pointSizeF());
        QCOMPARE(find<QLabel>(&view, ObjectNames::sdkFolder)->foregroundRole(), QPalette::PlaceholderText);
        // Selectable (by mouse and keyboard) from the first pointer or focus on it.
        auto *folder = find<QLabel>(&view, ObjectNames::sdkFolder);
        QCOMPARE(folder->focusPolicy(), Qt::ClickFocus);
        // sendEvent delivers the event before it returns, so the flags can be compared right away
        // without a turn of the event loop.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(folder, &enter);
        QCOMPARE(folder->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }

    // While one job runs, every button that starts a job or the licence fetch is off;
    // "Get Homebrew" and "Hide" stay on.
    void aRunningJobDisablesTheOtherActions() {
        UiMachine machine;
        const QString blockingSdkManager = QStringLiteral("#!/bin/sh\necho 'Accepting'\n") +
                                           UiMachine::waitFor(machine.gate("accept")) + QStringLiteral("exit 0\n");
        // Homebrew is missing so that its button is on show during the job. The tools are first
        // left out and then put in by setTools, which gives them the blocking script.
        machine.setAll(false, true, false, false, false, false);
        machine.setTools(true, blockingSdkManager);
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.show();
        // The text is handed to the controller directly. A real fetch would run the same
        // sdkmanager and hang at the gate before the accept button ever appeared.
        setup.setLicenseText(QStringLiteral("License text"));
        QTRY_VERIFY(shownOnceMade(&view, ObjectNames::acceptLicensesButton));
        QVERIFY(enabled(&view, ObjectNames::acceptLicensesButton));

        QTest::mouseClick(find<QPushButton>(&view, ObjectNames::acceptLicensesButton), Qt::LeftButton);
        QTRY_VERIFY(setup.job()->isRunning());
        // Polled and not checked at once, because the view draws the start of the job a moment
        // after the job reports that it runs.
        QTRY_VERIFY(!enabled(&view, ObjectNames::acceptLicensesButton));
        QVERIFY(enabled(&view, ObjectNames::hideLicenseButton));
        QVERIFY(enabled(&view, ObjectNames::brewButton));
        QVERIFY(!enabled(&view, ObjectNames::emulatorButton));
        QVERIFY(shown(&view, ObjectNames::jobLogView));
        QCOMPARE(text(&view, ObjectNames::jobTitle), QStringLiteral("Accepting SDK licenses"));

        // Hiding the text while the job runs shows the fetch row, also disabled.
        QTest::mouseClick(find<QPushButton>(&view, ObjectNames::hideLicenseButton), Qt::LeftButton);
        QTRY_VERIFY(shown(&view, ObjectNames::showLicenseButton));
        // Hiding drops the text from the controller, not only from the screen, so showing it again
        // means a new fetch. That is why the fetch button must be off while the job runs.
        QVERIFY(!setup.licenseText());
        QVERIFY(!enabled(&view, ObjectNames::showLicenseButton));

        machine.open(QStringLiteral("accept"));
        // The script ends with status 0 but writes no licence files, so the licences stay open.
        // The card remains, and its button comes back on once the job is over.
        QTRY_VERIFY(!setup.job()->isRunning());
        QTRY_VERIFY(enabled(&view, ObjectNames::showLicenseButton));
    }

    void installJavaRunsAsAJobWithItsLog() {
        UiMachine machine;
        machine.setAll(true, false, false, false, false, false);
        // The fake brew prints its own arguments, which lets the test read the exact command from
        // the log. It then waits at the gate and fails with status 1.
        machine.setBrew(true, QStringLiteral("#!/bin/sh\necho \"brew $*\"\n") + UiMachine::waitFor(machine.gate("brew")) +
                                  QStringLiteral("exit 1\n"));
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.show();
        QTRY_VERIFY(enabled(&view, ObjectNames::javaButton));
        QTest::mouseClick(find<QPushButton>(&view, ObjectNames::javaButton), Qt::LeftButton);
        QTRY_VERIFY(!enabled(&view, ObjectNames::javaButton));
        // Homebrew is there, so this button was on before; the running Java install is what
        // switches it off.
        QVERIFY(!enabled(&view, ObjectNames::toolsButton));
        QTRY_VERIFY(shownOnceMade(&view, ObjectNames::logText));
        QTRY_VERIFY(find<QPlainTextEdit>(&view, ObjectNames::logText)->toPlainText().contains(QStringLiteral("brew install openjdk@17")));
        QVERIFY(shown(&view, ObjectNames::jobCancel));

        machine.open(QStringLiteral("brew"));
        // The failure is reported only after the job has ended, so the message also marks the
        // point from which the final state can be checked.
        QTRY_VERIFY(shown(&view, ObjectNames::setupMessage));
        QCOMPARE(text(&view, ObjectNames::setupMessage),
                 QStringLiteral("Installing Java (OpenJDK 17) failed: Homebrew exited with status 1."));
        QCOMPARE(find<QLabel>(&view, ObjectNames::setupMessage)->palette().color(QPalette::WindowText), Style::red(view.palette()));
        // After a failure the step can be tried again, there is nothing left to cancel, and "Done"
        // must not appear beside the error.
        QVERIFY(enabled(&view, ObjectNames::javaButton));
        QVERIFY(!shown(&view, ObjectNames::jobCancel));
        QVERIFY(!shown(&view, ObjectNames::jobDone));
    }

    // An install whose step the checks afterwards find installed says Done, and what; a
    // status 0 alone is not enough.
    void finishedInstallSaysDone_data() {
        // Both rows run the same script with the same exit status. Only what is on the disk
        // afterwards differs, and that must decide about the "Done" line.
        QTest::addColumn<bool>("javaThere");
        QTest::newRow("Java found afterwards") << true;
        QTest::newRow("status 0, Java still missing") << false;
    }
    void finishedInstallSaysDone() {
        QFETCH(bool, javaThere);
        UiMachine machine;
        machine.setAll(true, false, false, false, false, false);
        // The script only echoes and waits; it installs nothing. What the install would have left
        // behind is put there by the test.
        machine.setBrew(true, QStringLiteral("#!/bin/sh\necho \"brew $*\"\n") + UiMachine::waitFor(machine.gate("brew")) +
                                  QStringLiteral("exit 0\n"));
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.show();
        QTRY_VERIFY(enabled(&view, ObjectNames::javaButton));
        QTest::mouseClick(find<QPushButton>(&view, ObjectNames::javaButton), Qt::LeftButton);
        QTRY_VERIFY(shownOnceMade(&view, ObjectNames::logText));
        QVERIFY(!shown(&view, ObjectNames::jobDone));
        // Java has to be in place before the gate opens. The checks run when the job ends, and
        // would otherwise look too early and find it missing.
        machine.setJava(javaThere);
        machine.open(QStringLiteral("brew"));
        QTRY_VERIFY(!setup.job()->isRunning());
        QTRY_COMPARE(setup.javaReady(), javaThere);
        QTRY_VERIFY(!shown(&view, ObjectNames::jobCancel));  // the view has drawn the ended job
        // The wait above matters most for the second row: without it, a missing "Done" could just
        // mean that the view had not been redrawn yet.
        QTRY_COMPARE(shown(&view, ObjectNames::jobDone), javaThere);
        if (javaThere)
            QCOMPARE(text(&view, ObjectNames::jobDone), QStringLiteral("Done. Java (OpenJDK 17) is installed."));
    }

    // One script serves as sdkmanager for both reading and accepting. It takes the SDK folder from
    // the --sdk_root= argument, reads two answers and waits at the gate. If the second answer is y
    // it writes the two licence files; otherwise it prints the terms. The test goes fetch, hide,
    // fetch again, accept.
    void licenceTextFetchHideAndAccept() {
        UiMachine machine;
        // Reading says yes to reviewing and no to each licence; accepting says yes to all,
        // so the second answer tells the two apart.
        const QString sdkmanager =
            QStringLiteral("#!/bin/sh\nroot=\"${1#--sdk_root=}\"\nread first\nread second\n") + UiMachine::waitFor(machine.gate("fetch")) +
            QStringLiteral("if [ \"$second\" = y ]; then mkdir -p \"$root/licenses\"; : > \"$root/licenses/android-sdk-license\";"
                           " : > \"$root/licenses/android-sdk-arm-dbt-license\";"
                           " echo accepted; else echo 'Terms and Conditions'; echo 'Accept? (y/N): N'; fi\nexit 0\n");
        machine.setAll(true, true, false, false, false, false);
        // Replaces the absent tools with the script above; setAll alone has no parameter for a
        // script.
        machine.setTools(true, sdkmanager);
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.show();
        QTRY_VERIFY(shown(&view, ObjectNames::licenseCard));

        QTest::mouseClick(find<QPushButton>(&view, ObjectNames::showLicenseButton), Qt::LeftButton);
        // The gate is still closed, so the fetch cannot finish while the spinner and the disabled
        // button are being checked.
        QTRY_VERIFY(setup.licenseLoading());
        QTRY_VERIFY(shown(&view, ObjectNames::licenseSpinner));
        QVERIFY(!enabled(&view, ObjectNames::showLicenseButton));
        QVERIFY(find<Spinner>(&view, ObjectNames::licenseSpinner)->isSpinning());

        // Nothing closes the gate again, so the second fetch and the accept run further down go
        // straight through.
        machine.open(QStringLiteral("fetch"));
        QTRY_VERIFY(shownOnceMade(&view, ObjectNames::licenseText));
        // The script's two echo lines arrive as they were printed, but without the line break at
        // the very end.
        QCOMPARE(find<QPlainTextEdit>(&view, ObjectNames::licenseText)->toPlainText(),
                 QStringLiteral("Terms and Conditions\nAccept? (y/N): N"));
        QCOMPARE(find<QPlainTextEdit>(&view, ObjectNames::licenseText)->height(), 140);
        QVERIFY(!shown(&view, ObjectNames::showLicenseButton));
        QCOMPARE(find<QPushButton>(&view, ObjectNames::acceptLicensesButton)->text(), QStringLiteral("I accept these licenses"));

        QTest::mouseClick(find<QPushButton>(&view, ObjectNames::hideLicenseButton), Qt::LeftButton);
        QTRY_VERIFY(shown(&view, ObjectNames::showLicenseButton));
        QVERIFY(!shownOnceMade(&view, ObjectNames::licenseText));
        // Having read and hidden the text must not count as accepting it: only the accept button
        // may lead to the licence files.
        QVERIFY(!setup.licensesAccepted());

        QTest::mouseClick(find<QPushButton>(&view, ObjectNames::showLicenseButton), Qt::LeftButton);
        QTRY_VERIFY(shownOnceMade(&view, ObjectNames::licenseText));
        QTest::mouseClick(find<QPushButton>(&view, ObjectNames::acceptLicensesButton), Qt::LeftButton);
        // Accepting makes the script write the licence files. The checks after the job find them,
        // which removes the card, moves the emulator from 3 back to 2 and lets it be installed.
        QTRY_VERIFY(!shown(&view, ObjectNames::licenseCard));
        QVERIFY(setup.licensesAccepted());
        QCOMPARE(text(&view, ObjectNames::emulatorHeadline), QStringLiteral("2. Emulator"));
        QTRY_VERIFY(enabled(&view, ObjectNames::emulatorButton));
    }

    void getHomebrewOpensTheHomebrewPage() {
        UiMachine machine;
        machine.setAll(false, false, false, false, false, false);
        SetupController setup([] { return true; });
        SetupView view(&setup);
        QList<QUrl> opened;
        // Puts a recorder in the place of the real opener, so the test never starts a browser. It
        // is set before the click, and the list it fills outlives the calls.
        ViewProbe::setUrlOpener(view, [&](const QUrl &url) { opened.append(url); });
        view.show();
        QTest::mouseClick(find<QPushButton>(&view, ObjectNames::brewButton), Qt::LeftButton);
        // Comparing the whole list also proves that one click opens the page once. The click is
        // delivered synchronously, so there is nothing to wait for.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://brew.sh"))});
    }

    void showingTheTabRefreshesTheFlags() {
        UiMachine machine;
        machine.setAll(false, false, false, false, false, false);
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.show();
        QTRY_VERIFY(shown(&view, ObjectNames::brewButton));
        // Installed outside the app while the tab was away.
        view.hide();
        // The change is made while the tab is hidden and refresh() is never called, so only the
        // second show() can make the view notice it.
        machine.setBrew(true);
        view.show();
        QTRY_VERIFY(!shown(&view, ObjectNames::brewButton));
        QVERIFY(iconOk(&view, ObjectNames::brewIcon));
    }

    // Coming back to the window (after installing something in Terminal) checks again,
    // while the Setup tab is the one shown.
    void activatingTheWindowRefreshesTheFlags() {
        UiMachine machine;
        machine.setAll(false, false, false, false, false, false);
        SetupController setup([] { return true; });
        QWidget window;
        // The window owns the view and deletes it. The controller is declared before the window,
        // so it is still there when that happens.
        auto *view = new SetupView(&setup, &window);
        window.show();
        QTRY_VERIFY(shown(view, ObjectNames::brewButton));
        machine.setBrew(true);
        QCoreApplication::processEvents();
        QVERIFY(shown(view, ObjectNames::brewButton));  // nothing looks by itself
        QEvent activate(QEvent::WindowActivate);
        // The event goes to the window and not to the view, as it would in the real program; the
        // view has to pick it up from there.
        QCoreApplication::sendEvent(&window, &activate);
        QTRY_VERIFY(!shown(view, ObjectNames::brewButton));

        // With another tab in front, activation leaves the flags alone.
        view->hide();
        // Homebrew is taken away again, yet brewReady() must still say true below. The old value
        // is the proof that the hidden tab did not run the checks.
        machine.setBrew(false);
        QCoreApplication::sendEvent(&window, &activate);
        QCoreApplication::processEvents();
        QVERIFY(setup.brewReady());
    }

    // A Mac set up with Homebrew's command line tools only, the emulator and adb already in
    // the SDK folder: the emulator step is open again for the SDK's own copy of the tools.
    void homebrewToolsOnlyOfferTheSdksOwnCopy() {
        // The third flag leaves the SDK folder without its own tools, while the licences, the
        // emulator and adb are all there.
        UiMachine machine;
        machine.setAll(true, true, false, true, true, true);
        const QString share = machine.root() + QStringLiteral("/opt/homebrew/share/android-commandlinetools/cmdline-tools/latest/bin");
        // Writes both tools where Homebrew keeps its copy, below the machine's own root, so the
        // real Homebrew folder is not touched.
        writeScript(share, QStringLiteral("sdkmanager"), UiMachine::quietTool());
        writeScript(share, QStringLiteral("avdmanager"), UiMachine::quietTool());
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.resize(760, 900);
        view.show();
        QCoreApplication::processEvents();

        // Any copy of the tools satisfies the requirements row, but the emulator step wants the
        // one in the SDK folder. Its icon is therefore not ok although the emulator and adb are
        // present.
        QVERIFY(iconOk(&view, ObjectNames::toolsIcon));
        QVERIFY(!iconOk(&view, ObjectNames::emulatorIcon));
        QCOMPARE(text(&view, ObjectNames::emulatorTitle), QStringLiteral("Command line tools in the SDK folder"));
        QVERIFY(text(&view, ObjectNames::emulatorDetail).contains(QStringLiteral("Homebrew's copy cannot see the SDK's system images")));
        // The pointer is used again after the refresh at the end, so the test relies on the view
        // keeping this button and changing its text instead of making a new one.
        auto *button = find<QPushButton>(&view, ObjectNames::emulatorButton);
        QVERIFY(button->isVisibleTo(&view));
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Install them"));

        // Once the SDK has its own copy, the step reads as done.
        machine.setTools(true);
        setup.refresh();
        QTRY_VERIFY(iconOk(&view, ObjectNames::emulatorIcon));
        QCOMPARE(text(&view, ObjectNames::emulatorTitle), QStringLiteral("Emulator and platform tools (adb)"));
        QVERIFY(!button->isVisibleTo(&view));
    }

    void aRefusalShowsTheMessageInRed() {
        UiMachine machine;
        machine.setAll(false, false, false, false, false, false);
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.show();
        QVERIFY(!shown(&view, ObjectNames::setupMessage));
        // Calls the controller directly, because in this state the button is off and a click would
        // do nothing. The controller has to refuse by itself and give the missing tool as the
        // reason.
        TestSupport::await(setup.installEmulator());
        QTRY_VERIFY(shown(&view, ObjectNames::setupMessage));
        QCOMPARE(text(&view, ObjectNames::setupMessage), QStringLiteral("sdkmanager was not found."));
    }

    // Every text the tab shows reaches a translator as one whole text, in each state of
    // the cards: with a stand-in translation, each comes back wrapped once.
    void everyTextIsTranslatedWhole_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("nothing found, a refusal shown") << QStringLiteral("nothing");
        QTest::newRow("licence text shown") << QStringLiteral("licence");
        QTest::newRow("newer tools") << QStringLiteral("newer tools");
        QTest::newRow("SDK's own tools missing") << QStringLiteral("sdk tools");
        QTest::newRow("setup complete") << QStringLiteral("complete");
    }
    void everyTextIsTranslatedWhole() {
        QFETCH(QString, state);
        UiMachine machine;
        // complete feeds the last three flags of the default layout. "licence" and "newer tools"
        // thus start with the requirements met but licences, emulator and adb missing; "complete"
        // has everything.
        const bool complete = state == QLatin1String("complete");
        const bool sdkTools = state == QLatin1String("sdk tools");
        if (state == QLatin1String("nothing"))
            machine.setAll(false, false, false, false, false, false);
        else if (sdkTools)
            machine.setAll(true, true, false, true, true, true);
        else
            machine.setAll(true, true, true, complete, complete, complete);
        if (state == QLatin1String("newer tools"))
            machine.setToolsRevision(QStringLiteral("23.0"));
        if (sdkTools) {
            const QString share =
                machine.root() + QStringLiteral("/opt/homebrew/share/android-commandlinetools/cmdline-tools/latest/bin");
            writeScript(share, QStringLiteral("sdkmanager"), UiMachine::quietTool());
            writeScript(share, QStringLiteral("avdmanager"), UiMachine::quietTool());
        }
        // Has to exist before the controller and the view, so that texts set while they are being
        // built go through the translation as well.
        PseudoTranslation translation;
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.resize(760, 900);
        view.show();
        QCoreApplication::processEvents();
        if (state == QLatin1String("nothing"))
            TestSupport::await(setup.installEmulator());
        // The sample text lands in a text edit, which textsNotTranslatedWhole does not collect, so
        // it needs no translation.
        if (state == QLatin1String("licence"))
            setup.setLicenseText(QStringLiteral("License text"));
        QCoreApplication::processEvents();

        // These checks make sure that the intended state was really reached. Without them the last
        // comparison could pass simply because the special texts were not on show.
        if (state == QLatin1String("nothing"))
            QVERIFY(shown(&view, ObjectNames::setupMessage));
        if (state == QLatin1String("licence"))
            QVERIFY(shownOnceMade(&view, ObjectNames::acceptLicensesButton));
        if (state == QLatin1String("newer tools"))
            QVERIFY(shown(&view, ObjectNames::toolsLicenseNote));
        if (sdkTools)
            QCOMPARE(text(&view, ObjectNames::emulatorTitle), QStringLiteral("[Command line tools in the SDK folder]"));
        if (complete)
            QVERIFY(shown(&view, ObjectNames::setupDone));
        QCOMPARE(textsNotTranslatedWhole(&view), QStringList{});
    }

    void aBurstOfChangesRendersOnce() {
        UiMachine machine;
        SetupController setup([] { return true; });
        SetupView view(&setup);
        view.show();
        QCoreApplication::processEvents();
        // Taken after the first drawing is done, so that only redraws caused by the loop are
        // counted.
        const int before = ViewProbe::renderCount(view);
        for (int i = 0; i < 50; ++i)
            setup.refresh();
        // Still unchanged after 50 refreshes: a refresh only asks for a redraw. Processing events
        // between the calls would break this. The one turn of the event loop below then draws once
        // for all of them.
        QCOMPARE(ViewProbe::renderCount(view), before);
        QCoreApplication::processEvents();
        QCOMPARE(ViewProbe::renderCount(view), before + 1);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(SetupViewTest)
#include "tst_setupview.moc"
