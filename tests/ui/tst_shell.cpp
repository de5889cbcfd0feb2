// The main window's frame: header, note, the tabs or the notice for a host without
// Apple silicon, the setup checks run on showing, and the single Logs window.

#include "ContentView.h"
#include "ObjectNames.h"
#include "LogsView.h"
#include "LogsWindowHost.h"
#include "MainWindow.h"
#include "PseudoTranslation.h"
#include "apps/ApkInstaller.h"
#include "UiFixture.h"
#include "phones/PhoneStore.h"
#include "setup/SetupController.h"
#include "widgets/Style.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {

QList<QWidget *> logsWindows() {
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("logsWindow"))
            found.append(w);
    }
    return found;
}

ContentView *makeContent(SetupController *setup) {
    auto *a = new QWidget;
    a->setObjectName(QStringLiteral("setupPage"));
    auto *b = new QWidget;
    b->setObjectName(QStringLiteral("phonesPage"));
    auto *c = new QWidget;
    c->setObjectName(QStringLiteral("appsPage"));
    return new ContentView(setup, a, b, c);
}

} // namespace

class ShellTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void processorAnswerChoosesTabsOrNotice_data() {
        QTest::addColumn<bool>("appleSilicon");
        QTest::newRow("64-bit ARM") << true;
        QTest::newRow("other processor") << false;
    }
    void processorAnswerChoosesTabsOrNotice() {
        QFETCH(bool, appleSilicon);
        UiMachine machine;
        SetupController setup([appleSilicon] { return appleSilicon; });
        PhoneStore store;
        LogsWindowHost logs(&store);
        std::unique_ptr<ContentView> content(makeContent(&setup));
        connect(content.get(), &ContentView::logsRequested, &logs, &LogsWindowHost::open);
        content->resize(780, 640);
        content->show();
        QCoreApplication::processEvents();

        auto *title = content->findChild<QLabel *>(ObjectNames::appTitle);
        QCOMPARE(title->text(), QStringLiteral("Velmora"));
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pointSizeF(), content->font().pointSizeF() * 17 / 13);
        auto *note = content->findChild<QLabel *>(ObjectNames::appNote);
        QCOMPARE(note->text(), QStringLiteral("This app only drives Google's own command line tools. The emulator opens in "
                                              "its own window, and that window and its sound belong to Google's Android "
                                              "Emulator, not to this app."));
        QVERIFY(note->isVisible());
        QCOMPARE(note->foregroundRole(), QPalette::PlaceholderText);

        auto *tabs = content->findChild<QTabWidget *>(ObjectNames::tabs);
        QWidget *notice = content->findChild<QWidget *>(ObjectNames::intelNotice);
        QCOMPARE(tabs->isVisible(), appleSilicon);
        QCOMPARE(notice->isVisible(), !appleSilicon);
        if (appleSilicon) {
            QCOMPARE(tabs->count(), 3);
            QCOMPARE(tabs->tabText(0), QStringLiteral("Setup"));
            QCOMPARE(tabs->tabText(1), QStringLiteral("Phones"));
            QCOMPARE(tabs->tabText(2), QStringLiteral("Apps"));
            for (int i = 0; i < 3; ++i)
                QVERIFY(tabs->tabIcon(i).isNull());
            QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("setupPage"));
        } else {
            QVERIFY(!content->findChild<QWidget *>(QStringLiteral("setupPage"))->isVisible());
            const QList<QLabel *> labels = notice->findChildren<QLabel *>();
            QCOMPARE(labels.size(), 2);
            QCOMPARE(labels[0]->text(), QStringLiteral("This Mac is not an Apple silicon Mac."));
            QVERIFY(labels[0]->font().bold());
            QCOMPARE(labels[1]->text(),
                     QStringLiteral("Velmora sets up the arm64 Android emulator, which needs an Apple silicon Mac (M1 or "
                                    "newer). Nothing can be installed or started on this Mac, so the app stops here."));
            QVERIFY(notice->width() >= content->width() - 32 - 1);
        }

        // "Logs" works in both cases.
        QTest::mouseClick(content->findChild<QPushButton *>(ObjectNames::logsButton), Qt::LeftButton);
        QCOMPARE(logsWindows().size(), 1);
        QVERIFY(logsWindows().first()->isVisible());
    }

    // The frame's words, the notice's included, reach a translator whole; the header is
    // the product's name alone.
    void frameTextsGoThroughTranslation() {
        UiMachine machine;
        PseudoTranslation translation;
        SetupController setup([] { return false; });
        std::unique_ptr<ContentView> content(makeContent(&setup));
        content->show();
        QCOMPARE(content->findChild<QLabel *>(ObjectNames::appTitle)->text(), QStringLiteral("Velmora"));
        QCOMPARE(content->findChild<QPushButton *>(ObjectNames::logsButton)->text(), QStringLiteral("[Logs]"));
        for (const char *name : {ObjectNames::appNote, ObjectNames::intelHeadline, ObjectNames::intelBody}) {
            const QString text = content->findChild<QLabel *>(name)->text();
            QVERIFY2(PseudoTranslation::isWhole(text), qPrintable(text));
        }
        auto *tabs = content->findChild<QTabWidget *>(ObjectNames::tabs);
        QCOMPARE((QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}),
                 (QStringList{"[Setup]", "[Phones]", "[Apps]"}));
    }

    void showingTheContentRunsTheSetupChecks() {
        UiMachine machine;
        machine.setAll(true, true, false, false, false, false);
        // Not Apple silicon, so no Setup tab is shown: the frame itself must refresh.
        SetupController setup([] { return false; });
        std::unique_ptr<ContentView> content(makeContent(&setup));
        QVERIFY(!setup.brewReady());
        content->show();
        QVERIFY(setup.brewReady());
        QVERIFY(setup.javaReady());
        QVERIFY(!setup.cmdlineReady());
    }

    void logsOpensOneWindowAndBringsItForward() {
        UiMachine machine;
        SetupController setup([] { return true; });
        PhoneStore store;
        LogsWindowHost logs(&store);
        std::unique_ptr<ContentView> content(makeContent(&setup));
        connect(content.get(), &ContentView::logsRequested, &logs, &LogsWindowHost::open);
        content->show();
        QVERIFY(logsWindows().isEmpty());  // closed at launch

        auto *button = content->findChild<QPushButton *>(ObjectNames::logsButton);
        QCOMPARE(button->text(), QStringLiteral("Logs"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(logsWindows().size(), 1);
        QPointer<QWidget> window = logsWindows().first();
        QCOMPARE(window->windowTitle(), QStringLiteral("Emulator Logs"));
        QCOMPARE(window->minimumSize(), QSize(640, 420));
        QVERIFY(window->isVisible());

        // Closed, it is gone; the next press makes a fresh one.
        window->close();
        QTRY_VERIFY(window.isNull());
        QVERIFY(logsWindows().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(logsWindows().size(), 1);
    }

    // The window as the app opens it: the Setup tab at once, each other tab made when it is
    // first opened, and then doing what showing it does (the Phones tab lists the phones).
    void theMainWindowMakesEachOtherTabWhenOpened() {
        UiMachine machine;
        SetupController setup([] { return true; });
        PhoneStore store;
        ApkInstaller installer;
        QSignalSpy storeChanges(&store, &PhoneStore::changed);
        std::unique_ptr<ContentView> content(makeMainWindow(&setup, &store, &installer));
        content->resize(780, 640);
        content->show();
        QCoreApplication::processEvents();
        auto *tabs = content->findChild<QTabWidget *>(ObjectNames::tabs);
        QVERIFY(tabs->isVisible());
        QCOMPARE(tabs->count(), 3);
        QVERIFY(content->findChild<QWidget *>(ObjectNames::setupView)->isVisible());
        QVERIFY(!content->findChild<QWidget *>(ObjectNames::phonesView));
        QVERIFY(!content->findChild<QWidget *>(QStringLiteral("appsView")));
        QCOMPARE(storeChanges.count(), 0);

        tabs->setCurrentIndex(1);
        auto *phones = content->findChild<QWidget *>(ObjectNames::phonesView);
        QVERIFY(phones && phones->isVisible());
        QCOMPARE(phones->size(), tabs->currentWidget()->size());
        QTRY_VERIFY(storeChanges.count() > 0);
        QVERIFY(!content->findChild<QWidget *>(QStringLiteral("appsView")));

        tabs->setCurrentIndex(2);
        auto *apps = content->findChild<QWidget *>(QStringLiteral("appsView"));
        QVERIFY(apps && apps->isVisible());
        tabs->setCurrentIndex(1);
        QCOMPARE(content->findChildren<QWidget *>(ObjectNames::phonesView).size(), 1);
    }

    // With setup complete the window opens on the Phones tab, and the Setup tab's "Go to
    // Phones" leads there; with a step left it opens on Setup.
    void theWindowOpensOnPhonesOnceSetupIsComplete_data() {
        QTest::addColumn<bool>("complete");
        QTest::newRow("complete") << true;
        QTest::newRow("the emulator missing") << false;
    }
    void theWindowOpensOnPhonesOnceSetupIsComplete() {
        QFETCH(bool, complete);
        UiMachine machine;
        machine.setAll(true, true, true, true, complete, complete);
        SetupController setup([] { return true; });
        PhoneStore store;
        ApkInstaller installer;
        std::unique_ptr<ContentView> content(makeMainWindow(&setup, &store, &installer));
        content->resize(780, 640);
        content->show();
        QCoreApplication::processEvents();
        auto *tabs = content->findChild<QTabWidget *>(ObjectNames::tabs);
        QCOMPARE(setup.phonesReady(), complete);
        QCOMPARE(tabs->currentIndex(), complete ? 1 : 0);
        tabs->setCurrentIndex(0);
        QCoreApplication::processEvents();
        auto *go = content->findChild<QPushButton *>(ObjectNames::goToPhonesButton);
        QTRY_COMPARE(go->isVisible(), complete);
        if (!complete)
            return;
        QTest::mouseClick(go, Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 1);
    }

    // At the window's default size the licence text scrolls inside its card and the accept
    // button is on screen.
    void theLicenceAcceptButtonIsInViewAtTheDefaultSize() {
        UiMachine machine;
        machine.setAll(true, true, true, false, false, false);
        SetupController setup([] { return true; });
        PhoneStore store;
        ApkInstaller installer;
        std::unique_ptr<ContentView> content(makeMainWindow(&setup, &store, &installer));
        content->resize(780, 640);
        content->show();
        QCoreApplication::processEvents();
        QString text;
        for (int i = 0; i < 80; ++i)
            text += QStringLiteral("1.%1 The SDK is licensed to you subject to the terms of this License Agreement.\n").arg(i);
        setup.setLicenseText(text);
        QTRY_VERIFY(content->findChild<QPushButton *>(ObjectNames::acceptLicensesButton));
        auto *accept = content->findChild<QPushButton *>(ObjectNames::acceptLicensesButton);
        QTRY_VERIFY2(accept->isVisible(), qPrintable(QStringLiteral("%1 %2 %3").arg(setup.cmdlineReady()).arg(setup.javaReady()).arg(setup.licensesAccepted())));
        auto *scroll = content->findChild<QScrollArea *>(ObjectNames::setupScroll);
        QTRY_VERIFY(scroll->viewport()->rect().contains(QRect(accept->mapTo(scroll->viewport(), QPoint(0, 0)), accept->size())));
        auto *licence = content->findChild<QPlainTextEdit *>(ObjectNames::licenseText);
        QVERIFY(licence->verticalScrollBar()->maximum() > 0);  // the text scrolls, not the card
    }

    void aMinimisedLogsWindowComesBack() {
        UiMachine machine;
        PhoneStore store;
        LogsWindowHost logs(&store);
        QWidget *window = logs.open();
        window->showMinimized();
        QWidget *again = logs.open();
        QCOMPARE(again, window);
        QVERIFY(!again->isMinimized());
        QVERIFY(again->isVisible());
    }
};

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
