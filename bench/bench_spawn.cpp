// 2,000 back-to-back runs of a child that exits at once (/bin/true) through
// ToolRunner::run, against posix_spawn + waitpid of the same child, and through QProcess
// as an app would use it (start, then the finished signal in the event loop, both output
// channels read). Prints the time per run of each and the ratios to the baseline.
//
//   bench_spawn [runs] [MiB]
//
// MiB: memory this process fills before it starts the children (0 by default), standing
// in for an app that has run a while; a child made by fork() pays for every page of it.
//
// Then one child that writes 8 MiB as fast as it can, read by each of the two while the
// main thread is busy 20 ms at a time (a window laying out and painting), and the time
// until the child has ended: a reader that runs only on the main thread's event loop
// leaves the child blocked on a full pipe for most of that time.

#include "BenchSupport.h"
#include "process/ToolRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

QCoro::Task<int> runMany(int count) {
    int failures = 0;
    QMap<QString, QString> env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    const QString exe = QStringLiteral("/bin/true");
    for (int i = 0; i < count; ++i) {
        const ProcessResult r = co_await ToolRunner::run(exe, QStringList(), env);
        failures += r.succeeded() ? 0 : 1;
    }
    co_return failures;
}

// As an app uses QProcess: started, and followed through its finished signal.
int runManyQProcess(int count) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&p] { p.readAllStandardOutput(); });
        QObject::connect(&p, &QProcess::readyReadStandardError, &p, [&p] { p.readAllStandardError(); });
        p.start(QStringLiteral("/bin/true"), QStringList());
        if (p.state() != QProcess::NotRunning)
            loop.exec();
        failures += p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && p.error() == QProcess::UnknownError ? 0 : 1;
    }
    return failures;
}

constexpr int kFloodBytes = 8 * 1024 * 1024;

// A timer that keeps the main thread busy 20 ms at each turn of its event loop.
struct BusyMainThread {
    QTimer timer;
    BusyMainThread() {
        QObject::connect(&timer, &QTimer::timeout, [] {
            const double until = Bench::now() + 0.020;
            while (Bench::now() < until) {
            }
        });
        timer.start(0);
    }
};

QCoro::Task<qsizetype> floodThroughToolRunner() {
    QMap<QString, QString> env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    QStringList args;
    args << QStringLiteral("-c") << QString::number(kFloodBytes) << QStringLiteral("/dev/zero");
    const ProcessResult r = co_await ToolRunner::run(QStringLiteral("/usr/bin/head"), args, env);
    co_return r.succeeded() ? r.stdoutData.size() : -1;
}

// Seconds until the flooding child has ended and all its output is read; -1 on failure.
double floodSeconds(bool qprocess) {
    BusyMainThread busy;
    const double t0 = Bench::now();
    qsizetype read = 0;
    if (qprocess) {
        QProcess p;
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&] { read += p.readAllStandardOutput().size(); });
        p.start(QStringLiteral("/usr/bin/head"), {QStringLiteral("-c"), QString::number(kFloodBytes), QStringLiteral("/dev/zero")});
        loop.exec();
        read += p.readAllStandardOutput().size();
    } else {
        read = Bench::await(floodThroughToolRunner());
    }
    return read == kFloodBytes ? Bench::now() - t0 : -1;
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const size_t heapMiB = argc > 2 ? size_t(std::atoi(argv[2])) : 0;
    // Touched, so that every page is resident and mapped.
    std::unique_ptr<char[]> heap(new char[heapMiB * 1024 * 1024 + 1]);
    std::memset(heap.get(), 1, heapMiB * 1024 * 1024 + 1);

    // Alternate the two so that a change in the machine's load hits both alike.
    double baseline = 1e9, ours = 1e9, qprocess = 1e9;
    for (int round = 0; round < 3; ++round) {
        double t0 = Bench::now();
        for (int i = 0; i < count; ++i) {
            const int raw = Bench::reap(Bench::spawn({"/bin/true"}, nullptr));
            if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0)
                return 1;
        }
        baseline = std::min(baseline, Bench::now() - t0);

        t0 = Bench::now();
        if (const int failures = Bench::await(runMany(count))) {
            std::fprintf(stderr, "%d runs failed\n", failures);
            return 1;
        }
        ours = std::min(ours, Bench::now() - t0);

        t0 = Bench::now();
        if (const int failures = runManyQProcess(count)) {
            std::fprintf(stderr, "%d QProcess runs failed\n", failures);
            return 1;
        }
        qprocess = std::min(qprocess, Bench::now() - t0);
    }

    std::printf("bench_spawn: %d runs of /bin/true, best of 3, %zu MiB filled in this process\n", count, heapMiB);
    std::printf("  posix_spawn + waitpid   %8.1f us/run\n", baseline / count * 1e6);
    std::printf("  ToolRunner::run         %8.1f us/run\n", ours / count * 1e6);
    std::printf("  QProcess                %8.1f us/run\n", qprocess / count * 1e6);
    std::printf("  ratio ToolRunner        %8.2f  (target <= 1.50)\n", ours / baseline);
    std::printf("  ratio QProcess          %8.2f\n", qprocess / baseline);

    const double floodOurs = floodSeconds(false), floodQProcess = floodSeconds(true);
    if (floodOurs < 0 || floodQProcess < 0) {
        std::fprintf(stderr, "a flooding child's output was not read whole\n");
        return 1;
    }
    std::printf("a child writing %d MiB while the main thread is busy 20 ms per turn:\n", kFloodBytes >> 20);
    std::printf("  ToolRunner::run         %8.1f ms to its end\n", floodOurs * 1e3);
    std::printf("  QProcess                %8.1f ms to its end, %.1f times as long\n", floodQProcess * 1e3,
                floodQProcess / floodOurs);
    return 0;
}
