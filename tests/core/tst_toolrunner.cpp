// ToolRunner::run against small stand-in programs: output streams, launch failures,
// time-out, cancellation, the drain after the child's end, standard input, exact
// arguments and environment, and that many runs leave nothing behind.

#include "ProcessProbe.h"
#include "TestSupport.h"
#include "TestTranslator.h"
#include "process/ChildProcess.h"
#include "process/ProcessTesting.h"
#include "process/ToolRunner.h"
#include "process/Utf8Stream.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::await;
using TestSupport::writeScript;

namespace {

using Env = QMap<QString, QString>;

Env plainEnv() {
    return {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
}

ProcessResult run(const QString &exe, const QStringList &args = {}, std::optional<double> timeout = std::nullopt,
                  std::optional<QString> input = std::nullopt, std::shared_ptr<RunningJob> job = nullptr,
                  ToolRunner::OutputCallback onOutput = nullptr) {
    return await(ToolRunner::run(exe, args, plainEnv(), timeout, input, job, onOutput));
}

QCoro::Task<bool> resumesOnMainThread(QString exe, std::optional<double> timeout) {
    co_await ToolRunner::run(exe, {}, plainEnv(), timeout);
    co_return QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool processGone(qint64 pid) {
    return ::kill(pid_t(pid), 0) != 0;
}

} // namespace

class TestToolRunner final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        // As the application does at start: a write into a pipe whose reader has gone
        // must fail with an error, not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        QVERIFY(m_dir.isValid());
    }

    void outputAndStatus_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stdoutData");

