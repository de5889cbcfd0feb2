#include "Style.h"


#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace Style {

QColor over(const QColor &a, const QColor &b) {
    const double alpha = a.alphaF();
    return QColor::fromRgbF(float(a.redF() * alpha + b.redF() * (1 - alpha)),
                            float(a.greenF() * alpha + b.greenF() * (1 - alpha)),
                            float(a.blueF() * alpha + b.blueF() * (1 - alpha)));
}

double relativeSize(Text style) {
    switch (style) {
    case Text::Title2:
        return 17.0 / 13.0;
    case Text::Title3:
        return 15.0 / 13.0;
    case Text::Caption:
    case Text::MonoCaption:
        return 10.0 / 13.0;
    case Text::Body:
    case Text::Headline:
        break;
    }
    return 1.0;
}

namespace {
// Some monospaced families do not set the fixed-pitch flag, so measure instead.
bool isMonospaced(const QFont &f) {
    const QFontMetricsF fm(f);
    return qFuzzyCompare(fm.horizontalAdvance(QStringLiteral("iiii")), fm.horizontalAdvance(QStringLiteral("WWWW")));
}

// The platform's fixed-width font, chosen once per run.
QFont monospaceFont() {
    static const QFont chosen = [] {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (!isMonospaced(mono)) {
            // Some platforms (offscreen, minimal X servers) answer with the proportional font.
            mono = QFont(QStringLiteral("monospace"));
            mono.setStyleHint(QFont::TypeWriter);
            mono.setFixedPitch(true);
        }
        return mono;
    }();
    return chosen;
}

QFont scaled(const QFont &base, double factor) {
    QFont f = base;
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        f.setPixelSize(qMax(1, qRound(base.pixelSize() * factor)));
    return f;
}

constexpr double kSmallestCaptionPoints = 8.0;

// face in the caption size of base.
QFont captionSized(QFont face, const QFont &base) {
    if (base.pointSizeF() > 0)
        face.setPointSizeF(qMax(kSmallestCaptionPoints, base.pointSizeF() * relativeSize(Text::Caption)));
    else if (base.pixelSize() > 0)
        face.setPixelSize(qMax(1, qRound(base.pixelSize() * relativeSize(Text::Caption))));
    return face;
}
} // namespace

// The Mac's text styles for its 13-point body: title 2 is 17 points, title 3 is 15,
// headline the body in bold, caption 10; here relative to whatever the body font is.
// Captions keep at least 8 points, where a small body (9 points on many Linux desktops)
// would otherwise make them unreadable; on a Mac the floor never applies.
QFont font(Text style, const QFont &base) {
    switch (style) {
    case Text::Body:
        return base;
    case Text::Title2: {
        QFont f = scaled(base, relativeSize(Text::Title2));
        f.setBold(true);
        return f;
    }
    case Text::Title3:
        return scaled(base, relativeSize(Text::Title3));
    case Text::Headline: {
        QFont f = base;
        f.setBold(true);
        return f;
    }
    case Text::Caption:
        return captionSized(base, base);
    case Text::MonoCaption:
        return captionSized(monospaceFont(), base);
    }
    return base;
}

void apply(QWidget *widget, Text style) {
    widget->setFont(font(style, widget->font()));
}

void makeSecondary(QWidget *widget) {
    setTone(widget, Tone::Secondary);
}

namespace {
// Secondary text keeps the placeholder role, whose colour it sets to the secondary colour
// in the widget's own palette; the other tones set the text colour.
void applyTone(QWidget *widget, Tone tone) {
    // Worked out from the palette around the widget: its own palette already holds the
    // toned colour.
    const QPalette around = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
    const QColor c = color(tone, around);
    QPalette p = widget->palette();
    if (tone == Tone::Secondary) {
        if (p.color(QPalette::PlaceholderText) != c) {
            p.setColor(QPalette::PlaceholderText, c);
            widget->setPalette(p);
        }
        // Setting the role sends a palette change, so only when it differs.
        if (widget->foregroundRole() != QPalette::PlaceholderText)
            widget->setForegroundRole(QPalette::PlaceholderText);
        return;
    }
    if (widget->foregroundRole() == QPalette::PlaceholderText)
        widget->setForegroundRole(QPalette::WindowText);
    if (p.color(QPalette::WindowText) == c && p.color(QPalette::Text) == c)
        return;
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    widget->setPalette(p);
}

// Re-applies the tone when the palette changes, so a switch to dark keeps the text legible.
class ToneKeeper : public QObject {
public:
    ToneKeeper(QWidget *widget, Tone tone) : QObject(widget), m_tone(tone) { widget->installEventFilter(this); }
    void setTone(Tone tone) { m_tone = tone; }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::PaletteChange)
            applyTone(static_cast<QWidget *>(watched), m_tone);
        return false;
    }

