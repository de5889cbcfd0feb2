// The Controls window against a running fake phone: every editor ends up showing what the
// phone reports, bad input gets its sentence with nothing sent, a route plays to its end
// from the window, loading a snapshot asks first, and a locked folder is refused.

#include "FakePhone.h"
#include "ObjectNames.h"
#include "TestSupport.h"
#include "controls/ControlsPanel.h"
#include "controls/RecordingPage.h"
#include "controls/RoutePlayer.h"
#include "controls/ScreenRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>

using TestSupport::await;
using TestSupport::find;

namespace {

QString phoneSerial() { return FakePhone::serial(); }

// Reads the text once, at the moment of the call, so a check that waits for a change has to call
// it again instead of keeping the string.
QString label(QWidget *panel, const char *name) { return find<QLabel>(panel, name)->text(); }

// What the window shows beside a setting's editor, and the editor itself.
QString shownValue(QWidget *panel, PhoneSetting setting) {
    // The pointer from qPrintable is valid only until the end of the full expression, so the name
    // is built inside the call to find and not kept in a variable.
    return find<QLabel>(panel, qPrintable(ControlsPanel::valueName(setting)))->text();
}
// The caller picks T, and it must match the widget the window made for that setting: the tests use
// a check box for night mode, a push button for rotation, a spin box for the battery level and a
// combo box for density and language.
template <typename T>
T *editor(QWidget *panel, PhoneSetting setting) {
    return find<T>(panel, qPrintable(ControlsPanel::editorName(setting)));
}

// Hands every text back marked ‹…›, so that one that never went through translation shows
// unmarked.
class MarkingTranslator final : public QTranslator {
public:
    // No catalogue is loaded into this translator, so the base class would report it as empty, and
    // installTranslator returns false for an empty one.
    bool isEmpty() const override { return false; }
    // Only the source text counts; context, disambiguation and number are ignored. A placeholder
    // survives the marking: "Phone: %1" comes back as "‹Phone: %1›", and the caller's value then
    // lands inside the marks.
    QString translate(const char *, const char *source, const char *, int) const override {
        return QStringLiteral("‹%1›").arg(QString::fromUtf8(source));
    }
};

// Every text the window shows the user: labels, buttons, items, tabs, headers, placeholders.
QStringList shownTexts(QWidget *panel) {
    // findChildren searches the whole tree and also returns hidden widgets, so pages behind
    // another tab are covered without switching to them.
    QStringList texts{panel->windowTitle()};
    for (QLabel *l : panel->findChildren<QLabel *>())
        texts << l->text();
    for (QAbstractButton *b : panel->findChildren<QAbstractButton *>())
        texts << b->text();
    // This also finds the line edits inside spin boxes and editable combo boxes. Only placeholders
    // are read, so a typed value or a number never counts as untranslated text.
    for (QLineEdit *e : panel->findChildren<QLineEdit *>())
        texts << e->placeholderText();
    for (QSpinBox *s : panel->findChildren<QSpinBox *>())
        texts << s->suffix();
    for (QComboBox *c : panel->findChildren<QComboBox *>())
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
    for (QTabWidget *t : panel->findChildren<QTabWidget *>())
        for (int i = 0; i < t->count(); ++i)
            texts << t->tabText(i);
    for (QTreeWidget *t : panel->findChildren<QTreeWidget *>())
        for (int i = 0; i < t->columnCount(); ++i)
            texts << t->headerItem()->text(i);
    return texts;
}

} // namespace

// One fake phone serves the whole class: it is started once, reset before each test and stopped
// after the last. Windows are not shared; each test opens its own, waits until it is idle, and
// only then acts on it or reads it.
class TestControlsPanel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void editorsShowWhatThePhoneReports();
    void badInputGetsASentenceAndNothingIsSent();
    void aRoutePlaysToItsEndFromTheWindow();
    void loadingASnapshotAsksFirst();
    void aFolderThatCannotBeWrittenGetsASentence();
    void everyTextAndSentenceGoesThroughTranslation();

