// JobRunner taking 1,000,000 lines from a child, a third of them carriage-return
// progress redraws. Prints lines per second, the longest single main-thread drain and
// the largest size the log reached, against one thread that reads the same child's pipe
// and splits its lines.

#include "BenchSupport.h"
#include "process/JobRunner.h"
#include "process/LineSplitter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::atoi(argv[1]) : 1000000;

    // The child is /bin/cat of a prepared file, so the producer costs the same for both.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/output.txt");
    {
        QByteArray out;
        out.reserve(qsizetype(total) * 40);
        for (int i = 0; i < total; ++i) {
            if (i % 3 == 2) {
                const int pct = (i / 3) % 101;
                out += '[';
                out += QByteArray(pct / 10, '=').leftJustified(10, ' ');
                out += "] " + QByteArray::number(pct) + "%\r";
            } else {
                out += "Unpacking package number " + QByteArray::number(i) + " of the list\n";
            }
        }
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
            return 1;
    }
    const std::string file = path.toStdString();

    double baseline = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double t0 = Bench::now();
        int fd = -1;
        const pid_t pid = Bench::spawn({"/bin/cat", file}, &fd);
        static char buffer[65536];
        LineSplitter splitter;
        long long lines = 0;
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;)
            if (n > 0)
                lines += splitter.feed(QString::fromUtf8(buffer, n)).size();
        lines += splitter.flush() ? 1 : 0;
        ::close(fd);
        Bench::reap(pid);
        baseline = std::min(baseline, Bench::now() - t0);
        if (lines != total) {
            std::fprintf(stderr, "baseline split %lld lines\n", lines);
            return 1;
        }
    }

    double ours = 1e9;
    qint64 longestDrain = 0;
    long long drains = 0;
    qsizetype mostLines = 0;
    for (int round = 0; round < 3; ++round) {
        JobRunner runner;
        runner.setDrainObserver([&](qint64 nanos) {
            longestDrain = std::max(longestDrain, nanos);
            ++drains;
        });
        QObject::connect(&runner, &JobRunner::changed, [&] { mostLines = std::max(mostLines, runner.lines().size()); });
        const double t0 = Bench::now();
        const ProcessResult r = Bench::await(runner.run(QStringLiteral("Bench"), QStringLiteral("/bin/cat"), {path}));
        ours = std::min(ours, Bench::now() - t0);
        if (!r.succeeded()) {
            std::fprintf(stderr, "job failed: %s\n", qPrintable(r.failureSummary()));
            return 1;
        }
    }

    std::printf("bench_jobrunner: %d lines, a third of them progress redraws\n", total);
    std::printf("  pipe reader + splitter  %12.0f lines/s  (%.3f s)\n", total / baseline, baseline);
    std::printf("  JobRunner               %12.0f lines/s  (%.3f s; target >= 1000000)\n", total / ours, ours);
    std::printf("  ratio                   %12.2f\n", baseline / ours);
    std::printf("  longest drain           %12.3f ms  (target <= 16; %lld drains in 3 runs)\n", longestDrain / 1e6, drains);
    std::printf("  most lines in the log   %12lld  (target <= 3000)\n", (long long)mostLines);
    return 0;
}
