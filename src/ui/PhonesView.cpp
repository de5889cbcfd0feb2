#include "PhonesView.h"

#include "NewPhoneSheet.h"
#include "ObjectNames.h"
#include "phones/PhoneStore.h"
#include "process/JobRunner.h"
#include "setup/SetupController.h"
#include "widgets/DetailsBox.h"
#include "widgets/LabelledPicker.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Spinner.h"
#include "widgets/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QLabel *orangeText(const QString &text, QWidget *parent) {
    QLabel *label = Style::label(text, Style::Text::Body, parent);
    Style::setTone(label, Style::Tone::Orange);
    return label;
}

} // namespace

PhonesView::PhonesView(SetupController *setup, PhoneStore *store, QWidget *parent)
    : QWidget(parent), m_setup(setup), m_store(store), m_coalescer(new RenderCoalescer([this] { render(); }, this)),
      m_asker(messageBoxAsker()) {
    setObjectName(ObjectNames::phonesView);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    addNotices(column);
    addActions(column);
    addInstallBar(column);
    addErrorAndRawListing(column);
    addPhoneList(column);
    connectControls();
    render();
}

// What keeps phones from being made or started, above everything else.
void PhonesView::addNotices(QVBoxLayout *column) {
    m_toolsNotice =
        orangeText(tr("The Android command line tools and Java are not installed yet. Use the Setup tab."), this);
    m_toolsNotice->setObjectName(ObjectNames::toolsNotice);
    column->addWidget(m_toolsNotice);
    m_emulatorNotice = orangeText(tr("The emulator is not installed yet, so phones can be created but not started. "
                                     "Use the Setup tab."),
                                  this);
    m_emulatorNotice->setObjectName(ObjectNames::emulatorNotice);
    column->addWidget(m_emulatorNotice);
    // Says which Setup step keeps "New phone..." off when the notices above do not.
    m_stepNotice = Style::label(QString(), Style::Text::Body, this, Style::Wrap::Yes);
    Style::setTone(m_stepNotice, Style::Tone::Orange);
    m_stepNotice->setObjectName(ObjectNames::newPhoneStepNotice);
    column->addWidget(m_stepNotice);
}

// New phone and Refresh, then the options every start uses.
void PhonesView::addActions(QVBoxLayout *column) {
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_newPhone = new QPushButton(tr("New phone…"), this);
    m_newPhone->setObjectName(ObjectNames::newPhoneButton);
    m_refresh = new QPushButton(tr("Refresh"), this);
    m_refresh->setObjectName(ObjectNames::refreshButton);
    m_spinner = new Spinner(this);
    m_spinner->setObjectName(ObjectNames::loadingSpinner);
    actions->addWidget(m_newPhone);
    actions->addWidget(m_refresh);
    actions->addWidget(m_spinner);
    actions->addStretch(1);
    column->addLayout(actions);

    m_optionsBox = new QGroupBox(tr("Start options"), this);
    m_optionsBox->setObjectName(ObjectNames::startOptions);
    auto *optionsRow = new QHBoxLayout(m_optionsBox);
    optionsRow->setContentsMargins(4, 4, 4, 4);
    optionsRow->setSpacing(16);
    m_coldBoot = new QCheckBox(tr("Cold boot"), m_optionsBox);
    m_coldBoot->setObjectName(ObjectNames::coldBootCheck);
    m_noSnapshot = new QCheckBox(tr("No snapshot"), m_optionsBox);
    m_noSnapshot->setObjectName(ObjectNames::noSnapshotCheck);
    optionsRow->addWidget(m_coldBoot);
    optionsRow->addWidget(m_noSnapshot);
    // No window size: the emulator ignores -scale and sizes its window as the user drags it.
    optionsRow->addWidget(labelledPicker(tr("GPU"), ObjectNames::gpuPicker, &m_gpu, m_optionsBox, 240));
    for (const GpuMode &mode : gpuModes())
        m_gpu->addItem(mode.words, mode.value);
    optionsRow->addStretch(1);
    column->addWidget(m_optionsBox);
}

// A system image install that runs while no sheet shows it.
void PhonesView::addInstallBar(QVBoxLayout *column) {
    m_installBar = new QWidget(this);
    m_installBar->setObjectName(ObjectNames::imageInstallBar);
    {
        auto *line = new QHBoxLayout(m_installBar);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        m_installTitle = new QLabel(m_installBar);
        m_installTitle->setObjectName(ObjectNames::imageInstallTitle);
        m_installTitle->setTextFormat(Qt::PlainText);
        m_installProgress = new QProgressBar(m_installBar);
        m_installProgress->setObjectName(ObjectNames::imageInstallProgress);
        m_installProgress->setTextVisible(false);
        m_installProgress->setFixedWidth(160);
        //: Shows the running image install in the New phone sheet.
        auto *show = new QPushButton(tr("Show"), m_installBar);
        show->setObjectName(ObjectNames::imageInstallShow);
        //: Cancels the running image install.
        auto *cancel = new QPushButton(tr("Cancel"), m_installBar);
        cancel->setObjectName(ObjectNames::imageInstallCancel);
        line->addWidget(m_installTitle);
        line->addWidget(m_installProgress);
        line->addWidget(show);
        line->addWidget(cancel);
        line->addStretch(1);
        connect(show, &QPushButton::clicked, this, &PhonesView::presentNewPhone);
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_store)
                m_store->imageJob()->cancel();
        });
    }
    column->addWidget(m_installBar);
}

