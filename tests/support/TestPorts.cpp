#include "TestPorts.h"

#include "phones/LoopbackPort.h"
#include "phones/PhoneStore.h"

#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

constexpr int kFirstConsolePort = 5554;
constexpr int kLastConsolePort = 5682;  // the highest port the emulator accepts
constexpr int kBlocks = (kLastConsolePort - kFirstConsolePort + 2) / (2 * kEmulatorPortPairs);
// Block k is claimed by listening on 127.0.0.1:(kClaimBase + k): the claim lives exactly as
// long as the program, is seen by every program in the same network namespace, and needs
// no file. Below the ephemeral ranges of Linux (32768) and macOS (49152).
constexpr int kClaimBase = 29500;
constexpr int kClaimWaitMs = 300000;

// A listening socket on the claim port of the block, or -1 when another program has it.
int claim(int block) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // children (emulators) must not keep the claim
    sockaddr_in address{};
#if defined(__APPLE__)
    address.sin_len = sizeof address;
#endif
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(kClaimBase + block));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool blockFree(int base) {
    for (int port = base; port < base + 2 * kEmulatorPortPairs; ++port) {
        if (!LoopbackPort::isFree(port))
            return false;
    }
    return true;
}

int claimBlock() {
    QElapsedTimer waited;
    waited.start();
    // Programs start at different blocks, so that a crowd does not probe the same ones.
    const int offset = int(::getpid() % kBlocks);
    while (waited.elapsed() < kClaimWaitMs) {
        for (int i = 0; i < kBlocks; ++i) {
            const int block = (offset + i) % kBlocks;
            const int fd = claim(block);
            if (fd < 0)
                continue;
            const int base = kFirstConsolePort + block * 2 * kEmulatorPortPairs;
            if (blockFree(base))
                return base;  // the descriptor stays open until the program ends
            ::close(fd);
        }
        QThread::msleep(200);
    }
    std::fprintf(stderr, "FAIL: no block of %d free emulator port pairs in %d..%d within %d s\n", kEmulatorPortPairs,
                 kFirstConsolePort, kLastConsolePort + 1, kClaimWaitMs / 1000);
    std::fflush(stderr);
    std::_Exit(3);
}

} // namespace

int emulatorPortBase() {
    static const int base = [] {
        const int first = claimBlock();
        PhoneStore::setDefaultPortRange({first, kEmulatorPortPairs});
        return first;
    }();
    return base;
}

} // namespace TestSupport
