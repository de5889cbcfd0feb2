#pragma once
// The application: the three shared objects, made once and handed to every window, the
// main window and the single Logs window.

#include <QObject>
#include <QPointer>

class ApkInstaller;
class ContentView;
class LogsWindowHost;
class PhoneStore;
class QWidget;
class SetupController;

class VelmoraApp : public QObject {
    Q_OBJECT
public:
    // A write into the pipe of a child that has already exited must fail with an error,
    // not end the application; called first thing in main(), before any Qt object exists.
    static void ignoreBrokenPipe();

    VelmoraApp();
    ~VelmoraApp() override;

    // Opens a main window on the shared objects; it is destroyed when closed.
    ContentView *openMainWindow();
    QWidget *openLogsWindow();

    SetupController *setup() const { return m_setup; }
    PhoneStore *store() const { return m_store; }
    ApkInstaller *installer() const { return m_installer; }

private:
    SetupController *m_setup = nullptr;
    PhoneStore *m_store = nullptr;
    ApkInstaller *m_installer = nullptr;
    LogsWindowHost *m_logs = nullptr;
};
