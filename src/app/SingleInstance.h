#pragma once
// One copy of the app at a time: the first copy holds a lock on a file in the app's own
// folder and listens on a local socket; a later copy finds the lock taken, asks the first
// copy to bring its main window forward, and ends without opening a window of its own.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: the app's own folder (AndroidTools::appSupportDir()); made when missing.
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this copy is now the running one; false when another copy holds the lock.
    bool claim();
    // After a claim: answers later copies from now on.
    void listen();
    // After a claim: answers later copies once the window has been painted for the first
    // time, or after latestMs, whichever comes first.
    void listenOnceShown(QWidget *window, int latestMs = 1000);
    bool isListening() const;
    // From a later copy: asks the running one to come forward; false when it could not be
    // reached within timeoutMs.
    bool askRunningCopyToShow(int timeoutMs);

    QString lockPath() const { return m_folder + QStringLiteral("/velmora.lock"); }
    // The socket: in the app's folder, or, where that path is too long for a socket
    // address, in the temporary folder under a name made from the app's folder.
    QString serverName() const;

Q_SIGNALS:
    // Another copy was started: the main window should come forward.
    void showRequested();

private:
    enum class Lock { Taken, HeldByAnother, Unsupported };
    Lock takeLock();

    QString m_folder;
    int m_lockFd = -1;
    std::unique_ptr<QLockFile> m_fallbackLock;
    QLocalServer *m_server = nullptr;
};
