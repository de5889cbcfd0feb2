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

QCoro::Task<ProcessResult> run(QString executable, QStringList arguments, QMap<QString, QString> env,
                               std::optional<double> timeout = std::nullopt,
                               std::optional<QString> input = std::nullopt,
                               std::shared_ptr<RunningJob> job = nullptr, OutputCallback onOutput = nullptr);

} // namespace ToolRunner
