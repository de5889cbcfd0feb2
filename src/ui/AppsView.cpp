#include "AppsView.h"

#include "ApkDropZone.h"
#include "apps/AppToolsPanel.h"
#include "apps/PermissionsDialog.h"
#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "sdk/SdkRecords.h"
#include "widgets/LabelledPicker.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/RoundedPanel.h"
#include "widgets/Spinner.h"
#include "widgets/Style.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollBar>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The monospaced font at the base font's size (the package names' body size).
QFont monospacedBody(const QFont &base) {
    QFont f = Style::font(Style::Text::MonoCaption, base);
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF());
    return f;
}

} // namespace

// ---- AppsView --------------------------------------------------------------------------

AppsView::FileChooser AppsView::openPanelChooser(OpenPanel panel) {
    if (!panel) {
        panel = [](QWidget *parent, const QUrl &folder) {
            return QFileDialog::getOpenFileUrls(parent, QStringLiteral("Choose APK files"), folder,
                                                QStringLiteral("Android apps (*.apk)"));
        };
    }
    // The panel opens in Downloads, where a fresh APK mostly is, and then where the user
    // last chose files while the app runs.
    auto lastFolder = std::make_shared<QString>();
    return [panel, lastFolder](QWidget *parent) {
        const QString folder =
            lastFolder->isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : *lastFolder;
        const QList<QUrl> urls = panel(parent, QUrl::fromLocalFile(folder));
        if (!urls.isEmpty() && urls.first().isLocalFile())
            *lastFolder = QFileInfo(urls.first().toLocalFile()).absolutePath();
        return urls;
    };
}

