#pragma once
// Seams for the process layer's own tests, kept out of its classes' interfaces: only a
// test includes this header.

namespace ProcessTesting {

// After succeedingBefore more thread starts in the process layer, one fails as when the
// system refuses a thread (EAGAIN); -1 turns that off.
void failThreadStart(int succeedingBefore);

} // namespace ProcessTesting
