/*
 * Turns the panel's buttons, menus and dropped files into calls on three helpers it owns, one each
 * for app actions, links and file transfers. The helpers report through their changed signals, the
 * coalescer runs render(), and render() copies their state into the widgets, so the click handlers
 * write no results themselves. Each action asks m_serial for the phone when it starts and ends
 * there if none is given. The dialogs opened here get a helper and that serial, so they stay with
 * their phone when the choice changes later.
 */
#include "AppToolsPanel.h"

#include "ObjectNames.h"
#include "apps/ApkInstaller.h"
#include "apps/AppActions.h"
#include "apps/FileTransfer.h"
#include "apps/LinkOpener.h"
#include "apps/PermissionsDialog.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a label for a message that comes and goes, hidden until render() has text for it. The
// plain text format shows markup characters in a message as they are instead of reading them as
// rich text.
QLabel *resultLabel(const char *name, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

} // namespace

// The three helpers are children of the panel and go with it, while the installer belongs to
// someone else and is held by a QPointer that may turn null. The changed signals are connected
// only after all widgets exist, because render() uses the widgets without checking them.
AppToolsPanel::AppToolsPanel(ApkInstaller *installer, SerialSource serial, QWidget *parent)
    : QWidget(parent), m_installer(installer), m_serial(std::move(serial)), m_actions(new AppActions(this)),
      m_links(new LinkOpener(this)), m_files(new FileTransfer(this)), m_asker(messageBoxAsker()),
      m_coalescer(new RenderCoalescer([this] { render(); }, this)) {
    setObjectName(ObjectNames::appTools);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *linkRow = new QHBoxLayout;
    auto *linkTitle = new QLabel(tr("Open a link"), this);
    m_link = new QComboBox(this);
    m_link->setObjectName(ObjectNames::linkField);
    m_link->setEditable(true);
    // The items mirror the link history and are filled by render() alone. Without NoInsert, Return
    // would also add the typed text to the list, which would then differ from m_shownHistory.
    m_link->setInsertPolicy(QComboBox::NoInsert);
    m_link->lineEdit()->setPlaceholderText(tr("myapp://path or https://example.com/page"));
    // The width follows the 28 characters below and not the longest item, so a long link in the
    // history does not widen the panel.
    m_link->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_link->setMinimumContentsLength(28);
    //: Opens the link typed beside it on the phone.
    m_open = new QPushButton(tr("Open"), this);
    m_open->setObjectName(ObjectNames::openLinkButton);
    linkRow->addWidget(linkTitle);
    linkRow->addWidget(m_link, 1);
    linkRow->addWidget(m_open);
    column->addLayout(linkRow);
    m_linkResult = resultLabel(ObjectNames::linkResult, this);
    m_appLinks = resultLabel(ObjectNames::appLinksResult, this);
    Style::makeSecondary(m_appLinks);
    column->addWidget(m_linkResult);
    column->addWidget(m_appLinks);

    auto *fileRow = new QHBoxLayout;
    m_browse = new QPushButton(tr("Phone files\u2026"), this);
    m_browse->setObjectName(ObjectNames::phoneFilesButton);
    m_grantAll = new QCheckBox(tr("Grant all permissions"), this);
    m_grantAll->setObjectName(ObjectNames::grantAllCheck);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(ObjectNames::transferProgress);
    // Matches the percentage that render() passes on from percent().
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    fileRow->addWidget(m_browse);
    fileRow->addWidget(m_grantAll);
    fileRow->addStretch(1);
    fileRow->addWidget(m_progress);
    column->addLayout(fileRow);
    m_transfer = resultLabel(ObjectNames::transferStatus, this);
    m_actionStatus = resultLabel(ObjectNames::appActionStatus, this);
    column->addWidget(m_transfer);
    column->addWidget(m_actionStatus);

    connect(m_open, &QPushButton::clicked, this, &AppToolsPanel::openLink);
    connect(m_link->lineEdit(), &QLineEdit::returnPressed, this, &AppToolsPanel::openLink);
    connect(m_browse, &QPushButton::clicked, this, &AppToolsPanel::openFiles);
    connect(m_grantAll, &QCheckBox::toggled, this, [this](bool on) {
        if (m_installer)
            m_installer->setGrantsPermissions(on);
    });
    connect(m_actions, &AppActions::changed, m_coalescer, &RenderCoalescer::markDirty);
    connect(m_links, &LinkOpener::changed, m_coalescer, &RenderCoalescer::markDirty);
    connect(m_files, &FileTransfer::changed, m_coalescer, &RenderCoalescer::markDirty);
    // Gives the widgets their first state, since the helpers' signals tell only of later changes.
    render();
}