AppsView::AppsView(PhoneStore *store, ApkInstaller *installer, QWidget *parent)
    : QWidget(parent), m_store(store), m_installer(installer), m_chooser(openPanelChooser()),
      m_asker(messageBoxAsker()),
      m_coalescer(new RenderCoalescer([this] { render(); }, this)) {
    setObjectName(QStringLiteral("appsView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    m_noPhone = new QLabel(QStringLiteral("No phone is running. Start a phone on the Phones tab and wait until it "
                                          "says Running, then come back here to install apps."),
                           this);
    m_noPhone->setObjectName(QStringLiteral("noPhoneText"));
    m_noPhone->setWordWrap(true);
    Style::makeSecondary(m_noPhone);
    column->addWidget(m_noPhone);

    m_targetPart = new QWidget(this);
    m_targetPart->setObjectName(QStringLiteral("targetPart"));
    auto *part = new QVBoxLayout(m_targetPart);
    part->setContentsMargins(0, 0, 0, 0);
    part->setSpacing(10);

    auto *phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(8);
    phoneRow->addWidget(labelledPicker(QStringLiteral("Phone"), "phonePicker", &m_picker, m_targetPart, kPhonePickerWidth),
                        0, Qt::AlignVCenter);
    m_screenshot = new QPushButton(QStringLiteral("Take screenshot"), m_targetPart);
    m_screenshot->setObjectName(QStringLiteral("screenshotButton"));
    Style::giveRoom(m_screenshot);
    phoneRow->addWidget(m_screenshot, 0, Qt::AlignVCenter);
    QLabel *shotText = nullptr;
    QPushButton *shotCancel = nullptr;
    m_shotProgress = activityRow(QStringLiteral("screenshotProgress"), QStringLiteral("screenshot"), &shotText, &shotCancel);
    shotText->setText(QStringLiteral("Taking a screenshot\u2026"));
    phoneRow->addWidget(m_shotProgress, 0, Qt::AlignVCenter);
    phoneRow->addStretch(1);
    part->addLayout(phoneRow);

    m_dropZone = new ApkDropZone(m_targetPart);
    auto *zone = new QVBoxLayout(m_dropZone);
    zone->setSpacing(8);
    zone->setAlignment(Qt::AlignCenter);
    auto *dropText = new QLabel(
        QStringLiteral("Drop .apk files here to install them, or other files to send them to Download"), m_dropZone);
    dropText->setObjectName(QStringLiteral("dropText"));
    m_choose = new QPushButton(QStringLiteral("Choose APK\u2026"), m_dropZone);
    m_choose->setObjectName(QStringLiteral("chooseApkButton"));
    Style::giveRoom(m_choose);
    zone->addWidget(dropText, 0, Qt::AlignHCenter);
    zone->addWidget(m_choose, 0, Qt::AlignHCenter);
    part->addWidget(m_dropZone);

    // The phone's install queue while it runs: which file, how far, and Cancel for the rest.
    QPushButton *queueCancel = nullptr;
    m_queueRow = activityRow(QStringLiteral("installQueue"), QStringLiteral("installQueue"), &m_queueText, &queueCancel);
    part->addWidget(m_queueRow);
    connect(queueCancel, &QPushButton::clicked, this, [this] {
        if (m_installer && m_drawnSerial)
            m_installer->cancelInstalls(*m_drawnSerial);
    });
    connect(shotCancel, &QPushButton::clicked, this, [this] {
        if (m_installer)
            m_installer->cancelScreenshot();
    });

    // The last failed install in plain words, with its remedy where the app has one.
    m_failureRow = new QWidget(m_targetPart);
    m_failureRow->setObjectName(QStringLiteral("installFailure"));
    auto *failureLayout = new QHBoxLayout(m_failureRow);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(8);
    m_failureText = new QLabel(m_failureRow);
    m_failureText->setObjectName(QStringLiteral("installFailureText"));
    m_failureText->setWordWrap(true);
    m_failureText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Style::setTone(m_failureText, Style::Tone::Red);
    m_failureStep = new QPushButton(m_failureRow);
    m_failureStep->setObjectName(QStringLiteral("uninstallAndInstallButton"));
    failureLayout->addWidget(m_failureText, 1);
    failureLayout->addWidget(m_failureStep, 0, Qt::AlignVCenter);
    addNewPhoneStep(failureLayout);
    m_failureRow->hide();
    part->addWidget(m_failureRow);

    m_tools = new AppToolsPanel(m_installer, [this] { return m_drawnSerial; }, m_targetPart);
    part->addWidget(m_tools);
    connect(m_failureStep, &QPushButton::clicked, this, [this] {
        if (!m_installer || !m_drawnSerial || !m_installer->lastFailure())
            return;
        const ApkInstaller::FailedInstall failed = *m_installer->lastFailure();
        if (!failed.failure.packageName.isEmpty())
            m_installer->uninstallAndInstall(failed.failure.packageName, failed.file, *m_drawnSerial);
    });

    auto *listHeader = new QHBoxLayout;
    listHeader->setSpacing(8);
    auto *installedTitle = new QLabel(QStringLiteral("Installed apps"), m_targetPart);
    Style::apply(installedTitle, Style::Text::Headline);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), m_targetPart);
    m_refresh->setObjectName(QStringLiteral("refreshPackagesButton"));
    listHeader->addWidget(installedTitle, 0, Qt::AlignVCenter);
    listHeader->addWidget(m_refresh, 0, Qt::AlignVCenter);
    listHeader->addStretch(1);
    part->addLayout(listHeader);

    m_note = new QLabel(m_targetPart);
    m_note->setObjectName(QStringLiteral("packagesNote"));
    m_note->setWordWrap(true);
    Style::apply(m_note, Style::Text::Caption);
    Style::makeSecondary(m_note);
    part->addWidget(m_note);

    auto *scroll = new QScrollArea(m_targetPart);
    scroll->setObjectName(QStringLiteral("packageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(120);
    m_packageList = new QWidget(scroll);
    m_packageList->setObjectName(QStringLiteral("packageList"));
    m_packageList->setAutoFillBackground(true);
    m_packageList->setBackgroundRole(QPalette::Base);
    m_packageLayout = new QVBoxLayout(m_packageList);
    m_packageLayout->setContentsMargins(8, 4, 8, 4);
    m_packageLayout->setSpacing(2);
    m_packageLayout->addStretch(1);
    scroll->setWidget(m_packageList);
    part->addWidget(scroll, 1);
    column->addWidget(m_targetPart, 1);

    auto *logTitle = new QLabel(QStringLiteral("adb output"), this);
    Style::apply(logTitle, Style::Text::Headline);
    column->addWidget(logTitle);
    auto *logFrame = new RoundedPanel(RoundedPanel::Tint::Ink6, 6, this);
    logFrame->setObjectName(QStringLiteral("adbOutputFrame"));
    logFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *logInset = new QVBoxLayout(logFrame);
    logInset->setContentsMargins(6, 6, 6, 6);
    m_output = new QPlainTextEdit(logFrame);
    m_output->setObjectName(QStringLiteral("adbOutput"));
    Style::makeLogText(m_output);
    m_output->setFixedHeight(110);
    logInset->addWidget(m_output);
    column->addWidget(logFrame);
    column->addStretch(0);

    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_selectedName = m_picker->itemText(index);
        render();
    });
    connect(m_screenshot, &QPushButton::clicked, this, [this] {
        if (m_installer && m_drawnSerial)
            m_installer->screenshot(*m_drawnSerial);
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_installer && m_drawnSerial)
            m_installer->refreshPackages(*m_drawnSerial);
    });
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

    if (m_store)
        connect(m_store, &PhoneStore::changed, m_coalescer, &RenderCoalescer::markDirty);
    if (m_installer)
        connect(m_installer, &ApkInstaller::changed, m_coalescer, &RenderCoalescer::markDirty);
    render();
}

