// The setup controller against stand-in tools laid out in a temporary home: which file
// tests light which flag, what each action runs, and which texts it leaves behind.

#include "FakeSdk.h"
#include "PseudoTranslation.h"
#include "TestSupport.h"
#include "sdk/AndroidTools.h"
#include "setup/SetupController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

namespace {

const QString kJavaHome = QStringLiteral("/opt/homebrew/opt/openjdk@17/libexec/openjdk.jdk/Contents/Home");
const QString kBrewShare =
    QStringLiteral("/opt/homebrew/share/android-commandlinetools/cmdline-tools/latest/bin");

// A temporary home with its own data folder and fixed root; the SDK is the default one.
class Machine {
public:
    Machine() {
    }

    QString dir() const { return m_box.path(); }
    QString root() const { return m_box.root(); }
    QString sdk() const { return m_box.sdk(); }
    QString calls() const { return m_box.path() + QStringLiteral("/calls.log"); }

    // "sdk/..." and "root/..." name places in the SDK and under the fixed root.
    QString place(const QString &where) const {
        if (where.startsWith(QLatin1String("sdk/")))
            return sdk() + where.mid(3);
        if (where.startsWith(QLatin1String("root/")))
            return root() + where.mid(4);
        return dir() + QLatin1Char('/') + where;
    }

    // A program that writes its path and arguments (one line, each argument in brackets)
    // to the call log, runs body, then exits with the given status.
    QString tool(const QString &where, const QString &body = QString(), int exitStatus = 0) const {
        const QString path = place(where);
        QFileInfo info(path);
        return writeScript(
            info.absolutePath(), info.fileName(),
            QStringLiteral(
                "#!/bin/sh\n"
                "{ printf '%s' \"$0\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> '%1'\n"
                "%2\n"
                "exit %3\n")
                .arg(calls(), body)
                .arg(exitStatus));
    }
    void plainFile(const QString &where) const {
        writeScript(QFileInfo(place(where)).absolutePath(), QFileInfo(place(where)).fileName(), QString(),
                    false);
    }
    void java() const { tool(QStringLiteral("root") + kJavaHome + QStringLiteral("/bin/java")); }

    QStringList callLines() const {
        QFile f(calls());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray read(const QString &where) const {
        QFile f(place(where));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    TestSupport::Sandbox m_box;
};

// Shell lines that make a tool put a file in place (executable or not) while it runs.
QString creates(const QString &path, bool executable = true) {
    return QStringLiteral("mkdir -p \"$(dirname '%1')\" && : > '%1'%2")
        .arg(path, executable ? QStringLiteral(" && chmod +x '%1'").arg(path) : QString());
}

// Shell lines that leave the package.xml sdkmanager writes into each installed package.
QString packageFiles(const QString &sdk, const QStringList &packages) {
    QStringList lines;
    for (const QString &p : packages)
        lines << creates(sdk + QLatin1Char('/') + QString(p).replace(QLatin1Char(';'), QLatin1Char('/')) +
                             QStringLiteral("/package.xml"),
                         false);
    return lines.join(QLatin1Char('\n'));
}

const QString kArmLicence = QStringLiteral("f:sdk/licenses/android-sdk-arm-dbt-license");

SetupController *controller(std::unique_ptr<SetupController> &owner, bool appleSilicon = true) {
    owner = std::make_unique<SetupController>([appleSilicon] { return appleSilicon; });
    return owner.get();
}

// Leaves a refusal text behind, so a test can see whether the next action clears it.
// Call it while no sdkmanager exists.
void leaveStaleMessage(SetupController &c) {
    QVERIFY(!AndroidTools::sdkManager());
    await(c.installEmulator());
    QCOMPARE(c.message(), std::optional<QString>(QStringLiteral("sdkmanager was not found.")));
}

using Action = QCoro::Task<> (SetupController::*)();

Action actionNamed(const QString &name) {
    if (name == QLatin1String("installJava"))
        return &SetupController::installJava;
    if (name == QLatin1String("installCommandLineTools"))
        return &SetupController::installCommandLineTools;
    if (name == QLatin1String("loadLicenseText"))
        return &SetupController::loadLicenseText;
    if (name == QLatin1String("acceptLicenses"))
        return &SetupController::acceptLicenses;
    return &SetupController::installEmulator;
}

QStringList readyFlags(const SetupController &c) {
    QStringList on;
    if (c.brewReady())
        on << QStringLiteral("brew");
    if (c.javaReady())
        on << QStringLiteral("java");
    if (c.cmdlineReady())
        on << QStringLiteral("cmdline");
    if (c.licensesAccepted())
        on << QStringLiteral("licenses");
    if (c.toolsAcceptLicenses())
        on << QStringLiteral("tools-accept");
    if (c.emulatorReady())
        on << QStringLiteral("emulator");
    if (c.platformToolsReady())
        on << QStringLiteral("adb");
    return on;
}

} // namespace

class TestSetupController final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void flagsFollowTheFileSystem_data();
    void flagsFollowTheFileSystem();
    void refreshAssignsEveryFlagEachTime();
    void processorQuestion();
    void constructionAndRefreshStartNoProcess();
    void jobChangesAreResent();

    void brewInstalls_data();
    void brewInstalls();
    void cancellingAJobKeepsTheMessage_data();
    void cancellingAJobKeepsTheMessage();
    void aSecondJobIsRefused();

    void licenseText_data();
    void licenseText();
    void licenseTextLaunchError();
    void acceptLicenses_data();
    void acceptLicenses();
    void installEmulator_data();
    void installEmulator();
    void installsAreLookedUpAfterwards_data();
    void installsAreLookedUpAfterwards();
    void failureSentencesAreWholeForTranslators_data();
    void failureSentencesAreWholeForTranslators();

