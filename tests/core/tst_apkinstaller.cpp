// The APK installer against a small adb stand-in that records every call and answers
// from files the test writes: installs, the app list, uninstalls and screenshots.

#include "FakeSdk.h"
#include "TestSupport.h"
#include "apps/ApkInstaller.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace TestSupport;

namespace {

// Checks ApkInstaller from the outside: its log, its busy state, its package list and the adb
// commands it runs. Phone puts a Python script in the place of adb; a test writes the script's
// answers into a control folder, awaits an installer call and then reads back through calls() and
// events() what the script recorded. BusyWatch listens to changed() meanwhile, so a test can also
// judge what held between start and end. Two tests run a FakeSdk emulator process instead. Answers
// have to be in place before the call that needs them, because the script reads them while it
// runs.
const QString kSerial = TestSupport::emulatorSerial(1);
// The exact text expected when no adb exists, alone in the log or after a prefix such as "Could
// not list apps: ". It has to stay a single line, since logLines() splits at line feeds and the
// tests count it as one element.
const QString kNoAdb =
    QStringLiteral("adb was not found. Install the emulator and platform tools on the Setup tab first.");

// Records its arguments byte for byte (hex) and answers from control files:
//   install: "Success", nothing for a name holding "silent", a failure for "broken", and
//            for "signed-elsewhere" another signing key until an uninstall succeeded;
//            notes "begin <serial> <name>" and "end ..." in "events", leaves "began-<name>",
//            and when "hold-<name>" names a file, waits (up to 30 s) until that file exists;
//   pm list: also notes "list <serial>" in "events";
//   pm list: the bytes of "listing", exit "listing.exit", waits when "listing.wait" exists
//            (its content in seconds, else 60);
//   uninstall: "uninstall.out", exit "uninstall.exit";
//   screencap: "screen" on stdout, "screen.err" on stderr, exit "screen.exit"; hangs
//              after the picture when "screen.wait" exists.
const char *kAdb = R"PY(#!/usr/bin/python3
import json, os, sys, time
CTL = %1
args = sys.argv[1:]
with open(os.path.join(CTL, "calls"), "a") as f:
    f.write(json.dumps([os.fsencode(a).hex() for a in args]) + "\n")
def ctl(name, default=b""):
    try:
        with open(os.path.join(CTL, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default
out = sys.stdout.buffer
if args[:1] == ["-s"]:
    args = args[2:]
def event(text):
    with open(os.path.join(CTL, "events"), "a") as f:
        f.write(text + "\n")
if args[:2] == ["install", "-r"] and len(args) == 3:
    import atexit
    name = os.path.basename(args[2])
    event("begin %s %s" % (sys.argv[2], name))
    atexit.register(event, "end %s %s" % (sys.argv[2], name))
    open(os.path.join(CTL, "began-" + name), "w").close()
    hold = ctl("hold-" + name).decode()
    deadline = time.time() + 30
    while hold and not os.path.exists(os.path.join(CTL, hold)) and time.time() < deadline:
        time.sleep(0.02)
    if not os.path.isfile(args[2]):
        print("adb: failed to stat " + args[2] + ": No such file or directory")
        sys.exit(1)
    if "silent" in name:
        sys.exit(3)
    print("Performing Streamed Install")
    if "signed-elsewhere" in name and not os.path.exists(os.path.join(CTL, "removed")):
        print("adb: failed to install " + args[2] + ": Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.keyed signatures do not match previously installed version; ignoring!]")
        sys.exit(1)
    if "broken" in name:
        print("adb: failed to install " + args[2] + ": Failure [INSTALL_PARSE_FAILED_NOT_APK]")
        sys.exit(1)
    print("Success")
elif args == ["shell", "pm", "list", "packages", "-3"]:
    event("list " + sys.argv[2])
    out.write(ctl("listing"))
    out.flush()
    if os.path.exists(os.path.join(CTL, "listing.wait")):
        time.sleep(float(ctl("listing.wait") or b"60"))
    sys.exit(int(ctl("listing.exit", b"0")))
elif args[:1] == ["uninstall"] and len(args) == 2:
    if ctl("uninstall.exit", b"0") == b"0":
        open(os.path.join(CTL, "removed"), "w").close()
    out.write(ctl("uninstall.out"))
    sys.exit(int(ctl("uninstall.exit", b"0")))
elif args == ["exec-out", "screencap", "-p"]:
    out.write(ctl("screen"))
    out.flush()
    if os.path.exists(os.path.join(CTL, "screen.wait")):
        time.sleep(60)
    sys.stderr.buffer.write(ctl("screen.err"))
    sys.exit(int(ctl("screen.exit", b"0")))
else:
    print("adb: unknown command", file=sys.stderr)
    sys.exit(1)
)PY";

// A temporary home whose default SDK holds the adb stand-in; nothing of the machine's
// own tools is reachable.
class Phone {
public:
    // The folders come first because answer() and file() open files in them without creating
    // anything. The control path is put into the script as a single-quoted Python literal through
    // the %1 marker, so it must hold no single quote or backslash; the script's own %s markers are
    // left alone by arg(). With withAdb false no script is written, and the installer has to
    // report that adb is missing.
    explicit Phone(bool withAdb = true) {
        QDir().mkpath(ctl());
        QDir().mkpath(files());
        if (withAdb)
            writeScript(m_box.sdk() + QStringLiteral("/platform-tools"),
                        QStringLiteral("adb"),
                        QString::fromUtf8(kAdb).arg(QStringLiteral("'") + ctl() + QStringLiteral("'")));
    }

    QString ctl() const { return m_box.path() + QStringLiteral("/ctl"); }
    QString files() const { return m_box.path() + QStringLiteral("/files"); }

    // Replaces the whole answer, so a test can change it between two calls. Writing empty bytes
    // still creates the file, which is enough for "listing.wait" or "screen.wait", where the
    // script looks at existence. A failed check marks the test as failed but returns from this
    // helper alone, not from the test that called it.
    void answer(const QString &name, const QByteArray &bytes) const {
        QFile f(ctl() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // Writes a file and returns its full path; a folder within the name must exist already. The
    // four default bytes are only a zip-like start: the script judges a file by its name and
    // existence, not by its contents.
    QString file(const QString &name, const QByteArray &bytes = "PK\x03\x04") const {
        const QString path = files() + QLatin1Char('/') + name;
        QFile f(path);
        // The check macros return without a value, which a function that returns a path cannot do,
        // so a failure here ends the whole program.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(bytes);
        return path;
    }

    // Each call's arguments after "-s <serial>"; the serial itself is checked on the way.
    QList<QStringList> calls() const {
        // The script writes one JSON array of hex strings per call, "-s" for example as "2d73".
        // Hex keeps spaces, quotes, line breaks and non-ASCII bytes intact, so a line feed in the
        // file can only separate two calls.
        QList<QStringList> result;
        QFile f(ctl() + QStringLiteral("/calls"));
        if (!f.open(QIODevice::ReadOnly))
            return result;
        // The last line feed leaves an empty piece at the end of the split, which is skipped.
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList args;
            for (const QJsonValue &v : QJsonDocument::fromJson(line).array())
                args << QString::fromUtf8(QByteArray::fromHex(v.toString().toLatin1()));
            // A call for another serial is warned about and left out of the result, so a
            // comparison with the expected calls fails for want of an entry. Tests that use a
            // second phone on purpose look at events() instead, which takes the serial as an
            // argument.
            if (args.mid(0, 2) != QStringList{QStringLiteral("-s"), kSerial})
                qWarning("adb called without the serial: %s", qPrintable(args.join(QLatin1Char(' '))));
            else
                result << args.mid(2);
        }
        return result;
    }
    // What the installs and listings noted, in order, for one phone (without the serial).
    QStringList events(const QString &serial) const {
        QStringList result;
        QFile f(ctl() + QStringLiteral("/events"));
        if (!f.open(QIODevice::ReadOnly))
            return result;
        // A line reads "begin <serial> a1.apk" or "list <serial>". The serial is the second word;
        // taking it out leaves "begin a1.apk" or "list". Rejoining with a space restores a file
        // name that holds spaces.
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QStringList words = line.split(QLatin1Char(' '));
            if (words.value(1) == serial) {
                words.removeAt(1);
                result << words.join(QLatin1Char(' '));
            }
        }
        return result;
    }
    bool exists(const QString &name) const { return QFile::exists(ctl() + QLatin1Char('/') + name); }
    // Counts recorded lines without looking at the serial, so a call to a wrong phone counts as
    // well. That makes it the stricter check where no call at all is expected.
    int callCount() const {
        QFile f(ctl() + QStringLiteral("/calls"));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

private:
    TestSupport::Sandbox m_box;
};

// What the installer must send to list apps, word for word: the script answers only this exact
// argument list and treats a different one as an unknown command. The -3 limits the listing to
// apps that are not part of the system.
const QStringList kListing{QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("list"),
                           QStringLiteral("packages"), QStringLiteral("-3")};

QStringList installCall(const QString &path) {
    return {QStringLiteral("install"), QStringLiteral("-r"), path};
}

// Splitting an empty string would give a list with one empty element, so an empty log is turned
// into an empty list by hand. An entry of several lines, such as adb's "Performing Streamed
// Install" and "Success", becomes several elements here.
QStringList logLines(const ApkInstaller &apps) {
    return apps.output().isEmpty() ? QStringList{} : apps.output().split(QLatin1Char('\n'));
}

// Notes, for every new log entry, whether the installer was busy when it was written, and
// the busy state at each change of the package list.
struct BusyWatch {
    QStringList entriesWhileBusy;
    QStringList entriesWhileIdle;
    QList<bool> busyAtListChange;
    QList<bool> busyChanges;

    // Starting from the present log size keeps entries written earlier out of both lists. The
    // lambda holds a pointer to this object and the connection ends with the installer, not with
    // the watch, so the watch must stay in place and outlive the last changed() signal.
    explicit BusyWatch(ApkInstaller &apps) : m_seen(apps.output().size()) {
        QObject::connect(&apps, &ApkInstaller::changed, &apps, [this, &apps] {
            // Only growth of the log counts as a new entry. With "before" in the log, m_seen is 6;
            // once the next entry is added, mid(6) gives "\nInstalling Upper.APK...", and the
            // leading line feed is cut off. Two entries added before one signal would come out as
            // a single one, so the tests also rely on a signal after each entry.
            if (apps.output().size() > m_seen) {
                QString entry = apps.output().mid(m_seen);
                if (m_seen > 0)
                    entry.remove(0, 1); // the line feed in front of every later entry
                (apps.busy() ? entriesWhileBusy : entriesWhileIdle) << entry;
                m_seen = apps.output().size();
            }
            // The package list and its note are compared with the values from the previous signal,
            // so a change in either one adds the busy state of that moment. Signals that only
            // concern the log add nothing.
            if (apps.packages() != m_packages || apps.packagesNote() != m_note)
                busyAtListChange << apps.busy();
            m_packages = apps.packages();
            m_note = apps.packagesNote();
            // Idle is taken as the starting state and is not recorded, and repeated states are
            // dropped. Signals seen while idle, busy, busy and idle give {true, false}; an
            // operation that is never busy leaves the list empty. A second {true, false} pair
            // would show that the installer went idle halfway.
            if (busyChanges.isEmpty() ? apps.busy() : busyChanges.last() != apps.busy())
                busyChanges << apps.busy();
        });
    }

private:
    qsizetype m_seen;
    QStringList m_packages;
    std::optional<QString> m_note;
};

// The fixed seed makes the bytes the same for the same size on each call. The test data depends on
// this: one row calls pngBytes(64) twice, for the input and for the expected message.
QByteArray pngBytes(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(gen.bounded(256));
    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // Overwrites the first bytes and never lengthens the data: for a size below 8 only that many
    // signature bytes are used.
    data.replace(0, qMin(size, qsizetype(8)), signature.left(size));
    return data;
}

// The same, ending with the end chunk, as a whole picture does.
QByteArray wholePng(qsizetype size) {
    // The explicit length of 12 is needed because the chunk starts with four zero bytes, at which
    // a length found by searching for the terminator would stop. They are the chunk's data length,
    // followed by its type and checksum.
    const QByteArray end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // The size is the total, end chunk included: wholePng(500) is 488 bytes from pngBytes() and 12
    // for the end. It must be at least 20 to hold both signature and end chunk. The bytes between
    // are random and form no real chunks, so a picture passes on its start and its end, not on
    // being decodable.
    return pngBytes(size - end.size()) + end;
}

// An unreadable or missing file gives the same empty result as an empty one, so callers compare
// with known, non-empty bytes.
QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared here. A
// slot with the ending _data fills a table first, and the slot of the same name without the ending
// then runs once per row. No state is kept in members: each test builds its own installer and,
// where it needs one, its own fake phone.
class TestApkInstaller final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logStartsEveryLaterEntryOnANewLine();
    void installsEachApkInTurn();
    void nothingToInstall_data();
    void nothingToInstall();
    void oddPathsReachAdbAsOneArgument_data();
    void oddPathsReachAdbAsOneArgument();
    void installWithoutAdb();
    void installsQueueOnePerPhone();
    void cancelDropsTheWaitingFiles();
    void failureStaysForItsQueueAndALaterSuccessClearsIt_data();
    void failureStaysForItsQueueAndALaterSuccessClearsIt();

    void packageList_data();
    void packageList();
    void failedListingOfAnotherPhoneClearsTheList();
    void newerListingWins();
    void uninstall_data();
    void uninstall();

    void screenshotRejected_data();
    void screenshotRejected();
    void screenshotSaved();
    void screenshotTimesOutAfterPartialPicture();
    void screenshotCancelled_data();
    void screenshotCancelled();
    void screenshotWriteFails_data();
    void screenshotWriteFails();

    void aRunningFakePhone();
    void failureCodesOfARealPhone_data();
    void failureCodesOfARealPhone();
    void uninstallAndInstall();
    void uninstallAndInstallStopsWhenTheUninstallFails();
};

void TestApkInstaller::logStartsEveryLaterEntryOnANewLine() {
    ApkInstaller apps;
    QSignalSpy spy(&apps, &ApkInstaller::changed);
    apps.log(QStringLiteral("first"));
    QCOMPARE(apps.output(), QStringLiteral("first"));
    apps.log(QStringLiteral("second"));
    apps.log(QStringLiteral("third\nwith two lines"));
    QCOMPARE(apps.output(), QStringLiteral("first\nsecond\nthird\nwith two lines"));
    // One signal per log() call, also for the third entry, whose own line feed does not make it
    // two. BusyWatch depends on this when it cuts the log into entries.
    QCOMPARE(spy.count(), 3);
}

void TestApkInstaller::installsEachApkInTurn() {
    Phone phone;
    // Listed in reverse alphabetical order, so that the check of packages() at the end also shows
    // that the installer sorts the names.
    phone.answer(QStringLiteral("listing"), "package:com.example.upper\npackage:com.example.lower\n");
    const QString upper = phone.file(QStringLiteral("Upper.APK"));
    const QString text = phone.file(QStringLiteral("notes.txt"));
    const QString broken = phone.file(QStringLiteral("broken.apk"));
    const QString bare = phone.file(QStringLiteral("apk"));
    const QString silent = phone.file(QStringLiteral("silent.Apk"));
    const QString lower = phone.file(QStringLiteral("lower.apk"));

    ApkInstaller apps;
    apps.log(QStringLiteral("before"));
    // Created after the "before" entry, so the watch must see exactly the entries from the second
    // one on, which is what expected.mid(1) holds.
    BusyWatch watch(apps);
    // Of the six files, four must reach adb: the ending counts in any letter case (.APK, .Apk),
    // while "notes.txt" and the file named just "apk" are passed over without a log line. The
    // broken and the silent file both fail and are both followed by another file.
    await(apps.install({QUrl::fromLocalFile(upper), QUrl::fromLocalFile(text), QUrl::fromLocalFile(broken),
                        QUrl::fromLocalFile(bare), QUrl::fromLocalFile(silent), QUrl::fromLocalFile(lower)},
                       kSerial));

    // A failure does not stop the files after it, and every outcome is logged as adb said it.
    const QStringList expected{
        QStringLiteral("before"),
        QStringLiteral("Installing Upper.APK..."),
        QStringLiteral("Performing Streamed Install\nSuccess"),
        QStringLiteral("Installing broken.apk..."),
        QStringLiteral("Performing Streamed Install\nadb: failed to install ") + broken +
            QStringLiteral(": Failure [INSTALL_PARSE_FAILED_NOT_APK]"),
        QStringLiteral("broken.apk is not a valid Android app: the file is damaged or not an APK."),
        QStringLiteral("Installing silent.Apk..."),
        QStringLiteral("(adb printed nothing; exit status 3)"),
        QStringLiteral("silent.Apk could not be installed."),
        QStringLiteral("Installing lower.apk..."),
        QStringLiteral("Performing Streamed Install\nSuccess"),
    };
    // Comparing the whole log fixes the order as well as the words. A failed file has three
    // entries: the installing line, adb's own output, and a plain sentence. For the silent file
    // there is no output to quote, so the exit status, 3 from the script, takes its place.
    QCOMPARE(apps.output(), expected.join(QLatin1Char('\n')));
    QCOMPARE(phone.calls(), (QList<QStringList>{installCall(upper), installCall(broken), installCall(silent),
                                                installCall(lower), kListing}));

    // Busy through the installs, idle again before the closing list refresh.
    QCOMPARE(watch.busyChanges, (QList<bool>{true, false}));
    // No entry may appear while the installer is idle, so the busy state has to be set before the
    // first installing line and may be dropped only after the last result.
    QCOMPARE(watch.entriesWhileIdle, QStringList{});
    QCOMPARE(watch.entriesWhileBusy, expected.mid(1));
    // An empty list would satisfy the next check without proving anything, so there must be at
    // least one list change.
    QVERIFY(!watch.busyAtListChange.isEmpty());
    QVERIFY(!watch.busyAtListChange.contains(true));
    QCOMPARE(apps.packages(),
             (QStringList{QStringLiteral("com.example.lower"), QStringLiteral("com.example.upper")}));
    QVERIFY(!apps.busy());
}

void TestApkInstaller::nothingToInstall_data() {
    QTest::addColumn<QStringList>("names");
    QTest::newRow("text files") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.md")};
    QTest::newRow("apk without a dot") << QStringList{QStringLiteral("apk"), QStringLiteral("myapk")};
    // The ending has to be the last one and has to match whole: "app.apk.zip" ends in zip, and
    // "apkx" is a different ending.
    QTest::newRow("apk inside the name")
        << QStringList{QStringLiteral("app.apk.zip"), QStringLiteral("app.apkx")};
    // Here the dot is the first character and no name stands before it, so the file is expected to
    // be turned down although the text ends in ".apk".
    QTest::newRow("hidden file named .apk") << QStringList{QStringLiteral(".apk")};
    QTest::newRow("nothing") << QStringList{};
}

void TestApkInstaller::nothingToInstall() {
    QFETCH(QStringList, names);
    Phone phone;
    QList<QUrl> urls;
    for (const QString &name : names)
        urls << QUrl::fromLocalFile(phone.file(name));
    ApkInstaller apps;
    BusyWatch watch(apps);
    await(apps.install(urls, kSerial));
    QCOMPARE(apps.output(), QStringLiteral("Only .apk files can be installed."));
    // An empty list means that the installer was not busy at any signal: with nothing to install,
    // it answers at once and starts no operation.
    QCOMPARE(watch.busyChanges, QList<bool>{});
    QCOMPARE(phone.callCount(), 0); // the list is not refreshed either
    QCOMPARE(apps.packagesNote(), std::nullopt);
}

void TestApkInstaller::oddPathsReachAdbAsOneArgument_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("relative");
    QTest::newRow("spaces and quotes")
        << QStringLiteral("my apps") << QStringLiteral("it's a \"test\" app.apk") << false;
    QTest::newRow("leading dash") << QStringLiteral("-r") << QStringLiteral("-d.apk") << false;
    QTest::newRow("non-ASCII letters")
        << QStringLiteral("Übersicht") << QStringLiteral("приложение ünï 名前.apk") << false;
    QTest::newRow("shell characters")
        << QStringLiteral("$(touch x)") << QStringLiteral("a;b|c&d*`e`.apk") << false;
    // A relative location would let a name like "-d.apk" pass for an option of adb.
    QTest::newRow("relative name with a dash") << QStringLiteral("rel") << QStringLiteral("-t.apk") << true;
}

void TestApkInstaller::oddPathsReachAdbAsOneArgument() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, relative);
    Phone phone;
    QVERIFY(QDir().mkpath(phone.files() + QLatin1Char('/') + folder));
    const QString path = phone.file(folder + QLatin1Char('/') + name);
    // The working folder belongs to the whole process. It is kept here and put back right after
    // the install, before the first check that could return early, so that later tests do not
    // start in a folder of this one.
    const QString previous = QDir::currentPath();
    QUrl url = QUrl::fromLocalFile(path);
    if (relative) {
        QVERIFY(QDir::setCurrent(phone.files() + QLatin1Char('/') + folder));
        // This URL holds the bare name, "-t.apk". The expected call below still has the full path,
        // so the installer has to resolve the name against the working folder before it calls adb.
        url = QUrl::fromLocalFile(name);
    }

    ApkInstaller apps;
    await(apps.install({url}, kSerial));
    QDir::setCurrent(previous);

    // value(0) gives an empty list when there was no call, so the comparison fails with a message
    // instead of reading past the end.
    QCOMPARE(phone.calls().value(0), installCall(path));
    // The stand-in found the file at exactly that path.
    QCOMPARE(logLines(apps).mid(0, 3),
             (QStringList{QStringLiteral("Installing ") + name + QStringLiteral("..."),
                          QStringLiteral("Performing Streamed Install"), QStringLiteral("Success")}));
}

