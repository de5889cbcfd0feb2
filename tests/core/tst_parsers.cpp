// The listing parsers against recorded tool output and small hand-made listings, and the
// texts and hashes of the records they build.

#include "sdk/AndroidParsers.h"
#include "sdk/SdkRecords.h"

#include <QFile>
#include <QSet>
#include <QTest>

char *toString(const DeviceDef &d) {
    return QTest::toString(QStringLiteral("DeviceDef(%1, %2, %3)").arg(d.id, d.name, d.oem));
}

char *toString(const AVDInfo &a) {
    return QTest::toString(QStringLiteral("AVDInfo(%1, %2, %3, %4)").arg(a.name, a.path, a.basedOn, a.error));
}

char *toString(const SystemImage &i) {
    return QTest::toString(QStringLiteral("SystemImage(%1, %2, %3, %4)")
                               .arg(i.id, QString::number(i.api), i.variant, i.installed ? QStringLiteral("installed") : QStringLiteral("not installed")));
}

namespace {

QString fixture(const char *name) {
    QFile f(QStringLiteral(VELMORA_TESTDATA_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return QString::fromUtf8(f.readAll());
}

QString image(const char *platform, const char *tag, const char *abi = "arm64-v8a") {
    return QStringLiteral("system-images;%1;%2;%3").arg(QString::fromUtf8(platform), QString::fromUtf8(tag), QString::fromUtf8(abi));
}

// One table row of an sdkmanager listing.
QString row(const QString &path) {
    return QStringLiteral("  ") + path + QStringLiteral(" | 1 | Some System Image\n");
}

const QString kInstalled = QStringLiteral("Installed packages:\n  Path | Version | Description | Location\n"
                                          "  ------- | ------- | ------- | -------\n");
const QString kAvailable = QStringLiteral("\nAvailable Packages:\n  Path | Version | Description\n"
                                          "  ------- | ------- | -------\n");
const QString kUpdates = QStringLiteral("\nAvailable Updates:\n  ID | Installed | Available\n"
                                        "  ------- | ------- | -------\n");

} // namespace

class TestParsers final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyOrForeignText_data();
    void emptyOrForeignText();

    void devicesFromListing();
    void devices_data();
    void devices();

    void avdsFromListing();
    void avds_data();
    void avds();

    void lineBreaksAndBlanks_data();
    void lineBreaksAndBlanks();

    void imagesFromListing();
    void imagesFromCrlfListing();
    void imagesFromNewerListing();
    void images_data();
    void images();
    void newerImages_data();
    void newerImages();

    void labels_data();
    void labels();
    void hashesCoverEveryField();
};

void TestParsers::emptyOrForeignText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("only line breaks and blanks") << QStringLiteral("\n\r\n \t\n\u2028\u00a0\n");
    QTest::newRow("java missing") << QStringLiteral(
        "ERROR: JAVA_HOME is not set and no 'java' command could be found in your PATH.\n\n"
        "Please set the JAVA_HOME variable in your environment to match the\n"
        "location of your Java installation.\n");
    QTest::newRow("sdkmanager usage with pipes") << QStringLiteral(
        "Usage:\n  sdkmanager [--uninstall] [<common args>] [--package_file=<file>] [<packages>...]\n"
        "  system-images;android-34;google_apis;arm64-v8a | 1 | not under a heading\n");
}

// None of the three parsers may make a record out of text that is not its listing.
void TestParsers::emptyOrForeignText() {
    QFETCH(QString, text);
    QCOMPARE(AndroidParsers::parseDevices(text), QList<DeviceDef>{});
    QCOMPARE(AndroidParsers::parseAVDs(text), QList<AVDInfo>{});
    QCOMPARE(AndroidParsers::parseImages(text), QList<SystemImage>{});
}

void TestParsers::devicesFromListing() {
    const QList<DeviceDef> expected{
        {"automotive_1024p_landscape", "Automotive (1024p landscape)", "Google"},
        {"pixel_7", "Pixel 7", "Google"},
        {"pixel_7_pro", "Pixel 7 Pro", "Google"},
        {"small_phone", "Small Phone", "Generic"},
        // broken_model has no quoted id: no record, and its name and maker do not leak
        // into the next model, which has neither.
        {"bare_model", "bare_model", ""},
        {"Nexus 5", "Nexus 5", "Google"},
    };
    QCOMPARE(AndroidParsers::parseDevices(fixture("avdmanager_list_device.txt")), expected);
}

