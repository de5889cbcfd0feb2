// A job log under a flood: a job prints 100,000 lines, with a redrawn progress bar between
// them, into a shown JobLogView. Measures the longest turn of the event loop (the time
// between waking up and going back to wait), against the longest turn of the same window
// idling for the same time. Target: the longest turn under load stays within 50 ms.
//
//   bench_ui_joblog [lines]

#include "process/JobRunner.h"
#include "widgets/JobLogView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// Times every event the application dispatches from its loop (not the nested ones), so
// the longest is the longest stretch in which the loop could answer nothing else.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer clock;
        clock.start();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (m_recording) {
            m_longest = std::max(m_longest, ms);
            ++m_events;
        }
        return r;
    }
    void record(bool on) {
        m_recording = on;
        m_longest = 0;
        m_events = 0;
    }
    double longest() const { return m_longest; }
    long events() const { return m_events; }

private:
    int m_depth = 0;
    bool m_recording = false;
    double m_longest = 0;
    long m_events = 0;
};

// A 5 ms heartbeat: the longest gap between two beats is how long input would have waited.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            if (m_last >= 0)
                m_gaps.push_back(now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_gaps.clear();
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longest() const { return m_gaps.empty() ? 0 : *std::max_element(m_gaps.begin(), m_gaps.end()); }
    double percentile(double p) const {
        if (m_gaps.empty())
            return 0;
        std::vector<double> v = m_gaps;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = -1;
    std::vector<double> m_gaps;
};

} // namespace

QCoro::Task<> runJob(JobRunner *job, QString script, bool *done) {
    co_await job->run(QStringLiteral("Flood"), script, {});
    *done = true;
}

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int lines = argc >= 2 ? std::max(1, atoi(argv[1])) : 100000;

    QTemporaryDir tmp;
    qputenv("HOME", tmp.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (tmp.path() + QStringLiteral("/data")).toLocal8Bit());
    const QString script = tmp.path() + QStringLiteral("/flood.py");
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/usr/bin/python3\nimport sys\nw = sys.stdout.write\nfor i in range(%1):\n"
                               "    w('line %d of the flood with some width to it, like a real installer prints\\n' % i)\n"
                               "    if i % 3 == 0:\n"
                               "        w('[%s%s] %d%%\\r' % ('=' * (i % 40), ' ' * (40 - i % 40), (i * 100) // %1))\n"
                               "        w('[%s%s] %d%%\\r' % ('=' * (i % 40 + 1), ' ' * (39 - i % 40), (i * 100) // %1))\n")
                    .arg(lines)
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    JobRunner job;
    // The job runner's own share: how long its longest hand-over of output took.
    double longestDrain = 0;
    job.setDrainObserver([&](qint64 ns) { longestDrain = std::max(longestDrain, double(ns) / 1e6); });
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *view = new JobLogView(&job);
    layout->addWidget(view);
    layout->addStretch(1);
    window.resize(760, 400);
    window.show();

    Heartbeat beat;
    bool done = false;
    QElapsedTimer total;
    total.start();
    app.record(true);
    beat.start();
    auto task = runJob(&job, script, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double floodMs = double(total.nsecsElapsed()) / 1e6;
    // The render of the last change runs on a following turn.
    QTimer::singleShot(30, &app, &QCoreApplication::quit);
    app.exec();
    beat.stop();
    const double longest = std::max(beat.longest(), app.longest());
    const double gap = beat.longest(), gap99 = beat.percentile(0.99), event = app.longest();
    const long events = app.events();

    // The same window idling for as long, as the baseline.
    app.record(true);
    beat.start();
    QTimer::singleShot(int(std::min(floodMs, 3000.0)), &app, &QCoreApplication::quit);
    app.exec();
    beat.stop();
    const double idleGap = beat.longest();

    std::printf("lines fed:                    %d (+ %llu progress redraws in place)\n", lines,
                static_cast<unsigned long long>(job.replacements()));
    std::printf("flood took:                   %.0f ms, %ld events, %d renders of the job log\n", floodMs, events,
                view->renderCount());
    std::printf("longest single event:         %.1f ms (of which the job runner's longest output drain %.1f ms)\n", event,
                longestDrain);
    std::printf("longest event-loop turn:      %.1f ms between 5 ms heartbeats under load (99th percentile %.1f ms), "
                "%.1f ms idle (target <= 50 ms)\n",
                gap, gap99, idleGap);
    std::printf("lines kept in the log:        %lld (%lld trimmed from the front), text on screen matches: %s\n",
                static_cast<long long>(job.lines().size()), static_cast<long long>(job.droppedLines()),
                view->findChild<QPlainTextEdit *>(QStringLiteral("logText"))->toPlainText() ==
                        job.lines().join(QLatin1Char('\n'))
                    ? "yes"
                    : "NO");
    return longest <= 50.0 ? 0 : 1;
}