private:
    QString avdPath() const { return m_phone.avdPath(); }
    std::unique_ptr<ControlsPanel> openPanel();
    // Gives the window up to 60000 ms to finish its work. Labels are filled in by answers from the
    // phone, so a test that compares one right after an action, without this wait, could read the
    // old value.
    bool idle(ControlsPanel &panel) { return TestSupport::waitFor([&] { return panel.isIdle(); }, 60000); }
    QStringList adbLines() const;

    FakePhone m_phone;
};

// Each recorded adb call becomes one line with its arguments joined by spaces. Tests take the size
// or the list before an action and compare afterwards, so only calls made since then count.
QStringList TestControlsPanel::adbLines() const {
    QStringList lines;
    for (const FakeSdk::Call &c : m_phone.sdk().calls(QStringLiteral("adb")))
        lines << c.arguments.join(QLatin1Char(' '));
    return lines;
}

// When this fails, Qt Test runs none of the test functions, so the error of the start is reported
// instead of a string of failures that follow from it.
void TestControlsPanel::initTestCase() {
    const Result<> started = m_phone.start();
    QVERIFY2(started, qPrintable(started.error()));
}

// Runs before every test function. The tests change density, battery level, rotation and location,
// while expectations such as "Phone: 100 %" or a single entry in the snapshot list need a known
// starting state.
void TestControlsPanel::init() { m_phone.reset(); }

void TestControlsPanel::cleanupTestCase() {
    const Result<> stopped = m_phone.stop();
    QVERIFY2(stopped, qPrintable(stopped.error() + stopped.details()));
}

// Returns while the first reading of the phone may still be going on; callers wait with idle()
// before they look at a value. The caller owns the window, which is destroyed at the end of the
// test.
std::unique_ptr<ControlsPanel> TestControlsPanel::openPanel() {
    auto panel = std::make_unique<ControlsPanel>(phoneSerial(), QStringLiteral("Pixel"), avdPath());
    panel->show();
    panel->refresh();
    return panel;
}

void TestControlsPanel::editorsShowWhatThePhoneReports() {
    // Changed behind the window's back first: the window shows the phone, not a default.
    PhoneConsole phone(phoneSerial());
    // 560 differs from the 420 the phone uses on its own, as seen further down, so finding 560 in
    // the window proves that it was read from the phone.
    QVERIFY(await(phone.set(PhoneSetting::Density, QStringLiteral("560"))).ok());
    auto panel = openPanel();
    QVERIFY(idle(*panel));
    QCOMPARE(shownValue(panel.get(), PhoneSetting::Density), QStringLiteral("Phone: 560 dpi"));
    QCOMPARE(shownValue(panel.get(), PhoneSetting::NightMode), QStringLiteral("Phone: no"));
    QCOMPARE(shownValue(panel.get(), PhoneSetting::BatteryLevel), QStringLiteral("Phone: 100 %"));
    QCOMPARE(find<QLineEdit>(panel.get(), ObjectNames::latitudeField)->text(), QStringLiteral("37.421998"));

    // Four settings are changed in a row with no wait between them, and a single wait follows. The
    // window has to carry out all of them before it calls itself idle.
    editor<QCheckBox>(panel.get(), PhoneSetting::NightMode)->click();
    editor<QPushButton>(panel.get(), PhoneSetting::Rotation)->click();
    editor<QSpinBox>(panel.get(), PhoneSetting::BatteryLevel)->setValue(42);
    // "The phone's own" density: the window then shows the number the phone uses.
    auto *density = editor<QComboBox>(panel.get(), PhoneSetting::Density);
    // Setting the index from code does not emit activated, which Qt sends only when the user
    // chooses an entry, so the signal is emitted by hand.
    density->setCurrentIndex(0);
    Q_EMIT density->activated(0);
    QVERIFY(idle(*panel));
    QCOMPARE(shownValue(panel.get(), PhoneSetting::NightMode), QStringLiteral("Phone: yes"));
    QCOMPARE(shownValue(panel.get(), PhoneSetting::Rotation), QStringLiteral("Phone: 90°"));
    QCOMPARE(shownValue(panel.get(), PhoneSetting::BatteryLevel), QStringLiteral("Phone: 42 %"));
    QCOMPARE(shownValue(panel.get(), PhoneSetting::Density), QStringLiteral("Phone: 420 dpi"));
    // The box does not stay on the entry that was chosen: once the phone has answered, it moves to
    // the density in use.
    QCOMPARE(density->currentText(), QStringLiteral("420 dpi"));
    // Read through a separate console, because the labels alone could be repeating what was
    // entered without the phone having taken it.
    QCOMPARE(await(phone.read(PhoneSetting::NightMode)).value(), QStringLiteral("yes"));
    QCOMPARE(await(phone.read(PhoneSetting::BatteryLevel)).value(), QStringLiteral("42"));
    QVERIFY(find<QLabel>(panel.get(), ObjectNames::statusLine)->isHidden());

    // The locale of a single app needs a package name as well, and nothing is sent until the
    // button is pressed, unlike the editors above, which act on the change itself.
    find<QLineEdit>(panel.get(), ObjectNames::appPackage)->setText(QStringLiteral("com.android.settings"));
    find<QComboBox>(panel.get(), ObjectNames::editAppLocale)->setEditText(QStringLiteral("ar-EG"));
    find<QPushButton>(panel.get(), ObjectNames::setAppLocale)->click();
    QVERIFY(idle(*panel));
    QCOMPARE(label(panel.get(), ObjectNames::phoneAppLocale), QStringLiteral("Phone: ar-EG"));
}

