#include "LoopbackPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackPort {

namespace {

// How long a connection on the loopback may take to be answered. Loopback answers at once
// (accepted or refused); a listener whose queue is full drops the request, and that is a
// program holding the port as much as one that answers.
constexpr int kConnectWaitMs = 250;

class Socket {
public:
    Socket() {
#if defined(SOCK_CLOEXEC)
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd >= 0)
            ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
#endif
    }
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

sockaddr_in loopback(int port) {
    sockaddr_in address{};
#if defined(__APPLE__)
    address.sin_len = sizeof address;
#endif
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The bind the emulator makes. SO_REUSEADDR lets it through the TIME_WAIT that the last
// emulator's connections left on the port; a listener on 127.0.0.1 still refuses it, and
// on Linux a listener on the wildcard address too.
Result<> bindWorks(int port) {
    Socket s;
    if (s.fd() < 0) {
        const int error = errno;
        return Result<>::failure(QStringLiteral("no socket could be opened to test it (%1)").arg(errorText(error)));
    }
    const int on = 1;
    if (::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        const int error = errno;
        return Result<>::failure(QStringLiteral("the test socket refused SO_REUSEADDR (%1)").arg(errorText(error)));
    }
    const sockaddr_in address = loopback(port);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        return Result<>::failure(errorText(error));
    }
    return Result<>::success();
}

// macOS lets a SO_REUSEADDR bind on 127.0.0.1 through beside another program's listener
// on the wildcard address; that program would then still answer on the port's other
// addresses and fight the emulator for it. A connection on 127.0.0.1 finds any listener.
Result<> noListener(int port) {
    Socket s;
    if (s.fd() < 0) {
        const int error = errno;
        return Result<>::failure(QStringLiteral("no socket could be opened to test it (%1)").arg(errorText(error)));
    }
    const int flags = ::fcntl(s.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(s.fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
        const int error = errno;
        return Result<>::failure(QStringLiteral("the test socket could not be made non-blocking (%1)").arg(errorText(error)));
    }
    const sockaddr_in address = loopback(port);
    if (::connect(s.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return Result<>::failure(QStringLiteral("a program accepts connections on it"));
    int error = errno;
    if (error == EINPROGRESS || error == EINTR) {
        pollfd p{s.fd(), POLLOUT, 0};
        int ready = -1;
        do {
            ready = ::poll(&p, 1, kConnectWaitMs);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0)
            return Result<>::failure(QStringLiteral("a program holds it without answering connections"));
        socklen_t size = sizeof error;
        if (ready < 0 || ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        if (error == 0)
            return Result<>::failure(QStringLiteral("a program accepts connections on it"));
    }
    if (error == ECONNREFUSED)
        return Result<>::success();
    return Result<>::failure(QStringLiteral("a test connection to it failed (%1)").arg(errorText(error)));
}

} // namespace

Result<> portFree(int port) {
    if (port <= 0 || port > 65535)
        return Result<>::failure(QStringLiteral("it is not a TCP port number"));
    if (Result<> bound = bindWorks(port); !bound)
        return bound;
    return noListener(port);
}

} // namespace LoopbackPort
