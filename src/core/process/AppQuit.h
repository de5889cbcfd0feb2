#pragma once
// What the application does as it quits, so that nothing it started outlives it: every
// running job is cancelled, every child still running gets the terminate request, what
// still runs after the grace period is killed, and all reading stops, so no handler runs
// once the application object is gone. Main thread only.

namespace AppQuit {

// How long the children get to end after the terminate request, and how long the killed
// ones then get to be reaped.
constexpr int kGraceMs = 3000;
constexpr int kKillWaitMs = 1000;

// Returns how many children had to be killed. Calling it again does nothing more.
int run(int graceMs = kGraceMs, int killWaitMs = kKillWaitMs);

} // namespace AppQuit