void TestControlsPanel::badInputGetsASentenceAndNothingIsSent() {
    auto panel = openPanel();
    QVERIFY(idle(*panel));
    // Taken after the window is idle, so the calls that opening it makes are not counted against
    // the bad input.
    const QStringList before = adbLines();
    auto *lat = find<QLineEdit>(panel.get(), ObjectNames::latitudeField);
    auto *lon = find<QLineEdit>(panel.get(), ObjectNames::longitudeField);
    auto *status = find<QLabel>(panel.get(), ObjectNames::statusLine);
    // Each row has exactly one bad field, so the sentence shows which field was refused. 95 and
    // 200 are numbers out of range, "north" is no number, and "2;reboot" starts with a valid one,
    // so a reader that stopped at the first odd character would wrongly accept it as 2.
    const QList<std::tuple<QString, QString, QString>> cases = {
        {"95", "2", "The latitude must be a number from -90 to 90."},
        {"north", "2", "The latitude must be a number from -90 to 90."},
        {"48.8", "200", "The longitude must be a number from -180 to 180."},
        {"48.8", "2;reboot", "The longitude must be a number from -180 to 180."},
    };
    for (const auto &[la, lo, sentence] : cases) {
        lat->setText(la);
        lon->setText(lo);
        find<QPushButton>(panel.get(), ObjectNames::setLocationButton)->click();
        QVERIFY(idle(*panel));
        QCOMPARE(status->text(), sentence);
        // The text alone would not be enough, since a hidden label keeps its text too.
        QVERIFY(status->isVisibleTo(panel.get()));
    }
    auto *language = editor<QComboBox>(panel.get(), PhoneSetting::Locale);
    // Typing does not move the current index, so the signal below carries the old one; the window
    // has to go by the text in the box. Run by a shell, the part after the semicolon would set the
    // font scale to 9.
    language->setEditText(QStringLiteral("ar; settings put system font_scale 9"));
    Q_EMIT language->activated(language->currentIndex());
    QVERIFY(idle(*panel));
    QCOMPARE(status->text(), QStringLiteral("The language must be a language tag such as en-US or ar-EG."));
    // The editor goes back to what the phone says.
    QCOMPARE(shownValue(panel.get(), PhoneSetting::Locale), QStringLiteral("Phone: English (US)"));
    // Calls that only read are allowed, so the test looks for the words that write: "put" for a
    // setting and "geo" for a location. The spaces around them make each match a whole argument.
    for (const QString &line : adbLines().mid(before.size())) {
        QVERIFY2(!line.contains(QStringLiteral(" put ")), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral(" geo ")), qPrintable(line));
    }
    // The font scale is what the text typed as a language would have changed; 1.0 shows that its
    // second half never ran.
    QCOMPARE(await(PhoneConsole(phoneSerial()).read(PhoneSetting::FontScale)).value(), QStringLiteral("1.0"));
}

