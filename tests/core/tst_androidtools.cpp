// Tool locations, the SDK folder choice, the Java runtime choice, the child environment
// and runADB, each against a layout built inside a temporary folder: the fixed places
// (/opt/homebrew, /Library/Java) are moved under it with FixedRootGuard.

#include "TestSupport.h"

#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

using TestSupport::EnvGuard;

char *toString(const std::optional<QString> &p) {
    return p ? QTest::toString(*p) : qstrdup("nothing");
}

namespace {

const QString kHomebrewShare = QStringLiteral("/opt/homebrew/share/android-commandlinetools/cmdline-tools/latest/bin");
const QString kJdk17 = QStringLiteral("/opt/homebrew/opt/openjdk@17/libexec/openjdk.jdk/Contents/Home");
const QString kJdk21 = QStringLiteral("/opt/homebrew/opt/openjdk@21/libexec/openjdk.jdk/Contents/Home");
const QString kJdk = QStringLiteral("/opt/homebrew/opt/openjdk/libexec/openjdk.jdk/Contents/Home");
const QString kVms = QStringLiteral("/Library/Java/JavaVirtualMachines");

QString vm(const char *name) {
    return kVms + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/Contents/Home");
}

// Prints each argument on a line of its own.
const QString kEchoArguments = QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");

} // namespace

class TestAndroidTools final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void candidateLists_data();
    void candidateLists();

    void sdkRoot_data();
    void sdkRoot();
    void relativeSdkRoot_data();
    void relativeSdkRoot();
    void ensureSdkFolderMakesTheDefaultOnly();

    void tools_data();
    void tools();

    void toolsKind_data();
    void toolsKind();

    void firstExecutable_data();
    void firstExecutable();

    void javaHome_data();
    void javaHome();
    void javaHomeCandidatesListTheRuntimesFolder();
    void homebrewPrefix_data();
    void homebrewPrefix();

    void environmentHasExactlyItsKeys_data();
    void environmentHasExactlyItsKeys();
    void environmentHomeWithoutHomeVariable_data();
    void environmentHomeWithoutHomeVariable();
    void childSeesExactlyTheEnvironment();

    void runAdbPassesArguments_data();
    void runAdbPassesArguments();
    void runAdbAppliesTheTimeOut();
    void runAdbWithoutAdb();

private:
    QString path(const QString &relative) const { return m_dir->path() + QLatin1Char('/') + relative; }
    // A place under the moved fixed root, e.g. fixed("/opt/homebrew/bin/brew").
    QString fixed(const QString &absolute) const { return m_root + absolute; }
    QString defaultSdk() const { return m_data + QStringLiteral("/Velmora/sdk"); }
    void setEnv(const char *name, const QString &value) { m_env.push_back(std::make_unique<EnvGuard>(name, value)); }
    static QString makeExecutable(const QString &file, const QString &body = QStringLiteral("#!/bin/sh\nexit 0\n")) {
        return TestSupport::writeScript(QFileInfo(file).absolutePath(), QFileInfo(file).fileName(), body);
    }
    static QString makePlainFile(const QString &file) {
        return TestSupport::writeScript(QFileInfo(file).absolutePath(), QFileInfo(file).fileName(),
                                        QStringLiteral("#!/bin/sh\nexit 0\n"), false);
    }
    // Java runtime homes under the fixed root: usable, with a java that may not be run,
    // and with a java that is a folder.
    void layOutRuntimes(const QStringList &usable, const QStringList &plain = {}, const QStringList &folders = {}) {
        for (const QString &home : usable)
            makeExecutable(fixed(home) + QStringLiteral("/bin/java"));
        for (const QString &home : plain)
            makePlainFile(fixed(home) + QStringLiteral("/bin/java"));
        for (const QString &home : folders)
            QVERIFY(QDir().mkpath(fixed(home) + QStringLiteral("/bin/java")));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<EnvGuard>> m_env;
    std::unique_ptr<TestSupport::FixedRootGuard> m_rootGuard;
    QString m_root;
    QString m_home;
    QString m_data;
    QString m_tmp;
};

void TestAndroidTools::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = path(QStringLiteral("root"));
    m_home = path(QStringLiteral("home"));
    m_data = path(QStringLiteral("data"));
    m_tmp = path(QStringLiteral("tmp"));
    for (const QString &d : {m_root, m_home, m_data, m_tmp})
        QVERIFY(QDir().mkpath(d));
    setEnv("HOME", m_home);
    setEnv("XDG_DATA_HOME", m_data);
    setEnv("TMPDIR", m_tmp);
    setEnv("ANDROID_HOME", QString());
    setEnv("ANDROID_SDK_ROOT", QString());
    m_rootGuard = std::make_unique<TestSupport::FixedRootGuard>(m_root);
}

