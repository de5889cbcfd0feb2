// 2,000 back-to-back runs of a child that exits at once (/bin/true) through
// ToolRunner::run, against posix_spawn + waitpid of the same child. Prints the time per
// run of both and their ratio.

#include "BenchSupport.h"
#include "process/ToolRunner.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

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

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;

    // Alternate the two so that a change in the machine's load hits both alike.
    double baseline = 1e9, ours = 1e9;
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
    }

    std::printf("bench_spawn: %d runs of /bin/true, best of 3\n", count);
    std::printf("  posix_spawn + waitpid   %8.1f us/run\n", baseline / count * 1e6);
    std::printf("  ToolRunner::run         %8.1f us/run\n", ours / count * 1e6);
    std::printf("  ratio                   %8.2f  (target <= 1.50)\n", ours / baseline);
    return 0;
}
