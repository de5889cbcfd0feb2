#pragma once
// A plain container that paints a translucent tint behind its children, clipped to a
// rounded rectangle: the cards, the log boxes, the failure box and the notice all use it.
// The tint is painted already composed over what lies underneath (the window, or the
// panel this one sits in), as one opaque colour: the same pixels, and Qt's raster engine
// fills an opaque shape in place, where a translucent one of some height is blended on
// worker threads that the first paint of the window would have to start.

#include <QWidget>

class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    // Gray10: gray at 10 %; Red8: red at 8 %; Orange15: orange at 15 %; Ink6: the text
    // colour at 6 % (black on a light palette, so it darkens; white on a dark one).
    enum class Tint { Gray10, Red8, Orange15, Ink6 };

    explicit RoundedPanel(Tint tint, qreal radius, QWidget *parent = nullptr);
    Tint tint() const { return m_tint; }
    // The translucent tint.
    QColor fillColor() const;
    // The opaque colour painted: the tint over the colour underneath.
    QColor paintedColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tint m_tint;
    qreal m_radius;
};
