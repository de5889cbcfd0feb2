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

QColor RoundedPanel::paintedColor() const {
    // What is painted under this panel: the panel it sits in, a widget that fills its own
    // background, or else the window.
    QColor under;
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (const auto *panel = qobject_cast<const RoundedPanel *>(w)) {
            under = panel->paintedColor();
            break;
        }
        if (w->autoFillBackground() || w->isWindow()) {
            under = w->palette().color(w->backgroundRole());
            break;
        }
    }
    if (!under.isValid())
        under = palette().color(QPalette::Window);
    under.setAlpha(255);
    return Style::over(fillColor(), under);
}

void RoundedPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paintedColor());
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