private:
    Tone m_tone;
};

double channel(double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Black on a light palette, white on a dark one: where text colours deepen toward.
QColor ink(const QPalette &palette) {
    return isDark(palette) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor window(const QPalette &palette) {
    return palette.color(QPalette::Active, QPalette::Window);
}

// Text needs 4.5:1 against every background the app puts it on; a little more is asked
// so that rounding in the drawing does not take it under.
constexpr double kWanted = 4.6;

double worstContrast(const QColor &text, const QPalette &palette) {
    double worst = 1e9;
    for (const QColor &background : surfaces(palette))
        worst = std::min(worst, contrast(text, background));
    return worst;
}

// The colour made opaque over the window and moved toward black (white on a dark
// palette) in small steps until it reads on every surface: the platform's hue where it
// already does, a deeper one where not. Depends on the window colour only, so a toned
// widget's own palette gives the same answer as the one around it.
QColor findReadable(const QColor &start, const QPalette &palette) {
    const QColor base = over(start, window(palette));
    QColor c = base;
    for (int step = 1; step <= 20 && worstContrast(c, palette) < kWanted; ++step) {
        QColor toward = ink(palette);
        toward.setAlphaF(float(step * 0.05));
        c = over(toward, base);
    }
    return c;
}

// Every toned label asks for its colour as it is made and on each palette change: the
// answer for a colour and a window colour is worked out once.
QColor readable(const QColor &start, const QPalette &palette) {
    thread_local QHash<QPair<QRgb, QRgb>, QRgb> known;
    const QPair<QRgb, QRgb> key(start.rgba(), window(palette).rgba());
    if (const auto found = known.constFind(key); found != known.cend())
        return QColor::fromRgba(*found);
    // Kept, and so always answered, in the 8 bits per channel it is drawn with.
    const QRgb c = findReadable(start, palette).rgba();
    if (known.size() > 256)
        known.clear();
    known.insert(key, c);
    return QColor::fromRgba(c);
}

// The Mac's system colours, light and dark.
QColor systemRed(const QPalette &palette) {
    return isDark(palette) ? QColor(255, 69, 58) : QColor(255, 59, 48);
}
QColor systemGreen(const QPalette &palette) {
    return isDark(palette) ? QColor(48, 209, 88) : QColor(40, 205, 65);
}
QColor systemOrange(const QPalette &palette) {
    return isDark(palette) ? QColor(255, 159, 10) : QColor(255, 149, 0);
}
} // namespace

void setTone(QWidget *widget, Tone tone) {
    if (auto *keeper = widget->findChild<ToneKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        keeper->setTone(tone);
    else
        new ToneKeeper(widget, tone);
    applyTone(widget, tone);
}

bool isDark(const QPalette &palette) {
    return window(palette).lightness() < 128;
}

double contrast(const QColor &a, const QColor &b) {
    auto luminance = [](const QColor &c) {
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QList<QColor> tints(const QPalette &palette) {
    QColor gray(128, 128, 128);
    gray.setAlphaF(0.10f);
    QColor red = systemRed(palette);
    red.setAlphaF(0.08f);
    QColor orange = systemOrange(palette);
    orange.setAlphaF(0.15f);
    QColor text = ink(palette);
    text.setAlphaF(0.06f);
    return {gray, red, orange, text};
}

QList<QColor> surfaces(const QPalette &palette) {
    QList<QColor> list{window(palette)};
    for (const QColor &tint : tints(palette))
        list.append(over(tint, window(palette)));
    return list;
}

QColor red(const QPalette &palette) {
    return readable(systemRed(palette), palette);
}

QColor green(const QPalette &palette) {
    return readable(systemGreen(palette), palette);
}

QColor orange(const QPalette &palette) {
    return readable(systemOrange(palette), palette);
}

QColor systemColor(Tone tone, const QPalette &palette) {
    switch (tone) {
    case Tone::Red:
        return systemRed(palette);
    case Tone::Green:
        return systemGreen(palette);
    case Tone::Orange:
        return systemOrange(palette);
    case Tone::Secondary:
        break;
    }
    return palette.color(QPalette::WindowText);
}

QColor accent(const QPalette &palette) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    return palette.color(QPalette::Accent);
#else
    // Before Qt 6.6 the accent colour is not in the palette; the selection colour is
    // the nearest, on a Mac a paler form of it.
    return palette.color(QPalette::Highlight);
#endif
}

QColor secondary(const QPalette &palette) {
    // The Mac's secondary label is its text colour at about half opacity.
    QColor base = palette.color(QPalette::Active, QPalette::WindowText);
    base.setAlphaF(isDark(palette) ? 0.55f : 0.5f);
    return readable(base, palette);
}

QColor color(Tone tone, const QPalette &palette) {
    switch (tone) {
    case Tone::Red:
        return red(palette);
    case Tone::Green:
        return green(palette);
    case Tone::Orange:
        return orange(palette);
    case Tone::Secondary:
        return secondary(palette);
    }
    return palette.color(QPalette::WindowText);
}

void makeLogText(QPlainTextEdit *text) {
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Selectable from the keyboard, but nothing to type into: no blinking caret.
    text->setCursorWidth(0);
    // It takes the focus (for keyboard selection) but has no frame to show it on macOS.
    text->setAttribute(Qt::WA_MacShowFocusRect, true);
    text->setUndoRedoEnabled(false);
    text->setFrameShape(QFrame::NoFrame);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setFont(font(Text::MonoCaption, text->font()));
    QPalette p = text->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    text->setPalette(p);
    text->setBackgroundVisible(false);
    text->viewport()->setAutoFillBackground(false);
    text->document()->setDocumentMargin(0);
}

QLabel *label(const QString &text, Text style, QWidget *parent, Wrap wrap) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(wrap == Wrap::Yes);
    apply(l, style);
    return l;
}

namespace {
// A QLabel builds a whole text document behind its text as soon as it is selectable or
// takes focus, and again whenever its text is set. Both wait: the label takes focus from
// the moment it is first shown (its text has been set by then, and Tab cannot reach it
// earlier), and becomes selectable on its first pointer, press, menu or focus.
class SelectOnDemand : public QObject {
public:
    SelectOnDemand(QLabel *label, Qt::TextInteractionFlags flags) : QObject(label), m_flags(flags) {
        label->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *label = static_cast<QLabel *>(watched);
        switch (event->type()) {
        case QEvent::Show:
            takeFocus(label);
            break;
        case QEvent::Enter:
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
        case QEvent::ContextMenu: {
            // Before the label sees the event, so that the text document made now gets it.
            label->removeEventFilter(this);
            takeFocus(label);
            label->setTextInteractionFlags(m_flags);
            deleteLater();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    void takeFocus(QLabel *label) const {
        if (label->focusPolicy() != Qt::NoFocus)
            return;
        // As QLabel chooses for these flags once they are set.
        if (m_flags & Qt::LinksAccessibleByKeyboard)
            label->setFocusPolicy(Qt::StrongFocus);
        else if (m_flags & (Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse))
            label->setFocusPolicy(Qt::ClickFocus);
    }

    Qt::TextInteractionFlags m_flags;
};
} // namespace

void makeSelectable(QLabel *label, Qt::TextInteractionFlags flags) {
#ifndef QT_NO_CURSOR
    if (flags & Qt::TextSelectableByMouse)
        label->setCursor(Qt::IBeamCursor);
#endif
    new SelectOnDemand(label, flags);
}

void giveRoom(QPushButton *button) {
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    button->setMinimumWidth(qMax(button->minimumSizeHint().width(), text + 28));
}

} // namespace Style