    void wholeSetupWithTheFakeTools_data();
    void wholeSetupWithTheFakeTools();
};

void TestSetupController::flagsFollowTheFileSystem_data() {
    // Entries: "x:place" an executable, "f:place" a plain file, "v:folder=revision" the
    // source.properties of a command line tools package.
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QStringList>("expected");

    const QString sdkmanager = QStringLiteral("sdk/cmdline-tools/latest/bin/sdkmanager");
    const QString avdmanager = QStringLiteral("sdk/cmdline-tools/latest/bin/avdmanager");
    QTest::newRow("nothing") << QStringList{} << QStringList{};
    QTest::newRow("brew at /opt/homebrew")
        << QStringList{QStringLiteral("x:root/opt/homebrew/bin/brew")} << QStringList{QStringLiteral("brew")};
    QTest::newRow("brew at /usr/local")
        << QStringList{QStringLiteral("x:root/usr/local/bin/brew")} << QStringList{QStringLiteral("brew")};
    QTest::newRow("brew without execute bit")
        << QStringList{QStringLiteral("f:root/opt/homebrew/bin/brew")} << QStringList{};
    QTest::newRow("java") << QStringList{QStringLiteral("x:root") + kJavaHome + QStringLiteral("/bin/java")}
                          << QStringList{QStringLiteral("java")};
    QTest::newRow("sdkmanager alone") << QStringList{QStringLiteral("x:") + sdkmanager} << QStringList{};
    QTest::newRow("avdmanager alone") << QStringList{QStringLiteral("x:") + avdmanager} << QStringList{};
    QTest::newRow("both command line tools")
        << QStringList{QStringLiteral("x:") + sdkmanager, QStringLiteral("x:") + avdmanager}
        << QStringList{QStringLiteral("cmdline")};
    QTest::newRow("command line tools from Homebrew")
        << QStringList{QStringLiteral("x:root") + kBrewShare + QStringLiteral("/sdkmanager"),
                       QStringLiteral("x:root/opt/homebrew/bin/avdmanager")}
        << QStringList{QStringLiteral("cmdline")};
    const QString newer = QStringLiteral("v:sdk/cmdline-tools/latest=23.0");
    QTest::newRow("newer tools accept the licences themselves")
        << QStringList{QStringLiteral("x:") + sdkmanager, QStringLiteral("x:") + avdmanager, newer}
        << QStringList{QStringLiteral("cmdline"), QStringLiteral("licenses"), QStringLiteral("tools-accept")};
    QTest::newRow("older tools still need the licence file")
        << QStringList{QStringLiteral("x:") + sdkmanager, QStringLiteral("x:") + avdmanager,
                       QStringLiteral("v:sdk/cmdline-tools/latest=16.0")}
        << QStringList{QStringLiteral("cmdline")};
    QTest::newRow("newer tools from Homebrew")
        << QStringList{QStringLiteral("x:root") + kBrewShare + QStringLiteral("/sdkmanager"),
                       QStringLiteral("x:root/opt/homebrew/bin/avdmanager"),
                       QStringLiteral("v:root") + kBrewShare.chopped(4) + QStringLiteral("=23.0")}
        << QStringList{QStringLiteral("cmdline"), QStringLiteral("licenses"), QStringLiteral("tools-accept")};
    // The SDK's own older tools install the images, whatever Homebrew's newer copy does,
    // and they skip an arm64 image while its ARM licence is not accepted.
    QTest::newRow("the sdkmanager found decides, not another package")
        << QStringList{QStringLiteral("x:") + sdkmanager, QStringLiteral("x:") + avdmanager,
                       QStringLiteral("f:sdk/licenses/android-sdk-license"),
                       QStringLiteral("v:root") + kBrewShare.chopped(4) + QStringLiteral("=23.0")}
        << QStringList{QStringLiteral("cmdline")};
    QTest::newRow("newer sdkmanager without avdmanager")
        << QStringList{QStringLiteral("x:") + sdkmanager, newer}
        << QStringList{QStringLiteral("licenses"), QStringLiteral("tools-accept")};
    QTest::newRow("a revision without any sdkmanager") << QStringList{newer} << QStringList{};
    QTest::newRow("empty licence files")
        << QStringList{QStringLiteral("f:sdk/licenses/android-sdk-license"), kArmLicence}
        << QStringList{QStringLiteral("licenses")};
    QTest::newRow("the SDK licence without the ARM one")
        << QStringList{QStringLiteral("f:sdk/licenses/android-sdk-license")} << QStringList{};
    QTest::newRow("the ARM licence without the SDK one") << QStringList{kArmLicence} << QStringList{};
    QTest::newRow("licences folder without the file")
        << QStringList{QStringLiteral("f:sdk/licenses/other-license")} << QStringList{};
    QTest::newRow("emulator without execute bit")
        << QStringList{QStringLiteral("f:sdk/emulator/emulator")} << QStringList{};
    QTest::newRow("emulator") << QStringList{QStringLiteral("x:sdk/emulator/emulator")}
                              << QStringList{QStringLiteral("emulator")};
    QTest::newRow("adb in the SDK") << QStringList{QStringLiteral("x:sdk/platform-tools/adb")}
                                    << QStringList{QStringLiteral("adb")};
    QTest::newRow("adb from Homebrew")
        << QStringList{QStringLiteral("x:root/opt/homebrew/bin/adb")} << QStringList{QStringLiteral("adb")};
    QTest::newRow("everything") << QStringList{QStringLiteral("x:root/usr/local/bin/brew"),
                                               QStringLiteral("x:root") + kJavaHome +
                                                   QStringLiteral("/bin/java"),
                                               QStringLiteral("x:") + sdkmanager,
                                               QStringLiteral("x:") + avdmanager,
                                               QStringLiteral("f:sdk/licenses/android-sdk-license"),
                                               kArmLicence,
                                               QStringLiteral("x:sdk/emulator/emulator"),
                                               QStringLiteral("x:sdk/platform-tools/adb")}
                                << QStringList{QStringLiteral("brew"),     QStringLiteral("java"),
                                               QStringLiteral("cmdline"),  QStringLiteral("licenses"),
                                               QStringLiteral("emulator"), QStringLiteral("adb")};
}

void TestSetupController::flagsFollowTheFileSystem() {
    QFETCH(QStringList, layout);
    QFETCH(QStringList, expected);
    Machine m;
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    QCOMPARE(readyFlags(*c), QStringList{}); // construction does not look

    for (const QString &entry : layout) {
        if (entry.startsWith(QLatin1String("x:"))) {
            m.tool(entry.mid(2));
        } else if (entry.startsWith(QLatin1String("v:"))) {
            const QStringList parts = entry.mid(2).split(QLatin1Char('='));
            writeScript(m.place(parts[0]), QStringLiteral("source.properties"),
                        QStringLiteral("Pkg.Desc=Android SDK Command-line Tools\nPkg.Revision=%1\n").arg(parts[1]),
                        false);
        } else
            m.plainFile(entry.mid(2));
    }
    c->refresh();
    QCOMPARE(readyFlags(*c), expected);

    // Nothing is remembered: taking the files away clears the flags on the next refresh.
    QVERIFY(QDir(m.dir() + QStringLiteral("/root")).removeRecursively());
    QVERIFY(QDir(m.dir() + QStringLiteral("/data")).removeRecursively());
    c->refresh();
    QCOMPARE(readyFlags(*c), QStringList{});
}

void TestSetupController::refreshAssignsEveryFlagEachTime() {
    Machine m;
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    QSignalSpy spy(c, &SetupController::changed);
    c->refresh();
    QCOMPARE(spy.count(), 7);
    c->refresh(); // nothing changed, every flag is still assigned and announced
    QCOMPARE(spy.count(), 14);
    QCOMPARE(c->message(), std::nullopt);
}

void TestSetupController::processorQuestion() {
    Machine m;
    int asked = 0;
    bool answer = true;
    SetupController c([&] {
        ++asked;
        return answer;
    });
    QCOMPARE(asked, 1);
    QVERIFY(c.isAppleSilicon());
    answer = false; // a query that fails or answers 0
    c.refresh();
    QCOMPARE(asked, 2);
    QVERIFY(!c.isAppleSilicon());

    // The host's own answer: this machine's processor as the kernel reports it.
    QCOMPARE(SetupController::hostIsAppleSilicon(),
             QSysInfo::currentCpuArchitecture() == QLatin1String("arm64"));
    SetupController host;
    QCOMPARE(host.isAppleSilicon(), SetupController::hostIsAppleSilicon());
}

void TestSetupController::constructionAndRefreshStartNoProcess() {
    Machine m;
    // Every tool the controller knows of is present and would leave a trace if run.
    m.tool(QStringLiteral("root/opt/homebrew/bin/brew"));
    m.tool(QStringLiteral("root/usr/local/bin/brew"));
    m.java();
    m.tool(QStringLiteral("sdk/cmdline-tools/latest/bin/sdkmanager"));
    m.tool(QStringLiteral("sdk/cmdline-tools/latest/bin/avdmanager"));
    m.tool(QStringLiteral("sdk/emulator/emulator"));
    m.tool(QStringLiteral("sdk/platform-tools/adb"));
    m.plainFile(QStringLiteral("sdk/licenses/android-sdk-license"));
    m.plainFile(QStringLiteral("sdk/licenses/android-sdk-arm-dbt-license"));
    const int threadsBefore = threadCount();

    auto c = std::make_unique<SetupController>();
    for (int i = 0; i < 5; ++i)
        c->refresh();
    QCOMPARE(readyFlags(*c).size(), 6);
    // A launched child would have reader threads now and a trace in the call log soon.
    QCOMPARE(threadCount(), threadsBefore);
    spin(300);
    QCOMPARE(m.callLines(), QStringList{});
    QVERIFY(!c->job()->isRunning());
    QCOMPARE(c->job()->lines(), QStringList{});
}

void TestSetupController::jobChangesAreResent() {
    Machine m;
    m.tool(QStringLiteral("root/opt/homebrew/bin/brew"),
           QStringLiteral("echo one; echo two\n") + creates(m.root() + kJavaHome + QStringLiteral("/bin/java")));
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);

