// A hundred APKs dropped at once on one running phone, with the Apps tab on screen. The
// adb stand-in takes 20 ms per install and counts how many installs run on the phone at
// once. Measures how long the drop's handler holds the window, the longest turn of the
// event loop while the installs run (main-thread processor time and wall clock), the most
// installs at once, the listings of the phone's apps and the changes of busy. Baselines of
// the same run: the same drop on a zone that nothing listens to, the window idling, and
// the hundred installs run one after the other straight from here.
// Targets: the handler returns within 16 ms; one install at a time; one listing at the
// end; the longest turn within 16 ms.
//
//   bench_ui_apkdrop [files=100]

#include "ApkDropZone.h"
#include "AppsView.h"
#include "BenchSupport.h"
#include "ObjectNames.h"
#include "UiBenchSupport.h"
#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <csignal>
#include <cstdio>

namespace {

// An emulator that stays up quietly until it is stopped; an adb that reports the phone
// booted, installs in 20 ms while it counts the installs running at once (under a lock
// on a counter file), lists two apps and counts the listings.
void layOut(const QString &sdk, const QString &state) {
    const QString common = QStringLiteral("#!/usr/bin/python3\nimport fcntl, os, signal, sys, time\nSTATE = %1\n")
                               .arg(QLatin1Char('"') + state + QLatin1Char('"'));
    Bench::writeTool(sdk + QStringLiteral("/emulator/emulator"), common + QStringLiteral(R"PY(
port = sys.argv[sys.argv.index("-port") + 1]
with open(os.path.join(STATE, port), "w") as f:
    f.write(str(os.getpid()))
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
while True:
    time.sleep(1)
)PY"));
    Bench::writeTool(sdk + QStringLiteral("/platform-tools/adb"), common + QStringLiteral(R"PY(
def count(name, step):
    with open(os.path.join(STATE, name), "a+") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.seek(0)
        now, most, total = ([int(x) for x in f.read().split()] + [0, 0, 0])[:3]
        now += step
        most = max(most, now)
        total += 1 if step > 0 else 0
        f.seek(0)
        f.truncate()
        f.write("%d %d %d" % (now, most, total))
)PY") + Bench::bootedPhoneAdb() + QStringLiteral(R"PY(elif a[:1] == ["install"]:
    count("installs", 1)
    print("Performing Streamed Install")
    time.sleep(0.02)
    count("installs", -1)
    print("Success")
elif a[:4] == ["shell", "pm", "list", "packages"]:
    count("listings", 1)
    print("package:com.example.one\npackage:com.example.two")
)PY"));
    Bench::writeTool(sdk + QStringLiteral("/cmdline-tools/latest/bin/avdmanager"),
                     common + QStringLiteral("print(\"Available Android Virtual Devices:\\n    Name: Pixel\\n"
                                             "    Path: /x/Pixel.avd\\n\")\n"));
}

// The three numbers of a counter file: now, most at once, how many in all.
std::vector<int> counter(const QString &state, const QString &name) {
    QFile f(state + QLatin1Char('/') + name);
    std::vector<int> v{0, 0, 0};
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = f.readAll().split(' ');
        for (int i = 0; i < 3 && i < parts.size(); ++i)
            v[size_t(i)] = parts[i].toInt();
    }
    return v;
}

// Drops the files on the zone as the window system does; returns the handler's time.
double dropOn(QWidget *zone, const QList<QUrl> &urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = zone->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::sendEvent(zone, &drop);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::TimedApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 100;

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
    QList<QUrl> urls;
    for (int i = 0; i < files; ++i) {
        const QString path = tmp.path() + QStringLiteral("/apps/app%1.apk").arg(i, 3, 10, QLatin1Char('0'));
        Bench::writeTool(path, QStringLiteral("PK"));
        urls << QUrl::fromLocalFile(path);
    }

    PhoneStore store;
    ApkInstaller installer;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *apps = new AppsView(&store, &installer);
    layout->addWidget(apps);
    window.resize(800, 640);
    window.show();
    store.refresh();
    if (!Bench::waitFor([&] { return store.phones().size() == 1 && !store.isLoading(); }, 20000, 20)) {
        std::fprintf(stderr, "the phone was not listed\n");
        return 2;
    }
    store.start(QStringLiteral("Pixel"), StartOptions{});
    if (!Bench::waitFor([&] { return store.runningRunners().size() == 1; }, 30000, 20)) {
        std::fprintf(stderr, "the phone did not reach Running\n");
        return 2;
    }
    Bench::waitFor([&] { return counter(state, QStringLiteral("listings"))[2] >= 1 && !installer.busy(); }, 10000, 20);
    Bench::runFor(300);
    const int listingsBefore = counter(state, QStringLiteral("listings"))[2];

    // Baselines: a bare zone's drop, the window idling, the installs one after the other.
    ApkDropZone bare;
    bare.resize(300, 100);
    bare.show();
    const double bareDrop = dropOn(&bare, urls);
    Bench::Heartbeat beat;
    app.record(true);
    beat.start();
    Bench::runFor(1000);
    beat.stop();
    const double idleCpu = app.longestCpu(), idleGap = beat.longest();
    const QString adb = AndroidTools::adbPath().value_or(QString());
    QElapsedTimer straight;
    straight.start();
    for (const QUrl &url : urls) {
        Bench::reap(Bench::spawn({adb.toStdString(), "-s", "emulator-5554", "install", "-r",
                                  url.toLocalFile().toStdString()},
                                 nullptr));
    }
    const double straightMs = double(straight.nsecsElapsed()) / 1e6;
    QFile::remove(state + QStringLiteral("/installs"));

    int busyChanges = 0;
    bool wasBusy = installer.busy();
    QObject::connect(&installer, &ApkInstaller::changed, &installer, [&] {
        if (installer.busy() != wasBusy) {
            ++busyChanges;
            wasBusy = installer.busy();
        }
    });
    app.record(true);
    beat.start();
    QElapsedTimer total;
    total.start();
    const double handler = dropOn(apps->findChild<QWidget *>(ObjectNames::dropZone), urls);
    const bool done = Bench::waitFor(
        [&] { return !installer.busy() && counter(state, QStringLiteral("listings"))[2] > listingsBefore; }, 120000, 5);
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    Bench::runFor(300);  // a late listing would show here
    beat.stop();
    const std::vector<int> installs = counter(state, QStringLiteral("installs"));
    const int listings = counter(state, QStringLiteral("listings"))[2] - listingsBefore;

    std::printf("== %d APKs dropped on one phone (20 ms per install) ==\n", files);
    std::printf("drop handler:       %.2f ms; a zone nothing listens to %.2f ms; ratio %.1f (target <= 16 ms)\n",
                handler, bareDrop, handler / std::max(0.01, bareDrop));
    std::printf("installs:           %d run, at most %d at once on the phone (target 1); %s\n", installs[2],
                installs[1], done ? "all ended" : "NOT ALL ENDED");
    std::printf("app listings:       %d after the drop (target 1); busy changed %d times (target 2: on, then off)\n",
                listings, busyChanges);
    std::printf("longest turn:       %.1f ms main-thread time (%s), %.1f ms idle; %.1f ms wall clock, "
                "heartbeat gap %.1f ms (99th percentile %.1f ms), %.1f ms idle (target <= 16 ms)\n",
                app.longestCpu(), qPrintable(app.longestWhat()), idleCpu, app.longestWall(), beat.longest(),
                beat.percentile(0.99), idleGap);
    std::printf("all installs:       %.0f ms through the queue, %.0f ms one after the other straight from here; "
                "ratio %.2f\n",
                totalMs, straightMs, totalMs / std::max(1.0, straightMs));
    store.runner(QStringLiteral("Pixel"))->stop();
    Bench::waitFor([&] { return store.runningRunners().isEmpty(); }, 15000, 20);
    const bool ok = done && handler <= 16.0 && installs[1] == 1 && listings == 1 && busyChanges == 2 &&
                    app.longestCpu() <= 16.0;
    return ok ? 0 : 1;
}
