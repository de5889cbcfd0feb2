#pragma once
// The first-paint probe of the start-up benchmark, shared by the Velmora child of
// bench_ui_startup and by the bare window program, so that both are measured the same way.
// It includes Qt only: the bare window program links nothing else.
//
// Modes (the child's last argument):
//   time       print "shown" once the first paint has finished, then quit
//   memory     the same, then idle 1.5 s and print "rss <KiB>"
//   callgrind  print "shown" and end the process at once, so that an instruction count
//              taken under valgrind stops at the first paint and leaves shutdown out

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Bench {

inline long rssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

class FirstPaint : public QObject {
public:
    enum class Mode { Time, Memory, Callgrind };

    static Mode modeFrom(const char *arg) {
        if (arg && std::strcmp(arg, "memory") == 0)
            return Mode::Memory;
        if (arg && std::strcmp(arg, "callgrind") == 0)
            return Mode::Callgrind;
        return Mode::Time;
    }

    explicit FirstPaint(Mode mode) : m_mode(mode) {}

    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // After this paint has finished: the window is on screen.
            QTimer::singleShot(0, [mode = m_mode] {
                std::printf("shown\n");
                std::fflush(stdout);
                if (mode == Mode::Callgrind)
                    std::_Exit(0);
                if (mode == Mode::Time) {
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
    Mode m_mode;
    bool m_done = false;
};

} // namespace Bench
