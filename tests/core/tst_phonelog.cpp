// The phone's log: threadtime lines parsed into their fields, the filters, the bounded
// buffer, following an app's pid across a restart, and the live stream from the fake
// phone, which ends with the phone and leaves no adb behind.

#include "FakeSdk.h"
#include "TestSupport.h"
#include "phonelog/LogFilter.h"
#include "phonelog/LogcatLine.h"
#include "phonelog/PhoneLog.h"
#include "phones/EmulatorProcess.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;
using State = EmulatorProcess::State;
using Kind = LogEntry::Kind;
// Checks the phone log at three depths: single lines go through LogcatParser, parsed entries
// through LogFilter, and whole streams through PhoneLog. The parser tests feed text made by the
// helpers below, while the last test drives a fake phone and a real PhoneLog over fake adb
// processes. Entries are addressed by sequence numbers that go on rising when old entries are
// dropped, and the tests rely on this to walk the buffer. LogFilter is declared a metatype here so
// that it can be a column of the filter table.
Q_DECLARE_METATYPE(LogFilter)

namespace {

const QString kPhone = QStringLiteral("Pixel_7");
// Some expected texts spell this name out, and com.example.application below is chosen because it
// begins with it, so a change here has to be made there too.
const QString kApp = QStringLiteral("com.example.app");

// Builds one threadtime line with the same number as pid and thread id. Numbers are right-aligned
// to 5 characters and the tag is padded to 8, so the message starts after 43 characters as long as
// neither is longer. The message is filled in last, so a percent sign in it is not taken for a
// placeholder.
QString line(int pid, char level, const QString &tag, const QString &message) {
    return QStringLiteral("12-19 18:09:44.123 %1 %2 %3 %4: %5")
        .arg(pid, 5)
        .arg(pid, 5)
        .arg(QLatin1Char(level))
        .arg(tag, -8)
        .arg(message);
}

// The line is logged by pid 520, so the app's own pid stands only in the message. Code that
// follows an app must read it from there and not from the entry's pid field.
QString startProc(int pid, const QString &process) {
    return line(520, 'I', QStringLiteral("ActivityManager"),
                QStringLiteral("Start proc %1:%2/u0a123 for activity {%2/.MainActivity}").arg(pid).arg(process));
}

// The lines of every entry the log keeps, in order.
QStringList keptLines(const PhoneLog &log) {
    QStringList lines;
    // The range is half open: endSeq() is the number the next entry will get. With 12 lines fed
    // and room for 5, this walks 7 to 11.
    for (quint64 s = log.firstSeq(); s < log.endSeq(); ++s)
        lines.append(log.entry(s).line);
    return lines;
}

// Runs the fake adb's fake-phone command for the phone on serial.
bool fakePhone(const FakeSdk &fake, const QString &serial, const QStringList &words) {
    const ProcessResult r = await(ToolRunner::run(fake.adbPath(), QStringList{QStringLiteral("-s"), serial,
                                                                                QStringLiteral("fake-phone")} + words,
                                                  AndroidTools::environment(), 30.0));
    // A tool that never started is told apart from one that ran and failed; both count as failure
    // here.
    return r.status == 0 && !r.launchError;
}

// Looks for logcat in the descriptions of the fake tools still running. Callers poll it, since a
// process may outlive the moment its stream is given up.
bool logcatRuns(const FakeSdk &fake) {
    for (const QString &s : fake.runningStandIns()) {
        if (s.contains(QLatin1String("logcat")))
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name without that ending.
class TestPhoneLog final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is a list of lines for one parser, and the expected fields are those of the last
    // entry it returns. Earlier lines are there only to set the parser's state, such as the
    // current buffer.
    void parsesLines_data() {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("crash");
        const QString am = startProc(4321, kApp);
        QTest::newRow("entry") << QStringList{am} << int(Kind::Entry) << 520 << "I" << "ActivityManager"
                               << "Start proc 4321:com.example.app/u0a123 for activity {com.example.app/.MainActivity}"
                               << false;
        // The tag has 7 characters and is padded to 8; the padding must not end up in the tag.
        QTest::newRow("padded short tag") << QStringList{QStringLiteral("12-25 11:02:32.478  7446  7446 I zukgit1 : RuntimeException")}
                                          << int(Kind::Entry) << 7446 << "I" << "zukgit1" << "RuntimeException" << false;
        // Only the first colon after the header ends the tag; the later ones belong to the
        // message.
        QTest::newRow("colon inside message") << QStringList{line(12, 'W', QStringLiteral("Net"), QStringLiteral("url: http://x: y"))}
                                              << int(Kind::Entry) << 12 << "W" << "Net" << "url: http://x: y" << false;
        // Nothing follows the colon, not even a space, and the line is still an entry. Its two
        // numbers differ, which shows that the first one is taken as the pid.
        QTest::newRow("empty message") << QStringList{QStringLiteral("12-19 18:09:44.123   100   101 D Tag     :")}
                                       << int(Kind::Entry) << 100 << "D" << "Tag" << "" << false;
        QTest::newRow("assert level") << QStringList{line(9, 'A', QStringLiteral("libc"), QStringLiteral("abort"))}
                                      << int(Kind::Entry) << 9 << "A" << "libc" << "abort" << false;
        // A line without a header inherits pid, level and tag from the entry before it, and its
        // message is the whole line with the leading tab kept.
        QTest::newRow("continuation keeps its entry's fields")
            << QStringList{line(77, 'E', QStringLiteral("App"), QStringLiteral("boom")), QStringLiteral("\tat a.b.C(C.java:1)")}
            << int(Kind::Continuation) << 77 << "E" << "App" << "\tat a.b.C(C.java:1)" << false;
        // With no entry before it there is nothing to inherit, so the line gets pid -1, level ?
        // and an empty tag, and its whole text becomes the message.
        QTest::newRow("adb's own words") << QStringList{QStringLiteral("error: device offline")} << int(Kind::Unparsed) << -1
                                         << "?" << "" << "error: device offline" << false;
        // The header is well formed except for its level letter. The line is then kept whole as
        // unparsed, not split into half-valid fields.
        QTest::newRow("a level that is none") << QStringList{QStringLiteral("12-19 18:09:44.123   100   101 X Tag: m")}
                                              << int(Kind::Unparsed) << -1 << "?" << ""
                                              << "12-19 18:09:44.123   100   101 X Tag: m" << false;
        QTest::newRow("cut header") << QStringList{QStringLiteral("12-19 18:09:44.123   100")} << int(Kind::Unparsed) << -1
                                    << "?" << "" << "12-19 18:09:44.123   100" << false;
        // The divider gives no entry of its own but marks those that follow it as crash lines.
        QTest::newRow("crash buffer")
            << QStringList{QStringLiteral("--------- beginning of crash"),
                           line(4321, 'E', QStringLiteral("AndroidRuntime"), QStringLiteral("FATAL EXCEPTION: main"))}
            << int(Kind::Entry) << 4321 << "E" << "AndroidRuntime" << "FATAL EXCEPTION: main" << true;
        // Both divider wordings change the buffer, so the mark must end here; the second entry
        // would otherwise still count as part of the crash.
        QTest::newRow("switched back from crash")
            << QStringList{QStringLiteral("--------- beginning of crash"), line(1, 'E', QStringLiteral("AndroidRuntime"), QStringLiteral("x")),
                           QStringLiteral("--------- switch to main"), line(2, 'I', QStringLiteral("App"), QStringLiteral("y"))}
            << int(Kind::Entry) << 2 << "I" << "App" << "y" << false;
    }
    void parsesLines() {
        QFETCH(QStringList, input);
        LogcatParser parser;
        std::optional<LogEntry> last;
        for (const QString &l : input) {
            // Dividers return nothing, so last keeps the latest real entry.
            if (auto e = parser.parse(l))
                last = e;
        }
        QVERIFY(last);
        QFETCH(int, kind);
        QFETCH(int, pid);
        QFETCH(QString, level);
        QFETCH(QString, tag);
        QFETCH(QString, message);
        QFETCH(bool, crash);
        QCOMPARE(int(last->kind), kind);
        QCOMPARE(last->pid, pid);
        QCOMPARE(QString(QLatin1Char(last->level)), level);
        QCOMPARE(last->tag().toString(), tag);
        QCOMPARE(last->message().toString(), message);
        QCOMPARE(last->crash, crash);
        // The raw line is kept unchanged beside the parsed fields. This also requires every row to
        // end with a line that yields an entry.
        QCOMPARE(last->line, input.last());
    }

    void dividersAreNoEntries() {
        LogcatParser parser;
        QVERIFY(!parser.parse(QStringLiteral("--------- beginning of main")));
        QCOMPARE(parser.buffer(), QStringLiteral("main"));
        // A message that merely looks like a divider is kept.
        QVERIFY(parser.parse(QStringLiteral("--------- end of the world")));
    }

    void filters_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<LogFilter>("filter");
        QTest::addColumn<bool>("shown");
        const QSet<qint32> pids{4321};
        const QString app = line(4321, 'D', QStringLiteral("Network"), QStringLiteral("GET /items"));
        const QString other = line(999, 'E', QStringLiteral("Other"), QStringLiteral("GET /items"));
        QTest::newRow("no filter") << other << LogFilter{} << true;
        QTest::newRow("the app's pid") << app << LogFilter{.package = kApp} << true;
        QTest::newRow("another pid") << other << LogFilter{.package = kApp} << false;
        // The entry's pid is 520, which is not among the app's pids, yet it is shown because its
        // message announces a process of the package.
        QTest::newRow("the start of the app") << startProc(4321, kApp) << LogFilter{.package = kApp} << true;
        QTest::newRow("the start of another") << startProc(5000, QStringLiteral("com.other")) << LogFilter{.package = kApp} << false;
        QTest::newRow("below the level") << app << LogFilter{.minimumRank = levelRank('I')} << false;
        // The minimum level is inclusive: an E entry passes a filter set to E.
        QTest::newRow("at the level") << other << LogFilter{.minimumRank = levelRank('E')} << true;
        QTest::newRow("tag part, any case") << app << LogFilter{.tag = QStringLiteral("netw")} << true;
        QTest::newRow("other tag") << app << LogFilter{.tag = QStringLiteral("Db")} << false;
        QTest::newRow("text in message") << app << LogFilter{.text = QStringLiteral("get /")} << true;
        QTest::newRow("text nowhere") << app << LogFilter{.text = QStringLiteral("POST")} << false;
        QTest::newRow("text with shell characters is only text")
            << line(1, 'I', QStringLiteral("T"), QStringLiteral("a;$(rm) 'b'")) << LogFilter{.text = QStringLiteral(";$(rm) '")} << true;
        // An unparsed line has no level to compare, so a level filter lets it through, while a
        // package filter hides it because it belongs to no process.
        QTest::newRow("unparsed line and a level") << QStringLiteral("some words") << LogFilter{.minimumRank = 4} << true;
        QTest::newRow("unparsed line and a package") << QStringLiteral("some words") << LogFilter{.package = kApp} << false;
    }
    void filters() {
        QFETCH(QString, entry);
        QFETCH(LogFilter, filter);
        LogcatParser parser;
        const std::optional<LogEntry> e = parser.parse(entry);
        QVERIFY(e);
        QFETCH(bool, shown);
        // The filter holds only the package name; the caller supplies the pids that belong to it.
        // The set here is fixed, so the rows do not depend on any PhoneLog.
        QCOMPARE(filter.matches(*e, QSet<qint32>{4321}), shown);
    }

    // A valid name has at least two parts joined by single full stops, each starting with an ASCII
    // letter and going on with letters, digits or underscores. The strictness matters because the
    // name is later passed to a shell command on the phone.
    void packageNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << kApp << true;
        QTest::newRow("underscore, digits") << QStringLiteral("org.my_app2.x9") << true;
        QTest::newRow("one part") << QStringLiteral("app") << false;
        QTest::newRow("empty part") << QStringLiteral("com..app") << false;
        QTest::newRow("trailing dot") << QStringLiteral("com.app.") << false;
        QTest::newRow("digit first") << QStringLiteral("com.1app") << false;
        QTest::newRow("option") << QStringLiteral("-a.b") << false;
        QTest::newRow("shell") << QStringLiteral("com.app;reboot") << false;
        QTest::newRow("space") << QStringLiteral("com.app x") << false;
        QTest::newRow("non-ASCII letter") << QStringLiteral("com.äpp") << false;
    }
    void packageNames() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isPackageName(text), valid);
        // The two checks must agree: one gives a plain answer, the other a sentence for the user,
        // which has to end with a full stop.
        QCOMPARE(checkPackageName(text).ok(), isPackageName(text));
        if (!isPackageName(text))
            QVERIFY(checkPackageName(text).error().endsWith(QLatin1Char('.')));
    }

    void bufferDropsTheOldest() {
        PhoneLog log;
        log.setCapacity(5);
        QString text;
        for (int i = 0; i < 12; ++i)
            text += line(1, 'I', QStringLiteral("T"), QStringLiteral("n%1").arg(i)) + QLatin1Char('\n');
        // Split in the middle of a line: the halves join.
        log.feed(text.left(100));
        // Each of the first ten lines has 45 characters and a line feed, so the first 100
        // characters hold two whole lines and 8 characters of the third. Parsing the two halves
        // separately would give more than 12 entries.
        log.feed(text.mid(100));
        QCOMPARE(log.endSeq(), quint64(12));
        // 12 lines less the 5 that fit leaves 7 dropped, so n7 is the oldest one kept.
        QCOMPARE(log.dropped(), qint64(7));
        QCOMPARE(keptLines(log).size(), 5);
        QVERIFY(keptLines(log).first().endsWith(QLatin1String("n7")));
        QVERIFY(keptLines(log).last().endsWith(QLatin1String("n11")));
        // Clear forgets without counting as dropped.
        log.clear();
        QCOMPARE(keptLines(log), QStringList());
        QCOMPARE(log.dropped(), qint64(7));
        log.feed(line(1, 'I', QStringLiteral("T"), QStringLiteral("after")) + QLatin1Char('\n'));
        QCOMPARE(keptLines(log).size(), 1);
    }

    void followsTheAppAcrossARestart() {
        PhoneLog log;
        log.feed(startProc(4321, kApp) + QLatin1Char('\n'));
        QVERIFY(log.setPackage(kApp));
        // What the buffer held already counts.
        QCOMPARE(log.packagePids(), (QSet<qint32>{4321}));
        const quint64 version = log.pidsVersion();
        // Three cases in one feed: a longer name that merely begins with the package is left out,
        // a process named with a colon after the package counts, and a new start adds its pid
        // without removing the old one, so lines of the earlier process still match.
        log.feed(startProc(5000, QStringLiteral("com.example.application")) + QLatin1Char('\n') +
                 startProc(5001, kApp + QStringLiteral(":remote")) + QLatin1Char('\n') + startProc(6000, kApp) +
                 QLatin1Char('\n'));
        QCOMPARE(log.packagePids(), (QSet<qint32>{4321, 5001, 6000}));
        // Only a rise is required, since two pids were added and the version may step once or
        // twice.
        QVERIFY(log.pidsVersion() > version);
        // Another package starts over.
        QVERIFY(log.setPackage(QStringLiteral("com.other.app")));
        QVERIFY(log.packagePids().isEmpty());
    }

    void refusesABadPackage() {
        PhoneLog log;
        QVERIFY(log.setPackage(kApp));
        const Result<> refused = log.setPackage(QStringLiteral("com.app; reboot"));
        QVERIFY(!refused);
        QVERIFY(refused.error().contains(QLatin1String("not a package name")));
        // A refused name leaves the package set before it in force.
        QCOMPARE(log.package(), kApp);
    }

    void savesLines() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        QVERIFY(PhoneLog::saveLines(path, {QStringLiteral("a"), QStringLiteral("b ü")}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is UTF-8, where ü takes two bytes, and the last line ends with a line feed too.
        QCOMPARE(f.readAll(), QByteArray("a\nb \xc3\xbc\n"));
        // A missing folder is not created, and saving fails even with no lines to write.
        const Result<> failed = PhoneLog::saveLines(dir.filePath(QStringLiteral("no/such/folder/log.txt")), {});
        QVERIFY(!failed);
        QVERIFY(failed.error().startsWith(QLatin1String("The log could not be saved")));
    }

    // The whole flow against the fake phone: the app's lines and its crash arrive marked,
    // its restart is followed, the stream ends with the phone and none of its adb is left,
    // and it starts again with the phone.
    void streamsThePhonesLog() {
        FakeSdk fake;
        QVERIFY(fake.isValid());
        QVERIFY(fake.createPhone(kPhone));
        const QString serial = emulatorSerial(0);
        EmulatorProcess runner(kPhone);
        runner.start(fake.emulatorPath(), emulatorPort(0), StartOptions{});
        QVERIFY(waitFor([&] { return runner.state() == State::Running; }, 30000));

        // Declared after the runner it follows and the fake SDK, so it is destroyed before both.
        PhoneLog log;
        log.follow(&runner);
        QVERIFY(log.isStreaming());
        QVERIFY(fakePhone(fake, serial, {QStringLiteral("start-app"), kApp}));
        QVERIFY(log.setPackage(kApp));
        // The pid arrives some time after setPackage() returns, so it is polled for. The fake
        // phone gives 4321 to the first start of the app and 4322 to the next.
        QVERIFY(waitFor([&] { return log.packagePids().contains(4321); }, 20000));
        QVERIFY(fakePhone(fake, serial, {QStringLiteral("crash-app"), kApp}));
        const LogFilter filter{.package = kApp};
        // Scans the whole buffer again on every poll, because both the entries and the set of pids
        // can change between two calls.
        auto crashLines = [&] {
            QStringList found;
            for (quint64 s = log.firstSeq(); s < log.endSeq(); ++s) {
                const LogEntry &e = log.entry(s);
                if (e.crash && filter.matches(e, log.packagePids()))
                    found.append(e.message().toString());
            }
            return found;
        };
        QVERIFY(waitFor([&] { return crashLines().size() == 4; }, 20000));
        QCOMPARE(crashLines().first(), QStringLiteral("FATAL EXCEPTION: main"));
        QCOMPARE(crashLines().at(1), QStringLiteral("Process: com.example.app, PID: 4321"));
        // The death notice comes from the system buffer: not marked.
        QVERIFY(waitFor([&] { return keptLines(log).join(QLatin1Char('\n')).contains(QLatin1String("has died")); }, 20000));
        for (quint64 s = log.firstSeq(); s < log.endSeq(); ++s) {
            if (log.entry(s).message().contains(QLatin1String("has died")))
                QVERIFY(!log.entry(s).crash);
        }

        QVERIFY(fakePhone(fake, serial, {QStringLiteral("start-app"), kApp}));
        // The set must equal both pids exactly: the restart adds one and keeps the one that
        // crashed.
        QVERIFY(waitFor([&] { return log.packagePids() == QSet<qint32>({4321, 4322}); }, 20000));

        // The pid is asked of the phone with the package as one word.
        bool asked = false;
        // Compares only the last three arguments, so whatever adb is given before the shell
        // command does not matter.
        for (const FakeSdk::Call &c : fake.calls(QStringLiteral("adb")))
            asked = asked || c.arguments.mid(c.arguments.size() - 3) == QStringList{QStringLiteral("shell"), QStringLiteral("pidof"), kApp};
        QVERIFY(asked);

        await(runner.stop());
        QCOMPARE(runner.state(), State::Stopped);
        // Streaming has ended by the time the stop is complete, but the adb process may take a
        // little longer to go, which is why the next check waits.
        QVERIFY(!log.isStreaming());
        QVERIFY(waitFor([&] { return !logcatRuns(fake); }, 20000));
        const quint64 kept = log.endSeq();
        // The entries outlive the stream. The buffer being non-empty also keeps endSeq() - 1
        // further down from wrapping below zero.
        QVERIFY(kept > 0);

        runner.start(fake.emulatorPath(), emulatorPort(0), StartOptions{});
        QVERIFY(waitFor([&] { return runner.state() == State::Running; }, 30000));
        // No second follow() was needed: the log stayed attached to the runner and resumed when it
        // ran again.
        QVERIFY(log.isStreaming());
        QVERIFY(fakePhone(fake, serial, {QStringLiteral("log"), QStringLiteral("77"), QStringLiteral("W"),
                                         QStringLiteral("Again"), QStringLiteral("back")}));
        QVERIFY(waitFor([&] { return log.entry(log.endSeq() - 1).tag() == QLatin1String("Again"); }, 20000));
        // The new stream asked only for what came since the last entry the log held: no
        // line of the phone's earlier log is there twice.
        const QStringList all = keptLines(log);
        // A set drops duplicates, so equal sizes mean that no line, timestamp included, occurs
        // twice.
        QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), all.size());
        // Here the phone is still running, so the stream must end by the detaching alone. The wait
        // for logcat comes before the phone is stopped for the same reason.
        log.follow(nullptr);
        QVERIFY(!log.isStreaming());
        QVERIFY(waitFor([&] { return !logcatRuns(fake); }, 20000));
        await(runner.stop());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPhoneLog)
#include "tst_phonelog.moc"
