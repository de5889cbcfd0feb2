#pragma once
// The Apps tab: for the running phone chosen as target, the drop zone and "Choose APK…"
// with the phone's install queue, the installed apps with "Uninstall" (asked first),
// "Take screenshot" with its progress, and the "adb output" log.

#include "PhoneQuestion.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class ApkDropZone;
class ApkInstaller;
class AppToolsPanel;
class EmulatorProcess;
class QHBoxLayout;
struct InstallFailure;
class PhoneStore;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class RenderCoalescer;

class AppsView : public QWidget {
    Q_OBJECT
public:
    // Returns the chosen .apk files in the panel's order; empty when cancelled.
    using FileChooser = std::function<QList<QUrl>(QWidget *parent)>;

    AppsView(PhoneStore *store, ApkInstaller *installer, QWidget *parent = nullptr);
    ~AppsView() override;

    // Tests answer the open panel here; the application uses the platform's panel.
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // The open panel, given the folder it starts in; tests stand in for the modal dialog.
    using OpenPanel = std::function<QList<QUrl>(QWidget *parent, const QUrl &folder)>;
    static FileChooser openPanelChooser(OpenPanel panel = {});
    // Tests answer the uninstall question here; the application shows a message box.
    void setQuestionAsker(QuestionAsker asker) { m_asker = std::move(asker); }
    // The app actions, links and files part (its own seams for questions and panels).
    AppToolsPanel *tools() const { return m_tools; }

    const QString &selectedName() const { return m_selectedName; }
    EmulatorProcess *target() const;
    std::optional<QString> serial() const;

    void render();

Q_SIGNALS:
    // "New phone with Android 16…": the owner opens the New phone sheet on that level.
    void newPhoneRequested(int api);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void renderPackages();
    void renderOutput();
    void renderFailure();
    void renderActivity();
    void chooseFiles(QString serial);
    void askToUninstall(const QString &package);
    QWidget *activityRow(const QString &rowName, const QString &name, QLabel **text, QPushButton **cancel);
    void addNewPhoneStep(QHBoxLayout *failureLayout);
    void renderNewPhoneStep(const InstallFailure &failure);

    QPointer<PhoneStore> m_store;
    QPointer<ApkInstaller> m_installer;
    QString m_selectedName;
    FileChooser m_chooser;
    QuestionAsker m_asker;
    RenderCoalescer *m_coalescer = nullptr;
    std::optional<QString> m_drawnSerial;   // the serial as the view was last drawn
    std::optional<QString> m_watchedSerial; // the last serial the list was fetched for
    QStringList m_pickerNames;
    qsizetype m_shownOutput = -1;           // characters of output shown; -1 while "Nothing yet."

    QLabel *m_noPhone = nullptr;            // "noPhoneText"
    QWidget *m_targetPart = nullptr;        // "targetPart"
    QComboBox *m_picker = nullptr;          // "phonePicker"
    QPushButton *m_screenshot = nullptr;    // "screenshotButton"
    QWidget *m_shotProgress = nullptr;      // "screenshotProgress": spinner, words, "screenshotCancel"
    QWidget *m_queueRow = nullptr;          // "installQueue": spinner, "installQueueText", "installQueueCancel"
    QLabel *m_queueText = nullptr;
    ApkDropZone *m_dropZone = nullptr;      // "dropZone"
    QPushButton *m_choose = nullptr;        // "chooseApkButton"
    QPushButton *m_refresh = nullptr;       // "refreshPackagesButton"
    QLabel *m_note = nullptr;               // "packagesNote"
    QWidget *m_packageList = nullptr;       // "packageList"
    QVBoxLayout *m_packageLayout = nullptr;
    QList<QWidget *> m_packageRows;         // reused by position
    QStringList m_shownPackages;
    QPlainTextEdit *m_output = nullptr;     // "adbOutput"
    QWidget *m_failureRow = nullptr;        // "installFailure"
    QLabel *m_failureText = nullptr;        // "installFailureText"
    QPushButton *m_failureStep = nullptr;   // "uninstallAndInstallButton"
    QPushButton *m_newPhoneStep = nullptr;  // "newPhoneForApkButton"
    AppToolsPanel *m_tools = nullptr;       // "appTools"
};
