// Start-up to first shown main window, and idle memory, of Velmora's main window against
// bare_qt_window, a separate program that links only Qt and shows a bare window of the
// same size. Each run is a fresh child process; the two alternate in pairs. The ratio is
// the median of the pairs' ratios, printed with its middle half; no limit is set on it:
// what is left over the bare window is Qt drawing the content the app must show.
// The Velmora child starts as main() does: the one-copy check, the application object with
// its menus, and the main window.
//
//   bench_ui_startup [runs]        (21 runs of each by default)
//
// The children run offscreen, where only the windows' own work counts, and then on a
// window system, where each also pays for its real window as a user's does: the one at
// hand (macOS, DISPLAY or WAYLAND_DISPLAY), else an Xvfb of the benchmark's own when Xvfb
// is installed. With QT_QPA_PLATFORM set, one series on that platform.
//
// With valgrind installed, each child also runs once under callgrind, offscreen, up to its
// first paint. The instruction counts are nearly the same from run to run on a busy
// machine, so they give (a) the instruction ratio of the two and (b) the share of the
// Velmora child's instructions that ran in its own executable (Velmora's static libraries
// and the templates they instantiate) rather than in Qt and the system's libraries.

#include "CallgrindCount.h"
#include "FirstPaint.h"
#include "BenchSupport.h"
#include "ContentView.h"
#include "SingleInstance.h"
#include "VelmoraApp.h"
#include "sdk/AndroidTools.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

int child(int argc, char **argv, Bench::FirstPaint::Mode mode) {
    std::signal(SIGPIPE, SIG_IGN);
    QApplication qapp(argc, argv);
    Bench::FirstPaint probe(mode);
    // As main() does (the processor answer is fixed so the tabs, the heavier case, are
    // measured).
    SingleInstance instance(AndroidTools::appSupportDir());
    if (!instance.claim())
        return 2;
    VelmoraApp velmora([] { return true; });
    QObject::connect(&velmora, &VelmoraApp::finished, &qapp, &QCoreApplication::quit, Qt::QueuedConnection);
    ContentView *window = velmora.openMainWindow();
    instance.listenOnceShown(window);
    window->installEventFilter(&probe);
    return qapp.exec();
}

// How a child is started: the programs, and the environment every child gets.
struct Setup {
    QString self, bare;
    QProcessEnvironment env;
};

QProcessEnvironment childEnvironment(const QString &home, const QString &platform, const QString &display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty()) {
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.remove(QStringLiteral("ANDROID_HOME"));
    env.remove(QStringLiteral("ANDROID_SDK_ROOT"));
    return env;
}

struct Sample {
    double ms = 0;
    long rss = 0;
};

Sample measure(const Setup &setup, bool app, bool memory) {
    QProcess p;
    p.setProcessEnvironment(setup.env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const QString mode = memory ? QStringLiteral("memory") : QStringLiteral("time");
    QElapsedTimer clock;
    clock.start();
    if (app)
        p.start(setup.self, {QStringLiteral("--child"), mode});
    else
        p.start(setup.bare, {mode});
    Sample s;
    QByteArray out;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        if (s.ms == 0 && out.contains("shown\n"))
            s.ms = double(clock.nsecsElapsed()) / 1e6;
        if (out.contains("rss "))
            break;
    }
    p.waitForFinished(5000);
    out += p.readAllStandardOutput();
    const qsizetype at = out.indexOf("rss ");
    if (at >= 0)
        s.rss = out.mid(at + 4).trimmed().split('\n').first().toLong();
    return s;
}

// The middle half of the runs: how steady the median is.
QByteArray spread(std::vector<double> v, int decimals = 1) {
    std::sort(v.begin(), v.end());
    if (v.size() < 4)
        return "-";
    return QByteArray::number(v[v.size() / 4], 'f', decimals) + "-" + QByteArray::number(v[v.size() * 3 / 4], 'f', decimals);
}

struct Series {
    double appMs = 0, bareMs = 0, appRss = 0, bareRss = 0;
    // The median of each pair's ratio: the two runs of a pair follow each other, so a slow
    // spell of the machine that falls on both cancels out, where it moves the medians.
    double pairedRatio = 0;
    QByteArray appSpread, bareSpread, ratioSpread;
};

Series runSeries(const Setup &setup, int runs) {
    std::vector<double> appMs, bareMs, appRss, bareRss, ratios;
    // Warms the file cache for both.
    measure(setup, false, false);
    measure(setup, true, false);
    // Interleaved, and the order flips every pair, so that a slow spell of the machine falls
    // on both alike. A timed child ends at its first paint, so the two runs of a pair are
    // milliseconds apart.
    const auto pair = [&](int i, bool memory) {
        const bool appFirst = i % 2 == 0;
        const Sample first = measure(setup, appFirst, memory);
        const Sample second = measure(setup, !appFirst, memory);
        return appFirst ? std::pair{first, second} : std::pair{second, first};
    };
    for (int i = 0; i < runs; ++i) {
        const auto [a, b] = pair(i, false);
        appMs.push_back(a.ms);
        bareMs.push_back(b.ms);
        if (a.ms > 0 && b.ms > 0)
            ratios.push_back(a.ms / b.ms);
    }
    // Memory hardly varies from run to run: fewer runs, each idling 1.5 s after its paint.
    for (int i = 0; i < std::min(runs, 5); ++i) {
        const auto [a, b] = pair(i, true);
        appRss.push_back(double(a.rss));
        bareRss.push_back(double(b.rss));
    }
    Series s;
    s.appMs = Bench::median(appMs);
    s.bareMs = Bench::median(bareMs);
    s.appRss = Bench::median(appRss);
    s.bareRss = Bench::median(bareRss);
    s.pairedRatio = ratios.empty() ? 0.0 : Bench::median(ratios);
    s.appSpread = spread(appMs);
    s.bareSpread = spread(bareMs);
    s.ratioSpread = spread(ratios, 2);
    return s;
}

