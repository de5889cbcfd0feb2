#include "ProcessResult.h"

QString ProcessResult::failureSummary() const {
    if (launchError)
        return *launchError;
    if (timedOut)
        return QStringLiteral("The command did not finish in time.");
    if (cancelled)
        return QStringLiteral("Cancelled.");
    return QStringLiteral("The command exited with status %1.").arg(status);
}

ProcessResult ProcessResult::launchFailure(QString message) {
    ProcessResult r;
    r.status = -1;
    r.launchError = std::move(message);
    return r;
}