void TestApkInstaller::installWithoutAdb() {
    Phone phone(false);
    ApkInstaller apps;
    await(apps.install({QUrl::fromLocalFile(phone.file(QStringLiteral("a.apk"))),
                        QUrl::fromLocalFile(phone.file(QStringLiteral("b.apk")))},
                       kSerial));
    // The missing adb is reported for both files, so the first failure does not end the queue. The
    // closing list refresh runs as well and leaves its own note.
    QCOMPARE(logLines(apps), (QStringList{QStringLiteral("Installing a.apk..."), kNoAdb,
                                          QStringLiteral("Installing b.apk..."), kNoAdb}));
    QCOMPARE(apps.packagesNote(), std::optional<QString>(QStringLiteral("Could not list apps: ") + kNoAdb));
    QVERIFY(!apps.busy());
}

// Three calls, two phones: the second call for a phone joins its queue. A phone runs one
// install at a time and lists its apps once, after the last; the other phone's install
// runs meanwhile (the first file waits until it has begun). Busy lasts until the end.
void TestApkInstaller::installsQueueOnePerPhone() {
    const QString other = TestSupport::emulatorSerial(3);
    Phone phone;
    const QString a1 = phone.file(QStringLiteral("a1.apk")), a2 = phone.file(QStringLiteral("a2.apk"));
    const QString a3 = phone.file(QStringLiteral("a3.apk")), b1 = phone.file(QStringLiteral("b1.apk"));
    // The script holds a1 back until the file "began-b1.apk" exists, for at most 30 seconds. So a1
    // cannot finish early: the other phone's install has to start while a1 is still under way, and
    // the overlap does not depend on luck with timing.
    phone.answer(QStringLiteral("hold-a1.apk"), "began-b1.apk");
    ApkInstaller apps;
    BusyWatch watch(apps);
    int ended = 0;
    // Counts how often the end of installs is announced, to compare it with the number of phones
    // further down.
    QObject::connect(&apps, &ApkInstaller::installsEnded, &apps, [&] { ++ended; });

    QCoro::Task<> first = apps.install({QUrl::fromLocalFile(a1), QUrl::fromLocalFile(a2)}, kSerial);
    // A QCoro task starts running when it is called and returns at its first real wait, so the
    // queue can be checked before anything is awaited. The state names the file under way, a1, and
    // ends with the number of files: 2 now, and 3 once the second call has added a3.
    QCOMPARE(apps.installQueue(kSerial), (ApkInstaller::QueueState{a1, 0, 2}));
    QCoro::Task<> joined = apps.install({QUrl::fromLocalFile(a3)}, kSerial);
    QCOMPARE(apps.installQueue(kSerial), (ApkInstaller::QueueState{a1, 0, 3}));
    QCoro::Task<> elsewhere = apps.install({QUrl::fromLocalFile(b1)}, other);
    // The tasks are awaited one after the other, but they have been running side by side since
    // they were created. This order only decides when the test goes on.
    await(std::move(first));
    await(std::move(joined));
    await(std::move(elsewhere));

    // Each "end" comes before the next "begin", so this phone never had two installs at once. The
    // single "list" at the end shows that the two calls share one refresh.
    QCOMPARE(phone.events(kSerial),
             (QStringList{QStringLiteral("begin a1.apk"), QStringLiteral("end a1.apk"), QStringLiteral("begin a2.apk"),
                          QStringLiteral("end a2.apk"), QStringLiteral("begin a3.apk"), QStringLiteral("end a3.apk"),
                          QStringLiteral("list")}));
    QCOMPARE(phone.events(other),
             (QStringList{QStringLiteral("begin b1.apk"), QStringLiteral("end b1.apk"), QStringLiteral("list")}));
    QCOMPARE(watch.busyChanges, (QList<bool>{true, false}));
    // Two, not three: the signal comes once per phone's queue, and the call that joined a running
    // queue does not add one.
    QCOMPARE(ended, 2);
    QCOMPARE(apps.installQueue(kSerial), std::nullopt);
    // Each file's result follows its own installing line, or its name where the other
    // phone's lines came in between.
    const QStringList log = logLines(apps);
    for (const QString &name : {QStringLiteral("a1.apk"), QStringLiteral("a2.apk"), QStringLiteral("a3.apk"),
                                QStringLiteral("b1.apk")}) {
        // Looks up the result of one file. If the line after "Installing a1.apk..." is not adb's
        // first output line, another phone's entry came in between, and the result must stand
        // under a line "a1.apk:" further down. When neither is found, the position is -1 and the
        // check fails with the file's name.
        qsizetype at = log.indexOf(QStringLiteral("Installing %1...").arg(name));
        QVERIFY2(at >= 0, qPrintable(name));
        if (log.value(at + 1) != QLatin1String("Performing Streamed Install"))
            at = log.indexOf(name + QLatin1Char(':'), at);
        QVERIFY2(at >= 0, qPrintable(name));
        QCOMPARE(log.mid(at + 1, 2), (QStringList{QStringLiteral("Performing Streamed Install"), QStringLiteral("Success")}));
    }
    // As a1 cannot finish before b1 has begun, at least one result is parted from its installing
    // line and must carry its file name. Which of the two it is depends on which process ends
    // first, so either is accepted.
    QVERIFY(apps.output().contains(QStringLiteral("b1.apk:")) || apps.output().contains(QStringLiteral("a1.apk:")));
}

