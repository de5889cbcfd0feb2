#pragma once
// Quitting without losing work: what would end (running phones, installs), the question
// that names it, and the orderly ending after "Quit": each phone is stopped as its Stop
// button does (the console's kill first, so it saves its quick-boot state), the installs
// are cancelled, and the app may end once all have finished or a time limit has passed.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ApkInstaller;
class PhoneStore;
class QTimer;
class QWidget;
class SetupController;

// What is running that quitting would end.
struct RunningWork {
    int phones = 0;    // emulators that are starting, booting, running or stopping
    int installs = 0;  // the setup's install, the system image install, the APK work
    bool isEmpty() const { return phones == 0 && installs == 0; }
};

RunningWork runningWork(SetupController *setup, PhoneStore *store, ApkInstaller *installer);
// "2 phones are running and an install is in progress."; empty for no work.
QString describe(const RunningWork &work);

class QuitGuard : public QObject {
    Q_OBJECT
public:
    enum class Answer { Quit, Cancel };

    QuitGuard(SetupController *setup, PhoneStore *store, ApkInstaller *installer, QObject *parent = nullptr);

    // Asks, when something runs, whether to quit, with parent as the dialog's window.
    // True when the app is to end: at once when nothing ran, otherwise after
    // readyToQuit(). False when the user chose Cancel or a quit is already under way.
    bool request(QWidget *parent);
    bool isStopping() const { return m_stopping; }

    // What the window shows while the ending runs: "Stopping 2 phones and cancelling the install…".
    static QString stoppingText(const RunningWork &work);
    // The question's second line: what Quit does to what runs.
    static QString consequence(const RunningWork &work);

Q_SIGNALS:
    void stoppingStarted(const QString &text);
    // Everything has ended (or the time limit has passed): the app may quit now.
    void readyToQuit();

private:
    friend class QuitGuardTesting;
    Answer ask(QWidget *parent, const QString &question, const RunningWork &work);
    void stopEverything();
    void checkDone();

    QPointer<SetupController> m_setup;
    QPointer<PhoneStore> m_store;
    QPointer<ApkInstaller> m_installer;
    QStringList m_questions;
    bool m_stopping = false;
    int m_waitLimitMs = 30000;
    qint64 m_deadline = 0;
    QTimer *m_poll = nullptr;
};
