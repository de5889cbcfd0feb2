#include "RoundedPanel.h"

#include "Style.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(Tint tint, qreal radius, QWidget *parent)
    : QWidget(parent), m_tint(tint), m_radius(radius) {}

QColor RoundedPanel::fillColor() const {
    QColor c;
    switch (m_tint) {
    case Tint::Gray10:
        c = QColor(128, 128, 128);
        c.setAlphaF(0.10f);
        break;
    case Tint::Red8:
        c = Style::systemColor(Style::Tone::Red, palette());
        c.setAlphaF(0.08f);
        break;
    case Tint::Orange15:
        c = Style::systemColor(Style::Tone::Orange, palette());
        c.setAlphaF(0.15f);
        break;
    case Tint::Ink6:
        c = palette().color(QPalette::WindowText);
        c.setAlphaF(0.06f);
        break;
    }
    return c;
}

void RoundedPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
