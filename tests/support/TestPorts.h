#pragma once
// The emulator console ports of this test program. Test programs run side by side (two
// suites on one machine, a developer's real emulator on 5554), so each takes a block of
// its own the first time it asks, holds it until it ends, and sets it as every phone
// store's range. Serials are asserted relative to it.

#include <QString>

namespace TestSupport {

// Console ports in the block, each with the adb port after it.
constexpr int kEmulatorPortPairs = 4;

// The first console port of the block (even, within the emulator's 5554..5682). The first
// call claims it; a program that finds no free block within a generous wait fails.
int emulatorPortBase();

// The console port and serial of the n-th pair of the block (n from 0).
inline int emulatorPort(int n) {
    return emulatorPortBase() + 2 * n;
}
inline QString emulatorSerial(int n) {
    return QStringLiteral("emulator-%1").arg(emulatorPort(n));
}

} // namespace TestSupport
