#pragma once
// One copy of the app at a time: the first copy holds a lock on a file in the app's own
// folder and on one in the user's runtime folder, and listens on a local socket; a later
// copy finds a lock taken, asks the first copy to bring its main window forward, and ends
// without opening a window of its own. A lock file that cannot be opened (a read-only
// folder, a file another user left) is skipped: the other lock still guards.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <sys/types.h>

class QLocalServer;
class QLockFile;
class QWidget;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: the app's own folder (AndroidTools::appSupportDir()); made when missing.
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this copy is now the running one; false when another copy holds a lock.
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

    // The lock in the app's folder, and the one in the user's runtime folder.
    QString lockPath() const { return m_folder + QStringLiteral("/velmora.lock"); }
    QString runtimeLockPath() const;
    // Every place a running copy may listen, in the order it tries them: the app's folder,
    // the runtime folder, the shared temporary folder; a path too long for a socket
    // address is left out.
    QStringList serverNames() const;
    // The same for a copy of the given user whose runtime folder is runtime.
    static QStringList serverNames(const QString &folder, const QString &runtime, uid_t user);
    // Where this copy listens; before it does, the first of serverNames().
    QString serverName() const;
    // After a claim: the sentence for the user about a lock file this copy could not use
    // (one left by another user, say by a start with sudo); empty when there is none.
    QString notice() const { return m_notice; }

    // The per-user folder for the runtime lock: XDG_RUNTIME_DIR when it is the user's own,
    // on macOS the user's temporary folder, else the temporary folder.
    static QString runtimeFolder();

Q_SIGNALS:
    // Another copy was started: the main window should come forward.
    void showRequested();

private:
    enum class Lock { Taken, HeldByAnother, Unsupported, Unusable };
    Lock takeLock(const QString &path, bool inSharedFolder, bool writePid);
    void explainUnusableLock(const QString &path, int error, bool guarded);
    bool runningCopyAnswers() const;
    static QString nameDigest(const QString &folder, uid_t user);

    QString m_folder;
    std::vector<int> m_lockFds;
    std::unique_ptr<QLockFile> m_fallbackLock;
    QLocalServer *m_server = nullptr;
    QString m_notice;
    int m_folderLockError = 0;
};