void TestApkInstaller::cancelDropsTheWaitingFiles() {
    Phone phone;
    const QString c1 = phone.file(QStringLiteral("c1.apk"));
    // The script waits for a file named "go", which the test creates later. If a check fails
    // before that, the script ends by itself after 30 seconds.
    phone.answer(QStringLiteral("hold-c1.apk"), "go");
    ApkInstaller apps;
    QCoro::Task<> task = apps.install({QUrl::fromLocalFile(c1), QUrl::fromLocalFile(phone.file(QStringLiteral("c2.apk"))),
                                       QUrl::fromLocalFile(phone.file(QStringLiteral("c3.apk")))},
                                      kSerial);
    // The cancel must arrive while c1 is being installed and not before adb has started; the
    // script leaves this marker just after it notes the beginning.
    QTRY_VERIFY_WITH_TIMEOUT(phone.exists(QStringLiteral("began-c1.apk")), 20000);
    apps.cancelInstalls(kSerial);
    // Checked right after the cancel: the count falls from 3 to 1, and c1 stays as the file under
    // way. An install that has begun is not broken off, so the installer also remains busy until
    // it ends.
    QCOMPARE(apps.installQueue(kSerial), (ApkInstaller::QueueState{c1, 0, 1}));
    QVERIFY(apps.output().endsWith(QStringLiteral("Cancelled: 2 files were not installed.")));
    QVERIFY(apps.busy());
    // The content does not matter; the script only looks whether the file exists.
    phone.answer(QStringLiteral("go"), "");
    await(std::move(task));
    // The events prove that c2 and c3 never reached adb. The list is still refreshed, because c1
    // was installed.
    QCOMPARE(phone.events(kSerial),
             (QStringList{QStringLiteral("begin c1.apk"), QStringLiteral("end c1.apk"), QStringLiteral("list")}));
    QVERIFY(apps.output().endsWith(QStringLiteral("Performing Streamed Install\nSuccess")));
    QVERIFY(!apps.busy());
    apps.cancelInstalls(kSerial);  // no queue: nothing happens
    QVERIFY(apps.output().endsWith(QStringLiteral("Success")));
}