    QSignalSpy spy(c, &SetupController::changed);
    Q_EMIT c->job()->changed();
    QCOMPARE(spy.count(), 1);

    // A whole job: every change of the job plus the action's own assignments (the message
    // cleared, then the seven flags of the closing refresh).
    spy.clear();
    int jobChanges = 0;
    connect(c->job(), &JobRunner::changed, c, [&] { ++jobChanges; });
    await(c->installJava());
    QVERIFY(jobChanges >= 2);
    QCOMPARE(spy.count(), jobChanges + 1 + 7);
    QCOMPARE(c->job()->lines().mid(1), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    // Once the controller is gone its job goes with it and nothing reaches a dead object.
    QPointer<JobRunner> job(c->job());
    owner.reset();
    QVERIFY(job.isNull());
}

void TestSetupController::brewInstalls_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("brews"); // where Homebrew is, in the fixed root
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("expectedCall"); // empty: nothing runs
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<QString>("expectedMessage"); // empty: none
    QTest::addColumn<QString>("flagAfterwards");

    const QString opt = QStringLiteral("/opt/homebrew/bin/brew");
    const QString local = QStringLiteral("/usr/local/bin/brew");
    const QString javaTitle = QStringLiteral("Installing Java (OpenJDK 17)");
    const QString toolsTitle = QStringLiteral("Installing Android command line tools");
    QTest::newRow("java, brew at both places") << QStringLiteral("installJava") << QStringList{opt, local}
                                               << 0 << opt + QStringLiteral(" [install] [openjdk@17]")
                                               << javaTitle << QString() << QStringLiteral("java");
    QTest::newRow("java, brew under /usr/local") << QStringLiteral("installJava") << QStringList{local} << 0
                                                 << local + QStringLiteral(" [install] [openjdk@17]")
                                                 << javaTitle << QString() << QStringLiteral("java");
    QTest::newRow("java fails") << QStringLiteral("installJava") << QStringList{opt} << 1
                                << opt + QStringLiteral(" [install] [openjdk@17]") << javaTitle
                                << QStringLiteral("Installing Java (OpenJDK 17) failed: Homebrew exited with status 1.")
                                << QStringLiteral("java");
    QTest::newRow("java without brew")
        << QStringLiteral("installJava") << QStringList{} << 0 << QString() << QString()
        << QStringLiteral("Homebrew is needed first.") << QString();
    QTest::newRow("tools, brew at both places")
        << QStringLiteral("installCommandLineTools") << QStringList{opt, local} << 0
        << opt + QStringLiteral(" [install] [--cask] [android-commandlinetools]") << toolsTitle << QString()
        << QStringLiteral("cmdline");
    QTest::newRow("tools fail") << QStringLiteral("installCommandLineTools") << QStringList{local} << 7
                                << local + QStringLiteral(" [install] [--cask] [android-commandlinetools]")
                                << toolsTitle
                                << QStringLiteral(
                                       "Installing Android command line tools failed: Homebrew exited with status 7.")
                                << QStringLiteral("cmdline");
    QTest::newRow("tools without brew")
        << QStringLiteral("installCommandLineTools") << QStringList{} << 0 << QString() << QString()
        << QStringLiteral("Homebrew is needed first.") << QString();
}

void TestSetupController::brewInstalls() {
    QFETCH(QString, action);
    QFETCH(QStringList, brews);
    QFETCH(int, exitStatus);
    QFETCH(QString, expectedCall);
    QFETCH(QString, expectedTitle);
    QFETCH(QString, expectedMessage);
    QFETCH(QString, flagAfterwards);

    Machine m;
    // Homebrew puts the piece in place under its own prefix whatever its exit status: the
    // flags after the run show that refresh() ran in every case.
    const QString prefix = m.root() + brews.value(0, QStringLiteral("/opt/homebrew/bin/brew")).chopped(9);
    const QString share = QString(kBrewShare).replace(QStringLiteral("/opt/homebrew"), QString());
    const QString java = QString(kJavaHome).replace(QStringLiteral("/opt/homebrew"), QString());
    const QString installs = action == QLatin1String("installJava")
                                 ? creates(prefix + java + QStringLiteral("/bin/java"))
                                 : creates(prefix + share + QStringLiteral("/sdkmanager")) + QLatin1Char('\n') +
                                       creates(prefix + share + QStringLiteral("/avdmanager"));
    for (const QString &brew : brews)
        m.tool(QStringLiteral("root") + brew, QStringLiteral("echo working\n") + installs, exitStatus);

    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    leaveStaleMessage(*c);
    await((c->*actionNamed(action))());

    QStringList calls = m.callLines();
    if (expectedCall.isEmpty()) {
        QCOMPARE(calls, QStringList{});
        QVERIFY(c->job()->title().isEmpty());
        QCOMPARE(readyFlags(*c), QStringList{}); // a refusal does not refresh
    } else {
        QCOMPARE(calls, QStringList{m.root() + expectedCall});
        QCOMPARE(c->job()->title(), expectedTitle);
        QVERIFY(c->job()->lines().contains(QStringLiteral("working")));
        QVERIFY(readyFlags(*c).contains(flagAfterwards));
    }
    QCOMPARE(c->message(),
             expectedMessage.isEmpty() ? std::nullopt : std::optional<QString>(expectedMessage));
    QVERIFY(!c->job()->isRunning());
}

