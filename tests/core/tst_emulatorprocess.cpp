// The runner of one phone against small stand-ins for the emulator and adb: the emulator
// writes what adb should answer into a state folder and exits on a kill request; adb logs
// every call with a time stamp. Both are told how to behave through a config file.

#include "TestSupport.h"
#include "phones/EmulatorProcess.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using State = EmulatorProcess::State;
Q_DECLARE_METATYPE(StartOptions)
Q_DECLARE_METATYPE(std::optional<QString>)
using namespace TestSupport;

namespace {

const char *const kEmulator = R"PY(#!/usr/bin/python3
import os, signal, subprocess, sys, time
S = '@STATE@'
args = sys.argv[1:]
port = args[args.index('-port') + 1]
serial = 'emulator-' + port
cfg = {'device_after': '0', 'boot_after': '0', 'exit_after': '', 'exit_status': '0', 'print': '0',
       'ignore_kill': '0', 'output': '', 'exit_on': '', 'exit_signal': '', 'ignore_term': '0', 'descendant': '0'}
try:
    for line in open(os.path.join(S, 'config')):
        k, _, v = line.strip().partition('=')
        if k:
            cfg[k] = v
except FileNotFoundError:
    pass

def path(kind):
    return os.path.join(S, serial + '.' + kind)

def put(kind, value):
    with open(path(kind) + '.tmp', 'w') as f:
        f.write(value)
    os.replace(path(kind) + '.tmp', path(kind))

def clear():
    for kind in ('state', 'boot', 'kill', 'answered-device', 'answered-boot'):
        try:
            os.remove(path(kind))
        except FileNotFoundError:
            pass

started = time.monotonic()
for kind in ('state', 'boot', 'answered-device', 'answered-boot'):
    try:
        os.remove(path(kind))
    except FileNotFoundError:
        pass
if cfg['ignore_term'] == '1':
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
if cfg['descendant'] == '1':
    # A helper that keeps the output pipes open after the emulator has gone.
    put('descendant', str(subprocess.Popen(['/bin/sleep', '5']).pid))
put('args', '\n'.join(args))
put('env', '\n'.join(k + '=' + v for k, v in sorted(os.environ.items())))
put('pid', str(os.getpid()))
put('started', '%.3f' % started)
out = sys.stdout.buffer
if cfg['output'] == 'chunks':
    out.write(b'abc'); out.flush(); time.sleep(0.3)
    out.write(b'def\nbad \xff byte\n\n  \nghi'); out.flush(); time.sleep(0.3)
elif cfg['output'] == 'long':
    out.write(b'z' * 200000 + b'\nafter\n'); out.flush()
elif cfg['output'] == 'flood':
    out.write(b''.join(b'flood %d\n' % i for i in range(4500))); out.flush()
count = int(cfg['print'])
for i in range(1, count):
    print('line %d' % i, flush=True)
if count:
    time.sleep(0.1)
    print('line %d' % count, file=sys.stderr, flush=True)
while True:
    t = time.monotonic() - started
    if t >= float(cfg['device_after']) and not os.path.exists(path('state')):
        put('state', 'device')
    if t >= float(cfg['boot_after']):
        put('boot', '1')
    elif os.path.exists(path('state')) and not os.path.exists(path('boot')):
        put('boot', '0')
    # exit_on: leave 0.3 s after adb has told the runner "device" or boot completed.
    answered = path('answered-' + cfg['exit_on']) if cfg['exit_on'] else None
    if answered and os.path.exists(answered) and not cfg['exit_after']:
        cfg['exit_after'] = str(t + 0.3)
    if cfg['exit_after'] and t >= float(cfg['exit_after']):
        clear()
        if cfg['exit_signal']:
            os.kill(os.getpid(), int(cfg['exit_signal']))
        sys.exit(int(cfg['exit_status']))
    if os.path.exists(path('kill')) and cfg['ignore_kill'] != '1':
        clear()
        print('emulator: killed', flush=True)
        sys.exit(0)
    time.sleep(0.03)
)PY";

const char *const kAdb = R"PY(#!/usr/bin/python3
import os, sys, time
S = '@STATE@'
args = sys.argv[1:]
with open(os.path.join(S, 'adb.log'), 'a') as f:
    f.write('%.3f %s\n' % (time.monotonic(), ' '.join(args)))
