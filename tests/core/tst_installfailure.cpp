// Plain words for what `adb install` printed. The texts below are adb's output as public
// reports show it (the apps' names and temporary paths kept as reported).

#include "apps/InstallFailure.h"

#include <QTest>

// Feeds recorded adb output and an exit status to InstallFailure::fromOutput and checks what comes
// back. Two of the tests are table-driven: a data slot fills rows, and the slot of the same name
// runs once per row and fetches its columns by name. One table checks kind, code, sentence and
// next step; the other checks whether the output counts as a failure at all and which line is
// kept. The last test reads single values out of longer messages. The two enums are declared as
// metatypes because they travel through the table as columns.
Q_DECLARE_METATYPE(InstallFailureKind)
Q_DECLARE_METATYPE(InstallNextStep)

class TestInstallFailure final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its table by the _data suffix, so renaming one without the other
    // leaves the test without its rows.
    void codes_data();
    void codes();
    void judgedByText_data();
    void judgedByText();
    void figures();
};

// Values in a row must follow the order and types of the columns declared here: text, kind, code,
// sentence, step. Plain string literals are accepted for the QString columns. The expected
// sentences say app.apk even where the text names another file, because codes() passes that name
// itself.
void TestInstallFailure::codes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<InstallFailureKind>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<InstallNextStep>("step");

    using K = InstallFailureKind;
    using S = InstallNextStep;
    // Put in front of many rows to check that a progress line before the failure does not hide it.
    const QString streamed = QStringLiteral("Performing Streamed Install\n");
    QTest::newRow("another signing key")
        << streamed + "adb: failed to install rusty-v2.0.0.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package dev.rusty.app signatures do not match previously installed version; ignoring!]"
        << K::UpdateIncompatible << "INSTALL_FAILED_UPDATE_INCOMPATIBLE"
        << "app.apk could not be installed: the phone already has this app signed with another key. Uninstall it first (its data on the phone is lost)."
        << S::UninstallAndInstall;
    // "Existing package ... newer version" must give the same result as "Package ... previously
    // installed version" above. The Windows path adds a colon and backslashes ahead of the code.
    QTest::newRow("another signing key, newer wording")
        << streamed + "adb: failed to install D:\\untitled\\build\\app\\outputs\\flutter-apk\\app-debug.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package com.example.untitled signatures do not match newer version; ignoring!]"
        << K::UpdateIncompatible << "INSTALL_FAILED_UPDATE_INCOMPATIBLE"
        << "app.apk could not be installed: the phone already has this app signed with another key. Uninstall it first (its data on the phone is lost)."
        << S::UninstallAndInstall;
    // No adb prefix here: the text starts straight at "Failure [". The version codes 2217 and
    // 196510 do not reach the sentence.
    QTest::newRow("downgrade")
        << "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 2217 is older than current 196510]"
        << K::VersionDowngrade << "INSTALL_FAILED_VERSION_DOWNGRADE"
        << "app.apk is an older version than the one on the phone. Uninstall the newer one first (its data on the phone is lost)."
        << S::UninstallAndInstall;
    // Both levels are taken from the message and turned into Android names: #32 becomes Android
    // 12L and #30 becomes Android 11. The file name holds a space, and "#0" stands before the two
    // levels, so taking the first number after a # would be wrong.
    QTest::newRow("older SDK")
        << streamed + "adb: failed to install Rabbit R1.apk: Failure [INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: /data/app/vmdl1814426092.tmp/base.apk (at Binary XML file line #0): Requires newer sdk version #32 (current version is #30)]"
        << K::OlderSdk << "INSTALL_FAILED_OLDER_SDK"
        << "app.apk needs Android 12L (API level 32) or newer; this phone has Android 11 (API level 30). Create a phone with a newer Android version."
        << S::None;
    QTest::newRow("no matching ABIs")
        << streamed + "adb: failed to install im.vector.alpha_40090400.apk: Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113]"
        << K::NoMatchingAbis << "INSTALL_FAILED_NO_MATCHING_ABIS"
        << "app.apk has no native code for this phone's processor (it was built for other processors)." << S::None;
    // The code is closed by the bracket at once, with no colon or reason after it; the next row
    // has both. Either form must give the same code.
    QTest::newRow("phone storage full")
        << streamed + "adb: failed to install /www/github/Flutter-Movie/build/app/outputs/apk/app.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]"
        << K::InsufficientStorage << "INSTALL_FAILED_INSUFFICIENT_STORAGE"
        << "The phone has not enough free storage for app.apk. Uninstall apps from it or wipe its data." << S::None;
    QTest::newRow("phone storage full, with a reason")
        << "adb: failed to install app.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE: Package couldn't be installed in /data/app/com.yourcompany.flavors-1: Creating application package com.yourcompany.flavors failed]"
        << K::InsufficientStorage << "INSTALL_FAILED_INSUFFICIENT_STORAGE"
        << "The phone has not enough free storage for app.apk. Uninstall apps from it or wipe its data." << S::None;
    QTest::newRow("not signed")
        << streamed + "adb: failed to install example.apk: Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates from /data/app/vmdl425632899.tmp/base.apk: Attempt to get length of null array]"
        << K::NoCertificates << "INSTALL_PARSE_FAILED_NO_CERTIFICATES"
        << "app.apk is not signed, and Android installs only signed apps." << S::None;
    QTest::newRow("not signed, older wording")
        << "adb: failed to install Instrumented/calc.apk: Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Package /data/app/vmdl677462588.tmp/base.apk has no certificates at entry AndroidManifest.xml]"
        << K::NoCertificates << "INSTALL_PARSE_FAILED_NO_CERTIFICATES"
        << "app.apk is not signed, and Android installs only signed apps." << S::None;
    // Two progress lines come before the failure, and the code starts with INSTALL_PARSE_FAILED_
    // rather than INSTALL_FAILED_, so both prefixes must be recognised.
    QTest::newRow("not an APK")
        << "Performing Incremental Install\nPerforming Streamed Install\nadb: failed to install /opt/homebrew/share/daylight-mirror/DaylightMirror.apk: Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse /data/app/vmdl783844776.tmp/base.apk: Failed to load asset path /data/app/vmdl783844776.tmp/base.apk]"
        << K::NotApk << "INSTALL_PARSE_FAILED_NOT_APK"
        << "app.apk is not a valid Android app: the file is damaged or not an APK." << S::None;
    // A different code from the row above but the same kind and sentence: several codes may share
    // a kind, while the code field keeps what adb printed.
    QTest::newRow("invalid APK, older adb")
        << "\tpkg: /data/local/tmp/wcviewpager-sample.apk\nFailure [INSTALL_FAILED_INVALID_APK]"
        << K::NotApk << "INSTALL_FAILED_INVALID_APK"
        << "app.apk is not a valid Android app: the file is damaged or not an APK." << S::None;
    QTest::newRow("test-only app")
        << streamed + "adb: failed to install app-debug.apk: Failure [INSTALL_FAILED_TEST_ONLY: installPackageLI]"
        << K::TestOnly << "INSTALL_FAILED_TEST_ONLY"
        << "app.apk is marked as a test-only app and needs permission to be installed as one." << S::InstallAsTestApp;
    QTest::newRow("already installed")
        << "\tpkg: /data/local/tmp/app.apk\nFailure [INSTALL_FAILED_ALREADY_EXISTS]"
        << K::AlreadyExists << "INSTALL_FAILED_ALREADY_EXISTS"
        << "app.apk is already installed on the phone." << S::ReplaceExisting;
    // No bracketed code in this text, so the kind comes from the wording and the code stays empty.
    // The next row has "error:" in place of "adb:" and must be judged alike.
    QTest::newRow("phone offline") << "adb: device offline" << K::DeviceOffline << QString()
        << "The phone is not ready yet (adb sees it offline). Try again once it is running." << S::WaitAndRetry;
    QTest::newRow("phone offline, older adb") << "error: device offline" << K::DeviceOffline << QString()
        << "The phone is not ready yet (adb sees it offline). Try again once it is running." << S::WaitAndRetry;
    // The sentence names the serial found between the quotes, not the app file.
    QTest::newRow("phone gone") << "adb: device 'emulator-5554' not found" << K::DeviceNotFound << QString()
        << "The phone emulator-5554 is no longer running." << S::None;
    // An unlisted code falls back to Unknown but is still extracted, so the sentence can show it
    // to the user. If a kind is added for this code, this row needs another unlisted one to keep
    // the fallback covered.
    QTest::newRow("a code this app does not know")
        << "adb: failed to install InjuredAndroid.apk: Failure [INSTALL_PARSE_FAILED_UNEXPECTED_EXCEPTION: Failed to parse /data/app/vmdl1870249613.tmp/base.apk: AndroidManifest.xml]"
        << K::Unknown << "INSTALL_PARSE_FAILED_UNEXPECTED_EXCEPTION"
        << "app.apk could not be installed (INSTALL_PARSE_FAILED_UNEXPECTED_EXCEPTION)." << S::None;
}

