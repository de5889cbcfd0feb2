#pragma once
// The Logs window's "Phone log": the live logcat of the shown phone in a table, with a
// package, level, tag and text filter, Pause/Resume, Clear and Save…. Rows are taken
// from the log at most twenty times a second, and only while the view can be seen, so a
// flood of lines costs a few updates and a hidden window none.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class EmulatorProcess;
class PhoneLog;
class PhoneLogModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RenderCoalescer;

class PhoneLogView : public QWidget {
    Q_OBJECT
public:
    // Asks where to save; an empty answer saves nothing. Tests answer it themselves.
    using SaveChooser = std::function<QString(QWidget *parent)>;
    // Rows are taken from the log at most this often.
    static constexpr int kUpdateIntervalMs = 50;

    explicit PhoneLogView(QWidget *parent = nullptr);
    ~PhoneLogView() override;

    // The phone whose log is shown; another phone starts an empty log.
    void setRunner(EmulatorProcess *runner);
    PhoneLog *log() const { return m_log; }
    PhoneLogModel *model() const { return m_model; }
    void setSaveChooser(SaveChooser chooser) { m_chooser = std::move(chooser); }

    // Takes what the log has now (the update timer does it on its own).
    void takeNewRows();

private:
    void applyFilter();
    void applyPackage();
    void togglePause();
    void save();
    void scheduleUpdate();
    void renderLabels();

    PhoneLog *m_log = nullptr;
    PhoneLogModel *m_model = nullptr;
    QPointer<EmulatorProcess> m_runner;
    SaveChooser m_chooser;
    RenderCoalescer *m_updates = nullptr;  // at most one take a kUpdateIntervalMs, only while seen
    QTimer m_filterTimer;
    QString m_saveNote;

    QLineEdit *m_package = nullptr;     // objectName "logPackage"
    QLabel *m_packageError = nullptr;   // "logPackageError"
    QComboBox *m_level = nullptr;       // "logLevel"
    QLineEdit *m_tag = nullptr;         // "logTag"
    QLineEdit *m_search = nullptr;      // "logSearch"
    QPushButton *m_pause = nullptr;     // "logPause"
    QPushButton *m_clear = nullptr;     // "logClear"
    QPushButton *m_save = nullptr;      // "logSave"
    QLabel *m_status = nullptr;         // "logStatus"
    QLabel *m_counts = nullptr;         // "logCounts"
    QTableView *m_table = nullptr;      // "logTable"
};