cfg = {}
try:
    for line in open(os.path.join(S, 'config')):
        k, _, v = line.strip().partition('=')
        cfg[k] = v
except FileNotFoundError:
    pass
serial, rest = (args[1], args[2:]) if args[:1] == ['-s'] else (None, args)
def read(kind):
    try:
        return open(os.path.join(S, '%s.%s' % (serial, kind))).read()
    except (FileNotFoundError, TypeError):
        return None
if rest == ['get-state']:
    time.sleep(float(cfg.get('adb_delay', '0')))
    if read('state'):
        open(os.path.join(S, serial + '.answered-device'), 'w').close()
        print(read('state')); sys.exit(0)
    print("error: device '%s' not found" % serial, file=sys.stderr); sys.exit(1)
if rest == ['shell', 'getprop', 'sys.boot_completed']:
    if not read('state'):
        print("error: device '%s' not found" % serial, file=sys.stderr); sys.exit(1)
    if read('boot') == '1':
        open(os.path.join(S, serial + '.answered-boot'), 'w').close()
    print(read('boot') or ''); sys.exit(0)
if rest == ['emu', 'kill']:
    if cfg.get('refuse_kill') == '1':
        print('error: could not connect to TCP port %s: Connection refused' % serial[9:]); sys.exit(1)
    with open(os.path.join(S, serial + '.kill'), 'w') as f:
        f.write('1')
    print('OK: killing emulator, bye bye'); sys.exit(0)
print('unknown command', file=sys.stderr); sys.exit(1)
)PY";

// A temporary HOME with an SDK folder that holds the two stand-ins.
class EmulatorSandbox {
public:
    EmulatorSandbox() {
        QDir().mkpath(state());
        sdk = AndroidTools::sdkRoot();
        emulator = writeScript(sdk, QStringLiteral("emulator/emulator"), QString::fromUtf8(kEmulator).replace(QStringLiteral("@STATE@"), state()));
        installAdb();
    }

    QString path() const { return m_box.path(); }
    QString state() const { return m_box.path() + QStringLiteral("/state"); }
    void installAdb() {
        writeScript(sdk, QStringLiteral("platform-tools/adb"), QString::fromUtf8(kAdb).replace(QStringLiteral("@STATE@"), state()));
    }
    void removeAdb() { QFile::remove(sdk + QStringLiteral("/platform-tools/adb")); }
    void configure(const QString &config) { writeScript(state(), QStringLiteral("config"), config, false); }

