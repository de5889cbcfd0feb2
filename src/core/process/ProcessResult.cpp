#include "ProcessResult.h"

#include <csignal>

QString ProcessResult::failureSummary() const {
    if (launchError)
        return *launchError;
    if (timedOut)
        return tr("The command did not finish in time.");
    if (cancelled)
        return tr("Cancelled.");
    if (signal != 0)
        //: %1 is the signal's number, %2 its name ("Killed")
        return tr("The command was ended by signal %1 (%2).").arg(signal).arg(signalName(signal));
    return tr("The command exited with status %1.").arg(status);
}

ProcessResult ProcessResult::launchFailure(QString message) {
    ProcessResult r;
    r.status = -1;
    r.launchError = std::move(message);
    return r;
}

namespace {

struct SignalName {
    int signal;
    const char *name;
};

// Written out rather than taken from strsignal, whose wording differs between systems
// ("Killed" here, "Killed: 9" elsewhere).
const SignalName kSignalNames[] = {
    //: the signal SIGHUP, named as in "ended by signal 1 (Hangup)"; the signals below likewise
    {SIGHUP, QT_TRANSLATE_NOOP("ProcessResult", "Hangup")},
    {SIGINT, QT_TRANSLATE_NOOP("ProcessResult", "Interrupt")},
    //: the signal SIGQUIT, named as in "ended by signal 3 (Quit)"
    {SIGQUIT, QT_TRANSLATE_NOOP("ProcessResult", "Quit")},
    {SIGILL, QT_TRANSLATE_NOOP("ProcessResult", "Illegal instruction")},
    {SIGTRAP, QT_TRANSLATE_NOOP("ProcessResult", "Trace/breakpoint trap")},
    {SIGABRT, QT_TRANSLATE_NOOP("ProcessResult", "Aborted")},
    {SIGBUS, QT_TRANSLATE_NOOP("ProcessResult", "Bus error")},
    {SIGFPE, QT_TRANSLATE_NOOP("ProcessResult", "Floating point exception")},
    {SIGKILL, QT_TRANSLATE_NOOP("ProcessResult", "Killed")},
    {SIGUSR1, QT_TRANSLATE_NOOP("ProcessResult", "User defined signal 1")},
    {SIGSEGV, QT_TRANSLATE_NOOP("ProcessResult", "Segmentation fault")},
    {SIGUSR2, QT_TRANSLATE_NOOP("ProcessResult", "User defined signal 2")},
    {SIGPIPE, QT_TRANSLATE_NOOP("ProcessResult", "Broken pipe")},
    {SIGALRM, QT_TRANSLATE_NOOP("ProcessResult", "Alarm clock")},
    {SIGTERM, QT_TRANSLATE_NOOP("ProcessResult", "Terminated")},
    {SIGXCPU, QT_TRANSLATE_NOOP("ProcessResult", "CPU time limit exceeded")},
    {SIGXFSZ, QT_TRANSLATE_NOOP("ProcessResult", "File size limit exceeded")},
    {SIGSYS, QT_TRANSLATE_NOOP("ProcessResult", "Bad system call")},
};

} // namespace

QString signalName(int signal) {
    for (const SignalName &known : kSignalNames) {
        if (known.signal == signal)
            return QCoreApplication::translate("ProcessResult", known.name);
    }
    //: in "ended by signal 64 (unknown signal)"
    return QCoreApplication::translate("ProcessResult", "unknown signal");
}
