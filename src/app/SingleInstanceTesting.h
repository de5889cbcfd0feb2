#pragma once
// A seam for the application's tests, kept out of SingleInstance's interface: only tests
// include this header.

#include <functional>

#include <sys/types.h>

namespace SingleInstanceTesting {

// The open() of the lock files, so that a test can refuse one as a read-only disk or
// another user's file does.
using OpenFunction = std::function<int(const char *path, int flags, mode_t mode)>;
// Replaces the call (an empty function restores the real one).
void setOpen(OpenFunction function);

} // namespace SingleInstanceTesting
