#include "LogsView.h"

#include "EmulatorLogBody.h"
#include "ObjectNames.h"
#include "PhoneLogView.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "widgets/DetailsBox.h"
#include "widgets/LabelledPicker.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The Logs window's picker, with its label.
constexpr int kLogsPickerWidth = 300;
}

LogsView::LogsView(PhoneStore *store, QWidget *parent) : QWidget(parent), m_store(store) {
    setObjectName(ObjectNames::logsView);
    m_coalescer = new RenderCoalescer([this] { render(); }, this);
    // Sixteen chatty phones change the store hundreds of times a second; a hidden or
    // minimised window reads none of it until it is shown again.
    m_coalescer->setVisibilityGate(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    QLabel *note = Style::label(tr("The emulator's own output. The emulator window and its sound are Google's."),
                                Style::Text::Caption, this, Style::Wrap::Yes);
    note->setObjectName(ObjectNames::logsNote);
    Style::makeSecondary(note);
    layout->addWidget(note);

    m_empty = Style::label(tr("No phones yet."), Style::Text::Body, this);
    m_empty->setObjectName(ObjectNames::noPhones);
    Style::makeSecondary(m_empty);
    layout->addWidget(m_empty);

    m_pickerRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_pickerRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(labelledPicker(tr("Phone"), ObjectNames::phonePicker, &m_picker, m_pickerRow, kLogsPickerWidth));
    row->addStretch(1);
    layout->addWidget(m_pickerRow);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(ObjectNames::logsTabs);
    m_tabs->setDocumentMode(true);
    m_body = new EmulatorLogBody(nullptr, m_tabs);
    m_tabs->addTab(m_body, tr("Emulator output"));
    m_phoneLog = new PhoneLogView(m_tabs);
    m_tabs->addTab(m_phoneLog, tr("Phone log"));
    layout->addWidget(m_tabs, 1);

    m_storeError = new DetailsBox(this);
    m_storeError->setObjectName(ObjectNames::storeError);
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
    m_tabs->setVisible(!none);

    // Most store changes are a phone's new lines; the picker is rebuilt only when the
    // names change.
    if (names != m_names) {
        const QSignalBlocker block(m_picker);
        m_picker->clear();
        m_picker->addItems(names);
        m_names = names;
    }
    // The shown phone stays until the user picks another or it is deleted; a phone made
    // meanwhile joins the picker without taking the window over. The first phone in name
    // order is shown when there was none, or the shown one has gone.
    if (!none && !names.contains(m_selected))
        m_selected = names.first();
    const int index = names.indexOf(m_selected);
    if (m_picker->currentIndex() != index) {
        const QSignalBlocker block(m_picker);
        m_picker->setCurrentIndex(index);
    }
    if (!none) {
        m_body->setRunner(shownRunner());
        m_phoneLog->setRunner(shownRunner());
    } else {
        m_phoneLog->setRunner(nullptr);
    }

    if (const std::optional<QString> &summary = m_store->errorSummary()) {
        if (m_storeError->isHidden())
            m_storeError->setOpen(false);
        m_storeError->setTexts(*summary, m_store->errorDetails());
        m_storeError->setVisible(true);
    } else {
        m_storeError->setVisible(false);
    }
}
