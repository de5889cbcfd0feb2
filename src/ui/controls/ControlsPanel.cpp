/*
 * Builds one phone's controls window and runs its location and route parts. Coordinates, typed or
 * picked, go through sendLocation() to a coroutine that awaits the phone's console and shows the
 * reply. A route file goes through openRoute() into the RoutePlayer, which sends positions by the
 * function set in the constructor and reports to renderRoute(). The window can close during an
 * await, so the coroutines here hold a QPointer and check it before they touch the panel. Messages
 * from all of these end in one status line under the tabs.
 */
#include "ControlsPanel.h"

#include "RecordingPage.h"
#include "SnapshotsPage.h"
#include "ObjectNames.h"
#include "controls/RoutePlayer.h"
#include "widgets/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A spot in decimal degrees, north and east positive. The name is only marked for translation here
// and goes through tr() when the picker is filled.
struct Place {
    const char *name;
    double latitude;
    double longitude;
};
// The picker lists these in this order after its prompt, so a place's index there is one higher
// than here. Both the filling and the lookup read this array, so an entry can be added at any
// position.
const Place kPlaces[] = {
    {QT_TRANSLATE_NOOP("ControlsPanel", "Amsterdam"), 52.373169, 4.890660},
    {QT_TRANSLATE_NOOP("ControlsPanel", "Cairo"), 30.044420, 31.235712},
    {QT_TRANSLATE_NOOP("ControlsPanel", "London"), 51.507351, -0.127758},
    {QT_TRANSLATE_NOOP("ControlsPanel", "New York"), 40.712776, -74.005974},
    {QT_TRANSLATE_NOOP("ControlsPanel", "São Paulo"), -23.550520, -46.633308},
    {QT_TRANSLATE_NOOP("ControlsPanel", "Sydney"), -33.868820, 151.209296},
    {QT_TRANSLATE_NOOP("ControlsPanel", "Tokyo"), 35.676192, 139.650311},
};

