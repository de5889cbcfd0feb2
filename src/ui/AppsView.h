#pragma once
// The Apps tab: for the running phone chosen as target, the drop zone and "Choose APK...",
// the installed apps with "Uninstall", "Take screenshot", and the "adb output" log.

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class ApkInstaller;
class EmulatorProcess;
class PhoneStore;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class RenderCoalescer;

// The dashed drop target for .apk files. Every drag that carries file locations is taken;
// while one hovers the zone is "targeted" and drawn in the accent colour.
class ApkDropZone : public QFrame {
    Q_OBJECT
public:
    explicit ApkDropZone(QWidget *parent = nullptr);
    bool targeted() const { return m_targeted; }

Q_SIGNALS:
    // One dropped item that yielded a file location.
    void fileDropped(const QUrl &url);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setTargeted(bool on);
    bool m_targeted = false;
};

class AppsView : public QWidget {
    Q_OBJECT
public:
    // Returns the chosen .apk files in the panel's order; empty when cancelled.
    using FileChooser = std::function<QList<QUrl>(QWidget *parent)>;

    AppsView(PhoneStore *store, ApkInstaller *installer, QWidget *parent = nullptr);
    ~AppsView() override;

    // Tests answer the open panel here; the application uses the platform's panel.
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    static FileChooser openPanelChooser();

    const QString &selectedName() const { return m_selectedName; }
    EmulatorProcess *target() const;
    std::optional<QString> serial() const;

    void render();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void renderPackages();
    void renderOutput();
    void renderFailure();
    void chooseFiles(QString serial);

    QPointer<PhoneStore> m_store;
    QPointer<ApkInstaller> m_installer;
    QString m_selectedName;
    FileChooser m_chooser;
    RenderCoalescer *m_coalescer = nullptr;
    std::optional<QString> m_drawnSerial;   // the serial as the view was last drawn
    std::optional<QString> m_watchedSerial; // the last serial the list was fetched for
    QStringList m_pickerNames;
    qsizetype m_shownOutput = -1;           // characters of output shown; -1 while "Nothing yet."

    QLabel *m_noPhone = nullptr;            // "noPhoneText"
    QWidget *m_targetPart = nullptr;        // "targetPart"
    QComboBox *m_picker = nullptr;          // "phonePicker"
    QPushButton *m_screenshot = nullptr;    // "screenshotButton"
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
};