void TestParsers::devices_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<DeviceDef>>("expected");
    QTest::newRow("one model")
        << QStringLiteral("id: 19 or \"pixel_7\"\n    Name: Pixel 7\n    OEM : Google\n---------\n")
        << QList<DeviceDef>{{"pixel_7", "Pixel 7", "Google"}};
    QTest::newRow("values before the first id are dropped")
        << QStringLiteral("Name: Stray\nOEM : Stray Inc\nid: 1 or \"a\"\n")
        << QList<DeviceDef>{{"a", "a", ""}};
    QTest::newRow("maker is the text after the first colon")
        << QStringLiteral("id: 1 or \"a\"\nOEM : Acme: Devices\nid: 2 or \"b\"\nOEM Nobody\n")
        << QList<DeviceDef>{{"a", "a", "Acme: Devices"}, {"b", "b", ""}};
    QTest::newRow("keys are case-sensitive")
        << QStringLiteral("id: 1 or \"a\"\nname: lower\nNAME: upper\noem : lower\nID: 2 or \"b\"\n")
        << QList<DeviceDef>{{"a", "a", ""}};
    QTest::newRow("an empty name falls back to the id")
        << QStringLiteral("id: 1 or \"a\"\nName:   \n")
        << QList<DeviceDef>{{"a", "a", ""}};
    QTest::newRow("identifier between the first two quotes")
        << QStringLiteral("id: 1 or \"tv_4k\" \"extra\"\nid: 2 or \"unterminated\n")
        << QList<DeviceDef>{{"tv_4k", "tv_4k", ""}};
    // avdmanager would get "-d" with nothing after it.
    QTest::newRow("an empty identifier is no model")
        << QStringLiteral("id: 1 or \"\"\n    Name: Nameless\nid: 2 or \"b\"\n")
        << QList<DeviceDef>{{"b", "b", ""}};
    QTest::newRow("duplicates are kept in listing order")
        << QStringLiteral("id: 2 or \"b\"\nid: 1 or \"a\"\nid: 2 or \"b\"\n")
        << QList<DeviceDef>{{"b", "b", ""}, {"a", "a", ""}, {"b", "b", ""}};
}

void TestParsers::devices() {
    QFETCH(QString, text);
    QFETCH(QList<DeviceDef>, expected);
    QCOMPARE(AndroidParsers::parseDevices(text), expected);
}

void TestParsers::avdsFromListing() {
    const QList<AVDInfo> expected{
        {"Pixel_7_API_34", "/Users/tester/.android/avd/Pixel_7_API_34.avd",
         "Android 14.0 (\"UpsideDownCake\") Tag/ABI: google_apis_playstore/arm64-v8a", ""},
        {"Small_Phone", "/Users/tester/.android/avd/Small_Phone.avd",
         "Android 15.0 (\"VanillaIceCream\") Tag/ABI: google_apis/arm64-v8a", ""},
        {"Old_Tablet", "/Users/tester/.android/avd/Old_Tablet.avd", "",
         "Google pixel_c no longer exists as a device"},
    };
    QCOMPARE(AndroidParsers::parseAVDs(fixture("avdmanager_list_avd.txt")), expected);
}

void TestParsers::avds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<AVDInfo>>("expected");
    QTest::newRow("a new name ends the block before it")
        << QStringLiteral("Name: A\nPath: /a\nBased on: Android 14.0\nName: B\n")
        << QList<AVDInfo>{{"A", "/a", "Android 14.0", ""}, {"B", "", "", ""}};
    QTest::newRow("values after a dashed line belong to no phone")
        << QStringLiteral("Name: A\n---------\nPath: /orphan\nError: orphan\n")
        << QList<AVDInfo>{{"A", "", "", ""}};
    QTest::newRow("values before the first name are dropped")
        << QStringLiteral("Path: /early\nError: early\n    Name: A\n")
        << QList<AVDInfo>{{"A", "", "", ""}};
    QTest::newRow("keys are case-sensitive")
        << QStringLiteral("Name: A\npath: /x\nBased On: y\nerror: z\nname: B\n")
        << QList<AVDInfo>{{"A", "", "", ""}};
    QTest::newRow("the last value of a key wins")
        << QStringLiteral("Name: A\nPath: /one\nPath:   /two  \n")
        << QList<AVDInfo>{{"A", "/two", "", ""}};
}