void TestAndroidTools::cleanup() {
    m_rootGuard.reset();
    while (!m_env.empty())
        m_env.pop_back();
    m_dir.reset();
}

void TestAndroidTools::candidateLists_data() {
    QTest::addColumn<QString>("rootGiven");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("the machine's own places") << QString() << QString();
    QTest::newRow("moved places") << QStringLiteral("/moved/root") << QStringLiteral("/moved/root");
    QTest::newRow("moved places, trailing slash") << QStringLiteral("/moved/root//") << QStringLiteral("/moved/root");
    QTest::newRow("the real root written out") << QStringLiteral("/") << QString();
}

// Only strings are built here; under /opt and /usr/local only brew itself is looked for.
void TestAndroidTools::candidateLists() {
    QFETCH(QString, rootGiven);
    QFETCH(QString, prefix);
    TestSupport::FixedRootGuard guard(rootGiven);
    QCOMPARE(AndroidTools::fixedRoot(), prefix);
    const QString sdk = QStringLiteral("/Users/me/sdk");
    QCOMPARE(AndroidTools::sdkManagerCandidates(sdk),
             (QStringList{sdk + "/cmdline-tools/latest/bin/sdkmanager",
                          prefix + "/opt/homebrew/share/android-commandlinetools/cmdline-tools/latest/bin/sdkmanager",
                          prefix + "/opt/homebrew/bin/sdkmanager"}));
    QCOMPARE(AndroidTools::avdManagerCandidates(sdk),
             (QStringList{sdk + "/cmdline-tools/latest/bin/avdmanager",
                          prefix + "/opt/homebrew/share/android-commandlinetools/cmdline-tools/latest/bin/avdmanager",
                          prefix + "/opt/homebrew/bin/avdmanager"}));
    QCOMPARE(AndroidTools::adbCandidates(sdk), (QStringList{sdk + "/platform-tools/adb", prefix + "/opt/homebrew/bin/adb"}));
    QCOMPARE(AndroidTools::emulatorCandidates(sdk), QStringList{sdk + "/emulator/emulator"});
    QCOMPARE(AndroidTools::brewCandidates(), (QStringList{prefix + "/opt/homebrew/bin/brew", prefix + "/usr/local/bin/brew"}));
}

void TestAndroidTools::sdkRoot_data() {
    // Each variable names a layout: unset, empty, bare (an empty folder), missing (no
    // folder), emulator, sdkmanager (only the command line tools), plain (an sdkmanager
    // that may not be run), emulatorFolder (emulator/emulator is a folder); a trailing
    // "/" is written after the path.
    QTest::addColumn<QString>("androidHome");
    QTest::addColumn<QString>("androidSdkRoot");
    QTest::addColumn<QString>("winner");  // ANDROID_HOME, ANDROID_SDK_ROOT or default
    QTest::newRow("neither set") << "unset" << "unset" << "default";
    QTest::newRow("both empty") << "empty" << "empty" << "default";
    QTest::newRow("home with the emulator") << "emulator" << "unset" << "ANDROID_HOME";
    QTest::newRow("home with only sdkmanager") << "sdkmanager" << "unset" << "ANDROID_HOME";
    QTest::newRow("home bare, sdk root valid") << "bare" << "emulator" << "ANDROID_SDK_ROOT";
    QTest::newRow("home missing, sdk root valid") << "missing" << "sdkmanager" << "ANDROID_SDK_ROOT";
    QTest::newRow("home empty, sdk root valid") << "empty" << "sdkmanager" << "ANDROID_SDK_ROOT";
    QTest::newRow("both valid") << "sdkmanager" << "emulator" << "ANDROID_HOME";
    QTest::newRow("sdkmanager not executable") << "plain" << "unset" << "default";
    QTest::newRow("emulator is a folder") << "emulatorFolder" << "bare" << "default";
    QTest::newRow("home with trailing slash") << "emulator/" << "unset" << "ANDROID_HOME";
    QTest::newRow("sdk root with trailing slashes") << "bare" << "sdkmanager//" << "ANDROID_SDK_ROOT";
}