// Runs once per row of codes_data().
void TestInstallFailure::codes() {
    // QFETCH looks a column up by the variable's name, so these names and types must match the
    // addColumn calls.
    QFETCH(QString, text);
    QFETCH(InstallFailureKind, kind);
    QFETCH(QString, code);
    QFETCH(QString, sentence);
    QFETCH(InstallNextStep, step);

    // The status is 1 for all rows here; judgedByText() covers how the status and the text weigh
    // against each other.
    const auto failure = InstallFailure::fromOutput(text, 1);
    // QVERIFY leaves the function when it fails, so the lines below do not dereference an empty
    // result.
    QVERIFY(failure);
    QCOMPARE(failure->kind, kind);
    QCOMPARE(failure->code, code);
    QCOMPARE(failure->sentence(QStringLiteral("app.apk")), sentence);
    QCOMPARE(failure->nextStep(), step);
    // The raw line stays available for the log, whole.
    QVERIFY(!failure->line.isEmpty());
    // The line must be a verbatim piece of the output, not a trimmed or reworded copy; the second
    // argument prints it when the check fails.
    QVERIFY2(text.contains(failure->line), qPrintable(failure->line));
    // The offline and not-found rows expect no code, so there is nothing to look for in their
    // line.
    if (!code.isEmpty())
        QVERIFY(failure->line.contains(code));
}