void TestParsers::avds() {
    QFETCH(QString, text);
    QFETCH(QList<AVDInfo>, expected);
    QCOMPARE(AndroidParsers::parseAVDs(text), expected);
}

void TestParsers::lineBreaksAndBlanks_data() {
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<QString>("blank");
    QTest::newRow("CR LF, spaces") << QStringLiteral("\r\n") << QStringLiteral("  ");
    QTest::newRow("CR, tab") << QStringLiteral("\r") << QStringLiteral("\t");
    QTest::newRow("vertical tab, no-break space") << QStringLiteral("\v") << QStringLiteral("\u00a0");
    QTest::newRow("form feed, em space") << QStringLiteral("\f") << QStringLiteral("\u2003");
    QTest::newRow("next line, ideographic space") << QStringLiteral("\u0085") << QStringLiteral("\u3000");
    QTest::newRow("line separator, narrow no-break space") << QStringLiteral("\u2028") << QStringLiteral("\u202f");
    QTest::newRow("paragraph separator, tab and space") << QStringLiteral("\u2029") << QStringLiteral("\t ");
}

// Every line-break character ends a line and every space separator is trimmed, in all
// three parsers; values come out without the blanks around them.
void TestParsers::lineBreaksAndBlanks() {
    QFETCH(QString, lineBreak);
    QFETCH(QString, blank);
    auto listing = [&](const QStringList &lines) {
        QString text;
        for (const QString &line : lines)
            text += blank + line + blank + lineBreak;
        return text;
    };

    const QString devices = listing({"id: 1 or \"pixel_7\"", "Name:" + blank + "Pixel 7", "OEM :" + blank + "Google"});
    QCOMPARE(AndroidParsers::parseDevices(devices), (QList<DeviceDef>{{"pixel_7", "Pixel 7", "Google"}}));

    const QString avds = listing({"Name: A", "Path: /a", "Based on: Android 14", "---------", "Name: B",
                                  "Error:" + blank + "broken"});
    QCOMPARE(AndroidParsers::parseAVDs(avds),
             (QList<AVDInfo>{{"A", "/a", "Android 14", ""}, {"B", "", "", "broken"}}));

    const QString images = listing({"Installed packages:",
                                    image("android-35", "google_apis") + blank + "|" + blank + "1",
                                    "Available Packages:", image("android-34", "google_apis") + " | 2"});
    QCOMPARE(AndroidParsers::parseImages(images),
             (QList<SystemImage>{{image("android-35", "google_apis"), 35, "google_apis", true},
                                 {image("android-34", "google_apis"), 34, "google_apis", false}}));
}

// The recorded listing holds every kind of package that must be left out; what remains is
// every arm64 Google image, the preview first, then from API 36 down to 33.
void TestParsers::imagesFromListing() {
    const QList<SystemImage> images = AndroidParsers::parseImages(fixture("sdkmanager_list.txt"));
    QSet<QString> ids;
    QStringList order;
    for (const SystemImage &i : images) {
        ids.insert(i.id);
        order.append(QStringLiteral("%1 %2").arg(i.api).arg(i.variant));
        QCOMPARE(i.installed, i.id == image("android-34", "google_apis_playstore"));
    }
    QCOMPARE(images.size(), 9);
    QCOMPARE(ids, (QSet<QString>{image("android-Baklava", "google_apis_playstore"), image("android-36", "google_apis"),
                                 image("android-35", "google_apis"), image("android-35", "google_apis_playstore"),
                                 image("android-34", "google_apis"), image("android-34-ext12", "google_apis"),
                                 image("android-34", "google_apis_playstore"), image("android-33", "google_apis"),
                                 image("android-33", "google_apis_playstore")}));
    // The extension image and the plain one share level and tag: their order is open.
    QCOMPARE(order, (QStringList{"0 google_apis_playstore", "36 google_apis", "35 google_apis",
                                 "35 google_apis_playstore", "34 google_apis", "34 google_apis",
                                 "34 google_apis_playstore", "33 google_apis", "33 google_apis_playstore"}));
    QCOMPARE(images.first().androidName(), QStringLiteral("Android Baklava preview"));
    QCOMPARE(images.first().label(), QStringLiteral("Android Baklava preview, Google Play"));
}

