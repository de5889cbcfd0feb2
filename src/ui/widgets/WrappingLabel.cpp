#include "WrappingLabel.h"

#include <QFontMetrics>
#include <QStyle>

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

WrappingLabel::Inputs WrappingLabel::currentInputs() const {
    Inputs in;
    in.text = text();
    in.font = font();
    in.wrap = wordWrap();
    in.format = textFormat();
    in.alignment = alignment();
    in.margins = contentsMargins();
    in.margin = margin();
    in.indent = indent();
    in.minimumSize = minimumSize();
    in.maximumSize = maximumSize();
    in.interaction = textInteractionFlags();
    in.frameWidth = frameWidth();
    in.buddy = buddy();
    in.style = style();
    return in;
}

bool WrappingLabel::measuresItself() const {
    refresh();
    return m_self;
}

void WrappingLabel::refresh() const {
    Inputs now = currentInputs();
    if (now == m_inputs && m_inputs.style)
        return;
    m_inputs = std::move(now);
    m_oneLine.reset();
    m_entries = {};
    m_next = 0;
    m_sizeHint.reset();
    m_minimumSizeHint.reset();
    const Inputs &in = m_inputs;
    // An empty label is sized by QLabel as a blank of one character; text QLabel shows
    // through a text document (rich or selectable text) is measured by that document.
    const bool rich = in.format == Qt::RichText || in.format == Qt::MarkdownText ||
                      (in.format == Qt::AutoText && Qt::mightBeRichText(in.text));
    m_self = in.wrap && !in.text.isEmpty() && !rich &&
             !(in.interaction & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) &&
             in.margin == 0 && in.indent <= 0 && in.frameWidth == 0 && !in.buddy && pixmap().isNull() && !movie() &&
             picture().isNull();
}

QSize WrappingLabel::textBox(int width) const {
    // Centring is left out of the measure, as QLabel leaves it out.
    const int flags = (QStyle::visualAlignment(layoutDirection(), m_inputs.alignment) &
                       ~(Qt::AlignVCenter | Qt::AlignHCenter)) |
                      Qt::TextWordWrap | Qt::TextExpandTabs;
    const QFontMetrics fm(m_inputs.font);
    if (!m_oneLine)
        m_oneLine = fm.boundingRect(0, 0, QWIDGETSIZE_MAX, 2000, flags, m_inputs.text).size();
    // At least as wide as the text on one line: that same line (or, with line breaks in
    // the text, those same lines).
    if (width >= m_oneLine->width())
        return *m_oneLine;
    return fm.boundingRect(0, 0, width, 2000, flags, m_inputs.text).size();
}

QSize WrappingLabel::sizeForWidth(int w) const {
    const Inputs &in = m_inputs;
    if (in.minimumSize.width() > 0)
        w = qMax(w, in.minimumSize.width());
    const int marginsWidth = in.margins.left() + in.margins.right();
    const QSize margins(marginsWidth, in.margins.top() + in.margins.bottom());
    const QFontMetrics fm(in.font);
    // With no width given, start from 80 average characters and narrow a short text, so
    // that it does not make a wide label.
    const bool tryWidth = w < 0;
    if (tryWidth)
        w = qMin(fm.averageCharWidth() * 80, in.maximumSize.width());
    w -= marginsWidth;
    QSize box = textBox(w);
    if (tryWidth && box.height() < 4 * fm.lineSpacing() && box.width() > w / 2)
        box = textBox(w / 2);
    if (tryWidth && box.height() < 2 * fm.lineSpacing() && box.width() > w / 4)
        box = textBox(w / 4);
    return (box + margins).expandedTo(in.minimumSize);
}

QSize WrappingLabel::sizeHint() const {
    refresh();
    if (!m_self)
        return QLabel::sizeHint();
    if (!m_sizeHint) {
        ensurePolished();
        refresh();
        m_sizeHint = sizeForWidth(-1);
    }
    return *m_sizeHint;
}

QSize WrappingLabel::minimumSizeHint() const {
    refresh();
    if (!m_self)
        return QLabel::minimumSizeHint();
    if (!m_minimumSizeHint) {
        const QSize preferred = sizeHint();
        // As wide as the longest word, as tall as one line (or the preferred size, if less).
        QSize least(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
        if (preferred.height() < least.height())
            least.setHeight(preferred.height());
        m_minimumSizeHint = least;
    }
    return *m_minimumSizeHint;
}

int WrappingLabel::heightForWidth(int width) const {
    refresh();
    for (const Entry &e : m_entries) {
        if (e.width == width)
            return e.height;
    }
    const int height = m_self ? sizeForWidth(width).height() : QLabel::heightForWidth(width);
    m_entries[m_next] = {width, height};
    m_next = (m_next + 1) % kEntries;
    return height;
}
