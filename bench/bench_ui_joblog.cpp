// A job log under a flood: a job prints N lines, with a redrawn progress bar between them,
// into a shown JobLogView. Measures the longest turn of the event loop (by the wall clock,
// a 5 ms heartbeat's longest gap, and by the main thread's own processor time, which other
// programs on a busy machine do not inflate) against the same window idling for as long,
// how often the log text was brought up to date, and resident memory: with the window
// idle before the job (the baseline), and over an idle second after it.
// Targets: the longest turn under load stays within 16 ms; under 100 MB after the job.
//
//   bench_ui_joblog [lines]     without an argument, 10^5 and then 10^6 lines, each in a
//                               process of its own so that its memory figures are its own

#include "ViewProbe.h"
#include "ObjectNames.h"
#include "BenchSupport.h"
#include "UiBenchSupport.h"
#include "process/JobRunner.h"
#include "widgets/JobLogView.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <cstdio>

namespace {

QCoro::Task<> runJob(JobRunner *job, QString script, bool *done) {
    co_await job->run(QStringLiteral("Flood"), script, {});
    *done = true;
}

void writeFlood(const QString &script, int lines) {
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(script));
    f.write(QStringLiteral("#!/usr/bin/python3\nimport sys\nw = sys.stdout.write\nfor i in range(%1):\n"
                           "    w('line %d of the flood with some width to it, like a real installer prints\\n' % i)\n"
                           "    if i % 3 == 0:\n"
                           "        w('[%s%s] %d%%\\r' % ('=' * (i % 40), ' ' * (40 - i % 40), (i * 100) // %1))\n"
                           "        w('[%s%s] %d%%\\r' % ('=' * (i % 40 + 1), ' ' * (39 - i % 40), (i * 100) // %1))\n")
                .arg(lines)
                .toUtf8());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int runEach(const char *self) {
    int status = 0;
    for (const char *lines : {"100000", "1000000"}) {
        std::fflush(stdout);
        const pid_t pid = Bench::spawnInheriting({self, lines});
        const int raw = Bench::reap(pid);
        status |= WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2)
        return runEach(argv[0]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::TimedApplication app(argc, argv);
    const int lines = std::max(1, atoi(argv[1]));

    QTemporaryDir tmp;
    qputenv("HOME", tmp.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (tmp.path() + QStringLiteral("/data")).toLocal8Bit());
    const QString script = tmp.path() + QStringLiteral("/flood.py");
    writeFlood(script, lines);

    JobRunner job;
    double longestDrain = 0;
    job.setDrainObserver([&](qint64 ns) { longestDrain = std::max(longestDrain, double(ns) / 1e6); });
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new JobLogView(&job);
    layout->addWidget(view);
    layout->addStretch(1);
    window.resize(760, 400);
    window.show();

    // The baseline: the same window idling, and its memory.
    Bench::Heartbeat beat;
    app.record(true);
    beat.start();
    Bench::runFor(1000);
    beat.stop();
    const double idleGap = beat.longest(), idleCpu = app.longestCpu();
    const long long idleRss = Bench::rssBytes();

    bool done = false;
    QElapsedTimer total;
    total.start();
    app.record(true);
    beat.start();
    auto task = runJob(&job, script, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double floodMs = double(total.nsecsElapsed()) / 1e6;
    const int rendersWhileRunning = ViewProbe::logRenderCount(*view);
    Bench::runFor(100);  // the render of the last change runs on a following turn
    beat.stop();
    const double gap = beat.longest(), gap99 = beat.percentile(0.99);
    const double wall = app.longestWall(), cpu = app.longestCpu();
    const QString what = app.longestWhat();
    const double viewCpu = app.longestCpuOf(QStringLiteral("RenderCoalescer"));
    const long events = app.events();

    // Memory over an idle second after the job.
    long long afterRss = 0;
    for (int i = 0; i < 10; ++i) {
        Bench::runFor(100);
        afterRss = std::max(afterRss, Bench::rssBytes());
    }
    const bool matches = view->findChild<QPlainTextEdit *>(ObjectNames::logText)->toPlainText() ==
                         job.lines().join(QLatin1Char('\n'));

    std::printf("== %d lines (+ %llu progress redraws in place) ==\n", lines,
                static_cast<unsigned long long>(job.replacements()));
    std::printf("flood took:               %.0f ms, %ld events; the log text brought up to date %d times while it "
                "ran (%.1f a second; its start and end show at once), %d more to catch up after it; the header "
                "%d times\n",
                floodMs, events, rendersWhileRunning, rendersWhileRunning * 1000.0 / std::max(1.0, floodMs),
                ViewProbe::logRenderCount(*view) - rendersWhileRunning, ViewProbe::renderCount(*view));
    std::printf("longest turn, processor:  %.1f ms of main-thread time (%s), %.1f ms idle; ratio %.1f "
                "(target <= 16 ms)\n",
                cpu, qPrintable(what), idleCpu, cpu / std::max(0.1, idleCpu));
    std::printf("longest turn, wall clock: %.1f ms longest event, %.1f ms between 5 ms heartbeats (99th percentile "
                "%.1f ms), %.1f ms idle; ratio %.1f\n",
                wall, gap, gap99, idleGap, gap / std::max(0.1, idleGap));
    std::printf("the view's share:         longest render %.1f ms of main-thread time; the job runner's longest "
                "drain %.1f ms\n",
                viewCpu, longestDrain);
    std::printf("memory:                   %.0f MB idle before the job, %.0f MB over the idle second after it "
                "(ratio %.2f), peak %.0f MB (target < 100 MB)\n",
                idleRss / 1e6, afterRss / 1e6, double(afterRss) / double(std::max(1LL, idleRss)),
                Bench::peakRssBytes() / 1e6);
    std::printf("lines kept in the log:    %lld (%lld trimmed from the front), text on screen matches: %s\n",
                static_cast<long long>(job.lines().size()), static_cast<long long>(job.droppedLines()),
                matches ? "yes" : "NO");
    return cpu <= 16.0 && afterRss < 100'000'000 && matches ? 0 : 1;
}