    QString read(const QString &file) const {
        QFile f(state() + QLatin1Char('/') + file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // adb calls as (time stamp, arguments).
    QList<std::pair<double, QString>> adbCalls() const {
        QList<std::pair<double, QString>> calls;
        for (const QString &line : read(QStringLiteral("adb.log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            calls.append({line.left(space).toDouble(), line.mid(space + 1)});
        }
        return calls;
    }
    QStringList adbCallsOf(const QString &args) const {
        QStringList hits;
        for (const auto &[t, a] : adbCalls())
            if (a == args)
                hits.append(QString::number(t, 'f', 3));
        return hits;
    }

    // Processes whose command line names this sandbox: stand-ins still running.
    QList<int> strayProcesses() const {
        QList<int> pids;
        const QByteArray needle = m_box.path().toUtf8();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            const int pid = entry.toInt(&ok);
            if (!ok)
                continue;
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!cmd.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray s = stat.readAll();
            const bool zombie = s.mid(s.lastIndexOf(')') + 2, 1) == "Z";
            if (!zombie && cmd.readAll().contains(needle))
                pids.append(pid);
        }
        return pids;
    }

    QString sdk;
    QString emulator;

private:
    TestSupport::Sandbox m_box;
};

} // namespace

class TestEmulatorProcess final : public QObject {
    Q_OBJECT

    std::unique_ptr<EmulatorSandbox> sandbox;

private Q_SLOTS:
    void init() { sandbox = std::make_unique<EmulatorSandbox>(); }

    void cleanup() {
        // Every test ends with its emulators gone; a stray one fails the test that left it.
        const bool clean = waitFor([&] { return sandbox->strayProcesses().isEmpty(); }, 3000);
        const QList<int> strays = sandbox->strayProcesses();
        for (int pid : strays)
            ::kill(pid, SIGKILL);  // only our own stand-ins, found by the sandbox path
        if (!strays.isEmpty())
            spin(200);
        sandbox.reset();
        QVERIFY2(clean, "a stand-in emulator or adb outlived its test");
        QVERIFY(waitFor([] { return zombieChildCount() == 0; }, 2000));
    }

    void startOptionsArguments_data() {
        QTest::addColumn<StartOptions>("options");
        QTest::addColumn<QStringList>("expected");
        const StartOptions fresh;
        QTest::newRow("fresh") << fresh << QStringList{"-gpu", "auto"};
        StartOptions all{true, true, true, QStringLiteral("host")};
        QTest::newRow("all set") << all << QStringList{"-no-snapshot-load", "-no-snapshot", "-wipe-data", "-gpu", "host"};
        StartOptions cold;
        cold.coldBoot = true;
        QTest::newRow("cold boot only") << cold << QStringList{"-no-snapshot-load", "-gpu", "auto"};
        StartOptions wipe;
        wipe.wipeData = true;
        wipe.gpu = QStringLiteral("swiftshader_indirect");
        QTest::newRow("wipe data") << wipe << QStringList{"-wipe-data", "-gpu", "swiftshader_indirect"};
    }
    void startOptionsArguments() {
        QFETCH(StartOptions, options);
        QFETCH(QStringList, expected);
        QCOMPARE(options.arguments(), expected);
    }

    // One phone through its whole life, with the command line, the environment and the
    // timing of boot detection checked on the way.
    void lifeOfAPhone() {
        sandbox->configure(QStringLiteral("device_after=0\nboot_after=3\n"));
        qputenv("VELMORA_TEST_LEAK", "1");
        EmulatorProcess runner(QStringLiteral("Pixel_Phone"));
        QList<State> states;
        runner.setOnChange([&] { states.append(runner.state()); });
        QSignalSpy changed(&runner, &EmulatorProcess::changed);

        runner.start(sandbox->emulator, 5554, StartOptions());
        qunsetenv("VELMORA_TEST_LEAK");
        QCOMPARE(runner.state(), State::Starting);
        QCOMPARE(runner.lines(), QStringList{"$ emulator -avd Pixel_Phone -port 5554 -gpu auto"});
        QCOMPARE(runner.serial(), QStringLiteral("emulator-5554"));
        QVERIFY(changed.count() >= 1);

        QVERIFY(waitFor([&] { return runner.state() == State::Booting; }, 5000));
        // Starting again while busy changes nothing and starts no second emulator.
        runner.start(sandbox->emulator, 5556, StartOptions());
        QCOMPARE(runner.port(), 5554);
        QVERIFY(waitFor([&] { return runner.state() == State::Running; }, 8000));
        runner.start(sandbox->emulator, 5556, StartOptions());
        QCOMPARE(runner.port(), 5554);
        QVERIFY(!QFile::exists(sandbox->state() + QStringLiteral("/emulator-5556.args")));

        QCOMPARE(sandbox->read(QStringLiteral("emulator-5554.args")).split(QLatin1Char('\n')),
                 (QStringList{"-avd", "Pixel_Phone", "-port", "5554", "-gpu", "auto"}));
        // The child gets exactly the app's child environment, nothing inherited.
        QStringList env = sandbox->read(QStringLiteral("emulator-5554.env")).split(QLatin1Char('\n'));
        QStringList expectedEnv;
        const QMap<QString, QString> want = AndroidTools::environment();
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            expectedEnv.append(it.key() + QLatin1Char('=') + it.value());
        // Python's locale coercion adds LC_CTYPE to its own environment when the locale is C.
        env.removeIf([](const QString &e) { return e.startsWith(QLatin1String("LC_CTYPE=")); });
        QCOMPARE(env, expectedEnv);

        // First check at once, then both questions every 2 s until boot completed.
        const double started = sandbox->read(QStringLiteral("emulator-5554.started")).toDouble();
        const QStringList getState = sandbox->adbCallsOf(QStringLiteral("-s emulator-5554 get-state"));
        const QStringList getProp = sandbox->adbCallsOf(QStringLiteral("-s emulator-5554 shell getprop sys.boot_completed"));
        QVERIFY2(getState.size() >= 2 && getProp.size() >= 2, qPrintable(getState.join(' ')));
        QVERIFY2(getState.first().toDouble() - started < 1.0, "the first check must not wait");
        for (qsizetype i = 1; i < getState.size(); ++i) {
            const double gap = getState[i].toDouble() - getState[i - 1].toDouble();
            QVERIFY2(gap > 1.8 && gap < 3.5, qPrintable(QStringLiteral("gap %1").arg(gap)));
        }
        const qsizetype callsWhenRunning = sandbox->adbCalls().size();
        spin(2500);
        QCOMPARE(sandbox->adbCalls().size(), callsWhenRunning);  // polling ended with running

        auto stopping = runner.stop();
        QCOMPARE(runner.state(), State::Stopping);
        await(std::move(stopping));
        QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 20000));
        // Stop waits for the exit, not for its whole time-out: no step past the kill was needed.
        QVERIFY2(runner.lines().filter(QStringLiteral("did not exit within")).isEmpty(),
                 qPrintable(runner.lines().join(QLatin1Char('\n'))));

        QCOMPARE(states, (QList<State>{State::Starting, State::Booting, State::Running, State::Stopping, State::Stopped}));
        QCOMPARE(runner.failure(), std::nullopt);
        QVERIFY(runner.lines().contains(QStringLiteral("emulator: killed")));
        QVERIFY(!runner.lines().join('\n').contains(QStringLiteral("terminating")));
        QCOMPARE(sandbox->adbCallsOf(QStringLiteral("-s emulator-5554 emu kill")).size(), 1);
    }

