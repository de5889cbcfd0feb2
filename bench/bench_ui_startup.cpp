// Start-up to first shown main window, and idle memory, of Velmora's main window against a
// bare Qt Widgets window of the same size, each measured in fresh child processes of this
// same program (so both pay the same loading costs), alternated, median of the runs.
//
//   bench_ui_startup [runs]        (children run offscreen unless QT_QPA_PLATFORM is set)

#include "ContentView.h"
#include "MainWindow.h"
#include "apps/ApkInstaller.h"
#include "phones/PhoneStore.h"
#include "setup/SetupController.h"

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

// Reports the first paint of the window, then idles a moment and reports memory.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // After this paint has finished: the window is on screen.
            QTimer::singleShot(0, [] {
                std::printf("shown\n");
                std::fflush(stdout);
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
    bool m_done = false;
};

int child(int argc, char **argv, bool app) {
    std::signal(SIGPIPE, SIG_IGN);
    QApplication qapp(argc, argv);
    FirstPaint probe;
    std::unique_ptr<QWidget> window;
    SetupController *setup = nullptr;
    if (app) {
        // What VelmoraApp builds, through the same makeMainWindow: the three shared objects and
        // the main window with its tabs
        // (the processor answer is fixed so the tabs, the heavier case, are measured).
        setup = new SetupController([] { return true; }, &qapp);
        auto *store = new PhoneStore(&qapp);
        auto *installer = new ApkInstaller(&qapp);
        window.reset(makeMainWindow(setup, store, installer));
    } else {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLabel(QStringLiteral("Velmora")));
    }
    window->setMinimumSize(780, 640);
    window->installEventFilter(&probe);
    window->show();
    return qapp.exec();
}

struct Sample {
    double ms = 0;
    long rss = 0;
};

Sample measure(const QString &self, const QString &mode, const QString &home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.remove(QStringLiteral("ANDROID_HOME"));
    env.remove(QStringLiteral("ANDROID_SDK_ROOT"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(self, {QStringLiteral("--child"), mode});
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, qstrcmp(argv[2], "app") == 0);

    QCoreApplication core(argc, argv);
    const int runs = argc >= 2 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir home;
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> appMs, bareMs, appRss, bareRss;
    measure(self, QStringLiteral("bare"), home.path());  // warms the file cache for both
    for (int i = 0; i < runs; ++i) {
        const Sample a = measure(self, QStringLiteral("app"), home.path());
        const Sample b = measure(self, QStringLiteral("bare"), home.path());
        appMs.push_back(a.ms);
        bareMs.push_back(b.ms);
        appRss.push_back(double(a.rss));
        bareRss.push_back(double(b.rss));
    }
    const double am = median(appMs), bm = median(bareMs), ar = median(appRss), br = median(bareRss);
    std::printf("runs per window:              %d (median)\n", runs);
    std::printf("start-up to first shown:      Velmora %.1f ms, bare Qt window %.1f ms, ratio %.2f (target <= 1.5)\n", am,
                bm, bm > 0 ? am / bm : 0.0);
    std::printf("idle memory (RSS):            Velmora %.1f MiB, bare Qt window %.1f MiB, ratio %.2f (target <= 1.5)\n",
                ar / 1024, br / 1024, br > 0 ? ar / br : 0.0);
    return 0;
}
