#include "StatusIcon.h"

#include "Style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QtMath>

StatusIcon::StatusIcon(bool ok, QWidget *parent) : QWidget(parent), m_ok(ok) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(ok ? tr("Found") : tr("Missing"));
}

void StatusIcon::setOk(bool ok) {
    if (ok == m_ok)
        return;
    m_ok = ok;
    setAccessibleName(ok ? tr("Found") : tr("Missing"));
    update();
}

QSize StatusIcon::sizeHint() const {
    // A symbol in title-3 size is about as tall as a line of that size: the body font's
    // line, scaled, so that no font of that size is loaded only to measure it.
    const qreal line = QFontMetricsF(font()).height() * Style::relativeSize(Style::Text::Title3);
    const int side = qMax(12, qRound(line));
    return {side, side};
}

namespace {

// The mark in a unit square: every stroke scales with the painter.
void paintMark(QPainter &p, bool ok, const QColor &colour) {
    if (ok) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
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
        QPen ring(colour, 0.085);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(0.0825, 0.0825, 0.835, 0.835));
        QPen bar(colour, 0.1, Qt::SolidLine, Qt::RoundCap);
        p.setPen(bar);
        p.drawLine(QPointF(0.5, 0.26), QPointF(0.5, 0.54));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(0.5, 0.73), 0.065, 0.065);
    }
}

} // namespace

void StatusIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const int side = qMin(width(), height());
    if (side <= 0)
        return;
    const QColor colour = m_ok ? Style::green(palette()) : Style::orange(palette());
    const qreal dpr = p.device()->devicePixelRatioF();
    // A window shows several alike: the curves are flattened and filled once, and each
    // icon after the first is a copy of that picture.
    const QString key = QStringLiteral("velmora-status-%1-%2-%3-%4")
                            .arg(m_ok)
                            .arg(side)
                            .arg(colour.rgba(), 0, 16)
                            .arg(dpr);
    QPixmap mark;
    if (!QPixmapCache::find(key, &mark)) {
        const int pixels = qCeil(side * dpr);
        mark = QPixmap(pixels, pixels);
        mark.fill(Qt::transparent);
        QPainter mp(&mark);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.scale(pixels, pixels);
        paintMark(mp, m_ok, colour);
        mp.end();
        mark.setDevicePixelRatio(dpr);
        QPixmapCache::insert(key, mark);
    }
    p.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2), mark);
}
