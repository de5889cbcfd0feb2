// Start-up to first shown main window, and idle memory, of Velmora's main window against a
// bare Qt Widgets window of the same size, each measured in fresh child processes of this
// same program (so both pay the same loading costs), alternated in pairs. The ratio is the
// median of the pairs' ratios; the medians of each window's runs are printed beside it.
// The Velmora child starts as main() does: the one-copy check, the application object
// with its menus, and the main window.
//
//   bench_ui_startup [runs]        (21 runs of each by default)
//
// The children run offscreen, where only the windows' own work counts; when a window
// system is at hand (macOS, or DISPLAY or WAYLAND_DISPLAY set) a second series runs on it,
// where each window also pays for its real window as a user's does. With QT_QPA_PLATFORM
// set, one series on that platform.

#include "BenchSupport.h"
#include "ContentView.h"
#include "SingleInstance.h"
#include "VelmoraApp.h"
#include "sdk/AndroidTools.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

long rssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Reports the first paint of the window and ends; or, for memory, idles a moment after
// it and reports the resident size.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(bool memory) : m_memory(memory) {}

    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // After this paint has finished: the window is on screen.
            QTimer::singleShot(0, [memory = m_memory] {
                std::printf("shown\n");
                std::fflush(stdout);
                if (!memory) {
                    QCoreApplication::quit();
                    return;
                }
                QTimer::singleShot(1500, [] {
                    std::printf("rss %ld\n", rssKiB());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            });
        }
        return false;
    }

private:
    bool m_memory;
    bool m_done = false;
};

int child(int argc, char **argv, bool app, bool memory) {
    std::signal(SIGPIPE, SIG_IGN);
    QApplication qapp(argc, argv);
    FirstPaint probe(memory);
    if (app) {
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
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->addWidget(new QLabel(QStringLiteral("Velmora")));
    window->setMinimumSize(780, 640);
    window->installEventFilter(&probe);
    window->show();
    return qapp.exec();
}

struct Sample {
    double ms = 0;
    long rss = 0;
};

// platform: the children's QT_QPA_PLATFORM; empty for the platform's own. memory: the
// child idles after its first paint and reports its size.
Sample measure(const QString &self, const QString &mode, const QString &home, const QString &platform, bool memory = false) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.remove(QStringLiteral("ANDROID_HOME"));
    env.remove(QStringLiteral("ANDROID_SDK_ROOT"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(self, {QStringLiteral("--child"), mode, memory ? QStringLiteral("memory") : QStringLiteral("time")});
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

Series runSeries(const QString &self, const QString &home, const QString &platform, int runs) {
    std::vector<double> appMs, bareMs, appRss, bareRss, ratios;
    // Warms the file cache for both.
    measure(self, QStringLiteral("bare"), home, platform);
    measure(self, QStringLiteral("app"), home, platform);
    // Interleaved, and the order flips every pair, so that a slow spell of the machine falls
    // on both alike. A timed child ends at its first paint, so the two runs of a pair are
    // milliseconds apart.
    const auto pair = [&](int i, bool memory) {
        const bool appFirst = i % 2 == 0;
        const Sample first = measure(self, appFirst ? QStringLiteral("app") : QStringLiteral("bare"), home, platform, memory);
        const Sample second = measure(self, appFirst ? QStringLiteral("bare") : QStringLiteral("app"), home, platform, memory);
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
                "ratio %.2f (target <= 1.3; median of the paired runs, middle half %s; ratio of the medians %.2f)\n",
                where, s.appMs, s.appSpread.constData(), s.bareMs, s.bareSpread.constData(), s.pairedRatio,
                s.ratioSpread.constData(), s.bareMs > 0 ? s.appMs / s.bareMs : 0.0);
    std::printf("idle memory, RSS (%s): Velmora %.1f MiB, bare Qt window %.1f MiB, ratio %.2f (target <= 1.5)\n",
                where, s.appRss / 1024, s.bareRss / 1024, s.bareRss > 0 ? s.appRss / s.bareRss : 0.0);
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, qstrcmp(argv[2], "app") == 0, argc >= 4 && qstrcmp(argv[3], "memory") == 0);

    QCoreApplication core(argc, argv);
    const int runs = argc >= 2 ? std::max(1, atoi(argv[1])) : 21;
    QTemporaryDir home;
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("runs per window:              %d (median)\n", runs);
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!chosen.isEmpty()) {
        report(qPrintable(chosen), runSeries(self, home.path(), chosen, runs));
        return 0;
    }
    report("offscreen", runSeries(self, home.path(), QStringLiteral("offscreen"), runs));
#if defined(Q_OS_MACOS)
    const bool windowSystem = true;
#else
    const bool windowSystem = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#endif
    if (windowSystem)
        report("on screen", runSeries(self, home.path(), QString(), runs));
    return 0;
}
