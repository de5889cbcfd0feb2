#pragma once
// The outcome of one finished command. Failures are values: a program that never started,
// a time-out and a cancellation each come back as a ProcessResult.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>

struct ProcessResult {
    int32_t status = -1;           // exit code, or the signal number; -1 when never started
    int32_t signal = 0;            // the signal that ended the child; 0 for a normal exit
    QString text;                  // standard output and error together, in arrival order
    QByteArray stdoutData;         // the exact bytes of standard output
    bool timedOut = false;
    bool cancelled = false;
    std::optional<QString> launchError;
    // The child printed more than a result keeps (see ToolRunner::OutputLimit): text and
    // stdoutData hold only part of it.
    bool outputCut = false;
    qint64 outputBytes = 0;        // every byte read from standard output and error together

    // No launch error, no time-out, not cancelled and status 0.
    bool succeeded() const { return !launchError && !timedOut && !cancelled && status == 0; }
    // One sentence for a result already judged a failure.
    QString failureSummary() const;

    // A result for a command that was refused or could not be started.
    static ProcessResult launchFailure(QString message);

    bool operator==(const ProcessResult &) const = default;

    Q_DECLARE_TR_FUNCTIONS(ProcessResult)
};

// The usual name of a signal ("Killed", "Segmentation fault"), the same on every platform.
QString signalName(int signal);
