#include "SingleInstance.h"
#include "SingleInstanceTesting.h"

#include "Log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kShow = QByteArrayLiteral("show\n");
// sockaddr_un's path holds 104 bytes on macOS and 108 on Linux, the ending zero included.
constexpr qsizetype kLongestSocketPath = 100;

std::mutex openMutex;
SingleInstanceTesting::OpenFunction openOverride;

int openLockFile(const QByteArray &path, int flags) {
    SingleInstanceTesting::OpenFunction function;
    {
        std::lock_guard lock(openMutex);
        function = openOverride;
    }
    int fd;
    do {
        fd = function ? function(path.constData(), flags, 0600) : ::open(path.constData(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

QString userName(uid_t uid) {
    if (const struct passwd *entry = ::getpwuid(uid); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    //: Names a user who has no name on this system; %1 is the user's number.
    return QCoreApplication::translate("SingleInstance", "user number %1").arg(uid);
}

QString lowerFirst(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}
} // namespace

void SingleInstanceTesting::setOpen(OpenFunction function) {
    std::lock_guard lock(openMutex);
    openOverride = std::move(function);
}

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
    for (const int fd : m_lockFds)
        ::close(fd);
}

QString SingleInstance::runtimeFolder() {
#if defined(Q_OS_MACOS)
    // launchd gives every user a temporary folder of their own and hands it on as TMPDIR.
    QString own = qEnvironmentVariable("TMPDIR");
    if (own.isEmpty()) {
        char buffer[PATH_MAX] = {};
        const size_t length = ::confstr(_CS_DARWIN_USER_TEMP_DIR, buffer, sizeof buffer);
        if (length > 0 && length <= sizeof buffer)
            own = QFile::decodeName(buffer);
    }
    if (!own.isEmpty())
        return QDir::cleanPath(own);
#else
    // Only a runtime folder that is the user's own and closed to others is used; Qt's
    // own fallback would warn at every start where the variable is unset.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!runtime.isEmpty() && ::stat(runtime.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
        return QDir::cleanPath(QFile::decodeName(runtime));
#endif
    return QDir::tempPath();
}

QString SingleInstance::nameDigest(const QString &folder, uid_t user) {
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("%1-%2").arg(user).arg(QString::fromLatin1(digest.left(16)));
}

QString SingleInstance::runtimeLockPath() const {
    return runtimeFolder() + QStringLiteral("/velmora-%1.lock").arg(nameDigest(m_folder, ::geteuid()));
}

// The kernel holds a lock for as long as its descriptor is open, so it ends with the
// process however that ends (a crash too), and a later copy never has to judge whether a
// lock left behind is stale. The descriptor is not passed on to the programs the app
// starts, which would otherwise keep the lock after the app has gone.
SingleInstance::Lock SingleInstance::takeLock(const QString &path, bool inSharedFolder, bool writePid) {
    const QByteArray encoded = QFile::encodeName(path);
    // In a folder other users can write to, a link put in the lock's place is not followed.
    const int flags = O_CLOEXEC | (inSharedFolder ? O_NOFOLLOW : 0);
    int fd = openLockFile(encoded, O_RDWR | O_CREAT | flags);
    bool writable = fd >= 0;
    // A lock file that others may read (one left by a start with sudo) locks as well read-only.
    if (fd < 0 && errno == EACCES)
        fd = openLockFile(encoded, O_RDONLY | flags);
    if (fd < 0) {
        const int error = errno;
        if (!inSharedFolder)
            m_folderLockError = error;
        else
            qCWarning(lcApp, "Velmora cannot use the lock file %s: %s", encoded.constData(), std::strerror(error));
        return Lock::Unusable;
    }
    struct stat st {};
    if (inSharedFolder && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode))) {
        qCWarning(lcApp, "Velmora does not use the lock file %s: it belongs to another user.", encoded.constData());
        ::close(fd);
        return Lock::Unusable;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Lock::HeldByAnother;
        qCInfo(lcApp, "Cannot lock %s with flock (%s); a lock file stands in.", encoded.constData(), std::strerror(error));
        return Lock::Unsupported;
    }
    m_lockFds.push_back(fd);
    if (!writePid || !writable)
        return Lock::Taken;
    // Which process holds it, for a person looking; nothing reads it back. Written over
    // the last copy's number: emptying the file first costs a journal update at every
    // start on some file systems, so the file is cut only where the old number was longer.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    const bool written = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size()
                         && ::fstat(fd, &st) == 0 && (st.st_size <= pid.size() || ::ftruncate(fd, pid.size()) == 0);
    if (!written)
        qCWarning(lcApp, "Velmora cannot write %s: %s", encoded.constData(), std::strerror(errno));
    return Lock::Taken;
}

// A lock file in the app's folder that exists and cannot be opened stays in the way until
// someone removes it, so the user is told where it is and why; a folder that cannot hold
// one at all (a read-only disk) is only logged.
void SingleInstance::explainUnusableLock(const QString &path, int error, bool guarded) {
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    const QString alternative = guarded ? QStringLiteral("it uses %1 instead").arg(runtimeLockPath())
                                        : QStringLiteral("it cannot tell whether another copy runs");
    if (::lstat(encoded.constData(), &info) != 0) {
        qCWarning(lcApp, "Velmora cannot make its lock file %s: %s; %s.", encoded.constData(), std::strerror(error),
                 qPrintable(alternative));
        return;
    }
    // Two whole sentences: what is in the way, and what that means for the user.
    m_notice = info.st_uid != ::geteuid()
                   //: %1 is the lock file's path; %2 is the user's name.
                   ? tr("Velmora cannot use its lock file %1: it belongs to another user (%2), perhaps "
                        "left by a start with sudo.")
                         .arg(path, userName(info.st_uid))
                   //: %1 is the lock file's path; %2 is the system's reason, such as "permission denied".
                   : tr("Velmora cannot use its lock file %1: %2.")
                         .arg(path, lowerFirst(QString::fromLocal8Bit(std::strerror(error))));
    m_notice += QLatin1Char(' ');
    m_notice += guarded ? tr("Only one copy of Velmora runs all the same; deleting that file ends this message.")
                        : tr("Velmora cannot make sure that only one copy of it runs until that file is deleted.");
    qCWarning(lcApp, "%s", qPrintable(m_notice));
}

bool SingleInstance::claim() {
    QDir().mkpath(m_folder);
    m_folderLockError = 0;
    // Both locks, so that a copy that can open only one of them still meets the other.
    const Lock inFolder = takeLock(lockPath(), false, true);
    if (inFolder == Lock::HeldByAnother)
        return false;
    const Lock inRuntime = takeLock(runtimeLockPath(), true, inFolder != Lock::Taken);
    if (inRuntime == Lock::HeldByAnother) {
        for (const int fd : m_lockFds)
            ::close(fd);
        m_lockFds.clear();
        return false;
    }
    const bool guarded = !m_lockFds.empty();
    if (m_folderLockError != 0)
        explainUnusableLock(lockPath(), m_folderLockError, guarded);
    if (guarded)
        return true;
    if (inFolder == Lock::Unsupported) {
        // A folder whose file system has no such locks (some network shares): a lock file
        // that names its process, taken over once that process has gone.
        m_fallbackLock = std::make_unique<QLockFile>(lockPath());
        // Never stale by age: a copy that has run for days still holds it.
        m_fallbackLock->setStaleLockTime(0);
        if (m_fallbackLock->tryLock(0))
            return true;
        const bool held = m_fallbackLock->error() == QLockFile::LockFailedError;
        m_fallbackLock.reset();
        if (held)
            return false;
    }
    // No lock at all: a copy that answers on its socket is still found.
    if (runningCopyAnswers())
        return false;
    qCWarning(lcApp, "Velmora cannot lock %s; it runs without checking for other copies.", qPrintable(lockPath()));
    return true;
}

QStringList SingleInstance::serverNames() const {
    return serverNames(m_folder, runtimeFolder(), ::geteuid());
}

QStringList SingleInstance::serverNames(const QString &folder, const QString &runtime, uid_t user) {
    const QString file = QStringLiteral("velmora-%1.socket").arg(nameDigest(folder, user));
    QStringList names{folder + QStringLiteral("/velmora.socket"), runtime + QLatin1Char('/') + file,
                      QStringLiteral("/tmp/") + file};
    names.removeDuplicates();
    names.removeIf([](const QString &name) { return QFile::encodeName(name).size() > kLongestSocketPath; });
    return names;
}

QString SingleInstance::serverName() const {
    if (m_server && m_server->isListening())
        return m_server->fullServerName();
    return serverNames().value(0);
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

void SingleInstance::listen() {
    if (m_server)
        return;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The first place that takes a socket: the app's folder may be read-only.
    for (const QString &name : serverNames()) {
        // The lock is ours, so a socket file left by a copy that crashed is stale.
        QLocalServer::removeServer(name);
        if (m_server->listen(name))
            break;
        qCWarning(lcApp, "Velmora cannot listen for later copies on %s: %s", qPrintable(name),
                 qPrintable(m_server->errorString()));
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->bytesAvailable() < kShow.size() && !socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine(64);
                if (line == kShow)
                    Q_EMIT showRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

namespace {
// Hands the first paint of a window on, once that paint has finished.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *window, std::function<void()> then) : QObject(window), m_then(std::move(then)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: it runs after this paint and the window's flush to the screen.
            QMetaObject::invokeMethod(this, [this] {
                m_then();
                deleteLater();
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_then;
};
} // namespace

void SingleInstance::listenOnceShown(QWidget *window, int latestMs) {
    // The window comes first: a later copy that starts meanwhile keeps trying for seconds.
    if (window) {
        new FirstPaint(window, [self = QPointer<SingleInstance>(this)] {
            if (self)
                self->listen();
        });
    }
    QTimer::singleShot(latestMs, this, &SingleInstance::listen);
}

bool SingleInstance::runningCopyAnswers() const {
    for (const QString &name : serverNames()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(200)) {
            socket.abort();
            return true;
        }
    }
    return false;
}

bool SingleInstance::askRunningCopyToShow(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    const QStringList names = serverNames();
    // The running copy may be between taking the lock and listening: try again shortly.
    do {
        for (const QString &name : names) {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(qMax(1, timeoutMs - int(clock.elapsed()))))
                continue;
            socket.write(kShow);
            const bool sent = socket.waitForBytesWritten(qMax(1, timeoutMs - int(clock.elapsed())));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(200);
            return sent;
        }
        QThread::msleep(50);
    } while (clock.elapsed() < timeoutMs);
    return false;
}
