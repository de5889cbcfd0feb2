// How long a cancelled run takes to give its result when its child ignores the request
// and a helper that left the child's process group (as the adb server does) holds the
// output pipe, against the same child without such a helper: both wait out the grace
// period, and the helper should add no second wait to it.

#include "BenchSupport.h"
#include "process/ChildProcess.h"
#include "process/ToolRunner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace {

// Starts the program, cancels it once it has printed its first line, and returns the
// seconds from the cancel to the result.
double cancelToResult(const QString &program, QString *text) {
    auto job = std::make_shared<RunningJob>();
    auto spoke = std::make_shared<std::atomic_bool>(false);
    auto task = ToolRunner::run(program, {}, {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}}, std::nullopt,
                                std::nullopt, job, [spoke](const QString &c) {
                                    if (c.contains(QLatin1Char('\n')))
                                        spoke->store(true);
                                });
    if (!Bench::waitFor([&] { return spoke->load(); }, 30000, 5))
        qFatal("the child never spoke");
    const double t0 = Bench::now();
    job->cancel();
    const ProcessResult r = Bench::await(std::move(task));
    const double took = Bench::now() - t0;
    if (!r.cancelled)
        qFatal("the run was not cancelled");
    *text = r.text;
    return took;
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString alone = dir.path() + QStringLiteral("/alone.py");
    const QString helped = dir.path() + QStringLiteral("/helped.py");
    const QString head = QStringLiteral("#!/usr/bin/python3\nimport os, signal, sys, time\n"
                                        "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n");
    const QString tail = QStringLiteral("print('parent', os.getpid(), flush=True)\nwhile True:\n    time.sleep(1)\n");
    Bench::writeTool(alone, head + tail);
    Bench::writeTool(helped, head +
                                 QStringLiteral("if os.fork() == 0:\n    os.setsid()\n"
                                                "    print('helper', os.getpid(), flush=True)\n"
                                                "    time.sleep(60)\n    os._exit(0)\n"
                                                "time.sleep(0.1)\n") +
                                 tail);
    std::vector<double> base, ours;
    for (int round = 0; round < 3; ++round) {
        QString text;
        base.push_back(cancelToResult(alone, &text));
        ours.push_back(cancelToResult(helped, &text));
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("helper ")))
                ::kill(pid_t(line.mid(7).toLongLong()), SIGKILL);
    }
    const double grace = ChildProcess::kToolGraceMs / 1000.0;
    const double a = Bench::median(base), b = Bench::median(ours);
    std::printf("bench_cancel: cancel to result for a child that ignores the request (grace %.1f s)\n", grace);
    std::printf("  child alone                     %6.3f s  (median of 3)\n", a);
    std::printf("  helper in another group holds   %6.3f s\n", b);
    std::printf("  ratio                           %6.2f  (target <= %.2f: grace + 1 s over grace)\n", b / a,
                (grace + 1) / grace);
    return b / a <= (grace + 1) / grace ? 0 : 1;
}