void TestControlsPanel::aRoutePlaysToItsEndFromTheWindow() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name ends in .gpx but the content is comma-separated text, so the refusal has to come
    // from reading the file, not from its ending.
    const QString notRoute = TestSupport::writeScript(dir.path(), QStringLiteral("notes.gpx"), QStringLiteral("lat,lon\n1,2\n"), false);
    QByteArray gpx = "<gpx><trk><trkseg>";
    // Ten points, ten seconds and 0.001 degrees of latitude apart: the first is at 10:00:00 and
    // 52.500, the last at 10:01:30 and 52.509. The length of 1:30 and the end position checked
    // below follow from these.
    for (int i = 0; i < 10; ++i)
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"13.4\"><time>%2</time></trkpt>")
                   .arg(52.5 + i * 0.001, 0, 'f', 3)
                   .arg(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(i * 10).toString(Qt::ISODate))
                   .toUtf8();
    const QString route = TestSupport::writeScript(dir.path(), QStringLiteral("Berlin run.gpx"),
                                                   QString::fromUtf8(gpx + "</trkseg></trk></gpx>"), false);
    auto panel = openPanel();
    QVERIFY(idle(*panel));
    QString chosen = notRoute;
    // Stands in for the file dialog. It captures the variable by reference, so assigning a new
    // path is enough to change what the next press of the button opens.
    panel->setRouteChooser([&]() -> std::optional<QString> { return chosen; });
    find<QPushButton>(panel.get(), ObjectNames::openRouteButton)->click();
    // No wait comes before this check: the file is read and judged before click() returns.
    QCOMPARE(label(panel.get(), ObjectNames::statusLine), QStringLiteral("The file is not a GPX or KML route."));
    QVERIFY(!find<QPushButton>(panel.get(), ObjectNames::routePlay)->isEnabled());

    chosen = route;
    find<QPushButton>(panel.get(), ObjectNames::openRouteButton)->click();
    QCOMPARE(label(panel.get(), ObjectNames::routeName), QStringLiteral("Berlin run.gpx · 10 points"));
    auto *speed = find<QComboBox>(panel.get(), ObjectNames::routeSpeed);
    // Looked up by the entry's data and not by its position or label, so the order and the wording
    // of the list may change.
    speed->setCurrentIndex(speed->findData(10));
    panel->routePlayer()->setTickInterval(5);
    find<QPushButton>(panel.get(), ObjectNames::routePlay)->click();
    QVERIFY(TestSupport::waitFor([&] { return panel->routePlayer()->isFinished(); }, 60000));
    // One fix for each of the ten points: none is left out at the higher speed and none is sent
    // twice.
    QCOMPARE(panel->routePlayer()->fixesSent(), 10);
    // Nine gaps of ten seconds make 90 seconds, hence 1:30, and 52.5 plus 9 times 0.001 gives
    // 52.509. Only the start is compared, so more text may follow.
    QVERIFY2(label(panel.get(), ObjectNames::routePosition).startsWith(QStringLiteral("1:30 of 1:30 · 52.50900, 13.40000 · ended")),
             qPrintable(label(panel.get(), ObjectNames::routePosition)));
    // The phone's own answer has six decimals where the window shows five; it proves that the last
    // point arrived there.
    QCOMPARE(await(PhoneConsole(phoneSerial()).location()).value(), QStringLiteral("52.509000,13.400000"));

    // A name that looks like a placeholder stays the file's name.
    const QString odd = dir.path() + QStringLiteral("/Walk %1.gpx");
    QVERIFY(QFile::copy(route, odd));
    chosen = odd;
    find<QPushButton>(panel.get(), ObjectNames::openRouteButton)->click();
    QCOMPARE(label(panel.get(), ObjectNames::routeName), QStringLiteral("Walk %1.gpx · 10 points"));

    // One point is "1 point".
    const QString single = dir.path() + QStringLiteral("/Stand.gpx");
    QFile one(single);
    QVERIFY(one.open(QIODevice::WriteOnly));
    one.write("<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>"
              "<trkpt lat=\"52.5\" lon=\"13.4\"/></trkseg></trk></gpx>");
    // Closing writes out what is still buffered; the window opens the file by its path and could
    // otherwise find it empty.
    one.close();
    chosen = single;
    find<QPushButton>(panel.get(), ObjectNames::openRouteButton)->click();
    QCOMPARE(label(panel.get(), ObjectNames::routeName), QStringLiteral("Stand.gpx · 1 point"));
}