void TestAndroidTools::sdkRoot() {
    QFETCH(QString, androidHome);
    QFETCH(QString, androidSdkRoot);
    QFETCH(QString, winner);
    auto layOut = [&](const char *name, QString kind) {
        const QString folder = path(QLatin1String(name));
        QString slashes;
        while (kind.endsWith(QLatin1Char('/'))) {
            kind.chop(1);
            slashes += QLatin1Char('/');
        }
        if (kind == QLatin1String("unset"))
            return setEnv(name, QString());
        if (kind == QLatin1String("empty"))
            return setEnv(name, QStringLiteral(""));
        if (kind != QLatin1String("missing"))
            QVERIFY(QDir().mkpath(folder));
        if (kind == QLatin1String("emulator"))
            makeExecutable(folder + "/emulator/emulator");
        else if (kind == QLatin1String("sdkmanager"))
            makeExecutable(folder + "/cmdline-tools/latest/bin/sdkmanager");
        else if (kind == QLatin1String("plain"))
            makePlainFile(folder + "/cmdline-tools/latest/bin/sdkmanager");
        else if (kind == QLatin1String("emulatorFolder"))
            QVERIFY(QDir().mkpath(folder + "/emulator/emulator"));
        setEnv(name, folder + slashes);
    };
    layOut("ANDROID_HOME", androidHome);
    layOut("ANDROID_SDK_ROOT", androidSdkRoot);

    QCOMPARE(AndroidTools::appSupportDir(), m_data + "/Velmora");
    const QString expected = winner == QLatin1String("default") ? defaultSdk() : path(winner);
    QCOMPARE(AndroidTools::sdkRoot(), expected);
    if (winner == QLatin1String("default"))
        QVERIFY(!QFileInfo::exists(defaultSdk()));
}

// A relative variable is read against the working folder and comes back absolute, so the
// runs that refuse relative paths take it; ".." after a link follows the link.
void TestAndroidTools::relativeSdkRoot_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain name") << QByteArray("ANDROID_HOME") << QStringLiteral("sdk");
    QTest::newRow("dot slash, sdk root") << QByteArray("ANDROID_SDK_ROOT") << QStringLiteral("./sdk/");
    QTest::newRow("dot dot after a link") << QByteArray("ANDROID_HOME") << QStringLiteral("link/../sdk");
}

void TestAndroidTools::relativeSdkRoot() {
    QFETCH(QByteArray, variable);
    QFETCH(QString, value);
    // work/link -> real/deep; the SDK is real/sdk for the link row, work/sdk for the others.
    const QString work = path(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work) && QDir().mkpath(path(QStringLiteral("real/deep"))));
    QVERIFY(QFile::link(path(QStringLiteral("real/deep")), work + QStringLiteral("/link")));
    const bool viaLink = value.startsWith(QLatin1String("link"));
    const QString sdk = viaLink ? path(QStringLiteral("real/sdk")) : work + QStringLiteral("/sdk");
    makeExecutable(sdk + QStringLiteral("/emulator/emulator"));
    if (viaLink)  // the text alone would name this one
        makeExecutable(work + QStringLiteral("/sdk/emulator/emulator"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work));
    setEnv(variable.constData(), value);
    const QString root = AndroidTools::sdkRoot();
    QDir::setCurrent(before);
    QCOMPARE(root, QFileInfo(sdk).canonicalFilePath());
    QVERIFY(QDir::isAbsolutePath(root));
}

void TestAndroidTools::ensureSdkFolderMakesTheDefaultOnly() {
    const QString other = path(QStringLiteral("other-sdk"));
    makeExecutable(other + "/emulator/emulator");
    setEnv("ANDROID_HOME", other);
    QCOMPARE(AndroidTools::sdkRoot(), other);
    AndroidTools::ensureSDKFolder();
    QVERIFY(QFileInfo(defaultSdk()).isDir());
    AndroidTools::ensureSDKFolder();  // already there: nothing changes
    QVERIFY(QFileInfo(defaultSdk()).isDir());

    // A folder that cannot be made is passed over in silence.
    const QString blocked = makePlainFile(path(QStringLiteral("blocked")));
    setEnv("XDG_DATA_HOME", blocked);
    AndroidTools::ensureSDKFolder();
    QVERIFY(QFileInfo(blocked).isFile());
}