void TestApkInstaller::failureStaysForItsQueueAndALaterSuccessClearsIt_data() {
    QTest::addColumn<QString>("later");
    QTest::newRow("install") << QStringLiteral("install");
    QTest::newRow("uninstall") << QStringLiteral("uninstall");
    QTest::newRow("screenshot") << QStringLiteral("screenshot");
}

void TestApkInstaller::failureStaysForItsQueueAndALaterSuccessClearsIt() {
    QFETCH(QString, later);
    Phone phone;
    phone.answer(QStringLiteral("uninstall.out"), "Success\n");
    phone.answer(QStringLiteral("screen"), wholePng(500));
    const QString broken = phone.file(QStringLiteral("broken.apk"));
    ApkInstaller apps;
    // The screenshot row needs a place to save to, since a screenshot without one is not completed
    // and so would not count as a success.
    apps.setSaveLocationChooser([&](const QString &) -> std::optional<QString> { return phone.files() + QStringLiteral("/s.png"); });
    // The success after it in the same drop leaves the failure in view.
    await(apps.install({QUrl::fromLocalFile(broken), QUrl::fromLocalFile(phone.file(QStringLiteral("ok.apk")))}, kSerial));
    // Must come before the two checks below, which read through the optional and would be invalid
    // without a value.
    QVERIFY(apps.lastFailure());
    QCOMPARE(apps.lastFailure()->file, broken);
    QCOMPARE(apps.lastFailure()->serial, kSerial);
    // Another phone's success is not this phone's.
    await(apps.install({QUrl::fromLocalFile(phone.file(QStringLiteral("elsewhere.apk")))}, TestSupport::emulatorSerial(3)));
    QVERIFY(apps.lastFailure());

    // The row's name selects the operation. Each of the three succeeds on the phone that had the
    // failure, and that is what has to clear it: neither a success on another phone nor one in the
    // same queue did so above.
    if (later == QLatin1String("install"))
        await(apps.install({QUrl::fromLocalFile(phone.file(QStringLiteral("ok2.apk")))}, kSerial));
    else if (later == QLatin1String("uninstall"))
        await(apps.uninstall(QStringLiteral("com.example.ok"), kSerial));
    else
        await(apps.screenshot(kSerial));
    QCOMPARE(apps.lastFailure(), std::nullopt);
}

void TestApkInstaller::packageList_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("hangs");
    QTest::addColumn<QStringList>("expectedPackages"); // for failures: the earlier list stays
    QTest::addColumn<QString>("expectedNote");         // empty: none

    const QStringList earlier{QStringLiteral("com.earlier")};
    const QStringList ab{QStringLiteral("com.a"), QStringLiteral("com.b")};
    // In the rows up to this pair's last use, com.b is printed first and com.a is expected first,
    // so they check the sorting along with the treatment of line ends.
    QTest::newRow("line feeds") << QByteArray("package:com.b\npackage:com.a\n") << 0 << false << ab
                                << QString();
    QTest::newRow("carriage returns")
        << QByteArray("package:com.b\r\npackage:com.a\r\n") << 0 << false << ab << QString();
    QTest::newRow("no final line break")
        << QByteArray("package:com.b\npackage:com.a") << 0 << false << ab << QString();
    // White space around a line is dropped before the prefix is looked for. The row with the name
    // " spaced out" shows the other half of the rule: what follows the prefix is kept as it is.
    QTest::newRow("spaces and tabs around")
        << QByteArray("   package:com.b  \n\t package:com.a\t\r\n") << 0 << false << ab << QString();
    // The name is whatever follows "package:", even if that is nothing. The empty name is kept and
    // sorts before "z".
    QTest::newRow("bare prefix gives an empty name")
        << QByteArray("package:\npackage:z\n") << 0 << false << QStringList{QString(), QStringLiteral("z")}
        << QString();
    QTest::newRow("name kept as it follows the prefix")
        << QByteArray("package: spaced out\n") << 0 << false << QStringList{QStringLiteral(" spaced out")}
        << QString();
    // Names are ordered by character code, not by the rules of a language: "Z" is 90 and "a" is
    // 97, so "Zed" comes before "a.app".
    QTest::newRow("upper case first")
        << QByteArray("package:b.app\npackage:Zed\npackage:a.app\npackage:Alpha\n") << 0 << false
        << QStringList{QStringLiteral("Alpha"), QStringLiteral("Zed"), QStringLiteral("a.app"),
                       QStringLiteral("b.app")}
        << QString();
    // The prefix must match whole and at the start of the line. "packages:com.x" has a letter
    // before the colon and "xpackage:com.y" starts too early, so neither gives a name.
    QTest::newRow("other lines left out")
        << QByteArray("WARNING: linker: something\npackages:com.x\nxpackage:com.y\npackage:com.a\n") << 0
        << false << QStringList{QStringLiteral("com.a")} << QString();
    // A status of 0 without a single package line counts as an answer, not as a failure: the list
    // becomes empty and the text adb printed becomes the note. With nothing but white space, the
    // note says instead that there are no apps.
    QTest::newRow("only other text") << QByteArray("\n  Error: could not access the Package Manager.  \n")
                                     << 0 << false << QStringList{}
                                     << QStringLiteral(
                                            "adb said: Error: could not access the Package Manager.");
    QTest::newRow("nothing") << QByteArray() << 0 << false << QStringList{}
                             << QStringLiteral("No apps installed by you yet.");
    QTest::newRow("only white space") << QByteArray(" \r\n\t\n") << 0 << false << QStringList{}
                                      << QStringLiteral("No apps installed by you yet.");
    QTest::newRow("adb fails") << QByteArray("error: device offline\n") << 1 << false << earlier
                               << QStringLiteral("Could not list apps: error: device offline");
    // The exit status outweighs the text: com.new is not taken into the list, although its line is
    // well formed, and the line is quoted as the reason.
    QTest::newRow("adb fails after listing") << QByteArray("package:com.new\n") << 1 << false << earlier
                                             << QStringLiteral("Could not list apps: package:com.new");
    QTest::newRow("adb fails silently")
        << QByteArray() << 255 << false << earlier << QStringLiteral("Could not list apps: ");
    // The script prints this text, flushes it and then sleeps 60 seconds, so the installer's own
    // time limit has to end the run. What arrived until then is still shown in the note.
    QTest::newRow("times out after 10 s") << QByteArray("partial answer\n") << 0 << true << earlier
                                          << QStringLiteral("Could not list apps: partial answer");
}

