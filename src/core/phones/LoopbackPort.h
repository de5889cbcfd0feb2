#pragma once
// Whether the emulator could take a TCP port on 127.0.0.1 now. The emulator binds its
// console and adb ports there with SO_REUSEADDR and listens, so a port is free for it
// when that bind works and no program answers a connection on 127.0.0.1.

#include "Result.h"

#include <QString>

namespace LoopbackPort {

// Succeeds when the port is free. Otherwise the failure's summary is the reason it is not,
// as a clause for the developer log ("a program accepts connections on it", or the bind's
// own error text); it is never shown to the user, so it stays untranslated.
Result<> portFree(int port);

inline bool isFree(int port) {
    return portFree(port).ok();
}

} // namespace LoopbackPort
