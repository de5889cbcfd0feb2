#include "AppQuit.h"

#include "ChildProcess.h"
#include "JobRunner.h"

int AppQuit::run(int graceMs, int killWaitMs) {
    // The jobs first, so each reads as cancelled should anyone still look; the children
    // they and everything else started are then ended together.
    JobRunner::cancelAll();
    return ChildProcess::shutDownAll(graceMs, killWaitMs);
}
