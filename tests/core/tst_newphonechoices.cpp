// The New phone sheet's choices without the sheet: versions offered, the level and kind
// chosen, the proposed name, name problems and what Create needs.

#include "phones/NewPhoneChoices.h"

#include <QtTest>

namespace {

const QString kPlay = QStringLiteral("google_apis_playstore");
const QString kPlain = QStringLiteral("google_apis");

// "p34" is a Google Play image of API 34, "g34" a plain one, "p0" a preview; a trailing
// "*" means installed, "e" before the level an extension platform ("ge35").
SystemImage image(QString code) {
    SystemImage i;
    i.installed = code.endsWith(QLatin1Char('*'));
    if (i.installed)
        code.chop(1);
    i.variant = code.startsWith(QLatin1Char('p')) ? kPlay : kPlain;
    const bool extension = code.size() > 1 && code[1] == QLatin1Char('e');
    i.api = code.mid(extension ? 2 : 1).toInt();
    const QString platform = i.api == 0 ? QStringLiteral("android-Baklava")
                                        : QStringLiteral("android-%1%2").arg(i.api).arg(extension ? QStringLiteral("-ext12") : QString());
    i.id = QStringLiteral("system-images;%1;%2;arm64-v8a").arg(platform, i.variant);
    return i;
}

QList<SystemImage> images(const QStringList &codes) {
    QList<SystemImage> list;
    for (const QString &code : codes)
        list.append(image(code));
    return list;
}

QList<DeviceDef> pixels() {
    return {{QStringLiteral("pixel_7"), QStringLiteral("Pixel 7"), QStringLiteral("Google")},
            {QStringLiteral("pixel_8_pro"), QStringLiteral("Pixel 8 Pro"), QStringLiteral("Google")}};
}

QList<AVDInfo> phones(const QStringList &names) {
    QList<AVDInfo> list;
    for (const QString &name : names)
        list.append({name, QStringLiteral("/phones/") + name + QStringLiteral(".avd"), QString(), QString()});
    return list;
}

// Choices opened on these lists, as a fresh sheet opens them.
NewPhoneChoices opened(const QStringList &imageCodes, const QStringList &phoneNames = {}) {
    NewPhoneChoices c;
    c.setLists(pixels(), images(imageCodes), phones(phoneNames));
    c.open(std::nullopt, std::nullopt);
    return c;
}

} // namespace

