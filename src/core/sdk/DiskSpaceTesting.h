#pragma once
// A seam for tests of free-space checks, kept out of DiskSpace's interface: only tests
// include this header.

#include <functional>

struct statvfs;

namespace DiskSpace {

// The function that reads a file system's figures; the default is the system's statvfs.
using StatvfsFunction = std::function<int(const char *path, struct statvfs *out)>;
// Replaces the call (an empty function restores the real one).
void setStatvfsForTesting(StatvfsFunction function);

} // namespace DiskSpace