// The menu is built once and belongs to the button, but package() is called each time an item is
// triggered, so a row that has come to show another app acts on that one. The panel is the context
// of the connections, so they end with it.
QToolButton *AppToolsPanel::makeActionsButton(QWidget *parent, std::function<QString()> package) {
    auto *button = new QToolButton(parent);
    button->setObjectName(ObjectNames::appActionsButton);
    button->setText(tr("Actions"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    const std::pair<QString, Action> items[] = {
        {tr("Launch"), Action::Launch},
        {tr("Force Stop"), Action::ForceStop},
        {tr("Clear Data\u2026"), Action::ClearData},
        {tr("Permissions\u2026"), Action::Permissions},
        {tr("App Info on Phone"), Action::AppInfo},
    };
    for (const auto &[title, action] : items) {
        QAction *item = menu->addAction(title);
        // Copies the action into a capture of its own: C++17 cannot capture a structured binding
        // directly, and the items array is gone by the time the user clicks.
        connect(item, &QAction::triggered, this, [this, package, action = action] { act(action, package()); });
    }
    button->setMenu(menu);
    return button;
}

PermissionsDialog *AppToolsPanel::permissionsDialog() const {
    return m_permissions;
}

// Reads the serial once and hands it on, so that a question or dialog started here keeps to the
// phone chosen at the click. Without a phone or a package name nothing happens.
void AppToolsPanel::act(Action action, const QString &package) {
    const std::optional<QString> serial = m_serial ? m_serial() : std::nullopt;
    if (!serial || package.isEmpty())
        return;
    switch (action) {
    case Action::Launch:
        m_actions->launch(package, *serial);
        break;
    case Action::ForceStop:
        m_actions->forceStop(package, *serial);
        break;
    case Action::ClearData:
        askToClear(package, *serial);
        break;
    case Action::AppInfo:
        m_actions->openAppInfo(package, *serial);
        break;
    case Action::Permissions:
        // One permissions dialog at a time: the old one is left for the event loop to delete, and
        // m_permissions moves to the new one at once.
        if (m_permissions)
            m_permissions->deleteLater();
        m_permissions = new PermissionsDialog(m_actions, package, *serial, this);
        // Closing deletes the dialog and the QPointer turns null, so the check above does not
        // reach a dead dialog next time.
        m_permissions->setAttribute(Qt::WA_DeleteOnClose);
        m_permissions->show();
        // Comes after the constructor, which connects the dialog to AppActions::changed; the
        // dialog itself does not ask for the list.
        m_actions->loadPermissions(package, *serial);
        break;
    }
}

void AppToolsPanel::askToClear(const QString &package, const QString &serial) {
    const PhoneQuestion question{tr("Clear the data of %1?").arg(package),
                                 tr("Everything %1 saved on the phone is deleted: its settings, accounts, "
                                    "databases and files. The app stays installed.")
                                     .arg(package),
                                 tr("Clear Data")};
    // The callback may run after this function has returned, so it holds copies of the package and
    // serial and a guarded pointer to the panel. A panel deleted while the question is open means
    // that nothing is cleared.
    m_asker(this, question, [self = QPointer<AppToolsPanel>(this), package, serial](bool confirmed) {
        if (confirmed && self)
            self->m_actions->clearData(package, serial);
    });
}

void AppToolsPanel::openLink() {
    const std::optional<QString> serial = m_serial ? m_serial() : std::nullopt;
    // Trimmed, so that a link pasted with a space or line break around it still opens.
    if (serial)
        m_links->open(m_link->currentText().trimmed(), QString(), *serial);
}

void AppToolsPanel::openFiles() {
    const std::optional<QString> serial = m_serial ? m_serial() : std::nullopt;
    if (!serial)
        return;
    if (m_filesDialog)
        m_filesDialog->deleteLater();
    m_filesDialog = new PhoneFilesDialog(m_files, *serial, this);
    m_filesDialog->setAttribute(Qt::WA_DeleteOnClose);
    // Without a chooser set on the panel, the dialog keeps the folder panel it made for itself.
    if (m_folderChooser)
        m_filesDialog->setFolderChooser(m_folderChooser);
    m_filesDialog->show();
    // The listing is asked for once the dialog exists, as its constructor connects it to the
    // transfer's changed signal and fetches nothing.
    m_filesDialog->openFolder(FileTransfer::kDownloadFolder);
}

// Keeps only URLs of local files, turned into plain paths. Dropping one file and one web link
// sends the file alone; a drop with no local file, or with no phone, sends nothing.
void AppToolsPanel::pushFiles(const QList<QUrl> &urls) {
    const std::optional<QString> serial = m_serial ? m_serial() : std::nullopt;
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (serial && !paths.isEmpty())
        m_files->push(paths, *serial);
}

void AppToolsPanel::render() {
    const QStringList &history = m_links->history();
    // The list is refilled only when the history differs from the one shown. Refilling a combo box
    // changes its edit text, so what the user typed is taken out first and put back after.
    if (history != m_shownHistory) {
        const QString typed = m_link->currentText();
        const QSignalBlocker block(m_link);
        m_link->clear();
        m_link->addItems(history);
        // Typed text wins over the history. With the history a, b an empty field becomes a, while
        // a field holding x keeps x.
        m_link->setEditText(typed.isEmpty() && !history.isEmpty() ? history.first() : typed);
        m_shownHistory = history;
    }
    m_open->setEnabled(!m_links->busy());
    m_linkResult->setVisible(!m_links->result().isEmpty());
    m_linkResult->setText(m_links->result());
    m_appLinks->setVisible(!m_links->appLinks().isEmpty());
    m_appLinks->setText(m_links->appLinks());

    // The bar needs both a busy transfer and the name of a file being sent. Otherwise it stays
    // hidden and the line falls back to the transfer's own status.
    const bool pushing = m_files->busy() && !m_files->currentFile().isEmpty();
    m_progress->setVisible(pushing);
    m_progress->setValue(m_files->percent());
    const QString transfer = pushing ? tr("Sending %1 to Download\u2026").arg(m_files->currentFile())
                                     : m_files->status();
    m_transfer->setVisible(!transfer.isEmpty());
    m_transfer->setText(transfer);
    m_actionStatus->setVisible(!m_actions->status().isEmpty());
    m_actionStatus->setText(m_actions->status());
    if (m_installer) {
        // Setting the box would otherwise emit toggled and write the value just read back into the
        // installer.
        const QSignalBlocker block(m_grantAll);
        m_grantAll->setChecked(m_installer->grantsPermissions());
    }
}