// The store's failure, and a phone list that could not be understood.
void PhonesView::addErrorAndRawListing(QVBoxLayout *column) {
    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(ObjectNames::errorRow);
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    m_errorBox = new DetailsBox(m_errorRow);
    m_errorBox->setObjectName(ObjectNames::errorBox);
    m_dismiss = new QPushButton(tr("Dismiss"), m_errorRow);
    m_dismiss->setObjectName(ObjectNames::dismissButton);
    errorLine->addWidget(m_errorBox, 1, Qt::AlignTop);
    errorLine->addWidget(m_dismiss, 0, Qt::AlignTop);
    column->addWidget(m_errorRow);

    m_rawBox = new QWidget(this);
    m_rawBox->setObjectName(ObjectNames::rawListingBox);
    auto *rawColumn = new QVBoxLayout(m_rawBox);
    rawColumn->setContentsMargins(0, 0, 0, 0);
    rawColumn->setSpacing(4);
    rawColumn->addWidget(
        orangeText(tr("The phone list could not be understood, so this is avdmanager's raw text:"), m_rawBox));
    m_rawText = new QPlainTextEdit(m_rawBox);
    m_rawText->setObjectName(ObjectNames::rawListing);
    Style::makeLogText(m_rawText);
    m_rawText->setFrameShape(QFrame::StyledPanel);
    m_rawText->setFixedHeight(100);
    rawColumn->addWidget(m_rawText);
    column->addWidget(m_rawBox);
}

void PhonesView::addPhoneList(QVBoxLayout *column) {
    auto *emptyBox = new QWidget(this);
    auto *emptyLine = new QVBoxLayout(emptyBox);
    emptyLine->setContentsMargins(0, 8, 0, 0);
    m_emptyText = new QLabel(tr("No phones yet. Press New phone to create one."), emptyBox);
    m_emptyText->setObjectName(ObjectNames::emptyText);
    Style::makeSecondary(m_emptyText);
    emptyLine->addWidget(m_emptyText);
    emptyBox->setObjectName(ObjectNames::emptyBox);
    column->addWidget(emptyBox);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(ObjectNames::phoneList);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listContainer = new QWidget(scroll);
    m_listContainer->setAutoFillBackground(true);
    m_listContainer->setBackgroundRole(QPalette::Base);
    m_listLayout = new QVBoxLayout(m_listContainer);
    m_listLayout->setContentsMargins(10, 0, 10, 0);
    m_listLayout->setSpacing(0);
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listContainer);
    column->addWidget(scroll, 1);
}

void PhonesView::connectControls() {
    connect(m_coldBoot, &QCheckBox::toggled, this, [this](bool on) {
        StartOptions o = m_options;
        o.coldBoot = on;
        setOptions(o);
    });
    connect(m_noSnapshot, &QCheckBox::toggled, this, [this](bool on) {
        StartOptions o = m_options;
        o.noSnapshot = on;
        setOptions(o);
    });
    connect(m_gpu, &QComboBox::currentIndexChanged, this, [this](int index) {
        StartOptions o = m_options;
        o.gpu = m_gpu->itemData(index).toString();
        setOptions(o);
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->refresh();  // not awaited: the store's flags redraw the tab
    });
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        if (!m_store)
            return;
        m_store->clearError();
    });
    connect(m_newPhone, &QPushButton::clicked, this, [this] { presentNewPhone(); });

    if (m_setup)
        connect(m_setup, &SetupController::changed, m_coalescer, &RenderCoalescer::markDirty);
    if (m_store)
        connect(m_store, &PhoneStore::changed, m_coalescer, &RenderCoalescer::markDirty);
}

PhonesView::~PhonesView() = default;

void PhonesView::setQuestionAsker(QuestionAsker asker) {
    m_asker = std::move(asker);
    for (PhoneRow *row : std::as_const(m_rows))
        row->setQuestionAsker(m_asker);
}

void PhonesView::setOptions(const StartOptions &options) {
    m_options = options;
    for (PhoneRow *row : std::as_const(m_rows))
        row->setOptions(m_options);
}

