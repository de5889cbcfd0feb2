#include "JobLogView.h"
#include "ObjectNames.h"

#include "LogBox.h"
#include "RenderCoalescer.h"
#include "Style.h"
#include "process/JobRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The bar's determinate scale: a fraction of 1.0 in thousandths.
constexpr int kBarSteps = 1000;
constexpr int kRenderIntervalMs = 50;
}

JobLogView::JobLogView(JobRunner *job, QWidget *parent) : QWidget(parent), m_job(job) {
    setObjectName(ObjectNames::jobLogView);
    // The header follows the job on the next turn; the log text and the bar, which a
    // flooding tool changes at every read, at most 20 times a second. Neither is drawn
    // while the view cannot be seen.
    m_coalescer = new RenderCoalescer([this] { render(); }, this);
    m_coalescer->setVisibilityGate(this);
    m_logCoalescer = new RenderCoalescer([this] { renderLog(); }, this);
    m_logCoalescer->setMinimumInterval(kRenderIntervalMs);
    m_logCoalescer->setVisibilityGate(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = Style::label(QString(), Style::Text::Headline, this, Style::Wrap::Yes);
    m_title->setObjectName(ObjectNames::jobTitle);
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title, 1);
    //: Stops the running install.
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(ObjectNames::jobCancel);
    header->addWidget(m_cancel);
    layout->addLayout(header);

    auto *barRow = new QHBoxLayout;
    barRow->setSpacing(8);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(ObjectNames::jobProgress);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    barRow->addWidget(m_progress, 1, Qt::AlignVCenter);
    m_elapsed = Style::label(QString(), Style::Text::Caption, this);
    m_elapsed->setObjectName(ObjectNames::jobElapsed);
    Style::makeSecondary(m_elapsed);
    barRow->addWidget(m_elapsed, 0, Qt::AlignVCenter);
    layout->addLayout(barRow);

    // A quarter-second tick keeps the shown second at most that late, whatever the
    // timer's slack; the label is rewritten only when its text changes.
    m_tick = new QTimer(this);
    m_tick->setInterval(250);
    connect(m_tick, &QTimer::timeout, this, &JobLogView::updateRunningTime);

    m_log = new LogBox(this);
    m_log->setObjectName(ObjectNames::jobLog);
    m_log->textView()->setFixedHeight(160);
    m_log->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_log);
    connect(m_log, &LogBox::needsMore, m_logCoalescer, &RenderCoalescer::markDirty);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_job)
            m_job->cancel();
    });
    if (job)
        connect(job, &JobRunner::changed, m_coalescer, &RenderCoalescer::markDirty);
    render();
}

void JobLogView::render() {
    if (!m_job || m_job->lines().isEmpty()) {
        setVisible(false);
        return;
    }
    // A view without a parent is shown by whoever owns it, never popped up from here.
    const bool mayShow = !isWindow() || isVisible();
    const bool running = m_job->isRunning();
    const QString title = m_job->title().isEmpty() ? tr("Output") : m_job->title();
    if (m_title->text() != title)
        m_title->setText(title);
    m_cancel->setVisible(running);
    m_progress->setVisible(running);
    m_elapsed->setVisible(running);
    if (running && !m_tick->isActive())
        m_tick->start();
    updateRunningTime();  // stops the tick once the job has ended
    // A job that starts or ends shows its log at once: its first and last lines matter.
    const bool turned = running != m_shownRunning || m_job->generation() != m_shownGeneration;
    m_shownRunning = running;
    m_shownGeneration = m_job->generation();
    m_logCoalescer->markDirty();
    if (turned && m_logCoalescer->canRender())
        m_logCoalescer->flush();
    if (mayShow)
        setVisible(true);
}

void JobLogView::renderLog() {
    if (!m_job || m_job->lines().isEmpty())
        return;
    if (m_job->isRunning()) {
        if (const std::optional<double> fraction = m_job->progress()) {
            m_progress->setRange(0, kBarSteps);
            m_progress->setValue(qRound(qBound(0.0, *fraction, 1.0) * kBarSteps));
        } else {
            // A 0..0 range is Qt's indeterminate (busy) bar: the linear kind, no spinner.
            m_progress->setRange(0, 0);
        }
    }
    m_log->show({m_job->lines(), m_job->generation(), m_job->droppedLines(), m_job->replacements()});
}

QString JobLogView::runningText(qint64 milliseconds) {
    const qint64 seconds = qMax<qint64>(0, milliseconds) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 sec = seconds % 60;
    const QString clock = h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'))
                                : QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
    //: %1 is the running time, such as 1:05 or 1:02:05.
    return tr("Running for %1").arg(clock);
}

void JobLogView::updateRunningTime() {
    if (!m_job || !m_job->isRunning()) {
        m_tick->stop();
        return;
    }
    if (!m_coalescer->canRender())
        return;  // the next render, when the view is seen again, shows the time
    const QString text = runningText(m_job->runningForMs());
    if (m_elapsed->text() != text)
        m_elapsed->setText(text);
}
