#pragma once
// Shows a JobRunner: its title (or "Output"), "Cancel" and a linear progress bar while it
// runs, and a 160-point log box that follows the newest line. Hidden while the job has
// no lines. Appends incrementally and redraws at most once per event-loop turn.

#include <QPointer>
#include <QWidget>

class JobRunner;
class LogBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class RenderCoalescer;

class JobLogView : public QWidget {
    Q_OBJECT
public:
    explicit JobLogView(JobRunner *job, QWidget *parent = nullptr);
    // Reads the job and updates the widgets; change notifications schedule it.
    void render();
    int renderCount() const;

private:
    QPointer<JobRunner> m_job;
    RenderCoalescer *m_coalescer = nullptr;
    QLabel *m_title = nullptr;           // objectName "jobTitle"
    QPushButton *m_cancel = nullptr;     // objectName "jobCancel"
    QProgressBar *m_progress = nullptr;  // objectName "jobProgress"
    LogBox *m_log = nullptr;             // objectName "jobLog"; its text is "logText"
};