void PhonesView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A window coming back from the dock is not the tab being shown again.
    if (!event->spontaneous() && m_store)
        m_store->refresh();
}

void PhonesView::presentNewPhone(std::optional<int> api) {
    if (!m_store)
        return;
    if (m_sheet) {
        // Already open: it turns to the version asked for.
        if (api)
            m_sheet->chooseApi(*api);
        return;
    }
    m_showNew = true;
    auto *sheet = new NewPhoneSheet(m_store, m_setup, window());
    sheet->setQuestionAsker(m_asker);
    if (api)
        sheet->chooseApi(*api);
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_showNew = false;
        sheet->deleteLater();
        m_coalescer->markDirty();  // an install that goes on shows on the tab now
    });
    sheet->open();
}

void PhonesView::render() {
    const bool cmdline = m_setup && m_setup->cmdlineReady();
    const bool java = m_setup && m_setup->javaReady();
    const bool licences = m_setup && m_setup->licensesAccepted();
    const bool emulator = m_setup && m_setup->emulatorReady();
    const bool sdkTools = m_setup && m_setup->sdkToolsReady();
    m_toolsNotice->setVisible(!(cmdline && java));
    m_emulatorNotice->setVisible(!emulator);
    // Phones are made with the command line tools inside the SDK folder, which the
    // emulator step installs.
    m_newPhone->setEnabled(cmdline && java && licences && sdkTools);
    QString step;
    if (cmdline && java && !licences)
        step = tr("To create a phone, accept the SDK licenses on the Setup tab first.");
    else if (cmdline && java && !sdkTools)
        step = tr("To create a phone, finish the emulator step on the Setup tab first: it puts the command line "
                  "tools that phones are made with into the SDK folder.");
    m_stepNotice->setVisible(!step.isEmpty());
    if (m_stepNotice->text() != step)
        m_stepNotice->setText(step);

    if (!m_store)
        return;
    m_spinner->setVisible(m_store->isLoading());
    renderInstallBar();

    const auto &summary = m_store->errorSummary();
    if (summary) {
        if (m_errorRow->isHidden())
            m_errorBox->setOpen(false);
        if (m_errorBox->summary() != *summary || m_errorBox->details() != m_store->errorDetails())
            m_errorBox->setTexts(*summary, m_store->errorDetails());
        m_errorRow->show();
    } else {
        m_errorRow->hide();
    }

    const auto &raw = m_store->rawPhoneListing();
    if (raw) {
        if (m_rawText->toPlainText() != *raw)
            m_rawText->setPlainText(*raw);
        m_rawBox->show();
    } else {
        m_rawBox->hide();
    }

    // Without the SDK's own tools the phones cannot be listed; "No phones yet" would be a guess.
    m_emptyText->parentWidget()->setVisible(m_store->phones().isEmpty() && !raw && !m_store->isLoading() &&
                                            !(cmdline && !sdkTools));
    renderRows();
}

void PhonesView::renderInstallBar() {
    const JobRunner *job = m_store->imageJob();
    const bool shown = job->isRunning() && !m_showNew;
    m_installBar->setVisible(shown);
    if (!shown)
        return;
    //: %1 is the running job's title, such as "Installing Android 35 (API 35), Google Play".
    const QString title = tr("%1…").arg(job->title());
    if (m_installTitle->text() != title)
        m_installTitle->setText(title);
    if (const std::optional<double> progress = job->progress()) {
        m_installProgress->setRange(0, 1000);
        m_installProgress->setValue(int(qBound(0.0, *progress, 1.0) * 1000));
    } else {
        m_installProgress->setRange(0, 0);  // no percentage yet: the bar runs to and fro
    }
}

void PhonesView::renderRows() {
    QStringList order;
    order.reserve(m_store->phones().size());
    for (const AVDInfo &phone : m_store->phones()) {
        if (order.contains(phone.name))
            continue;  // rows are identified by name; a repeated name shows once
        order << phone.name;
        if (PhoneRow *row = m_rows.value(phone.name)) {
            row->setPhone(phone);
            row->setOptions(m_options);
            row->render();
        } else {
            row = new PhoneRow(m_store, phone, m_listContainer);
            row->setOptions(m_options);
            row->setQuestionAsker(m_asker);
            connect(row, &PhoneRow::newPhoneRequested, this, [this] { presentNewPhone(); });
            m_rows.insert(phone.name, row);
        }
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!order.contains(it.key())) {
            m_listLayout->removeWidget(it.value());
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_rowOrder) {
        // Only a changed order moves widgets; the rows themselves are kept.
        for (int i = 0; i < order.size(); ++i) {
            PhoneRow *row = m_rows.value(order[i]);
            m_listLayout->removeWidget(row);
            m_listLayout->insertWidget(i, row);
            row->show();
        }
        m_rowOrder = order;
    }
}
