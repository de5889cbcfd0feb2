// The widgets of the Apps tab, made once when the tab is, each part with its buttons
// wired; AppsView.cpp fills them in.

#include "AppsView.h"

#include "ApkDropZone.h"
#include "ObjectNames.h"
#include "apps/ApkInstaller.h"
#include "apps/AppToolsPanel.h"
#include "widgets/LabelledPicker.h"
#include "widgets/RoundedPanel.h"
#include "widgets/Spinner.h"
#include "widgets/Style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The phone picker, "Take screenshot" and the screenshot's progress with its Cancel.
void AppsView::addPhoneRow(QVBoxLayout *part) {
    auto *phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(8);
    phoneRow->addWidget(labelledPicker(tr("Phone"), ObjectNames::phonePicker, &m_picker, m_targetPart, kPhonePickerWidth),
                        0, Qt::AlignVCenter);
    m_screenshot = new QPushButton(tr("Take screenshot"), m_targetPart);
    m_screenshot->setObjectName(ObjectNames::screenshotButton);
    Style::giveRoom(m_screenshot);
    phoneRow->addWidget(m_screenshot, 0, Qt::AlignVCenter);
    QLabel *shotText = nullptr;
    QPushButton *shotCancel = nullptr;
    m_shotProgress = activityRow(ObjectNames::screenshotProgress, ObjectNames::screenshotText,
                                 ObjectNames::screenshotCancel, &shotText, &shotCancel);
    shotText->setText(tr("Taking a screenshot\u2026"));
    phoneRow->addWidget(m_shotProgress, 0, Qt::AlignVCenter);
    phoneRow->addStretch(1);
    part->addLayout(phoneRow);

    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_selectedName = m_picker->itemText(index);
        render();
    });
    connect(m_screenshot, &QPushButton::clicked, this, [this] {
        if (m_installer && m_drawnSerial)
            m_installer->screenshot(*m_drawnSerial);
    });
    connect(shotCancel, &QPushButton::clicked, this, [this] {
        if (m_installer)
            m_installer->cancelScreenshot();
    });
}

// The dashed zone that takes dropped files, with "Choose APK…" inside it.
void AppsView::addDropZone(QVBoxLayout *part) {
    m_dropZone = new ApkDropZone(m_targetPart);
    auto *zone = new QVBoxLayout(m_dropZone);
    zone->setSpacing(8);
    zone->setAlignment(Qt::AlignCenter);
    auto *dropText =
        new QLabel(tr("Drop .apk files here to install them, or other files to send them to Download"), m_dropZone);
    dropText->setObjectName(ObjectNames::dropText);
    m_choose = new QPushButton(tr("Choose APK\u2026"), m_dropZone);
    m_choose->setObjectName(ObjectNames::chooseApkButton);
    Style::giveRoom(m_choose);
    zone->addWidget(dropText, 0, Qt::AlignHCenter);
    zone->addWidget(m_choose, 0, Qt::AlignHCenter);
    part->addWidget(m_dropZone);

    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_drawnSerial)
            chooseFiles(*m_drawnSerial);
    });
    connect(m_dropZone, &ApkDropZone::filesDropped, this, [this](const QList<QUrl> &urls) {
        // Apps join the phone's queue, also while another install runs; any other file
        // goes to the phone's Download folder.
        const auto [apps, others] = ApkInstaller::splitInstallable(urls);
        if (m_installer && m_drawnSerial && !apps.isEmpty())
            m_installer->install(apps, *m_drawnSerial);
        if (!others.isEmpty())
            m_tools->pushFiles(others);
    });
}

// The phone's install queue while it runs: which file, how far, and Cancel for the rest.
void AppsView::addInstallQueue(QVBoxLayout *part) {
    QPushButton *queueCancel = nullptr;
    m_queueRow = activityRow(ObjectNames::installQueue, ObjectNames::installQueueText, ObjectNames::installQueueCancel,
                             &m_queueText, &queueCancel);
    part->addWidget(m_queueRow);
    connect(queueCancel, &QPushButton::clicked, this, [this] {
        if (m_installer && m_drawnSerial)
            m_installer->cancelInstalls(*m_drawnSerial);
    });
}

// The last failed install in plain words, with its remedy where the app has one.
void AppsView::addFailureRow(QVBoxLayout *part) {
    m_failureRow = new QWidget(m_targetPart);
    m_failureRow->setObjectName(ObjectNames::installFailure);
    auto *failureLayout = new QHBoxLayout(m_failureRow);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(8);
    m_failureText = new QLabel(m_failureRow);
    m_failureText->setObjectName(ObjectNames::installFailureText);
    m_failureText->setWordWrap(true);
    m_failureText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Style::setTone(m_failureText, Style::Tone::Red);
    m_failureStep = new QPushButton(m_failureRow);
    m_failureStep->setObjectName(ObjectNames::uninstallAndInstallButton);
    failureLayout->addWidget(m_failureText, 1);
    failureLayout->addWidget(m_failureStep, 0, Qt::AlignVCenter);
    addNewPhoneStep(failureLayout);
    m_failureRow->hide();
    part->addWidget(m_failureRow);

    connect(m_failureStep, &QPushButton::clicked, this, [this] {
        if (!m_installer || !m_drawnSerial || !m_installer->lastFailure())
            return;
        const ApkInstaller::FailedInstall failed = *m_installer->lastFailure();
        if (!failed.failure.packageName.isEmpty())
            m_installer->uninstallAndInstall(failed.failure.packageName, failed.file, *m_drawnSerial);
    });
}