AppsView::~AppsView() = default;

// A hidden row of a spinner, a text and "Cancel"; the last two are named <prefix>Text and
// <prefix>Cancel.
QWidget *AppsView::activityRow(const QString &rowName, const QString &name, QLabel **text, QPushButton **cancel) {
    auto *row = new QWidget(m_targetPart);
    row->setObjectName(rowName);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *spinner = new Spinner(row);
    *text = new QLabel(row);
    (*text)->setObjectName(name + QStringLiteral("Text"));
    (*text)->setTextFormat(Qt::PlainText);
    *cancel = new QPushButton(QStringLiteral("Cancel"), row);
    (*cancel)->setObjectName(name + QStringLiteral("Cancel"));
    line->addWidget(spinner, 0, Qt::AlignVCenter);
    line->addWidget(*text, 0, Qt::AlignVCenter);
    line->addWidget(*cancel, 0, Qt::AlignVCenter);
    line->addStretch(1);
    row->hide();
    return row;
}

void AppsView::askToUninstall(const QString &package) {
    if (!m_installer || !m_drawnSerial)
        return;
    const PhoneQuestion question{
        QStringLiteral("Uninstall %1?").arg(package),
        QStringLiteral("%1 and its data are removed from %2.").arg(package, target() ? target()->name() : *m_drawnSerial),
        QStringLiteral("Uninstall")};
    // The answer names the phone asked about; a phone switched meanwhile is not touched.
    m_asker(this, question, [self = QPointer<AppsView>(this), package, serial = *m_drawnSerial](bool confirmed) {
        if (confirmed && self && self->m_installer && self->m_drawnSerial == serial)
            self->m_installer->uninstall(package, serial);
    });
}

EmulatorProcess *AppsView::target() const {
    if (!m_store)
        return nullptr;
    const QList<EmulatorProcess *> running = m_store->runningRunners();
    if (running.isEmpty())
        return nullptr;
    for (EmulatorProcess *runner : running) {
        if (runner->name() == m_selectedName)
            return runner;
    }
    return running.first();
}

std::optional<QString> AppsView::serial() const {
    if (EmulatorProcess *runner = target())
        return QStringLiteral("emulator-%1").arg(runner->port());
    return std::nullopt;
}

void AppsView::chooseFiles(QString serial) {
    const QList<QUrl> urls = m_chooser ? m_chooser(this) : QList<QUrl>();
    if (urls.isEmpty() || !m_installer)
        return;  // cancelled
    m_installer->install(urls, serial);
}

void AppsView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    m_watchedSerial = serial();
    if (m_watchedSerial && m_installer)
        m_installer->refreshPackages(*m_watchedSerial);
}

void AppsView::render() {
    EmulatorProcess *current = target();
    m_drawnSerial = serial();
    const bool busy = m_installer && m_installer->busy();

    m_noPhone->setVisible(!current);
    m_targetPart->setVisible(current);
    if (current) {
        QStringList names;
        for (EmulatorProcess *runner : m_store->runningRunners())
            names << runner->name();
        QSignalBlocker block(m_picker);
        if (names != m_pickerNames) {
            m_picker->clear();
            m_picker->addItems(names);
            m_pickerNames = names;
        }
        m_picker->setCurrentIndex(names.indexOf(current->name()));
        m_screenshot->setEnabled(!busy);
        m_choose->setEnabled(!busy);
        renderPackages();
        renderFailure();
        renderActivity();
    }
    renderOutput();

    // A new serial, while the tab is on screen, fetches that phone's apps; losing the
    // target keeps the last list.
    if (isVisible() && m_drawnSerial != m_watchedSerial) {
        m_watchedSerial = m_drawnSerial;
        if (m_drawnSerial && m_installer)
            m_installer->refreshPackages(*m_drawnSerial);
    }
}

