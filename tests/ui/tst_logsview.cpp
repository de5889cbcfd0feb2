// The Logs window over a real PhoneStore: the empty state, the picker's case-sensitive
// order, which runner is shown before and after a pick, the live log that follows new
// lines, the runner's failure box and the store's error.

#include "LogsView.h"
#include "ObjectNames.h"
#include "PhoneStoreTesting.h"
#include "UiFixture.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "widgets/DetailsBox.h"
#include "widgets/LabelledPicker.h"
#include "widgets/LogBox.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace TestSupport;

namespace {

// Asks whether the widget would be visible if root were, so the answer depends on hiding between
// the two and not on whether the window itself is on the screen.
bool shown(QWidget *root, const char *name) {
    return find<QWidget>(root, name)->isVisibleTo(root);
}

QStringList pickerEntries(QWidget *view) {
    auto *picker = find<QComboBox>(view, ObjectNames::phonePicker);
    QStringList names;
    for (int i = 0; i < picker->count(); ++i)
        names.append(picker->itemText(i));
    return names;
}

QString stateLine(QWidget *view) {
    return find<QLabel>(view, ObjectNames::runnerState)->text();
}

// The plain text has one newline between lines and none at the end, so it can be compared with a
// runner's lines joined by newlines.
QString logText(QWidget *view) {
    return find<LogBox>(view, ObjectNames::runnerLog)->textView()->toPlainText();
}

// An emulator stand-in that prints one line per opened gate and, after the last,
// exits with the given status.
QString gatedEmulator(const UiMachine &m, const QString &tag, int lines, int status) {
    QString body = QStringLiteral("#!/bin/sh\n");
    for (int i = 1; i <= lines; ++i) {
        body += UiMachine::waitFor(m.gate(tag + QString::number(i)));
        body += QStringLiteral("echo '%1 line %2'\n").arg(tag).arg(i);
    }
    // Without this last gate the script would exit right after its final line, and a test could
    // not look at a runner that is still running.
    body += UiMachine::waitFor(m.gate(tag + QStringLiteral("end")));
    body += QStringLiteral("exit %1\n").arg(status);
    return TestSupport::writeScript(m.path(), tag + QStringLiteral("-emulator"), body);
}

const QString kNoOutput = QStringLiteral("No output yet. Start this phone to see the emulator's output.");

} // namespace

// Each test builds its own machine, store and view, in that order. The view works on a pointer to
// the store, and since locals are destroyed in reverse, it goes first.
class LogsViewTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutRunnersOnlyTheNoteShows() {
        UiMachine machine;
        PhoneStore store;
        LogsView view(&store);
        view.show();
        QCOMPARE(find<QLabel>(&view, ObjectNames::logsNote)->text(),
                 QStringLiteral("The emulator's own output. The emulator window and its sound are Google's."));
        QVERIFY(shown(&view, ObjectNames::noPhones));
        QCOMPARE(find<QLabel>(&view, ObjectNames::noPhones)->text(), QStringLiteral("No phones yet."));
        QVERIFY(!shown(&view, ObjectNames::phonePicker));
        QVERIFY(!shown(&view, ObjectNames::emulatorLogBody));
        QVERIFY(!shown(&view, ObjectNames::storeError));

