// Reading what an install left behind: which package folders count as installed, which
// licences a package needs, and what sdkmanager printed about packages it skipped.

#include "TestSupport.h"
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
};

QTEST_GUILESS_MAIN(TestSdkPackages)
#include "tst_sdkpackages.moc"