void TestAndroidTools::tools_data() {
    // Places start with "sdk" (the default SDK folder) or "root" (the moved fixed root).
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("executables");
    QTest::addColumn<QStringList>("plainFiles");
    QTest::addColumn<QString>("expected");  // empty: nothing found
    const QString sdkSdkmanager = QStringLiteral("sdk/cmdline-tools/latest/bin/sdkmanager");
    const QString shareSdkmanager = "root" + kHomebrewShare + "/sdkmanager";
    const QString binSdkmanager = QStringLiteral("root/opt/homebrew/bin/sdkmanager");
    QTest::newRow("sdkmanager nowhere") << "sdkmanager" << QStringList{} << QStringList{} << QString();
    QTest::newRow("sdkmanager in all three places")
        << "sdkmanager" << QStringList{binSdkmanager, shareSdkmanager, sdkSdkmanager} << QStringList{} << sdkSdkmanager;
    QTest::newRow("sdkmanager only in Homebrew's share")
        << "sdkmanager" << QStringList{shareSdkmanager} << QStringList{} << shareSdkmanager;
    QTest::newRow("sdkmanager in share and bin")
        << "sdkmanager" << QStringList{binSdkmanager, shareSdkmanager} << QStringList{} << shareSdkmanager;
    QTest::newRow("sdkmanager in the SDK not executable")
        << "sdkmanager" << QStringList{binSdkmanager} << QStringList{sdkSdkmanager} << binSdkmanager;
    QTest::newRow("avdmanager in the SDK")
        << "avdmanager" << QStringList{"sdk/cmdline-tools/latest/bin/avdmanager", "root/opt/homebrew/bin/avdmanager"}
        << QStringList{} << "sdk/cmdline-tools/latest/bin/avdmanager";
    QTest::newRow("avdmanager only in Homebrew's share")
        << "avdmanager" << QStringList{"root" + kHomebrewShare + "/avdmanager"} << QStringList{}
        << "root" + kHomebrewShare + "/avdmanager";
    QTest::newRow("avdmanager not beside sdkmanager")
        << "avdmanager" << QStringList{sdkSdkmanager, shareSdkmanager} << QStringList{} << QString();
    QTest::newRow("adb in the SDK and Homebrew")
        << "adb" << QStringList{"root/opt/homebrew/bin/adb", "sdk/platform-tools/adb"} << QStringList{}
        << "sdk/platform-tools/adb";
    QTest::newRow("adb only from Homebrew")
        << "adb" << QStringList{"root/opt/homebrew/bin/adb"} << QStringList{"sdk/platform-tools/adb"}
        << "root/opt/homebrew/bin/adb";
    QTest::newRow("adb nowhere executable") << "adb" << QStringList{} << QStringList{"sdk/platform-tools/adb"} << QString();
}

void TestAndroidTools::tools() {
    QFETCH(QString, tool);
    QFETCH(QStringList, executables);
    QFETCH(QStringList, plainFiles);
    QFETCH(QString, expected);
    auto place = [&](const QString &p) {
        return p.startsWith(QLatin1String("sdk/")) ? defaultSdk() + p.mid(3) : m_root + p.mid(4);
    };
    for (const QString &p : executables)
        makeExecutable(place(p));
    for (const QString &p : plainFiles)
        makePlainFile(place(p));
    const std::optional<QString> found = tool == QLatin1String("sdkmanager")   ? AndroidTools::sdkManager()
                                         : tool == QLatin1String("avdmanager") ? AndroidTools::avdManager()
                                                                               : AndroidTools::adbPath();
    QCOMPARE(found, expected.isEmpty() ? std::nullopt : std::optional<QString>(place(expected)));
}

