#include "ProcessResult.h"

#include <csignal>

QString ProcessResult::failureSummary() const {
    if (launchError)
        return *launchError;
    if (timedOut)
        return QStringLiteral("The command did not finish in time.");
    if (cancelled)
        return QStringLiteral("Cancelled.");
    if (signal != 0)
        return QStringLiteral("The command was ended by signal %1 (%2).").arg(signal).arg(signalName(signal));
    return QStringLiteral("The command exited with status %1.").arg(status);
}

ProcessResult ProcessResult::launchFailure(QString message) {
    ProcessResult r;
    r.status = -1;
    r.launchError = std::move(message);
    return r;
}

QString signalName(int signal) {
    // Written out rather than taken from strsignal, whose wording differs between systems
    // ("Killed" here, "Killed: 9" elsewhere).
    switch (signal) {
    case SIGHUP: return QStringLiteral("Hangup");
    case SIGINT: return QStringLiteral("Interrupt");
    case SIGQUIT: return QStringLiteral("Quit");
    case SIGILL: return QStringLiteral("Illegal instruction");
    case SIGTRAP: return QStringLiteral("Trace/breakpoint trap");
    case SIGABRT: return QStringLiteral("Aborted");
    case SIGBUS: return QStringLiteral("Bus error");
    case SIGFPE: return QStringLiteral("Floating point exception");
    case SIGKILL: return QStringLiteral("Killed");
    case SIGUSR1: return QStringLiteral("User defined signal 1");
    case SIGSEGV: return QStringLiteral("Segmentation fault");
    case SIGUSR2: return QStringLiteral("User defined signal 2");
    case SIGPIPE: return QStringLiteral("Broken pipe");
    case SIGALRM: return QStringLiteral("Alarm clock");
    case SIGTERM: return QStringLiteral("Terminated");
    case SIGXCPU: return QStringLiteral("CPU time limit exceeded");
    case SIGXFSZ: return QStringLiteral("File size limit exceeded");
    case SIGSYS: return QStringLiteral("Bad system call");
    default: return QStringLiteral("unknown signal");
    }
}