void TestParsers::imagesFromCrlfListing() {
    const QString crlf = fixture("sdkmanager_list_crlf.txt");
    QVERIFY(crlf.contains(QStringLiteral("\r\n")));
    QCOMPARE(AndroidParsers::parseImages(crlf), AndroidParsers::parseImages(fixture("sdkmanager_list.txt")));
}

// The listing of the 2026 tools, banner and all, names the same images as the older one
// of the same machine, and the ids come back in the semicolon form avdmanager takes.
void TestParsers::imagesFromNewerListing() {
    const QList<SystemImage> newer = AndroidParsers::parseImages(fixture("android_sdk_list.txt"));
    QList<SystemImage> older = AndroidParsers::parseImages(fixture("sdkmanager_list.txt"));
    // The older listing was recorded with one more image available.
    older.removeOne({image("android-33", "google_apis_playstore"), 33, "google_apis_playstore", false});
    QCOMPARE(newer, older);
    QCOMPARE(newer.size(), 8);
}

void TestParsers::images_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<SystemImage>>("expected");
    const QString g34 = image("android-34", "google_apis");
    const QString p34 = image("android-34", "google_apis_playstore");
    const QString g35 = image("android-35", "google_apis");
    const QString p35 = image("android-35", "google_apis_playstore");

    QTest::newRow("installed then available: once, installed")
        << kInstalled + row(p34) + kAvailable + row(p34)
        << QList<SystemImage>{{p34, 34, "google_apis_playstore", true}};
    QTest::newRow("available then installed: once, installed")
        << kAvailable + row(p34) + kInstalled + row(p34)
        << QList<SystemImage>{{p34, 34, "google_apis_playstore", true}};
    QTest::newRow("only under Available Updates") << kInstalled + kUpdates + row(g34) << QList<SystemImage>{};
    QTest::newRow("headings are case-sensitive")
        << QStringLiteral("Installed Packages:\n") + row(g34) + QStringLiteral("Available packages:\n") + row(g35)
        << QList<SystemImage>{};
    QTest::newRow("a lower-case updates heading does not leave the available section")
        << kAvailable + QStringLiteral("Available updates:\n") + row(g35)
        << QList<SystemImage>{{g35, 35, "google_apis", false}};
    QTest::newRow("foreign images")
        << kAvailable + row(image("android-34", "google_apis", "x86_64")) +
               row(image("android-34", "google_apis", "arm64-v8a-extra")) + row(image("android-34", "default")) +
               row(image("android-34", "android-wear")) + row(image("android-34", "google-tv")) +
               row(image("Android-34", "google_apis")) + row(image("android-", "google_apis")) +
               row(image("android-Bak lava", "google_apis")) + row(image("android-_x", "google_apis")) +
               row(image("android-B\u00e4klava", "google_apis"))
        << QList<SystemImage>{};
    // A preview is named by its code name; it is the newest, so it comes first.
    QTest::newRow("a preview comes first, marked")
        << kAvailable + row(g34) + row(image("android-Baklava", "google_apis_playstore")) + row(g35)
        << QList<SystemImage>{{image("android-Baklava", "google_apis_playstore"), 0, "google_apis_playstore", false},
                              {g35, 35, "google_apis", false},
                              {g34, 34, "google_apis", false}};
    QTest::newRow("malformed package paths")
        << kAvailable + row(g34 + ";extra") + row("system-images;android-34;google_apis") +
               row("platforms;android-34;google_apis;arm64-v8a") + row("xsystem-images;android-34;google_apis;arm64-v8a") +
               QStringLiteral("  ") + g34 + QStringLiteral("\n")
        << QList<SystemImage>{};
    QTest::newRow("no blanks around the bars") << kAvailable + g35 + QStringLiteral("|9|Google APIs\n")
                                               << QList<SystemImage>{{g35, 35, "google_apis", false}};
    // Every level is offered, so that "needs Android 16" or an older target can be followed.
    QTest::newRow("33 to 36: newest first, Google APIs before Google Play")
        << kAvailable + row(image("android-33", "google_apis")) + row(p34) + row(p35) + row(g34) + row(g35) +
               row(image("android-36", "google_apis_playstore"))
        << QList<SystemImage>{{image("android-36", "google_apis_playstore"), 36, "google_apis_playstore", false},
                              {g35, 35, "google_apis", false},
                              {p35, 35, "google_apis_playstore", false},
                              {g34, 34, "google_apis", false},
                              {p34, 34, "google_apis_playstore", false},
                              {image("android-33", "google_apis"), 33, "google_apis", false}};
    QTest::newRow("only 33 and 36: both, 36 first")
        << kAvailable + row(image("android-33", "google_apis")) + row(image("android-36", "google_apis_playstore"))
        << QList<SystemImage>{{image("android-36", "google_apis_playstore"), 36, "google_apis_playstore", false},
                              {image("android-33", "google_apis"), 33, "google_apis", false}};
    QTest::newRow("extension suffix keeps the full id")
        << kAvailable + row(image("android-34-ext12", "google_apis"))
        << QList<SystemImage>{{image("android-34-ext12", "google_apis"), 34, "google_apis", false}};
    QTest::newRow("minor version")
        << kAvailable + row(image("android-36.1", "google_apis"))
        << QList<SystemImage>{{image("android-36.1", "google_apis"), 36, "google_apis", false}};
    QTest::newRow("numerals other than ASCII digits")
        << kAvailable + row(image("android-\u0663\u0664", "google_apis")) + row(image("android-3\u0664", "google_apis")) +
               row(image("android-35\u00b2", "google_apis"))
        << QList<SystemImage>{};
    QTest::newRow("level too large for a number")
        << kAvailable + row(image("android-99999999999999999999", "google_apis")) +
               row(image("android-2147483648", "google_apis"))
        << QList<SystemImage>{};
}