// Whether the command line tools in use accept the licences while they install, read from
// the revision of the package that holds sdkmanager.
void TestAndroidTools::toolsKind_data() {
    QTest::addColumn<QString>("where");       // "sdk", "share" (Homebrew's folder) or "link" (Homebrew's bin, linked)
    QTest::addColumn<QString>("properties");  // the package's source.properties; a null text: no file
    QTest::addColumn<QString>("revision");    // null: none read
    QTest::addColumn<bool>("newKind");
    const QString desc = QStringLiteral("Pkg.Desc=Android SDK Command-line Tools\nPkg.Path=cmdline-tools;latest\n");
    QTest::newRow("23.0 in the SDK") << "sdk" << desc + "Pkg.Revision=23.0\n" << "23.0" << true;
    QTest::newRow("a later one") << "sdk" << "Pkg.Revision=24.1 rc2\r\n" + desc << "24.1 rc2" << true;
    QTest::newRow("older tools") << "sdk" << desc + "Pkg.Revision=16.0\n" << "16.0" << false;
    QTest::newRow("just before") << "sdk" << "Pkg.Revision=22.9\n" << "22.9" << false;
    QTest::newRow("2.3 is not 23") << "sdk" << "Pkg.Revision=2.3\n" << "2.3" << false;
    QTest::newRow("no file") << "sdk" << QString() << QString() << false;
    QTest::newRow("no revision line") << "sdk" << desc << QString() << false;
    QTest::newRow("a commented line does not count")
        << "sdk" << "#Pkg.Revision=23.0\n! Pkg.Revision=23.0\nPkg.Revision=19.0\n" << "19.0" << false;
    QTest::newRow("blanks and a colon around the key")
        << "sdk" << "  Pkg.Revision : 23.0  \n" << "23.0" << true;
    QTest::newRow("a longer key is another key") << "sdk" << "Pkg.RevisionX=30\nPkg.Revision=12.0\n" << "12.0" << false;
    QTest::newRow("not a number") << "sdk" << "Pkg.Revision=latest\n" << "latest" << false;
    QTest::newRow("digits beyond any int") << "sdk" << "Pkg.Revision=99999999999999999999\n" << "99999999999999999999" << true;
    QTest::newRow("Homebrew's folder") << "share" << "Pkg.Revision=23.0\n" << "23.0" << true;
    QTest::newRow("Homebrew's linked bin") << "link" << "Pkg.Revision=23.0\n" << "23.0" << true;
    QTest::newRow("Homebrew's linked bin, older") << "link" << "Pkg.Revision=16.0\n" << "16.0" << false;
}

void TestAndroidTools::toolsKind() {
    QFETCH(QString, where);
    QFETCH(QString, properties);
    QFETCH(QString, revision);
    QFETCH(bool, newKind);
    const QString package = where == QLatin1String("sdk") ? defaultSdk() + QStringLiteral("/cmdline-tools/latest")
                                                          : fixed(kHomebrewShare).chopped(4);
    const QString tool = makeExecutable(package + QStringLiteral("/bin/sdkmanager"));
    if (!properties.isNull()) {
        QFile f(package + QStringLiteral("/source.properties"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(properties.toUtf8());
    }
    QString used = tool;
    if (where == QLatin1String("link")) {
        // Homebrew links its bin entry to the package by a relative path.
        used = fixed(QStringLiteral("/opt/homebrew/bin/sdkmanager"));
        QVERIFY(QDir().mkpath(QFileInfo(used).absolutePath()));
        QVERIFY(QFile::link(QStringLiteral("../share/android-commandlinetools/cmdline-tools/latest/bin/sdkmanager"), used));
        // A source.properties beside the link itself is not the package's.
        QFile decoy(fixed(QStringLiteral("/opt/homebrew/source.properties")));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.write(newKind ? "Pkg.Revision=1.0\n" : "Pkg.Revision=30.0\n");
    }
    QCOMPARE(AndroidTools::cmdlineToolsRevision(used), revision.isNull() ? std::nullopt : std::optional<QString>(revision));
    QCOMPARE(AndroidTools::acceptsLicensesWhileInstalling(used), newKind);
}

void TestAndroidTools::firstExecutable_data() {
    // Entries: exec:, plain:, dir:, missing:, link: (to an executable), dangling: (a link
    // to nothing) and the empty path "".
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("expected");  // index into entries, -1 for nothing
    QTest::newRow("empty list") << QStringList{} << -1;
    QTest::newRow("only a missing file") << QStringList{"missing:a"} << -1;
    QTest::newRow("first of two executables") << QStringList{"exec:a", "exec:b"} << 0;
    QTest::newRow("non-executable file skipped") << QStringList{"plain:a", "exec:b"} << 1;
    QTest::newRow("folder skipped") << QStringList{"dir:a", "exec:b"} << 1;
    QTest::newRow("only folders and plain files") << QStringList{"dir:a", "plain:b"} << -1;
    QTest::newRow("link to an executable") << QStringList{"dangling:a", "link:b"} << 1;
    QTest::newRow("empty path skipped") << QStringList{"", "missing:a", "exec:b"} << 2;
}

void TestAndroidTools::firstExecutable() {
    QFETCH(QStringList, entries);
    QFETCH(int, expected);
    const QString target = makeExecutable(path(QStringLiteral("target")));
    QStringList paths;
    for (const QString &entry : entries) {
        if (entry.isEmpty()) {
            paths.append(QString());
            continue;
        }
        const QString kind = entry.section(QLatin1Char(':'), 0, 0);
        const QString p = path(QStringLiteral("entries/") + entry.section(QLatin1Char(':'), 1));
        QVERIFY(QDir().mkpath(path(QStringLiteral("entries"))));
        if (kind == QLatin1String("exec"))
            makeExecutable(p);
        else if (kind == QLatin1String("plain"))
            makePlainFile(p);
        else if (kind == QLatin1String("dir"))
            QVERIFY(QDir().mkpath(p));  // folders carry execute bits
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, p));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(path(QStringLiteral("nothing")), p));
        paths.append(p);
    }
    QCOMPARE(AndroidTools::firstExecutable(paths), expected < 0 ? std::nullopt : std::optional<QString>(paths[expected]));
}

