/*
 * Reads GPX or KML bytes into a list of points and plays that list to a sender callback, one fix
 * at a time. Parsing only yields points; setRoute() gives each of them a route time, and playback
 * works on those times alone. A timer drives tick(), which starts step(); step() looks up the
 * point for the current position, awaits the sender, and moves the position on once the fix was
 * taken. The point list and the time list run in parallel, so a change to the points or the pace
 * must rebuild the times.
 */
#include "RoutePlayer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QXmlStreamReader>

#include <cmath>

namespace {

constexpr double kEarthRadius = 6371000.0;

using Route = Result<QList<RoutePoint>>;

QString notARoute() { return QCoreApplication::translate("RoutePlayer", "The file is not a GPX or KML route."); }

//: %1 is the XML reader's own reason, %2 a line number
QString unreadableRoute(const QXmlStreamReader &xml) {
    return QCoreApplication::translate("RoutePlayer", "The file is not a GPX or KML route: %1 at line %2.")
        .arg(xml.errorString(), QString::number(xml.lineNumber()));
}

QString noPoints() { return QCoreApplication::translate("RoutePlayer", "The route holds no points."); }

// Great-circle distance by the haversine formula. Two points one degree of latitude apart come out
// at about 111,195 m.
double metresBetween(const RoutePoint &a, const RoutePoint &b) {
    const double rad = M_PI / 180.0;
    const double dLat = (b.latitude - a.latitude) * rad, dLon = (b.longitude - a.longitude) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * rad) * std::cos(b.latitude * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push the root slightly above 1, where asin would give NaN and spoil every later
    // time in the timeline, hence the cap.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

bool inRange(double lat, double lon) {
    return std::isfinite(lat) && std::isfinite(lon) && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
}

// Gives seconds with their fraction kept. Text that is no ISO date yields nullopt, and one such
// point makes timeline() drop the recorded times of the whole route.
std::optional<double> parseTime(const QString &text) {
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toMSecsSinceEpoch() / 1000.0;
}

// Point elements of a GPX file, by kind: track points are preferred over route points,
// and both over waypoints.
Route parseGpx(QXmlStreamReader &xml) {
    QList<RoutePoint> kinds[3];
    QString bad;
    // Index of the kind whose point element is open, or -1 outside one. It keeps a time element
    // elsewhere in the file, such as in the metadata, from being given to a point.
    int current = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            const int kind = name == u"trkpt" ? 0 : name == u"rtept" ? 1 : name == u"wpt" ? 2 : -1;
            if (kind >= 0) {
                bool okLat = false, okLon = false;
                const double lat = xml.attributes().value(QLatin1String("lat")).toDouble(&okLat);
                const double lon = xml.attributes().value(QLatin1String("lon")).toDouble(&okLon);
                if (!okLat || !okLon || !inRange(lat, lon))
                    //: %1 is a line number in the route file
                    bad = QCoreApplication::translate("RoutePlayer", "The route has a point at line %1 that is not a latitude "
                                                                     "from -90 to 90 and a longitude from -180 to 180.")
                              .arg(xml.lineNumber());
                // A point out of range is appended too, but cannot get out: the whole route is
                // refused after the loop once a bad point was noted.
                kinds[kind].append({lat, lon, std::nullopt});
                current = kind;
            } else if (name == u"time" && current >= 0 && !kinds[current].isEmpty()) {
                kinds[current].last().time = parseTime(xml.readElementText());
            }
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            if (name == u"trkpt" || name == u"rtept" || name == u"wpt")
                current = -1;
        }
    }
    // atEnd() is also true after a syntax error, so this check must come before the points are
    // used; otherwise a truncated file would pass as a shorter route.
    if (xml.hasError())
        return Route::failure(unreadableRoute(xml));
    if (!bad.isEmpty())
        return Route::failure(bad);
    // The array order is the preference: the first kind that holds points is returned alone, and
    // kinds are not mixed.
    for (const auto &list : kinds)
        if (!list.isEmpty())
            return Route::success(list);
    return Route::failure(noPoints());
}

Route parseKml(QXmlStreamReader &xml) {
    QList<RoutePoint> points;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"coordinates")
            continue;
        const QString text = xml.readElementText();
        for (const QString &tuple : text.split(space, Qt::SkipEmptyParts)) {
            const QStringList parts = tuple.split(QLatin1Char(','));
            bool okLon = false, okLat = false;
            // KML puts longitude first: "8.5,47.3,400" becomes latitude 47.3, longitude 8.5, and
            // the altitude is ignored. value() gives an empty string for a missing part, which
            // fails the conversion instead of reading past the list.
            const double lon = parts.value(0).toDouble(&okLon), lat = parts.value(1).toDouble(&okLat);
            if (parts.size() < 2 || !okLon || !okLat || !inRange(lat, lon))
                //: %1 is the point as the file gives it
                return Route::failure(QCoreApplication::translate("RoutePlayer", "The route has a point “%1” that is not a "
                                                                                 "longitude from -180 to 180 and a latitude "
                                                                                 "from -90 to 90.")
                                          .arg(tuple.left(60)));
            points.append({lat, lon, std::nullopt});
        }
    }
    if (xml.hasError())
        return Route::failure(unreadableRoute(xml));
    if (points.isEmpty())
        return Route::failure(noPoints());
    return Route::success(points);
}

} // namespace

Route parseRoute(const QByteArray &data) {
    QXmlStreamReader xml(data);
    // Skips the prolog and leaves the reader on the root element, from which both parsers carry
    // on. Empty data ends the loop without a start element.
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (!xml.isStartElement())
        return Route::failure(notARoute());
    if (xml.name() == u"gpx")
        return parseGpx(xml);
    if (xml.name() == u"kml")
        return parseKml(xml);
    return Route::failure(notARoute());
}

