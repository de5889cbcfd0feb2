#pragma once
// Shows a JobRunner: its title (or "Output"), "Cancel", a linear progress bar and how long
// the job has been running while it runs, and a 160-point log box that follows the newest
// line. Hidden while the job has no lines. Its header follows the job on the next turn of
// the event loop; the log text is appended incrementally at most 20 times a second, and
// nothing is drawn while the view cannot be seen (another tab, a hidden or minimised
// window): it catches up when shown. The running time ticks on its own, so a job that
// prints nothing for minutes still shows that it is alive.

#include <QPointer>
#include <QWidget>

class JobRunner;
class LogBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class RenderCoalescer;

class JobLogView : public QWidget {
    Q_OBJECT
public:
    explicit JobLogView(JobRunner *job, QWidget *parent = nullptr);
    // "Running for 1:05": minutes and seconds, with hours in front from the first hour on.
    static QString runningText(qint64 milliseconds);

private:
    friend class ViewProbe;
    // Reads the job and updates the widgets; change notifications schedule it.
    void render();
    // Brings the log text and the bar up to date; spaced apart by its own coalescer.
    void renderLog();
    void updateRunningTime();

    QPointer<JobRunner> m_job;
    RenderCoalescer *m_coalescer = nullptr;
    RenderCoalescer *m_logCoalescer = nullptr;
    bool m_shownRunning = false;
    quint64 m_shownGeneration = 0;
    QLabel *m_title = nullptr;           // ObjectNames::jobTitle
    QPushButton *m_cancel = nullptr;     // ObjectNames::jobCancel
    QProgressBar *m_progress = nullptr;  // ObjectNames::jobProgress
    QLabel *m_elapsed = nullptr;         // ObjectNames::jobElapsed
    QTimer *m_tick = nullptr;
    LogBox *m_log = nullptr;             // ObjectNames::jobLog; its text ObjectNames::logText
};
