#include "ContentView.h"
#include "ObjectNames.h"

#include "IntelNotice.h"
#include "setup/SetupController.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

ContentView::ContentView(SetupController *setup, QWidget *setupTab, QWidget *phonesTab, QWidget *appsTab,
                         QWidget *parent)
    : QWidget(parent), m_setup(setup) {
    setObjectName(ObjectNames::contentView);
    m_coalescer = new RenderCoalescer([this] { render(); }, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    // The product's name alone, as every language writes it.
    QLabel *title = Style::label(QStringLiteral("Velmora"), Style::Text::Title2, this);
    title->setObjectName(ObjectNames::appTitle);
    header->addWidget(title);
    header->addStretch(1);
    //: Opens the Logs window.
    m_logs = new QPushButton(tr("Logs"), this);
    m_logs->setObjectName(ObjectNames::logsButton);
    header->addWidget(m_logs);
    layout->addLayout(header);

    QLabel *note = Style::label(tr("This app only drives Google's own command line tools. The emulator opens "
                                   "in its own window, and that window and its sound belong to Google's "
                                   "Android Emulator, not to this app."),
                                Style::Text::Caption, this, Style::Wrap::Yes);
    note->setObjectName(ObjectNames::appNote);
    Style::makeSecondary(note);
    layout->addWidget(note);

    m_notice = new IntelNotice(this);
    layout->addWidget(m_notice);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(ObjectNames::tabs);
    m_tabs->setDocumentMode(true);
    //: The name of a tab of the main window.
    m_tabs->addTab(setupTab ? setupTab : new QWidget, tr("Setup"));
    //: The name of a tab of the main window.
    m_tabs->addTab(phonesTab ? phonesTab : new QWidget, tr("Phones"));
    //: The name of a tab of the main window.
    m_tabs->addTab(appsTab ? appsTab : new QWidget, tr("Apps"));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs, 1);
    // Keeps the notice at the top when it stands alone.
    layout->addStretch(0);

    connect(m_logs, &QPushButton::clicked, this, &ContentView::logsRequested);
    if (setup)
        connect(setup, &SetupController::changed, m_coalescer, &RenderCoalescer::markDirty);
    render();
}

ContentView::~ContentView() = default;

void ContentView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && m_setup)
        m_setup->refresh();
    // With setup complete there is nothing to do on the Setup tab: the window opens on Phones.
    if (!event->spontaneous() && !m_opened) {
        m_opened = true;
        if (m_setup && m_setup->phonesReady() && m_tabs->currentIndex() == 0)
            m_tabs->setCurrentIndex(1);
    }
}

void ContentView::showTab(QWidget *page) {
    const int index = m_tabs->indexOf(page);
    if (index >= 0)
        m_tabs->setCurrentIndex(index);
}

QWidget *ContentView::currentTab() const {
    return m_tabs->currentWidget();
}

void ContentView::render() {
    const bool appleSilicon = m_setup && m_setup->isAppleSilicon();
    m_notice->setVisible(!appleSilicon);
    m_tabs->setVisible(appleSilicon);
}
