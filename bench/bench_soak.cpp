// 10,000 mixed runs through ToolRunner::run: normal, failing, timed out, cancelled, ended
// by a signal, and timed out with a grandchild in the group. Afterwards no descriptor,
// thread, zombie or process group of theirs may be left, and the time per run over the
// last tenth must be within 10 % of the first tenth. Prints the figures and that ratio;
// exits non-zero when something was left behind.

#include "BenchSupport.h"
#include "process/ChildProcess.h"
#include "process/ToolRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

struct Kind {
    const char *name;
    const char *body;
    std::optional<double> timeout;
    bool cancel;
};

const Kind kKinds[] = {
    {"normal", "echo $$\n", std::nullopt, false},
    {"failing", "echo $$\nexit 3\n", std::nullopt, false},
    {"timed out", "echo $$\nexec sleep 10.25\n", 0.02, false},
    {"cancelled", "echo $$\nexec sleep 10.25\n", std::nullopt, true},
    {"signalled", "echo $$\nkill -KILL $$\n", std::nullopt, false},
    {"grandchild", "echo $$\nsleep 10.25 &\nexec sleep 10.25\n", 0.02, false},
};

int countEntries(const char *dir) {
    return int(QDir(QString::fromLatin1(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// State, parent, group and command line of every process on the machine.
struct ProcInfo {
    char state;
    qint64 parent;
    qint64 group;
    QByteArray command;
};
QList<ProcInfo> processes() {
    QList<ProcInfo> all;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        const QByteArray command = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        if (f.size() > 2)
            all.append({f[0].isEmpty() ? '?' : f[0][0], f[1].toLongLong(), f[2].toLongLong(), command});
    }
    return all;
}

struct Totals {
    std::vector<double> perRun;  // seconds, in order
    QSet<qint64> groups;
    int unseen = 0;  // runs that ended before they printed their group
    int wrong = 0;
};

QCoro::Task<> soak(QStringList scripts, int count, Totals *totals) {
    QMap<QString, QString> env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    const int kinds = int(std::size(kKinds));
    for (int i = 0; i < count; ++i) {
        const Kind &kind = kKinds[i % kinds];
        std::shared_ptr<RunningJob> job;
        if (kind.cancel) {
            job = std::make_shared<RunningJob>();
            job->cancel();
        }
        const double t0 = Bench::now();
        const ProcessResult r = co_await ToolRunner::run(scripts[i % kinds], {}, env, kind.timeout, std::nullopt, job);
        totals->perRun.push_back(Bench::now() - t0);
        const qint64 group = r.text.split(QLatin1Char('\n')).first().toLongLong();
        if (group > 0)
            totals->groups.insert(group);
        else
            ++totals->unseen;
        const bool right = (i % kinds == 0 && r.succeeded()) || (i % kinds == 1 && r.status == 3 && !r.signal) ||
                           (i % kinds == 2 && r.timedOut) || (i % kinds == 3 && r.cancelled) ||
                           (i % kinds == 4 && r.signal == SIGKILL) || (i % kinds == 5 && r.timedOut);
        totals->wrong += right ? 0 : 1;
    }
}

double mean(const std::vector<double> &v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += v[i];
    return sum / double(to - from);
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(60, std::atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    QStringList scripts;
    for (const Kind &kind : kKinds) {
        const QString path = dir.path() + QStringLiteral("/kind%1.sh").arg(scripts.size());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QByteArray("#!/bin/sh\n") + kind.body);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        scripts.append(path);
    }

    // One warm-up round so that whatever is made once per process exists before the count.
    Totals warm;
    Bench::await([](QStringList s, Totals *t) -> QCoro::Task<bool> {
        co_await soak(s, int(std::size(kKinds)), t);
        co_return true;
    }(scripts, &warm));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int fds = countEntries("/proc/self/fd");
    const int threads = countEntries("/proc/self/task");

    Totals totals;
    const double t0 = Bench::now();
    Bench::await([](QStringList s, int n, Totals *t) -> QCoro::Task<bool> {
        co_await soak(s, n, t);
        co_return true;
    }(scripts, count, &totals));
    const double took = Bench::now() - t0;

    // Threads of the last runs end just after their results; give them a moment.
    int fdsAfter = 0, threadsAfter = 0;
    for (int i = 0; i < 50; ++i) {
        fdsAfter = countEntries("/proc/self/fd");
        threadsAfter = countEntries("/proc/self/task");
        if (fdsAfter <= fds && threadsAfter <= threads && ChildProcess::liveCount() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int zombies = 0, leftInGroups = 0, leftSleeping = 0;
    const qint64 self = ::getpid();
    // Only these runs sleep for 10.25 s, so any such sleeper is one of theirs, whether or
    // not its group was seen.
    const QByteArray sleeper("sleep\0" "10.25\0", 12);
    for (int i = 0; i < 20; ++i) {
        zombies = leftInGroups = leftSleeping = 0;
        for (const ProcInfo &p : processes()) {
            zombies += (p.parent == self && p.state == 'Z') ? 1 : 0;
            leftInGroups += (p.state != 'Z' && totals.groups.contains(p.group)) ? 1 : 0;
            leftSleeping += (p.state != 'Z' && p.command.endsWith(sleeper)) ? 1 : 0;
        }
        if (zombies + leftInGroups + leftSleeping == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // orphans on their way out
    }

    const size_t tenth = totals.perRun.size() / 10;
    const double first = mean(totals.perRun, 0, tenth);
    const double last = mean(totals.perRun, totals.perRun.size() - tenth, totals.perRun.size());
    std::printf("bench_soak: %d mixed runs (%zu kinds) in %.1f s\n", count, std::size(kKinds), took);
    std::printf("  wrong results             %6d\n", totals.wrong);
    std::printf("  descriptors before/after  %3d / %d\n", fds, fdsAfter);
    std::printf("  threads before/after      %3d / %d\n", threads, threadsAfter);
    std::printf("  children still followed  %6d\n", ChildProcess::liveCount());
    std::printf("  zombies                   %6d\n", zombies);
    std::printf("  processes left in groups  %6d  (of %lld groups seen, %d runs ended before printing theirs)\n",
                leftInGroups, qint64(totals.groups.size()), totals.unseen);
    std::printf("  sleepers of theirs left   %6d\n", leftSleeping);
    std::printf("  first tenth               %8.1f us/run\n", first * 1e6);
    std::printf("  last tenth                %8.1f us/run\n", last * 1e6);
    std::printf("  ratio last/first          %8.3f  (target <= 1.10)\n", last / first);
    const bool clean = totals.wrong == 0 && fdsAfter <= fds && threadsAfter <= threads &&
                       ChildProcess::liveCount() == 0 && zombies == 0 && leftInGroups == 0 && leftSleeping == 0;
    return clean ? 0 : 1;
}
