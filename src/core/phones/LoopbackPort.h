#pragma once
// Whether the emulator could take a TCP port on 127.0.0.1 now. The emulator binds its
// console and adb ports there with SO_REUSEADDR and listens, so a port is free for it
// when that bind works and no program answers a connection on 127.0.0.1.

#include <QString>

#include <optional>

namespace LoopbackPort {

// Null when the port is free; otherwise the reason it is not, as a clause for the log
// ("a program listens on it", or the bind's own error text).
std::optional<QString> takenReason(int port);

inline bool isFree(int port) {
    return !takenReason(port).has_value();
}

} // namespace LoopbackPort
