#include "StatusIcon.h"

#include "Style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

StatusIcon::StatusIcon(bool ok, QWidget *parent) : QWidget(parent), m_ok(ok) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(ok ? QStringLiteral("Found") : QStringLiteral("Missing"));
}

void StatusIcon::setOk(bool ok) {
    if (ok == m_ok)
        return;
    m_ok = ok;
    setAccessibleName(ok ? QStringLiteral("Found") : QStringLiteral("Missing"));
    update();
}

QSize StatusIcon::sizeHint() const {
    // A symbol in title-3 size is about as tall as a line of that size: the body font's
    // line, scaled, so that no font of that size is loaded only to measure it.
    const qreal line = QFontMetricsF(font()).height() * Style::relativeSize(Style::Text::Title3);
    const int side = qMax(12, qRound(line));
    return {side, side};
}

void StatusIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    // Work in a unit square centred in the widget; every stroke scales with it.
    p.translate((width() - side) / 2.0, (height() - side) / 2.0);
    p.scale(side, side);

    if (m_ok) {
        p.setPen(Qt::NoPen);
        p.setBrush(Style::green(palette()));
        p.drawEllipse(QRectF(0.04, 0.04, 0.92, 0.92));
        QPainterPath tick;
        tick.moveTo(0.28, 0.52);
        tick.lineTo(0.44, 0.68);
        tick.lineTo(0.73, 0.35);
        QPen pen(Qt::white, 0.105, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        const QColor orange = Style::orange(palette());
        QPen ring(orange, 0.085);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(0.0825, 0.0825, 0.835, 0.835));
        QPen bar(orange, 0.1, Qt::SolidLine, Qt::RoundCap);
        p.setPen(bar);
        p.drawLine(QPointF(0.5, 0.26), QPointF(0.5, 0.54));
        p.setPen(Qt::NoPen);
        p.setBrush(orange);
        p.drawEllipse(QPointF(0.5, 0.73), 0.065, 0.065);
    }
}