void AppsView::renderPackages() {
    if (!m_installer)
        return;
    const bool busy = m_installer->busy();
    const auto &note = m_installer->packagesNote();
    m_note->setVisible(note.has_value());
    if (note)
        m_note->setText(*note);

    const QStringList &packages = m_installer->packages();
    while (m_packageRows.size() < packages.size()) {
        const int index = int(m_packageRows.size());
        auto *row = new QWidget(m_packageList);
        row->setObjectName(QStringLiteral("packageRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto *name = new QLabel(row);
        name->setObjectName(QStringLiteral("packageName"));
        name->setFont(monospacedBody(font()));
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *uninstall = new QPushButton(QStringLiteral("Uninstall"), row);
        uninstall->setObjectName(QStringLiteral("uninstallButton"));
        line->addWidget(name, 1);
        line->addWidget(m_tools->makeActionsButton(row, [this, index] {
            return index < m_shownPackages.size() ? m_shownPackages[index] : QString();
        }));
        line->addWidget(uninstall);
        connect(uninstall, &QPushButton::clicked, this, [this, index] {
            if (index < m_shownPackages.size())
                askToUninstall(m_shownPackages[index]);
        });
        m_packageLayout->insertWidget(index, row);
        m_packageRows << row;
    }
    for (int i = 0; i < m_packageRows.size(); ++i) {
        QWidget *row = m_packageRows[i];
        const bool used = i < packages.size();
        row->setVisible(used);
        if (!used)
            continue;
        row->findChild<QLabel *>(QStringLiteral("packageName"))->setText(packages[i]);
        row->findChild<QPushButton *>(QStringLiteral("uninstallButton"))->setEnabled(!busy);
    }
    m_shownPackages = packages;
}

void AppsView::renderActivity() {
    if (!m_installer)
        return;
    const std::optional<ApkInstaller::QueueState> queue =
        m_drawnSerial ? m_installer->installQueue(*m_drawnSerial) : std::nullopt;
    m_queueRow->setVisible(queue.has_value());
    if (queue) {
        const QString name = QFileInfo(queue->current).fileName();
        const QString text = queue->total > 1 ? QStringLiteral("Installing %1 (%2 of %3)\u2026")
                                                    .arg(name)
                                                    .arg(qMin(queue->done + 1, queue->total))
                                                    .arg(queue->total)
                                              : QStringLiteral("Installing %1\u2026").arg(name);
        if (m_queueText->text() != text)
            m_queueText->setText(text);
        // Cancel is for files still waiting; the last one ends on its own.
        m_queueRow->findChild<QPushButton *>(QStringLiteral("installQueueCancel"))
            ->setEnabled(queue->done + 1 < queue->total);
    }
    m_shotProgress->setVisible(m_installer->screenshotSerial().has_value());
}

void AppsView::renderFailure() {
    // A failure on another phone is not this phone's to show.
    const auto &failed = m_installer->lastFailure();
    const bool ours = failed && m_drawnSerial == failed->serial;
    m_failureRow->setVisible(ours);
    if (!ours)
        return;
    m_failureText->setText(failed->sentence);
    // Only a package the message names can be removed; the rest keep their words only.
    const bool offered = failed->failure.nextStep() == InstallNextStep::UninstallAndInstall &&
                         !failed->failure.packageName.isEmpty();
    m_failureStep->setVisible(offered);
    m_failureStep->setText(InstallFailure::nextStepTitle(InstallNextStep::UninstallAndInstall));
    m_failureStep->setEnabled(!m_installer->busy());
    renderNewPhoneStep(failed->failure);
}

// An app that needs a newer Android than the phone has: the advice to create a phone
// with a newer version comes with the button that opens the New phone sheet on it.
void AppsView::addNewPhoneStep(QHBoxLayout *failureLayout) {
    m_newPhoneStep = new QPushButton(m_failureRow);
    m_newPhoneStep->setObjectName(QStringLiteral("newPhoneForApkButton"));
    m_newPhoneStep->hide();
    failureLayout->addWidget(m_newPhoneStep, 0, Qt::AlignVCenter);
    connect(m_newPhoneStep, &QPushButton::clicked, this, [this] {
        if (m_installer && m_installer->lastFailure() && m_installer->lastFailure()->failure.requiredSdk)
            Q_EMIT newPhoneRequested(*m_installer->lastFailure()->failure.requiredSdk);
    });
}

void AppsView::renderNewPhoneStep(const InstallFailure &failure) {
    const bool offered = failure.kind == InstallFailureKind::OlderSdk && failure.requiredSdk;
    m_newPhoneStep->setVisible(offered);
    if (offered)
        m_newPhoneStep->setText(QStringLiteral("New phone with %1\u2026").arg(androidNameForApi(*failure.requiredSdk)));
}

void AppsView::renderOutput() {
    const QString text = m_installer ? m_installer->output() : QString();
    if (text.isEmpty()) {
        if (m_shownOutput != -1) {
            m_output->setPlainText(QStringLiteral("Nothing yet."));
            m_shownOutput = -1;
        } else if (m_output->document()->isEmpty()) {
            m_output->setPlainText(QStringLiteral("Nothing yet."));
        }
        return;
    }
    // The log only grows: append what is new, without moving the scroll position.
    if (m_shownOutput < 0 || m_shownOutput > text.size()) {
        m_output->setPlainText(text);
        m_output->moveCursor(QTextCursor::Start);
    } else if (m_shownOutput < text.size()) {
        QTextCursor cursor(m_output->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(m_shownOutput));
    }
    // New lines come into view, a failure's last words included.
    if (m_shownOutput != text.size()) {
        QScrollBar *bar = m_output->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    m_shownOutput = text.size();
}