void TestApkInstaller::packageList() {
    QFETCH(QByteArray, listing);
    QFETCH(int, exitStatus);
    QFETCH(bool, hangs);
    QFETCH(QStringList, expectedPackages);
    QFETCH(QString, expectedNote);

    Phone phone;
    ApkInstaller apps;
    // A first listing that works, so that the failing rows can show that the earlier list of the
    // same phone stays in view.
    phone.answer(QStringLiteral("listing"), "package:com.earlier\n");
    await(apps.refreshPackages(kSerial));
    QCOMPARE(apps.packages(), QStringList{QStringLiteral("com.earlier")});

    phone.answer(QStringLiteral("listing"), listing);
    phone.answer(QStringLiteral("listing.exit"), QByteArray::number(exitStatus));
    if (hangs)
        phone.answer(QStringLiteral("listing.wait"), "");
    BusyWatch watch(apps);
    await(apps.refreshPackages(kSerial));

    QCOMPARE(apps.packages(), expectedPackages);
    // An empty string in the table stands for no note at all, so the installer must leave the
    // optional without a value rather than set it to empty text.
    QCOMPARE(apps.packagesNote(),
             expectedNote.isEmpty() ? std::nullopt : std::optional<QString>(expectedNote));
    QCOMPARE(phone.calls(), (QList<QStringList>{kListing, kListing}));
    // Refreshing the list is silent: nothing is written to the log, not even on failure, and the
    // installer is not shown as busy.
    QCOMPARE(apps.output(), QString());
    QCOMPARE(watch.busyChanges, QList<bool>{});
}

// A listing asked for earlier (another phone, before the picker changed) that comes back
// last must not replace the list of the phone asked for since.
// A listing that fails for another phone than the one listed before leaves no list of
// that earlier phone on screen.
void TestApkInstaller::failedListingOfAnotherPhoneClearsTheList() {
    Phone phone;
    ApkInstaller apps;
    phone.answer(QStringLiteral("listing"), "package:com.first.phone\n");
    await(apps.refreshPackages(kSerial));
    QCOMPARE(apps.packages(), QStringList{QStringLiteral("com.first.phone")});
    phone.answer(QStringLiteral("listing"), "error: device offline\n");
    phone.answer(QStringLiteral("listing.exit"), "1");
    // A different serial from the one listed above. In packageList() a failure for the same phone
    // keeps the list; here the names belong to another phone, so they have to go.
    await(apps.refreshPackages(TestSupport::emulatorSerial(2)));
    QCOMPARE(apps.packages(), QStringList{});
    QCOMPARE(apps.packagesNote(), QStringLiteral("Could not list apps: error: device offline"));
}

void TestApkInstaller::newerListingWins() {
    Phone phone;
    ApkInstaller apps;
    phone.answer(QStringLiteral("listing"), "package:com.first.phone\n");
    phone.answer(QStringLiteral("listing.wait"), "1");
    auto slow = apps.refreshPackages(kSerial);
    QTRY_COMPARE(phone.calls().size(), 1);
    QFile::remove(phone.ctl() + QStringLiteral("/listing.wait"));
    phone.answer(QStringLiteral("listing"), "package:com.second.phone\n");
    await(apps.refreshPackages(kSerial));
    QCOMPARE(apps.packages(), QStringList{QStringLiteral("com.second.phone")});
    // The first call is awaited last, and its late result has to be dropped. Both calls name the
    // same phone, so a comparison of serials could not tell them apart: the order in which the
    // listings were asked for has to decide.
    await(std::move(slow));
    QCOMPARE(apps.packages(), QStringList{QStringLiteral("com.second.phone")});
    QCOMPARE(apps.packagesNote(), std::nullopt);
}

void TestApkInstaller::uninstall_data() {
    QTest::addColumn<bool>("withAdb");
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("expectedLog");
    QTest::newRow("success") << true << QByteArray("Success\n") << 0 << QStringLiteral("Success");
    QTest::newRow("failure text") << true << QByteArray("  Failure [DELETE_FAILED_INTERNAL_ERROR]\n") << 1
                                  << QStringLiteral("Failure [DELETE_FAILED_INTERNAL_ERROR]");
    // Output that is empty after trimming is replaced by a fixed text, so the log still has a line
    // for the result. For installs the replacement is a different one, which names the exit
    // status.
    QTest::newRow("nothing printed") << true << QByteArray("\n") << 1 << QStringLiteral("(no output)");
    QTest::newRow("no adb") << false << QByteArray() << 0 << kNoAdb;
}

void TestApkInstaller::uninstall() {
    QFETCH(bool, withAdb);
    QFETCH(QByteArray, printed);
    QFETCH(int, exitStatus);
    QFETCH(QString, expectedLog);

    Phone phone(withAdb);
    phone.answer(QStringLiteral("uninstall.out"), printed);
    phone.answer(QStringLiteral("uninstall.exit"), QByteArray::number(exitStatus));
    phone.answer(QStringLiteral("listing"), "package:com.left\n");
    ApkInstaller apps;
    BusyWatch watch(apps);
    await(apps.uninstall(QStringLiteral("com.gone"), kSerial));

    QCOMPARE(logLines(apps), (QStringList{QStringLiteral("Uninstalling com.gone..."), expectedLog}));
    // Both the announcement and the result must be written before the installer goes idle; the
    // list is refreshed after that.
    QCOMPARE(watch.entriesWhileBusy.size(), 2);
    QCOMPARE(watch.busyChanges, (QList<bool>{true, false}));
    QVERIFY(!watch.busyAtListChange.contains(true));
    if (withAdb) {
        // The same two calls are expected in the failing rows, so the list is refreshed whether or
        // not the uninstall worked.
        QCOMPARE(phone.calls(),
                 (QList<QStringList>{{QStringLiteral("uninstall"), QStringLiteral("com.gone")}, kListing}));
        QCOMPARE(apps.packages(), QStringList{QStringLiteral("com.left")});
    } else {
        QCOMPARE(apps.packagesNote(),
                 std::optional<QString>(QStringLiteral("Could not list apps: ") + kNoAdb));
    }
}

void TestApkInstaller::screenshotRejected_data() {
    QTest::addColumn<bool>("withAdb");
    QTest::addColumn<QByteArray>("screen");
    QTest::addColumn<QByteArray>("errors");
    QTest::addColumn<QString>("expectedLog");

    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // Eight bytes are a signature without a picture, so they are refused and shown as if they were
    // adb's message. In that text the first byte, which is not valid UTF-8, becomes the
    // replacement character, and trimming removes the final line feed.
    QTest::newRow("signature alone, 8 bytes")
        << true << signature << QByteArray()
        << QStringLiteral("Screenshot failed: ") + QString::fromUtf8(signature).trimmed();
    QTest::newRow("not a PNG") << true << QByteArray("GIF89a-an-image") << QByteArray("\n")
                               << QStringLiteral("Screenshot failed: GIF89a-an-image");
    QTest::newRow("error text") << true << QByteArray()
                                << QStringLiteral("  error: device '%1' not found\n").arg(TestSupport::emulatorSerial(1)).toUtf8()
                                << QStringLiteral("Screenshot failed: error: device '%1' not found").arg(TestSupport::emulatorSerial(1));
    // Standard error is never a source for the picture: the same bytes that start a PNG are only
    // text there. The expected text is built from a second, identical pngBytes(64).
    QTest::newRow("PNG on standard error only")
        << true << QByteArray() << pngBytes(64)
        << QStringLiteral("Screenshot failed: ") + QString::fromUtf8(pngBytes(64)).trimmed();
    QTest::newRow("no adb") << false << QByteArray() << QByteArray()
                            << QStringLiteral("Screenshot failed: ") + kNoAdb;
    QTest::newRow("PNG without its end chunk")
        << true << pngBytes(4096) << QByteArray()
        << QStringLiteral("Screenshot failed: the picture from adb is incomplete (4096 bytes); nothing was saved.");
    // The status decides, although the picture is complete. The message gives the number of bytes
    // received, 2048 for the picture and 1 added after it, and leaves out what adb wrote to
    // standard error.
    QTest::newRow("whole PNG, but adb exits with status 1")
        << true << wholePng(2048) + QByteArray("\x01", 1) << QByteArray("error: closed\n")
        << QStringLiteral("Screenshot failed: The command exited with status 1. adb had sent 2049 bytes; nothing was saved.");
}

