// Chatty emulators and the Logs window: one phone, then sixteen, each printing 300 lines
// a second in bursts every 20 ms (as a boot does). For each, the process's processor time
// over wall time is measured for S seconds with no Logs window (the baseline: the store
// reading the lines), with the Logs window shown, and with it hidden; the window's share
// is the difference. Also counts how often the log's text area was painted.
// Targets: the window shown costs at most 5 % of a core with one phone, 15 % with sixteen;
// hidden, nothing measurable.
//
//   bench_ui_emulog [seconds-per-phase=10] [lines-per-second-per-phone=300]

#include "BenchSupport.h"
#include "LogsView.h"
#include "ObjectNames.h"
#include "UiBenchSupport.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "sdk/AndroidTools.h"
#include "widgets/LogBox.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

namespace {

void layOut(const QString &sdk, const QString &state, int phones, int linesPerSecond) {
    const QString common = QStringLiteral("#!/usr/bin/python3\nimport os, signal, sys, time\nSTATE = %1\n")
                               .arg(QLatin1Char('"') + state + QLatin1Char('"'));
    Bench::writeTool(sdk + QStringLiteral("/emulator/emulator"), common + QStringLiteral(R"PY(
port = sys.argv[sys.argv.index("-port") + 1]
name = sys.argv[sys.argv.index("-avd") + 1]
with open(os.path.join(STATE, port), "w") as f:
    f.write(str(os.getpid()))
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
burst = max(1, %1 // 50)
n = 0
next_at = time.monotonic()
while True:
    out = []
    for _ in range(burst):
        n += 1
        out.append("INFO    | %s: boot line %d, the kind of line the emulator prints while it boots\n" % (name, n))
    sys.stdout.write("".join(out))
    sys.stdout.flush()
    next_at += 0.02
    time.sleep(max(0, next_at - time.monotonic()))
)PY").arg(linesPerSecond));
    Bench::writeTool(sdk + QStringLiteral("/platform-tools/adb"), common + QStringLiteral(R"PY(
)PY") + Bench::bootedPhoneAdb() + QStringLiteral(R"PY()PY"));
    QString listing = QStringLiteral("Available Android Virtual Devices:\\n");
    for (int i = 0; i < phones; ++i)
        listing += QStringLiteral("    Name: Phone_%1\\n    Path: /x/Phone_%1.avd\\n---------\\n").arg(i, 2, 10, QLatin1Char('0'));
    Bench::writeTool(sdk + QStringLiteral("/cmdline-tools/latest/bin/avdmanager"),
                     common + QStringLiteral("sys.stdout.write(\"%1\")\n").arg(listing));
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Processor time over wall time, in per cent of one core, over ms milliseconds.
double cpuShare(int ms) {
    const double cpu0 = Bench::processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    Bench::runFor(ms);
    return 100.0 * (Bench::processCpuSeconds() - cpu0) / (double(clock.nsecsElapsed()) / 1e9);
}

struct Figures {
    double baseline = 0, shown = 0, hidden = 0, paintsPerSecond = 0;
    qint64 linesPerSecond = 0;
    bool ok = false;
};

Figures measure(int phones, int seconds, int rate, const QString &root) {
    Figures f;
    const QString state = root + QStringLiteral("/state%1").arg(phones);
    QDir().mkpath(state);
    layOut(AndroidTools::sdkRoot(), state, phones, rate);
    PhoneStore store;
    store.refresh();
    if (!Bench::waitFor([&] { return store.phones().size() == phones && !store.isLoading(); }, 20000, 20))
        return f;
    for (const AVDInfo &phone : store.phones())
        store.start(phone.name, StartOptions{});
    if (!Bench::waitFor([&] { return store.runningRunners().size() == phones; }, 60000, 20))
        return f;
    Bench::runFor(500);
    auto lines = [&] {
        qint64 n = 0;
        for (EmulatorProcess *r : store.allRunners())
            n += r->droppedLines() + r->lines().size();
        return n;
    };
    const qint64 before = lines();
    f.baseline = cpuShare(seconds * 1000);
    f.linesPerSecond = (lines() - before) / seconds;

    {
        LogsView logs(&store);
        logs.resize(640, 420);
        logs.show();
        Bench::runFor(300);
        PaintCounter counter;
        logs.findChild<LogBox *>(ObjectNames::runnerLog)->textView()->viewport()->installEventFilter(&counter);
        f.shown = cpuShare(seconds * 1000);
        f.paintsPerSecond = double(counter.paints) / seconds;
        logs.hide();
        Bench::runFor(300);
        f.hidden = cpuShare(seconds * 1000);
    }
    for (EmulatorProcess *r : store.allRunners())
        r->stop();
    Bench::waitFor([&] { return store.runningRunners().isEmpty(); }, 15000, 20);
    f.ok = true;
    return f;
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::TimedApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int rate = argc > 2 ? std::max(1, atoi(argv[2])) : 300;

    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + QStringLiteral("/home"));
    qputenv("HOME", QFile::encodeName(tmp.path() + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/data")));
    qunsetenv("ANDROID_HOME");
    qunsetenv("ANDROID_SDK_ROOT");
    AndroidTools::setFixedRoot(tmp.path() + QStringLiteral("/root"));

    bool ok = true;
    for (const auto &[phones, limit] : {std::pair{1, 5.0}, std::pair{16, 15.0}}) {
        const Figures f = measure(phones, seconds, rate, tmp.path());
        if (!f.ok) {
            std::fprintf(stderr, "the %d phones did not all reach Running\n", phones);
            return 2;
        }
        const double share = f.shown - f.baseline, hiddenShare = f.hidden - f.baseline;
        std::printf("== %d phone%s, %d lines/s each asked, %lld lines/s received in all, %d s per phase ==\n", phones,
                    phones == 1 ? "" : "s", rate, static_cast<long long>(f.linesPerSecond), seconds);
        std::printf("processor time over wall time: %.1f %% of a core without the Logs window (baseline), %.1f %% "
                    "with it shown, %.1f %% with it hidden\n",
                    f.baseline, f.shown, f.hidden);
        std::printf("the Logs window's share:       %.1f %% shown (target <= %.0f %%), %.1f %% hidden (target: "
                    "nothing measurable); the log's text painted %.1f times a second (target <= 20)\n",
                    share, limit, hiddenShare, f.paintsPerSecond);
        ok = ok && share <= limit && f.paintsPerSecond <= 20.5;
    }
    return ok ? 0 : 1;
}
