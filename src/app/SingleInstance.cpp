#include "SingleInstance.h"

#include "Log.h"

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
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kShow = QByteArrayLiteral("show\n");
// sockaddr_un's path holds 104 bytes on macOS and 108 on Linux, the ending zero included.
constexpr qsizetype kLongestSocketPath = 100;
} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

// The kernel holds the lock for as long as the descriptor is open, so it ends with the
// process however that ends (a crash too), and a later copy never has to judge whether a
// lock left behind is stale. The descriptor is not passed on to the programs the app
// starts, which would otherwise keep the lock after the app has gone.
SingleInstance::Lock SingleInstance::takeLock() {
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcApp, "Cannot open %s: %s", path.constData(), std::strerror(errno));
        return Lock::Unsupported;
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
        qCInfo(lcApp, "Cannot lock %s with flock (%s); a lock file stands in.", path.constData(), std::strerror(error));
        return Lock::Unsupported;
    }
    m_lockFd = fd;
    // Which process holds it, for a person looking; nothing reads it back. Written over
    // the last copy's number: emptying the file first costs a journal update at every
    // start on some file systems, so the file is cut only where the old number was longer.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    struct stat st {};
    const bool written = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size()
                         && ::fstat(fd, &st) == 0 && (st.st_size <= pid.size() || ::ftruncate(fd, pid.size()) == 0);
    if (!written)
        qCWarning(lcApp, "Cannot write %s: %s", path.constData(), std::strerror(errno));
    return Lock::Taken;
}

QString SingleInstance::serverName() const {
    const QString inFolder = m_folder + QStringLiteral("/velmora.socket");
    if (QFile::encodeName(inFolder).size() <= kLongestSocketPath)
        return inFolder;
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(m_folder), QCryptographicHash::Sha256).toHex();
    return QDir::tempPath() + QStringLiteral("/velmora-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest.left(16)));
}

bool SingleInstance::claim() {
    QDir().mkpath(m_folder);
    switch (takeLock()) {
    case Lock::Taken:
        break;
    case Lock::HeldByAnother:
        return false;
    case Lock::Unsupported: {
        // A folder whose file system has no such locks (some network shares): a lock file
        // that names its process, taken over once that process has gone.
        m_fallbackLock = std::make_unique<QLockFile>(lockPath());
        // Never stale by age: a copy that has run for days still holds it.
        m_fallbackLock->setStaleLockTime(0);
        if (!m_fallbackLock->tryLock(0)) {
            const bool held = m_fallbackLock->error() == QLockFile::LockFailedError;
            m_fallbackLock.reset();
            if (held)
                return false;
            qCWarning(lcApp, "Cannot lock %s; it runs without checking for other copies.", qPrintable(lockPath()));
        }
        break;
    }
    }
    return true;
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

void SingleInstance::listen() {
    if (m_server)
        return;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
    // The lock is ours, so a socket file left by a copy that crashed is stale.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        qCWarning(lcApp, "Cannot listen for later copies on %s: %s", qPrintable(name),
                 qPrintable(m_server->errorString()));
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

bool SingleInstance::askRunningCopyToShow(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The running copy may be between taking the lock and listening: try again shortly.
    do {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(qMax(1, timeoutMs - int(clock.elapsed())))) {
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