void TestAndroidTools::javaHome_data() {
    QTest::addColumn<QStringList>("usable");
    QTest::addColumn<QStringList>("plain");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("no Java anywhere") << QStringList{} << QStringList{} << QStringList{} << QString();
    QTest::newRow("OpenJDK 17 before 21, plain and installed runtimes")
        << QStringList{vm("a-jdk"), kJdk, kJdk21, kJdk17} << QStringList{} << QStringList{} << kJdk17;
    QTest::newRow("OpenJDK 21 before plain OpenJDK")
        << QStringList{kJdk, kJdk21} << QStringList{} << QStringList{} << kJdk21;
    QTest::newRow("plain OpenJDK before installed runtimes")
        << QStringList{vm("a-jdk"), kJdk} << QStringList{} << QStringList{} << kJdk;
    QTest::newRow("installed runtimes in name order")
        << QStringList{vm("b-jdk"), vm("a-jdk")} << QStringList{} << QStringList{} << vm("a-jdk");
    QTest::newRow("upper case sorts before lower case")
        << QStringList{vm("adoptium-17.jdk"), vm("Zulu-17.jdk")} << QStringList{} << QStringList{} << vm("Zulu-17.jdk");
    QTest::newRow("java that may not be run is skipped")
        << QStringList{kJdk21, vm("b-jdk")} << QStringList{kJdk17, vm("a-jdk")} << QStringList{} << kJdk21;
    QTest::newRow("java that is a folder is skipped")
        << QStringList{vm("b-jdk")} << QStringList{} << QStringList{kJdk17, vm("a-jdk")} << vm("b-jdk");
    QTest::newRow("only unusable runtimes")
        << QStringList{} << QStringList{kJdk17} << QStringList{vm("a-jdk")} << QString();
}

void TestAndroidTools::javaHome() {
    QFETCH(QStringList, usable);
    QFETCH(QStringList, plain);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    layOutRuntimes(usable, plain, folders);
    QCOMPARE(AndroidTools::javaHome(), expected.isEmpty() ? std::nullopt : std::optional<QString>(fixed(expected)));
}

void TestAndroidTools::javaHomeCandidatesListTheRuntimesFolder() {
    const QStringList homebrew{fixed(kJdk17), fixed(kJdk21), fixed(kJdk)};
    QCOMPARE(AndroidTools::javaHomeCandidates(), homebrew);  // no runtimes folder at all

    QVERIFY(QDir().mkpath(fixed(kVms) + "/b-jdk"));
    QVERIFY(QDir().mkpath(fixed(kVms) + "/a-jdk"));
    QCOMPARE(AndroidTools::javaHomeCandidates(), (homebrew + QStringList{fixed(vm("a-jdk")), fixed(vm("b-jdk"))}));
}

// Java and the command line tools are looked for where the brew found installs them:
// /opt/homebrew first, then the other prefix when that is the one whose brew exists.
void TestAndroidTools::homebrewPrefix_data() {
    QTest::addColumn<QStringList>("brews");      // prefixes holding an executable bin/brew
    QTest::addColumn<QString>("installedUnder");  // where Java and the cask were installed
    QTest::addColumn<bool>("found");
    QTest::newRow("Homebrew in /usr/local only") << QStringList{"/usr/local"} << "/usr/local" << true;
    QTest::newRow("Homebrew in /opt/homebrew only") << QStringList{"/opt/homebrew"} << "/opt/homebrew" << true;
    QTest::newRow("both: /opt/homebrew's brew is used, so /usr/local is not searched")
        << QStringList{"/opt/homebrew", "/usr/local"} << "/usr/local" << false;
    QTest::newRow("no brew: /usr/local is not searched") << QStringList{} << "/usr/local" << false;
}