void TestSetupController::cancellingAJobKeepsTheMessage_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("keepsStaleMessage");
    QTest::addColumn<QString>("flagAfterwards");
    QTest::newRow("java") << QStringLiteral("installJava") << false << QStringLiteral("java");
    QTest::newRow("command line tools")
        << QStringLiteral("installCommandLineTools") << false << QStringLiteral("cmdline");
    QTest::newRow("accept licences") << QStringLiteral("acceptLicenses") << true
                                     << QStringLiteral("licenses");
    QTest::newRow("emulator") << QStringLiteral("installEmulator") << false << QStringLiteral("emulator");
}

void TestSetupController::cancellingAJobKeepsTheMessage() {
    QFETCH(QString, action);
    QFETCH(bool, keepsStaleMessage);
    QFETCH(QString, flagAfterwards);

    Machine m;
    const QString marker = m.dir() + QStringLiteral("/started");
    // Each tool puts its piece in place, then waits to be cancelled.
    const QString wait = QStringLiteral("\n: > '%1'\nexec sleep 30").arg(marker);
    QString piece;
    if (action == QLatin1String("installJava"))
        piece = creates(m.root() + kJavaHome + QStringLiteral("/bin/java"));
    else if (action == QLatin1String("installCommandLineTools"))
        piece = creates(m.root() + QStringLiteral("/opt/homebrew/bin/avdmanager"));
    else if (action == QLatin1String("acceptLicenses"))
        piece = creates(m.sdk() + QStringLiteral("/licenses/android-sdk-license"), false) + QLatin1Char('\n') +
                creates(m.sdk() + QStringLiteral("/licenses/android-sdk-arm-dbt-license"), false);
    else
        piece = creates(m.sdk() + QStringLiteral("/emulator/emulator"));
    m.tool(QStringLiteral("root/opt/homebrew/bin/brew"), piece + wait);
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    leaveStaleMessage(*c);
    m.tool(QStringLiteral("root") + kBrewShare + QStringLiteral("/sdkmanager"), piece + wait);
    c->setLicenseText(QStringLiteral("licence words"));

    QCoro::Task<> task = (c->*actionNamed(action))();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
    QVERIFY(c->job()->isRunning());
    c->job()->cancel();
    await(std::move(task));

    QVERIFY(!c->job()->isRunning());
    QCOMPARE(c->job()->lines().last(), QStringLiteral("Cancelled."));
    QCOMPARE(c->message(), keepsStaleMessage
                               ? std::optional<QString>(QStringLiteral("sdkmanager was not found."))
                               : std::nullopt);
    QCOMPARE(c->licenseText(), std::optional<QString>(QStringLiteral("licence words")));
    QVERIFY2(readyFlags(*c).contains(flagAfterwards), qPrintable(readyFlags(*c).join(QLatin1Char(','))));
}

void TestSetupController::aSecondJobIsRefused() {
    Machine m;
    const QString marker = m.dir() + QStringLiteral("/started");
    m.tool(QStringLiteral("root/opt/homebrew/bin/brew"),
           QStringLiteral(": > '%1'\nexec sleep 30").arg(marker));
    m.tool(QStringLiteral("sdk/cmdline-tools/latest/bin/sdkmanager"));
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);

    QCoro::Task<> java = c->installJava();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
    await(c->installEmulator());
    QCOMPARE(c->message(), std::optional<QString>(QStringLiteral("Installing emulator, platform tools and command line "
                                                                 "tools failed. Another install is already running.")));
    QCOMPARE(c->job()->title(), QStringLiteral("Installing Java (OpenJDK 17)"));
    QVERIFY(c->job()->isRunning());
    QCOMPARE(m.callLines().size(), 1); // sdkmanager never ran

    c->job()->cancel();
    await(std::move(java));
    QVERIFY(!c->job()->isRunning());
}

void TestSetupController::licenseText_data() {
    QTest::addColumn<bool>("withSdkManager");
    QTest::addColumn<bool>("withJava");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("expectedText");    // empty: none
    QTest::addColumn<QString>("expectedMessage"); // empty: none

    const QString licence =
        QStringLiteral("License android-sdk-license:\n---\nTerms and conditions\n---\nAccept? (y/N): ");
    const QString shown = QStringLiteral("License android-sdk-license:\n\nTerms and conditions");
    QTest::newRow("text, exit 0") << true << true << licence << 0 << shown << QString();
    QTest::newRow("text, declined licences exit 1")
        << true << true << QStringLiteral("\n\n  ") + licence + QStringLiteral("\n\n") << 1 << shown << QString();
    // As the Java sdkmanager prints it through a pipe: progress, the review question, two
    // licences whose headings follow the unanswered questions, the closing count.
    QTest::newRow("the tool's whole dialogue: licences only")
        << true << true
        << QStringLiteral("[=======                                ] 20% Computing updates...\r"
                          "2 of 2 SDK package licenses not accepted. 100% Computing updates...             \n"
                          "Review licenses that have not been accepted (y/N)? \n"
                          "1/2: License android-sdk-arm-dbt-license:\n"
                          "---------------------------------------\n"
                          "Terms and Conditions\n\nThis is the ARM DBT licence.\n"
                          "---------------------------------------\n"
                          "Accept? (y/N): 2/2: License android-sdk-license:\n"
                          "---------------------------------------\n"
                          "1. Introduction\n1.1 The Android SDK\n"
                          "---------------------------------------\n"
                          "Accept? (y/N): 2 licenses not accepted\n")
        << 1
        << QStringLiteral("License android-sdk-arm-dbt-license:\n\nTerms and Conditions\n\nThis is the ARM DBT licence."
                          "\n\n\nLicense android-sdk-license:\n\n1. Introduction\n1.1 The Android SDK")
        << QString();
    QTest::newRow("no licence block: the whole text")
        << true << true << QStringLiteral("Warning: Could not create settings\njava.lang.IllegalArgumentException\n") << 1
        << QStringLiteral("Warning: Could not create settings\njava.lang.IllegalArgumentException") << QString();
    QTest::newRow("a licence cut off before its closing line: the whole text")
        << true << true << QStringLiteral("1/1: License android-sdk-license:\n-----\nTerms") << 1
        << QStringLiteral("1/1: License android-sdk-license:\n-----\nTerms") << QString();
    QTest::newRow("only white space") << true << true << QStringLiteral("   \n\n \t \n\r\n") << 0
                                      << QStringLiteral("sdkmanager printed no license text.") << QString();
    QTest::newRow("nothing at all") << true << true << QString() << 1
                                    << QStringLiteral("sdkmanager printed no license text.") << QString();
    QTest::newRow("no Java") << true << false << licence << 0 << QString()
                             << QStringLiteral("Install Java first.");
    QTest::newRow("no sdkmanager") << false << true << licence << 0 << QString()
                                   << QStringLiteral("sdkmanager was not found.");
    QTest::newRow("neither") << false << false << licence << 0 << QString()
                             << QStringLiteral("sdkmanager was not found.");
}