// An app that needs a newer Android than the phone has: the advice to create a phone
// with a newer version comes with the button that opens the New phone sheet on it.
void AppsView::addNewPhoneStep(QHBoxLayout *failureLayout) {
    m_newPhoneStep = new QPushButton(m_failureRow);
    m_newPhoneStep->setObjectName(ObjectNames::newPhoneForApkButton);
    m_newPhoneStep->hide();
    failureLayout->addWidget(m_newPhoneStep, 0, Qt::AlignVCenter);
    connect(m_newPhoneStep, &QPushButton::clicked, this, [this] {
        if (m_installer && m_installer->lastFailure() && m_installer->lastFailure()->failure.requiredSdk)
            Q_EMIT newPhoneRequested(*m_installer->lastFailure()->failure.requiredSdk);
    });
}

// "Installed apps" with "Refresh", the listing's note, and the rows in a scroll area.
void AppsView::addPackageList(QVBoxLayout *part) {
    auto *listHeader = new QHBoxLayout;
    listHeader->setSpacing(8);
    auto *installedTitle = new QLabel(tr("Installed apps"), m_targetPart);
    Style::apply(installedTitle, Style::Text::Headline);
    m_refresh = new QPushButton(tr("Refresh"), m_targetPart);
    m_refresh->setObjectName(ObjectNames::refreshPackagesButton);
    listHeader->addWidget(installedTitle, 0, Qt::AlignVCenter);
    listHeader->addWidget(m_refresh, 0, Qt::AlignVCenter);
    listHeader->addStretch(1);
    part->addLayout(listHeader);

    m_note = new QLabel(m_targetPart);
    m_note->setObjectName(ObjectNames::packagesNote);
    m_note->setWordWrap(true);
    Style::apply(m_note, Style::Text::Caption);
    Style::makeSecondary(m_note);
    part->addWidget(m_note);

    auto *scroll = new QScrollArea(m_targetPart);
    scroll->setObjectName(ObjectNames::packageScroll);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(120);
    m_packageList = new QWidget(scroll);
    m_packageList->setObjectName(ObjectNames::packageList);
    m_packageList->setAutoFillBackground(true);
    m_packageList->setBackgroundRole(QPalette::Base);
    m_packageLayout = new QVBoxLayout(m_packageList);
    m_packageLayout->setContentsMargins(8, 4, 8, 4);
    m_packageLayout->setSpacing(2);
    m_packageLayout->addStretch(1);
    scroll->setWidget(m_packageList);
    part->addWidget(scroll, 1);

    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_installer && m_drawnSerial)
            m_installer->refreshPackages(*m_drawnSerial);
    });
}

// The "adb output" log below the phone's part, shown with or without a phone.
void AppsView::addOutput(QVBoxLayout *column) {
    auto *logTitle = new QLabel(tr("adb output"), this);
    Style::apply(logTitle, Style::Text::Headline);
    column->addWidget(logTitle);
    auto *logFrame = new RoundedPanel(RoundedPanel::Tint::Ink6, 6, this);
    logFrame->setObjectName(ObjectNames::adbOutputFrame);
    logFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *logInset = new QVBoxLayout(logFrame);
    logInset->setContentsMargins(6, 6, 6, 6);
    m_output = new QPlainTextEdit(logFrame);
    m_output->setObjectName(ObjectNames::adbOutput);
    Style::makeLogText(m_output);
    m_output->setFixedHeight(110);
    logInset->addWidget(m_output);
    column->addWidget(logFrame);
}

// A hidden row of a spinner, a text and "Cancel", with the three names given.
QWidget *AppsView::activityRow(const char *rowName, const char *textName, const char *cancelName, QLabel **text,
                               QPushButton **cancel) {
    auto *row = new QWidget(m_targetPart);
    row->setObjectName(rowName);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *spinner = new Spinner(row);
    *text = new QLabel(row);
    (*text)->setObjectName(textName);
    (*text)->setTextFormat(Qt::PlainText);
    *cancel = new QPushButton(tr("Cancel"), row);
    (*cancel)->setObjectName(cancelName);
    line->addWidget(spinner, 0, Qt::AlignVCenter);
    line->addWidget(*text, 0, Qt::AlignVCenter);
    line->addWidget(*cancel, 0, Qt::AlignVCenter);
    line->addStretch(1);
    row->hide();
    return row;
}
