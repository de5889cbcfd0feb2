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
class QVBoxLayout;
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

private:
    friend class ViewProbe;

    void addFilters(QVBoxLayout *layout);
    void addTable(QVBoxLayout *layout);
    void addBottomRow(QVBoxLayout *layout);
    void connectControls();
    // Takes what the log has now (the update timer does it on its own).
    void takeNewRows();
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

    QLineEdit *m_package = nullptr;     // ObjectNames::logPackage
    QLabel *m_packageError = nullptr;   // ObjectNames::logPackageError
    QComboBox *m_level = nullptr;       // ObjectNames::logLevel
    QLineEdit *m_tag = nullptr;         // ObjectNames::logTag
    QLineEdit *m_search = nullptr;      // ObjectNames::logSearch
    QPushButton *m_pause = nullptr;     // ObjectNames::logPause
    QPushButton *m_clear = nullptr;     // ObjectNames::logClear
    QPushButton *m_save = nullptr;      // ObjectNames::logSave
    QLabel *m_status = nullptr;         // ObjectNames::logStatus
    QLabel *m_counts = nullptr;         // ObjectNames::logCounts
    QTableView *m_table = nullptr;      // ObjectNames::logTable
};
