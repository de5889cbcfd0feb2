// The phone log view over a PhoneLog fed with threadtime text: the filters from its
// fields, pausing that loses no line, Clear, the dropped count, the crash mark, Save… and
// its place beside the emulator's output in the Logs window.

#include "LogsView.h"
#include "ObjectNames.h"
#include "PhoneLogModel.h"
#include "PhoneLogView.h"
#include "FakeSdk.h"
#include "UiFixture.h"
#include "ViewProbe.h"
#include "phones/EmulatorProcess.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"
#include "phonelog/PhoneLog.h"
#include "phones/PhoneStore.h"
#include "widgets/Style.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace TestSupport;

namespace {

// The one package name shared by the text from startProc, the package field and the commands to
// the fake phone. They have to agree, since the view picks out the app's lines by matching this
// name.
const QString kApp = QStringLiteral("com.example.app");

// Builds one threadtime line, with the pid standing in the thread column too. The pid is padded to
// five places and the tag to eight, so a line from pid 1 with tag T reads "    1     1 I T       :
// kept" after the time. The message is filled in last, so a percent sign with a digit is harmless
// there, but in a tag it would be taken for a place marker.
QString line(int pid, char level, const QString &tag, const QString &message) {
    return QStringLiteral("12-19 18:09:44.123 %1 %2 %3 %4: %5\n")
        .arg(pid, 5)
        .arg(pid, 5)
        .arg(QLatin1Char(level))
        .arg(tag, -8)
        .arg(message);
}

// The system's note that an app's process has begun, written by pid 520 and not by the app itself.
// For 4321 the message is "Start proc 4321:com.example.app/u0a123 for activity
// {com.example.app/.MainActivity}"; both %2 markers take the package. This line is what ties a pid
// to the package filter in the tests that feed text.
QString startProc(int pid) {
    return line(520, 'I', QStringLiteral("ActivityManager"),
                QStringLiteral("Start proc %1:%2/u0a123 for activity {%2/.MainActivity}").arg(pid).arg(kApp));
}

// Reads the rows through the model's display data, top to bottom, so a comparison covers the
// filters and the order at once.
QStringList messages(PhoneLogModel *model) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out.append(model->index(r, PhoneLogModel::Message).data().toString());
    return out;
}

// QLineEdit::setText does not emit editingFinished, which otherwise comes from Return or from
// losing the focus, so it is sent by hand. The tag and search fields are set without this helper.
void setField(QWidget *view, const char *name, const QString &text) {
    auto *field = find<QLineEdit>(view, name);
    field->setText(text);
    Q_EMIT field->editingFinished();
}

bool fakePhone(const FakeSdk &fake, const QStringList &words) {
    const ProcessResult r = await(ToolRunner::run(
        fake.adbPath(), QStringList{QStringLiteral("-s"), emulatorSerial(0), QStringLiteral("fake-phone")} + words,
        AndroidTools::environment(), 30.0));
    return r.status == 0 && !r.launchError;
}

} // namespace

// Qt Test runs each private slot as a test of its own. Every slot builds its own view and log, so
// the order they run in does not matter and one can be run alone.
class TestPhoneLogView final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filtersFromTheFields() {
        PhoneLogView view;
        PhoneLog *log = view.log();
        log->feed(startProc(4321) + line(4321, 'D', QStringLiteral("Net"), QStringLiteral("app debug")) +
                  line(4321, 'E', QStringLiteral("Db"), QStringLiteral("app error")) +
                  line(999, 'E', QStringLiteral("Other"), QStringLiteral("other error")));
        // This view is never shown, and a hidden view takes no rows by itself, so the probe has to
        // bring them in before anything is counted. The four rows are the start line and the three
        // lines after it.
        ViewProbe::takeNewRows(view);
        QCOMPARE(view.model()->rowCount(), 4);

        setField(&view, ObjectNames::logPackage, kApp);
        ViewProbe::takeNewRows(view);
        // The start line stays in the filtered view although pid 520 wrote it; mid(1) steps over
        // it. The line of pid 999 is gone.
        QCOMPARE(messages(view.model()).mid(1), (QStringList{QStringLiteral("app debug"), QStringLiteral("app error")}));
        // The app starts again with a new pid: its lines go on showing.
        log->feed(startProc(5555) + line(5555, 'I', QStringLiteral("Net"), QStringLiteral("after restart")));
        ViewProbe::takeNewRows(view);
        QCOMPARE(messages(view.model()).last(), QStringLiteral("after restart"));