void TestControlsPanel::loadingASnapshotAsksFirst() {
    PhoneConsole phone(phoneSerial());
    // 42 goes into the snapshot. The level is later set to 9, so a load that really happened can
    // be told from one that did not.
    QVERIFY(await(phone.set(PhoneSetting::BatteryLevel, QStringLiteral("42"))).ok());
    auto panel = openPanel();
    QVERIFY(idle(*panel));
    auto *status = find<QLabel>(panel.get(), ObjectNames::statusLine);
    auto *name = find<QLineEdit>(panel.get(), ObjectNames::snapshotName);
    name->setText(QStringLiteral("with space"));
    find<QPushButton>(panel.get(), ObjectNames::saveSnapshot)->click();
    // Checked without waiting: a bad name is refused during the click.
    QVERIFY(status->text().startsWith(QStringLiteral("A snapshot name may hold only letters")));
    name->setText(QStringLiteral("charged"));
    find<QPushButton>(panel.get(), ObjectNames::saveSnapshot)->click();
    QVERIFY(TestSupport::waitFor([&] { return status->text() == QStringLiteral("Saved the snapshot “charged”."); }, 60000));
    auto *list = find<QTreeWidget>(panel.get(), ObjectNames::snapshotList);
    // The list is waited for separately, because the sentence about the save does not promise that
    // the list has been read again. A count of 1 also shows that the refused name left no entry.
    QVERIFY(TestSupport::waitFor([&] { return list->topLevelItemCount() == 1; }, 60000));
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("charged"));

    QVERIFY(await(phone.set(PhoneSetting::BatteryLevel, QStringLiteral("9"))).ok());
    QStringList asked;
    bool answer = false;
    // Replaces the dialog and replies at once, inside the click, so the titles can be checked as
    // soon as click() returns. The answer is captured by reference and can be switched for the
    // next load.
    panel->setQuestionAsker([&](QWidget *, const PhoneQuestion &q, std::function<void(bool)> reply) {
        asked << q.title;
        reply(answer);
    });
    list->topLevelItem(0)->setSelected(true);
    find<QPushButton>(panel.get(), ObjectNames::loadSnapshot)->click();
    QCOMPARE(asked, QStringList{QStringLiteral("Load “charged”?")});
    // After the refusal the phone still has 9, not the 42 of the snapshot.
    QCOMPARE(await(phone.read(PhoneSetting::BatteryLevel)).value(), QStringLiteral("9"));

    answer = true;
    find<QPushButton>(panel.get(), ObjectNames::loadSnapshot)->click();
    QVERIFY(TestSupport::waitFor([&] { return status->text() == QStringLiteral("Loaded the snapshot “charged”."); }, 60000));
    // Waited for apart from the sentence: the window has to read the phone again after a load, and
    // the label changes only when that answer is in.
    QVERIFY(TestSupport::waitFor([&] { return shownValue(panel.get(), PhoneSetting::BatteryLevel) == QStringLiteral("Phone: 42 %"); }, 60000));
    QCOMPARE(await(phone.read(PhoneSetting::BatteryLevel)).value(), QStringLiteral("42"));
    QVERIFY(idle(*panel));
}

