// The shared views: the status icon's two marks, the failure box's disclosure, and the
// job log's visibility, bar, cancel button, incremental text and scrolling.

#include "ViewProbe.h"
#include "ObjectNames.h"
#include "PseudoTranslation.h"
#include "TestSupport.h"
#include "process/JobRunner.h"
#include "widgets/AppStyle.h"
#include "widgets/DetailsBox.h"
#include "widgets/JobLogView.h"
#include "widgets/LazyTab.h"
#include "widgets/LogBox.h"
#include "widgets/RoundedPanel.h"
#include "widgets/StatusIcon.h"
#include "widgets/Style.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

using namespace TestSupport;

namespace {

// QLabel keeps the text document of a selectable or focusable text in a child object.
bool textDocumentBehind(const QLabel *label) {
    const QList<QObject *> children = label->findChildren<QObject *>(Qt::FindDirectChildrenOnly);
    return std::any_of(children.begin(), children.end(), [](const QObject *o) {
        return qstrcmp(o->metaObject()->className(), "QWidgetTextControl") == 0;
    });
}

// A stand-in program that prints each step's printf format once the test creates the
// file "go<N>" next to it, so a test decides when the job produces what.
QString gatedScript(const QString &dir, const QStringList &steps) {
    QString body = QStringLiteral("#!/bin/sh\nd='%1'\n").arg(dir);
    body += QStringLiteral("wait_for() { while [ ! -e \"$d/$1\" ]; do sleep 0.02; done; }\n");
    for (int i = 0; i < steps.size(); ++i) {
        body += QStringLiteral("wait_for go%1\n").arg(i + 1);
        body += QStringLiteral("printf '%1'\n").arg(steps[i]);
    }
    return writeScript(dir, QStringLiteral("gated.sh"), body);
}

void go(const QString &dir, int step) {
    QFile f(dir + QStringLiteral("/go%1").arg(step));
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// The widget at this size, painted over a white ground.
QImage rendered(QWidget *w, QSize size) {
    w->resize(size);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    w->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    return img;
}

// The colour of the pixel at a fraction of the widget's size, painted offscreen.
QColor pixelAt(QWidget *w, qreal fx, qreal fy) {
    const QImage img = w->grab().toImage();
    return img.pixelColor(int(img.width() * fx), int(img.height() * fy));
}

bool isMonospaced(const QFont &f) {
    const QFontMetricsF fm(f);
    return qFuzzyCompare(fm.horizontalAdvance(QStringLiteral("iiii")), fm.horizontalAdvance(QStringLiteral("WWWW")));
}

// A shown window holding one JobLogView of the job, as a tab's column holds it.
struct JobLogHost {
    QWidget window;
    JobLogView *view;
    explicit JobLogHost(JobRunner *job, QSize size = QSize()) : view(new JobLogView(job)) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        if (size.isValid())
            window.resize(size);
        window.show();
    }
};

// Counts the showings it gets that are not the window system's own.
class ShowCounter : public QWidget {
public:
    int shows = 0;

protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        if (!event->spontaneous())
            ++shows;
    }
};

bool near(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

} // namespace

class WidgetsTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_tmp.emplace();
        QVERIFY(m_tmp->isValid());
        m_root.emplace(m_tmp->path() + QStringLiteral("/root"));
        m_home.emplace("HOME", m_tmp->path());
        m_data.emplace("XDG_DATA_HOME", m_tmp->path() + QStringLiteral("/data"));
    }
    void cleanup() {
        m_data.reset();
        m_home.reset();
        m_root.reset();
        m_tmp.reset();
    }

    void statusIconPaintsItsMark_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("found") << true << 1.0;
        QTest::newRow("missing") << false << 1.0;
        QTest::newRow("found, retina") << true << 2.0;
        QTest::newRow("missing, retina") << false << 2.0;
    }
    void statusIconPaintsItsMark() {
        QFETCH(bool, ok);
        QFETCH(qreal, dpr);
        StatusIcon icon(ok);
        icon.resize(icon.sizeHint());
        QVERIFY(icon.sizeHint().height() > QFontMetrics(icon.font()).height());
        QImage img(icon.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        icon.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        auto at = [&](qreal fx, qreal fy) { return img.pixelColor(int(img.width() * fx), int(img.height() * fy)); };
        const QColor green = Style::green(icon.palette());
        const QColor orange = Style::orange(icon.palette());
        if (ok) {
            // Filled: green between the strokes of the tick, white on the tick itself.
            QVERIFY(near(at(0.5, 0.2), green));
            QVERIFY(near(at(0.14, 0.5), green));
            QVERIFY(near(at(0.44, 0.66), Qt::white));
        } else {
            // Outlined: the ring and the mark are orange, the inside between them is empty.
            QVERIFY(near(at(0.5, 0.07), orange));
            QCOMPARE(at(0.3, 0.5).alpha(), 0);
            QVERIFY(near(at(0.5, 0.4), orange));
            QVERIFY(near(at(0.5, 0.73), orange));
            QVERIFY(at(0.5, 0.625).alpha() < 100);
        }
        // Corners stay clear in both: a circle, not a square.
        QCOMPARE(at(0.02, 0.02).alpha(), 0);
    }

    // Icons alike share one picture, but never across a change of flag, colour or size.
    void statusIconRepaintsWhenItsFlagColourOrSizeChanges() {
        StatusIcon icon(false);
        icon.resize(icon.sizeHint());
        QVERIFY(!near(pixelAt(&icon, 0.14, 0.5), Style::green(icon.palette())));
        icon.setOk(true);
        QVERIFY(icon.isOk());
        QVERIFY(near(pixelAt(&icon, 0.14, 0.5), Style::green(icon.palette())));

        // The same icon in a dark palette: its own green there, not the one painted before.
        StatusIcon dark(true);
        dark.resize(icon.size());
        QPalette night = dark.palette();
        night.setColor(QPalette::Window, QColor(30, 30, 30));
        night.setColor(QPalette::WindowText, QColor(235, 235, 235));
        dark.setPalette(night);
        QVERIFY(Style::green(night) != Style::green(icon.palette()));
        QVERIFY(near(pixelAt(&dark, 0.14, 0.5), Style::green(night)));

        // Twice the size: the ring is drawn at that size, empty inside.
        StatusIcon big(false);
        big.resize(icon.size() * 2);
        QVERIFY(near(pixelAt(&big, 0.5, 0.07), Style::orange(big.palette())));
        QVERIFY(!near(pixelAt(&big, 0.3, 0.5), Style::orange(big.palette())));
    }

    void detailsBoxStartsCollapsedAndShowsItsText_data() {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with details") << QStringLiteral("line one\nline two") << QStringLiteral("line one\nline two");
        QTest::newRow("empty details") << QString() << QStringLiteral("(no further text)");
    }
    void detailsBoxStartsCollapsedAndShowsItsText() {
        QFETCH(QString, details);
        QFETCH(QString, shown);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *box = new DetailsBox(QStringLiteral("Could not list phones."), details);
        layout->addWidget(box);
        host.show();

        auto *summary = box->findChild<QLabel *>(ObjectNames::detailsSummary);
        auto *toggle = box->findChild<QToolButton *>(ObjectNames::detailsToggle);
        auto *text = box->findChild<QPlainTextEdit *>(ObjectNames::detailsText);
        QVERIFY(summary && toggle && text);
        QCOMPARE(summary->text(), QStringLiteral("Could not list phones."));
        QCOMPARE(summary->palette().color(QPalette::WindowText), Style::red(summary->palette()));
        QCOMPARE(toggle->text(), QStringLiteral("Show Details"));
        QVERIFY(!box->isOpen());
        QVERIFY(!text->isVisible());

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(box->isOpen());
        QVERIFY(text->isVisible());
        QCOMPARE(text->toPlainText(), shown);
        QCOMPARE(text->height(), 120);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(isMonospaced(text->font()));

        // New texts keep the box open; collapsing hides the text again.
        box->setTexts(QStringLiteral("Another failure."), QStringLiteral("more"));
        QVERIFY(box->isOpen());
        QCOMPARE(text->toPlainText(), QStringLiteral("more"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!text->isVisible());
    }

    void jobLogIsHiddenUntilTheJobHasLines() {
        JobRunner job;
        JobLogHost host(&job);
        JobLogView *view = host.view;
        QVERIFY(view->isHidden());
        QVERIFY(view->sizeHint().isValid());
        // A change that leaves the job without lines shows nothing either.
        Q_EMIT job.changed();
        QCoreApplication::processEvents();
        QVERIFY(view->isHidden());
    }

    // Drives one job through its states and checks what the view shows in each.
    void jobLogFollowsTheJobThroughItsRun() {
        const QString dir = m_tmp->path();
        const QString script = gatedScript(dir, {QStringLiteral("first line\\n"), QStringLiteral("[==    ] 30%%\\r"),
                                                 QStringLiteral("[====  ] 60%%\\r"), QStringLiteral("last line\\n")});
        JobRunner job;
        JobLogHost host(&job, QSize(600, 400));
        JobLogView *view = host.view;
        auto *title = view->findChild<QLabel *>(ObjectNames::jobTitle);
        auto *cancel = view->findChild<QPushButton *>(ObjectNames::jobCancel);
        auto *bar = view->findChild<QProgressBar *>(ObjectNames::jobProgress);
        auto *log = view->findChild<QPlainTextEdit *>(ObjectNames::logText);
        QVERIFY(title && cancel && bar && log);

        auto task = job.run(QStringLiteral("Installing Java (OpenJDK 17)"), script, {});
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Installing Java (OpenJDK 17)"));
        QVERIFY(cancel->isVisible());
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 0);  // indeterminate while no percentage came
        QCOMPARE(log->toPlainText(), QStringLiteral("$ ") + script);
        QCOMPARE(log->height(), 160);
        QCOMPARE(log->parentWidget()->height(), 160 + 12);

        go(dir, 1);
        QTRY_COMPARE(log->toPlainText(), job.lines().join(QLatin1Char('\n')));
        QTRY_VERIFY(log->toPlainText().endsWith(QStringLiteral("first line")));
        go(dir, 2);
        QTRY_COMPARE(bar->maximum(), 1000);
        QCOMPARE(bar->value(), 300);
        go(dir, 3);
        QTRY_COMPARE(bar->value(), 600);
        QCOMPARE(log->toPlainText(), job.lines().join(QLatin1Char('\n')));
        QVERIFY(!log->toPlainText().contains(QStringLiteral("30%")));
        go(dir, 4);
        TestSupport::await(std::move(task));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        // Finished: the title and the log stay; the bar and "Cancel" go.
        QVERIFY(view->isVisible());
        QVERIFY(!cancel->isVisible());
        QVERIFY(!bar->isVisible());
        QCOMPARE(log->toPlainText(), job.lines().join(QLatin1Char('\n')));
        QVERIFY(log->toPlainText().endsWith(QStringLiteral("last line")));
    }

    // An install that prints nothing for a long time still shows that it runs: the time
    // it has been running ticks at least once a second, beside an indeterminate bar.
    void jobLogShowsHowLongASilentJobRuns() {
        const QString dir = m_tmp->path();
        const QString script = gatedScript(dir, {QStringLiteral("Installed\n")});
        JobRunner job;
        JobLogHost host(&job, QSize(600, 400));
        JobLogView *view = host.view;
        auto *elapsed = view->findChild<QLabel *>(ObjectNames::jobElapsed);
        auto *bar = view->findChild<QProgressBar *>(ObjectNames::jobProgress);
        QVERIFY(elapsed && bar);

        auto task = job.run(QStringLiteral("Installing Android 15 (API 35), Google Play"), script, {});
        QTRY_VERIFY(elapsed->isVisible());
        // Seconds shown, read back from "Running for m:ss".
        auto shownSeconds = [elapsed] {
            const QString t = elapsed->text();
            if (!t.startsWith(QStringLiteral("Running for ")) || t.size() < 16 || t[t.size() - 3] != QLatin1Char(':'))
                return -1;
            return t.mid(12, t.size() - 15).toInt() * 60 + t.right(2).toInt();
        };
        const int first = shownSeconds();
        QVERIFY2(first >= 0 && first <= 1, qPrintable(elapsed->text()));
        QCOMPARE(bar->maximum(), 0);
        // No output arrives, yet the text moves on by itself, a second at a time.
        QTRY_VERIFY_WITH_TIMEOUT(shownSeconds() >= first + 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shownSeconds() >= first + 2, 20000);
        QCOMPARE(job.lines().size(), 1);  // only the command line
        QCOMPARE(bar->maximum(), 0);

        go(dir, 1);
        TestSupport::await(std::move(task));
        QCoreApplication::processEvents();
        QVERIFY(!elapsed->isVisible());
    }

    void runningTimeText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "Running for 0:00";
        QTest::newRow("not yet a second") << qint64(999) << "Running for 0:00";
        QTest::newRow("a second") << qint64(1000) << "Running for 0:01";
        QTest::newRow("a minute and five") << qint64(65000) << "Running for 1:05";
        QTest::newRow("just under an hour") << qint64(3599999) << "Running for 59:59";
        QTest::newRow("an hour") << qint64(3600000) << "Running for 1:00:00";
        QTest::newRow("hours, minutes, seconds") << qint64(37325000) << "Running for 10:22:05";
        QTest::newRow("a clock that went back") << qint64(-5) << "Running for 0:00";
    }
    void runningTimeText() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(JobLogView::runningText(ms), text);
    }

    void jobLogShowsOutputWhenTheTitleIsEmpty() {
        const QString script = writeScript(m_tmp->path(), QStringLiteral("quick.sh"), QStringLiteral("#!/bin/sh\necho done\n"));
        JobRunner job;
        JobLogHost host(&job);
        JobLogView *view = host.view;
        TestSupport::await(job.run(QString(), script, {}));
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->findChild<QLabel *>(ObjectNames::jobTitle)->text(), QStringLiteral("Output"));
    }

    void cancelEndsTheRunningJob() {
        const QString dir = m_tmp->path();
        const QString script = gatedScript(dir, {QStringLiteral("never\\n")});
        JobRunner job;
        JobLogHost host(&job);
        JobLogView *view = host.view;
        auto task = job.run(QStringLiteral("Accepting SDK licenses"), script, {});
        auto *cancel = view->findChild<QPushButton *>(ObjectNames::jobCancel);
        QTRY_VERIFY(cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        const ProcessResult result = TestSupport::await(std::move(task), 10000);
        QVERIFY(result.cancelled);
        QTRY_VERIFY(!cancel->isVisible());
        QVERIFY(view->findChild<QPlainTextEdit *>(ObjectNames::logText)->toPlainText().endsWith(QStringLiteral("Cancelled.")));
    }

    // The shared widgets' own words reach a translator: with a stand-in translation each
    // comes back wrapped once, the running time inside its sentence.
    void sharedWidgetTextsGoThroughTranslation() {
        PseudoTranslation translation;
        DetailsBox box(QStringLiteral("Could not list phones."), QString());
        box.setOpen(true);
        QCOMPARE(box.findChild<QToolButton *>(ObjectNames::detailsToggle)->text(), QStringLiteral("[Show Details]"));
        QCOMPARE(box.findChild<QPlainTextEdit *>(ObjectNames::detailsText)->toPlainText(),
                 QStringLiteral("[(no further text)]"));
        StatusIcon icon(false);
        QCOMPARE(icon.accessibleName(), QStringLiteral("[Missing]"));
        icon.setOk(true);
        QCOMPARE(icon.accessibleName(), QStringLiteral("[Found]"));
        QCOMPARE(JobLogView::runningText(65000), QStringLiteral("[Running for 1:05]"));

        const QString script = gatedScript(m_tmp->path(), {QStringLiteral("never\\n")});
        JobRunner job;
        JobLogHost host(&job);
        auto task = job.run(QString(), script, {});
        auto *cancel = host.view->findChild<QPushButton *>(ObjectNames::jobCancel);
        QTRY_VERIFY(cancel->isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("[Cancel]"));
        QCOMPARE(host.view->findChild<QLabel *>(ObjectNames::jobTitle)->text(), QStringLiteral("[Output]"));
        QTRY_VERIFY(PseudoTranslation::isWhole(host.view->findChild<QLabel *>(ObjectNames::jobElapsed)->text()));
        job.cancel();
        TestSupport::await(std::move(task), 10000);
    }

    // New lines scroll to the end even after the user scrolled up; a progress line
    // rewritten in place leaves the scroll position where it is.
    void jobLogScrollsOnNewLinesOnly() {
        const QString dir = m_tmp->path();
        QString many;
        for (int i = 0; i < 60; ++i)
            many += QStringLiteral("line %1\\n").arg(i);
        const QString script = gatedScript(dir, {many + QStringLiteral("[=    ] 10%%\\r"), QStringLiteral("[==   ] 20%%\\r"),
                                                 QStringLiteral("one more\\n"), QStringLiteral("\\n")});
        JobRunner job;
        JobLogHost host(&job, QSize(500, 300));
        JobLogView *view = host.view;
        auto *log = view->findChild<QPlainTextEdit *>(ObjectNames::logText);
        QScrollBar *bar = log->verticalScrollBar();

        auto task = job.run(QStringLiteral("Log"), script, {});
        go(dir, 1);
        QTRY_VERIFY(log->toPlainText().endsWith(QStringLiteral("10%")));
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        bar->setValue(0);
        go(dir, 2);
        QTRY_VERIFY(log->toPlainText().endsWith(QStringLiteral("20%")));
        QCOMPARE(job.replacements(), quint64(1));
        QCOMPARE(bar->value(), 0);

        go(dir, 3);
        QTRY_VERIFY(log->toPlainText().endsWith(QStringLiteral("one more")));
        QCOMPARE(bar->value(), bar->maximum());
        go(dir, 4);
        TestSupport::await(std::move(task));
    }

    // A long, chatty job: the text on screen is always exactly the job's lines, although
    // the view appends, trims the front and rewrites the progress line piecewise.
    void jobLogTextMatchesTheJobAcrossTrimsAndRedraws() {
        const QString script = writeScript(m_tmp->path(), QStringLiteral("chatty.py"), QStringLiteral(R"(#!/usr/bin/python3
import sys, time
for i in range(8000):
    sys.stdout.write("line %d\n" % i)
    if i % 7 == 0:
        sys.stdout.write("[%s] %d%%\r" % ("=" * (i % 20), i % 100))
        if i % 350 == 0:
            # Let the view show the first redraw before it is rewritten.
            sys.stdout.flush()
            time.sleep(0.02)
        sys.stdout.write("[%s] %d%%\r" % ("=" * (i % 20 + 1), i % 100 + 1))
    if i % 500 == 0:
        sys.stdout.flush()
        time.sleep(0.01)
)"));
        JobRunner job;
        JobLogHost host(&job);
        JobLogView *view = host.view;
        auto *log = view->findChild<QPlainTextEdit *>(ObjectNames::logText);
        auto *box = view->findChild<LogBox *>(ObjectNames::jobLog);
        TestSupport::await(job.run(QStringLiteral("Chatty"), script, {}));
        QTRY_COMPARE(log->toPlainText(), job.lines().join(QLatin1Char('\n')));
        QVERIFY(job.droppedLines() > 0);
        QVERIFY(job.replacements() > 0);
        // One build at the start of the job; everything after it was appended.
        QCOMPARE(ViewProbe::rebuildCount(*box), 1);
        QVERIFY(ViewProbe::renderCount(*view) < 2000);
    }

    // An owner's log that floods, is trimmed from the front and rewrites its last line,
    // shown after every step: each show puts the owner's newest lines in view (the text is
    // a run of its lines that ends with its last), and repeated shows complete the rest.
    void logBoxShowsTheNewestLinesAndCatchesUpTheRest() {
        LogBox box;
        box.resize(500, 200);
        box.QWidget::show();
        QStringList lines;
        qint64 dropped = 0;
        quint64 replacements = 0;
        int asked = 0;
        connect(&box, &LogBox::needsMore, &box, [&] { ++asked; });
        QRandomGenerator random(7);
        int next = 0;
        auto shownText = [&] { return box.textView()->toPlainText(); };
        auto step = [&](int add, bool replace) {
            if (replace && !lines.isEmpty()) {
                lines.last() = QStringLiteral("[%1%%]").arg(next++);
                ++replacements;
            }
            for (int i = 0; i < add; ++i)
                lines << QStringLiteral("line %1").arg(next++);
            if (lines.size() > 3000) {
                lines.remove(0, 500);
                dropped += 500;
            }
            box.show({lines, 1, dropped, replacements});
            const QStringList on = shownText().split(QLatin1Char('\n'));
            QVERIFY(!on.isEmpty() && on.size() <= lines.size());
            QCOMPARE(on, lines.mid(lines.size() - on.size()));
        };
        for (int round = 0; round < 200; ++round) {
            // Mostly a few lines; now and then a flood that outruns the whole text.
            const int add = random.bounded(10) == 0 ? 2000 + int(random.bounded(3000)) : int(random.bounded(40));
            step(add, random.bounded(3) == 0);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(asked > 0);
        for (int i = 0; i < 50 && shownText() != lines.join(QLatin1Char('\n')); ++i)
            box.show({lines, 1, dropped, replacements});
        QCOMPARE(shownText(), lines.join(QLatin1Char('\n')));
        QCOMPARE(ViewProbe::rebuildCount(box), 1);
        QScrollBar *bar = box.textView()->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

    // A job log on a hidden page does no text work while the job prints, and shows the
    // whole log once it is shown again.
    void hiddenJobLogCatchesUpWhenShown() {
        const QString dir = m_tmp->path();
        const QString script = gatedScript(dir, {QStringLiteral("first\\n"), QStringLiteral("second\\nthird\\n")});
        JobRunner job;
        JobLogHost host(&job);
        auto *log = host.view->findChild<QPlainTextEdit *>(ObjectNames::logText);
        auto task = job.run(QStringLiteral("Hidden"), script, {});
        go(dir, 1);
        QTRY_VERIFY(log->toPlainText().endsWith(QStringLiteral("first")));
        host.window.hide();
        const int renders = ViewProbe::logRenderCount(*host.view);
        go(dir, 2);
        QTRY_COMPARE(job.lines().size(), 4);
        TestSupport::spin(150);
        QCOMPARE(ViewProbe::logRenderCount(*host.view), renders);
        QVERIFY(!log->toPlainText().contains(QStringLiteral("third")));
        host.window.show();
        QCOMPARE(log->toPlainText(), job.lines().join(QLatin1Char('\n')));
        TestSupport::await(std::move(task));
    }

    // The text area is opaque: a new line repaints the text and not the box behind it.
    void newLinesRepaintTheTextAlone() {
        LogBox box;
        box.resize(400, 160);
        box.QWidget::show();
        QStringList lines{QStringLiteral("one")};
        box.show({lines, 1, 0, 0});
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        TestSupport::spin(50);
        struct Paints : QObject {
            QObject *watched;
            int count = 0;
            explicit Paints(QObject *w) : watched(w) { w->installEventFilter(this); }
            bool eventFilter(QObject *o, QEvent *e) override {
                if (o == watched && e->type() == QEvent::Paint)
                    ++count;
                return false;
            }
        } boxPaints(&box), textPaints(box.textView()->viewport());
        lines << QStringLiteral("two");
        box.show({lines, 1, 0, 0});
        QTRY_VERIFY(textPaints.count > 0);
        QCOMPARE(boxPaints.count, 0);
        QCOMPARE(box.textView()->palette().color(QPalette::Base), box.paintedColor());
    }

    void aBurstOfChangesRendersOnce() {
        JobRunner job;
        JobLogHost host(&job);
        JobLogView *view = host.view;
        const int before = ViewProbe::renderCount(*view);
        for (int i = 0; i < 500; ++i)
            Q_EMIT job.changed();
        QCOMPARE(ViewProbe::renderCount(*view), before);
        QCoreApplication::processEvents();
        QCOMPARE(ViewProbe::renderCount(*view), before + 1);
    }

    // A styled label is laid out and painted by QLabel itself: a soft hyphen stays
    // invisible where the line does not break at it, and a path with CJK letters breaks
    // where QLabel breaks it. Sizes and pixels are those of a plain QLabel given the same
    // font and wrapping, at widths that break the text differently.
    void styledLabelIsLaidOutAsAPlainQLabel_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("soft hyphen") << QStringLiteral("Emu\u00ADlator system images are large downloads.") << true;
        QTest::newRow("CJK path") << QStringLiteral("SDK folder in use: /Users/\u7530\u4E2D\u592A\u90CE/Library/Android/sdk")
                                  << true;
        QTest::newRow("unwrapped title") << QStringLiteral("Velmora") << false;
    }
    void styledLabelIsLaidOutAsAPlainQLabel() {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        std::unique_ptr<QLabel> styled(Style::label(text, Style::Text::Caption, nullptr, wrap ? Style::Wrap::Yes : Style::Wrap::No));
        QCOMPARE(styled->wordWrap(), wrap);
        QLabel plain(text);
        plain.setWordWrap(wrap);
        plain.setFont(styled->font());
        QCOMPARE(styled->sizeHint(), plain.sizeHint());
        QCOMPARE(styled->minimumSizeHint(), plain.minimumSizeHint());
        for (int w : {64, 120, 200, 333}) {
            QCOMPARE(styled->heightForWidth(w), plain.heightForWidth(w));
            const QSize size(w, wrap ? plain.heightForWidth(w) : plain.sizeHint().height());
            QVERIFY2(rendered(styled.get(), size) == rendered(&plain, size), qPrintable(QString::number(w)));
        }
    }

    // A label made selectable becomes so on the first pointer, press, menu or focus, before
    // it handles that event: its text can then be selected and copied.
    void selectableLabelBecomesSelectableOnFirstUse_data() {
        QTest::addColumn<int>("trigger");
        QTest::newRow("pointer enters") << int(QEvent::Enter);
        QTest::newRow("focus") << int(QEvent::FocusIn);
        QTest::newRow("press") << int(QEvent::MouseButtonPress);
        QTest::newRow("context menu") << int(QEvent::ContextMenu);
    }
    void selectableLabelBecomesSelectableOnFirstUse() {
        QFETCH(int, trigger);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Keeps the label away from the pointer, which may rest at the window's corner.
        layout->addSpacing(60);
        auto *label = new QLabel(QStringLiteral("SDK folder in use: /tmp/sdk"), &window);
        layout->addWidget(label);
        Style::makeSelectable(label, Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A new text, as a view sets it before the window first shows.
        label->setText(QStringLiteral("SDK folder in use: /tmp/sdk2"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Shown and painted, yet no text document behind it: that waits for the first use.
        QCOMPARE(label->focusPolicy(), Qt::ClickFocus);
        QVERIFY(!(label->textInteractionFlags() & Qt::TextSelectableByMouse));
        QVERIFY(!textDocumentBehind(label));

        const QPoint inside = label->rect().center();
        switch (QEvent::Type(trigger)) {
        case QEvent::FocusIn:
            label->setFocus(Qt::TabFocusReason);
            break;
        case QEvent::MouseButtonPress:
            QTest::mousePress(label, Qt::LeftButton, {}, inside);
            QTest::mouseRelease(label, Qt::LeftButton, {}, inside);
            break;
        case QEvent::ContextMenu: {
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, inside, label->mapToGlobal(inside));
            QCoreApplication::sendEvent(label, &menu);
            break;
        }
        default: {
            QEnterEvent enter(QPointF(inside), QPointF(label->mapToGlobal(inside)), QPointF(label->mapToGlobal(inside)));
            QCoreApplication::sendEvent(label, &enter);
            break;
        }
        }
        QCOMPARE(label->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QVERIFY(textDocumentBehind(label));
        label->setSelection(0, 10);
        QCOMPARE(label->selectedText(), QStringLiteral("SDK folder"));
    }

    // A panel paints its tint as it looks over what lies under it: the window, or the panel
    // it sits in. The pixels must be those of the translucent tint painted over them.
    void roundedPanelPaintsItsTintOverWhatLiesUnder() {
        QWidget window;
        window.resize(300, 200);
        auto *card = new RoundedPanel(RoundedPanel::Tint::Gray10, 8, &window);
        card->setGeometry(10, 10, 280, 180);
        auto *box = new RoundedPanel(RoundedPanel::Tint::Ink6, 6, card);
        box->setGeometry(20, 20, 240, 140);
        const QImage painted = window.grab().toImage();

        QImage expected(window.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(window.palette().color(QPalette::Window));
        {
            QPainter p(&expected);
            p.setPen(Qt::NoPen);
            p.fillRect(QRect(10, 10, 280, 180), card->fillColor());
            p.fillRect(QRect(30, 30, 240, 140), box->fillColor());
        }
        auto close = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1 && qAbs(a.blue() - b.blue()) <= 1;
        };
        for (const QPoint at : {QPoint(150, 20), QPoint(150, 100), QPoint(5, 5)}) {
            QVERIFY2(close(painted.pixelColor(at), expected.pixelColor(at)),
                     qPrintable(QStringLiteral("at %1,%2: %3, wanted %4")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(painted.pixelColor(at).name(), expected.pixelColor(at).name())));
        }
        QCOMPARE(box->paintedColor().alpha(), 255);
        QVERIFY(box->paintedColor() != card->paintedColor());
    }

    // The menu bar's overflow icon is read when it is first drawn, not when the menu bar
    // is made: reading it loads every image format plugin. It then looks as the platform
    // style's own; other icons come from the platform style as they are.
    void overflowIconIsReadWhenFirstDrawn() {
        auto imagePluginsLoaded = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) ? std::optional<bool>(maps.readAll().contains("/imageformats/"))
                                                  : std::nullopt;
        };
        // Only where the plugins can be seen, and are not loaded already.
        const std::optional<bool> before = imagePluginsLoaded();
        AppStyle style;
        const QIcon overflow = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QVERIFY(!overflow.isNull());
        if (before == false)
            QVERIFY2(imagePluginsLoaded() == false, "making the icon loaded the image format plugins");

        const QIcon platform = style.baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QCOMPARE(overflow.availableSizes(), platform.availableSizes());
        for (int side : {16, 32})
            QCOMPARE(overflow.pixmap(side).toImage(), platform.pixmap(side).toImage());

        const QIcon warning = style.standardIcon(QStyle::SP_MessageBoxWarning);
        QCOMPARE(warning.pixmap(32).toImage(),
                 style.baseStyle()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32).toImage());
    }

    // A hidden tab's content is made when the tab is first opened, once, and gets its
    // own showing then, already filling the page.
    void lazyTabMakesItsContentOnFirstShowing() {
        QTabWidget tabs;
        int made = 0;
        ShowCounter *content = nullptr;
        auto *lazy = new LazyTab([&] {
            ++made;
            content = new ShowCounter;
            content->setObjectName(QStringLiteral("lazyContent"));
            return content;
        });
        tabs.addTab(new QWidget, QStringLiteral("First"));
        tabs.addTab(lazy, QStringLiteral("Second"));
        tabs.resize(400, 300);
        tabs.show();
        QCoreApplication::processEvents();
        QCOMPARE(made, 0);
        QVERIFY(!lazy->content());

        tabs.setCurrentIndex(1);
        QCOMPARE(made, 1);
        QCOMPARE(lazy->content(), content);
        QCOMPARE(content->parentWidget(), lazy);
        QVERIFY(content->isVisible());
        QCOMPARE(content->shows, 1);
        QCOMPARE(content->geometry(), lazy->rect());
        QCOMPARE(tabs.findChild<QWidget *>(QStringLiteral("lazyContent")), content);

        // Later showings reuse it and reach it like any page's.
        tabs.setCurrentIndex(0);
        tabs.setCurrentIndex(1);
        QCOMPARE(made, 1);
        QCOMPARE(content->shows, 2);
    }

    // The application's style stays the one that was chosen (with -style, or the
    // platform's), behind the proxy, which is put in front once.
    void appStyleStandsInFrontOfTheChosenStyle() {
#if defined(Q_OS_MACOS)
        QSKIP("the Mac style is left as it is");
#else
        const QFont font = QApplication::font();
        const QString chosen = QStringLiteral("Windows");
        QApplication::setStyle(QStyleFactory::create(chosen));
        AppStyle::install();
        // The user's font is left as it is, its hinting included.
        QCOMPARE(QApplication::font(), font);
        QCOMPARE(QApplication::font().hintingPreference(), font.hintingPreference());
        auto *style = qobject_cast<AppStyle *>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name().toLower(), chosen.toLower());
        AppStyle::install();
        QCOMPARE(QApplication::style(), style);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setFont(font);
#endif
    }

private:
    std::optional<QTemporaryDir> m_tmp;
    std::optional<FixedRootGuard> m_root;
    std::optional<EnvGuard> m_home;
    std::optional<EnvGuard> m_data;
};

QTEST_MAIN(WidgetsTest)
#include "tst_widgets.moc"
