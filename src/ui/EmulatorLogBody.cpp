#include "EmulatorLogBody.h"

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
    setObjectName(QStringLiteral("emulatorLogBody"));
    m_coalescer = new RenderCoalescer([this] { render(); }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_state = Style::label(QString(), Style::Text::Body, this);
    m_state->setObjectName(QStringLiteral("runnerState"));
    layout->addWidget(m_state);
    m_log = new LogBox(this);
    m_log->setObjectName(QStringLiteral("runnerLog"));
    m_log->setPlaceholder(QStringLiteral("No output yet. Start this phone to see the emulator's output."));
    layout->addWidget(m_log, 1);
    m_failure = new DetailsBox(this);
    m_failure->setObjectName(QStringLiteral("runnerFailure"));
    m_failure->setVisible(false);
    layout->addWidget(m_failure);
    setRunner(runner);
}

void EmulatorLogBody::setRunner(EmulatorProcess *runner) {
    if (runner == m_runner && m_connection)
        return;
    disconnect(m_connection);
    m_runner = runner;
    m_log->reset();
    m_failure->setOpen(false);
    if (runner)
        m_connection = connect(runner, &EmulatorProcess::changed, m_coalescer, &RenderCoalescer::markDirty);
    render();
}

void EmulatorLogBody::render() {
    if (!m_runner)
        return;
    const EmulatorProcess &r = *m_runner;
    setText(m_state, QStringLiteral("State: ") + stateLabel(r.state()));
    m_log->show({r.lines(), r.generation(), r.droppedLines(), 0});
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