void TestApkInstaller::screenshotRejected() {
    QFETCH(bool, withAdb);
    QFETCH(QByteArray, screen);
    QFETCH(QByteArray, errors);
    QFETCH(QString, expectedLog);

    Phone phone(withAdb);
    phone.answer(QStringLiteral("screen"), screen);
    phone.answer(QStringLiteral("screen.err"), errors);
    // Only the row whose name contains "status 1" makes the script fail, so renaming that row
    // would silently turn this part of the test off.
    if (QByteArray(QTest::currentDataTag()).contains("status 1"))
        phone.answer(QStringLiteral("screen.exit"), "1");
    ApkInstaller apps;
    int asked = 0;
    apps.setSaveLocationChooser([&](const QString &) -> std::optional<QString> {
        ++asked;
        return phone.files() + QStringLiteral("/shot.png");
    });
    BusyWatch watch(apps);
    await(apps.screenshot(kSerial));

    QCOMPARE(apps.output(), expectedLog);
    // The user must not be asked for a place when there is nothing to save, so the chooser is not
    // called in any row, including the one with a complete picture and a failing adb.
    QCOMPARE(asked, 0);
    QVERIFY(!QFileInfo::exists(phone.files() + QStringLiteral("/shot.png")));
    QCOMPARE(watch.busyChanges, (QList<bool>{true, false}));
    QCOMPARE(watch.entriesWhileIdle, QStringList{expectedLog});
    if (withAdb)
        QCOMPARE(phone.calls(), (QList<QStringList>{{QStringLiteral("exec-out"), QStringLiteral("screencap"),
                                                     QStringLiteral("-p")}}));
}

void TestApkInstaller::screenshotSaved() {
    Phone phone;
    // Several megabytes of every byte value, line breaks and zero bytes included, between
    // the signature and the end chunk; adb also warns on standard error, which does not
    // count against a PNG.
    const QByteArray image = wholePng(6 * 1024 * 1024 + 3);
    phone.answer(QStringLiteral("screen"), image);
    phone.answer(QStringLiteral("screen.err"), "W/screencap: slow\n");
    // The target exists already with other contents, so the test also covers replacing a file.
    const QString target = phone.file(QStringLiteral("Phone shot ü.png"), "an older file");

    ApkInstaller apps;
    QStringList proposed;
    // Starts as true, so that the check below fails if the chooser is never called.
    bool busyWhileAsked = true;
    apps.setSaveLocationChooser([&](const QString &name) -> std::optional<QString> {
        proposed << name;
        // The installer has to be idle while the user chooses: the picture is already there, and
        // an open save panel must not block other work.
        busyWhileAsked = apps.busy();
        return target;
    });
    await(apps.screenshot(kSerial));

    QCOMPARE(proposed, QStringList{QStringLiteral("Android Screenshot.png")});
    QVERIFY(!busyWhileAsked);
    // The folder is named too: the save panel's choice is easily forgotten.
    QCOMPARE(apps.output(), QStringLiteral("Saved screenshot to Phone shot ü.png in %1.")
                                .arg(QDir::toNativeSeparators(phone.files())));
    const QByteArray saved = contents(target);
    QCOMPARE(saved.size(), image.size());
    QVERIFY(saved == image);
    // The target is the only file in the folder, so no temporary file was left next to it.
    QCOMPARE(QDir(phone.files()).entryList(QDir::Files), QStringList{QStringLiteral("Phone shot ü.png")});
}

// adb sends the first part of a picture and then hangs: the time-out ends the run, the
// save location is never asked for, an older file of that name stays as it was.
void TestApkInstaller::screenshotTimesOutAfterPartialPicture() {
    Phone phone;
    phone.answer(QStringLiteral("screen"), pngBytes(3000));
    phone.answer(QStringLiteral("screen.wait"), "");
    const QString target = phone.file(QStringLiteral("shot.png"), "an older file");
    ApkInstaller apps;
    // One second, while the script sleeps for 60 after it has flushed its 3000 bytes. The bytes
    // arrive and the run still does not end by itself, so only the time limit can produce the
    // expected message.
    apps.setScreenshotTimeout(1.0);
    int asked = 0;
    apps.setSaveLocationChooser([&](const QString &) -> std::optional<QString> {
        ++asked;
        return target;
    });
    await(apps.screenshot(kSerial));
    QCOMPARE(apps.output(), QStringLiteral("Screenshot failed: The command did not finish in time. adb had sent "
                                           "3000 bytes; nothing was saved."));
    QCOMPARE(asked, 0);
    QCOMPARE(contents(target), QByteArray("an older file"));
    QCOMPARE(QDir(phone.files()).entryList(QDir::Files), QStringList{QStringLiteral("shot.png")});
    QVERIFY(!apps.busy());
}

void TestApkInstaller::screenshotCancelled_data() {
    QTest::addColumn<bool>("withChooser");
    QTest::newRow("save panel cancelled") << true;
    // Without a chooser there is no place to save to, and the installer treats this like a
    // cancelled panel instead of as an error.
    QTest::newRow("no chooser") << false;
}

void TestApkInstaller::screenshotCancelled() {
    QFETCH(bool, withChooser);
    Phone phone;
    phone.answer(QStringLiteral("screen"), wholePng(1000));
    ApkInstaller apps;
    apps.log(QStringLiteral("earlier"));
    int asked = 0;
    if (withChooser)
        apps.setSaveLocationChooser([&](const QString &) -> std::optional<QString> {
            ++asked;
            return std::nullopt;
        });
    await(apps.screenshot(kSerial));
    QCOMPARE(asked, withChooser ? 1 : 0);
    // Cancelling is the user's own choice, so no line is added to the log: the entry from before
    // is still the only one.
    QCOMPARE(apps.output(), QStringLiteral("earlier"));
    QCOMPARE(QDir(phone.files()).entryList(QDir::Files), QStringList{});
    QVERIFY(!apps.busy());
}

void TestApkInstaller::screenshotWriteFails_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason"); // the system's own words for the error
    // Root ignores permission bits, so the writes fail for reasons that stop root too.
    QTest::newRow("folder is a regular file")
        << QStringLiteral("parent is a file") << QStringLiteral("Not a directory");
    QTest::newRow("folder does not exist")
        << QStringLiteral("missing folder") << QStringLiteral("No such file or directory");
    QTest::newRow("file size limit reached half-way")
        << QStringLiteral("size limit") << QStringLiteral("File too large");
}

void TestApkInstaller::screenshotWriteFails() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    Phone phone;
    const QByteArray image = wholePng(2 * 1024 * 1024);
    phone.answer(QStringLiteral("screen"), image);
    const QByteArray older("the picture that was there before");

    QString target;
    // The file "plain" is used as if it were a folder, which the system refuses with "Not a
    // directory". In the next case the folder is missing, and the installer must report that
    // instead of creating it.
    if (how == QLatin1String("parent is a file"))
        target = phone.file(QStringLiteral("plain")) + QStringLiteral("/shot.png");
    else if (how == QLatin1String("missing folder"))
        target = phone.files() + QStringLiteral("/no such folder/shot.png");
    else
        target = phone.file(QStringLiteral("shot.png"), older);
    // Taken before the save because the rows start differently: "plain" is there in the first,
    // nothing in the second, and "shot.png" in the third.
    const QStringList filesBefore = QDir(phone.files()).entryList(QDir::Files);

    ApkInstaller apps;
    rlimit previous{};
    const bool limitSize = how == QLatin1String("size limit");
    void (*previousHandler)(int) = SIG_DFL;
    apps.setSaveLocationChooser([&](const QString &) -> std::optional<QString> {
        // The limit is set inside the chooser because child processes inherit it. By now adb has
        // delivered the picture and ended, so the limit meets only the save that follows. The
        // picture has 2 MiB and the limit is 64 KiB, so writing stops part of the way through.
        if (limitSize) {
            // Writes beyond 64 KiB now fail with EFBIG instead of raising SIGXFSZ.
            previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &previous);
            // Only the soft limit is lowered. A process without special rights may raise it again
            // up to the hard limit, whereas a lowered hard limit could not be restored.
            rlimit small = previous;
            small.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        return target;
    });
    await(apps.screenshot(kSerial));
    // Limit and signal handler apply to the whole process, so they are put back before the checks,
    // which may return early, and before later tests write files of their own.
    if (limitSize) {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

    QCOMPARE(apps.output(), QStringLiteral("Could not save the screenshot: ") + reason);
    // Nothing half-written is left behind, and an existing file keeps its old contents.
    QCOMPARE(QDir(phone.files()).entryList(QDir::Files), filesBefore);
    if (limitSize)
        QCOMPARE(contents(target), older);
}