// Neither the status nor the text decides alone: a failure text wins over status 0, and a non-zero
// status counts even when the text holds no known code. The line column is compared only in rows
// that expect a failure.
void TestInstallFailure::judgedByText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("line");
    QTest::addRow("success") << "Performing Streamed Install\nSuccess" << 0 << false << QString();
    QTest::addRow("success, carriage returns") << "Performing Streamed Install\r\nSuccess\r\n" << 0 << false << QString();
    // Older phones without the shell protocol: adb exits 0 and the failure is only in the text.
    QTest::addRow("failure with status 0") << "\tpkg: /data/local/tmp/app.apk\nFailure [INSTALL_FAILED_INVALID_APK]" << 0 << true
                                           << "Failure [INSTALL_FAILED_INVALID_APK]";
    // No bracket and no code, yet the single word is enough to count as a failure.
    QTest::addRow("bare failure") << "Failure" << 0 << true << "Failure";
    QTest::addRow("nothing known, error status") << "adb: failed to stat /tmp/x.apk: No such file or directory" << 1 << true
                                                 << "adb: failed to stat /tmp/x.apk: No such file or directory";
    // Silence with status 0 is taken as success, so empty output alone is no failure.
    QTest::addRow("nothing printed, status 0") << QString() << 0 << false << QString();
    // A split that could not be written, then the abandoned session's "Success".
    QTest::addRow("a split not written, then Success")
        << "adb: failed to write split-1.apk\nSuccess" << 0 << true << "adb: failed to write split-1.apk";
}

void TestInstallFailure::judgedByText() {
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(bool, failed);
    QFETCH(QString, line);
    const auto failure = InstallFailure::fromOutput(text, status);
    // The explicit bool gives QCOMPARE two operands of the same type. In the success rows this is
    // the only check made.
    QCOMPARE(bool(failure), failed);
    if (failure) {
        QCOMPARE(failure->line, line);
        // The wording is not fixed here, only that even a failure without a code, such as the bare
        // "Failure", gives the user some text.
        QVERIFY(!failure->sentence(QStringLiteral("x.apk")).isEmpty());
    }
}

// Checks the fields that the sentences and follow-up steps are built from: SDK levels, package
// name and serial.
void TestInstallFailure::figures() {
    const auto sdk = InstallFailure::fromOutput(QStringLiteral(
        "adb: failed to install sndcpy.apk: Failure [INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: "
        "/data/app/vmdl1230706928.tmp/base.apk (at Binary XML file line #7): Requires newer sdk version #29 (current version is #28)]"), 1);
    QVERIFY(sdk);
    // The message also holds "#7" from the XML line number, which must not be taken for a level:
    // #29 is the required one and #28 the phone's. The expected values are wrapped in
    // std::optional to match the fields' type.
    QCOMPARE(sdk->requiredSdk, std::optional<int>(29));
    QCOMPARE(sdk->phoneSdk, std::optional<int>(28));
    QCOMPARE(sdk->sentence(QStringLiteral("sndcpy.apk")),
             QStringLiteral("sndcpy.apk needs Android 10 (API level 29) or newer; this phone has Android 9 (API level 28). "
                            "Create a phone with a newer Android version."));

    // The package to uninstall comes from the message itself.
    const auto signature = InstallFailure::fromOutput(QStringLiteral(
        "adb: failed to install C:\\MOSIP\\app-release.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package "
        "io.mosip.registration_client signatures do not match previously installed version; ignoring!]"), 1);
    QVERIFY(signature);
    // The name has dots and an underscore and must come out whole, without the words around it.
    QCOMPARE(signature->packageName, QStringLiteral("io.mosip.registration_client"));
    QCOMPARE(InstallFailure::nextStepTitle(signature->nextStep()), QStringLiteral("Uninstall and install"));

    const auto gone = InstallFailure::fromOutput(QStringLiteral("adb: device 'emulator-5556' not found"), 1);
    QVERIFY(gone);
    // The serial is stored without its quotes.
    QCOMPARE(gone->serial, QStringLiteral("emulator-5556"));
}

// Runs with a core application only, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestInstallFailure)
#include "tst_installfailure.moc"
