#include "EmulatorLogBody.h"

#include "ObjectNames.h"
#include "phones/EmulatorProcess.h"
#include "widgets/DetailsBox.h"
#include "widgets/LogBox.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Style.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
void setText(QLabel *label, const QString &text) {
    if (label->text() != text)
        label->setText(text);
}
} // namespace

EmulatorLogBody::EmulatorLogBody(EmulatorProcess *runner, QWidget *parent) : QWidget(parent) {
    setObjectName(ObjectNames::emulatorLogBody);
    // The state line and the failure follow the runner on the next turn; the log of a
    // chatty emulator is brought up to date at most 10 times a second (at 20 one booting
    // emulator cost 7-8 % of a core with the window shown, at 10 about 4 %). Nothing is
    // drawn while the Logs window is hidden or minimised.
    m_coalescer = new RenderCoalescer([this] { render(); }, this);
    m_coalescer->setVisibilityGate(this);
    m_logCoalescer = new RenderCoalescer([this] { renderLog(); }, this);
    m_logCoalescer->setMinimumInterval(100);
    m_logCoalescer->setVisibilityGate(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_state = Style::label(QString(), Style::Text::Body, this);
    m_state->setObjectName(ObjectNames::runnerState);
    layout->addWidget(m_state);
    m_log = new LogBox(this);
    m_log->setObjectName(ObjectNames::runnerLog);
    m_log->setPlaceholder(tr("No output yet. Start this phone to see the emulator's output."));
    layout->addWidget(m_log, 1);
    connect(m_log, &LogBox::needsMore, m_logCoalescer, &RenderCoalescer::markDirty);
    m_failure = new DetailsBox(this);
    m_failure->setObjectName(ObjectNames::runnerFailure);
    m_failure->setVisible(false);
    layout->addWidget(m_failure);
    setRunner(runner);
}

void EmulatorLogBody::setRunner(EmulatorProcess *runner) {
    if (runner == m_runner && m_connection)
        return;
    disconnect(m_connection);
    m_runner = runner;
    m_shownState.reset();
    m_log->reset();
    m_failure->setOpen(false);
    if (runner)
        m_connection = connect(runner, &EmulatorProcess::changed, m_coalescer, &RenderCoalescer::markDirty);
    // Out of sight, the new runner's log is read when the body is seen again.
    if (m_coalescer->canRender()) {
        render();
    } else {
        m_coalescer->markDirty();
    }
}

void EmulatorLogBody::render() {
    if (!m_runner)
        return;
    const EmulatorProcess &r = *m_runner;
    //: %1 is the phone's state, such as "Running".
    setText(m_state, tr("State: %1").arg(stateLabel(r.state())));
    // A new runner, run or state shows its lines at once; a flood waits for its turn.
    const std::pair<EmulatorProcess::State, quint64> shown{r.state(), r.generation()};
    m_logCoalescer->markDirty();
    if ((m_shownState != shown || r.failure()) && m_logCoalescer->canRender())
        m_logCoalescer->flush();
    m_shownState = shown;
    if (r.failure()) {
        const bool appears = m_failure->isHidden();
        if (appears)
            m_failure->setOpen(false);  // a failure that comes back starts collapsed
        // The same sentence as the phone's row, with the same lines below it.
        m_failure->setTexts(r.failureSummary(), r.failureDetailText());
        m_failure->setVisible(true);
        if (appears) {
            // The box takes height from the log; once that is laid out, the last lines,
            // which tell what went wrong, are brought back into view.
            QTimer::singleShot(0, m_log, [log = QPointer<LogBox>(m_log)] {
                if (log)
                    log->scrollToEnd();
            });
        }
    } else {
        m_failure->setVisible(false);
    }
}

void EmulatorLogBody::renderLog() {
    if (m_runner)
        m_log->show({m_runner->lines(), m_runner->generation(), m_runner->droppedLines(), 0});
}
