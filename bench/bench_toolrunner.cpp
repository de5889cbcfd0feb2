// ToolRunner::run collecting a child that writes 256 MiB to standard output, against the
// plainest reader of the same child's pipe (posix_spawn, read into one buffer, discard).
// Prints the throughput of both, their ratio, and the peak memory against the size of
// what the result must hold (the text as UTF-16 plus the raw bytes of the first 16 MiB,
// all a result keeps).

#include "BenchSupport.h"
#include "process/ToolRunner.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const long long mib = argc > 1 ? std::atoll(argv[1]) : 256;
    const long long bytes = mib << 20;
    const std::string script = "head -c " + std::to_string(bytes) + " /dev/zero";
    const double mb = double(bytes) / 1e6;
    const long long kept = std::min<long long>(bytes, ToolRunner::kKeptOutputBytes);

    double baseline = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double t0 = Bench::now();
        int fd = -1;
        const pid_t pid = Bench::spawn({"/bin/sh", "-c", script}, &fd);
        static char buffer[65536];
        long long got = 0;
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;)
            if (n > 0)
                got += n;
        ::close(fd);
        Bench::reap(pid);
        baseline = std::min(baseline, Bench::now() - t0);
        if (got != bytes) {
            std::fprintf(stderr, "baseline read %lld of %lld bytes\n", got, bytes);
            return 1;
        }
    }
    const long long rssBefore = Bench::peakRssBytes();

    double ours = 1e9;
    for (int round = 0; round < 2; ++round) {
        const double t0 = Bench::now();
        ProcessResult r = Bench::await(ToolRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(script)},
                                                       {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}}));
        ours = std::min(ours, Bench::now() - t0);
        if (r.status != 0 || r.outputBytes != bytes || r.stdoutData.size() != kept || r.text.size() != kept) {
            std::fprintf(stderr, "ToolRunner: status %d, %lld bytes read, %lld kept, %lld characters\n", r.status,
                         (long long)r.outputBytes, (long long)r.stdoutData.size(), (long long)r.text.size());
            return 1;
        }
    }
    // Taken before the plain keeping loop runs, so it is the runner's own.
    const long long peak = Bench::peakRssBytes();

    // The same child read by one plain loop that also keeps what a result must hold: the
    // raw bytes and the decoded UTF-16 text of the first 16 MiB, decoded straight into the
    // text's free end, and only counts the rest.
    double keeping = 1e9;
    for (int round = 0; round < 2; ++round) {
        const double t0 = Bench::now();
        int fd = -1;
        const pid_t pid = Bench::spawn({"/bin/sh", "-c", script}, &fd);
        static char buffer[65536];
        QByteArray raw;
        QString text;
        long long got = 0;
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0)
                continue;
            got += n;
            n = std::min<long long>(n, kept - raw.size());
            if (n <= 0)
                continue;
            if (raw.size() + n > raw.capacity())
                raw.reserve(std::max(raw.size() + n, raw.capacity() * 2));
            raw.append(buffer, n);
            const qsizetype at = text.size();
            if (at + n > text.capacity())
                text.reserve(std::max(at + n, text.capacity() * 2));
            text.resize(at + n);
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            text.resize(decoder.appendToBuffer(text.data() + at, QByteArrayView(buffer, n)) - text.constData());
        }
        ::close(fd);
        Bench::reap(pid);
        keeping = std::min(keeping, Bench::now() - t0);
        if (got != bytes || raw.size() != kept || text.size() != kept)
            return 1;
    }

    const double held = double(kept) * 3;  // UTF-16 text (2 bytes a character) + raw bytes

    std::printf("bench_toolrunner: %lld MiB of standard output\n", mib);
    std::printf("  plain pipe reader     %8.1f MB/s  (%.3f s)\n", mb / baseline, baseline);
    std::printf("  plain reader keeping  %8.1f MB/s  (%.3f s)  text and bytes, no threads\n", mb / keeping, keeping);
    std::printf("  ToolRunner::run       %8.1f MB/s  (%.3f s)\n", mb / ours, ours);
    std::printf("  throughput ratio      %8.2f  (against the plain reader; target >= 0.50)\n", baseline / ours);
    std::printf("  ratio, same storing   %8.2f  (against the plain reader keeping text and bytes)\n", keeping / ours);
    std::printf("  peak RSS              %8.1f MiB  (%.1f MiB before the runs)\n", peak / 1048576.0,
                rssBefore / 1048576.0);
    std::printf("  result holds          %8.1f MiB  (text as UTF-16 + bytes of the first %lld MiB)\n", held / 1048576.0,
                kept >> 20);
    std::printf("  growth / held         %8.2f  ((peak - before) / held; target <= 1.00)\n", double(peak - rssBefore) / held);
    return 0;
}
