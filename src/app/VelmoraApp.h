#pragma once
// The application: the three shared objects, made once and handed to every window, the
// main window and the single Logs window, the menus and their shortcuts, bringing the
// main window back (Window menu, the Dock), and quitting without losing work.

#include <QObject>
#include <QPointer>

#include <functional>

class ApkInstaller;
class ContentView;
class LogsWindowHost;
class PhoneStore;
class QAction;
class QMenuBar;
class QWidget;
class QuitGuard;
class SetupController;

class VelmoraApp : public QObject {
    Q_OBJECT
public:
    // A write into the pipe of a child that has already exited must fail with an error,
    // not end the application; called first thing in main(), before any Qt object exists.
    static void ignoreBrokenPipe();

    // processor: the Apple silicon question; the platform's own answer by default.
    explicit VelmoraApp(std::function<bool()> processor = {});
    ~VelmoraApp() override;

    // Opens a main window on the shared objects; it is destroyed when closed.
    ContentView *openMainWindow();
    QWidget *openLogsWindow();
    // Brings a main window forward (out of the Dock if minimised), or opens one when none is.
    ContentView *showMainWindow();
    QList<ContentView *> mainWindows() const;

    // The app became active again (on a Mac: its Dock icon was clicked): with no window on
    // screen, the main window comes back.
    void applicationActivated();

    // Quit Velmora: asks first when phones or installs would be ended, then stops them and
    // emits finished() (main() ends the event loop on it). Cancel leaves everything open.
    void requestQuit();

    // Tells the user, over the main window and without holding the app up, about a lock
    // file the one-copy guard could not use.
    void showOneCopyNotice(const QString &sentence);

    SetupController *setup() const { return m_setup; }
    PhoneStore *store() const { return m_store; }
    ApkInstaller *installer() const { return m_installer; }
    QuitGuard *quitGuard() const { return m_quit; }
    // The menu bar of the given window (on a Mac: the one bar shared by all windows).
    QMenuBar *menuBar(QWidget *window = nullptr) const;
    QAction *action(const char *objectName) const;

Q_SIGNALS:
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class VelmoraAppTesting;
    void makeActions();
    QMenuBar *makeMenuBar(QWidget *parent);
    void showAbout();
    void closeActiveWindow();
    void minimizeActiveWindow();
    void showStopping(const QString &text);
    void finish();

    SetupController *m_setup = nullptr;
    PhoneStore *m_store = nullptr;
    ApkInstaller *m_installer = nullptr;
    LogsWindowHost *m_logs = nullptr;
    QuitGuard *m_quit = nullptr;
    QList<QAction *> m_actions;
    QMenuBar *m_sharedMenuBar = nullptr;  // macOS only
    QPointer<QWidget> m_stopping;
    bool m_finishing = false;
    // Whether closing the last main window quits (asking first): not on a Mac, where it
    // closes the window only.
#if defined(Q_OS_MACOS)
    bool m_lastWindowQuits = false;
#else
    bool m_lastWindowQuits = true;
#endif
};