        // A runner made later (by a listing) joins at the store's next change.
        QVERIFY(machine.listPhones(store, {QStringLiteral("Pixel")}));
        // The view takes up a store change on a later turn of the event loop, so the first check
        // retries. The checks after it do not need to, as the same update brings the entries and
        // hides the note.
        QTRY_VERIFY(shown(&view, ObjectNames::phonePicker));
        QVERIFY(!shown(&view, ObjectNames::noPhones));
        QCOMPARE(pickerEntries(&view), QStringList{QStringLiteral("Pixel")});
    }

    void pickerOrderAndTheShownRunner_data() {
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QStringList>("order");
        // Plain character order puts "B" (0x42) before "a" (0x61); an order that ignored case
        // would give a, B.
        QTest::newRow("upper before lower") << QStringList{"a", "B"} << QStringList{"B", "a"};
        // The character codes decide: "1" is 0x31, "P" 0x50, "_" 0x5F and "b" 0x62. Between the
        // two Pixel names it is "-" (0x2D) against "_" (0x5F), so "Pixel-9" comes first.
        QTest::newRow("digits, upper, underscore, lower")
            << QStringList{"pixel", "_x", "Pixel_9", "10", "Pixel-9", "b"}
            << QStringList{"10", "Pixel-9", "Pixel_9", "_x", "b", "pixel"};
    }
    void pickerOrderAndTheShownRunner() {
        QFETCH(QStringList, made);
        QFETCH(QStringList, order);
        UiMachine machine;
        PhoneStore store;
        // The phones exist before the view is made, so its constructor already fills the picker
        // and the checks below need no retry.
        QVERIFY(machine.listPhones(store, made));
        LogsView view(&store);
        view.show();
        QCOMPARE(pickerEntries(&view), order);
        // Before any pick the first phone in name order is shown, and the picker says so.
        QCOMPARE(find<QComboBox>(&view, ObjectNames::phonePicker)->currentIndex(), 0);
        QCOMPARE(view.selected(), order.first());
        QCOMPARE(view.shownRunner()->name(), order.first());
        QCOMPARE(stateLine(&view), QStringLiteral("State: Stopped"));
        QCOMPARE(logText(&view), kNoOutput);
        QVERIFY(!shown(&view, ObjectNames::runnerFailure));
        QCOMPARE(find<QComboBox>(&view, ObjectNames::phonePicker)->parentWidget()->width(), 300);

        auto *picker = find<QComboBox>(&view, ObjectNames::phonePicker);
        // Moving the index from code is not a pick: Qt emits activated only for a choice by the
        // user, so the test emits it itself. Each row has at least two names, so the last one
        // differs from the one shown before.
        picker->setCurrentIndex(order.size() - 1);
        Q_EMIT picker->activated(order.size() - 1);
        QCOMPARE(view.selected(), order.last());
        QCOMPARE(view.shownRunner()->name(), order.last());
    }

    // The picker names the shown phone; a phone made later joins the list without taking
    // the window over, even when it sorts first; the shown phone's deletion moves on to
    // the first one.
    void thePickerKeepsTheShownPhone() {
        UiMachine machine;
        PhoneStore store;
        QVERIFY(machine.listPhones(store, {QStringLiteral("Pixel")}));
        LogsView view(&store);
        view.show();
        auto *picker = find<QComboBox>(&view, ObjectNames::phonePicker);
        QCOMPARE(picker->currentText(), QStringLiteral("Pixel"));

        // Alpha sorts before Pixel, which moves from index 0 to 1. A view that kept the index and
        // not the name would now show Alpha.
        QVERIFY(machine.listPhones(store, {QStringLiteral("Pixel"), QStringLiteral("Alpha"), QStringLiteral("Zed")}));
        QTRY_COMPARE(pickerEntries(&view), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Pixel"), QStringLiteral("Zed")}));
        QCOMPARE(picker->currentText(), QStringLiteral("Pixel"));
        QCOMPARE(view.shownRunner()->name(), QStringLiteral("Pixel"));

        picker->setCurrentIndex(2);
        Q_EMIT picker->activated(2);
        QCOMPARE(view.shownRunner()->name(), QStringLiteral("Zed"));

        // The machine's list is changed before the deletion, so a listing made after it no longer
        // contains Zed.
        machine.setPhones({QStringLiteral("Alpha"), QStringLiteral("Pixel")});
        TestSupport::await(store.deletePhone(QStringLiteral("Zed")));
        QTRY_COMPARE(pickerEntries(&view), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Pixel")}));
        // The view goes to the first entry, not to the neighbour: Pixel stood next to Zed, but
        // Alpha is shown.
        QCOMPARE(picker->currentText(), QStringLiteral("Alpha"));
        QCOMPARE(view.shownRunner()->name(), QStringLiteral("Alpha"));
        QCOMPARE(find<QLabel>(&view, ObjectNames::runnerState)->text(), QStringLiteral("State: Stopped"));
    }

    // The picked runner's state, log and failure are shown, and its log follows new lines.
    void pickingSwitchesTheBodyAndItFollowsTheLog() {
        UiMachine machine;
        machine.setEmulator(true);
        machine.setAdb(true);
        PhoneStore store;
        QVERIFY(machine.listPhones(store, {QStringLiteral("B"), QStringLiteral("a")}));
        // The store hands out the runners and the test keeps only pointers, so the store has to
        // outlive them.
        EmulatorProcess *b = store.runner(QStringLiteral("B"));
        EmulatorProcess *a = store.runner(QStringLiteral("a"));
        const QString emuB = gatedEmulator(machine, QStringLiteral("B"), 1, 0);
        // 80 lines are enough to overflow the small log twice over, in two halves of 40. This
        // runner ends with status 3 and B with status 0.
        const QString emuA = gatedEmulator(machine, QStringLiteral("a"), 80, 3);
        b->start(emuB, 5554, StartOptions{});
        a->start(emuA, 5556, StartOptions{});

        LogsView view(&store);
        // A small fixed size, so that 40 lines do not fit and the scroll bar has a range to check.
        view.resize(640, 420);
        view.show();
        QTRY_COMPARE(stateLine(&view), QStringLiteral("State: Starting"));
        machine.open(QStringLiteral("B1"));
        // The log starts with the command line, followed by what the emulator prints, which is why
        // the two ends are checked separately.
        QTRY_VERIFY(logText(&view).endsWith(QStringLiteral("B line 1")));
        QVERIFY(logText(&view).startsWith(QStringLiteral("$ emulator -avd B -port 5554")));

        auto *picker = find<QComboBox>(&view, ObjectNames::phonePicker);
        picker->setCurrentIndex(1);
        Q_EMIT picker->activated(1);
        QCOMPARE(view.shownRunner(), a);
        QTRY_VERIFY(logText(&view).startsWith(QStringLiteral("$ emulator -avd a -port 5556")));
        // A pick replaces the text; nothing of the previous runner's log stays above the new one.
        QVERIFY(!logText(&view).contains(QStringLiteral("B line")));

        QScrollBar *bar = find<LogBox>(&view, ObjectNames::runnerLog)->textView()->verticalScrollBar();
        // All 40 gates are opened at once, but the script waits for them one after another, so the
        // lines still come in order.
        for (int i = 1; i <= 40; ++i)
            machine.open(QStringLiteral("a%1").arg(i));
        QTRY_VERIFY(logText(&view).endsWith(QStringLiteral("a line 40")));
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // Scrolls away from the end on purpose: the next new lines have to bring the view back
        // down.
        bar->setValue(0);
        for (int i = 41; i <= 80; ++i)
            machine.open(QStringLiteral("a%1").arg(i));
        QTRY_VERIFY(logText(&view).endsWith(QStringLiteral("a line 80")));
        QCOMPARE(bar->value(), bar->maximum());
        // The comparison of the full text shows that no line was lost, doubled or put out of order
        // over the two batches.
        QCOMPARE(logText(&view), a->lines().join(QLatin1Char('\n')));

        // B's failure (it ended while starting) is not shown while a is picked.
        machine.open(QStringLiteral("Bend"));
        // Waits on the runner and not on the view, because the view has nothing to show for a
        // phone that is not picked. Status 0 still counts as a failure here, since B ended before
        // it had started.
        QTRY_COMPARE(b->state(), EmulatorProcess::State::Stopped);
        QVERIFY(b->failure());
        QVERIFY(!shown(&view, ObjectNames::runnerFailure));
        machine.open(QStringLiteral("aend"));
        QTRY_VERIFY(shown(&view, ObjectNames::runnerFailure));
        // The box takes room from the log; the log's last lines stay in view.
        QTRY_VERIFY(bar->maximum() > 0);
        // The shorter log has a larger maximum, so a bar left at its old value would hide the last
        // lines. The new layout may take another turn of the event loop, hence the retry.
        QTRY_COMPARE(bar->value(), bar->maximum());
        auto *failure = find<DetailsBox>(&view, ObjectNames::runnerFailure);
        // The same sentence as the phone's row says.
        QCOMPARE(failure->summary(), QStringLiteral("a did not start cleanly."));
        QCOMPARE(failure->summary(), a->failureSummary());
        QCOMPARE(failure->details(), *a->failure());
        QVERIFY(!failure->isOpen());
        QCOMPARE(stateLine(&view), QStringLiteral("State: Stopped"));

        // Back to B: its state, its log and its own failure, collapsed again.
        failure->setOpen(true);
        picker->setCurrentIndex(0);
        Q_EMIT picker->activated(0);
        QCOMPARE(stateLine(&view), QStringLiteral("State: Stopped"));
        QVERIFY(logText(&view).endsWith(QStringLiteral("B line 1")));
        QVERIFY(shown(&view, ObjectNames::runnerFailure));
        QCOMPARE(failure->summary(), QStringLiteral("The emulator of B quit before it finished starting."));
        QCOMPARE(failure->details(), b->failureDetailText());
        QVERIFY(!failure->isOpen());
    }

    // A minimised Logs window reads none of the phone's new lines; restored, it shows them.
    void aMinimisedWindowCatchesUpWhenRestored() {
        UiMachine machine;
        machine.setEmulator(true);
        machine.setAdb(true);
        PhoneStore store;
        QVERIFY(machine.listPhones(store, {QStringLiteral("B")}));
        EmulatorProcess *b = store.runner(QStringLiteral("B"));
        b->start(gatedEmulator(machine, QStringLiteral("B"), 2, 0), 5554, StartOptions{});
        LogsView view(&store);
        view.show();
        machine.open(QStringLiteral("B1"));
        QTRY_VERIFY(logText(&view).endsWith(QStringLiteral("B line 1")));

        view.showMinimized();
        QTRY_VERIFY(view.isMinimized());
        machine.open(QStringLiteral("B2"));
        // Waits until the runner has the line, so that the only thing left to judge is whether the
        // view took it.
        QTRY_VERIFY(b->lines().last() == QLatin1String("B line 2"));
        // Gives a view that wrongly kept following the time to show the line; without the pause
        // the next check could pass only because it came too early.
        TestSupport::spin(200);
        QVERIFY(logText(&view).endsWith(QStringLiteral("B line 1")));

        view.showNormal();
        QTRY_VERIFY(logText(&view).endsWith(QStringLiteral("B line 2")));
        // Everything missed in the meantime is there, and the text already shown was not added a
        // second time.
        QCOMPARE(logText(&view), b->lines().join(QLatin1Char('\n')));
        machine.open(QStringLiteral("Bend"));
        QTRY_COMPARE(b->state(), EmulatorProcess::State::Stopped);
    }

    void theStoreErrorFollowsTheStore() {
        UiMachine machine;
        PhoneStore store;
        QVERIFY(machine.listPhones(store, {QStringLiteral("Pixel")}));
        LogsView view(&store);
        view.show();
        QVERIFY(!shown(&view, ObjectNames::storeError));
        // Puts an error into the store directly, so no listing has to fail for it.
        PhoneStoreTesting::showError(store, QStringLiteral("Could not list phones."), QStringLiteral("avdmanager said no"));
        QTRY_VERIFY(shown(&view, ObjectNames::storeError));
        auto *box = find<DetailsBox>(&view, ObjectNames::storeError);
        QCOMPARE(box->summary(), QStringLiteral("Could not list phones."));
        QCOMPARE(box->details(), QStringLiteral("avdmanager said no"));
        QVERIFY(!box->isOpen());
        // Nothing in this window dismisses it.
        for (QPushButton *button : view.findChildren<QPushButton *>())
            QVERIFY2(!button->isVisibleTo(&view), qPrintable(button->text()));
        // The box has no state of its own to clear: it goes away on the view's next update, once
        // the store has no error.
        store.clearError();
        QTRY_VERIFY(!shown(&view, ObjectNames::storeError));
    }

    void aBurstOfStoreChangesRendersOnce() {
        UiMachine machine;
        PhoneStore store;
        QStringList names;
        // The number is padded to two digits, giving phone00 to phone29, so the names also sort in
        // the order they are made.
        for (int i = 0; i < 30; ++i)
            names.append(QStringLiteral("phone%1").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(machine.listPhones(store, names));
        LogsView view(&store);
        view.show();
        QCOMPARE(pickerEntries(&view).size(), 30);
        // Thirty changes in one turn: nothing is drawn during the burst, and the one render
        // of the next turn shows the last of them.
        auto *box = find<DetailsBox>(&view, ObjectNames::storeError);
        // The loop never returns to the event loop, so an update the view has put off cannot run
        // until processEvents() is called below.
        for (int i = 0; i < 30; ++i)
            PhoneStoreTesting::showError(store, QStringLiteral("Failure %1").arg(i));
        QVERIFY(!shown(&view, ObjectNames::storeError));
        // A single pass and no retry: the update must already be waiting when the burst ends. It
        // then shows "Failure 29", the last of the messages numbered from 0.
        QCoreApplication::processEvents();
        QVERIFY(shown(&view, ObjectNames::storeError));
        QCOMPARE(box->summary(), QStringLiteral("Failure 29"));
    }
};

QTEST_MAIN(LogsViewTest)
#include "tst_logsview.moc"
