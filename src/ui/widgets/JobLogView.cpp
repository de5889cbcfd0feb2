#include "JobLogView.h"

#include "LogBox.h"
#include "RenderCoalescer.h"
#include "Style.h"
#include "process/JobRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The bar's determinate scale: a fraction of 1.0 in thousandths.
constexpr int kBarSteps = 1000;
}

JobLogView::JobLogView(JobRunner *job, QWidget *parent) : QWidget(parent), m_job(job) {
    setObjectName(QStringLiteral("jobLogView"));
    m_coalescer = new RenderCoalescer([this] { render(); }, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = Style::label(QString(), Style::Text::Headline, this, Style::Wrap::Yes);
    m_title->setObjectName(QStringLiteral("jobTitle"));
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("jobCancel"));
    header->addWidget(m_cancel);
    layout->addLayout(header);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("jobProgress"));
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    layout->addWidget(m_progress);

    m_log = new LogBox(this);
    m_log->setObjectName(QStringLiteral("jobLog"));
    m_log->textView()->setFixedHeight(160);
    m_log->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_log);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_job)
            m_job->cancel();
    });
    if (job)
        connect(job, &JobRunner::changed, m_coalescer, &RenderCoalescer::markDirty);
    render();
}

int JobLogView::renderCount() const {
    return m_coalescer->renderCount();
}

void JobLogView::render() {
    if (!m_job || m_job->lines().isEmpty()) {
        setVisible(false);
        return;
    }
    // A view without a parent is shown by whoever owns it, never popped up from here.
    const bool mayShow = !isWindow() || isVisible();
    const bool running = m_job->isRunning();
    const QString title = m_job->title().isEmpty() ? QStringLiteral("Output") : m_job->title();
    if (m_title->text() != title)
        m_title->setText(title);
    m_cancel->setVisible(running);
    m_progress->setVisible(running);
    if (running) {
        if (const std::optional<double> fraction = m_job->progress()) {
            m_progress->setRange(0, kBarSteps);
            m_progress->setValue(qRound(qBound(0.0, *fraction, 1.0) * kBarSteps));
        } else {
            // A 0..0 range is Qt's indeterminate (busy) bar: the linear kind, no spinner.
            m_progress->setRange(0, 0);
        }
    }
    m_log->show({m_job->lines(), m_job->generation(), m_job->droppedLines(), m_job->replacements()});
    if (mayShow)
        setVisible(true);
}
