#pragma once
// A GPX or KML route played back as one location fix per second: the track's own times
// (or a walking pace where it has none) set the route's clock, a speed multiplies it,
// and each tick sends the position interpolated along the track at that moment. It can
// pause, loop and seek; ticks come from a timer, or from step() in tests.

#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct RoutePoint {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> time;  // seconds since the epoch, where the file gives one
    bool operator==(const RoutePoint &) const = default;
};

// A GPX file's track points (or else route points, or else waypoints) or a KML file's
// coordinates, in order; a sentence when the data is no route.
Result<QList<RoutePoint>> parseRoute(const QByteArray &data);

class RoutePlayer : public QObject {
    Q_OBJECT
public:
    // Sends one fix; true when the phone took it.
    using Sender = std::function<QCoro::Task<bool>(double latitude, double longitude)>;

    explicit RoutePlayer(QObject *parent = nullptr);

    void setSender(Sender sender) { m_sender = std::move(sender); }
    void setRoute(QList<RoutePoint> points);
    const QList<RoutePoint> &points() const { return m_points; }
    void setSpeed(double multiplier);          // 1 = the track's own pace
    double speed() const { return m_speed; }
    void setLoop(bool loop);
    bool loops() const { return m_loop; }
    // Metres per second for a route without times (walking, 1.4 m/s, unless set).
    void setPace(double metresPerSecond);
    // How often the timer ticks while playing; one second unless a test shortens it.
    void setTickInterval(int ms);

    double duration() const;  // route seconds from first to last point
    double position() const { return m_position; }
    void seek(double seconds);
    RoutePoint pointAt(double seconds) const;
    bool isPlaying() const { return m_playing; }
    bool isFinished() const { return m_finished; }
    int fixesSent() const { return m_sent; }
    const QString &error() const { return m_error; }

    void play();   // sends the first fix at once, then one a tick
    void pause();
    void stop();   // pauses and goes back to the start

    // Sends the fix for the present position and moves on by one tick of route time.
    // False when there was nothing to send or the phone refused it (playing then pauses).
    QCoro::Task<bool> step();

Q_SIGNALS:
    void changed();

private:
    void tick();
    QList<double> timeline() const;

    Sender m_sender;
    QList<RoutePoint> m_points;
    QList<double> m_times;  // route seconds of each point
    double m_speed = 1.0;
    double m_pace = 1.4;
    bool m_loop = false;
    double m_position = 0;
    bool m_playing = false;
    bool m_finished = false;
    bool m_sending = false;
    int m_sent = 0;
    QString m_error;
    class QTimer *m_timer = nullptr;
};
