// From the emulator's "Boot completed" line to the runner's Running: the time a user
// waits after the phone is ready. Each run boots after a random delay, so the adb poll's
// phase is sampled fairly. The baseline, measured in the same run, is the same emulator
// without the boot line, which leaves the runner to its two-second adb poll.
//
//   bench_boot_detect [runs-per-kind=8]
// Exits with status 1 when the median with the boot line is not at least 4 times shorter
// than the poll's alone (about 13 times here).

#include "phones/EmulatorProcess.h"
#include "sdk/AndroidTools.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The emulator boots after STATE/delay seconds: it marks the phone booted for adb, notes
// the monotonic time and, unless STATE/quiet exists, prints the real emulator's line. adb
// answers get-state and sys.boot_completed from the mark and ends the emulator on emu kill.
void layOut(const QString &sdk, const QString &state) {
    const QString common = QStringLiteral("#!/usr/bin/python3\nimport os, signal, sys, time\nSTATE = %1\n")
                               .arg(QLatin1Char('"') + state + QLatin1Char('"'));
    Bench::writeTool(sdk + QStringLiteral("/emulator/emulator"), common + QStringLiteral(R"PY(
with open(os.path.join(STATE, "pid"), "w") as f:
    f.write(str(os.getpid()))
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
print("INFO    | Android emulator version 35.3.11.0", flush=True)
time.sleep(float(open(os.path.join(STATE, "delay")).read()))
with open(os.path.join(STATE, "booted.tmp"), "w") as f:
    f.write("1")
os.replace(os.path.join(STATE, "booted.tmp"), os.path.join(STATE, "booted"))
at = time.monotonic()
if not os.path.exists(os.path.join(STATE, "quiet")):
    print("INFO    | Boot completed in %d ms" % int(float(open(os.path.join(STATE, "delay")).read()) * 1000), flush=True)
with open(os.path.join(STATE, "at"), "w") as f:
    f.write(repr(at))
while True:
    time.sleep(1)
)PY"));
    Bench::writeTool(sdk + QStringLiteral("/platform-tools/adb"), common + QStringLiteral(R"PY(
a = sys.argv[1:]
a = a[2:] if a[:1] == ["-s"] else a
if a == ["get-state"]:
    print("device")
elif a == ["shell", "getprop", "sys.boot_completed"]:
    print("1" if os.path.exists(os.path.join(STATE, "booted")) else "")
elif a == ["emu", "kill"]:
    try:
        os.kill(int(open(os.path.join(STATE, "pid")).read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    print("OK")
)PY"));
}

// One start to Running; returns the seconds from the boot moment to Running, or -1.
double oneRun(const QString &emulator, const QString &state, double delay) {
    QFile::remove(state + QStringLiteral("/booted"));
    QFile::remove(state + QStringLiteral("/at"));
    QFile d(state + QStringLiteral("/delay"));
    if (!d.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    d.write(QByteArray::number(delay, 'f', 3));
    d.close();

    EmulatorProcess runner(QStringLiteral("Bench"));
    double runningAt = 0;
    QObject::connect(&runner, &EmulatorProcess::changed, [&] {
        if (runner.state() == EmulatorProcess::State::Running && runningAt == 0)
            runningAt = Bench::now();
    });
    runner.start(emulator, 5554, StartOptions{});
    if (!Bench::waitFor([&] { return runningAt != 0; }, 20000, 2))
        return -1;
    QFile at(state + QStringLiteral("/at"));
    Bench::waitFor([&] { return at.exists(); }, 2000, 2);
    double bootedAt = 0;
    if (at.open(QIODevice::ReadOnly))
        bootedAt = at.readAll().toDouble();
    runner.stop();
    Bench::waitFor([&] { return runner.state() == EmulatorProcess::State::Stopped; }, 20000, 2);
    return bootedAt > 0 ? runningAt - bootedAt : -1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 8;

    QTemporaryDir tmp;
    const QString state = tmp.path() + QStringLiteral("/state");
    QDir().mkpath(state);
    QDir().mkpath(tmp.path() + QStringLiteral("/home"));
    qputenv("HOME", QFile::encodeName(tmp.path() + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/data")));
    qunsetenv("ANDROID_HOME");
    qunsetenv("ANDROID_SDK_ROOT");
    AndroidTools::setFixedRoot(tmp.path() + QStringLiteral("/root"));
    layOut(AndroidTools::sdkRoot(), state);
    const QString emulator = AndroidTools::sdkRoot() + QStringLiteral("/emulator/emulator");

    QRandomGenerator random(7);
    std::vector<double> withLine, pollOnly;
    // Interleaved, so both kinds see the same machine load.
    for (int i = 0; i < runs; ++i) {
        const double delay = 0.5 + random.bounded(2.0);
        QFile::remove(state + QStringLiteral("/quiet"));
        const double a = oneRun(emulator, state, delay);
        QFile quiet(state + QStringLiteral("/quiet"));
        if (!quiet.open(QIODevice::WriteOnly))
            return 2;
        quiet.close();
        const double b = oneRun(emulator, state, delay);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a run did not reach Running\n");
            return 2;
        }
        withLine.push_back(a);
        pollOnly.push_back(b);
    }

    const double fast = Bench::median(withLine);
    const double slow = Bench::median(pollOnly);
    std::printf("bench_boot_detect: %d runs each, boot after 0.5..2.5 s\n", runs);
    std::printf("  boot line to Running, median   %6.3f s  (worst %.3f s)\n", fast,
                *std::max_element(withLine.begin(), withLine.end()));
    std::printf("  adb poll only, median          %6.3f s  (worst %.3f s)\n", slow,
                *std::max_element(pollOnly.begin(), pollOnly.end()));
    const double ratio = fast > 0 ? slow / fast : 0.0;
    std::printf("  poll only / boot line: %.1f\n", ratio);
    // Judged against the poll alone, which ran beside it on the same machine: a loaded
    // machine slows both, and the line's gain stays.
    const bool ok = ratio >= 4.0;
    std::printf("%s: the boot line brings Running at least 4 times sooner than the poll alone\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
