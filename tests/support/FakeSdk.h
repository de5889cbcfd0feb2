#pragma once
// A whole fake Android setup for one test: a temporary root that holds HOME, the data
// home with the default SDK folder and the fixed tool places (/opt/homebrew...), filled
// by the project's stand-ins in tests/fakesdk. While it lives, the process environment
// and AndroidTools::setFixedRoot point there. It also flips the stand-ins' switches and
// reads what they recorded, and it fails the test when a stand-in outlives it.

#include "TestSupport.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class FakeSdk {
public:
    enum class Stage { Empty, Cmdline, Licenses, Full };

    struct Options {
        Stage stage = Stage::Full;
        bool java = true;   // a Homebrew OpenJDK 17 under <root>/opt/homebrew/opt/openjdk@17
        bool brew = false;  // the fake brew at <root>/opt/homebrew/bin/brew
        // Command line tools of the 23.0 kind, whose sdkmanager wraps the newer android
        // command: chosen before anything is laid out, so every copy of the tools that the
        // layout, brew or sdkmanager places is of that kind.
        bool newTools = false;
        // Homebrew's prefix under the root: /opt/homebrew as on Apple silicon, or
        // /usr/local as on Intel Macs (and some Apple silicon ones). Java, brew and the
        // Homebrew command line tools are placed there, and brew installs there.
        QString brewPrefix = QStringLiteral("/opt/homebrew");
    };

    // One recorded run of a stand-in.
    struct Call {
        QString tool;
        QStringList arguments;
        QString input;  // what it read from standard input
        QMap<QString, QString> environment;
    };

    FakeSdk();
    explicit FakeSdk(Options options);
    explicit FakeSdk(Stage stage, bool java = true, bool brew = false);
    ~FakeSdk();
    FakeSdk(const FakeSdk &) = delete;
    FakeSdk &operator=(const FakeSdk &) = delete;

    // False when the temporary folder or a layout step failed; every helper is then moot.
    bool isValid() const { return m_valid; }

    QString root() const;      // the fixed root: <root>/opt/homebrew is Homebrew's prefix by default
    QString home() const;      // HOME
    QString sdk() const;       // the default SDK folder, where AndroidTools::sdkRoot() resolves
    QString stateDir() const;  // $HOME/.fakesdk: switches, recordings, registrations
    QString avdDir() const;    // $HOME/.android/avd
    QString brewPrefix() const;
    QString brewPath() const;
    QString javaHome() const;  // where the fake OpenJDK 17 is (or would be) placed
    QString emulatorPath() const;
    QString adbPath() const;
    QString sdkManagerPath() const;
    QString avdManagerPath() const;
    static QString fakeDir();  // the stand-ins' source folder

    // True while the command line tools that this fixture lays out and installs from now on
    // are of the newer kind (the switch cmdline-tools-revision says 23 or more).
    bool newTools() const;
    // The revision those tools get: written to the package's source.properties, by which
    // the tools and the app tell the two kinds apart.
    static QString newToolsRevision();

    // Laying out more. Each runs tests/fakesdk/layout and reports success.
    bool layOut(Stage stage);
    bool placeJava(const QString &formula = QStringLiteral("openjdk@17"));
    bool placeBrew();
    bool placeBrewCommandLineTools();  // sdkmanager/avdmanager at the Homebrew cask place
    bool installImage(const QString &packagePath);
    bool createPhone(const QString &name,
                     const QString &packagePath = QStringLiteral("system-images;android-35;google_apis_playstore;arm64-v8a"),
                     const QString &device = QStringLiteral("pixel_7"));
    QString writeApk(const QString &fileName, const QString &packageName, const QString &failure = {});

    // The start-up time of every Java tool call (sdkmanager, avdmanager), in seconds.
    void setJavaStartupDelay(double seconds);

    // Global switches: files in <stateDir>/switches (see tests/fakesdk/README.md).
    void setSwitch(const QString &name, const QString &content = {});
    void clearSwitch(const QString &name);
    // Per-phone switches: files in <stateDir>/phones/<phone>.
    void setPhoneSwitch(const QString &phone, const QString &name, const QString &content = {});
    void clearPhoneSwitch(const QString &phone, const QString &name);

    // Convenience forms of the switches. An empty phone means every phone.
    void setBootDelay(double seconds, const QString &phone = {});
    void setNeverBoots(const QString &phone);
    void setExitWhileStarting(const QString &phone, int status = 1, double afterSeconds = 0.3);
    void setExitAfter(const QString &phone, double afterSeconds, int status = 0);
    void setIgnoresKill(const QString &phone, bool adbFails = false);
    void setScreencapSize(int width, int height, bool noise = false);

    // What the stand-ins recorded.
    std::optional<QStringList> emulatorArguments(const QString &phone) const;  // last start
    QList<Call> calls(const QString &tool = {}) const;

    // The state the stand-ins keep.
    QStringList phoneNames() const;
    bool phoneExists(const QString &name) const;
    QString phoneConfig(const QString &name, const QString &key) const;
    void breakPhone(const QString &name);  // avdmanager can no longer load it
    bool isPackageInstalled(const QString &packagePath) const;
    bool licensesAccepted() const;
    QStringList installedApps(const QString &phone) const;
    void setInstalledApps(const QString &phone, const QStringList &packages);
    bool emulatorRunning(int port) const;

    // Stand-ins started under this HOME that still run ("adb pid 123: -s ...").
    QStringList runningStandIns() const;
    // Kills those; returns what was running.
    QStringList killStandIns();
    // How many stand-ins fixtures had to kill in this test program so far. The destructor
    // fails the current test function itself; a fixture that lives longer than one test
    // (a member of the test class) cannot, so check this in cleanupTestCase().
    static int leftoverCount();

private:
    void setUp(Options options);
    bool runLayout(const QStringList &arguments);

    std::unique_ptr<TestSupport::Sandbox> m_box;
    QString m_brewPrefix = QStringLiteral("/opt/homebrew");
    bool m_valid = false;
};
