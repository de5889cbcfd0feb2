#pragma once
// A simple browser of the phone's shared storage (/sdcard): open a folder, go up, and
// copy the chosen file to a folder of the computer the user picks.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class FileTransfer;
class QLabel;
class QListWidget;
class QPushButton;

class PhoneFilesDialog : public QDialog {
    Q_OBJECT
public:
    // Returns the folder to copy into, or nothing when cancelled.
    using FolderChooser = std::function<std::optional<QString>(QWidget *parent)>;

    PhoneFilesDialog(FileTransfer *files, QString serial, QWidget *parent = nullptr);

    // Tests answer the folder panel here; the application shows the platform's panel.
    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }
    void openFolder(const QString &folder);

private:
    void render();
    void activate(int row);
    void copyChosen();

    QPointer<FileTransfer> m_files;
    QString m_serial;
    FolderChooser m_chooser;
    QLabel *m_path = nullptr;         // ObjectNames::phoneFolder
    QListWidget *m_list = nullptr;    // ObjectNames::phoneFileList
    QPushButton *m_up = nullptr;      // ObjectNames::phoneFolderUp
    QPushButton *m_copy = nullptr;    // ObjectNames::copyToComputerButton
    QLabel *m_status = nullptr;       // ObjectNames::phoneFilesStatus
};