void TestControlsPanel::aFolderThatCannotBeWrittenGetsASentence() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString locked = dir.path() + QStringLiteral("/Movies");
    QVERIFY(QDir().mkpath(locked));
    // The owner may list and enter the folder but not create anything in it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    auto restore = qScopeGuard([&] { QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // If the check passes in spite of the permissions, the test turns to /proc, which takes no new
    // files even from the superuser, so there is still a refusal to see.
    if (ScreenRecorder::checkFolder(locked))
        locked = QStringLiteral("/proc");  // the superuser writes where permissions forbid
    auto panel = openPanel();
    QVERIFY(idle(*panel));
    panel->setRecordingFolderChooser([&]() -> std::optional<QString> { return locked; });
    find<QPushButton>(panel.get(), ObjectNames::chooseRecordingFolder)->click();
    // Counted after the folder is chosen and before Record is pressed, so the comparison below
    // covers the press alone.
    const int before = int(adbLines().size());
    find<QPushButton>(panel.get(), ObjectNames::recordButton)->click();
    // The sentence names only the last part of the path, "Movies" or "proc", and not the whole
    // path.
    QCOMPARE(label(panel.get(), ObjectNames::statusLine),
             QStringLiteral("The folder “%1” cannot be written to; choose another folder for the recording.").arg(QFileInfo(locked).fileName()));
    QCOMPARE(int(adbLines().size()), before);
    // Record stays available for another try and Stop stays off, so the refused press did not
    // leave the window in its recording state.
    QVERIFY(find<QPushButton>(panel.get(), ObjectNames::recordButton)->isEnabled());
    QVERIFY(!find<QPushButton>(panel.get(), ObjectNames::stopRecordingButton)->isEnabled());
}

void TestControlsPanel::everyTextAndSentenceGoesThroughTranslation() {
    MarkingTranslator marking;
    // Installed before the window is made, so that texts set while it is being built pass through
    // it as well.
    QVERIFY(QCoreApplication::installTranslator(&marking));
    // Runs on an early return from a failed check too. The window is declared later and so is
    // destroyed first, while the translator is still installed.
    auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&marking); });
    auto panel = openPanel();
    QVERIFY(idle(*panel));
    const QString folder = find<QLabel>(panel.get(), ObjectNames::recordingFolder)->text();
    // What is the same in every language: network standards, language tags, a package
    // name, and the folder the user chose.
    QStringList same{QStringLiteral("LTE"), QStringLiteral("HSDPA"), QStringLiteral("EDGE"), QStringLiteral("GPRS"),
                     QStringLiteral("GSM"), QStringLiteral("com.example.app"), folder};
    auto *appLocale = find<QComboBox>(panel.get(), ObjectNames::editAppLocale);
    for (int i = 0; i < appLocale->count(); ++i)
        same << appLocale->itemText(i);
    QStringList unmarked;
    // Only the opening mark is looked for, so a marked sentence with an unmarked value inside
    // would pass here; the density check below looks at the inner text as well.
    for (const QString &text : shownTexts(panel.get()))
        if (!text.isEmpty() && !text.startsWith(QStringLiteral("‹")) && !same.contains(text))
            unmarked << text;
    QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("untranslated: ") + unmarked.join(QStringLiteral(" | "))));
    // A value the phone reports sits inside the window's sentence, in the user's words.
    QCOMPARE(shownValue(panel.get(), PhoneSetting::Density), QStringLiteral("‹Phone: ‹420 dpi››"));

    // Sentences from below the window: the phone console's check and the route reader.
    auto *language = editor<QComboBox>(panel.get(), PhoneSetting::Locale);
    // The space makes this an invalid tag, so the window shows the console's sentence, which has
    // to arrive translated.
    language->setEditText(QStringLiteral("en US"));
    Q_EMIT language->activated(language->currentIndex());
    QVERIFY(idle(*panel));
    QCOMPARE(label(panel.get(), ObjectNames::statusLine), QStringLiteral("‹The language must be a language tag such as en-US or ar-EG.›"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Unlike the comma-separated file in the route test, this one is recognised as a route but has
    // no points, so it gets a different sentence.
    const QString notRoute = TestSupport::writeScript(dir.path(), QStringLiteral("notes.kml"), QStringLiteral("<kml/>"), false);
    panel->openRoute(notRoute);
    QCOMPARE(label(panel.get(), ObjectNames::statusLine), QStringLiteral("‹The route holds no points.›"));
}

// The class with Q_OBJECT is defined in this .cpp file, so the code moc generates for it has to be
// included here, after the definition.
QTEST_MAIN(TestControlsPanel)
#include "tst_controlspanel.moc"
