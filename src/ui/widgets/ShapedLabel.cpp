#include "ShapedLabel.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QtMath>

namespace {

// Text that this label lays out as QLabel would: left to right, without tabs or line
// breaks other than '\n', which every paragraph ends with but the last.
bool plainLeftToRight(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            continue;
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return false;
        if (u < 0x0590)
            continue;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace

ShapedLabel::ShapedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

ShapedLabel::~ShapedLabel() = default;

ShapedLabel::Inputs ShapedLabel::currentInputs() const {
    Inputs in;
    in.text = text();
    in.font = font();
    in.wrap = wordWrap();
    in.format = textFormat();
    in.alignment = alignment();
    in.direction = layoutDirection();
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

bool ShapedLabel::measuresItself() const {
    refresh();
    return m_self;
}

void ShapedLabel::refresh() const {
    Inputs now = currentInputs();
    if (now == m_inputs && m_inputs.style)
        return;
    m_inputs = std::move(now);
    m_paragraphs.clear();
    m_sizeHint.reset();
    m_minimumSizeHint.reset();
    m_paintedWidth = -1;
    m_paintedLines.clear();
    const Inputs &in = m_inputs;
    // An empty label is sized by QLabel as a blank of one character; text QLabel shows
    // through a text document (rich or selectable text) is measured by that document.
    const bool rich = in.format == Qt::RichText || in.format == Qt::MarkdownText ||
                      (in.format == Qt::AutoText && Qt::mightBeRichText(in.text));
    m_self = !in.text.isEmpty() && !rich &&
             !(in.interaction & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) &&
             in.margin == 0 && in.indent <= 0 && in.frameWidth == 0 && !in.buddy && pixmap().isNull() && !movie() &&
             picture().isNull() && in.direction == Qt::LeftToRight && !(in.alignment & Qt::AlignJustify) &&
             !in.font.underline() && !in.font.overline() && !in.font.strikeOut() && plainLeftToRight(in.text);
}

void ShapedLabel::shape() const {
    if (!m_paragraphs.empty())
        return;
    const QString &text = m_inputs.text;
    const QFontMetricsF metrics(m_inputs.font);
    m_leading = metrics.leading();
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WordWrap);
    qsizetype start = 0;
    while (true) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        Paragraph p;
        const QString part = text.mid(start, end - start);
        p.layout = std::make_unique<QTextLayout>(part, m_inputs.font);
        p.layout->setTextOption(option);
        p.layout->setCacheEnabled(true);
        // Laid out at no width, each line of the layout is one stretch between two places
        // where QLabel's layout may break a line. The glyphs are shaped here, once.
        p.layout->beginLayout();
        while (true) {
            QTextLine line = p.layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(0);
        }
        p.layout->endLayout();

        qreal x = 0;
        // The spaces after a word hang past a line of no width, which then does not say how
        // wide they are; they are measured apart (mostly a single space, measured once).
        QHash<QString, qreal> spaces;
        for (int i = 0; i < p.layout->lineCount(); ++i) {
            const QTextLine line = p.layout->lineAt(i);
            Word w;
            w.from = line.textStart();
            w.to = line.textStart() + line.textLength();
            w.left = x;
            w.right = x + line.horizontalAdvance();
            int last = w.to;
            while (last > w.from && part.at(last - 1).isSpace())
                --last;
            qreal trailing = 0;
            if (last < w.to) {
                const QString gap = part.mid(last, w.to - last);
                auto known = spaces.constFind(gap);
                if (known == spaces.constEnd())
                    known = spaces.insert(gap, metrics.horizontalAdvance(gap));
                trailing = *known;
            }
            w.next = w.right + trailing;
            // A stretch that ends on a glyph says how far that glyph reaches; after spaces,
            // the font says it.
            if (last == w.to)
                w.overhang = qMax<qreal>(0, line.naturalTextWidth() - line.horizontalAdvance());
            else if (last > w.from && !part.at(last - 1).isSurrogate())
                w.overhang = qMax<qreal>(0, -metrics.rightBearing(part.at(last - 1)));
            w.ascent = line.ascent();
            w.descent = line.descent();
            p.baseline = qMax(p.baseline, w.ascent);
            p.words.push_back(w);
            x = w.next;
        }
        // The stretches side by side on one line, their glyphs on one baseline, so that the
        // glyphs of any run of them are where they stand on that line.
        for (int i = 0; i < p.layout->lineCount(); ++i) {
            QTextLine line = p.layout->lineAt(i);
            line.setPosition(QPointF(p.words[std::size_t(i)].left, p.baseline - p.words[std::size_t(i)].ascent));
        }
        m_paragraphs.push_back(std::move(p));
        if (end >= text.size())
            break;
        start = end + 1;
    }
}

ShapedLabel::Block ShapedLabel::breakLines(qreal width, std::vector<Line> *lines) const {
    shape();
    if (lines)
        lines->clear();
    Block block;
    // As QLabel stacks its lines: the font's leading between them, each line on a whole pixel.
    qreal height = -m_leading;
    for (const Paragraph &p : m_paragraphs) {
        std::size_t i = 0;
        while (i < p.words.size()) {
            const qreal left = p.words[i].left;
            // The first stretch always goes on the line; each further one while its words
            // fit, the overhang of the last glyph included. Unwrapped, the paragraph is one
            // line with its trailing spaces.
            std::size_t last = i;
            qreal ascent = p.words[i].ascent;
            qreal descent = p.words[i].descent;
            while (last + 1 < p.words.size()) {
                const Word &w = p.words[last + 1];
                if (m_inputs.wrap && w.right - left + w.overhang > width)
                    break;
                ++last;
                ascent = qMax(ascent, w.ascent);
                descent = qMax(descent, w.descent);
            }
            // QLabel's layout counts a line's trailing spaces when the text does not wrap,
            // or when they end the paragraph and fit; a line that ends on a glyph (not on
            // spaces) is as wide as that glyph reaches.
            const Word &end = p.words[last];
            const bool spaces = end.next > end.right;
            qreal advance = end.right - left;
            if (spaces && (!m_inputs.wrap || (last + 1 == p.words.size() && end.next - left <= width)))
                advance = end.next - left;
            const qreal lineWidth = spaces ? advance : advance + end.overhang;
            height += m_leading;
            height = qCeil(height);
            if (lines)
                lines->push_back({&p, p.words[i].from, end.to, left, lineWidth, advance, height, ascent, {}});
            height += ascent + descent;
            block.width = qMax(block.width, lineWidth);
            i = last + 1;
        }
    }
    block.height = height;
    return block;
}

QSize ShapedLabel::textBox(int width) const {
    const Block b = breakLines(qMax(0, width), nullptr);
    return {qCeil(b.width), qCeil(b.height)};
}

QSize ShapedLabel::sizeForWidth(int w) const {
    const Inputs &in = m_inputs;
    if (in.minimumSize.width() > 0)
        w = qMax(w, in.minimumSize.width());
    const int marginsWidth = in.margins.left() + in.margins.right();
    const QSize margins(marginsWidth, in.margins.top() + in.margins.bottom());
    const QFontMetrics fm(in.font);
    // With no width given, start from 80 average characters and narrow a short text, so
    // that it does not make a wide label.
    const bool tryWidth = w < 0 && in.wrap;
    if (tryWidth)
        w = qMin(fm.averageCharWidth() * 80, in.maximumSize.width());
    else if (w < 0)
        w = 2000;
    w -= marginsWidth;
    QSize box = textBox(w);
    if (tryWidth && box.height() < 4 * fm.lineSpacing() && box.width() > w / 2)
        box = textBox(w / 2);
    if (tryWidth && box.height() < 2 * fm.lineSpacing() && box.width() > w / 4)
        box = textBox(w / 4);
    return (box + margins).expandedTo(in.minimumSize);
}

QSize ShapedLabel::sizeHint() const {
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

QSize ShapedLabel::minimumSizeHint() const {
    refresh();
    if (!m_self)
        return QLabel::minimumSizeHint();
    if (!m_minimumSizeHint && !m_inputs.wrap)
        m_minimumSizeHint = sizeHint();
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

int ShapedLabel::heightForWidth(int width) const {
    refresh();
    return m_self ? sizeForWidth(width).height() : QLabel::heightForWidth(width);
}

void ShapedLabel::paintEvent(QPaintEvent *event) {
    refresh();
    QStyle *s = style();
    // Disabled text some styles draw etched or dithered: QLabel knows how.
    if (!m_self || (!isEnabled() && (s->styleHint(QStyle::SH_EtchDisabledText, nullptr, this) ||
                                     s->styleHint(QStyle::SH_DitherDisabledText, nullptr, this)))) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect r = contentsRect();
    if (r.width() != m_paintedWidth) {
        m_paintedBlock = breakLines(r.width(), &m_paintedLines);
        m_paintedWidth = r.width();
        // Taken from the layout once for this width, not at every paint.
        for (Line &line : m_paintedLines) {
            if (line.to > line.from)
                line.runs = line.paragraph->layout->glyphRuns(line.from, line.to - line.from);
        }
    }
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, m_inputs.alignment);
    qreal yoff = 0;
    if (align & Qt::AlignBottom)
        yoff = r.height() - m_paintedBlock.height;
    else if (align & Qt::AlignVCenter)
        yoff = (r.height() - m_paintedBlock.height) / 2;

    QPainter painter(this);
    QStyleOption opt;
    opt.initFrom(this);
    painter.setPen(QPen(opt.palette.brush(foregroundRole()), 1));
    const QRectF bounds(r.x(), r.y() + yoff, m_paintedBlock.width, m_paintedBlock.height);
    if (!QRectF(r).contains(bounds))
        painter.setClipRect(r, Qt::IntersectClip);
    for (const Line &line : m_paintedLines) {
        qreal xoff = 0;
        if (align & Qt::AlignRight)
            xoff = r.width() - line.advance;
        else if (align & Qt::AlignHCenter)
            xoff = (r.width() - line.advance) / 2;
        const QPointF origin(r.x() + xoff - line.left, r.y() + yoff + line.top + line.ascent - line.paragraph->baseline);
        for (const QGlyphRun &run : line.runs)
            painter.drawGlyphRun(origin, run);
    }
}
