// JobRunner: one job at a time, the "$ " command line and the closing line, progress
// bars folded in place, the 3000-line cap, cancellation, and a runner destroyed mid-job.

#include "TestSupport.h"
#include "process/JobRunner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QFile>

#include <csignal>
#include <cstring>
#include <memory>

using TestSupport::await;
using TestSupport::writeScript;

class TestJobRunner final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<TestSupport::EnvGuard>> m_env;
    std::unique_ptr<TestSupport::FixedRootGuard> m_root;
    QString m_pieces;  // writes each argument after the first as one flushed piece

    static QStringList afterCommand(const JobRunner &runner) { return runner.lines().mid(1); }

private Q_SLOTS:
    void initTestCase() {
        std::signal(SIGPIPE, SIG_IGN);
        QVERIFY(m_dir.isValid());
        m_env.push_back(std::make_unique<TestSupport::EnvGuard>("HOME", m_dir.path() + "/home"));
        m_env.push_back(std::make_unique<TestSupport::EnvGuard>("XDG_DATA_HOME", m_dir.path() + "/data"));
        m_env.push_back(std::make_unique<TestSupport::EnvGuard>("ANDROID_HOME", QString()));
        m_env.push_back(std::make_unique<TestSupport::EnvGuard>("ANDROID_SDK_ROOT", QString()));
        m_root = std::make_unique<TestSupport::FixedRootGuard>(m_dir.path() + "/root");
        m_pieces = writeScript(m_dir.path(), QStringLiteral("pieces.py"),
                               "#!/usr/bin/python3\n"
                               "import sys, time\n"
                               "for p in sys.argv[2:]:\n"
                               "    sys.stdout.write(p); sys.stdout.flush(); time.sleep(0.03)\n"
                               "sys.exit(int(sys.argv[1]))\n");
    }

    void cleanupTestCase() {
        m_root.reset();
        m_env.clear();
    }

    void successfulJob() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("ok.sh"),
                                        "#!/bin/sh\necho \"home=$HOME\"\nread answer\necho \"got $answer\"\n"
                                        "echo '[##  ] 40%'\n");
        JobRunner runner;
        QSignalSpy spy(&runner, &JobRunner::changed);
        bool sawRunning = false;
        connect(&runner, &JobRunner::changed, this, [&] { sawRunning = sawRunning || runner.isRunning(); });
        const ProcessResult r = await(runner.run(QStringLiteral("Installing"), exe, {"a", "b c"}, QStringLiteral("yes\n")));
        QVERIFY(r.succeeded());
        QCOMPARE(runner.title(), QStringLiteral("Installing"));
        QCOMPARE(runner.lines(), (QStringList{"$ " + exe + " a b c", "home=" + m_dir.path() + "/home", "got yes",
                                              "[##  ] 40%"}));
        QCOMPARE(runner.progress(), std::optional<double>(1.0));
        QVERIFY(!runner.isRunning());
        QVERIFY(sawRunning);
        QVERIFY(spy.count() >= 2);

        // Without arguments the command line is the path alone.
        await(runner.run(QStringLiteral("Again"), exe, {}));
        QCOMPARE(runner.lines().first(), "$ " + exe);
        QCOMPARE(runner.title(), QStringLiteral("Again"));
    }

    void closingLine_data() {
        QTest::addColumn<QString>("body");  // null: the program is missing
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("output");  // lines after the command line, closing line included
        QTest::addColumn<double>("progress");     // -1: absent

        QTest::newRow("exit status 1") << "echo '[#   ] 25%'\necho failed\nexit 1\n" << 1
                                       << QStringList{"[#   ] 25%", "failed", "Finished with exit status 1."} << 0.25;
        QTest::newRow("ended by a signal") << "kill -KILL $$\n" << 9 << QStringList{"Ended by signal 9 (Killed)."}
                                           << -1.0;
        QTest::newRow("launch failure") << QString() << -1 << QStringList{} << -1.0;
    }

    void closingLine() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QStringList, output);
        QFETCH(double, progress);
        const QString exe =
            body.isNull() ? m_dir.path() + "/missing" : writeScript(m_dir.path(), QStringLiteral("end.sh"), "#!/bin/sh\n" + body);
        JobRunner runner;
        const ProcessResult r = await(runner.run(QStringLiteral("Job"), exe, {"x"}));
        QCOMPARE(r.status, status);
        if (body.isNull()) {
            QVERIFY(r.launchError);
            QVERIFY(r.launchError->startsWith("Could not start " + exe + ": "));
            output << *r.launchError;
        }
        QCOMPARE(runner.lines().first(), "$ " + exe + " x");
        QCOMPARE(afterCommand(runner), output);
        QCOMPARE(runner.progress().value_or(-1.0), progress);
        QVERIFY(!runner.isRunning());
    }

    void cancelledJob() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("long.sh"),
                                        "#!/bin/sh\ntrap 'exit 7' TERM\necho '[#   ] 25%'\necho started\n"
                                        "while :; do sleep 0.05; done\n");
        JobRunner runner;
        auto task = runner.run(QStringLiteral("Long"), exe, {});
        QTRY_VERIFY_WITH_TIMEOUT(runner.lines().contains(QStringLiteral("started")), 5000);
        QVERIFY(runner.isRunning());
        runner.cancel();
        const ProcessResult r = await(std::move(task));
        QVERIFY(r.cancelled);
        QCOMPARE(r.status, 7);
        QCOMPARE(runner.lines().last(), QStringLiteral("Cancelled."));
        QCOMPARE(runner.progress(), std::optional<double>(0.25));
        QVERIFY(!runner.isRunning());
    }

    void refusedWhileRunning() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("wait.sh"),
                                        "#!/bin/sh\necho first\nexec sleep 30\n");
        JobRunner runner;
        auto first = runner.run(QStringLiteral("First"), exe, {"one"});
        QTRY_VERIFY_WITH_TIMEOUT(runner.lines().size() == 2, 5000);
        const QStringList before = runner.lines();

        QSignalSpy spy(&runner, &JobRunner::changed);
        const ProcessResult refused = await(runner.run(QStringLiteral("Second"), exe, {"two"}), 1000);
        QCOMPARE(refused.status, -1);
        QCOMPARE(refused.launchError, std::optional<QString>(QStringLiteral("Another install is already running.")));
        QVERIFY(refused.text.isEmpty());
        QVERIFY(refused.stdoutData.isEmpty());
        QVERIFY(!refused.timedOut);
        QVERIFY(!refused.cancelled);
        QCOMPARE(runner.lines(), before);
        QCOMPARE(runner.title(), QStringLiteral("First"));
        QVERIFY(runner.isRunning());
        QCOMPARE(spy.count(), 0);

        runner.cancel();
        QVERIFY(await(std::move(first)).cancelled);
    }

    void progressLines_data() {
        QTest::addColumn<QStringList>("pieces");  // written one at a time, exit status 1
        QTest::addColumn<QStringList>("output");  // lines after the command line
        QTest::addColumn<double>("progress");     // -1: absent

        const QString closing = QStringLiteral("Finished with exit status 1.");
        QTest::newRow("bars separated by CR fold into one")
            << QStringList{"[=  ] 10%\r", "[== ] 20%\r", "[===] 30%\r"} << QStringList{"[===] 30%", closing} << 0.3;
        QTest::newRow("bar split across pieces") << QStringList{"[=] 1", "0%\r[==] 2", "0%\n"}
                                                 << QStringList{"[==] 20%", closing} << 0.2;
        QTest::newRow("bar, plain, bar")
            << QStringList{"[=] 10%\r", "plain line\n", "[==] 20%\r"}
            << QStringList{"[=] 10%", "plain line", "[==] 20%", closing} << 0.2;
        QTest::newRow("a percentage without brackets breaks the chain")
            << QStringList{"[=] 10%\r", "note: 50% done\n", "[==] 20%\r", "[===] 30%\r"}
            << QStringList{"[=] 10%", "note: 50% done", "[===] 30%", closing} << 0.3;
        QTest::newRow("a percentage without brackets moves progress")
            << QStringList{"saved 50% of the time\n"} << QStringList{"saved 50% of the time", closing} << 0.5;
        QTest::newRow("Downloading counts as a bar") << QStringList{"Downloading 40%\r", "Downloading 60%\r"}
                                                     << QStringList{"Downloading 60%", closing} << 0.6;
        QTest::newRow("a bar without a percentage is plain")
            << QStringList{"[====]\r", "[=====]\r"} << QStringList{"[====]", "[=====]", closing} << -1.0;
        QTest::newRow("one bracket is not a bar")
            << QStringList{"[= 10%\r", "[== 20%\r"} << QStringList{"[= 10%", "[== 20%", closing} << 0.2;
        QTest::newRow("over 100 is plain and keeps progress")
            << QStringList{"[=] 40%\r", "[==] 150%\r", "[===] 60%\r"}
            << QStringList{"[=] 40%", "[==] 150%", "[===] 60%", closing} << 0.6;
        QTest::newRow("unfinished last bar replaces in place")
            << QStringList{"[=] 10%\r", "[==] 20%"} << QStringList{"[==] 20%", closing} << 0.2;
    }

    void progressLines() {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, output);
        QFETCH(double, progress);
        JobRunner runner;
        await(runner.run(QStringLiteral("Bars"), m_pieces, QStringList{"1"} + pieces));
        QCOMPARE(afterCommand(runner), output);
        QCOMPARE(runner.progress().value_or(-1.0), progress);
    }

    // The chain of in-place updates belongs to one job: the next job's first bar is a new
    // entry, not a replacement of its command line.
    void nextJobStartsAFreshLog() {
        JobRunner runner;
        await(runner.run(QStringLiteral("A"), m_pieces, {"1", "[=] 10%\r"}));
        QCOMPARE(runner.progress(), std::optional<double>(0.1));
        await(runner.run(QStringLiteral("B"), m_pieces, {"1", "[==] 20%\r"}));
        QCOMPARE(runner.lines(), (QStringList{"$ " + m_pieces + " 1 [==] 20%\r", "[==] 20%",
                                              "Finished with exit status 1."}));
        // A job that prints no percentage has no progress until it succeeds.
        JobRunner other;
        await(other.run(QStringLiteral("C"), m_pieces, {"1", "[=] 10%\r"}));
        auto task = other.run(QStringLiteral("D"), m_pieces, {"0", "working\n", "still\n"});
        QVERIFY(other.isRunning());
        QVERIFY(!other.progress());
        await(std::move(task));
        QCOMPARE(other.progress(), std::optional<double>(1.0));
    }

    void lineCap_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("first");
        QTest::addColumn<qint64>("dropped");

        // The command line is the first of the 3000.
        QTest::newRow("exactly full") << 2999 << 0 << 3000 << "$" << qint64(0);
        QTest::newRow("the 3001st entry drops the oldest 500") << 3000 << 0 << 2501 << "line 500" << qint64(500);
        QTest::newRow("just before the second trim") << 3499 << 0 << 3000 << "line 500" << qint64(500);
        QTest::newRow("second trim") << 3500 << 0 << 2501 << "line 1000" << qint64(1000);
        QTest::newRow("the closing line is not capped") << 2999 << 1 << 3001 << "$" << qint64(0);
    }

    void lineCap() {
        QFETCH(int, count);
        QFETCH(int, status);
        QFETCH(int, size);
        QFETCH(QString, first);
        QFETCH(qint64, dropped);
        const QString exe = writeScript(m_dir.path(), QStringLiteral("many.py"),
                                        "#!/usr/bin/python3\n"
                                        "import sys\n"
                                        "n, status = int(sys.argv[1]), int(sys.argv[2])\n"
                                        "for i in range(1, n + 1):\n"
                                        "    print('line %d' % i, flush=(i % 97 == 0))\n"
                                        "sys.exit(status)\n");
        JobRunner runner;
        qsizetype most = 0;
        connect(&runner, &JobRunner::changed, this, [&] {
            if (runner.isRunning())
                most = std::max(most, runner.lines().size());
        });
        await(runner.run(QStringLiteral("Many"), exe, {QString::number(count), QString::number(status)}));
        QCOMPARE(runner.lines().size(), qsizetype(size));
        QVERIFY2(runner.lines().first().startsWith(first), qPrintable(runner.lines().first()));
        QCOMPARE(runner.droppedLines(), dropped);
        QVERIFY2(most <= 3000, qPrintable(QString::number(most)));
        const QString last = status ? QStringLiteral("Finished with exit status 1.") : "line " + QString::number(count);
        QCOMPARE(runner.lines().last(), last);
        // Nothing lost or reordered inside what is kept.
        const int firstNumber = runner.lines().first().startsWith('$') ? 1 : runner.lines().first().mid(5).toInt();
        const qsizetype numbered = runner.lines().size() - (first == "$" ? 1 : 0) - (status ? 1 : 0);
        for (qsizetype i = 0; i < numbered; ++i)
            QCOMPARE(runner.lines()[i + (first == "$" ? 1 : 0)], "line " + QString::number(firstNumber + i));
    }

    void logGrowsWhileTheJobRuns() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("slowlog.sh"),
                                        "#!/bin/sh\necho first\nsleep 0.5\necho second\n");
        JobRunner runner;
        QSignalSpy spy(&runner, &JobRunner::changed);
        auto task = runner.run(QStringLiteral("Slow"), exe, {});
        QTRY_VERIFY_WITH_TIMEOUT(runner.lines().contains(QStringLiteral("first")), 5000);
        QVERIFY(runner.isRunning());
        QVERIFY(!runner.lines().contains(QStringLiteral("second")));
        const int changesSoFar = spy.count();
        QVERIFY(changesSoFar >= 2);  // the start, then the first output
        await(std::move(task));
        QCOMPARE(afterCommand(runner), QStringList({"first", "second"}));
        QVERIFY(spy.count() > changesSoFar);
    }

    // The log ends as the result's text does, replacement characters included, and a line
    // without end is cut in the log while the result keeps it whole.
    void logMatchesTheTextAtItsEnd() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("ragged.py"),
                                        "#!/usr/bin/python3\n"
                                        "import sys\n"
                                        "out = sys.stdout.buffer\n"
                                        "out.write(b'y' * 300000 + b'\\nlast \\xe2\\x82')\n");
        JobRunner runner;
        const ProcessResult r = await(runner.run(QStringLiteral("Ragged"), exe, {}));
        QCOMPARE(r.status, 0);
        QCOMPARE(r.text.size(), 300000 + 1 + 5 + QString::fromUtf8("\xe2\x82").size());
        QCOMPARE(afterCommand(runner),
                 (QStringList{QString(LineSplitter::kLogLineLimit, QLatin1Char('y')) +
                                  LineSplitter::cutMark(300000 - LineSplitter::kLogLineLimit),
                              QString::fromUtf8("last \xe2\x82")}));
        QVERIFY(r.text.endsWith(runner.lines().last()));
    }

    // The log gets every line; the result, which callers read for the failure text, keeps
    // only the last mebibyte, from a whole line on, and says that it was cut.
    void resultKeepsOnlyTheEndOfAStreamedJob() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("long.py"),
                                        "#!/usr/bin/python3\n"
                                        "import sys\n"
                                        "for i in range(200000):\n"
                                        "    sys.stdout.write('line %06d of the install\\n' % i)\n"
                                        "sys.stdout.write('Error: the last words\\n')\n"
                                        "sys.exit(2)\n");
        const qint64 total = 200000 * qint64(std::strlen("line 000000 of the install\n")) + 22;
        JobRunner runner;
        const ProcessResult r = await(runner.run(QStringLiteral("Long"), exe, {}));
        QCOMPARE(r.status, 2);
        QVERIFY(r.outputCut);
        QCOMPARE(r.outputBytes, total);
        QVERIFY2(r.text.size() <= (1 << 20) && r.text.size() > (1 << 19), qPrintable(QString::number(r.text.size())));
        QVERIFY(r.text.startsWith(QStringLiteral("line ")));
        QVERIFY(r.text.endsWith(QStringLiteral("line 199999 of the install\nError: the last words\n")));
        QVERIFY(r.stdoutData.size() <= (1 << 20));
        QVERIFY(r.stdoutData.endsWith("line 199999 of the install\nError: the last words\n"));
        QCOMPARE(runner.lines().mid(runner.lines().size() - 3),
                 (QStringList{"line 199999 of the install", "Error: the last words", "Finished with exit status 2."}));
    }

    // While the main thread takes no events, a tool that prints without pause gets no
    // further than the unsplit output the runner holds (4 Mi characters) plus what the
    // pipe and the chunks in flight hold; afterwards every line still arrives. The bound
    // leaves room for a busy machine (13 MiB was seen under a load of 30 on 15 cores):
    // without the wait the tool writes all of its 128 MiB in a fraction of the pause.
    void readerWaitsWhileTheMainThreadFallsBehind() {
        const QString progress = m_dir.path() + "/written";
        const QString exe = writeScript(m_dir.path(), QStringLiteral("flood.py"),
                                        "#!/usr/bin/python3\n"
                                        "import sys\n"
                                        "block = (b'x' * 63 + b'\\n') * 1024\n"
                                        "out = sys.stdout.buffer\n"
                                        "for i in range(2048):\n"
                                        "    out.write(block); out.flush()\n"
                                        "    with open(sys.argv[1], 'w') as f: f.write(str(i + 1))\n"
                                        "out.write(b'done\\n')\n");
        JobRunner runner;
        auto task = runner.run(QStringLiteral("Flood"), exe, {progress});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(progress), 20000);
        QThread::msleep(2000);  // the main thread is busy elsewhere
        QFile f(progress);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const qint64 blocks = f.readAll().toLongLong();
        QVERIFY2(blocks * 65536 <= (32 << 20), qPrintable(QStringLiteral("%1 blocks written").arg(blocks)));
        const ProcessResult r = await(std::move(task));
        QCOMPARE(r.status, 0);
        QCOMPARE(r.outputBytes, qint64(2048) * 65536 + 5);
        QCOMPARE(runner.lines().last(), QStringLiteral("done"));
    }

    // A cancel that comes after the child finished by itself changes nothing: the job
    // succeeded.
    void cancelAfterTheChildEnded() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("linger.sh"),
                                        "#!/bin/sh\n(exec sleep 1) &\necho '[####] 100%'\nexit 0\n");
        JobRunner runner;
        auto task = runner.run(QStringLiteral("Install"), exe, {});
        QVERIFY(TestSupport::waitFor([&] { return runner.lines().size() >= 2; }, 5000));
        TestSupport::spin(300);  // the child is gone; its helper holds the pipe
        runner.cancel();
        const ProcessResult r = await(std::move(task));
        QVERIFY(r.succeeded());
        QCOMPARE(runner.lines().last(), QStringLiteral("[####] 100%"));
        QCOMPARE(runner.progress(), std::optional<double>(1.0));
    }

    void cancelWhileIdleDoesNothing() {
        const QString exe = writeScript(m_dir.path(), QStringLiteral("idle.sh"), "#!/bin/sh\necho done\n");
        JobRunner runner;
        QSignalSpy spy(&runner, &JobRunner::changed);
        runner.cancel();
        QCOMPARE(spy.count(), 0);
        QVERIFY(runner.lines().isEmpty());

        await(runner.run(QStringLiteral("Once"), exe, {}));
        const QStringList after = runner.lines();
        spy.clear();
        runner.cancel();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(runner.lines(), after);
        // A cancel while idle must not carry over into the next job.
        const ProcessResult r = await(runner.run(QStringLiteral("Twice"), exe, {}));
        QVERIFY(!r.cancelled);
        QVERIFY(r.succeeded());
    }

    void destroyedWhileItsJobRuns() {
        // The owner going away cancels the job: the child does not outlive the runner,
        // and the drain tasks still posted for the gone runner do nothing.
        const QString exe = writeScript(m_dir.path(), QStringLiteral("chatter.sh"),
                                        "#!/bin/sh\ni=0\nwhile [ $i -lt 3000 ]; do echo \"tick $i\"; i=$((i+1)); "
                                        "sleep 0.01; done\n");
        auto *runner = new JobRunner;
        auto task = runner->run(QStringLiteral("Gone"), exe, {});
        QTRY_VERIFY_WITH_TIMEOUT(runner->lines().size() > 2, 5000);
        QElapsedTimer clock;
        clock.start();
        delete runner;
        const ProcessResult r = await(std::move(task));
        QVERIFY(r.cancelled);
        QCOMPARE(r.status, 15);
        QVERIFY(clock.elapsed() < 20000);  // a watchdog: the script would run 30 s and more
        TestSupport::spin(100);
    }
};

QTEST_GUILESS_MAIN(TestJobRunner)
#include "tst_jobrunner.moc"
