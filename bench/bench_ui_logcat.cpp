// A logcat flood into the Phone log view: a stand-in adb prints threadtime lines at a
// steady rate (10,000 a second by default, in bursts every 10 ms) for S seconds while the
// view is shown and follows the end. Measures the longest turn of the event loop (a 5 ms
// heartbeat's longest gap, the longest event by the wall clock and by the main thread's
// own processor time) against the same window idling in the same run, how many lines
// arrived, and the resident memory every ten seconds: once the log's 100,000 entries are
// full it must stay flat.
// Targets: longest turn under the flood within 16 ms; memory bounded.
//
//   bench_ui_logcat [seconds=30] [lines-per-second=10000]

#include "BenchSupport.h"
#include "PhoneLogModel.h"
#include "PhoneLogView.h"
#include "UiBenchSupport.h"
#include "phonelog/PhoneLog.h"
#include "phones/EmulatorProcess.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

namespace {

void layOut(const QString &sdk, const QString &state, int rate) {
    const QString common = QStringLiteral("#!/usr/bin/python3\nimport os, signal, sys, time\nSTATE = %1\n")
                               .arg(QLatin1Char('"') + state + QLatin1Char('"'));
    // A quiet emulator that stays until it is told to go.
    Bench::writeTool(sdk + QStringLiteral("/emulator/emulator"), common + QStringLiteral(R"PY(
port = sys.argv[sys.argv.index("-port") + 1]
with open(os.path.join(STATE, port), "w") as f:
    f.write(str(os.getpid()))
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
while True:
    time.sleep(1)
)PY"));
    Bench::writeTool(sdk + QStringLiteral("/platform-tools/adb"), common + QStringLiteral(R"PY(
)PY") + Bench::bootedPhoneAdb() + QStringLiteral(R"PY(elif a[:1] == ["logcat"]:
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    burst = max(1, RATE // 100)
    tags = ["ActivityManager", "chromium", "OpenGLRenderer", "NetworkMonitor", "App"]
    levels = "VDIWE"
    n = 0
    next_at = time.monotonic()
    sys.stdout.write("--------- beginning of main\n")
    while True:
        out = []
        stamp = time.strftime("%m-%d %H:%M:%S") + ".%03d" % int((time.time() % 1) * 1000)
        for _ in range(burst):
            n += 1
            out.append("%s %5d %5d %s %-8s: line %d of the flood, about as long as a line the system prints\n"
                       % (stamp, 4000 + n % 7, 4100 + n % 13, levels[n % 5], tags[n % 5], n))
        sys.stdout.write("".join(out))
        sys.stdout.flush()
        next_at += 0.01
        time.sleep(max(0, next_at - time.monotonic()))
)PY").replace(QStringLiteral("RATE"), QString::number(rate)));
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::TimedApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int rate = argc > 2 ? std::max(100, atoi(argv[2])) : 10000;

    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + QStringLiteral("/home"));
    QDir().mkpath(tmp.path() + QStringLiteral("/state"));
    qputenv("HOME", QFile::encodeName(tmp.path() + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/data")));
    qunsetenv("ANDROID_HOME");
    qunsetenv("ANDROID_SDK_ROOT");
    AndroidTools::setFixedRoot(tmp.path() + QStringLiteral("/root"));
    layOut(AndroidTools::sdkRoot(), tmp.path() + QStringLiteral("/state"), rate);

    EmulatorProcess runner(QStringLiteral("Flood"));
    PhoneLogView view;
    view.resize(1000, 600);
    view.show();

    // The baseline: the same window idling with an empty log, in this run.
    Bench::Heartbeat beat;
    app.record(true);
    beat.start();
    Bench::runFor(2000);
    beat.stop();
    const double idleGap = beat.longest(), idleCpu = app.longestCpu(), idleWall = app.longestWall();
    const long long idleRss = Bench::rssBytes();

    runner.start(AndroidTools::sdkRoot() + QStringLiteral("/emulator/emulator"), 5554, StartOptions{});
    if (!Bench::waitFor([&] { return runner.state() == EmulatorProcess::State::Running; }, 60000, 20)) {
        std::fprintf(stderr, "the stand-in phone did not reach Running\n");
        return 2;
    }
    view.setRunner(&runner);
    if (!Bench::waitFor([&] { return view.log()->endSeq() > 0; }, 20000, 10)) {
        std::fprintf(stderr, "no line arrived\n");
        return 2;
    }

    app.record(true);
    beat.start();
    std::vector<long long> rss;
    const quint64 first = view.log()->endSeq();
    QElapsedTimer clock;
    clock.start();
    for (int s = 0; s < seconds; ++s) {
        Bench::runFor(1000);
        if ((s + 1) % 10 == 0 || s + 1 == seconds)
            rss.push_back(Bench::rssBytes());
    }
    beat.stop();
    const double floodSeconds = double(clock.nsecsElapsed()) / 1e9;
    const quint64 arrived = view.log()->endSeq() - first;
    const double gap = beat.longest(), gap99 = beat.percentile(0.99);
    const double wall = app.longestWall(), cpu = app.longestCpu();
    const QString what = app.longestWhat();
    const int rows = view.model()->rowCount();

    runner.stop();
    Bench::waitFor([&] { return runner.state() == EmulatorProcess::State::Stopped; }, 15000, 20);

    std::printf("== logcat flood: %d lines/s asked for %d s; %.0f lines/s arrived (%llu lines), %d rows shown, "
                "%lld dropped from the front ==\n",
                rate, seconds, double(arrived) / floodSeconds, static_cast<unsigned long long>(arrived), rows,
                static_cast<long long>(view.log()->dropped()));
    std::printf("longest turn, processor:  %.1f ms of main-thread time (%s), %.1f ms idle; ratio %.1f "
                "(target <= 16 ms)\n",
                cpu, qPrintable(what), idleCpu, cpu / std::max(0.1, idleCpu));
    std::printf("longest turn, wall clock: %.1f ms longest event (%.1f ms idle), %.1f ms between 5 ms heartbeats "
                "(99th percentile %.1f ms), %.1f ms idle; ratio %.1f (target <= 16 ms)\n",
                wall, idleWall, gap, gap99, idleGap, gap / std::max(0.1, idleGap));
    std::printf("memory:                   %.0f MB idle before;", idleRss / 1e6);
    for (size_t i = 0; i < rss.size(); ++i)
        std::printf(" %.0f MB after %d s;", rss[i] / 1e6, i + 1 == rss.size() ? seconds : int(i + 1) * 10);
    std::printf(" peak %.0f MB\n", Bench::peakRssBytes() / 1e6);
    return wall <= 16.0 ? 0 : 1;
}
