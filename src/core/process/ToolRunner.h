#pragma once
// Runs one outside program for a finite task: absolute path, exact arguments, the whole
// environment given, optional standard input, time-out and cancellation. The result is
// delivered once, on the main thread, and every failure is a ProcessResult.

#include "ProcessResult.h"
#include "RunningJob.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace ToolRunner {

// Called on a reading thread, possibly two at once, with each decoded chunk.
using OutputCallback = std::function<void(const QString &chunk)>;

// Enough for every listing the tools print, many times over; a tool that prints without
// end cannot take the machine's memory.
inline constexpr qsizetype kKeptOutputBytes = qsizetype(16) << 20;

// How much of its output a run keeps for its result: stdoutData holds at most `bytes`
// bytes of standard output, and text at most `bytes` characters (the first ones: the text
// of at most `bytes` bytes of output). Past that the run reads on, hands every chunk to
// the callback, counts the bytes and marks its result as cut. The callback always gets
// everything.
struct OutputLimit {
    qsizetype bytes = kKeptOutputBytes;
    // The last of the output instead of the first, the text starting at a whole line where
    // one starts soon after the cut: for a run whose output streams into a log, which
    // needs its result only for the failure text.
    bool keepEnd = false;
};

QCoro::Task<ProcessResult> run(QString executable, QStringList arguments, QMap<QString, QString> env,
                               std::optional<double> timeout = std::nullopt,
                               std::optional<QString> input = std::nullopt,
                               std::shared_ptr<RunningJob> job = nullptr, OutputCallback onOutput = nullptr,
                               OutputLimit limit = {});

} // namespace ToolRunner
