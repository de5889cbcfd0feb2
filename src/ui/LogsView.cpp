#include "LogsView.h"

#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "widgets/DetailsBox.h"
#include "widgets/LogBox.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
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
    if (const std::optional<QString> &failure = r.failure()) {
        if (m_failure->isHidden())
            m_failure->setOpen(false);  // a failure that comes back starts collapsed
        if (r.failureExplained())
            m_failure->setTexts(*failure, r.failureDetails());
        else
            m_failure->setTexts(r.name() + QStringLiteral(" reported a problem."), *failure);
        m_failure->setVisible(true);
    } else {
        m_failure->setVisible(false);
    }
}

LogsView::LogsView(PhoneStore *store, QWidget *parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("logsView"));
    m_coalescer = new RenderCoalescer([this] { render(); }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    QLabel *note = Style::label(QStringLiteral("The emulator's own output. The emulator window and its sound are Google's."),
                                Style::Text::Caption, this, Style::Wrap::Yes);
    note->setObjectName(QStringLiteral("logsNote"));
    Style::makeSecondary(note);
    layout->addWidget(note);

    m_empty = Style::label(QStringLiteral("No phones yet."), Style::Text::Body, this);
    m_empty->setObjectName(QStringLiteral("noPhones"));
    Style::makeSecondary(m_empty);
    layout->addWidget(m_empty);

    m_pickerRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_pickerRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto *pickerLabel = new QLabel(QStringLiteral("Phone"), m_pickerRow);
    m_picker = new QComboBox(m_pickerRow);
    m_picker->setObjectName(QStringLiteral("phonePicker"));
    m_picker->setFixedWidth(300);
    pickerLabel->setBuddy(m_picker);
    row->addWidget(pickerLabel);
    row->addWidget(m_picker);
    row->addStretch(1);
    layout->addWidget(m_pickerRow);

    m_body = new EmulatorLogBody(nullptr, this);
    layout->addWidget(m_body, 1);

    m_storeError = new DetailsBox(this);
    m_storeError->setObjectName(QStringLiteral("storeError"));
    m_storeError->setVisible(false);
    layout->addWidget(m_storeError);
    // Takes the height when there is no log to fill it.
    layout->addStretch(0);

    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_selected = m_picker->itemText(index);
        render();
    });
    if (store)
        connect(store, &PhoneStore::changed, m_coalescer, &RenderCoalescer::markDirty);
    render();
}

LogsView::~LogsView() = default;

EmulatorProcess *LogsView::shownRunner() const {
    if (!m_store)
        return nullptr;
    const QList<EmulatorProcess *> runners = m_store->allRunners();
    for (EmulatorProcess *r : runners) {
        if (r->name() == m_selected)
            return r;
    }
    return runners.isEmpty() ? nullptr : runners.first();
}

void LogsView::render() {
    if (!m_store)
        return;
    QStringList names;
    const QList<EmulatorProcess *> runners = m_store->allRunners();
    for (EmulatorProcess *r : runners)
        names.append(r->name());

    const bool none = names.isEmpty();
    m_empty->setVisible(none);
    m_pickerRow->setVisible(!none);
    m_body->setVisible(!none);

    QStringList current;
    for (int i = 0; i < m_picker->count(); ++i)
        current.append(m_picker->itemText(i));
    if (current != names) {
        const QSignalBlocker block(m_picker);
        m_picker->clear();
        m_picker->addItems(names);
    }
    // A selection that names no runner (or none yet) shows as no entry chosen.
    const int index = names.indexOf(m_selected);
    if (m_picker->currentIndex() != index) {
        const QSignalBlocker block(m_picker);
        m_picker->setCurrentIndex(index);
    }
    if (!none)
        m_body->setRunner(shownRunner());

    if (const std::optional<QString> &summary = m_store->errorSummary()) {
        if (m_storeError->isHidden())
            m_storeError->setOpen(false);
        m_storeError->setTexts(*summary, m_store->errorDetails());
        m_storeError->setVisible(true);
    } else {
        m_storeError->setVisible(false);
    }
}

LogsWindowHost::LogsWindowHost(PhoneStore *store, QObject *parent) : QObject(parent), m_store(store) {}

LogsWindowHost::~LogsWindowHost() {
    delete m_window.data();
}

QWidget *LogsWindowHost::open() {
    if (!m_window) {
        auto *view = new LogsView(m_store);
        view->setObjectName(QStringLiteral("logsWindow"));
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(QStringLiteral("Emulator Logs"));
        view->setMinimumSize(640, 420);
        m_window = view;
    }
    m_window->show();
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}