        QTest::newRow("both streams in arrival order")
            << "echo out\nsleep 0.2\necho err >&2\nsleep 0.2\necho out2\n" << 0 << 0 << "out\nerr\nout2\n"
            << QByteArray("out\nout2\n");
        QTest::newRow("standard error only") << "echo oops >&2\n" << 0 << 0 << "oops\n" << QByteArray();
        QTest::newRow("exit status") << "echo partial\nexit 3\n" << 3 << 0 << "partial\n" << QByteArray("partial\n");
        QTest::newRow("exit status 9") << "exit 9\n" << 9 << 0 << "" << QByteArray();
        QTest::newRow("ended by signal 9") << "kill -KILL $$\n" << 9 << 9 << "" << QByteArray();
        QTest::newRow("bytes that are not UTF-8")
            << "printf 'a\\377b\\303'\n" << 0 << 0 << QStringLiteral("a\uFFFDb\uFFFD") << QByteArray("a\xff" "b\xc3");
        // A sequence cut by a pause arrives in two reads and is still decoded whole.
        QTest::newRow("euro sign split across chunks")
            << "printf '\\342\\202'\nsleep 0.2\nprintf '\\254'\n" << 0 << 0 << QStringLiteral("\u20AC")
            << QByteArray("\xe2\x82\xac");
        QTest::newRow("emoji split across chunks")
            << "printf 'a\\360\\237'\nsleep 0.2\nprintf '\\230\\200b'\n" << 0 << 0 << QStringLiteral("a\U0001F600b")
            << QByteArray("a\xf0\x9f\x98\x80" "b");
        QTest::newRow("split sequence that never finishes")
            << "printf 'x\\342\\202'\nsleep 0.2\nprintf 'y'\n" << 0 << 0 << QString::fromUtf8("x\xe2\x82" "y")
            << QByteArray("x\xe2\x82" "y");
        QTest::newRow("whole emoji") << "printf '\\360\\237\\230\\200'\n" << 0 << 0 << QStringLiteral("\U0001F600")
                                     << QByteArray("\xf0\x9f\x98\x80");
        QTest::newRow("no output") << "exit 0\n" << 0 << 0 << "" << QByteArray();
        QTest::newRow("crash") << "echo before\nkill -SEGV $$\n" << 11 << 11 << "before\n" << QByteArray("before\n");
    }

    void outputAndStatus() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(int, signal);
        QFETCH(QString, text);
        QFETCH(QByteArray, stdoutData);
        const QString exe = writeScript(m_dir.path(), QStringLiteral("out.sh"), "#!/bin/sh\n" + body);
        const ProcessResult r = run(exe);
        QCOMPARE(r.status, status);
        QCOMPARE(r.signal, signal);
        QCOMPARE(r.text, text);
        QCOMPARE(r.stdoutData, stdoutData);
        QVERIFY(!r.timedOut);
        QVERIFY(!r.cancelled);
        QVERIFY(!r.launchError);
        QCOMPARE(r.succeeded(), status == 0);
    }

    void launchFailure_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("workingDir");

        QTest::newRow("missing file") << m_dir.path() + "/no-such-tool" << QString();
        QTest::newRow("not executable")
            << writeScript(m_dir.path(), QStringLiteral("plain.sh"), "#!/bin/sh\necho hi\n", false) << QString();
        QTest::newRow("a folder") << m_dir.path() << QString();
        // No PATH lookup: a bare name fails even though /bin/sh exists.
        QTest::newRow("bare name") << "sh" << QString();
        // Nor a lookup in the working directory, even where that holds such a program.
        writeScript(m_dir.path() + "/cwd", QStringLiteral("tool"), "#!/bin/sh\necho ran\n");
        QTest::newRow("relative name in the working directory") << "tool" << m_dir.path() + "/cwd";
        QTest::newRow("dot-relative path") << "./tool" << m_dir.path() + "/cwd";
    }

    void launchFailure() {
        QFETCH(QString, executable);
        QFETCH(QString, workingDir);
        const QString oldDir = QDir::currentPath();
        if (!workingDir.isEmpty())
            QVERIFY(QDir::setCurrent(workingDir));
        int chunks = 0;
        auto job = std::make_shared<RunningJob>();
        const ProcessResult r =
            run(executable, {QStringLiteral("x")}, 0.01, QStringLiteral("input"), job, [&](const QString &) { ++chunks; });
        QDir::setCurrent(oldDir);

        QCOMPARE(r.status, -1);
        QVERIFY(r.text.isEmpty());
        QVERIFY(r.stdoutData.isEmpty());
        QVERIFY(!r.timedOut);
        QVERIFY(!r.cancelled);
        QVERIFY(r.launchError);
        const QString prefix = "Could not start " + executable + ": ";
        QVERIFY2(r.launchError->startsWith(prefix), qPrintable(*r.launchError));
        QVERIFY2(r.launchError->size() > prefix.size(), "the reason is missing");
        QCOMPARE(r.failureSummary(), *r.launchError);
        QVERIFY(!r.succeeded());
        QCOMPARE(chunks, 0);
        // The time-out was never armed: nothing arrives later.
        TestSupport::spin(50);
        QCOMPARE(chunks, 0);
    }

    // Under another language the sentences are whole translations with their parts in the
    // translator's order; the system's own reason stays as the C library words it.
    void sentencesGoThroughTranslation() {
        const TestTranslator translator({
            {{"ToolRunner", "Could not start %1: %2"}, "%2 — %1 n’a pas démarré"},
            {{"ChildProcess", "not an absolute path"}, "pas un chemin absolu"},
            {{"ProcessResult", "The command was ended by signal %1 (%2)."}, "%2 (signal %1) a mis fin à la commande."},
            {{"ProcessResult", "Killed"}, "Tué"},
        });
        QCOMPARE(run(QStringLiteral("tool")).failureSummary(), QStringLiteral("pas un chemin absolu — tool n’a pas démarré"));
        const QString missing = m_dir.path() + "/no-such-tool";
        QCOMPARE(run(missing).failureSummary(),
                 QString::fromLocal8Bit(std::strerror(ENOENT)) + " — " + missing + " n’a pas démarré");
        const QString killed = writeScript(m_dir.path(), QStringLiteral("killed.sh"), "#!/bin/sh\nkill -9 $$\n");
        QCOMPARE(run(killed).failureSummary(), QStringLiteral("Tué (signal 9) a mis fin à la commande."));
    }

    void timeOut() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("slow.sh"), "#!/bin/sh\necho started\nexec sleep 30\n");
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = run(exe, {}, 0.3);
        QVERIFY2(clock.elapsed() < 10000, "the child was not stopped by the time-out");
        QCOMPARE(r.status, 15);
        QCOMPARE(r.signal, 15);
        QVERIFY(r.timedOut);
        QVERIFY(!r.cancelled);
        QCOMPARE(r.text, QStringLiteral("started\n"));
        QCOMPARE(r.failureSummary(), QStringLiteral("The command did not finish in time."));
    }

    void timeOutNotReachedLeavesTheResultAlone() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("quick.sh"), "#!/bin/sh\necho done\n");
        const ProcessResult r = run(exe, {}, 0.5);
        QCOMPARE(r.status, 0);
        QVERIFY(!r.timedOut);
        // The timer would have fired by now; it must find nothing to stop.
        TestSupport::spin(700);
        QVERIFY(r.succeeded());
    }

    void cancelBeforeStart() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("cancel.sh"), "#!/bin/sh\nexec sleep 30\n");
        auto job = std::make_shared<RunningJob>();
        job->cancel();
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = run(exe, {}, std::nullopt, std::nullopt, job);
        QVERIFY2(clock.elapsed() < 10000, "the child was not terminated when it was attached");
        // Started (a launch failure would be -1) and ended by the terminate request.
        QCOMPARE(r.status, 15);
        QVERIFY(r.cancelled);
        QVERIFY(!r.timedOut);
        QVERIFY(!r.launchError);
        QCOMPARE(r.failureSummary(), QStringLiteral("Cancelled."));
    }

    // The child shrugs off the terminate request, so it is still running when the time-out
    // fires after the cancel: both flags are set and the time-out sentence wins.
    void cancelledAndTimedOut() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("stubborn.sh"),
                                        "#!/bin/sh\ntrap '' TERM\necho ready\nsleep 1\n");
        auto job = std::make_shared<RunningJob>();
        std::mutex lock;
        QString seen;
        auto task = ToolRunner::run(exe, {}, plainEnv(), 0.4, std::nullopt, job, [&](const QString &c) {
            std::lock_guard g(lock);
            seen += c;
        });
        auto ready = [&] {
            std::lock_guard g(lock);
            return seen.contains(QStringLiteral("ready"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 5000);
        job->cancel();
        const ProcessResult r = await(std::move(task));
        QCOMPARE(r.status, 0);
        QVERIFY(r.cancelled);
        QVERIFY(r.timedOut);
        QCOMPARE(r.failureSummary(), QStringLiteral("The command did not finish in time."));
    }

    // The child exits at once while a grandchild holds the output pipe for a while, so the
    // result builder is still waiting when the job is cancelled: the cancel reached no
    // running child, so the run stands as it finished.
    void cancelAfterChildEndedBeforeResult() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("orphan.sh"),
                                        "#!/bin/sh\nsleep 4 &\necho $!\nexit 0\n");
        auto job = std::make_shared<RunningJob>();
        QString firstChunk;
        std::mutex lock;
        auto task = ToolRunner::run(exe, {}, plainEnv(), std::nullopt, std::nullopt, job, [&](const QString &c) {
            std::lock_guard g(lock);
            firstChunk += c;
        });
        auto pidSeen = [&] {
            std::lock_guard g(lock);
            return firstChunk.endsWith('\n');
        };
        QTRY_VERIFY_WITH_TIMEOUT(pidSeen(), 5000);
        // The child is gone well before the 1.5 s drain is over.
        TestSupport::spin(500);
        job->cancel();
        const ProcessResult r = await(std::move(task));
        QVERIFY(job->isCancelled());
        QVERIFY(!r.cancelled);
        QCOMPARE(r.status, 0);
        QVERIFY(r.succeeded());
        ::kill(pid_t(r.text.trimmed().toLongLong()), SIGKILL);
    }

    void descendantHoldingThePipeDoesNotHoldTheResult() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("daemon.sh"),
                                        "#!/bin/sh\n(sleep 0.5; echo late; exec sleep 10) &\necho $!\necho bye >&2\n");
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = run(exe);
        const qint64 elapsed = clock.elapsed();
        // The result came while the descendant still runs (checked below), after its drain window.
        QVERIFY2(elapsed >= 1300, qPrintable(QString::number(elapsed)));
        QCOMPARE(r.status, 0);
        const qint64 pid = r.stdoutData.split('\n').first().toLongLong();
        QVERIFY(pid > 0);
        const QStringList lines = r.text.split('\n', Qt::SkipEmptyParts);
        // What the descendant wrote within the drain window is kept.
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()), (QSet<QString>{QString::number(pid), "bye", "late"}));
        QVERIFY(!processGone(pid));
        ::kill(pid_t(pid), SIGKILL);
    }

    // Children that do not go when asked: each gets the terminate request, then SIGKILL
    // to its whole group after the grace period; the result comes within that plus a
    // second, and no process of the group is left.
    void hostileChildren_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("signal");

        QTest::newRow("ignores the terminate request")
            << "trap '' TERM\necho $$\nwhile :; do sleep 1; done\n" << false << 9;
        QTest::newRow("ignores it, and so do its children")
            << "trap '' TERM\n(while :; do sleep 1; done) &\n(exec sleep 100) &\necho $$\nwait\n" << false << 9;
        QTest::newRow("stopped") << "echo $$\nkill -STOP $$\necho resumed\n" << false << 15;
        QTest::newRow("cancelled with grandchildren")
            << "sleep 100 &\n(sleep 100; echo never) &\necho $$\nwait\n" << true << 15;
        QTest::newRow("cancelled, a grandchild ignores it")
            << "(trap '' TERM; exec sleep 100) &\necho $$\nwait\n" << true << 15;
    }

    void hostileChildren() {
        QFETCH(QString, body);
        QFETCH(bool, cancel);
        QFETCH(int, signal);
        const QString exe = writeScript(m_dir.path(), QStringLiteral("hostile.sh"), "#!/bin/sh\n" + body);
        auto job = std::make_shared<RunningJob>();
        std::mutex lock;
        QString seen;
        const double timeout = 0.5;
        QElapsedTimer clock;
        clock.start();
        auto task = ToolRunner::run(exe, {}, plainEnv(), cancel ? std::nullopt : std::optional<double>(timeout),
                                    std::nullopt, job, [&](const QString &c) {
                                        std::lock_guard g(lock);
                                        seen += c;
                                    });
        auto pidSeen = [&] {
            std::lock_guard g(lock);
            return seen.contains('\n');
        };
        QTRY_VERIFY_WITH_TIMEOUT(pidSeen(), 5000);
        qint64 cancelAt = 0;
        if (cancel) {
            TestSupport::spin(300);  // the grandchildren are on their way
            cancelAt = clock.elapsed();
            job->cancel();
        } else {
            cancelAt = qint64(timeout * 1000);
        }
        const ProcessResult r = await(std::move(task));
        const qint64 took = clock.elapsed() - cancelAt;
        QVERIFY2(took < ChildProcess::kToolGraceMs + 1000, qPrintable(QString::number(took)));
        const pid_t group = pid_t(r.text.split('\n').first().toLongLong());
        QVERIFY(group > 0);
        QCOMPARE(r.cancelled, cancel);
        QCOMPARE(r.timedOut, !cancel);
        QCOMPARE(r.signal, signal);
        // SIGKILL went to the group before its leader was reaped; what is left are at most
        // zombies on their way to their new parent.
        QTRY_VERIFY2_WITH_TIMEOUT(ProcessProbe::livingMembers(group).isEmpty(),
                                  qPrintable(QStringLiteral("%1 left").arg(ProcessProbe::livingMembers(group).size())),
                                  2000);
    }

    // The terminate request goes to the whole group: a helper that cleans up on SIGTERM
    // gets to do so, although its parent ignores the request and is killed later.
    void terminateRequestReachesTheWholeGroup() {
        const QString marker = m_dir.path() + "/helper-got-term";
        QFile::remove(marker);
        const QString exe = writeScript(m_dir.path(), QStringLiteral("group.sh"),
                                        "#!/bin/sh\n(trap 'echo term > \"$1\"; exit 0' TERM; while :; do sleep 0.1; done) &\n"
                                        "trap '' TERM\necho $$\nwhile :; do sleep 1; done\n");
        const ProcessResult r = run(exe, {marker}, 0.5);
        QVERIFY(r.timedOut);
        QCOMPARE(r.signal, 9);
        QVERIFY2(QFile::exists(marker), "the helper never got the terminate request");
    }

    // The pidfd, the waiter thread and the input writer are threads; when the system
    // refuses one, the run ends with a launch error, the child killed and reaped.
    void threadThatCannotStart_data() {
        QTest::addColumn<int>("succeedingBefore");
        QTest::newRow("first thread") << 0;
        QTest::newRow("second thread") << 1;
    }

    void threadThatCannotStart() {
        QFETCH(int, succeedingBefore);
        const QString exe = writeScript(m_dir.path(), QStringLiteral("stay.sh"), "#!/bin/sh\ncat >/dev/null\nexec sleep 30\n");
        ProcessTesting::failThreadStart(succeedingBefore);
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = run(exe, {}, std::nullopt, QStringLiteral("input"));
        ProcessTesting::failThreadStart(-1);
        QVERIFY(clock.elapsed() < 20000);  // a watchdog: the child would stay 30 s
        QVERIFY(r.launchError);
        QVERIFY2(r.launchError->startsWith("Could not start " + exe + ": could not start a thread"),
                 qPrintable(*r.launchError));
        QCOMPARE(r.status, -1);
        QCOMPARE(r.failureSummary(), *r.launchError);
        QCOMPARE(TestSupport::zombieChildCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ChildProcess::liveCount(), 0, 3000);
        // Later runs are not affected.
        QCOMPARE(run(writeScript(m_dir.path(), QStringLiteral("fine.sh"), "#!/bin/sh\necho fine\n")).text,
                 QStringLiteral("fine\n"));
    }

    // Once the child runs, the system refuses every further thread. A run that needs
    // none goes on to its normal end, however much it prints; one whose child must wait
    // out a grace period has it killed at once instead of waiting on no thread. Either
    // way the result is whole and nothing of the run is left.
    void threadRefusedOnceOutputHasStarted_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("40 MiB of output to its end")
            << "echo $$\nsleep 0.2\nhead -c 41943040 /dev/zero | tr '\\0' x\necho\necho end\n" << false;
        QTest::newRow("cancelled while it ignores the request")
            << "trap '' TERM\n(trap '' TERM; exec sleep 100) &\necho $$\nwhile :; do sleep 1; done\n" << true;
    }

    void threadRefusedOnceOutputHasStarted() {
        QFETCH(QString, body);
        QFETCH(bool, cancel);
        const QString exe = writeScript(m_dir.path(), QStringLiteral("refused.sh"), "#!/bin/sh\n" + body);
        auto job = std::make_shared<RunningJob>();
        std::mutex lock;
        QString seen;
        auto task = ToolRunner::run(exe, {}, plainEnv(), std::nullopt, std::nullopt, job, [&](const QString &c) {
            std::lock_guard g(lock);
            if (seen.size() < 64)
                seen += c.left(64);
        });
        auto started = [&] {
            std::lock_guard g(lock);
            return seen.contains('\n');
        };
        QTRY_VERIFY_WITH_TIMEOUT(started(), 20000);
        ProcessTesting::failThreadStart(0);
        if (cancel)
            job->cancel();
        const ProcessResult r = await(std::move(task));
        ProcessTesting::failThreadStart(-1);
        const pid_t group = pid_t(r.text.split('\n').first().toLongLong());
        QVERIFY(group > 0);
        QVERIFY(!r.launchError);
        QCOMPARE(r.cancelled, cancel);
        if (cancel) {
            QCOMPARE(r.signal, 9);
            QCOMPARE(r.failureSummary(), QStringLiteral("Cancelled."));
        } else {
            QCOMPARE(r.status, 0);
            QVERIFY(r.outputCut);
            QCOMPARE(r.outputBytes, qint64(QByteArray::number(group).size() + 1 + (40 << 20) + 1 + 4));
        }
        QTRY_VERIFY_WITH_TIMEOUT(ProcessProbe::livingMembers(group).isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ChildProcess::liveCount(), 0, 20000);
        QCOMPARE(TestSupport::zombieChildCount(), 0);
    }

    // A child that ignores the cancel while a helper that left its process group (as the
    // adb server does with setsid) holds the output pipe: the child is killed after its
    // grace period, the result comes while the helper still runs and still holds the
    // pipe, with what both printed before, and the helper is not killed.
    void cancelWhileAHelperInAnotherGroupHoldsThePipe() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("setsid.py"),
                                        "#!/usr/bin/python3\n"
                                        "import os, signal, sys, time\n"
                                        "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                        "helper = os.fork()\n"
                                        "if helper == 0:\n"
                                        "    os.setsid()\n"
                                        "    signal.signal(signal.SIGTERM, signal.SIG_DFL)\n"
                                        "    print('helper', os.getpid(), flush=True)\n"
                                        "    time.sleep(60)\n"
                                        "    os._exit(0)\n"
                                        "time.sleep(0.2)\n"
                                        "print('parent', os.getpid(), flush=True)\n"
                                        "while True:\n"
                                        "    time.sleep(1)\n");
        auto job = std::make_shared<RunningJob>();
        std::mutex lock;
        QString seen;
        auto task = ToolRunner::run(exe, {}, plainEnv(), std::nullopt, std::nullopt, job, [&](const QString &c) {
            std::lock_guard g(lock);
            seen += c;
        });
        auto bothSpoke = [&] {
            std::lock_guard g(lock);
            return seen.contains(QStringLiteral("helper ")) && seen.contains(QStringLiteral("parent "));
        };
        QTRY_VERIFY_WITH_TIMEOUT(bothSpoke(), 20000);
        job->cancel();
        const ProcessResult r = await(std::move(task));
        QVERIFY(r.cancelled);
        QCOMPARE(r.signal, 9);
        qint64 helper = 0;
        for (const QString &line : r.text.split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("helper ")))
                helper = line.mid(7).toLongLong();
        }
        QVERIFY2(helper > 0, qPrintable(r.text));
        QVERIFY(r.text.contains(QStringLiteral("parent ")));
        QVERIFY2(!processGone(helper), "the helper that left the group was killed");
        ::kill(pid_t(helper), SIGKILL);
    }

    // A result holds at most the limit of its output and says when it was cut; the
    // callback still gets everything. Kept from the start, standard output is cut at the
    // byte and the text at the last whole character; kept from the end (a streamed job),
    // the text starts at a whole character and, where one is near, a whole line.
    void outputLimit_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("keepEnd");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stdoutData");
        QTest::addColumn<bool>("cut");

        QTest::newRow("start, within the limit") << "printf abcd\n" << 4 << false << "abcd" << QByteArray("abcd") << false;
        QTest::newRow("start, past it") << "printf abcdefgh\n" << 5 << false << "abcde" << QByteArray("abcde") << true;
        QTest::newRow("start, cut inside a character")
            << "printf 'ab\\342\\202\\254cd'\n" << 4 << false << "ab" << QByteArray("ab\xe2\x82") << true;
        QTest::newRow("start, in pieces") << "printf abc\nsleep 0.1\nprintf def\nsleep 0.1\nprintf ghi\n" << 7 << false
                                          << "abcdefg" << QByteArray("abcdefg") << true;
        QTest::newRow("start, standard error counts for the text")
            << "printf 1234 >&2\nsleep 0.2\nprintf 5678\n" << 6 << false << "123456" << QByteArray("5678") << true;
        QTest::newRow("end, within the limit") << "printf 'a\\nb\\n'\n" << 4 << true << "a\nb\n" << QByteArray("a\nb\n")
                                               << false;
        QTest::newRow("end, at a whole line")
            << "printf 'line1\\nline2\\nline3\\n'\n" << 8 << true << "line3\n" << QByteArray("2\nline3\n") << true;
        QTest::newRow("end, cut at a line start") << "printf 'one\\ntwo\\n'\n" << 4 << true << "two\n" << QByteArray("two\n")
                                                  << true;
        QTest::newRow("end, a partial line rather than nothing")
            << "printf 'abcdef\\n'\n" << 3 << true << "ef\n" << QByteArray("ef\n") << true;
        QTest::newRow("end, not inside a surrogate pair")
            << "printf 'a\\360\\237\\230\\200bc'\n" << 3 << true << "bc" << QByteArray("\x80" "bc") << true;
        QTest::newRow("end, in many pieces")
            << "for i in 1 2 3 4 5 6 7 8 9; do echo \"l$i\"; sleep 0.02; done\n" << 7 << true << "l8\nl9\n"
            << QByteArray("\nl8\nl9\n") << true;
    }

    void outputLimit() {
        QFETCH(QString, body);
        QFETCH(int, limit);
        QFETCH(bool, keepEnd);
        QFETCH(QString, text);
        QFETCH(QByteArray, stdoutData);
        QFETCH(bool, cut);
        const QString exe = writeScript(m_dir.path(), QStringLiteral("limit.sh"), "#!/bin/sh\n" + body);
        // Every byte the child writes, for comparison: the same script with both streams
        // into one file.
        const ProcessResult all = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("'%1' 2>&1").arg(exe)});
        std::mutex lock;
        QString seen;
        const ProcessResult r = await(ToolRunner::run(exe, {}, plainEnv(), std::nullopt, std::nullopt, nullptr,
                                                      [&](const QString &c) {
                                                          std::lock_guard g(lock);
                                                          seen += c;
                                                      },
                                                      {.bytes = limit, .keepEnd = keepEnd}));
        QCOMPARE(r.status, 0);
        QCOMPARE(r.text, text);
        QCOMPARE(r.stdoutData, stdoutData);
        QCOMPARE(r.outputCut, cut);
        QCOMPARE(r.outputBytes, qint64(all.stdoutData.size()));
        std::lock_guard g(lock);
        QCOMPARE(seen, all.text);
    }

    // With SIGCHLD ignored the system reaps children itself, so the wait for this one
    // fails: the run reports that instead of an exit status.
    void failedWaitIsReported() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("short.sh"), "#!/bin/sh\necho hi\nsleep 0.2\n");
        struct sigaction ignore {}, old {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGCHLD, &ignore, &old);
        const ProcessResult r = run(exe, {}, 10.0);
        ::sigaction(SIGCHLD, &old, nullptr);
        QVERIFY(r.launchError);
        QVERIFY2(r.launchError->startsWith("Could not start " + exe + ": waitid failed: "), qPrintable(*r.launchError));
        QCOMPARE(r.status, -1);
        QVERIFY(!r.succeeded());
    }

    // A descriptor the application opened without close-on-exec does not reach the child.
    void childGetsOnlyItsThreeDescriptors() {
#if !defined(__linux__)
        QSKIP("reads /proc");
#else
        const int plain = ::open("/dev/null", O_RDONLY);
        QVERIFY(plain >= 0);
        const int high = ::fcntl(plain, F_DUPFD, 200);  // F_DUPFD leaves close-on-exec off
        ::close(plain);
        QVERIFY(high >= 200);
        QVERIFY(!(::fcntl(high, F_GETFD) & FD_CLOEXEC));
        const QString exe = writeScript(m_dir.path(), QStringLiteral("fds.sh"),
                                        "#!/bin/sh\nfor fd in 0 1 2 $1; do\n"
                                        "  if [ -e /proc/$$/fd/$fd ]; then echo \"$fd open\"; else echo \"$fd closed\"; fi\n"
                                        "done\n");
        const ProcessResult r = run(exe, {QString::number(high)});
        ::close(high);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.text, QStringLiteral("0 open\n1 open\n2 open\n%1 closed\n").arg(high));
