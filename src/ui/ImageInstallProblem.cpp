#include "ImageInstallProblem.h"

#include "ObjectNames.h"
#include "setup/SetupController.h"
#include "widgets/DetailsBox.h"
#include "widgets/JobLogView.h"
#include "widgets/Spinner.h"
#include "widgets/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ImageInstallProblem::ImageInstallProblem(SetupController *setup, QWidget *parent)
    : QWidget(parent), m_setup(setup) {
    setObjectName(ObjectNames::installProblemBlock);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_box = new DetailsBox(this);
    m_box->setObjectName(ObjectNames::installProblem);
    column->addWidget(m_box);

    m_license = new QWidget(this);
    m_license->setObjectName(ObjectNames::licenseBlock);
    auto *block = new QVBoxLayout(m_license);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(6);
    m_hint = new QLabel(tr("Read the licence and accept it here; Install it then installs the image."), m_license);
    m_hint->setObjectName(ObjectNames::licenseHint);
    m_hint->setWordWrap(true);
    Style::apply(m_hint, Style::Text::Caption);
    Style::makeSecondary(m_hint);
    block->addWidget(m_hint);
    auto *readRow = new QHBoxLayout;
    readRow->setSpacing(6);
    m_read = new QPushButton(tr("Read the licence"), m_license);
    m_read->setObjectName(ObjectNames::readLicenseButton);
    m_read->setAutoDefault(false);
    m_reading = new Spinner(m_license);
    m_reading->setObjectName(ObjectNames::licenseReading);
    readRow->addWidget(m_read);
    readRow->addWidget(m_reading);
    readRow->addStretch(1);
    block->addLayout(readRow);
    m_text = new QPlainTextEdit(m_license);
    m_text->setObjectName(ObjectNames::sheetLicenseText);
    Style::makeLogText(m_text);
    m_text->setFrameShape(QFrame::StyledPanel);
    m_text->setFixedHeight(140);
    block->addWidget(m_text);
    m_accept = new QPushButton(tr("I accept this licence"), m_license);
    m_accept->setObjectName(ObjectNames::acceptLicenseButton);
    m_accept->setAutoDefault(false);
    block->addWidget(m_accept, 0, Qt::AlignLeft);
    m_note = new QLabel(m_license);
    m_note->setObjectName(ObjectNames::licenseNote);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    block->addWidget(m_note);
    m_acceptLog = new JobLogView(setup ? setup->job() : nullptr, m_license);
    m_acceptLog->setObjectName(ObjectNames::licenseJobLog);
    block->addWidget(m_acceptLog);
    column->addWidget(m_license);

    connect(m_read, &QPushButton::clicked, this, [this] {
        if (!m_setup)
            return;
        m_readHere = true;
        m_setup->loadLicenseText();  // not awaited: the controller's change redraws the sheet
    });
    connect(m_accept, &QPushButton::clicked, this, [this] {
        if (!m_setup)
            return;
        m_acceptHere = true;
        m_setup->acceptLicenses();
    });
    hide();
}

void ImageInstallProblem::render(const std::optional<ImageInstallOutcome> &failure) {
    if (!failure) {
        hide();
        return;
    }
    if (isHidden() || m_box->summary() != failure->sentence) {
        m_box->setOpen(false);
        m_box->setTexts(failure->sentence, failure->details);
    } else if (m_box->details() != failure->details) {
        m_box->setTexts(failure->sentence, failure->details);
    }
    renderLicense(failure->license);
    show();
}

void ImageInstallProblem::renderLicense(const QString &license) {
    m_license->setVisible(!license.isEmpty() && m_setup);
    if (license.isEmpty() || !m_setup)
        return;
    const bool accepted = SetupController::licenseAccepted(license);
    const bool jobRunning = m_setup->job()->isRunning();
    const bool loading = m_setup->licenseLoading();
    const std::optional<QString> &text = m_setup->licenseText();
    m_hint->setVisible(!accepted);
    m_read->setVisible(!accepted && !(m_readHere && text));
    m_read->setEnabled(!loading && !jobRunning);
    m_reading->setVisible(loading);
    const bool showText = !accepted && m_readHere && text.has_value();
    m_text->setVisible(showText);
    if (showText && m_text->toPlainText() != *text)
        m_text->setPlainText(*text);
    m_accept->setVisible(showText);
    m_accept->setEnabled(!jobRunning);
    m_acceptLog->setVisible(m_acceptHere);
    QString note;
    if (accepted)
        //: %1 is the licence's name, such as android-sdk-arm-dbt-license.
        note = tr("The licence %1 is accepted now. Press Install it to install the image.").arg(license);
    else if ((m_readHere || m_acceptHere) && m_setup->message())
        note = *m_setup->message();
    m_note->setVisible(!note.isEmpty());
    Style::setTone(m_note, accepted ? Style::Tone::Green : Style::Tone::Red);
    if (m_note->text() != note)
        m_note->setText(note);
}
