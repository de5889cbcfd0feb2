// The application's quit: a running job, a plain tool run and an emulator, each with a
// helper of its own and some of them deaf to the terminate request, all end within the
// grace period plus the kill wait; nothing of theirs is left, no handler runs afterwards
// and no child is started from then on. Quitting cannot be undone, so this is a program
// of its own.

#include "ProcessProbe.h"
#include "TestSupport.h"
#include "phones/EmulatorProcess.h"
#include "process/AppQuit.h"
#include "process/ChildProcess.h"
#include "process/JobRunner.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <mutex>

using namespace TestSupport;

namespace {
QString readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

QCoro::Task<> keep(QCoro::Task<ProcessResult> task, std::optional<ProcessResult> *out) {
    *out = co_await std::move(task);
}
} // namespace

class TestAppQuit final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }

    void quitEndsEverything() {
        Sandbox sandbox;
        QVERIFY(sandbox.isValid());
        const QString dir = sandbox.path();
        // Each writes its pid (its group) into a file, starts a helper and waits.
        const QString deafJob = writeScript(dir, QStringLiteral("job.sh"),
                                            "#!/bin/sh\ntrap '' TERM\n(exec sleep 100) &\necho $$ > '" + dir +
                                                "/job.pid'\necho started\nwhile :; do sleep 1; done\n");
        const QString politeTool = writeScript(dir, QStringLiteral("tool.sh"),
                                               "#!/bin/sh\nsleep 100 &\necho $$ > '" + dir + "/tool.pid'\nwait\n");
        const QString deafEmulator = writeScript(dir, QStringLiteral("emulator"),
                                                 "#!/bin/sh\ntrap '' TERM\n(exec sleep 100) &\necho $$ > '" + dir +
                                                     "/emulator.pid'\nwhile :; do echo booting; sleep 1; done\n");

        JobRunner jobs;
        auto job = jobs.run(QStringLiteral("Install"), deafJob, {});
        std::optional<ProcessResult> toolResult;
        auto tool = keep(ToolRunner::run(politeTool, {}, AndroidTools::environment()), &toolResult);
        EmulatorProcess emulator(QStringLiteral("p"));
        emulator.start(deafEmulator, 5554, StartOptions());
        QCOMPARE(emulator.state(), EmulatorProcess::State::Starting);

        QList<pid_t> groups;
        for (const char *name : {"job.pid", "tool.pid", "emulator.pid"}) {
            const QString file = dir + QLatin1Char('/') + QLatin1String(name);
            QVERIFY(waitFor([&] { return readFile(file).toInt() > 0; }, 5000));
            groups.append(pid_t(readFile(file).toInt()));
        }
        QVERIFY(waitFor([&] { return jobs.lines().contains(QStringLiteral("started")); }, 5000));
        spin(200);  // the helpers are running
        QCOMPARE(ChildProcess::liveCount(), 3);

        const int graceMs = 1000, killWaitMs = 1000;
        QElapsedTimer clock;
        clock.start();
        const int killed = AppQuit::run(graceMs, killWaitMs);
        // A watchdog only: the two steps' own waits are bounded, the load of the machine is not.
        QVERIFY2(clock.elapsed() < graceMs + killWaitMs + 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(killed, 2);  // the two that ignore the request
        QCOMPARE(ChildProcess::liveCount(), 0);
        for (pid_t group : groups)
            QVERIFY2(waitFor([&] { return ProcessProbe::livingMembers(group).isEmpty(); }, 2000),
                     qPrintable(QStringLiteral("group %1 still has members").arg(group)));
        QVERIFY(waitFor([] { return zombieChildCount() == 0; }, 2000));

        // No child is started any more; the refusal is a launch error like any other.
        const ProcessResult refused = await(ToolRunner::run(politeTool, {}, AndroidTools::environment()));
        QVERIFY(refused.launchError);
        QVERIFY2(refused.launchError->endsWith(QStringLiteral("the application is quitting")),
                 qPrintable(*refused.launchError));
        // Quitting again finds nothing left to do.
        QCOMPARE(AppQuit::run(graceMs, killWaitMs), 0);

        // Every result was handed on before the quit returned; an event loop that still
        // runs (here, not in the app) delivers them: the job reads as cancelled.
        const ProcessResult jobResult = await(std::move(job), 3000);
        QVERIFY(jobResult.cancelled);
        QCOMPARE(jobResult.signal, 9);
        QCOMPARE(jobs.lines().last(), QStringLiteral("Cancelled."));
        QVERIFY(waitFor([&] { return toolResult.has_value(); }, 3000));
        QCOMPARE(toolResult->signal, 15);
        QVERIFY(!toolResult->cancelled && !toolResult->timedOut);
    }
};

QTEST_GUILESS_MAIN(TestAppQuit)
#include "tst_appquit.moc"