void TestApkInstaller::aRunningFakePhone() {
    FakeSdk fake(FakeSdk::Stage::Full);
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(QStringLiteral("Pixel")));
    const QString serial = TestSupport::emulatorSerial(0);
    auto emulatorJob = std::make_shared<RunningJob>();
    // The emulator runs until it is told to stop, so its task is kept and not awaited here. The
    // shared job is the handle through which the end of this test cancels it.
    QCoro::Task<ProcessResult> emulator = ToolRunner::run(
        fake.emulatorPath(),
        {QStringLiteral("-avd"), QStringLiteral("Pixel"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))},
        AndroidTools::environment(), std::nullopt, std::nullopt, emulatorJob);
    bool booted = false;
    // The phone is not usable as soon as its process starts. The property sys.boot_completed reads
    // "1" once Android has started; until then the query may fail or print something else, so it
    // is repeated up to 100 times.
    for (int i = 0; i < 100 && !booted; ++i) {
        const ProcessResult r = await(AndroidTools::runADB(
            {QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("sys.boot_completed")},
            serial, 10.0));
        booted = r.succeeded() && r.text.trimmed() == QLatin1String("1");
        if (!booted)
            spin(100);
    }
    QVERIFY(booted);

    ApkInstaller apps;
    const QString good = fake.writeApk(QStringLiteral("My App ü.apk"), QStringLiteral("com.example.myapp"));
    const QString broken =
        fake.writeApk(QStringLiteral("Broken.APK"), QStringLiteral("com.example.broken"),
                      QStringLiteral("INSTALL_FAILED_OLDER_SDK: Requires newer sdk version"));
    QVERIFY(!good.isEmpty() && !broken.isEmpty());
    // The text file between the two APKs has to be filtered out by its ending before adb is
    // involved.
    await(apps.install({QUrl::fromLocalFile(good),
                        QUrl::fromLocalFile(fake.root() + QStringLiteral("/readme.txt")),
                        QUrl::fromLocalFile(broken)},
                       serial));
    const QStringList log = logLines(apps);
    QCOMPARE(log.value(0), QStringLiteral("Installing My App ü.apk..."));
    QVERIFY(log.contains(QStringLiteral("Success")));
    QVERIFY(log.contains(QStringLiteral("Installing Broken.APK...")));
    QVERIFY2(apps.output().contains(QStringLiteral("Failure [INSTALL_FAILED_OLDER_SDK")),
             qPrintable(apps.output()));
    // The fake phone's own record is asked here, not the installer's, so a log that reports
    // success without an installed app would be noticed.
    QVERIFY(fake.installedApps(QStringLiteral("Pixel")).contains(QStringLiteral("com.example.myapp")));
    QVERIFY(!fake.installedApps(QStringLiteral("Pixel")).contains(QStringLiteral("com.example.broken")));
    QCOMPARE(apps.packages(), QStringList{QStringLiteral("com.example.myapp")});
    QCOMPARE(apps.packagesNote(), std::nullopt);

    await(apps.uninstall(QStringLiteral("com.example.myapp"), serial));
    // The size of the earlier log marks where the uninstall's lines begin.
    QCOMPARE(logLines(apps).mid(log.size()),
             (QStringList{QStringLiteral("Uninstalling com.example.myapp..."), QStringLiteral("Success")}));
    QCOMPARE(apps.packages(), QStringList{});
    QCOMPARE(apps.packagesNote(), std::optional<QString>(QStringLiteral("No apps installed by you yet.")));

    // The saved picture is exactly what the phone sends.
    const QString target = fake.root() + QStringLiteral("/shot.png");
    apps.setSaveLocationChooser([&](const QString &) -> std::optional<QString> { return target; });
    await(apps.screenshot(serial));
    QVERIFY2(apps.output().endsWith(QStringLiteral("\nSaved screenshot to shot.png in %1.")
                                        .arg(QDir::toNativeSeparators(fake.root()))),
             qPrintable(apps.output()));
    // Takes a second picture directly through adb and compares the raw standard output, byte for
    // byte, with the saved file. The comparison depends on the fake phone sending the same picture
    // both times.
    const ProcessResult again = await(AndroidTools::runADB(
        {QStringLiteral("exec-out"), QStringLiteral("screencap"), QStringLiteral("-p")}, serial, 30.0));
    QVERIFY(again.stdoutData.startsWith("\x89PNG\r\n\x1a\n"));
    QVERIFY(contents(target) == again.stdoutData);

    // A serial where no phone runs.
    const QString absent = TestSupport::emulatorSerial(1);
    await(apps.screenshot(absent));
    QCOMPARE(logLines(apps).last(),
             QStringLiteral("Screenshot failed: error: device '%1' not found").arg(absent));
    await(apps.refreshPackages(absent));
    QCOMPARE(apps.packagesNote(), std::optional<QString>(QStringLiteral(
                                      "Could not list apps: error: device '%1' not found").arg(absent)));

    // Cancelling only asks the process to stop; awaiting its task makes sure that it has ended
    // before the fake SDK goes out of scope. The result must say that it was cancelled, which
    // tells this from an emulator that ended by itself.
    emulatorJob->cancel();
    const ProcessResult ended = await(std::move(emulator));
    QVERIFY(ended.cancelled);
    QVERIFY(!fake.emulatorRunning(TestSupport::emulatorPort(0)));
}

void TestApkInstaller::failureCodesOfARealPhone_data() {
    QTest::addColumn<QString>("failure");  // the fake APK's fail= line; empty: none
    QTest::addColumn<QString>("phoneState"); // "booted", "offline" or "absent"
    QTest::addColumn<QString>("rawLine");  // what the log keeps as adb said it
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("packageName");
    QTest::addColumn<InstallNextStep>("step");

    using S = InstallNextStep;
    // The package name is read from adb's text here, because the next step, uninstalling and
    // installing again, needs to know which app to remove.
    QTest::newRow("another signing key")
        << "INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.keyed signatures do not match previously installed version; ignoring!"
        << "booted" << "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.keyed"
        << "App.apk could not be installed: the phone already has this app signed with another key. Uninstall it first (its data on the phone is lost)."
        << "com.example.keyed" << S::UninstallAndInstall;
    // The same next step as for another signing key, but adb's text names no package, so the name
    // is expected to be empty.
    QTest::newRow("downgrade")
        << "INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 2217 is older than current 196510"
        << "booted" << "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected"
        << "App.apk is an older version than the one on the phone. Uninstall the newer one first (its data on the phone is lost)."
        << "" << S::UninstallAndInstall;
    // The sentence is built from the two numbers after "sdk version" and "current version is", 34
    // and 30, and adds the Android releases they belong to, 14 and 11. The text holds a "#0"
    // before them, so taking the first number after a "#" would give a wrong level.
    QTest::newRow("older SDK")
        << "INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: /data/app/vmdl1814426092.tmp/base.apk (at Binary XML file line #0): Requires newer sdk version #34 (current version is #30)"
        << "booted" << "Failure [INSTALL_FAILED_OLDER_SDK: Failed parse"
        << "App.apk needs Android 14 (API level 34) or newer; this phone has Android 11 (API level 30). Create a phone with a newer Android version."
        << "" << S::None;
    QTest::newRow("no matching ABIs")
        << "INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113"
        << "booted" << "Failure [INSTALL_FAILED_NO_MATCHING_ABIS"
        << "App.apk has no native code for this phone's processor (it was built for other processors)."
        << "" << S::None;
    // "Package couldn't" must not be read as the name of a package, and the app named later in the
    // text is not reported either.
    QTest::newRow("phone storage full")
        << "INSTALL_FAILED_INSUFFICIENT_STORAGE: Package couldn't be installed in /data/app/com.yourcompany.flavors-1: Creating application package com.yourcompany.flavors failed"
        << "booted" << "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE"
        << "The phone has not enough free storage for App.apk. Uninstall apps from it or wipe its data."
        << "" << S::None;
    QTest::newRow("not signed")
        << "INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates from /data/app/vmdl425632899.tmp/base.apk: Attempt to get length of null array"
        << "booted" << "Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES"
        << "App.apk is not signed, and Android installs only signed apps." << "" << S::None;
    QTest::newRow("not an APK")
        << "INSTALL_PARSE_FAILED_NOT_APK: Failed to parse /data/app/vmdl783844776.tmp/base.apk: Failed to load asset path /data/app/vmdl783844776.tmp/base.apk"
        << "booted" << "Failure [INSTALL_PARSE_FAILED_NOT_APK"
        << "App.apk is not a valid Android app: the file is damaged or not an APK." << "" << S::None;
    QTest::newRow("invalid APK")
        << "INSTALL_FAILED_INVALID_APK: Failed to extract the package name"
        << "booted" << "Failure [INSTALL_FAILED_INVALID_APK"
        << "App.apk is not a valid Android app: the file is damaged or not an APK." << "" << S::None;
    QTest::newRow("test-only app")
        << "INSTALL_FAILED_TEST_ONLY: installPackageLI" << "booted" << "Failure [INSTALL_FAILED_TEST_ONLY"
        << "App.apk is marked as a test-only app and needs permission to be installed as one." << "" << S::InstallAsTestApp;
    QTest::newRow("already installed")
        << "INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install com.example.app without first uninstalling."
        << "booted" << "Failure [INSTALL_FAILED_ALREADY_EXISTS"
        << "App.apk is already installed on the phone." << "" << S::ReplaceExisting;
    // This row and the next have no failure line in the APK: the state of the phone makes the
    // install fail. An offline phone may come back, so waiting and trying again is offered; for a
    // phone that is gone there is no next step.
    QTest::newRow("phone offline") << "" << "offline" << "adb: device offline"
        << "The phone is not ready yet (adb sees it offline). Try again once it is running." << "" << S::WaitAndRetry;
    QTest::newRow("phone gone") << "" << "absent"
        << QStringLiteral("error: device '%1' not found").arg(TestSupport::emulatorSerial(0))
        << QStringLiteral("The phone %1 is no longer running.").arg(TestSupport::emulatorSerial(0)) << "" << S::None;
}