void TestSetupController::licenseText() {
    QFETCH(bool, withSdkManager);
    QFETCH(bool, withJava);
    QFETCH(QString, printed);
    QFETCH(int, exitStatus);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedMessage);

    Machine m;
    if (withJava)
        m.java();
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    leaveStaleMessage(*c);
    QFile out(m.dir() + QStringLiteral("/printed"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(printed.toUtf8());
    out.close();
    // Homebrew's location, so that creating the default SDK folder is the controller's doing.
    if (withSdkManager)
        m.tool(QStringLiteral("root") + kBrewShare + QStringLiteral("/sdkmanager"),
               QStringLiteral("cat > '%1/stdin'\ncat '%1/printed'").arg(m.dir()), exitStatus);

    QList<bool> loading{false};
    connect(c, &SetupController::changed, c, [&] {
        if (loading.last() != c->licenseLoading())
            loading.append(c->licenseLoading());
    });
    await(c->loadLicenseText());

    QCOMPARE(c->licenseText(), expectedText.isEmpty() ? std::nullopt : std::optional<QString>(expectedText));
    QCOMPARE(c->message(),
             expectedMessage.isEmpty() ? std::nullopt : std::optional<QString>(expectedMessage));
    QVERIFY(!c->licenseLoading());
    if (!withSdkManager || !withJava) {
        QCOMPARE(m.callLines(), QStringList{});
        QCOMPARE(loading, QList<bool>{false});
        return;
    }
    QCOMPARE(loading, (QList<bool>{false, true, false}));
    QCOMPARE(m.callLines(), QStringList{m.root() + kBrewShare + QStringLiteral("/sdkmanager [--sdk_root=") +
                                        m.sdk() + QStringLiteral("] [--licenses]")});
    // Yes to reviewing, no to every licence.
    QCOMPARE(m.read(QStringLiteral("stdin")), QByteArray("y\n") + QByteArray("n\n").repeated(39));
    QVERIFY(QFileInfo(m.sdk()).isDir());
    // The text is not a job: nothing of it reaches the job log.
    QCOMPARE(c->job()->lines(), QStringList{});
    // No refresh afterwards: the Java flag was never looked at.
    QVERIFY(!c->javaReady());
}

void TestSetupController::licenseTextLaunchError() {
    Machine m;
    m.java();
    // Executable, but its interpreter does not exist: the program cannot be started.
    const QString sdkmanager = m.tool(QStringLiteral("sdk/cmdline-tools/latest/bin/sdkmanager"));
    writeScript(QFileInfo(sdkmanager).absolutePath(), QStringLiteral("sdkmanager"),
                QStringLiteral("#!/nonexistent/interpreter\n"));
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    c->setLicenseText(QStringLiteral("earlier text"));

    await(c->loadLicenseText());
    QVERIFY(c->message().has_value());
    QVERIFY2(c->message()->startsWith(QStringLiteral("Could not start ") + sdkmanager),
             qPrintable(*c->message()));
    QCOMPARE(c->licenseText(), std::optional<QString>(QStringLiteral("earlier text")));
    QVERIFY(!c->licenseLoading());
}

void TestSetupController::acceptLicenses_data() {
    QTest::addColumn<bool>("withSdkManager");
    QTest::addColumn<bool>("writesLicence");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("textStays");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<bool>("accepted");

    // The stale text comes from an install that failed before; success leaves it standing.
    const QString earlier =
        QStringLiteral("Installing emulator, platform tools and command line tools failed: sdkmanager exited with status 1.");
    QTest::newRow("accepted") << true << true << 0 << false << earlier << true;
    QTest::newRow("success without the acceptance file") << true << false << 0 << false << earlier << false;
    QTest::newRow("fails") << true << true << 1 << true
                           << QStringLiteral("Accepting licenses failed. See the log for details.") << true;
    QTest::newRow("no sdkmanager") << false << false << 0 << true
                                   << QStringLiteral("sdkmanager was not found.") << false;
}

void TestSetupController::acceptLicenses() {
    QFETCH(bool, withSdkManager);
    QFETCH(bool, writesLicence);
    QFETCH(int, exitStatus);
    QFETCH(bool, textStays);
    QFETCH(QString, expectedMessage);
    QFETCH(bool, accepted);

    Machine m; // no Java: accepting does not ask for it
    const QString sdkmanager = QStringLiteral("root") + kBrewShare + QStringLiteral("/sdkmanager");
    m.tool(sdkmanager, QStringLiteral("exit 1"));
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    await(c->installEmulator());
    QCOMPARE(c->message(), std::optional<QString>(QStringLiteral("Installing emulator, platform tools and command line "
                                                                 "tools failed: sdkmanager exited with status 1.")));
    QFile::remove(m.calls());
    QFile::remove(m.place(sdkmanager));

    if (withSdkManager) {
        const QString body =
            QStringLiteral("cat > '%1/stdin'\necho 'All SDK package licenses accepted'\n").arg(m.dir()) +
            (writesLicence ? creates(m.sdk() + QStringLiteral("/licenses/android-sdk-license"), false) +
                                 QLatin1Char('\n') +
                                 creates(m.sdk() + QStringLiteral("/licenses/android-sdk-arm-dbt-license"), false)
                           : QString());
        m.tool(sdkmanager, body, exitStatus);
    }
    c->setLicenseText(QStringLiteral("licence words"));
    await(c->acceptLicenses());

    QCOMPARE(c->message(), std::optional<QString>(expectedMessage));
    QCOMPARE(c->licenseText(),
             textStays ? std::optional<QString>(QStringLiteral("licence words")) : std::nullopt);
    QCOMPARE(c->licensesAccepted(), accepted);
    if (!withSdkManager) {
        QCOMPARE(m.callLines(), QStringList{});
        return;
    }
    QCOMPARE(c->job()->title(), QStringLiteral("Accepting SDK licenses"));
    QCOMPARE(m.callLines(), QStringList{m.place(sdkmanager) + QStringLiteral(" [--sdk_root=") + m.sdk() +
                                        QStringLiteral("] [--licenses]")});
    QCOMPARE(m.read(QStringLiteral("stdin")), QByteArray("y\n").repeated(40));
}

void TestSetupController::installEmulator_data() {
    QTest::addColumn<bool>("withSdkManager");
    QTest::addColumn<QStringList>("present");  // packages the SDK folder already holds
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<QStringList>("expectedPackages");
    QTest::addColumn<QString>("expectedTitle");

    const QString all = QStringLiteral("Installing emulator, platform tools and command line tools");
    const QStringList everything{QStringLiteral("emulator"), QStringLiteral("platform-tools"),
                                 QStringLiteral("cmdline-tools;latest")};
    QTest::newRow("installed") << true << QStringList{} << 0 << QString() << everything << all;
    QTest::newRow("fails") << true << QStringList{} << 2
                           << QStringLiteral("Installing emulator, platform tools and command line tools failed: "
                                             "sdkmanager exited with status 2.")
                           << everything << all;
    // A Mac set up with Homebrew's tools before phones needed the SDK's own copy: one press
    // adds just that copy and touches nothing else.
    QTest::newRow("only the SDK's command line tools missing")
        << true << QStringList{QStringLiteral("emulator"), QStringLiteral("platform-tools")} << 0 << QString()
        << QStringList{QStringLiteral("cmdline-tools;latest")}
        << QStringLiteral("Installing command line tools into the SDK folder");
    QTest::newRow("SDK laid out with its own tools")
        << true << QStringList{QStringLiteral("cmdline-tools;latest")} << 0 << QString()
        << QStringList{QStringLiteral("emulator"), QStringLiteral("platform-tools")}
        << QStringLiteral("Installing emulator and platform tools");
    QTest::newRow("no sdkmanager") << false << QStringList{} << 0 << QStringLiteral("sdkmanager was not found.")
                                   << QStringList{} << QString();
}

void TestSetupController::installEmulator() {
    QFETCH(bool, withSdkManager);
    QFETCH(QStringList, present);
    QFETCH(int, exitStatus);
    QFETCH(QString, expectedMessage);
    QFETCH(QStringList, expectedPackages);
    QFETCH(QString, expectedTitle);

    Machine m;
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    leaveStaleMessage(*c);
    const QString emulator = m.sdk() + QStringLiteral("/emulator/emulator");
    const QString adb = m.sdk() + QStringLiteral("/platform-tools/adb");
    const QString sdkAvd = m.sdk() + QStringLiteral("/cmdline-tools/latest/bin/avdmanager");
    for (const QString &package : present) {
        if (package == QLatin1String("emulator"))
            writeScript(QFileInfo(emulator).absolutePath(), QStringLiteral("emulator"), QStringLiteral("#!/bin/sh\n"));
        else if (package == QLatin1String("platform-tools"))
            writeScript(QFileInfo(adb).absolutePath(), QStringLiteral("adb"), QStringLiteral("#!/bin/sh\n"));
        else
            writeScript(QFileInfo(sdkAvd).absolutePath(), QStringLiteral("avdmanager"), QStringLiteral("#!/bin/sh\n"));
    }
    if (withSdkManager) {
        m.tool(QStringLiteral("root") + kBrewShare + QStringLiteral("/sdkmanager"),
               creates(emulator) + QLatin1Char('\n') + creates(adb) + QLatin1Char('\n') + creates(sdkAvd) +
                   QLatin1Char('\n') + packageFiles(m.sdk(), expectedPackages) +
                   QStringLiteral("\necho '[=====   ] 50%'"),
               exitStatus);
        m.tool(QStringLiteral("root/opt/homebrew/bin/avdmanager"));
    }
    await(c->installEmulator());

    QCOMPARE(c->message(),
             expectedMessage.isEmpty() ? std::nullopt : std::optional<QString>(expectedMessage));
    if (!withSdkManager) {
        QCOMPARE(readyFlags(*c), QStringList{});
        QCOMPARE(m.callLines(), QStringList{});
        return;
    }
    QCOMPARE(readyFlags(*c), (QStringList{QStringLiteral("cmdline"), QStringLiteral("emulator"), QStringLiteral("adb")}));
    QVERIFY(c->sdkToolsReady());
    QCOMPARE(c->job()->title(), expectedTitle);
    QString line = m.root() + kBrewShare + QStringLiteral("/sdkmanager [--sdk_root=") + m.sdk() + QLatin1Char(']');
    for (const QString &package : expectedPackages)
        line += QStringLiteral(" [") + package + QLatin1Char(']');
    QCOMPARE(m.callLines(), QStringList{line});
}

// An exit status of 0 is a claim: what the install should have put in place is looked up,
// and a failure says its cause in words.
void TestSetupController::installsAreLookedUpAfterwards_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("body");  // what the tool does; <sdk> is the SDK folder
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("expectedMessage");  // <root> is the fixed root; empty: none

    const QString skipped = QStringLiteral(
        "echo 'License android-sdk-license:'\necho 'Terms and Conditions'\nprintf 'Accept? (y/N): '\n"
        "echo 'Skipping following packages as the license is not accepted:'\necho 'Android Emulator'\n"
        "echo 'The following packages can not be installed since their licenses or those of the packages they "
        "depend on were not accepted:'\necho '  emulator'\necho '  platform-tools'\necho '  cmdline-tools;latest'");
    QTest::newRow("sdkmanager skips for a licence, exit 0")
        << QStringLiteral("installEmulator") << skipped << 0
        << QStringLiteral("The emulator, the platform tools and the command line tools were not installed: their "
                          "licence (android-sdk-license) is not accepted yet.");
    QTest::newRow("sdkmanager installs one of three, exit 0")
        << QStringLiteral("installEmulator") << QStringLiteral("mkdir -p <sdk>/emulator && : > <sdk>/emulator/package.xml")
        << 0
        << QStringLiteral("Installing emulator, platform tools and command line tools failed: sdkmanager finished "
                          "without an error, but the platform tools and the command line tools are not in the SDK "
                          "folder.");
    QTest::newRow("sdkmanager installs all but the command line tools, exit 0")
        << QStringLiteral("installEmulator")
        << QStringLiteral("mkdir -p <sdk>/emulator <sdk>/platform-tools && : > <sdk>/emulator/package.xml && "
                          ": > <sdk>/platform-tools/package.xml")
        << 0
        << QStringLiteral("Installing emulator, platform tools and command line tools failed: sdkmanager finished "
                          "without an error, but the command line tools are not in the SDK folder.");
    // The platform tools and the SDK's own command line tools, not the emulator.
    const QString twoOfThree = QStringLiteral(
        "mkdir -p <sdk>/platform-tools <sdk>/cmdline-tools/latest && : > <sdk>/platform-tools/package.xml && "
        ": > <sdk>/cmdline-tools/latest/package.xml");
    QTest::newRow("sdkmanager skips one package for a licence, exit 0")
        << QStringLiteral("installEmulator")
        << twoOfThree + QLatin1Char('\n') + skipped << 0
        << QStringLiteral("The emulator was not installed: its licence (android-sdk-license) is not accepted yet.");
    QTest::newRow("sdkmanager installs two of three, exit 0")
        << QStringLiteral("installEmulator")
        << twoOfThree << 0
        << QStringLiteral("Installing emulator, platform tools and command line tools failed: sdkmanager finished "
                          "without an error, but the emulator is not in the SDK folder.");
    QTest::newRow("sdkmanager: the disk is full")
        << QStringLiteral("installEmulator") << QStringLiteral("echo 'java.io.IOException: No space left on device' >&2")
        << 1 << QStringLiteral("Installing emulator, platform tools and command line tools failed: the disk is full.");
    QTest::newRow("brew pours nothing, exit 0")
        << QStringLiteral("installJava") << QStringLiteral("echo 'Warning: openjdk@17 is already installed.'") << 0
        << QStringLiteral("Installing Java (OpenJDK 17) failed: Homebrew finished without an error, but Java is "
                          "missing (<root>/opt/homebrew/opt/openjdk@17/libexec/openjdk.jdk/Contents/Home/bin/java).");
    QTest::newRow("brew: no network")
        << QStringLiteral("installCommandLineTools")
        << QStringLiteral("echo 'curl: (6) Could not resolve host: dl.google.com' >&2") << 1
        << QStringLiteral("Installing Android command line tools failed: there is no network connection (the "
                          "download server could not be reached).");
    QTest::newRow("brew: permission denied")
        << QStringLiteral("installJava")
        << QStringLiteral("echo 'Error: Permission denied @ dir_s_mkdir - /opt/homebrew/Cellar' >&2") << 1
        << QStringLiteral("Installing Java (OpenJDK 17) failed: a folder could not be written (permission denied).");
    QTest::newRow("brew: checksum")
        << QStringLiteral("installJava") << QStringLiteral("echo 'Error: SHA256 mismatch' >&2") << 1
        << QStringLiteral("Installing Java (OpenJDK 17) failed: the download did not match its checksum, so it was "
                          "not used.");
}

