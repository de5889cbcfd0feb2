#pragma once
// The recording tab of the controls window: the folder, Record and Stop, and the running
// time; the file's name carries its format.

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class ScreenRecorder;

class RecordingPage : public QWidget {
    Q_OBJECT
public:
    RecordingPage(QString serial, QString phoneName, QWidget *parent = nullptr);

    void setFolderChooser(std::function<std::optional<QString>()> chooser) { m_chooser = std::move(chooser); }
    void setFolder(const QString &folder);
    ScreenRecorder *recorder() const { return m_recorder; }

Q_SIGNALS:
    void status(const QString &sentence, bool failure);

private:
    void render();

    QString m_phoneName;
    QString m_folder;
    ScreenRecorder *m_recorder = nullptr;
    std::function<std::optional<QString>()> m_chooser;
    QLabel *m_folderLabel = nullptr;  // ObjectNames::recordingFolder
    QPushButton *m_record = nullptr;  // ObjectNames::recordButton
    QPushButton *m_stop = nullptr;    // ObjectNames::stopRecordingButton
    QLabel *m_time = nullptr;         // ObjectNames::recordingTime
    QTimer *m_tick = nullptr;
};