void TestAndroidTools::homebrewPrefix() {
    QFETCH(QStringList, brews);
    QFETCH(QString, installedUnder);
    QFETCH(bool, found);
    for (const QString &prefix : brews)
        makeExecutable(fixed(prefix + "/bin/brew"));
    const QString jdk = fixed(installedUnder + "/opt/openjdk@17/libexec/openjdk.jdk/Contents/Home");
    makeExecutable(jdk + "/bin/java");
    const QString share = fixed(installedUnder + "/share/android-commandlinetools/cmdline-tools/latest/bin");
    makeExecutable(share + "/sdkmanager");
    makeExecutable(share + "/avdmanager");

    QCOMPARE(AndroidTools::javaHome(), found ? std::optional<QString>(jdk) : std::nullopt);
    QCOMPARE(AndroidTools::sdkManager(), found ? std::optional<QString>(share + "/sdkmanager") : std::nullopt);
    QCOMPARE(AndroidTools::avdManager(), found ? std::optional<QString>(share + "/avdmanager") : std::nullopt);
    // Homebrew's avdmanager is never the one that works in the SDK folder.
    QCOMPARE(AndroidTools::sdkAvdManager(), std::nullopt);
    const QString own = makeExecutable(AndroidTools::sdkRoot() + "/cmdline-tools/latest/bin/avdmanager");
    QCOMPARE(AndroidTools::sdkAvdManager(), std::optional<QString>(own));
}

void TestAndroidTools::environmentHasExactlyItsKeys_data() {
    QTest::addColumn<bool>("withJava");
    QTest::addColumn<bool>("sdkFromEnvironment");
    QTest::newRow("no Java, default SDK") << false << false;
    QTest::newRow("Java, default SDK") << true << false;
    QTest::newRow("Java, SDK named by ANDROID_SDK_ROOT") << true << true;
}

void TestAndroidTools::environmentHasExactlyItsKeys() {
    QFETCH(bool, withJava);
    QFETCH(bool, sdkFromEnvironment);
    // The application's own environment holds much that must not reach a child, also
    // values for keys the child does get.
    setEnv("VELMORA_STRAY_VARIABLE", QStringLiteral("leaked"));
    setEnv("LANG", QStringLiteral("de_DE.UTF-8"));
    setEnv("SHELL", QStringLiteral("/bin/zsh"));
    setEnv("JAVA_HOME", QStringLiteral("/stray/java"));
    setEnv("PATH", QStringLiteral("/stray/bin:/usr/bin"));
    setEnv("HOMEBREW_NO_ENV_HINTS", QStringLiteral("0"));
    setEnv("TMPDIR", m_tmp + "/");
    QString sdk = defaultSdk();
    if (sdkFromEnvironment) {
        sdk = path(QStringLiteral("named-sdk"));
        makeExecutable(sdk + "/emulator/emulator");
        setEnv("ANDROID_SDK_ROOT", sdk);
    }
    if (withJava)
        layOutRuntimes({kJdk21});

    QMap<QString, QString> expected{
        {"HOME", m_home},
        {"TMPDIR", m_tmp},
        {"ANDROID_HOME", sdk},
        {"ANDROID_SDK_ROOT", sdk},
        {"HOMEBREW_NO_ENV_HINTS", "1"},
    };
    QStringList path{sdk + "/platform-tools", sdk + "/emulator", sdk + "/cmdline-tools/latest/bin",
                     fixed("/opt/homebrew/bin"), fixed("/opt/homebrew/sbin"), "/usr/bin", "/bin", "/usr/sbin", "/sbin"};
    if (withJava) {
        expected.insert("JAVA_HOME", fixed(kJdk21));
        path.prepend(fixed(kJdk21) + "/bin");
    }
    expected.insert("PATH", path.join(QLatin1Char(':')));
    QCOMPARE(AndroidTools::environment(), expected);
}

void TestAndroidTools::environmentHomeWithoutHomeVariable_data() {
    QTest::addColumn<QString>("home");
    QTest::newRow("unset") << QString();
    QTest::newRow("empty") << QStringLiteral("");
}