void report(const char *where, const Series &s) {
    std::printf("start-up to first shown (%s): Velmora %.1f ms (middle half %s), bare Qt window %.1f ms (%s), "
                "ratio %.2f (median of the paired runs, middle half %s; ratio of the medians %.2f)\n",
                where, s.appMs, s.appSpread.constData(), s.bareMs, s.bareSpread.constData(), s.pairedRatio,
                s.ratioSpread.constData(), s.bareMs > 0 ? s.appMs / s.bareMs : 0.0);
    std::printf("idle memory, RSS (%s): Velmora %.1f MiB, bare Qt window %.1f MiB, ratio %.2f (target <= 1.5)\n",
                where, s.appRss / 1024, s.bareRss / 1024, s.bareRss > 0 ? s.appRss / s.bareRss : 0.0);
}

// One run under callgrind up to the first paint; the counts by object, or empty.
std::vector<Bench::ObjectCost> callgrindRun(const QString &valgrind, const Setup &setup, bool app, const QString &outFile) {
    QProcess p;
    QProcessEnvironment env = setup.env;
    env.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + outFile};
    if (app)
        args << setup.self << QStringLiteral("--child") << QStringLiteral("callgrind");
    else
        args << setup.bare << QStringLiteral("callgrind");
    p.start(valgrind, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return Bench::instructionsByObject(outFile);
}

unsigned long long total(const std::vector<Bench::ObjectCost> &costs) {
    unsigned long long sum = 0;
    for (const Bench::ObjectCost &c : costs)
        sum += c.instructions;
    return sum;
}

void reportInstructions(const Setup &setup, const QString &dir) {
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        std::printf("instructions to first paint: not counted, valgrind is not installed\n");
        return;
    }
    const auto app = callgrindRun(valgrind, setup, true, dir + QStringLiteral("/app.callgrind"));
    const auto bare = callgrindRun(valgrind, setup, false, dir + QStringLiteral("/bare.callgrind"));
    if (app.empty() || bare.empty()) {
        std::printf("instructions to first paint: callgrind did not finish a run\n");
        return;
    }
    const unsigned long long appTotal = total(app), bareTotal = total(bare);
    const QString self = QFileInfo(setup.self).canonicalFilePath();
    unsigned long long own = 0;
    for (const Bench::ObjectCost &c : app) {
        if (QFileInfo(c.object).canonicalFilePath() == self)
            own += c.instructions;
    }
    std::printf("instructions to first paint (callgrind, offscreen): Velmora %.1f M, bare Qt window %.1f M, ratio %.2f\n",
                double(appTotal) / 1e6, double(bareTotal) / 1e6, double(appTotal) / double(bareTotal));
    std::printf("Velmora's own code: %.1f M instructions, %.1f %% of Velmora's (goal <= 5 %%)\n", double(own) / 1e6,
                100.0 * double(own) / double(appTotal));
    std::printf("where Velmora's instructions ran:\n");
    for (size_t i = 0; i < std::min<size_t>(app.size(), 8); ++i)
        std::printf("  %5.1f %%  %s\n", 100.0 * double(app[i].instructions) / double(appTotal),
                    qPrintable(QFileInfo(app[i].object).fileName()));
}

// An X server of the benchmark's own, on the first free display, which it writes to its
// standard output. Its display name, or empty.
QString startXvfb(QProcess &server) {
#if defined(Q_OS_MACOS)
    Q_UNUSED(server);
    return QString();
#else
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return QString();
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1600x1200x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains('\n') && server.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
    }
    const QByteArray number = out.trimmed();
    return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
#endif
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, Bench::FirstPaint::modeFrom(argv[2]));

    QCoreApplication core(argc, argv);
    const int runs = argc >= 2 ? std::max(1, atoi(argv[1])) : 21;
    QTemporaryDir home;
    Setup setup;
    setup.self = QCoreApplication::applicationFilePath();
    setup.bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bare_qt_window");
    if (!QFileInfo(setup.bare).isExecutable()) {
        std::fprintf(stderr, "bench_ui_startup: %s is missing; build the target bare_qt_window.\n", qPrintable(setup.bare));
        return 1;
    }
    std::printf("runs per window:              %d (median)\n", runs);
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QString platform = chosen.isEmpty() ? QStringLiteral("offscreen") : chosen;
    setup.env = childEnvironment(home.path(), platform, QString());
    report(qPrintable(platform), runSeries(setup, runs));
    if (platform == QStringLiteral("offscreen"))
        reportInstructions(setup, home.path());
    if (!chosen.isEmpty() && chosen != QStringLiteral("offscreen"))
        return 0;
#if defined(Q_OS_MACOS)
    const bool windowSystem = true;
#else
    const bool windowSystem = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#endif
    QProcess server;
    QString display;
    if (!windowSystem && (display = startXvfb(server)).isEmpty()) {
        std::printf("start-up on screen: not measured, no window system and no Xvfb\n");
        return 0;
    }
    // The platform's own plugin: no QT_QPA_PLATFORM.
    setup.env = childEnvironment(home.path(), QString(), display);
    setup.env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    report(display.isEmpty() ? "on screen" : "on screen, Xvfb", runSeries(setup, runs));
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(10000);
    }
    return 0;
}
