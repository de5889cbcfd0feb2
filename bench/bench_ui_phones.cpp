// Sixteen running phones whose emulators print without pause, with the Phones tab, the
// Apps tab and the Logs window on screen: every turn of the event loop must stay short.
// A turn is the time from the dispatcher waking up to it going back to sleep. The same
// windows with all phones stopped give the idle baseline measured in the same run.
//
//   bench_ui_phones [seconds-per-phase=5] [lines-per-second-per-phone=300]
// Exits with status 1 when a loaded turn takes 50 ms or longer.

#include "AppsView.h"
#include "BenchSupport.h"
#include "UiBenchSupport.h"
#include "LogsView.h"
#include "PhonesView.h"
#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "sdk/AndroidTools.h"
#include "setup/SetupController.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPhones = 16;

// The stand-ins: an emulator that prints its lines in small bursts every 20 ms until it
// is told to stop, an adb that reports every phone booted and stops one on "emu kill",
// and an avdmanager that lists the sixteen phones.
void layOut(const QString &sdk, const QString &state, int linesPerSecond) {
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
while True:
    out = []
    for _ in range(burst):
        n += 1
        out.append("I/ActivityManager(  %d): %s line %d: Start proc com.example.app for service\n" % (os.getpid(), name, n))
    sys.stdout.write("".join(out))
    sys.stdout.flush()
    time.sleep(0.02)
)PY").arg(linesPerSecond));
    Bench::writeTool(sdk + QStringLiteral("/platform-tools/adb"), common + QStringLiteral(R"PY(
)PY") + Bench::bootedPhoneAdb() + QStringLiteral(R"PY(elif a[:4] == ["shell", "pm", "list", "packages"]:
    print("package:com.example.one\npackage:com.example.two")
)PY"));
    QString listing = QStringLiteral("Available Android Virtual Devices:\\n");
    for (int i = 0; i < kPhones; ++i) {
        listing += QStringLiteral("    Name: Phone_%1\\n    Path: /x/Phone_%1.avd\\n"
                                  "          Based on: Android 15.0 (\\\"VanillaIceCream\\\") Tag/ABI: google_apis/arm64-v8a\\n---------\\n")
                       .arg(i, 2, 10, QLatin1Char('0'));
    }
    Bench::writeTool(sdk + QStringLiteral("/cmdline-tools/latest/bin/avdmanager"),
              common + QStringLiteral("sys.stdout.write(\"%1\")\n").arg(listing));
    Bench::writeTool(sdk + QStringLiteral("/cmdline-tools/latest/bin/sdkmanager"), common);
}

struct TurnStats {
    std::vector<double> turns;  // milliseconds
    double longest() const { return turns.empty() ? 0 : *std::max_element(turns.begin(), turns.end()); }
    double mean() const {
        double sum = 0;
        for (double t : turns)
            sum += t;
        return turns.empty() ? 0 : sum / double(turns.size());
    }
    double percentile(double p) const {
        if (turns.empty())
            return 0;
        std::vector<double> sorted = turns;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
};

// Times every event the application delivers; a turn is the sum of the deliveries between
// two times the dispatcher goes to sleep, so it covers timers, posted calls, pipe
// notifications and painting alike. (The dispatcher's own awake signal comes too late in
// a turn to time it.)
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        if (m_depth++ == 0)
            m_clock.start();
        const bool result = QApplication::notify(receiver, event);
        if (--m_depth == 0)
            m_turnNanos += m_clock.nsecsElapsed();
        return result;
    }
    qint64 takeTurn() { return std::exchange(m_turnNanos, 0); }

private:
    int m_depth = 0;
    QElapsedTimer m_clock;
    qint64 m_turnNanos = 0;
};

// Runs the event loop for the given time and records how long each turn took, and how
// late a 5 ms heartbeat timer fired at worst.
TurnStats measure(int ms, double *heartbeatLateness) {
    auto *app = static_cast<TimedApplication *>(QCoreApplication::instance());
    TurnStats stats;
    app->takeTurn();
    auto block = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (const qint64 nanos = app->takeTurn(); nanos > 0)
            stats.turns.push_back(double(nanos) / 1e6);
    });
    QElapsedTimer beat;
    beat.start();
    double worst = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        worst = std::max(worst, double(beat.nsecsElapsed()) / 1e6 - 5.0);
        beat.restart();
    });
    heartbeat.start(5);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(block);
    *heartbeatLateness = worst;
    return stats;
}