// Rows of the newer listing: blank-separated columns led by a slash path.
void TestParsers::newerImages_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<SystemImage>>("expected");
    const QString g34 = image("android-34", "google_apis");
    const QString p34 = image("android-34", "google_apis_playstore");
    const QString g35 = image("android-35", "google_apis");
    auto slash = [](QString id) { return id.replace(QLatin1Char(';'), QLatin1Char('/')); };
    auto line = [&](const QString &id, const char *rest = "   9    Google APIs ARM 64 v8a System Image") {
        return QStringLiteral("  ") + slash(id) + QString::fromUtf8(rest) + QLatin1Char('\n');
    };
    const QString installed = QStringLiteral("Installed packages:\n");
    const QString available = QStringLiteral("\nAvailable packages:\n");

    QTest::newRow("installed and available: once, installed")
        << installed + line(p34, "\t14 -> 15\tGoogle Play ARM 64 v8a System Image") + available + line(p34) + line(g35)
        << QList<SystemImage>{{g35, 35, "google_apis", false}, {p34, 34, "google_apis_playstore", true}};
    QTest::newRow("either case of the p, and the older heading too")
        << QStringLiteral("Available Packages:\n") + line(g34) + QStringLiteral("Available packages:\n") + line(g35)
        << QList<SystemImage>{{g35, 35, "google_apis", false}, {g34, 34, "google_apis", false}};
    QTest::newRow("a row that is the path alone") << available + QStringLiteral("  ") + slash(g35) + QLatin1Char('\n')
                                                  << QList<SystemImage>{{g35, 35, "google_apis", false}};
    QTest::newRow("before any heading and under Available Updates")
        << line(g34) + installed + QStringLiteral("Available Updates:\n") + line(g35) << QList<SystemImage>{};
    QTest::newRow("the same filters as the older listing")
        << available + line(image("android-34", "google_apis", "x86_64")) + line(image("android-34", "default")) +
               line(image("android-Baklava", "google_apis_playstore")) + line(image("android-34-ext12", "google_apis"))
        << QList<SystemImage>{{image("android-Baklava", "google_apis_playstore"), 0, "google_apis_playstore", false},
                              {image("android-34-ext12", "google_apis"), 34, "google_apis", false}};
    QTest::newRow("not four slash parts, or not a system image")
        << available + QStringLiteral("  system-images/android-34/google_apis   1   x\n"
                                      "  system-images/android-34/google_apis/arm64-v8a/extra   1   x\n"
                                      "  platforms/android-34/google_apis/arm64-v8a   1   x\n"
                                      "  Xsystem-images/android-34/google_apis/arm64-v8a   1   x\n"
                                      "  The system-images/android-34/google_apis/arm64-v8a image\n")
        << QList<SystemImage>{};
    QTest::newRow("a semicolon inside a slash path")
        << available + QStringLiteral("  system-images/android-34;x/google_apis/arm64-v8a   1   x\n")
        << QList<SystemImage>{};
    QTest::newRow("a slash row with a bar in it is not read as one")
        << available + QStringLiteral("  ") + slash(g35) + QStringLiteral(" | 9 | Google APIs\n") << QList<SystemImage>{};
    QTest::newRow("older rows are not read under the lower-case heading")
        << available + row(g35) << QList<SystemImage>{};
}

