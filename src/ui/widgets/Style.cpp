#include "Style.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <array>

namespace Style {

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
} // namespace

QFont font(Text style, const QFont &base) {
    switch (style) {
    case Text::Body:
        return base;
    case Text::Title2: {
        QFont f = scaled(base, 1.5);
        f.setBold(true);
        return f;
    }
    case Text::Title3:
        return scaled(base, 1.25);
    case Text::Headline: {
        QFont f = base;
        f.setBold(true);
        return f;
    }
    case Text::Caption:
        return scaled(base, 0.85);
    case Text::MonoCaption: {
        QFont mono = monospaceFont();
        if (base.pointSizeF() > 0)
            mono.setPointSizeF(base.pointSizeF() * 0.85);
        else if (base.pixelSize() > 0)
            mono.setPixelSize(qMax(1, qRound(base.pixelSize() * 0.85)));
        return mono;
    }
    }
    return base;
}

void apply(QWidget *widget, Text style) {
    widget->setFont(font(style, widget->font()));
}

void makeSecondary(QWidget *widget) {
    widget->setForegroundRole(QPalette::PlaceholderText);
}

namespace {
void applyTone(QWidget *widget, Tone tone) {
    const QColor c = color(tone, widget->palette());
    if (widget->palette().color(QPalette::WindowText) == c && widget->palette().color(QPalette::Text) == c)
        return;
    QPalette p = widget->palette();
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
} // namespace

void setTone(QWidget *widget, Tone tone) {
    if (auto *keeper = widget->findChild<ToneKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        keeper->setTone(tone);
    else
        new ToneKeeper(widget, tone);
    applyTone(widget, tone);
}

bool isDark(const QPalette &palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

// The light values are darkened a little from the platform's so that red text on a white
// window keeps a readable contrast; the dark values are the platform's own.
QColor red(const QPalette &palette) {
    return isDark(palette) ? QColor(255, 69, 58) : QColor(215, 0, 21);
}

QColor green(const QPalette &palette) {
    return isDark(palette) ? QColor(48, 209, 88) : QColor(40, 167, 69);
}

QColor orange(const QPalette &palette) {
    return isDark(palette) ? QColor(255, 159, 10) : QColor(240, 140, 0);
}

QColor color(Tone tone, const QPalette &palette) {
    switch (tone) {
    case Tone::Red:
        return red(palette);
    case Tone::Green:
        return green(palette);
    case Tone::Orange:
        return orange(palette);
    }
    return red(palette);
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

namespace {
// A word-wrapped label that remembers its height for the last few widths. One layout pass
// asks each label for the same widths many times over (minimum, preferred and maximum
// sizes, for every enclosing layout, the scroll area's and the window's), and each answer
// otherwise lays the whole text out anew. The answer is kept only while everything it is
// measured from stays as it was.
class WrappingLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override {
        if (!sameInputs())
            remember();
        for (const Entry &e : m_entries) {
            if (e.width == width)
                return e.height;
        }
        const int height = QLabel::heightForWidth(width);
        m_entries[m_next] = {width, height};
        m_next = (m_next + 1) % kEntries;
        return height;
    }

private:
    static constexpr int kEntries = 4;
    struct Entry {
        int width = -1;
        int height = 0;
    };

    bool sameInputs() const {
        return m_text == text() && m_font == font() && m_wrap == wordWrap() && m_format == textFormat() &&
               m_alignment == alignment() && m_margins == contentsMargins() && m_margin == margin() &&
               m_indent == indent() && m_style == style();
    }
    void remember() const {
        m_text = text();
        m_font = font();
        m_wrap = wordWrap();
        m_format = textFormat();
        m_alignment = alignment();
        m_margins = contentsMargins();
        m_margin = margin();
        m_indent = indent();
        m_style = style();
        m_entries = {};
        m_next = 0;
    }

    mutable std::array<Entry, kEntries> m_entries{};
    mutable int m_next = 0;
    mutable QString m_text;
    mutable QFont m_font;
    mutable bool m_wrap = false;
    mutable Qt::TextFormat m_format = Qt::AutoText;
    mutable Qt::Alignment m_alignment;
    mutable QMargins m_margins;
    mutable int m_margin = 0;
    mutable int m_indent = 0;
    mutable const QStyle *m_style = nullptr;
};
} // namespace

QLabel *label(const QString &text, Text style, QWidget *parent, Wrap wrap) {
    QLabel *l = wrap == Wrap::Yes ? new WrappingLabel(text, parent) : new QLabel(text, parent);
    l->setWordWrap(wrap == Wrap::Yes);
    apply(l, style);
    return l;
}

void giveRoom(QPushButton *button) {
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    button->setMinimumWidth(qMax(button->minimumSizeHint().width(), text + 28));
}

} // namespace Style