void print(const char *what, const TurnStats &s) {
    std::printf("%-8s turns %6zu  longest %7.2f ms  p99 %6.2f ms  mean %6.3f ms\n", what, s.turns.size(), s.longest(),
                s.percentile(0.99), s.mean());
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int rate = argc > 2 ? std::max(1, atoi(argv[2])) : 300;

    QTemporaryDir tmp;
    const QString state = tmp.path() + QStringLiteral("/state");
    QDir().mkpath(state);
    QDir().mkpath(tmp.path() + QStringLiteral("/home"));
    qputenv("HOME", QFile::encodeName(tmp.path() + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/data")));
    qunsetenv("ANDROID_HOME");
    qunsetenv("ANDROID_SDK_ROOT");
    AndroidTools::setFixedRoot(tmp.path() + QStringLiteral("/root"));
    layOut(AndroidTools::sdkRoot(), state, rate);

    {
        SetupController setup([] { return true; });
        setup.refresh();
        PhoneStore store;
        ApkInstaller installer;
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *phones = new PhonesView(&setup, &store);
        auto *apps = new AppsView(&store, &installer);
        auto *logs = new LogsView(&store);
        row->addWidget(phones, 2);
        row->addWidget(apps, 1);
        row->addWidget(logs, 1);
        window.resize(1800, 1000);
        window.show();
        if (!Bench::waitFor([&] { return store.phones().size() == kPhones && !store.isLoading(); }, 20000, 20)) {
            std::fprintf(stderr, "the phones were not listed\n");
            return 2;
        }
        Bench::waitFor([] { return false; }, 300, 20);

        double idleLate = 0, loadedLate = 0;
        const TurnStats idle = measure(seconds * 1000, &idleLate);

        for (const AVDInfo &phone : store.phones())
            store.start(phone.name, StartOptions{});
        if (!Bench::waitFor([&] { return store.runningRunners().size() == kPhones; }, 60000, 20)) {
            std::fprintf(stderr, "only %lld of %d phones reached Running\n", qlonglong(store.runningRunners().size()),
                         kPhones);
            return 2;
        }
        Bench::waitFor([] { return false; }, 500, 20);
        qint64 linesBefore = 0;
        for (EmulatorProcess *r : store.allRunners())
            linesBefore += r->droppedLines() + r->lines().size();
        const TurnStats loaded = measure(seconds * 1000, &loadedLate);
        qint64 linesAfter = 0;
        for (EmulatorProcess *r : store.allRunners())
            linesAfter += r->droppedLines() + r->lines().size();

        std::printf("16 phones running, %d lines/s each asked, %.0f lines/s received in all\n", rate,
                    double(linesAfter - linesBefore) / seconds);
        print("idle", idle);
        print("loaded", loaded);
        std::printf("longest loaded turn / longest idle turn: %.2f\n",
                    idle.longest() > 0 ? loaded.longest() / idle.longest() : 0.0);
        std::printf("mean loaded turn / mean idle turn: %.2f\n", idle.mean() > 0 ? loaded.mean() / idle.mean() : 0.0);
        std::printf("heartbeat (5 ms) fired at worst %.2f ms late idle, %.2f ms late loaded\n", idleLate, loadedLate);
        const bool ok = loaded.longest() < 50.0;
        std::printf("%s: every loaded turn under 50 ms\n", ok ? "PASS" : "FAIL");

        for (EmulatorProcess *r : store.allRunners())
            r->stop();
        Bench::waitFor([&] {
            const QList<EmulatorProcess *> all = store.allRunners();
            return std::all_of(all.begin(), all.end(),
                               [](EmulatorProcess *r) { return r->state() == EmulatorProcess::State::Stopped; });
        }, 15000, 20);
        if (!ok)
            return 1;
    }
    return 0;
}