void TestSetupController::installsAreLookedUpAfterwards() {
    QFETCH(QString, action);
    QFETCH(QString, body);
    QFETCH(int, exitStatus);
    QFETCH(QString, expectedMessage);
    Machine m;
    body.replace(QStringLiteral("<sdk>"), QStringLiteral("'%1'").arg(m.sdk()));
    m.tool(QStringLiteral("root/opt/homebrew/bin/brew"), body, exitStatus);
    m.tool(QStringLiteral("root") + kBrewShare + QStringLiteral("/sdkmanager"), body, exitStatus);
    m.tool(QStringLiteral("root/opt/homebrew/bin/avdmanager"));
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    await((c->*actionNamed(action))());
    QCOMPARE(c->message(), std::optional<QString>(QString(expectedMessage).replace(QStringLiteral("<root>"), m.root())));
    QCOMPARE(c->job()->lines().first().startsWith(QStringLiteral("$ ")), true);
}

// Each failure the Setup tab shows reaches a translator as one text: with every text of
// the app wrapped by a stand-in translation, the sentence is one wrapped whole, with the
// packages and the job's title inside it.
void TestSetupController::failureSentencesAreWholeForTranslators_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("withTools");  // Homebrew, sdkmanager and avdmanager, running body
    QTest::addColumn<QString>("body");    // <sdk> is the SDK folder

    const QString skipped = QStringLiteral(
        "echo 'License android-sdk-license:'\necho 'Terms and Conditions'\nprintf 'Accept? (y/N): '\n"
        "echo 'Skipping following packages as the license is not accepted:'\necho 'Android Emulator'\n"
        "echo 'The following packages can not be installed since their licenses or those of the packages they "
        "depend on were not accepted:'\necho '  emulator'\necho '  platform-tools'\necho '  cmdline-tools;latest'");
    QTest::newRow("no Homebrew") << QStringLiteral("installJava") << false << QString();
    QTest::newRow("no sdkmanager") << QStringLiteral("installEmulator") << false << QString();
    QTest::newRow("no Java for the licence text") << QStringLiteral("loadLicenseText") << true << QString();
    QTest::newRow("licence skipped") << QStringLiteral("installEmulator") << true << skipped;
    QTest::newRow("packages missing after exit 0")
        << QStringLiteral("installEmulator") << true
        << QStringLiteral("mkdir -p <sdk>/emulator && : > <sdk>/emulator/package.xml");
    QTest::newRow("brew pours nothing") << QStringLiteral("installJava") << true << QString();
}

