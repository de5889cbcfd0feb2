// The shared views: the status icon's two marks, the failure box's disclosure, and the
// job log's visibility, bar, cancel button, incremental text and scrolling.

#include "TestSupport.h"
#include "process/JobRunner.h"
#include "widgets/AppStyle.h"
#include "widgets/DetailsBox.h"
#include "widgets/JobLogView.h"
#include "widgets/LazyTab.h"
#include "widgets/LogBox.h"
#include "widgets/RoundedPanel.h"
#include "widgets/StatusIcon.h"
#include "widgets/ShapedLabel.h"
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

        auto *summary = box->findChild<QLabel *>(QStringLiteral("detailsSummary"));
        auto *toggle = box->findChild<QToolButton *>(QStringLiteral("detailsToggle"));
        auto *text = box->findChild<QPlainTextEdit *>(QStringLiteral("detailsText"));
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
        auto *title = view->findChild<QLabel *>(QStringLiteral("jobTitle"));
        auto *cancel = view->findChild<QPushButton *>(QStringLiteral("jobCancel"));
        auto *bar = view->findChild<QProgressBar *>(QStringLiteral("jobProgress"));
        auto *log = view->findChild<QPlainTextEdit *>(QStringLiteral("logText"));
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
        auto *elapsed = view->findChild<QLabel *>(QStringLiteral("jobElapsed"));
        auto *bar = view->findChild<QProgressBar *>(QStringLiteral("jobProgress"));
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
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("jobTitle"))->text(), QStringLiteral("Output"));
    }

    void cancelEndsTheRunningJob() {
        const QString dir = m_tmp->path();
        const QString script = gatedScript(dir, {QStringLiteral("never\\n")});
        JobRunner job;
        JobLogHost host(&job);
        JobLogView *view = host.view;
        auto task = job.run(QStringLiteral("Accepting SDK licenses"), script, {});
        auto *cancel = view->findChild<QPushButton *>(QStringLiteral("jobCancel"));
        QTRY_VERIFY(cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        const ProcessResult result = TestSupport::await(std::move(task), 10000);
        QVERIFY(result.cancelled);
        QTRY_VERIFY(!cancel->isVisible());
        QVERIFY(view->findChild<QPlainTextEdit *>(QStringLiteral("logText"))->toPlainText().endsWith(QStringLiteral("Cancelled.")));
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
        auto *log = view->findChild<QPlainTextEdit *>(QStringLiteral("logText"));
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
        auto *log = view->findChild<QPlainTextEdit *>(QStringLiteral("logText"));
        auto *box = view->findChild<LogBox *>(QStringLiteral("jobLog"));
        TestSupport::await(job.run(QStringLiteral("Chatty"), script, {}));
        QTRY_COMPARE(log->toPlainText(), job.lines().join(QLatin1Char('\n')));
        QVERIFY(job.droppedLines() > 0);
        QVERIFY(job.replacements() > 0);
        // One build at the start of the job; everything after it was appended.
        QCOMPARE(box->rebuildCount(), 1);
        QVERIFY(view->renderCount() < 2000);
    }

    void aBurstOfChangesRendersOnce() {
        JobRunner job;
        JobLogHost host(&job);
        JobLogView *view = host.view;
        const int before = view->renderCount();
        for (int i = 0; i < 500; ++i)
            Q_EMIT job.changed();
        QCOMPARE(view->renderCount(), before);
        QCoreApplication::processEvents();
        QCOMPARE(view->renderCount(), before + 1);
    }

    // A wrapping label answers its height for a width from what it shows now: after each
    // change it must agree with a plain label given the same text, font and margins.
    void shapedLabelHeightFollowsItsChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("longer text") << QStringLiteral("text");
        QTest::newRow("larger font") << QStringLiteral("font");
        QTest::newRow("margin") << QStringLiteral("margin");
        QTest::newRow("indent") << QStringLiteral("indent");
        QTest::newRow("contents margins") << QStringLiteral("contentsMargins");
    }
    void shapedLabelHeightFollowsItsChanges() {
        QFETCH(QString, change);
        const QString start = QStringLiteral("A short caption.");
        QLabel *wrapped = Style::label(start, Style::Text::Caption, nullptr, Style::Wrap::Yes);
        std::unique_ptr<QLabel> owner(wrapped);
        QLabel plain(start);
        plain.setWordWrap(true);
        plain.setFont(wrapped->font());
        const QList<int> widths{120, 200, 400};
        for (int w : widths)
            QCOMPARE(wrapped->heightForWidth(w), plain.heightForWidth(w));
        const int before = wrapped->heightForWidth(120);

        for (QLabel *l : {wrapped, static_cast<QLabel *>(&plain)}) {
            if (change == QLatin1String("text")) {
                l->setText(QStringLiteral("A much longer caption that cannot fit on one narrow line and so takes "
                                          "several lines of the label."));
            } else if (change == QLatin1String("font")) {
                QFont f = l->font();
                f.setPointSizeF(f.pointSizeF() * 2);
                l->setFont(f);
            } else if (change == QLatin1String("margin")) {
                l->setMargin(20);
            } else if (change == QLatin1String("indent")) {
                l->setIndent(60);
                l->setText(start + start);
            } else {
                l->setContentsMargins(0, 30, 0, 30);
            }
        }
        for (int w : widths)
            QCOMPARE(wrapped->heightForWidth(w), plain.heightForWidth(w));
        QVERIFY(wrapped->heightForWidth(120) > before);
    }

    // The label answers its sizes without laying its text out again; each answer must be
    // the one a plain QLabel gives, also at the widths where wrapped text just fits on one
    // line and just does not.
    void shapedLabelSizesAreAPlainLabels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("minimumWidth");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<bool>("wrap");
        const QString longText = QStringLiteral(
            "Runs sdkmanager for emulator, platform-tools and the SDK's own command line tools. sdkmanager does not "
            "report the download size beforehand; expect several hundred MB.");
        const int standard = int(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("long caption") << longText << int(Style::Text::Caption) << standard << 0 << QMargins() << true;
        QTest::newRow("long body, right") << longText << int(Style::Text::Body) << int(Qt::AlignRight | Qt::AlignTop)
                                          << 0 << QMargins() << true;
        QTest::newRow("bold, centred") << QStringLiteral("Nothing is installed without you pressing its button.")
                                       << int(Style::Text::Headline) << int(Qt::AlignCenter) << 0 << QMargins() << true;
        QTest::newRow("line breaks") << QStringLiteral("First line\nsecond line, a little longer\n\nafter a gap")
                                     << int(Style::Text::Caption) << standard << 0 << QMargins() << true;
        QTest::newRow("one long word") << QStringLiteral("/Users/someone/Library/Application-Support/Velmora/sdk")
                                       << int(Style::Text::Body) << standard << 0 << QMargins() << true;
        QTest::newRow("short") << QStringLiteral("Found") << int(Style::Text::Caption) << standard << 0 << QMargins() << true;
        QTest::newRow("minimum width") << longText << int(Style::Text::Caption) << standard << 300 << QMargins() << true;
        QTest::newRow("contents margins") << longText << int(Style::Text::Body) << standard << 0
                                          << QMargins(7, 3, 11, 5) << true;
        QTest::newRow("ends with a line break") << QStringLiteral("Installed\n") << int(Style::Text::Body) << standard
                                                << 0 << QMargins() << true;
        QTest::newRow("letters beyond ASCII") << QStringLiteral("Ordner „tmp Prüfung ø“ — Café ünd Ærø, 12 × 3 GB")
                                              << int(Style::Text::Caption) << standard << 0 << QMargins() << true;
        QTest::newRow("lines end on glyphs that reach past them")
            << QStringLiteral("a staff/ of stuff/off-shelf/ half/half gaff") << int(Style::Text::Body) << standard << 0
            << QMargins() << true;
        QTest::newRow("spaces at the end") << QStringLiteral("brew install openjdk@17   ") << int(Style::Text::Caption)
                                           << int(Qt::AlignRight | Qt::AlignVCenter) << 0 << QMargins() << true;
        // Unwrapped: each paragraph on one line, its trailing spaces counted.
        QTest::newRow("unwrapped title") << QStringLiteral("Velmora") << int(Style::Text::Title2) << standard << 0
                                         << QMargins() << false;
        QTest::newRow("unwrapped, right, trailing spaces")
            << QStringLiteral("3. Emulator   ") << int(Style::Text::Headline) << int(Qt::AlignRight | Qt::AlignBottom) << 0
            << QMargins() << false;
        QTest::newRow("unwrapped, centred, lines") << QStringLiteral("Homebrew\nJava (OpenJDK 17)") << int(Style::Text::Body)
                                                   << int(Qt::AlignCenter) << 0 << QMargins(2, 4, 6, 8) << false;
        QTest::newRow("unwrapped long") << longText << int(Style::Text::Caption) << standard << 0 << QMargins() << false;
    }
    void shapedLabelSizesAreAPlainLabels() {
        QFETCH(QString, text);
        QFETCH(int, style);
        QFETCH(int, alignment);
        QFETCH(int, minimumWidth);
        QFETCH(QMargins, margins);
        QFETCH(bool, wrap);
        std::unique_ptr<QLabel> wrapped(Style::label(text, Style::Text(style), nullptr, wrap ? Style::Wrap::Yes : Style::Wrap::No));
        QLabel plain(text);
        plain.setWordWrap(wrap);
        plain.setFont(wrapped->font());
        for (QLabel *l : {wrapped.get(), &plain}) {
            l->setAlignment(Qt::Alignment(alignment));
            l->setMinimumWidth(minimumWidth);
            l->setContentsMargins(margins);
        }
        auto *self = dynamic_cast<ShapedLabel *>(wrapped.get());
        QVERIFY(self);
        QVERIFY(self->measuresItself());

        QCOMPARE(wrapped->sizeHint(), plain.sizeHint());
        QCOMPARE(wrapped->minimumSizeHint(), plain.minimumSizeHint());
        // The width at which the text just fits on one line (each line, where it has breaks).
        const int oneLine =
            QFontMetrics(plain.font()).boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, 2000), Qt::TextWordWrap, text).width() +
            margins.left() + margins.right();
        for (int w : {0, 37, 120, 333, oneLine - 1, oneLine, oneLine + 1, 1000})
            QCOMPARE(wrapped->heightForWidth(w), plain.heightForWidth(w));
        // Every width up to the one line: each place a line may break is met at its edge.
        for (int w = 0; w <= oneLine + 2; ++w) {
            if (wrapped->heightForWidth(w) != plain.heightForWidth(w))
                QFAIL(qPrintable(QStringLiteral("height at width %1: %2, QLabel %3")
                                     .arg(w)
                                     .arg(wrapped->heightForWidth(w))
                                     .arg(plain.heightForWidth(w))));
        }

        // It paints the glyphs it shaped: the very pixels QLabel paints, at widths that break
        // the text differently, in a box as tall as the text and in a taller one, where the
        // alignment places it.
        for (int w : {120, 333, oneLine - 1, oneLine, 1000}) {
            for (int extra : {0, 37}) {
                const QSize size(w, plain.heightForWidth(w) + extra);
                const QImage mine = rendered(wrapped.get(), size);
                const QImage theirs = rendered(&plain, size);
                QVERIFY2(mine == theirs, qPrintable(QStringLiteral("width %1, height %2").arg(w).arg(size.height())));
            }
        }
    }

    // Disabled, in a dark palette: QLabel's colours too.
    void shapedLabelPaintsInThePalettesColours() {
        const QString text = QStringLiteral("Needed by sdkmanager and avdmanager. Installs with: brew install openjdk@17");
        std::unique_ptr<QLabel> wrapped(Style::label(text, Style::Text::Caption, nullptr, Style::Wrap::Yes));
        QLabel plain(text);
        plain.setWordWrap(true);
        plain.setFont(wrapped->font());
        QPalette night;
        night.setColor(QPalette::Window, QColor(30, 30, 30));
        night.setColor(QPalette::WindowText, QColor(235, 235, 235));
        night.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
        for (QLabel *l : {wrapped.get(), &plain}) {
            l->setPalette(night);
            l->setEnabled(false);
        }
        const QSize size(200, plain.heightForWidth(200));
        const QImage mine = rendered(wrapped.get(), size);
        QVERIFY(mine == rendered(&plain, size));
        // Drawn in the disabled text colour: its darkest pixels are that grey, none lighter
        // text is there.
        int darkest = 255;
        for (int y = 0; y < mine.height(); ++y) {
            for (int x = 0; x < mine.width(); ++x)
                darkest = qMin(darkest, qGray(mine.pixel(x, y)));
        }
        QVERIFY2(qAbs(darkest - 120) <= 8, qPrintable(QString::number(darkest)));
    }

    // Labels the shortcut does not cover are measured by QLabel itself.
    void shapedLabelLeavesOtherLabelsToQLabel() {
        ShapedLabel label(QStringLiteral("A caption of several words"));
        label.setWordWrap(true);
        QVERIFY(label.measuresItself());
        label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        QVERIFY(!label.measuresItself());
        QLabel plain(QStringLiteral("A caption of several words"));
        plain.setWordWrap(true);
        plain.setTextInteractionFlags(Qt::TextSelectableByMouse);
        QCOMPARE(label.sizeHint(), plain.sizeHint());
        QCOMPARE(label.heightForWidth(90), plain.heightForWidth(90));
        label.setTextInteractionFlags(Qt::NoTextInteraction);
        QVERIFY(label.measuresItself());
        label.setText(QStringLiteral("<b>bold</b> words"));
        QVERIFY(!label.measuresItself());
        label.setTextFormat(Qt::PlainText);
        QVERIFY(label.measuresItself());
        label.setFrameShape(QFrame::Box);
        QVERIFY(!label.measuresItself());
        label.setFrameShape(QFrame::NoFrame);
        label.setText(QString());
        QVERIFY(!label.measuresItself());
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
        auto *style = qobject_cast<AppStyle *>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name().toLower(), chosen.toLower());
        AppStyle::install();
        QCOMPARE(QApplication::style(), style);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setFont(font);
#endif
    }

    // Outside macOS text is drawn unhinted, as on the Mac, in every text style, the
    // monospaced one included; a hinting preference set before is left alone.
    void textIsDrawnUnhintedUnlessAPreferenceWasSet() {
#if defined(Q_OS_MACOS)
        QSKIP("the Mac draws unhinted text by itself");
#else
        const QFont original = QApplication::font();
        QFont plain = original;
        plain.setHintingPreference(QFont::PreferDefaultHinting);
        QApplication::setFont(plain);
        AppStyle::install();
        QCOMPARE(QApplication::font().hintingPreference(), QFont::PreferNoHinting);
        QWidget widget;
        for (const Style::Text text : {Style::Text::Body, Style::Text::Title2, Style::Text::Title3, Style::Text::Headline,
                                       Style::Text::Caption, Style::Text::MonoCaption})
            QCOMPARE(Style::font(text, widget.font()).hintingPreference(), QFont::PreferNoHinting);

        QFont chosen = original;
        chosen.setHintingPreference(QFont::PreferFullHinting);
        QApplication::setFont(chosen);
        AppStyle::install();
        QCOMPARE(QApplication::font().hintingPreference(), QFont::PreferFullHinting);
        QApplication::setFont(original);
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