#endif
    }

    // The callback sees the replacement characters of a character cut by the end too, so a
    // log built from it ends as the text does.
    void callbackSeesTheUnfinishedEnd() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("cut.sh"), "#!/bin/sh\nprintf 'abc\\342\\202'\n");
        std::mutex lock;
        QString seen;
        const ProcessResult r = run(exe, {}, std::nullopt, std::nullopt, nullptr, [&](const QString &c) {
            std::lock_guard g(lock);
            seen += c;
        });
        std::lock_guard g(lock);
        QCOMPARE(r.text, QString::fromUtf8("abc\xe2\x82"));
        QCOMPARE(seen, r.text);
    }

    // Reading stops while the child still writes: the read ends close, so the child gets
    // an error (here SIGPIPE) instead of blocking on a full pipe for ever.
    void writerIsNotBlockedOnceReadingStops() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("flood.sh"),
                                        "#!/bin/sh\nsleep 0.3\nhead -c 8000000 /dev/zero\nexit 0\n");
        auto child = ChildProcess::create({.executable = exe,
                                           .arguments = {},
                                           .environment = plainEnv(),
                                           .input = std::nullopt,
                                           .drainAfterEndMs = 1500,
                                           .finishAtEnd = true});
        auto ended = std::make_shared<std::atomic_bool>(false);
        child->setOutputHandler([](const char *, size_t, bool) {});
        child->setFinishedHandler([ended](ChildProcess::Ending) { ended->store(true); });
        const Result<> started = child->start();
        QVERIFY2(started, qPrintable(started.error()));
        child->stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(ended->load(), 5000);
        QVERIFY(!child->isRunning());
    }

    void standardInput_data() {
        QTest::addColumn<std::optional<QString>>("input");
        QTest::addColumn<QString>("expected");

        auto report = [](const char *kind, const QByteArray &bytes) {
            return QStringLiteral("%1 %2 %3\n")
                .arg(QLatin1String(kind))
                .arg(bytes.size())
                .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        };
        QTest::newRow("absent: the null device") << std::optional<QString>() << report("chr", {});
        QTest::newRow("empty: a pipe closed at once") << std::optional<QString>(QString()) << report("fifo", {});
        QTest::newRow("text as UTF-8") << std::optional<QString>(QStringLiteral("héllo\n")) << report("fifo", "h\xc3\xa9llo\n");
        QString large;
        large.reserve(1 << 20);
        for (int i = 0; large.size() < (1 << 20); ++i)
            large += QString::number(i) + QLatin1Char(i % 7 ? ' ' : '\n');
        large.truncate(1 << 20);
        QTest::newRow("1 MiB") << std::optional<QString>(large) << report("fifo", large.toUtf8());
    }

    void standardInput() {
        QFETCH(std::optional<QString>, input);
        QFETCH(QString, expected);
        const QString exe = writeScript(m_dir.path(), QStringLiteral("stdin.py"),
                                        "#!/usr/bin/python3\n"
                                        "import os, stat, sys, hashlib\n"
                                        "mode = os.fstat(0).st_mode\n"
                                        "kind = 'fifo' if stat.S_ISFIFO(mode) else 'chr' if stat.S_ISCHR(mode) else '?'\n"
                                        "data = sys.stdin.buffer.read()\n"
                                        "print(kind, len(data), hashlib.sha256(data).hexdigest())\n");
        const ProcessResult r = run(exe, {}, 30.0, input);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.text, expected);
    }

    void childExitingWithoutReadingLargeInput() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("deaf.sh"), "#!/bin/sh\necho bye\nexit 4\n");
        const ProcessResult r = run(exe, {}, std::nullopt, QString(8 << 20, QLatin1Char('x')));
        QCOMPARE(r.status, 4);
        QCOMPARE(r.text, QStringLiteral("bye\n"));
    }

    void callbackSeesEveryChunkOffTheMainThread() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("chatty.py"),
                                        "#!/usr/bin/python3\n"
                                        "import sys, time\n"
                                        "for i in range(40):\n"
                                        "    sys.stdout.write('line %d ' % i + 'x' * (i * 997) + '\\n'); sys.stdout.flush()\n"
                                        "    if i % 10 == 0:\n"
                                        "        sys.stderr.write('err %d\\n' % i); sys.stderr.flush()\n"
                                        "    time.sleep(0.005)\n");
        std::mutex lock;
        QString seen;
        int chunks = 0;
        bool onMain = false;
        const ProcessResult r = run(exe, {}, std::nullopt, std::nullopt, nullptr, [&](const QString &c) {
            std::lock_guard g(lock);
            seen += c;
            ++chunks;
            onMain = onMain || QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        QCOMPARE(r.status, 0);
        QVERIFY(chunks > 1);
        QVERIFY(!onMain);
        // Two pipes are read at once, so only the amount and the lines are comparable.
        QCOMPARE(seen.size(), r.text.size());
        QStringList a = seen.split('\n'), b = r.text.split('\n');
        a.sort();
        b.sort();
        QCOMPARE(a, b);
        QVERIFY(r.text.contains(QStringLiteral("err 30\n")));
        QVERIFY(!QString::fromUtf8(r.stdoutData).contains(QStringLiteral("err")));
    }

    // Tens of megabytes of mixed characters, written in pieces whose edges fall inside
    // characters: the result holds the first 16 MiB whole, the callback sees all of the
    // text, and no thread or descriptor of the run outlives it, also when the time-out
    // stops the child in the middle of its output.
    void largeOutput_data() {
        QTest::addColumn<bool>("endless");
        QTest::newRow("24 MiB to the end") << false;
        QTest::newRow("endless output cut by the time-out") << true;
    }

    void largeOutput() {
        QFETCH(bool, endless);
        const QByteArray unit = QStringLiteral("plain words, \u00e9t\u00e9, \u20ac 5, \U0001F600!\n").toUtf8();
        const int units = (24 << 20) / int(unit.size());
        const QString exe = writeScript(m_dir.path(), QStringLiteral("large.py"),
                                        "#!/usr/bin/python3\n"
                                        "import sys\n"
                                        "unit = 'plain words, \\u00e9t\\u00e9, \\u20ac 5, \\U0001F600!\\n'.encode()\n"
                                        "data = unit * " + QByteArray::number(units) + "\n"
                                        "out = sys.stdout.buffer\n"
                                        "while True:\n"
                                        "    for at in range(0, len(data), 65521):\n"
                                        "        out.write(data[at:at + 65521]); out.flush()\n"
                                        + QByteArray(endless ? "" : "    break\n"));
        run(exe, {}, 0.01);  // warm-up: anything created once per process exists before the count
        TestSupport::spin(300);
        const int fds = TestSupport::openDescriptorCount();
        const int threads = TestSupport::threadCount();

        std::mutex lock;
        QString seen;
        const ProcessResult r = run(exe, {}, endless ? std::optional<double>(1.0) : std::nullopt, std::nullopt, nullptr,
                                    [&](const QString &c) {
                                        std::lock_guard g(lock);
                                        seen += c;
                                    });
        QCOMPARE(r.timedOut, endless);
        // The result keeps the first 16 MiB: every byte of it, the text up to its last
        // whole character, and the count of everything.
        QVERIFY(r.outputCut);
        QCOMPARE(r.stdoutData.size(), ToolRunner::kKeptOutputBytes);
        const QByteArray expected = unit.repeated(int(ToolRunner::kKeptOutputBytes / unit.size() + 1)).left(ToolRunner::kKeptOutputBytes);
        QVERIFY(r.stdoutData == expected);
        QVERIFY(r.text == QString::fromUtf8(expected.first(Utf8Stream::completePrefixLength(expected))));
        if (endless) {
            QVERIFY2(r.outputBytes > ToolRunner::kKeptOutputBytes, "too little output to pass the limit");
        } else {
            QCOMPARE(r.status, 0);
            QCOMPARE(r.outputBytes, qint64(unit.size()) * units);
        }
        {
            std::lock_guard g(lock);
            // The callback got everything, cut only where the time-out stopped the child.
            if (endless) {
                // At most three bytes of a character cut by the end, seen as replacements.
                QString whole = seen;
                while (whole.endsWith(QChar::ReplacementCharacter))
                    whole.chop(1);
                const QByteArray seenBytes = whole.toUtf8();
                QVERIFY(seenBytes.size() <= r.outputBytes && seenBytes.size() + 3 >= r.outputBytes);
                QVERIFY(unit.repeated(int(seenBytes.size() / unit.size() + 1)).startsWith(seenBytes));
            } else {
                const QByteArray seenBytes = seen.toUtf8();
                QVERIFY(seenBytes == unit.repeated(units));
            }
        }
        QTRY_VERIFY2_WITH_TIMEOUT(TestSupport::threadCount() <= threads,
                                  qPrintable(QStringLiteral("%1 threads, %2 before").arg(TestSupport::threadCount()).arg(threads)), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(TestSupport::openDescriptorCount() <= fds,
                                  qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(TestSupport::openDescriptorCount()).arg(fds)), 5000);
    }

    void resultResumesOnTheMainThread_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<std::optional<double>>("timeout");
        QTest::newRow("success") << "#!/bin/sh\nexit 0\n" << std::optional<double>();
        QTest::newRow("time-out") << "#!/bin/sh\nexec sleep 30\n" << std::optional<double>(0.1);
        QTest::newRow("launch failure") << QString() << std::optional<double>();
    }

    void resultResumesOnTheMainThread() {
        QFETCH(QString, body);
        QFETCH(std::optional<double>, timeout);
        const QString exe =
            body.isNull() ? m_dir.path() + "/absent" : writeScript(m_dir.path(), QStringLiteral("thread.sh"), body);
        QVERIFY(await(resumesOnMainThread(exe, timeout)));
    }

    void failureSummary_data() {
        QTest::addColumn<ProcessResult>("result");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("succeeded");

        auto make = [](int status, bool timedOut, bool cancelled, std::optional<QString> launchError, int signal = 0) {
            ProcessResult r;
            r.status = status;
            r.signal = signal;
            r.timedOut = timedOut;
            r.cancelled = cancelled;
            r.launchError = launchError;
            return r;
        };
        QTest::newRow("status 3") << make(3, false, false, {}) << "The command exited with status 3." << false;
        QTest::newRow("status 0 is not looked at") << make(0, false, false, {}) << "The command exited with status 0."
                                                   << true;
        QTest::newRow("negative status") << make(-7, false, false, {}) << "The command exited with status -7." << false;
        QTest::newRow("cancelled over status") << make(1, false, true, {}) << "Cancelled." << false;
        QTest::newRow("cancelled with status 0") << make(0, false, true, {}) << "Cancelled." << false;
        QTest::newRow("time-out over cancel") << make(15, true, true, {}) << "The command did not finish in time."
                                              << false;
        QTest::newRow("time-out with status 0") << make(0, true, false, {}) << "The command did not finish in time."
                                                << false;
        QTest::newRow("exit status 9") << make(9, false, false, {}) << "The command exited with status 9." << false;
        QTest::newRow("signal 9") << make(9, false, false, {}, 9) << "The command was ended by signal 9 (Killed)."
                                  << false;
        QTest::newRow("signal 11") << make(11, false, false, {}, 11)
                                   << "The command was ended by signal 11 (Segmentation fault)." << false;
        QTest::newRow("time-out over signal") << make(9, true, false, {}, 9) << "The command did not finish in time."
                                              << false;
        QTest::newRow("launch error first") << make(-1, true, true, QStringLiteral("Could not start /x: gone"))
                                            << "Could not start /x: gone" << false;
    }

    void failureSummary() {
        QFETCH(ProcessResult, result);
        QFETCH(QString, summary);
        QFETCH(bool, succeeded);
        QCOMPARE(result.failureSummary(), summary);
        QCOMPARE(result.succeeded(), succeeded);
    }

    void argumentsReachTheChildUnchanged_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("shell metacharacters") << QStringList{"a b;rm -rf x", "$(echo hi)", "`id`", "x|y&&z>out", "*"};
        QTest::newRow("quotes and backslashes") << QStringList{"\"double\"", "'single'", "back\\slash", "it's"};
        QTest::newRow("leading dashes") << QStringList{"-rf", "--help", "-"};
        QTest::newRow("non-ASCII") << QStringList{QStringLiteral("héllo wörld"), QStringLiteral("✓ 日本"),
                                                  QStringLiteral("\U0001F600")};
        QTest::newRow("empty and whitespace") << QStringList{"", " ", "a\nb", "\t"};
        QTest::newRow("none") << QStringList{};
    }

    void argumentsReachTheChildUnchanged() {
        QFETCH(QStringList, arguments);
        const QString exe = writeScript(m_dir.path(), QStringLiteral("argv.py"),
                                        "#!/usr/bin/python3\n"
                                        "import os, sys\n"
                                        "print(len(sys.argv) - 1)\n"
                                        "for a in sys.argv[1:]:\n"
                                        "    print(os.fsencode(a).hex())\n");
        const ProcessResult r = run(exe, arguments);
        QCOMPARE(r.status, 0);
        QStringList expected{QString::number(arguments.size())};
        for (const QString &a : arguments)
            expected << QString::fromLatin1(a.toUtf8().toHex());
        QStringList got = r.text.split('\n');
        QCOMPARE(got.takeLast(), QString());
        QCOMPARE(got, expected);
    }

    void environmentIsExactlyTheMapGiven_data() {
        QTest::addColumn<Env>("env");
        QTest::newRow("a few variables") << Env{{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp/h"}, {"ODD", "x y=z é"}};
        QTest::newRow("empty") << Env{};
    }

    void environmentIsExactlyTheMapGiven() {
        QFETCH(Env, env);
        TestSupport::EnvGuard leak("VELMORA_SHOULD_NOT_LEAK", QStringLiteral("1"));
        const ProcessResult r = await(ToolRunner::run(QStringLiteral("/usr/bin/env"), {}, env));
        QCOMPARE(r.status, 0);
        QStringList expected;
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            expected << it.key() + '=' + it.value();
        QStringList got = r.text.split('\n', Qt::SkipEmptyParts);
        got.sort();
        QCOMPARE(got, expected);
    }

    // Descriptors, threads and children of 200 mixed runs must all be gone afterwards;
    // the runs given a RunningJob keep the job past the run, as a caller might.
    void manyRunsLeaveNothingBehind() {
        const QString ok = writeScript(m_dir.path(), QStringLiteral("ok.sh"), "#!/bin/sh\necho ok\n");
        const QString slow = writeScript(m_dir.path(), QStringLiteral("sleepy.sh"), "#!/bin/sh\nexec sleep 10\n");
        const QString missing = m_dir.path() + "/missing";
        run(ok);  // warm-up: anything created once per process exists before the count
        // A run's threads end just after its result is delivered; let them go first.
        TestSupport::spin(300);
        const int fds = TestSupport::openDescriptorCount();
        const int threads = TestSupport::threadCount();
        std::vector<std::shared_ptr<RunningJob>> keptJobs;
        for (int i = 0; i < 200; ++i) {
            switch (i % 5) {
            case 0:
                QCOMPARE(run(ok).status, 0);
                break;
            case 1:
                QCOMPARE(run(missing).status, -1);
                break;
            case 2:
                QVERIFY(run(slow, {}, 0.02).timedOut);
                break;
            case 3: {
                auto job = std::make_shared<RunningJob>();
                job->cancel();
                QVERIFY(run(slow, {}, std::nullopt, std::nullopt, job).cancelled);
                keptJobs.push_back(job);
                break;
            }
            case 4: {
                auto job = std::make_shared<RunningJob>();
                QCOMPARE(run(ok, {}, 5.0, QStringLiteral("in"), job, [](const QString &) {}).status, 0);
                keptJobs.push_back(job);
                break;
            }
            }
        }
        QTRY_VERIFY2_WITH_TIMEOUT(TestSupport::threadCount() <= threads,
                                  qPrintable(QStringLiteral("%1 threads, %2 before").arg(TestSupport::threadCount()).arg(threads)), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(TestSupport::openDescriptorCount() <= fds,
                                  qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(TestSupport::openDescriptorCount()).arg(fds)), 5000);
        QCOMPARE(TestSupport::zombieChildCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestToolRunner)
#include "tst_toolrunner.moc"