void TestParsers::newerImages() {
    QFETCH(QString, text);
    QFETCH(QList<SystemImage>, expected);
    QCOMPARE(AndroidParsers::parseImages(text), expected);
}

void TestParsers::images() {
    QFETCH(QString, text);
    QFETCH(QList<SystemImage>, expected);
    QCOMPARE(AndroidParsers::parseImages(text), expected);
}

void TestParsers::labels_data() {
    QTest::addColumn<int>("api");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("androidName");
    QTest::addColumn<QString>("label");
    QTest::newRow("32") << 32 << "google_apis" << "Android (API 32)" << "Android (API 32) (API 32), Google APIs";
    QTest::newRow("33") << 33 << "google_apis_playstore" << "Android 13" << "Android 13 (API 33), Google Play";
    QTest::newRow("34") << 34 << "google_apis_playstore" << "Android 14" << "Android 14 (API 34), Google Play";
    QTest::newRow("35") << 35 << "google_apis" << "Android 15" << "Android 15 (API 35), Google APIs";
    QTest::newRow("36") << 36 << "google_apis" << "Android 16" << "Android 16 (API 36), Google APIs";
    QTest::newRow("37") << 37 << "google_apis" << "Android (API 37)" << "Android (API 37) (API 37), Google APIs";
    QTest::newRow("other tag") << 34 << "default" << "Android 14" << "Android 14 (API 34), Google APIs";
}

void TestParsers::labels() {
    QFETCH(int, api);
    QFETCH(QString, variant);
    QFETCH(QString, androidName);
    QFETCH(QString, label);
    const SystemImage i{QStringLiteral("x"), api, variant, false};
    QCOMPARE(i.androidName(), androidName);
    QCOMPARE(androidNameForApi(api), androidName);
    QCOMPARE(i.label(), label);
}

// Records that differ in any one field must not share a hash, or a set of them degrades
// and, worse, a field left out of the hash goes unnoticed.
void TestParsers::hashesCoverEveryField() {
    const DeviceDef d{"pixel_7", "Pixel 7", "Google"};
    QCOMPARE(qHash(DeviceDef(d)), qHash(d));
    QVERIFY(qHash(d, 1) != qHash(d, 2));
    for (DeviceDef other : {DeviceDef{"x", d.name, d.oem}, DeviceDef{d.id, "x", d.oem}, DeviceDef{d.id, d.name, "x"}})
        QVERIFY2(qHash(other) != qHash(d), qPrintable(other.id + other.name + other.oem));
    // Fields hashed in order: swapping two values changes the hash.
    QVERIFY(qHash(DeviceDef{"a", "b", ""}) != qHash(DeviceDef{"b", "a", ""}));

    const SystemImage i{image("android-34", "google_apis"), 34, "google_apis", false};
    QCOMPARE(qHash(SystemImage(i)), qHash(i));
    for (SystemImage other : {SystemImage{"x", i.api, i.variant, i.installed}, SystemImage{i.id, 35, i.variant, i.installed},
                              SystemImage{i.id, i.api, "x", i.installed}, SystemImage{i.id, i.api, i.variant, true}})
        QVERIFY2(qHash(other) != qHash(i), qPrintable(other.id + other.variant));

    const AVDInfo a{"A", "/a", "Android 14", ""};
    QCOMPARE(qHash(AVDInfo(a)), qHash(a));
    for (AVDInfo other : {AVDInfo{"x", a.path, a.basedOn, a.error}, AVDInfo{a.name, "x", a.basedOn, a.error},
                          AVDInfo{a.name, a.path, "x", a.error}, AVDInfo{a.name, a.path, a.basedOn, "x"}})
        QVERIFY2(qHash(other) != qHash(a), qPrintable(other.name + other.path + other.basedOn + other.error));
    QVERIFY(qHash(AVDInfo{"a", "", "", "b"}) != qHash(AVDInfo{"b", "", "", "a"}));
}

QTEST_GUILESS_MAIN(TestParsers)
#include "tst_parsers.moc"
