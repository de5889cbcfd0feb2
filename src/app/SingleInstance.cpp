#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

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
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Never stale by age: a copy that has run for days still holds it. A lock whose process
    // has gone (a crash) is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
    // The lock is ours, so a socket file left by a copy that crashed is stale.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        qWarning("Velmora cannot listen for later copies on %s: %s", qPrintable(name),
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
    return true;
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