RoutePlayer::RoutePlayer(QObject *parent) : QObject(parent), m_timer(new QTimer(this)) {
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &RoutePlayer::tick);
}

void RoutePlayer::setRoute(QList<RoutePoint> points) {
    m_timer->stop();
    m_points = std::move(points);
    // Must follow the assignment of m_points, from which timeline() reads; pointAt() indexes both
    // lists with the same i.
    m_times = timeline();
    m_position = 0;
    m_playing = m_finished = false;
    m_sent = 0;
    m_error.clear();
    Q_EMIT changed();
}

void RoutePlayer::setSpeed(double multiplier) {
    // An unusable multiplier falls back to 1, whereas setPace() keeps the earlier pace.
    m_speed = std::isfinite(multiplier) && multiplier > 0 ? multiplier : 1.0;
    Q_EMIT changed();
}

void RoutePlayer::setLoop(bool loop) {
    m_loop = loop;
    Q_EMIT changed();
}

void RoutePlayer::setPace(double metresPerSecond) {
    if (std::isfinite(metresPerSecond) && metresPerSecond > 0)
        m_pace = metresPerSecond;
    m_times = timeline();
    Q_EMIT changed();
}

// The floor of 1 ms keeps the timer from firing at every turn of the event loop. Route time gained
// per tick does not depend on this interval.
void RoutePlayer::setTickInterval(int ms) { m_timer->setInterval(std::max(ms, 1)); }

// The track's own times when every point has one and they never go back; else the
// distance along the track at the walking pace.
QList<double> RoutePlayer::timeline() const {
    QList<double> times;
    if (m_points.isEmpty())
        return times;
    bool timed = true;
    for (qsizetype i = 0; i < m_points.size() && timed; ++i)
        timed = m_points[i].time && (i == 0 || *m_points[i].time >= *m_points[i - 1].time);
    // The times must also span more than zero seconds, or the whole route would last no time. Thus
    // a single point, or points all stamped alike, falls back to the pace.
    timed = timed && *m_points.last().time > *m_points.first().time;
    times.append(0);
    // Without usable times each point adds its distance over the pace: 14 m at 1.4 m/s puts it 10
    // s after the one before.
    for (qsizetype i = 1; i < m_points.size(); ++i)
        times.append(timed ? *m_points[i].time - *m_points.first().time
                           : times.last() + metresBetween(m_points[i - 1], m_points[i]) / m_pace);
    return times;
}

double RoutePlayer::duration() const { return m_times.isEmpty() ? 0 : m_times.last(); }

void RoutePlayer::seek(double seconds) {
    m_position = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration());
    m_finished = false;
    Q_EMIT changed();
}

RoutePoint RoutePlayer::pointAt(double seconds) const {
    if (m_points.isEmpty())
        return {};
    if (seconds <= 0)
        return m_points.first();
    // Finds the first point whose time is not before the asked moment and interpolates from its
    // predecessor. With times 0, 10 and 20, second 15 stops at i = 2 with f = 0.5, halfway between
    // the last two points.
    for (qsizetype i = 1; i < m_points.size(); ++i) {
        if (seconds > m_times[i])
            continue;
        const double span = m_times[i] - m_times[i - 1];
        const double f = span > 0 ? (seconds - m_times[i - 1]) / span : 1.0;
        const RoutePoint &a = m_points[i - 1], &b = m_points[i];
        if (f >= 1.0)
            return b;
        return {a.latitude + (b.latitude - a.latitude) * f, a.longitude + (b.longitude - a.longitude) * f, std::nullopt};
    }
    return m_points.last();
}

void RoutePlayer::play() {
    if (m_points.isEmpty())
        return;
    // Playing again after the end starts over; after a pause the position is kept.
    if (m_finished) {
        m_position = 0;
        m_finished = false;
    }
    m_playing = true;
    m_error.clear();
    m_timer->start();
    Q_EMIT changed();
    tick();
}

void RoutePlayer::pause() {
    m_playing = false;
    m_timer->stop();
    Q_EMIT changed();
}

void RoutePlayer::stop() {
    pause();
    m_position = 0;
    m_finished = false;
    Q_EMIT changed();
}

void RoutePlayer::tick() {
    // A fix still on its way holds the next one back, so fixes arrive in order.
    if (!m_playing || m_sending)
        return;
    step();  // the task runs on by itself
}

QCoro::Task<bool> RoutePlayer::step() {
    if (m_points.isEmpty() || m_finished || m_sending || !m_sender)
        co_return false;
    const RoutePoint p = pointAt(m_position);
    // Taken before the await together with the point, since a seek may move the position while the
    // fix is on its way.
    const bool atEnd = m_position >= duration();
    m_sending = true;
    QPointer<RoutePlayer> self(this);
    const bool ok = co_await m_sender(p.latitude, p.longitude);
    // The player may have been destroyed during the await, so no member may be touched before this
    // check.
    if (!self)
        co_return false;
    m_sending = false;
    // The position stays where it was, so the next play() tries the refused point again.
    if (!ok) {
        m_error = tr("The phone did not take the location; playback is paused.");
        pause();
        co_return false;
    }
    ++m_sent;
    if (atEnd && m_loop) {
        m_position = 0;
    } else if (atEnd) {
        m_finished = true;
        m_playing = false;
        m_timer->stop();
    } else {
        // Capped at the duration so that the last point gets its own fix. A 10 s route at speed 4
        // sends seconds 0, 4, 8 and 10, and finishes only after the last.
        m_position = std::min(m_position + m_speed, duration());
    }
    Q_EMIT changed();
    co_return true;
}
