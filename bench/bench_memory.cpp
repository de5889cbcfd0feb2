// Peak memory of the whole process while a run reads 1 GiB of output: in one line and in
// 10^7 lines, on standard output and on standard error, collected by ToolRunner::run and
// streamed by a JobRunner. Each case runs in a fresh copy of this program, so each peak
// is its own; the baseline is a copy that runs one empty command the same way.

#include "BenchSupport.h"
#include "process/JobRunner.h"
#include "process/ToolRunner.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long long kOneLineBytes = 1LL << 30;
constexpr long long kLines = 10'000'000;
constexpr int kLineLength = 108;  // with its line feed: 10^7 lines are just over 1 GiB
constexpr double kLimitBytes = 200e6;

struct Case {
    const char *name;
    const char *what;
    bool lines;
    bool toStderr;
    bool job;
};

const Case kCases[] = {
    {"empty", "one command that prints nothing (the baseline)", false, false, false},
    {"line-stdout", "1 GiB in one line on standard output", false, false, false},
    {"line-stderr", "1 GiB in one line on standard error", false, true, false},
    {"lines-stdout", "10^7 lines on standard output", true, false, false},
    {"lines-stderr", "10^7 lines on standard error", true, true, false},
    {"job-lines", "10^7 lines streamed into a job's log", true, false, true},
    {"job-line", "1 GiB in one line streamed into a job's log", false, true, true},
};

QString script(const Case &c) {
    QString s;
    if (std::strcmp(c.name, "empty") == 0)
        return QStringLiteral("exit 0");
    if (c.lines)
        s = QStringLiteral("yes %1 | head -n %2").arg(QString(kLineLength - 1, QLatin1Char('x'))).arg(kLines);
    else
        s = QStringLiteral("head -c %1 /dev/zero | tr '\\0' x").arg(kOneLineBytes);
    return c.toStderr ? QStringLiteral("{ %1; } >&2").arg(s) : s;
}

long long expectedBytes(const Case &c) {
    if (std::strcmp(c.name, "empty") == 0)
        return 0;
    return c.lines ? kLines * kLineLength : kOneLineBytes;
}

// In the copy: runs one case and prints its figures on one line.
int runCase(const Case &c) {
    const QStringList args{QStringLiteral("-c"), script(c)};
    const double t0 = Bench::now();
    ProcessResult r;
    qsizetype logLines = 0;
    if (c.job) {
        JobRunner runner;
        r = Bench::await(runner.run(QStringLiteral("Bench"), QStringLiteral("/bin/sh"), args));
        logLines = runner.lines().size();
    } else {
        r = Bench::await(ToolRunner::run(QStringLiteral("/bin/sh"), args, {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}}));
    }
    const double seconds = Bench::now() - t0;
    const bool cutAsExpected = r.outputCut == (expectedBytes(c) > ToolRunner::kKeptOutputBytes);
    if (!r.succeeded() || r.outputBytes != expectedBytes(c) || !cutAsExpected ||
        r.stdoutData.size() > ToolRunner::kKeptOutputBytes || r.text.size() > ToolRunner::kKeptOutputBytes) {
        std::printf("failed status=%d bytes=%lld cut=%d stdout=%lld text=%lld\n", r.status, (long long)r.outputBytes,
                    int(r.outputCut), (long long)r.stdoutData.size(), (long long)r.text.size());
        return 1;
    }
    std::printf("peak=%lld seconds=%.3f kept=%lld log=%lld\n", Bench::peakRssBytes(), seconds,
                (long long)(r.stdoutData.size() + r.text.size() * 2), (long long)logLines);
    return 0;
}

struct Figures {
    long long peak = 0;
    double seconds = 0;
    long long kept = 0;
    long long log = 0;
};

bool measure(const std::string &self, const Case &c, Figures *out) {
    int fd = -1;
    const pid_t pid = Bench::spawn({self, "--case", c.name}, &fd);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, size_t(n));
    ::close(fd);
    const int raw = Bench::reap(pid);
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0 ||
        std::sscanf(text.c_str(), "peak=%lld seconds=%lf kept=%lld log=%lld", &out->peak, &out->seconds, &out->kept,
                    &out->log) != 4) {
        std::fprintf(stderr, "%s: %s\n", c.name, text.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--case") == 0) {
        for (const Case &c : kCases)
            if (std::strcmp(c.name, argv[2]) == 0)
                return runCase(c);
        return 2;
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::vector<Figures> figures;
    for (const Case &c : kCases) {
        Figures f;
        if (!measure(self, c, &f))
            return 1;
        figures.push_back(f);
    }
    const double base = double(figures.front().peak);
    std::printf("bench_memory: peak resident memory of the whole process, each case in a fresh copy\n");
    std::printf("  %-46s %9s %7s %9s %8s\n", "case", "peak MiB", "ratio", "kept MiB", "seconds");
    bool ok = true;
    for (size_t i = 0; i < figures.size(); ++i) {
        const Figures &f = figures[i];
        std::printf("  %-46s %9.1f %7.2f %9.1f %8.2f\n", kCases[i].what, f.peak / 1048576.0, f.peak / base,
                    f.kept / 1048576.0, f.seconds);
        ok = ok && f.peak < kLimitBytes;
    }
    std::printf("  ratio: peak against the empty run's peak; kept: what the result holds (text as UTF-16\n"
                "  and bytes); seconds are mostly the writing pipeline's. Target: every peak under %.0f MB: %s\n",
                kLimitBytes / 1e6, ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