    void stop_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<int>("minMs");
        // The steps a stop shows as it goes; the first row's emulator may be gone before
        // the console's answer, so its saving step is not always seen.
        QTest::addColumn<QString>("steps");
        QTest::newRow("quits at once") << QStringLiteral("device_after=99\n") << QStringList{} << 0
                                       << QStringLiteral("ask( save)?");
        QTest::newRow("adb refuses the kill; the emulator exits on its own")
            << QStringLiteral("device_after=99\nrefuse_kill=1\nexit_after=1.5\nexit_status=1\n")
            << QStringList{"adb emu kill did not succeed: error: could not connect to TCP port 5560: Connection refused"}
            << 1000 << QStringLiteral("ask");
        QTest::newRow("ignores the kill")
            << QStringLiteral("device_after=99\nignore_kill=1\n")
            << QStringList{"The emulator did not exit within 10 seconds; terminating the process."} << 9800
            << QStringLiteral("ask save terminate");
        QTest::newRow("ignores the kill and the terminate request")
            << QStringLiteral("device_after=99\nignore_kill=1\nignore_term=1\n")
            << QStringList{"The emulator did not exit within 10 seconds; terminating the process.",
                           "The emulator did not exit within 10 seconds of the terminate request; killing it."}
            << 19800 << QStringLiteral("ask save terminate kill");
    }
    // Stop while starting; any exit after a stop records no failure.
    void stop() {
        QFETCH(QString, config);
        QFETCH(QStringList, notes);
        QFETCH(int, minMs);
        QFETCH(QString, steps);
        sandbox->configure(config);
        EmulatorProcess runner(QStringLiteral("p"));
        QStringList seenSteps;
        connect(&runner, &EmulatorProcess::changed, this, [&] {
            static const char *const names[] = {"ask", "save", "terminate", "kill"};
            const QString step = QLatin1String(names[int(runner.stopStep())]);
            if (runner.state() == State::Stopping && (seenSteps.isEmpty() || seenSteps.last() != step))
                seenSteps << step;
        });
        runner.start(sandbox->emulator, 5560, StartOptions());
        QVERIFY(waitFor([&] { return QFile::exists(sandbox->state() + QStringLiteral("/emulator-5560.pid")); }, 3000));

        QElapsedTimer clock;
        clock.start();
        await(runner.stop(), 30000);
        QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 20000));
        // Each step waits its time at least; which steps were needed is in the notes below
        // (a loaded machine only makes a step later, so there is no upper bound here).
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= minMs, qPrintable(QString::number(took)));
        QCOMPARE(runner.failure(), std::nullopt);
        QStringList seen;
        for (const QString &line : runner.lines())
            if (line.startsWith(QLatin1String("adb emu kill")) || line.startsWith(QLatin1String("The emulator did not")))
                seen.append(line);
        QCOMPARE(seen, notes);
        QVERIFY2(QRegularExpression(QStringLiteral("^(%1)$").arg(steps)).match(seenSteps.join(QLatin1Char(' '))).hasMatch(),
                 qPrintable(seenSteps.join(QLatin1Char(' '))));
        // Stopping a stopped runner does nothing.
        const QStringList lines = runner.lines();
        await(runner.stop());
        QCOMPARE(runner.lines(), lines);
        QCOMPARE(sandbox->adbCallsOf(QStringLiteral("-s emulator-5560 emu kill")).size(), 1);
    }

    void unexpectedExit_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<State>("waitFor");
        QTest::addColumn<std::optional<QString>>("failure");
        QStringList tail;
        for (int i = 6; i <= 20; ++i)
            tail.append(QStringLiteral("line %1").arg(i));
        QTest::newRow("status 1 while starting: the last 15 lines")
            << QStringLiteral("device_after=99\nprint=20\nexit_after=0.3\nexit_status=1\n") << State::Starting
            << std::optional<QString>(QStringLiteral("The emulator exited with status 1.\n\n") + tail.join('\n'));
        QTest::newRow("status 2 while booting: fewer lines, all of them")
            << QStringLiteral("boot_after=99\nprint=2\nexit_on=device\nexit_status=2\n") << State::Booting
            << std::optional<QString>(QStringLiteral(
                   "The emulator exited with status 2.\n\n$ emulator -avd p -port 5562 -gpu auto\nline 1\nline 2"));
        QTest::newRow("crash while booting")
            << QStringLiteral("boot_after=99\nprint=2\nexit_on=device\nexit_signal=11\n") << State::Booting
            << std::optional<QString>(QStringLiteral("The emulator crashed (signal 11, Segmentation fault).\n\n"
                                                     "$ emulator -avd p -port 5562 -gpu auto\nline 1\nline 2"));
        QTest::newRow("exit status 9 is not a crash")
            << QStringLiteral("device_after=99\nprint=2\nexit_after=0.3\nexit_status=9\n") << State::Starting
            << std::optional<QString>(QStringLiteral(
                   "The emulator exited with status 9.\n\n$ emulator -avd p -port 5562 -gpu auto\nline 1\nline 2"));
        QTest::newRow("killed")
            << QStringLiteral("device_after=99\nprint=2\nexit_after=0.3\nexit_signal=9\n") << State::Starting
            << std::optional<QString>(QStringLiteral(
                   "The emulator crashed (signal 9, Killed).\n\n$ emulator -avd p -port 5562 -gpu auto\nline 1\nline 2"));
        QTest::newRow("status 0 while starting")
            << QStringLiteral("device_after=99\nexit_after=0.3\n") << State::Starting
            << std::optional<QString>(QStringLiteral("The emulator exited before it finished starting."));
        QTest::newRow("status 0 while running: no failure")
            << QStringLiteral("exit_on=boot\n") << State::Running << std::optional<QString>();
    }
    void unexpectedExit() {
        QFETCH(QString, config);
        QFETCH(State, waitFor);
        QFETCH(std::optional<QString>, failure);
        sandbox->configure(config);
        EmulatorProcess runner(QStringLiteral("p"));
        QList<State> states;
        runner.setOnChange([&] { states.append(runner.state()); });
        runner.start(sandbox->emulator, 5562, StartOptions());
        QVERIFY(::waitFor([&] { return runner.state() == waitFor || runner.state() == State::Stopped; }, 6000));
        QVERIFY(::waitFor([&] { return runner.state() == State::Stopped; }, 6000));
        QCOMPARE(runner.failure(), failure);
        QCOMPARE(states.last(), State::Stopped);
        QVERIFY(states.contains(waitFor));
    }

    void outputBecomesLines() {
        sandbox->configure(QStringLiteral("device_after=99\noutput=chunks\nexit_after=0.8\nexit_status=3\n"));
        EmulatorProcess runner(QStringLiteral("p"));
        runner.start(sandbox->emulator, 5554, StartOptions());
        // The partial "ghi" waits for more until the end of the run flushes it.
        QVERIFY(waitFor([&] { return runner.lines().size() == 3; }, 3000));
        QCOMPARE(runner.lines().mid(1), (QStringList{"abcdef", QStringLiteral("bad \uFFFD byte")}));
        QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 4000));
        QCOMPARE(runner.lines().mid(1), (QStringList{"abcdef", QStringLiteral("bad \uFFFD byte"), "ghi"}));
        QVERIFY(runner.failure()->endsWith(QStringLiteral("\nabcdef\nbad \uFFFD byte\nghi")));
    }

    // A helper of the emulator keeps its output open after it has gone: the end of the run is
    // still handled half a second after the emulator's own end.
    void endIsNotHeldByADescendant() {
        sandbox->configure(QStringLiteral("device_after=99\nexit_after=0.3\nexit_status=1\ndescendant=1\n"));
        EmulatorProcess runner(QStringLiteral("p"));
        runner.start(sandbox->emulator, 5554, StartOptions());
        QVERIFY(waitFor([&] { return QFile::exists(sandbox->state() + QStringLiteral("/emulator-5554.started")); }, 3000));
        const double started = sandbox->read(QStringLiteral("emulator-5554.started")).toDouble();
        QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 5000));
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const double took = double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
        const int helper = sandbox->read(QStringLiteral("emulator-5554.descendant")).toInt();
        QVERIFY(helper > 0);
        QVERIFY(::kill(helper, 0) == 0);  // it still holds the pipes
        ::kill(helper, SIGKILL);
        // 0.3 s of life, then 0.5 s: well before the 1.5 s the pipes would be given.
        QVERIFY2(took >= 0.75 && took < 1.5, qPrintable(QString::number(took)));
        QVERIFY(runner.failure()->startsWith(QStringLiteral("The emulator exited with status 1.")));
    }

    void longLineIsCut() {
        sandbox->configure(QStringLiteral("device_after=99\noutput=long\nexit_after=0.5\nexit_status=1\n"));
        EmulatorProcess runner(QStringLiteral("p"));
        runner.start(sandbox->emulator, 5554, StartOptions());
        QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 5000));
        QCOMPARE(runner.lines().mid(1), (QStringList{QString(LineSplitter::kLogLineLimit, QLatin1Char('z')) +
                                                         LineSplitter::cutMark(200000 - LineSplitter::kLogLineLimit),
                                                     "after"}));
    }

    void longOutputIsTrimmed() {
        sandbox->configure(QStringLiteral("device_after=99\noutput=flood\n"));
        EmulatorProcess runner(QStringLiteral("p"));
        const quint64 generation = runner.generation();
        runner.start(sandbox->emulator, 5554, StartOptions());
        QCOMPARE(runner.generation(), generation + 1);
        QVERIFY(waitFor([&] { return runner.lines().size() == 3501; }, 5000));
        QCOMPARE(runner.droppedLines(), 1000);
        QCOMPARE(runner.lines().first(), QStringLiteral("flood 999"));
        QCOMPARE(runner.lines().last(), QStringLiteral("flood 4499"));
        await(runner.stop());
        QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 3000));
        QCOMPARE(runner.droppedLines(), 1000);
    }

    void adbMissingAfterLaunch() {
        sandbox->removeAdb();
        EmulatorProcess runner(QStringLiteral("p"));
        runner.start(sandbox->emulator, 5554, StartOptions());
        QVERIFY(waitFor([&] { return runner.failure().has_value(); }, 3000));
        QCOMPARE(*runner.failure(),
                 QStringLiteral("adb was not found. Install the emulator and platform tools on the Setup tab first."));
        QCOMPARE(runner.state(), State::Starting);
        // The loop has ended: an adb installed now is not asked.
        sandbox->installAdb();
        spin(2500);
        QCOMPARE(runner.state(), State::Starting);
        QVERIFY(sandbox->adbCalls().isEmpty());
        await(runner.stop());
        QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 3000));
    }

    void launchFailureThenNewStart() {
        EmulatorProcess runner(QStringLiteral("p"));
        int onChange = 0;
        runner.setOnChange([&] { ++onChange; });
        QSignalSpy changed(&runner, &EmulatorProcess::changed);
        runner.start(sandbox->path() + QStringLiteral("/no/emulator"), 5556, StartOptions());
        QCOMPARE(runner.state(), State::Stopped);
        QCOMPARE(runner.failure(), std::optional<QString>(QStringLiteral("The emulator could not be launched: No such file or directory.")));
        // The row and the Logs window show that sentence, with nothing behind it.
        QCOMPARE(runner.failureSummary(), *runner.failure());
        QCOMPARE(runner.failureDetailText(), QString());
        QCOMPARE(runner.lines(), QStringList{"$ emulator -avd p -port 5556 -gpu auto"});
        QCOMPARE(runner.port(), 5556);
        QCOMPARE(onChange, 0);
        QVERIFY(changed.count() >= 1);

        sandbox->configure(QStringLiteral("boot_after=99\n"));
        StartOptions cold;
        cold.coldBoot = true;
        runner.start(sandbox->emulator, 5558, cold);
        QCOMPARE(runner.state(), State::Starting);
        QCOMPARE(runner.failure(), std::nullopt);
        QCOMPARE(runner.lines(), QStringList{"$ emulator -avd p -port 5558 -no-snapshot-load -gpu auto"});
        await(runner.stop());
        QVERIFY(waitFor([&] { return runner.state() == State::Stopped; }, 3000));
    }

    // A runner deleted while its loop sleeps, while stop waits or right after its child
    // ended must not crash, and takes its emulator down with it.
    void destroyedRunner_data() {
        QTest::addColumn<QString>("moment");
        QTest::newRow("polling sleeps") << QStringLiteral("polling");
        QTest::newRow("stop waits") << QStringLiteral("stopping");
        QTest::newRow("end of run pending") << QStringLiteral("ended");
        QTest::newRow("adb question runs") << QStringLiteral("asking");
    }
    void destroyedRunner() {
        QFETCH(QString, moment);
        if (moment == QLatin1String("ended"))
            sandbox->configure(QStringLiteral("device_after=99\nexit_after=0.3\nexit_status=1\n"));
        else if (moment == QLatin1String("asking"))  // the first get-state answers "device", late
            sandbox->configure(QStringLiteral("boot_after=99\nadb_delay=0.8\n"));
        else
            sandbox->configure(QStringLiteral("boot_after=99\nignore_kill=1\n"));
        auto *runner = new EmulatorProcess(QStringLiteral("p"));
        QPointer<EmulatorProcess> guard(runner);
        runner->start(sandbox->emulator, 5554, StartOptions());
        QVERIFY(waitFor([&] { return QFile::exists(sandbox->state() + QStringLiteral("/emulator-5554.pid")); }, 3000));
        const int pid = sandbox->read(QStringLiteral("emulator-5554.pid")).toInt();
        std::optional<QCoro::Task<>> stopping;
        if (moment == QLatin1String("polling")) {
            QVERIFY(waitFor([&] { return runner->state() == State::Booting; }, 4000));
            spin(300);
        } else if (moment == QLatin1String("stopping")) {
            QVERIFY(waitFor([&] { return runner->state() == State::Booting; }, 4000));
            stopping = runner->stop();
            spin(1200);
        } else if (moment == QLatin1String("ended")) {
            // The child has exited; its end is handled half a second later.
            QVERIFY(waitFor([&] { return ::kill(pid, 0) != 0; }, 3000));
        }
        delete runner;
        QVERIFY(guard.isNull());
        QVERIFY2(waitFor([&] { return ::kill(pid, 0) != 0; }, 3000), "the emulator outlived its runner");
        spin(moment == QLatin1String("asking") ? 1200 : 600);  // the suspended loops wake, find the runner gone and end
    }
};

QTEST_GUILESS_MAIN(TestEmulatorProcess)
#include "tst_emulatorprocess.moc"