// The fake adb's own failure lines, from a phone the fake emulator really runs: the raw
// text is logged as adb said it and the plain words follow it.
void TestApkInstaller::failureCodesOfARealPhone() {
    QFETCH(QString, failure);
    QFETCH(QString, phoneState);
    QFETCH(QString, rawLine);
    QFETCH(QString, sentence);
    QFETCH(QString, packageName);
    QFETCH(InstallNextStep, step);

    FakeSdk fake(FakeSdk::Stage::Full);
    QVERIFY(fake.isValid());
    QVERIFY(fake.createPhone(QStringLiteral("Pixel")));
    fake.setBootDelay(0.2);
    // A long delay, so that the phone is still offline when the install runs; the loop below
    // confirms the state first.
    if (phoneState == QLatin1String("offline"))
        fake.setPhoneSwitch(QStringLiteral("Pixel"), QStringLiteral("offline-delay"), QStringLiteral("60"));
    const QString serial = TestSupport::emulatorSerial(0);
    auto emulatorJob = std::make_shared<RunningJob>();
    // An optional, because no emulator is started for the "absent" rows; the guard below must then
    // have nothing to stop.
    std::optional<QCoro::Task<ProcessResult>> emulator;
    // A failed check returns early: the phone still goes down before the fake SDK does.
    const auto stopPhone = qScopeGuard([&] {
        if (emulator) {
            emulatorJob->cancel();
            await(std::move(*emulator));
        }
    });
    if (phoneState != QLatin1String("absent")) {
        emulator.emplace(ToolRunner::run(
            fake.emulatorPath(),
            {QStringLiteral("-avd"), QStringLiteral("Pixel"), QStringLiteral("-port"), QString::number(TestSupport::emulatorPort(0))},
            AndroidTools::environment(), std::nullopt, std::nullopt, emulatorJob));
        // An offline phone cannot answer a shell command, so for that state the device list is
        // searched for the serial, a tab and "offline".
        const QStringList probe = phoneState == QLatin1String("offline")
                                      ? QStringList{QStringLiteral("devices")}
                                      : QStringList{QStringLiteral("shell"), QStringLiteral("getprop"),
                                                    QStringLiteral("sys.boot_completed")};
        bool ready = false;
        for (int i = 0; i < 100 && !ready; ++i) {
            const ProcessResult r = await(AndroidTools::runADB(probe, serial, 10.0));
            ready = phoneState == QLatin1String("offline") ? r.text.contains((serial + QStringLiteral("\toffline")))
                                                         : r.succeeded() && r.text.trimmed() == QLatin1String("1");
            if (!ready)
                spin(50);
        }
        QVERIFY(ready);
    }

    const QString apk = fake.writeApk(QStringLiteral("App.apk"), QStringLiteral("com.example.app"), failure);
    QVERIFY(!apk.isEmpty());
    ApkInstaller apps;
    await(apps.install({QUrl::fromLocalFile(apk)}, serial));
    QVERIFY2(apps.output().contains(rawLine), qPrintable(apps.output()));
    const QStringList log = logLines(apps);
    qsizetype raw = -1;
    for (qsizetype i = 0; i < log.size() && raw < 0; ++i)
        raw = log[i].contains(rawLine) ? i : -1;
    // The raw line must not be the first in the log, since the installing line comes before it,
    // and the plain sentence must follow it directly. If the raw line was not found, the position
    // is still -1 and the check fails with the whole log as its message.
    QVERIFY2(raw > 0 && log.value(raw + 1) == sentence, qPrintable(apps.output()));
    QVERIFY(apps.lastFailure().has_value());
    QCOMPARE(apps.lastFailure()->sentence, sentence);
    QCOMPARE(apps.lastFailure()->file, apk);
    QCOMPARE(apps.lastFailure()->failure.packageName, packageName);
    QCOMPARE(apps.lastFailure()->failure.nextStep(), step);
    QVERIFY(!fake.installedApps(QStringLiteral("Pixel")).contains(QStringLiteral("com.example.app")));

    // A later install that works clears the failure.
    if (phoneState == QLatin1String("booted")) {
        const QString good = fake.writeApk(QStringLiteral("Good.apk"), QStringLiteral("com.example.good"));
        await(apps.install({QUrl::fromLocalFile(good)}, serial));
        QCOMPARE(apps.lastFailure(), std::nullopt);
    }
}

void TestApkInstaller::uninstallAndInstall() {
    Phone phone;
    phone.answer(QStringLiteral("uninstall.out"), "Success\n");
    phone.answer(QStringLiteral("listing"), "package:com.example.keyed\n");
    // The script refuses a file with this name until an uninstall has ended with status 0 and left
    // its "removed" marker. The first install therefore fails and the one after the uninstall
    // works, with the same file.
    const QString apk = phone.file(QStringLiteral("signed-elsewhere.apk"));
    ApkInstaller apps;
    await(apps.install({QUrl::fromLocalFile(apk)}, kSerial));
    QVERIFY(apps.lastFailure().has_value());
    QCOMPARE(apps.lastFailure()->failure.kind, InstallFailureKind::UpdateIncompatible);
    QCOMPARE(apps.lastFailure()->failure.packageName, QStringLiteral("com.example.keyed"));
    // Marks where the log of the first attempt ends, so that only the lines of the combined
    // operation are compared below.
    const qsizetype before = logLines(apps).size();

    await(apps.uninstallAndInstall(apps.lastFailure()->failure.packageName, apps.lastFailure()->file, kSerial));
    // The second half is an uninstall, an install and one listing. There is no listing between the
    // two steps: the pair counts as one operation, and the list is refreshed once at its end.
    QCOMPARE(phone.calls(), (QList<QStringList>{installCall(apk), kListing,
                                                {QStringLiteral("uninstall"), QStringLiteral("com.example.keyed")},
                                                installCall(apk), kListing}));
    QCOMPARE(logLines(apps).mid(before),
             (QStringList{QStringLiteral("Uninstalling com.example.keyed..."), QStringLiteral("Success"),
                          QStringLiteral("Installing signed-elsewhere.apk..."),
                          QStringLiteral("Performing Streamed Install"), QStringLiteral("Success")}));
    QCOMPARE(apps.lastFailure(), std::nullopt);
    QCOMPARE(apps.packages(), QStringList{QStringLiteral("com.example.keyed")});
    QVERIFY(!apps.busy());
}

// Old phones end an uninstall with 0 and say "Failure" on standard output: nothing is
// installed over an app that is still there.
void TestApkInstaller::uninstallAndInstallStopsWhenTheUninstallFails() {
    Phone phone;
    phone.answer(QStringLiteral("uninstall.out"), "Failure [DELETE_FAILED_INTERNAL_ERROR]\n");
    phone.answer(QStringLiteral("uninstall.exit"), "1");
    const QString apk = phone.file(QStringLiteral("signed-elsewhere.apk"));
    ApkInstaller apps;
    await(apps.uninstallAndInstall(QStringLiteral("com.example.keyed"), apk, kSerial));
    // No install call may follow the failed uninstall. The list is refreshed all the same, so that
    // it shows what is on the phone now.
    QCOMPARE(phone.calls(), (QList<QStringList>{{QStringLiteral("uninstall"), QStringLiteral("com.example.keyed")},
                                                kListing}));
    // adb's failure text is the last line, so not even an installing line was written for the
    // second step.
    QCOMPARE(logLines(apps).last(), QStringLiteral("Failure [DELETE_FAILED_INTERNAL_ERROR]"));
    QVERIFY(!apps.busy());
}

// Provides main() with a QCoreApplication, so the tests run without a display while processes and
// signals still have an event loop to work with.
QTEST_GUILESS_MAIN(TestApkInstaller)
#include "tst_apkinstaller.moc"