// Without HOME the child and the app's own folder still use the user's real home folder
// from the user database (the folder is only named here, never created).
void TestAndroidTools::environmentHomeWithoutHomeVariable() {
    QFETCH(QString, home);
    setEnv("HOME", home);
    setEnv("XDG_DATA_HOME", QString());
    const struct passwd *pw = ::getpwuid(::getuid());
    if (!pw || !pw->pw_dir || !*pw->pw_dir)
        QSKIP("this user has no home folder in the user database");
    QString real = QFile::decodeName(pw->pw_dir);
    while (real.size() > 1 && real.endsWith(QLatin1Char('/')))
        real.chop(1);
    QCOMPARE(AndroidTools::environment().value("HOME"), real);
#if !defined(Q_OS_MACOS)
    // Only paths are built here: sdkRoot() tests for files, nothing is written.
    TestSupport::PlatformDataRoot platform;
    QCOMPARE(AndroidTools::appSupportDir(), real + QStringLiteral("/.local/share/Velmora"));
    QCOMPARE(AndroidTools::sdkRoot(), real + QStringLiteral("/.local/share/Velmora/sdk"));
#endif
}

void TestAndroidTools::childSeesExactlyTheEnvironment() {
    setEnv("VELMORA_STRAY_VARIABLE", QStringLiteral("leaked"));
    setEnv("LC_ALL", QStringLiteral("C"));
    layOutRuntimes({kJdk17});
    const QMap<QString, QString> env = AndroidTools::environment();
    QVERIFY(env.contains("JAVA_HOME"));

    const ProcessResult result = TestSupport::await(ToolRunner::run(QStringLiteral("/usr/bin/env"), {}, env, 20.0));
    QVERIFY2(result.succeeded(), qPrintable(result.failureSummary()));
    QMap<QString, QString> seen;
    for (const QByteArray &line : result.stdoutData.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        QVERIFY2(eq > 0, line.constData());
        seen.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    QCOMPARE(seen, env);
}

void TestAndroidTools::runAdbPassesArguments_data() {
    QTest::addColumn<QString>("serial");  // null: no serial
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("serial first") << "emulator-5554" << QStringList{"get-state"} << QByteArray("-s\nemulator-5554\nget-state\n");
    QTest::newRow("no serial") << QString() << QStringList{"devices", "-l"} << QByteArray("devices\n-l\n");
    QTest::newRow("serial and no arguments") << "emulator-5584" << QStringList{} << QByteArray("-s\nemulator-5584\n");
    QTest::newRow("arguments reach adb unchanged")
        << "emulator-5556" << QStringList{"shell", "echo 'a b'; rm -rf $HOME", "", "*", "-s"}
        << QByteArray("-s\nemulator-5556\nshell\necho 'a b'; rm -rf $HOME\n\n*\n-s\n");
}

void TestAndroidTools::runAdbPassesArguments() {
    QFETCH(QString, serial);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printed);
    makeExecutable(defaultSdk() + "/platform-tools/adb", kEchoArguments);
    const std::optional<QString> s = serial.isNull() ? std::nullopt : std::optional<QString>(serial);
    const ProcessResult result = TestSupport::await(AndroidTools::runADB(arguments, s, 20.0));
    QVERIFY2(result.succeeded(), qPrintable(result.failureSummary() + result.text));
    QCOMPARE(result.stdoutData, printed);
}

void TestAndroidTools::runAdbAppliesTheTimeOut() {
    makeExecutable(defaultSdk() + "/platform-tools/adb", QStringLiteral("#!/bin/sh\nexec /bin/sleep 30\n"));
    QElapsedTimer clock;
    clock.start();
    const ProcessResult result =
        TestSupport::await(AndroidTools::runADB({QStringLiteral("wait-for-device")}, QStringLiteral("emulator-5554"), 0.3));
    QVERIFY(result.timedOut);
    QVERIFY(!result.succeeded());
    QVERIFY2(clock.elapsed() < 10000, "the time-out did not end the child");
}

void TestAndroidTools::runAdbWithoutAdb() {
    // Files by the name of adb that may not be run do not count.
    makePlainFile(defaultSdk() + "/platform-tools/adb");
    makePlainFile(fixed("/opt/homebrew/bin/adb"));
    const int childrenBefore = TestSupport::zombieChildCount();
    const ProcessResult result =
        TestSupport::await(AndroidTools::runADB({QStringLiteral("get-state")}, QStringLiteral("emulator-5554")));
    ProcessResult expected;
    expected.status = -1;
    expected.launchError = QStringLiteral("adb was not found. Install the emulator and platform tools on the Setup tab first.");
    QCOMPARE(result.launchError, expected.launchError);
    QVERIFY(result == expected);  // and nothing else: no text, no bytes, no time-out, no cancel
    QCOMPARE(TestSupport::zombieChildCount(), childrenBefore);
}

QTEST_GUILESS_MAIN(TestAndroidTools)
#include "tst_androidtools.moc"
