#pragma once
// The Apps tab's tools beyond installing: each app row's actions menu (Launch, Force
// stop, Clear data, Permissions, App info on the phone), "Open a link" with its history,
// files dropped or sent to the phone's Download folder with progress, the phone's files
// browser, and the "Grant all permissions" choice for installs.

#include "PhoneQuestion.h"
#include "apps/PhoneFilesDialog.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AppActions;
class ApkInstaller;
class FileTransfer;
class LinkOpener;
class PermissionsDialog;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class RenderCoalescer;

class AppToolsPanel : public QWidget {
    Q_OBJECT
public:
    enum class Action { Launch, ForceStop, ClearData, Permissions, AppInfo };
    using SerialSource = std::function<std::optional<QString>()>;

    AppToolsPanel(ApkInstaller *installer, SerialSource serial, QWidget *parent = nullptr);

    AppActions *actions() const { return m_actions; }
    LinkOpener *links() const { return m_links; }
    FileTransfer *files() const { return m_files; }

    // Tests answer the Clear data question and the folder panel here.
    void setQuestionAsker(QuestionAsker asker) { m_asker = std::move(asker); }
    void setFolderChooser(PhoneFilesDialog::FolderChooser chooser) { m_folderChooser = std::move(chooser); }

    // The "Actions" menu button of an app row; package() names the row's app when clicked.
    QToolButton *makeActionsButton(QWidget *parent, std::function<QString()> package);
    void act(Action action, const QString &package);
    // Files that are not apps, dropped on the tab: to the phone's Download folder.
    void pushFiles(const QList<QUrl> &urls);
    PermissionsDialog *permissionsDialog() const;
    PhoneFilesDialog *filesDialog() const { return m_filesDialog; }

private:
    void render();
    void askToClear(const QString &package, const QString &serial);
    void openLink();
    void openFiles();

    QPointer<ApkInstaller> m_installer;
    SerialSource m_serial;
    AppActions *m_actions = nullptr;
    LinkOpener *m_links = nullptr;
    FileTransfer *m_files = nullptr;
    QuestionAsker m_asker;
    PhoneFilesDialog::FolderChooser m_folderChooser;
    RenderCoalescer *m_coalescer = nullptr;
    QPointer<PermissionsDialog> m_permissions;
    QPointer<PhoneFilesDialog> m_filesDialog;

    QComboBox *m_link = nullptr;          // ObjectNames::linkField, editable, the history as its items
    QPushButton *m_open = nullptr;        // ObjectNames::openLinkButton
    QLabel *m_linkResult = nullptr;       // ObjectNames::linkResult
    QLabel *m_appLinks = nullptr;         // ObjectNames::appLinksResult
    QLabel *m_actionStatus = nullptr;     // ObjectNames::appActionStatus
    QProgressBar *m_progress = nullptr;   // ObjectNames::transferProgress
    QLabel *m_transfer = nullptr;         // ObjectNames::transferStatus
    QPushButton *m_browse = nullptr;      // ObjectNames::phoneFilesButton
    QCheckBox *m_grantAll = nullptr;      // ObjectNames::grantAllCheck
    QStringList m_shownHistory;
};