        // The rank doubles as the index in the picker, so the picker's entries must stay in rank
        // order. With E chosen the debug and info rows go, while the package filter still holds
        // back "other error".
        find<QComboBox>(&view, ObjectNames::logLevel)->setCurrentIndex(levelRank('E'));
        ViewProbe::takeNewRows(view);
        QCOMPARE(messages(view.model()), QStringList{QStringLiteral("app error")});

        find<QComboBox>(&view, ObjectNames::logLevel)->setCurrentIndex(levelRank('V'));
        // No editingFinished and no probe call here: the new text must take effect by itself, so
        // the result is polled for. "net" finds the tag Net whatever its case, and the rows tagged
        // ActivityManager and Db drop out.
        find<QLineEdit>(&view, ObjectNames::logTag)->setText(QStringLiteral("net"));
        QTRY_COMPARE(messages(view.model()), (QStringList{QStringLiteral("app debug"), QStringLiteral("after restart")}));
        // The filters add up: of the two rows the tag filter left, the search keeps the one whose
        // message holds the word, again ignoring case.
        find<QLineEdit>(&view, ObjectNames::logSearch)->setText(QStringLiteral("RESTART"));
        QTRY_COMPARE(messages(view.model()), QStringList{QStringLiteral("after restart")});
    }

    void refusesABadPackage() {
        PhoneLogView view;
        view.show();
        view.log()->feed(line(1, 'I', QStringLiteral("T"), QStringLiteral("kept")));
        setField(&view, ObjectNames::logPackage, QStringLiteral("com.app;reboot"));
        ViewProbe::takeNewRows(view);
        auto *error = find<QLabel>(&view, ObjectNames::logPackageError);
        // isVisible is false for any child of a hidden window, so the view had to be shown for
        // this check and the later one to mean anything. The refused name never reaches the log,
        // whose package stays empty, and the line fed before it stays in view.
        QVERIFY(error->isVisible());
        QVERIFY(error->text().contains(QLatin1String("is not a package name")));
        QVERIFY(view.log()->package().isEmpty());
        QCOMPARE(messages(view.model()), QStringList{QStringLiteral("kept")});
        setField(&view, ObjectNames::logPackage, QString());
        QVERIFY(!error->isVisible());
    }

    // Lines keep arriving into the log while the view is paused; resuming shows every one
    // of them, in order.
    void pauseLosesNothing() {
        PhoneLogView view;
        view.show();
        PhoneLog *log = view.log();
        log->feed(line(1, 'I', QStringLiteral("T"), QStringLiteral("m0")));
        ViewProbe::takeNewRows(view);
        auto *pause = find<QPushButton>(&view, ObjectNames::logPause);
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        QString text;
        for (int i = 1; i <= 3000; ++i)
            text += line(1, 'I', QStringLiteral("T"), QStringLiteral("m%1").arg(i));
        log->feed(text);
        ViewProbe::takeNewRows(view);
        // The probe asks for new rows and still gets none, so the pause itself holds the 3,000
        // lines back, not a timer that has yet to fire.
        QCOMPARE(view.model()->rowCount(), 1);
        QVERIFY(find<QLabel>(&view, ObjectNames::logCounts)->text().contains(QLatin1String("3,000 waiting")));
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        // One row from before the pause and 3,000 from during it. The loop below then checks each
        // message by its number, which would catch a line lost, doubled or out of place.
        QTRY_COMPARE(view.model()->rowCount(), 3001);
        const QStringList shown = messages(view.model());
        for (int i = 0; i <= 3000; ++i)
            QCOMPARE(shown.at(i), QStringLiteral("m%1").arg(i));
    }

    // A hidden view takes no rows while lines arrive, and all of them once it is shown.
    void aHiddenViewCatchesUp() {
        PhoneLogView view;
        view.log()->feed(line(1, 'I', QStringLiteral("T"), QStringLiteral("one")) +
                         line(1, 'I', QStringLiteral("T"), QStringLiteral("two")));
        // Two update intervals give a view that wrongly took rows while hidden the time to do so.
        // The probe is not used here, because it would bring the rows in itself.
        QTest::qWait(2 * PhoneLogView::kUpdateIntervalMs);
        QCOMPARE(view.model()->rowCount(), 0);
        view.show();
        QTRY_COMPARE(messages(view.model()), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    }

    void clearAndTheDroppedCount() {
        PhoneLogView view;
        PhoneLog *log = view.log();
        // With room for 10 lines, feeding m0 to m24 pushes out the 15 oldest and leaves m15 to
        // m24, which gives both the first row and the count in the label.
        log->setCapacity(10);
        QString text;
        for (int i = 0; i < 25; ++i)
            text += line(1, 'I', QStringLiteral("T"), QStringLiteral("m%1").arg(i));
        log->feed(text);
        ViewProbe::takeNewRows(view);
        QCOMPARE(view.model()->rowCount(), 10);
        QCOMPARE(messages(view.model()).first(), QStringLiteral("m15"));
        QVERIFY(find<QLabel>(&view, ObjectNames::logCounts)->text().contains(QLatin1String("15 oldest dropped")));
        // Clear empties the model within the click. The line fed next is then the sole row, so the
        // ten cleared ones do not come back with the next update.
        find<QPushButton>(&view, ObjectNames::logClear)->click();
        QCOMPARE(view.model()->rowCount(), 0);
        log->feed(line(1, 'I', QStringLiteral("T"), QStringLiteral("fresh")));
        ViewProbe::takeNewRows(view);
        QCOMPARE(messages(view.model()), QStringList{QStringLiteral("fresh")});
    }

    void marksACrash() {
        PhoneLogView view;
        // The crash mark follows the buffer a line came from: what stands after "beginning of
        // crash" is marked until "switch to main". Both app lines have level E and the same pid,
        // so neither of those can bring the mark about. The two divider lines make no rows of
        // their own.
        view.log()->feed(QStringLiteral("--------- beginning of crash\n") +
                         line(4321, 'E', QStringLiteral("AndroidRuntime"), QStringLiteral("FATAL EXCEPTION: main")) +
                         QStringLiteral("--------- switch to main\n") +
                         line(4321, 'E', QStringLiteral("App"), QStringLiteral("plain error")));
        ViewProbe::takeNewRows(view);
        PhoneLogModel *model = view.model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0, PhoneLogModel::Level).data().toString(), QStringLiteral("Crash"));
        QVERIFY(model->index(0, PhoneLogModel::Message).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(model->index(1, PhoneLogModel::Level).data().toString(), QStringLiteral("E"));
        QVERIFY(!model->index(1, PhoneLogModel::Message).data(Qt::FontRole).isValid());
        QCOMPARE(model->index(1, PhoneLogModel::Message).data(Qt::ForegroundRole).value<QColor>(),
                 Style::red(QApplication::palette()));
    }

    void savesTheShownLines() {
        QTemporaryDir dir;
        PhoneLogView view;
        const QString path = dir.filePath(QStringLiteral("saved.txt"));
        // Stands in for the file panel. The lambda holds path by reference, so path has to live as
        // long as the view may ask for it.
        view.setSaveChooser([&](QWidget *) { return path; });
        const QString kept = line(1, 'E', QStringLiteral("T"), QStringLiteral("kept"));
        view.log()->feed(kept + line(1, 'D', QStringLiteral("T"), QStringLiteral("hidden")));
        find<QComboBox>(&view, ObjectNames::logLevel)->setCurrentIndex(levelRank('E'));
        // Save is pressed straight after the level changes, in a view that was never shown and
        // with no probe call, so the file must follow the filter as it is set now. The saved text
        // equals the fed line to the byte, newline included.
        find<QPushButton>(&view, ObjectNames::logSave)->click();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), kept);
        QCOMPARE(find<QLabel>(&view, ObjectNames::logStatus)->text(), QStringLiteral("Saved 1 line to %1.").arg(path));
        // With every level shown both lines are saved, and the note counts them.
        find<QComboBox>(&view, ObjectNames::logLevel)->setCurrentIndex(levelRank('V'));
        find<QPushButton>(&view, ObjectNames::logSave)->click();
        QCOMPARE(find<QLabel>(&view, ObjectNames::logStatus)->text(), QStringLiteral("Saved 2 lines to %1.").arg(path));
        // Cancelling the panel saves nothing.
        QVERIFY(f.remove());
        // An empty path is how the chooser reports a cancel. The earlier file was removed first,
        // so a file found at that path afterwards could only come from this click.
        view.setSaveChooser([](QWidget *) { return QString(); });
        find<QPushButton>(&view, ObjectNames::logSave)->click();
        QVERIFY(!QFile::exists(path));
    }

    // Against the fake phone: the chosen app's crash shows in the filtered view, marked,
    // and ten seconds of pause lose none of the lines that came meanwhile.
    void followsTheFakePhone() {
        // The order of these objects matters: the view holds a pointer to the runner, and the
        // runner's process comes from the fake SDK, so they are destroyed view first, then runner,
        // then SDK.
        FakeSdk fake;
        QVERIFY(fake.isValid());
        QVERIFY(fake.createPhone(QStringLiteral("Pixel_7")));
        EmulatorProcess runner(QStringLiteral("Pixel_7"));
        runner.start(fake.emulatorPath(), emulatorPort(0), StartOptions{});
        QVERIFY(waitFor([&] { return runner.state() == EmulatorProcess::State::Running; }, 30000));
        PhoneLogView view;
        view.show();
        view.setRunner(&runner);
        QVERIFY(fakePhone(fake, {QStringLiteral("start-app"), kApp}));
        QVERIFY(fakePhone(fake, {QStringLiteral("start-app"), QStringLiteral("com.other.app")}));
        setField(&view, ObjectNames::logPackage, kApp);
        QTRY_VERIFY_WITH_TIMEOUT(view.log()->packagePids().contains(4321), 20000);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(fakePhone(fake, {QStringLiteral("crash-app"), kApp}));
        // The time is taken once the command has returned, so the reported figure leaves out most
        // of the tool's own run. It is printed for information and decides nothing.
        const qint64 sent = clock.elapsed();
        auto crashRows = [&] {
            int n = 0;
            for (int r = 0; r < view.model()->rowCount(); ++r)
                n += view.model()->index(r, PhoneLogModel::Level).data().toString() == QLatin1String("Crash");
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(crashRows() == 4, 20000);
        qInfo("The crash showed %lld ms after the fake phone wrote it.", qint64(clock.elapsed() - sent));
        QVERIFY(fakePhone(fake, {QStringLiteral("crash-app"), QStringLiteral("com.other.app")}));

        QVERIFY(fakePhone(fake, {QStringLiteral("start-app"), kApp}));
        // The app's second run, under its new pid.
        QTRY_COMPARE_WITH_TIMEOUT(messages(view.model()).count(QStringLiteral("Hello from com.example.app")), 2, 20000);
        // The row count and the messages are taken before the pause, so later checks can tell old
        // rows from new ones.
        const int before = view.model()->rowCount();
        const QStringList beforeRows = messages(view.model());
        find<QPushButton>(&view, ObjectNames::logPause)->click();
        for (int batch = 0; batch < 5; ++batch) {
            QVERIFY(fakePhone(fake, {QStringLiteral("log-many"), kApp, QStringLiteral("200"),
                                     QStringLiteral("batch%1").arg(batch)}));
            spin(2000);  // TestSupport's: runs the event loop meanwhile
        }
        QCOMPARE(view.model()->rowCount(), before);
        find<QPushButton>(&view, ObjectNames::logPause)->click();
        // Five batches of 200 lines arrive while paused. The old rows must still head the list
        // unchanged; in the rest, row 450 for example must read "batch2 50", as 450 / 200 is 2
        // with 50 left over.
        QTRY_COMPARE_WITH_TIMEOUT(view.model()->rowCount(), before + 1000, 20000);
        QCOMPARE(messages(view.model()).mid(0, before), beforeRows);
        const QStringList shown = messages(view.model()).mid(before);
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(shown.at(i), QStringLiteral("batch%1 %2").arg(i / 200).arg(i % 200));
        await(runner.stop());
        QVERIFY(!view.log()->isStreaming());
    }

    void sitsBesideTheEmulatorOutput() {
        UiMachine machine;
        PhoneStore store;
        QVERIFY(machine.listPhones(store, {QStringLiteral("Pixel_7")}));
        LogsView view(&store);
        view.show();
        auto *tabs = find<QTabWidget>(&view, ObjectNames::logsTabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Emulator output"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Phone log"));
        QCOMPARE(tabs->widget(1), view.phoneLogView());
        // The phone log is bound to the runner of the phone the window shows, yet nothing streams,
        // as that phone was never started.
        QCOMPARE(view.phoneLogView()->log()->runner(), view.shownRunner());
        QVERIFY(!view.phoneLogView()->log()->isStreaming());
    }
};

// Supplies main with a QApplication. The class with Q_OBJECT lives in this source file and not in
// a header, so its generated code has to be included below it.
QTEST_MAIN(TestPhoneLogView)
#include "tst_phonelogview.moc"
