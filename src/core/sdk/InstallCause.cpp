#include "InstallCause.h"

#include <QCoreApplication>

#include <array>

namespace {

struct Cause {
    std::array<const char *, 7> markers;  // any one of them names the cause
    const char *words;  // the clause after "failed: ", translated where it is used
};

// The markers are the tools' own words and stay as the tools print them. First match
// wins: a disk that filled up mid-download also breaks the download, and a failed write
// may show up as a broken connection afterwards.
const Cause kCauses[] = {
    {{"No space left on device", "not enough disk space", "Not enough space", "ENOSPC", "disk is full"},
     //: follows "Installing the system image failed: "
     QT_TRANSLATE_NOOP("InstallCause", "the disk is full")},
    {{"SHA256 mismatch", "SHA-256 mismatch", "checksum mismatch", "Checksum mismatch", "checksum does not match",
      "does not match the expected checksum", "Invalid checksum"},
     //: follows "Installing the system image failed: "
     QT_TRANSLATE_NOOP("InstallCause", "the download did not match its checksum, so it was not used")},
    {{"Permission denied", "Operation not permitted", "AccessDeniedException", "EACCES"},
     //: follows "Installing the system image failed: "
     QT_TRANSLATE_NOOP("InstallCause", "a folder could not be written (permission denied)")},
    {{"Connection reset", "Recv failure", "Premature end of", "unexpected end of stream", "Connection closed"},
     //: follows "Installing the system image failed: "
     QT_TRANSLATE_NOOP("InstallCause", "the download was cut off (Connection reset)")},
    {{"SocketTimeoutException", "timed out", "Timed out", "Operation timed out"},
     //: follows "Installing the system image failed: "
     QT_TRANSLATE_NOOP("InstallCause", "the download timed out")},
    {{"UnknownHostException", "Could not resolve host", "nodename nor servname", "Temporary failure in name resolution",
      "Network is unreachable", "No route to host", "Failed to connect to"},
     //: follows "Installing the system image failed: "
     QT_TRANSLATE_NOOP("InstallCause", "there is no network connection (the download server could not be reached)")},
};

} // namespace

std::optional<QString> InstallCause::fromOutput(const QString &output) {
    for (const Cause &cause : kCauses) {
        for (const char *marker : cause.markers) {
            if (marker && output.contains(QLatin1String(marker)))
                return QCoreApplication::translate("InstallCause", cause.words);
        }
    }
    return std::nullopt;
}

QString InstallCause::sentence(const QString &what, const QString &tool, const ProcessResult &result) {
    if (result.launchError)
        //: %1 says what failed ("Installing the system image failed"), %2 is the sentence why it could not start
        return QCoreApplication::translate("InstallCause", "%1. %2").arg(what, *result.launchError);
    if (const std::optional<QString> cause = fromOutput(result.text))
        //: %1 says what failed ("Installing the system image failed"), %2 is the cause ("the disk is full")
        return QCoreApplication::translate("InstallCause", "%1: %2.").arg(what, *cause);
    //: %1 says what failed ("Installing the system image failed"), %2 is the tool ("sdkmanager")
    if (result.timedOut)
        return QCoreApplication::translate("InstallCause", "%1: %2 did not finish in time.").arg(what, tool);
    //: %1 says what failed, %2 is the tool ("sdkmanager"), %3 the signal's number, %4 its name ("Killed")
    if (result.signal != 0)
        return QCoreApplication::translate("InstallCause", "%1: %2 was ended by signal %3 (%4).")
            .arg(what, tool, QString::number(result.signal), signalName(result.signal));
    //: %1 says what failed, %2 is the tool ("sdkmanager"), %3 its exit status
    if (result.status != 0)
        return QCoreApplication::translate("InstallCause", "%1: %2 exited with status %3.")
            .arg(what, tool, QString::number(result.status));
    //: %1 says what failed ("Installing the system image failed")
    return QCoreApplication::translate("InstallCause", "%1.").arg(what);
}