class TestNewPhoneChoices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { NewPhoneChoices::setLastPlayStoreChoice(false); }

    // Which levels are offered for the remembered kind, and which one a new sheet takes.
    void versionsOffered_data() {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<bool>("play");
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<int>("chosen");
        QTest::newRow("newest first, one entry per level")
            << QStringList{"g33", "g35", "ge35", "g34"} << false << QList<int>{35, 34, 33} << 35;
        QTest::newRow("a preview is listed first but not chosen")
            << QStringList{"g34", "g0", "g35"} << false << QList<int>{0, 35, 34} << 35;
        QTest::newRow("only a preview") << QStringList{"g0"} << false << QList<int>{0} << 0;
        QTest::newRow("only the chosen kind") << QStringList{"g35", "p34", "p33"} << true << QList<int>{34, 33} << 34;
        QTest::newRow("nothing of that kind") << QStringList{"g35"} << true << QList<int>{} << -1;
    }
    void versionsOffered() {
        QFETCH(QStringList, images);
        QFETCH(bool, play);
        QFETCH(QList<int>, offered);
        QFETCH(int, chosen);
        NewPhoneChoices::setLastPlayStoreChoice(play);
        const NewPhoneChoices c = opened(images);
        QCOMPARE(c.playStore(), play);
        QCOMPARE(c.apiChoices(), offered);
        QCOMPARE(c.api(), chosen);
        QCOMPARE(c.deviceId(), QStringLiteral("pixel_7"));
    }

    // The image behind a level: an installed one wins, else the plain platform.
    void imageOfALevel_data() {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain before extension") << QStringList{"ge35", "g35"} << "android-35" << "Android 15 (API 35)";
        QTest::newRow("installed extension wins")
            << QStringList{"g35", "ge35*"} << "android-35-ext12" << "Android 15 (API 35), installed";
        QTest::newRow("extension only") << QStringList{"ge35"} << "android-35-ext12" << "Android 15 (API 35)";
    }
    void imageOfALevel() {
        QFETCH(QStringList, images);
        QFETCH(QString, platform);
        QFETCH(QString, label);
        const NewPhoneChoices c = opened(images);
        QVERIFY(c.chosenImage());
        QCOMPARE(c.chosenImage()->id.section(QLatin1Char(';'), 1, 1), platform);
        QCOMPARE(c.label(35), label);
        QCOMPARE(c.label(36), QStringLiteral("API 36"));  // not listed at all
    }

    // A level asked for wins while listed; listed only for the other kind, it switches the
    // kind, and that kind is remembered for the next sheet.
    void askedForLevel_data() {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("play");
        QTest::newRow("listed") << QStringList{"g35", "g33"} << 33 << 33 << false;
        QTest::newRow("a preview asked for") << QStringList{"g35", "g0"} << 0 << 0 << false;
        QTest::newRow("only with Google Play") << QStringList{"g35", "p33"} << 33 << 33 << true;
        QTest::newRow("not listed") << QStringList{"g35", "g34"} << 30 << 35 << false;
    }
    void askedForLevel() {
        QFETCH(QStringList, images);
        QFETCH(int, asked);
        QFETCH(int, chosen);
        QFETCH(bool, play);
        NewPhoneChoices c = opened(images);
        c.chooseApi(asked);
        QCOMPARE(c.api(), chosen);
        QCOMPARE(c.playStore(), play);
        QCOMPARE(NewPhoneChoices::lastPlayStoreChoice(), play);
        QCOMPARE(NewPhoneChoices().playStore(), play);
    }

    // The asked-for level survives a listing that comes later; the user's own picks end
    // the request.
    void askedForLevelWaitsForTheListing() {
        NewPhoneChoices c;
        c.setLists(pixels(), {}, {});
        c.open(std::nullopt, std::nullopt);
        c.chooseApi(33);
        c.setLists(pixels(), images({"g35", "p33"}), {});
        c.takeListChanges();
        QCOMPARE(c.api(), 33);
        QVERIFY(c.playStore());

        QVERIFY(c.setPlayStore(false));
        QVERIFY(!c.setPlayStore(false));  // no change
        QCOMPARE(c.api(), 35);
        QCOMPARE(NewPhoneChoices::lastPlayStoreChoice(), false);
        c.setLists(pixels(), images({"g35", "p33", "g34"}), {});
        c.takeListChanges();
        QCOMPARE(c.api(), 35);  // the request is over
    }

    // A list counts once it is seen: before open() a change runs no rule; after it a model
    // list gives a sheet without a model its first one, an image list keeps the level valid.
    void listChanges() {
        NewPhoneChoices c;
        c.setLists({}, images({"g34"}), {});
        c.open(std::nullopt, std::nullopt);
        QCOMPARE(c.deviceId(), QString());
        QCOMPARE(c.api(), 34);
        c.setLists(pixels(), images({"g35", "g33"}), {});
        c.takeListChanges();
        QCOMPARE(c.deviceId(), QStringLiteral("pixel_7"));
        QCOMPARE(c.api(), 35);
        c.chooseDevice(QStringLiteral("pixel_8_pro"));
        c.chooseVersion(33);
        c.setLists(QList<DeviceDef>{pixels().last()}, images({"g35", "g33", "g32"}), {});
        c.takeListChanges();
        QCOMPARE(c.deviceId(), QStringLiteral("pixel_8_pro"));
        QCOMPARE(c.api(), 33);
    }

    // A sheet opened while an install runs, or after one failed, opens on its image.
    void opensOnAnEarlierInstall_data() {
        QTest::addColumn<QString>("installing");  // image code, or empty
        QTest::addColumn<QString>("failed");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("play");
        QTest::newRow("nothing earlier") << "" << "" << 35 << false;
        QTest::newRow("running") << "p33" << "" << 33 << true;
        QTest::newRow("failed, still missing") << "" << "p33" << 33 << true;
        QTest::newRow("failed, installed since") << "" << "g34*" << 35 << false;
        QTest::newRow("failed, no longer listed") << "" << "g30" << 35 << false;
    }
    void opensOnAnEarlierInstall() {
        QFETCH(QString, installing);
        QFETCH(QString, failed);
        QFETCH(int, chosen);
        QFETCH(bool, play);
        NewPhoneChoices c;
        c.setLists(pixels(), images({"g35", "g34*", "p33"}), {});
        c.open(installing.isEmpty() ? std::nullopt : std::optional<SystemImage>(image(installing)),
               failed.isEmpty() ? std::nullopt : std::optional<QString>(image(failed.chopped(failed.endsWith('*'))).id));
        QCOMPARE(c.api(), chosen);
        QCOMPARE(c.playStore(), play);
    }

    // The proposal comes from the model and skips the names phones have.
    void proposedName_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("free") << "pixel_7" << QStringList{} << "Pixel_7";
        QTest::newRow("taken twice") << "pixel_7" << QStringList{"Pixel_7", "Pixel_7_2"} << "Pixel_7_3";
        QTest::newRow("spaces become one underscore") << "pixel_8_pro" << QStringList{} << "Pixel_8_Pro";
        QTest::newRow("no model chosen") << "" << QStringList{"Pixel_Phone"} << "Pixel_Phone_2";
    }
    void proposedName() {
        QFETCH(QString, model);
        QFETCH(QStringList, phones);
        QFETCH(QString, proposal);
        NewPhoneChoices c = opened({"g35*"}, phones);
        c.chooseDevice(model);
        QCOMPARE(c.proposedName(), proposal);
    }

    // The field follows the proposal until the user types; a typed name is never replaced.
    void theFieldFollowsTheProposal() {
        NewPhoneChoices c = opened({"g35*"});
        QCOMPARE(c.followProposal(QStringLiteral("Pixel_Phone")), QStringLiteral("Pixel_7"));
        QCOMPARE(c.followProposal(QStringLiteral("Pixel_7")), std::nullopt);  // already shown
        c.chooseDevice(QStringLiteral("pixel_8_pro"));
        QCOMPARE(c.followProposal(QStringLiteral("Pixel_7")), QStringLiteral("Pixel_8_Pro"));
        c.chooseDevice(QStringLiteral("pixel_7"));
        QCOMPARE(c.followProposal(QStringLiteral("Mine")), std::nullopt);
    }

    // What is wrong with a name, and whether Create can go ahead with it.
    void nameAndCreate_data() {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("problem");  // empty: none
        QTest::addColumn<bool>("canCreate");
        const QString characters = QStringLiteral("A phone name can use only letters (A to Z), digits, full stops, "
                                                  "underscores and hyphens, without spaces.");
        QTest::newRow("fine") << QStringList{"g35*"} << "Work_2" << false << "" << true;
        QTest::newRow("empty") << QStringList{"g35*"} << "" << false << "Give the phone a name." << false;
        QTest::newRow("space") << QStringList{"g35*"} << "My Phone" << false << characters << false;
        QTest::newRow("accented") << QStringList{"g35*"} << QStringLiteral("T\u00e9l\u00e9phone") << false << characters
                                  << false;
        QTest::newRow("taken") << QStringList{"g35*"} << "Work" << false << "A phone named Work already exists." << false;
        QTest::newRow("other letter case") << QStringList{"g35*"} << "work" << false << "" << true;
        QTest::newRow("image not installed") << QStringList{"g35"} << "Work_2" << false << "" << false;
        QTest::newRow("no image") << QStringList{} << "Work_2" << false << "" << false;
        QTest::newRow("busy") << QStringList{"g35*"} << "Work_2" << true << "" << false;
    }
    void nameAndCreate() {
        QFETCH(QStringList, images);
        QFETCH(QString, name);
        QFETCH(bool, busy);
        QFETCH(QString, problem);
        QFETCH(bool, canCreate);
        const NewPhoneChoices c = opened(images, {"Work"});
        const Result<> check = c.checkName(name);
        QCOMPARE(check.ok(), problem.isEmpty());
        QCOMPARE(check.error(), problem);
        QCOMPARE(c.canCreate(name, busy), canCreate);
    }

    void noModelNoCreate() {
        NewPhoneChoices c = opened({"g35*"});
        c.chooseDevice(QStringLiteral("gone"));
        QCOMPARE(c.chosenDevice(), std::nullopt);
        QVERIFY(!c.canCreate(QStringLiteral("Fine"), false));
    }
};

QTEST_MAIN(TestNewPhoneChoices)
#include "tst_newphonechoices.moc"
