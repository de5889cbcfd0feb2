#include "AppsView.h"

#include "ObjectNames.h"
#include "apps/ApkInstaller.h"
#include "apps/AppToolsPanel.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "sdk/SdkRecords.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Style.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStandardPaths>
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
            return QFileDialog::getOpenFileUrls(parent, tr("Choose APK files"), folder, tr("Android apps (*.apk)"));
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
    setObjectName(ObjectNames::appsView);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    m_noPhone = new QLabel(tr("No phone is running. Start a phone on the Phones tab and wait until it "
                              "says Running, then come back here to install apps."),
                           this);
    m_noPhone->setObjectName(ObjectNames::noPhoneText);
    m_noPhone->setWordWrap(true);
    Style::makeSecondary(m_noPhone);
    column->addWidget(m_noPhone);

    m_targetPart = new QWidget(this);
    m_targetPart->setObjectName(ObjectNames::targetPart);
    auto *part = new QVBoxLayout(m_targetPart);
    part->setContentsMargins(0, 0, 0, 0);
    part->setSpacing(10);
    addPhoneRow(part);
    addDropZone(part);
    addInstallQueue(part);
    addFailureRow(part);
    m_tools = new AppToolsPanel(m_installer, [this] { return m_drawnSerial; }, m_targetPart);
    part->addWidget(m_tools);
    addPackageList(part);
    column->addWidget(m_targetPart, 1);
    addOutput(column);
    column->addStretch(0);

    if (m_store)
        connect(m_store, &PhoneStore::changed, m_coalescer, &RenderCoalescer::markDirty);
    if (m_installer)
        connect(m_installer, &ApkInstaller::changed, m_coalescer, &RenderCoalescer::markDirty);
    render();
}

AppsView::~AppsView() = default;

void AppsView::askToUninstall(const QString &package) {
    if (!m_installer || !m_drawnSerial)
        return;
    const PhoneQuestion question{
        tr("Uninstall %1?").arg(package),
        //: %1 is the app's package name, %2 the phone's name.
        tr("%1 and its data are removed from %2.").arg(package, target() ? target()->name() : *m_drawnSerial),
        tr("Uninstall")};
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
        row->setObjectName(ObjectNames::packageRow);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto *name = new QLabel(row);
        name->setObjectName(ObjectNames::packageName);
        name->setFont(monospacedBody(font()));
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *uninstall = new QPushButton(tr("Uninstall"), row);
        uninstall->setObjectName(ObjectNames::uninstallButton);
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
        row->findChild<QLabel *>(ObjectNames::packageName)->setText(packages[i]);
        row->findChild<QPushButton *>(ObjectNames::uninstallButton)->setEnabled(!busy);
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
        // One .arg() for all three: a file name may itself hold "%2".
        //: %1 is the file's name, %2 its place in the queue, %3 the files in the queue.
        const QString text = queue->total > 1 ? tr("Installing %1 (%2 of %3)\u2026")
                                                    .arg(name, QString::number(qMin(queue->done + 1, queue->total)),
                                                         QString::number(queue->total))
                                              : tr("Installing %1\u2026").arg(name);
        if (m_queueText->text() != text)
            m_queueText->setText(text);
        // Cancel is for files still waiting; the last one ends on its own.
        m_queueRow->findChild<QPushButton *>(ObjectNames::installQueueCancel)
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

void AppsView::renderNewPhoneStep(const InstallFailure &failure) {
    const bool offered = failure.kind == InstallFailureKind::OlderSdk && failure.requiredSdk;
    m_newPhoneStep->setVisible(offered);
    if (offered)
        //: %1 is an Android version's name, such as "Android 16".
        m_newPhoneStep->setText(tr("New phone with %1\u2026").arg(androidNameForApi(*failure.requiredSdk)));
}

void AppsView::renderOutput() {
    const QString text = m_installer ? m_installer->output() : QString();
    if (text.isEmpty()) {
        if (m_shownOutput != -1) {
            m_output->setPlainText(tr("Nothing yet."));
            m_shownOutput = -1;
        } else if (m_output->document()->isEmpty()) {
            m_output->setPlainText(tr("Nothing yet."));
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
