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

Q_SIGNALS:
    // "New phone with Android 16…": the owner opens the New phone sheet on that level.
    void newPhoneRequested(int api);

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class ViewProbe;

    void addPhoneRow(QVBoxLayout *part);
    void addDropZone(QVBoxLayout *part);
    void addInstallQueue(QVBoxLayout *part);
    void addFailureRow(QVBoxLayout *part);
    void addPackageList(QVBoxLayout *part);
    void addOutput(QVBoxLayout *column);
    QWidget *activityRow(const char *rowName, const char *textName, const char *cancelName, QLabel **text,
                         QPushButton **cancel);
    void render();
    void renderPackages();
    void renderOutput();
    void renderFailure();
    void renderActivity();
    void chooseFiles(QString serial);
    void askToUninstall(const QString &package);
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

    QLabel *m_noPhone = nullptr;            // ObjectNames::noPhoneText
    QWidget *m_targetPart = nullptr;        // ObjectNames::targetPart
    QComboBox *m_picker = nullptr;          // ObjectNames::phonePicker
    QPushButton *m_screenshot = nullptr;    // ObjectNames::screenshotButton
    QWidget *m_shotProgress = nullptr;      // ObjectNames::screenshotProgress: spinner, words, Cancel
    QWidget *m_queueRow = nullptr;          // ObjectNames::installQueue: spinner, installQueueText, installQueueCancel
    QLabel *m_queueText = nullptr;
    ApkDropZone *m_dropZone = nullptr;      // ObjectNames::dropZone
    QPushButton *m_choose = nullptr;        // ObjectNames::chooseApkButton
    QPushButton *m_refresh = nullptr;       // ObjectNames::refreshPackagesButton
    QLabel *m_note = nullptr;               // ObjectNames::packagesNote
    QWidget *m_packageList = nullptr;       // ObjectNames::packageList
    QVBoxLayout *m_packageLayout = nullptr;
    QList<QWidget *> m_packageRows;         // reused by position
    QStringList m_shownPackages;
    QPlainTextEdit *m_output = nullptr;     // ObjectNames::adbOutput
    QWidget *m_failureRow = nullptr;        // ObjectNames::installFailure
    QLabel *m_failureText = nullptr;        // ObjectNames::installFailureText
    QPushButton *m_failureStep = nullptr;   // ObjectNames::uninstallAndInstallButton
    QPushButton *m_newPhoneStep = nullptr;  // ObjectNames::newPhoneForApkButton
    AppToolsPanel *m_tools = nullptr;       // ObjectNames::appTools
};