// Writes seconds as minutes and seconds, rounding before it splits them: 59.6 becomes "1:00" and
// not "0:60". Minutes run on past an hour, so 3725 gives "62:05".
QString clock(double seconds) {
    const int s = int(std::lround(seconds));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// A free coroutine, so that what it needs lives in its own frame: the lambda that calls
// it goes with the player, which may close with the window while a fix is on its way.
QCoro::Task<bool> ControlsPanel::sendFix(QString serial, QPointer<ControlsPanel> panel, double latitude, double longitude) {
    PhoneConsole console(serial);
    const Result<> r = co_await console.sendFix(latitude, longitude);
    // With the window gone the failure sentence is dropped, but the caller still gets its answer.
    if (panel && !r)
        panel->setStatus(r.error(), true);
    co_return r.ok();
}

namespace {

// The windows by serial, made on first use. A closed window leaves its entry behind with a null
// QPointer, which showFor() treats as no window.
QMap<QString, QPointer<ControlsPanel>> &openPanels() {
    static QMap<QString, QPointer<ControlsPanel>> panels;
    return panels;
}

} // namespace

// Qt::Window makes this a window of its own even when it has a parent. The route widgets come into
// being in locationPage(), and setStatus() needs m_status, so code that can reach either has to
// run after they are made.
ControlsPanel::ControlsPanel(QString serial, QString phoneName, QString avdPath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_serial(serial), m_console(serial), m_route(new RoutePlayer(this)) {
    setObjectName(ObjectNames::controlsPanel);
    //: The window's title; %1 is the phone's name
    setWindowTitle(tr("Controls – %1").arg(phoneName));
    auto *outer = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(ObjectNames::controlsTabs);
    tabs->setDocumentMode(true);
    m_snapshots = new SnapshotsPage(serial, avdPath, this);
    m_recording = new RecordingPage(serial, phoneName, this);
    tabs->addTab(locationPage(), tr("Location"));
    tabs->addTab(batteryPage(), tr("Battery and Network"));
    tabs->addTab(devicePage(), tr("Device"));
    tabs->addTab(m_snapshots, tr("Snapshots"));
    tabs->addTab(m_recording, tr("Recording"));
    outer->addWidget(tabs);
    m_status = Style::label({}, Style::Text::Body, this, Style::Wrap::Yes);
    m_status->setObjectName(ObjectNames::statusLine);
    m_status->hide();
    outer->addWidget(m_status);
    connect(m_snapshots, &SnapshotsPage::status, this, &ControlsPanel::setStatus);
    connect(m_snapshots, &SnapshotsPage::stateChanged, this, &ControlsPanel::refresh);
    connect(m_recording, &RecordingPage::status, this, &ControlsPanel::setStatus);

    m_route->setSender([this](double lat, double lon) { return sendFix(m_serial, QPointer<ControlsPanel>(this), lat, lon); });
    connect(m_route, &RoutePlayer::changed, this, &ControlsPanel::renderRoute);
    // A function that can be replaced, as the button calls whatever is set here. A cancelled panel
    // gives an empty path, which becomes no value, and the route in use stays.
    m_routeChooser = [this]() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open Route"), {}, tr("Routes (*.gpx *.kml)"));
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    resize(560, 520);
    // Runs last because it writes to the route widgets; with no route yet it disables Play, Stop
    // and Speed.
    renderRoute();
}

ControlsPanel::~ControlsPanel() = default;

// Keeps one window per serial. If one is open it is only brought to the front, and the name and
// path passed in go unused. The local is a reference into the map, so assigning to it records the
// new window; closing deletes that window and clears the entry's pointer.
ControlsPanel *ControlsPanel::showFor(const QString &serial, const QString &phoneName, const QString &avdPath) {
    QPointer<ControlsPanel> &panel = openPanels()[serial];
    if (!panel) {
        panel = new ControlsPanel(serial, phoneName, avdPath);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->refresh();
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

void ControlsPanel::setQuestionAsker(QuestionAsker asker) { m_snapshots->setQuestionAsker(std::move(asker)); }
void ControlsPanel::setRecordingFolderChooser(FileChooser chooser) { m_recording->setFolderChooser(std::move(chooser)); }

// An empty sentence hides the line, which is how a successful step clears an earlier failure.
void ControlsPanel::setStatus(const QString &sentence, bool failure) {
    m_status->setText(sentence);
    Style::setTone(m_status, failure ? Style::Tone::Red : Style::Tone::Secondary);
    m_status->setVisible(!sentence.isEmpty());
}

QWidget *ControlsPanel::locationPage() {
    auto *page = new QWidget(this);
    auto *box = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    m_places = new QComboBox(page);
    m_places->setObjectName(ObjectNames::placesPicker);
    m_places->addItem(tr("Choose a place…"));
    for (const Place &p : kPlaces)
        m_places->addItem(tr(p.name));
    // Unlike currentIndexChanged, activated comes only from the user, and also when the same place
    // is picked again. Index 0 is the prompt and sends nothing. Cairo is index 2, so kPlaces[1]
    // fills the fields with "30.044420" and "31.235712".
    connect(m_places, &QComboBox::activated, this, [this](int index) {
        if (index < 1)
            return;
        const Place &p = kPlaces[index - 1];
        m_latitude->setText(QString::number(p.latitude, 'f', 6));
        m_longitude->setText(QString::number(p.longitude, 'f', 6));
        // Goes by way of the two fields, so a picked place takes the same path as typed
        // coordinates and stays there to be edited.
        sendLocation();
    });
    form->addRow(tr("Place:"), m_places);
    m_latitude = new QLineEdit(page);
    m_latitude->setObjectName(ObjectNames::latitudeField);
    m_latitude->setPlaceholderText(tr("-90 to 90, such as 48.8584"));
    m_longitude = new QLineEdit(page);
    m_longitude->setObjectName(ObjectNames::longitudeField);
    m_longitude->setPlaceholderText(tr("-180 to 180, such as 2.2945"));
    form->addRow(tr("Latitude:"), m_latitude);
    form->addRow(tr("Longitude:"), m_longitude);
    auto *send = new QPushButton(tr("Set Location"), page);
    send->setObjectName(ObjectNames::setLocationButton);
    connect(send, &QPushButton::clicked, this, &ControlsPanel::sendLocation);
    connect(m_longitude, &QLineEdit::returnPressed, this, &ControlsPanel::sendLocation);
    m_phoneLocation = new QLabel(page);
    m_phoneLocation->setObjectName(ObjectNames::phoneLocation);
    Style::makeSecondary(m_phoneLocation);
    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(send);
    sendRow->addWidget(m_phoneLocation, 1);
    form->addRow(QString(), sendRow);
    box->addLayout(form);
    box->addWidget(routeBox());
    box->addStretch(1);
    return page;
}

QWidget *ControlsPanel::routeBox() {
    auto *route = new QWidget(this);
    auto *form = new QFormLayout(route);
    form->setContentsMargins(0, 12, 0, 0);
    auto *open = new QPushButton(tr("Open Route…"), route);
    open->setObjectName(ObjectNames::openRouteButton);
    m_routeName = new QLabel(tr("No route: open a GPX or KML file."), route);
    m_routeName->setObjectName(ObjectNames::routeName);
    Style::makeSecondary(m_routeName);
    auto *openRow = new QHBoxLayout;
    openRow->addWidget(open);
    openRow->addWidget(m_routeName, 1);
    form->addRow(Style::label(tr("Route"), Style::Text::Headline, route));
    form->addRow(openRow);
    m_speed = new QComboBox(route);
    m_speed->setObjectName(ObjectNames::routeSpeed);
    // The factor is stored as the item's data, so the speed is read from there and not parsed out
    // of the translated label.
    for (int x : {1, 2, 5, 10, 20, 50})
        //: A playback speed; %1 is how many times the route's own pace
        m_speed->addItem(tr("%1×").arg(x), x);
    //: Plays the route again from its start when it ends
    m_loop = new QCheckBox(tr("Loop"), route);
    m_loop->setObjectName(ObjectNames::routeLoop);
    auto *speedRow = new QHBoxLayout;
    speedRow->addWidget(m_speed);
    speedRow->addWidget(m_loop);
    speedRow->addStretch(1);
    form->addRow(tr("Speed:"), speedRow);
    m_play = new QPushButton(tr("Play", "route"), route);
    m_play->setObjectName(ObjectNames::routePlay);
    m_stopRoute = new QPushButton(tr("Stop", "route"), route);
    m_stopRoute->setObjectName(ObjectNames::routeStop);
    m_routePosition = new QLabel(route);
    m_routePosition->setObjectName(ObjectNames::routePosition);
    auto *playRow = new QHBoxLayout;
    playRow->addWidget(m_play);
    playRow->addWidget(m_stopRoute);
    playRow->addWidget(m_routePosition, 1);
    form->addRow(playRow);

    connect(open, &QPushButton::clicked, this, [this] {
        if (const auto path = m_routeChooser ? m_routeChooser() : std::nullopt)
            openRoute(*path);
    });
    connect(m_speed, &QComboBox::currentIndexChanged, this, [this] { m_route->setSpeed(m_speed->currentData().toDouble()); });
    connect(m_loop, &QCheckBox::toggled, m_route, &RoutePlayer::setLoop);
    // One button for both, deciding by the same isPlaying() from which renderRoute() takes its
    // text.
    connect(m_play, &QPushButton::clicked, this, [this] {
        if (m_route->isPlaying())
            m_route->pause();
        else
            m_route->play();
    });
    connect(m_stopRoute, &QPushButton::clicked, m_route, &RoutePlayer::stop);
    return route;
}

// Loads a route in steps that each must succeed before the player is touched: open the file, then
// parse it. The player and the shown name change only after both.
void ControlsPanel::openRoute(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        //: %1 is the file's name
        setStatus(tr("The route file %1 cannot be read.").arg(QFileInfo(path).fileName()), true);
        return;
    }
    // Reads at most 64 MiB, which bounds the memory a chosen file can take.
    const Result<QList<RoutePoint>> parsed = parseRoute(file.read(64 * 1024 * 1024));
    if (!parsed) {
        // The route in use, if any, stays.
        setStatus(parsed.error(), true);
        return;
    }
    m_route->setRoute(*parsed);
    // Hands over the choices shown on the page, so that the new route plays by them whatever the
    // player held before.
    m_route->setSpeed(m_speed->currentData().toDouble());
    m_route->setLoop(m_loop->isChecked());
    const QString routeFile = QFileInfo(path).fileName();
    // One point has a sentence of its own for the singular. The other puts both values in with a
    // single arg() call, so a "%2" inside a file name is not taken for a placeholder.
    if (parsed->size() == 1) {
        //: %1 is the route file's name
        m_routeName->setText(tr("%1 · 1 point").arg(routeFile));
    } else {
        //: %1 is the route file's name, %2 how many points it holds
        m_routeName->setText(tr("%1 · %2 points").arg(routeFile, QString::number(parsed->size())));
    }
    setStatus({}, false);
}

void ControlsPanel::renderRoute() {
    const bool loaded = !m_route->points().isEmpty();
    m_play->setEnabled(loaded);
    // Stop makes sense while playing or when paused past the start; at position 0 and not playing
    // there is nothing to go back from.
    m_stopRoute->setEnabled(loaded && (m_route->isPlaying() || m_route->position() > 0));
    m_play->setText(m_route->isPlaying() ? tr("Pause", "route") : tr("Play", "route"));
    m_speed->setEnabled(loaded);
    if (!loaded) {
        m_routePosition->clear();
        return;
    }
    // Reached only with at least one point loaded, as the empty route returned above.
    const RoutePoint at = m_route->pointAt(m_route->position());
    //: %1 is the time played, %2 the route's length, %3 and %4 the latitude and longitude
    QString position = tr("%1 of %2 · %3, %4");
    if (m_route->isFinished())
        //: The route played to its end; %1 is the time played, %2 the route's length, %3 and %4 the latitude and longitude
        position = tr("%1 of %2 · %3, %4 · ended");
    // At 75.4 seconds of a 600 second route in Amsterdam this reads "1:15 of 10:00 · 52.37317,
    // 4.89066".
    m_routePosition->setText(position.arg(clock(m_route->position()), clock(m_route->duration()),
                                          QString::number(at.latitude, 'f', 5), QString::number(at.longitude, 'f', 5)));
    // No error leaves the status line alone, since another tab may have written to it.
    if (!m_route->error().isEmpty())
        setStatus(m_route->error(), true);
}

void ControlsPanel::sendLocation() {
    bool okLat = false, okLon = false;
    const double lat = m_latitude->text().trimmed().toDouble(&okLat);
    const double lon = m_longitude->text().trimmed().toDouble(&okLon);
    if (!okLat) {
        setStatus(tr("The latitude must be a number from -90 to 90."), true);
        return;
    }
    if (!okLon) {
        setStatus(tr("The longitude must be a number from -180 to 180."), true);
        return;
    }
    // The returned task is dropped. QCoro starts it at once and it runs on without being awaited,
    // so it has to look after its own lifetime and errors.
    setLocationTask(lat, lon);
}

QCoro::Task<> ControlsPanel::setLocationTask(double latitude, double longitude) {
    QPointer<ControlsPanel> self(this);
    // Counts the requests under way. The count goes down right after the check that the panel
    // still exists and before the result is judged, so a failure lowers it too.
    ++m_pending;
    // A local console lives in the coroutine's frame and lasts through the await even if the
    // window closes; m_console would go with the window.
    PhoneConsole console(m_serial);
    const Result<QString> r = co_await console.setLocation(latitude, longitude);
    // Past this point members are used again, so a closed window has to end the task here.
    if (!self)
        co_return;
    --m_pending;
    if (!r) {
        setStatus(r.error(), true);
        co_return;
    }
    showPhoneLocation(*r);
    setStatus({}, false);
}

// Takes the pair as the console returned it and puts a space after the comma: "48.858370,2.294481"
// becomes "48.858370, 2.294481". The replacement works on a copy, as the argument is const.
void ControlsPanel::showPhoneLocation(const QString &latitudeLongitude) {
    //: %1 is the latitude and longitude the phone reports, such as "48.858370, 2.294481"
    m_phoneLocation->setText(tr("Phone reports %1").arg(QString(latitudeLongitude).replace(QLatin1Char(','), QStringLiteral(", "))));
}