void TestSetupController::failureSentencesAreWholeForTranslators() {
    QFETCH(QString, action);
    QFETCH(bool, withTools);
    QFETCH(QString, body);
    Machine m;
    if (withTools) {
        body.replace(QStringLiteral("<sdk>"), QStringLiteral("'%1'").arg(m.sdk()));
        m.tool(QStringLiteral("root/opt/homebrew/bin/brew"), body);
        m.tool(QStringLiteral("root") + kBrewShare + QStringLiteral("/sdkmanager"), body);
        m.tool(QStringLiteral("root/opt/homebrew/bin/avdmanager"));
    }
    PseudoTranslation translation;
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    await((c->*actionNamed(action))());
    QVERIFY(c->message().has_value());
    QVERIFY2(PseudoTranslation::isWhole(*c->message()), qPrintable(*c->message()));
}

void TestSetupController::wholeSetupWithTheFakeTools_data() {
    QTest::addColumn<bool>("newTools");
    QTest::addColumn<QString>("brewPrefix");
    QTest::newRow("older tools") << false << QStringLiteral("/opt/homebrew");
    QTest::newRow("newer tools") << true << QStringLiteral("/opt/homebrew");
    // An Apple silicon Mac whose Homebrew lives in /usr/local: what it installs there is found.
    QTest::newRow("older tools, Homebrew in /usr/local") << false << QStringLiteral("/usr/local");
    QTest::newRow("newer tools, Homebrew in /usr/local") << true << QStringLiteral("/usr/local");
}

