// Reading what an install left behind: which package folders count as installed, which
// licences a package needs, and what sdkmanager printed about packages it skipped.

#include "TestSupport.h"
#include "TestTranslator.h"
#include "sdk/InstallCause.h"
#include "sdk/SdkPackages.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TestSdkPackages final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isInstalled_data() {
        QTest::addColumn<QStringList>("files");  // "<relative path>=<content>"
        QTest::addColumn<bool>("installed");
        const QString image = QStringLiteral("system-images/android-35/google_apis/arm64-v8a");
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("empty folder") << QStringList{image + QStringLiteral("/")} << false;
        QTest::newRow("a file but no package files") << QStringList{image + QStringLiteral("/system.img=x")} << false;
        QTest::newRow("package.xml") << QStringList{image + QStringLiteral("/package.xml=x")} << true;
        QTest::newRow("source.properties") << QStringList{image + QStringLiteral("/source.properties=x")} << true;
        // sdkmanager puts a package whose folder is taken into <folder>-2.
        QTest::newRow("in a -2 folder naming it")
            << QStringList{image + QStringLiteral("/system.img=x"),
                           image + QStringLiteral("-2/package.xml=<localPackage path=\"system-images;android-35;"
                                                  "google_apis;arm64-v8a\" obsolete=\"false\">")}
            << true;
        QTest::newRow("a -2 folder of another package")
            << QStringList{image + QStringLiteral("-2/package.xml=<localPackage path=\"system-images;android-35;"
                                                  "google_apis;x86_64\">")}
            << false;
    }
    void isInstalled() {
        QFETCH(QStringList, files);
        QFETCH(bool, installed);
        QTemporaryDir dir;
        const QString sdk = dir.path() + QStringLiteral("/sdk");
        QVERIFY(QDir().mkpath(sdk));
        for (const QString &entry : files) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq < 0)
                QVERIFY(QDir().mkpath(sdk + QLatin1Char('/') + entry));
            else
                writeFile(sdk + QLatin1Char('/') + entry.left(eq), entry.mid(eq + 1).toUtf8());
        }
        const QString package = QStringLiteral("system-images;android-35;google_apis;arm64-v8a");
        QCOMPARE(SdkPackages::isInstalled(sdk, package), installed);
        const QStringList missing = SdkPackages::missing(sdk, QStringList{QStringLiteral("emulator"), package});
        QCOMPARE(missing, installed ? QStringList{QStringLiteral("emulator")} : (QStringList{QStringLiteral("emulator"), package}));
        // A path that climbs out of the SDK folder never counts.
        writeFile(dir.path() + QStringLiteral("/outside/package.xml"), "x");
        QVERIFY(!SdkPackages::isInstalled(sdk, QStringLiteral("..;outside")));
    }

    void licensesNeeded_data() {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QStringList>("licenses");
        const QString sdk = QStringLiteral("android-sdk-license");
        QTest::newRow("arm64 image") << QStringLiteral("system-images;android-35;google_apis_playstore;arm64-v8a")
                                     << QStringList{sdk, QStringLiteral("android-sdk-arm-dbt-license")};
        QTest::newRow("x86_64 image") << QStringLiteral("system-images;android-35;google_apis;x86_64") << QStringList{sdk};
        QTest::newRow("extension platform image")
            << QStringLiteral("system-images;android-34-ext12;google_apis;x86_64") << QStringList{sdk};
        QTest::newRow("preview arm64 image")
            << QStringLiteral("system-images;android-Baklava;google_apis;arm64-v8a")
            << QStringList{sdk, QStringLiteral("android-sdk-arm-dbt-license"), QStringLiteral("android-sdk-preview-license")};
        QTest::newRow("platform tools") << QStringLiteral("platform-tools") << QStringList{sdk};
    }
    void licensesNeeded() {
        QFETCH(QString, package);
        QFETCH(QStringList, licenses);
        QCOMPARE(SdkPackages::licensesNeeded(package), licenses);
    }

    // The shapes sdkmanager's skip takes in public logs: the unanswered question on the
    // heading's line, a progress bar's tail before "License <id>:", several packages.
    void licenseSkip_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("packages");
        QTest::addColumn<QStringList>("licenses");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("no skip") << QStringLiteral("[=======] 100% Computing updates...\n") << QStringList{}
                                 << QStringList{} << false;
        QTest::newRow("question on the heading's line")
            << QStringLiteral("License android-sdk-license:\n---\nTerms\n---\nAccept? (y/N): Skipping following packages "
                              "as the license is not accepted:\nAndroid SDK Build-Tools 27.0.3\nThe following packages "
                              "can not be installed since their licenses or those of the packages they depend on were "
                              "not accepted:\n  build-tools;27.0.3\nFound gradle\n")
            << QStringList{QStringLiteral("build-tools;27.0.3")} << QStringList{QStringLiteral("android-sdk-license")}
            << true;
        QTest::newRow("after a redrawn progress bar, two packages")
            << QStringLiteral("[====    ] 10% Computing updates...\rLicense android-sdk-arm-dbt-license:\nText\n"
                              "Accept? (y/N): \nSkipping following packages as the license is not accepted:\nA\nB\n"
                              "The following packages can not be installed since their licenses or those of the "
                              "packages they depend on were not accepted:\n  system-images;android-35;google_apis;"
                              "arm64-v8a\n  emulator\n\nDone.\n")
            << QStringList{QStringLiteral("system-images;android-35;google_apis;arm64-v8a"), QStringLiteral("emulator")}
            << QStringList{QStringLiteral("android-sdk-arm-dbt-license")} << true;
    }
    void licenseSkip() {
        QFETCH(QString, output);
        QFETCH(QStringList, packages);
        QFETCH(QStringList, licenses);
        QFETCH(bool, skipped);
        const std::optional<SdkPackages::LicenseSkip> skip = SdkPackages::licenseSkip(output);
        QCOMPARE(skip.has_value(), skipped);
        if (!skip)
            return;
        QCOMPARE(skip->packages, packages);
        QCOMPARE(skip->licenses, licenses);
    }

    // The licence named is one the package needs and that is missing, whatever else
    // sdkmanager asked about.
    void skippedLicense() {
        QTemporaryDir sdk;
        const QString image = QStringLiteral("system-images;android-35;google_apis;arm64-v8a");
        SdkPackages::LicenseSkip skip{{image}, {QStringLiteral("android-sdk-license"),
                                                QStringLiteral("android-sdk-arm-dbt-license")}};
        writeFile(sdk.path() + QStringLiteral("/licenses/android-sdk-license"), "\nabc");
        QCOMPARE(SdkPackages::skippedLicense(sdk.path(), image, skip), QStringLiteral("android-sdk-arm-dbt-license"));
        skip.licenses.clear();  // nothing asked: the missing one it needs
        QCOMPARE(SdkPackages::skippedLicense(sdk.path(), image, skip), QStringLiteral("android-sdk-arm-dbt-license"));
    }

    // The sentence for a failed install names the cause the tool printed before how it
    // ended; the first known cause wins.
    void installSentence_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<ProcessResult>("result");
        QTest::addColumn<QString>("sentence");
        const QString what = QStringLiteral("Installing the system image failed");
        auto ended = [](int status, int signal, QString text, bool timedOut = false) {
            ProcessResult r;
            r.status = status;
            r.signal = signal;
            r.text = std::move(text);
            r.timedOut = timedOut;
            return r;
        };
        QTest::newRow("not started")
            << what << ProcessResult::launchFailure(QStringLiteral("Could not start /sdk/sdkmanager: Permission denied"))
            << what + QStringLiteral(". Could not start /sdk/sdkmanager: Permission denied");
        QTest::newRow("disk full") << what << ended(1, 0, QStringLiteral("Error: No space left on device\n"))
                                   << what + QStringLiteral(": the disk is full.");
        QTest::newRow("the full disk broke the download too")
            << what << ended(1, 0, QStringLiteral("Connection reset\nwrite failed: ENOSPC\n")) << what + QStringLiteral(": the disk is full.");
        QTest::newRow("a cause outranks the time-out")
            << what << ended(15, 15, QStringLiteral("Could not resolve host: dl.google.com"), true)
            << what + QStringLiteral(": there is no network connection (the download server could not be reached).");
        QTest::newRow("timed out") << what << ended(15, 15, QString(), true) << what + QStringLiteral(": sdkmanager did not finish in time.");
        QTest::newRow("killed") << what << ended(9, 9, QStringLiteral("Downloading 40%")) << what + QStringLiteral(": sdkmanager was ended by signal 9 (Killed).");
        QTest::newRow("exit status") << what << ended(3, 0, QStringLiteral("Warning: something")) << what + QStringLiteral(": sdkmanager exited with status 3.");
        QTest::newRow("a placeholder in what is kept")
            << QStringLiteral("Installing 100%1 failed") << ended(3, 0, QString()) << QStringLiteral("Installing 100%1 failed: sdkmanager exited with status 3.");
    }

    void installSentence() {
        QFETCH(QString, what);
        QFETCH(ProcessResult, result);
        QFETCH(QString, sentence);
        QCOMPARE(InstallCause::sentence(what, QStringLiteral("sdkmanager"), result), sentence);
    }

    // A translator gets the whole sentence and puts its parts in its own order.
    void installSentenceTranslated() {
        const TestTranslator translator({
            {{"InstallCause", "%1: %2."}, "%2 : %1"},
            {{"InstallCause", "the disk is full"}, "le disque est plein"},
            {{"InstallCause", "%1: %2 was ended by signal %3 (%4)."}, "%2 (%4, %3) : %1"},
            {{"ProcessResult", "Killed"}, "Tué"},
        });
        ProcessResult full;
        full.status = 1;
        full.text = QStringLiteral("No space left on device");
        QCOMPARE(InstallCause::sentence(QStringLiteral("X failed"), QStringLiteral("sdkmanager"), full),
                 QStringLiteral("le disque est plein : X failed"));
        ProcessResult killed;
        killed.status = killed.signal = 9;
        QCOMPARE(InstallCause::sentence(QStringLiteral("X failed"), QStringLiteral("sdkmanager"), killed),
                 QStringLiteral("sdkmanager (Tué, 9) : X failed"));
    }
};

QTEST_GUILESS_MAIN(TestSdkPackages)
#include "tst_sdkpackages.moc"
