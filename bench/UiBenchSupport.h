#pragma once
// Helpers of the window benchmarks: an application that times every event it dispatches
// from its loop, by the wall clock and by the main thread's own processor time (which a
// busy machine's other programs do not inflate), a 5 ms heartbeat whose longest gap is
// how long input would have waited, and the process's resident memory now.

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace Bench {

inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory now, in bytes (Linux; elsewhere the peak so far).
inline long long rssBytes() {
#if defined(__linux__)
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<long long>(resident) * 4096;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        // The receiver may be gone after its event (a deferred delete).
        const char *kind = receiver->metaObject()->className();
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = threadCpuMs();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        if (m_recording) {
            const double wall = double(clock.nsecsElapsed()) / 1e6;
            const double cpu = threadCpuMs() - cpu0;
            m_longestWall = std::max(m_longestWall, wall);
            double &ofKind = m_byKind[QString::fromLatin1(kind)];
            ofKind = std::max(ofKind, cpu);
            if (cpu > m_longestCpu) {
                m_longestCpu = cpu;
                m_longestWhat = QString::fromLatin1(kind);
            }
            ++m_events;
        }
        return r;
    }
    void record(bool on) {
        m_recording = on;
        m_longestWall = m_longestCpu = 0;
        m_events = 0;
        m_longestWhat.clear();
        m_byKind.clear();
    }
    // The longest main-thread time of an event, by the receiver's class.
    double longestCpuOf(const QString &kind) const { return m_byKind.value(kind); }
    double longestWall() const { return m_longestWall; }
    double longestCpu() const { return m_longestCpu; }
    const QString &longestWhat() const { return m_longestWhat; }
    long events() const { return m_events; }

private:
    int m_depth = 0;
    bool m_recording = false;
    double m_longestWall = 0, m_longestCpu = 0;
    QString m_longestWhat;
    QHash<QString, double> m_byKind;
    long m_events = 0;
};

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

// Runs an event loop for ms milliseconds (the application's quit() would close the windows).
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The part every UI benchmark's adb stand-in shares (after a header that imports os, signal
// and sys and names STATE): a phone that is booted at once and stops when asked, its
// emulator's process number in STATE/<port>. Each stand-in goes on with "elif" cases.
inline QString bootedPhoneAdb() {
    return QStringLiteral(R"PY(a = sys.argv[1:]
serial = a[1] if a[:1] == ["-s"] else ""
a = a[2:] if a[:1] == ["-s"] else a
if a == ["get-state"]:
    print("device")
elif a == ["shell", "getprop", "sys.boot_completed"]:
    print("1")
elif a == ["emu", "kill"]:
    try:
        os.kill(int(open(os.path.join(STATE, serial.split("-")[-1])).read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    print("OK")
)PY");
}

} // namespace Bench
