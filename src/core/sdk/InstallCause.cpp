#include "InstallCause.h"

#include <array>

namespace {

struct Cause {
    std::array<const char *, 7> markers;  // any one of them names the cause
    const char *words;
};

// First match wins: a disk that filled up mid-download also breaks the download, and a
// failed write may show up as a broken connection afterwards.
const Cause kCauses[] = {
    {{"No space left on device", "not enough disk space", "Not enough space", "ENOSPC", "disk is full"},
     "the disk is full"},
    {{"SHA256 mismatch", "SHA-256 mismatch", "checksum mismatch", "Checksum mismatch", "checksum does not match",
      "does not match the expected checksum", "Invalid checksum"},
     "the download did not match its checksum, so it was not used"},
    {{"Permission denied", "Operation not permitted", "AccessDeniedException", "EACCES"},
     "a folder could not be written (permission denied)"},
    {{"Connection reset", "Recv failure", "Premature end of", "unexpected end of stream", "Connection closed"},
     "the download was cut off (Connection reset)"},
    {{"SocketTimeoutException", "timed out", "Timed out", "Operation timed out"},
     "the download timed out"},
    {{"UnknownHostException", "Could not resolve host", "nodename nor servname", "Temporary failure in name resolution",
      "Network is unreachable", "No route to host", "Failed to connect to"},
     "there is no network connection (the download server could not be reached)"},
};

} // namespace

std::optional<QString> InstallCause::fromOutput(const QString &output) {
    for (const Cause &cause : kCauses) {
        for (const char *marker : cause.markers) {
            if (marker && output.contains(QLatin1String(marker)))
                return QString::fromLatin1(cause.words);
        }
    }
    return std::nullopt;
}

QString InstallCause::sentence(const QString &what, const QString &tool, const ProcessResult &result) {
    if (result.launchError)
        return what + QStringLiteral(". ") + *result.launchError;
    if (const std::optional<QString> cause = fromOutput(result.text))
        return what + QStringLiteral(": ") + *cause + QLatin1Char('.');
    if (result.timedOut)
        return what + QStringLiteral(": %1 did not finish in time.").arg(tool);
    if (result.signal != 0)
        return what + QStringLiteral(": %1 was ended by signal %2 (%3).").arg(tool).arg(result.signal).arg(signalName(result.signal));
    if (result.status != 0)
        return what + QStringLiteral(": %1 exited with status %2.").arg(tool).arg(result.status);
    return what + QLatin1Char('.');
}