// From an empty Mac with Homebrew to the emulator, with the command line tools that
// Homebrew installs: the older ones want their licences accepted first, the newer ones
// accept them during the install itself.
void TestSetupController::wholeSetupWithTheFakeTools() {
    QFETCH(bool, newTools);
    QFETCH(QString, brewPrefix);
    FakeSdk::Options options;
    options.stage = FakeSdk::Stage::Empty;
    options.java = false;
    options.brew = true;
    options.newTools = newTools;
    options.brewPrefix = brewPrefix;
    FakeSdk fake(options);
    QVERIFY(fake.isValid());
    QCOMPARE(fake.brewPath(), fake.root() + brewPrefix + QStringLiteral("/bin/brew"));
    std::unique_ptr<SetupController> owner;
    SetupController *c = controller(owner);
    c->refresh();
    QCOMPARE(readyFlags(*c), QStringList{QStringLiteral("brew")});

    await(c->loadLicenseText());
    QCOMPARE(c->message(), std::optional<QString>(QStringLiteral("sdkmanager was not found.")));

    // Homebrew fails once, then the same button succeeds and clears the text.
    fake.setSwitch(QStringLiteral("brew-install-fail"));
    await(c->installJava());
    QCOMPARE(c->message(), std::optional<QString>(QStringLiteral(
                               "Installing Java (OpenJDK 17) failed: the download was cut off (Connection reset).")));
    QVERIFY(!c->javaReady());
    fake.clearSwitch(QStringLiteral("brew-install-fail"));
    await(c->installJava());
    QCOMPARE(c->message(), std::nullopt);
    QVERIFY(c->javaReady());
    QVERIFY(AndroidTools::javaHome()->startsWith(fake.root() + brewPrefix + QStringLiteral("/opt/openjdk@17")));
    QCOMPARE(c->job()->progress(), std::optional<double>(1.0));

    await(c->installCommandLineTools());
    QCOMPARE(c->message(), std::nullopt);
    QVERIFY(c->cmdlineReady());
    QList<QStringList> brewRuns;
    for (const FakeSdk::Call &call : fake.calls(QStringLiteral("brew")))
        brewRuns << call.arguments;
    QCOMPARE(brewRuns, (QList<QStringList>{{QStringLiteral("install"), QStringLiteral("openjdk@17")},
                                           {QStringLiteral("install"), QStringLiteral("openjdk@17")},
                                           {QStringLiteral("install"), QStringLiteral("--cask"),
                                            QStringLiteral("android-commandlinetools")}}));

    if (newTools) {
        // Nothing to accept first: the install buttons can be used at once.
        QVERIFY(c->toolsAcceptLicenses());
        QVERIFY(c->licensesAccepted());
        QVERIFY(!fake.licensesAccepted());
        QCOMPARE(fake.calls(QStringLiteral("sdkmanager")).size(), 0);
        // Asked anyway, --licenses is a no-op for them that ends well and writes nothing;
        // the tools still count as accepting the licences.
        await(c->acceptLicenses());
        QCOMPARE(c->message(), std::nullopt);
        QCOMPARE(c->job()->lines().last(), QStringLiteral("Warning: The --licenses option is no longer needed."));
        QVERIFY(c->licensesAccepted());
        QVERIFY(!fake.licensesAccepted());
    } else {
        QVERIFY(!c->toolsAcceptLicenses());
        QVERIFY(!c->licensesAccepted());
        // Reading the licences declines them all: the text is there, nothing is accepted.
        await(c->loadLicenseText());
        QCOMPARE(c->message(), std::nullopt);
        QVERIFY(c->licenseText().has_value());
        // The licences themselves, not only the question whether to review them.
        QVERIFY2(c->licenseText()->contains(QStringLiteral("License android-sdk-license:")),
                 qPrintable(*c->licenseText()));
        QVERIFY(c->licenseText()->contains(QStringLiteral("Terms and Conditions")));
        QVERIFY(!fake.licensesAccepted());
        const QList<FakeSdk::Call> declined = fake.calls(QStringLiteral("sdkmanager"));
        QCOMPARE(declined.size(), 1);
        QCOMPARE(declined[0].arguments,
                 (QStringList{QStringLiteral("--sdk_root=") + fake.sdk(), QStringLiteral("--licenses")}));
        QVERIFY(declined[0].input.startsWith(QStringLiteral("y\nn\n")));
        QVERIFY((QStringLiteral("y\n") + QStringLiteral("n\n").repeated(39)).startsWith(declined[0].input));

        fake.setSwitch(QStringLiteral("sdkmanager-licenses-fail"));
        await(c->acceptLicenses());
        QCOMPARE(c->message(),
                 std::optional<QString>(QStringLiteral("Accepting licenses failed. See the log for details.")));
        QVERIFY(c->licenseText().has_value());
        const QString answered = fake.calls(QStringLiteral("sdkmanager")).last().input;
        QVERIFY(answered.startsWith(QStringLiteral("y\ny\n")));
        QVERIFY(QStringLiteral("y\n").repeated(40).startsWith(answered));
        fake.clearSwitch(QStringLiteral("sdkmanager-licenses-fail"));
        await(c->acceptLicenses());
        QVERIFY(fake.licensesAccepted());
        QVERIFY(c->licensesAccepted());
        QCOMPARE(c->licenseText(), std::nullopt);
        // Accepting does not clear the failure shown before it.
        QCOMPARE(c->message(),
                 std::optional<QString>(QStringLiteral("Accepting licenses failed. See the log for details.")));
    }

    await(c->installEmulator());
    QCOMPARE(c->message(), std::nullopt);
    // The newer tools wrote the licence file while they installed.
    QVERIFY(fake.licensesAccepted());
    QStringList ready{QStringLiteral("brew"), QStringLiteral("java"), QStringLiteral("cmdline"),
                      QStringLiteral("licenses"), QStringLiteral("emulator"), QStringLiteral("adb")};
    if (newTools)
        ready.insert(4, QStringLiteral("tools-accept"));
    QCOMPARE(readyFlags(*c), ready);
    QCOMPARE(fake.calls(QStringLiteral("sdkmanager")).last().arguments,
             (QStringList{QStringLiteral("--sdk_root=") + fake.sdk(), QStringLiteral("emulator"),
                          QStringLiteral("platform-tools"), QStringLiteral("cmdline-tools;latest")}));
    QVERIFY(c->sdkToolsReady());
    QVERIFY(c->phonesReady());
    // Every child got the application's environment and nothing of the test's own.
    for (const FakeSdk::Call &call : fake.calls())
        QCOMPARE(call.environment.value(QStringLiteral("HOMEBREW_NO_ENV_HINTS")), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(TestSetupController)
#include "tst_setupcontroller.moc"
