#pragma once
// A label that shapes its text once. A plain QLabel lays its whole text out anew, shaping
// every glyph again, for each answer it gives: a word-wrapped one tries up to three widths
// for its preferred size, two more for its minimum size, is asked the height for the same
// widths many times over in a layout pass, and every paint lays the text out once more.
// This label shapes each paragraph once, on one line, and keeps where each word ends;
// breaking that into lines for any width is then a walk over the words, with QLabel's rule
// for where a line breaks, and it paints the glyphs it shaped. Its sizes and pixels are
// QLabel's, wrapped or not. Labels with anything this does not cover (rich or selectable
// text, right-to-left or tabbed text, frames, indents, margins, a buddy, a decorated font)
// are measured and painted by QLabel itself.

#include <QGlyphRun>
#include <QLabel>

#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

class ShapedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ShapedLabel(const QString &text, QWidget *parent = nullptr);
    ~ShapedLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // Whether the label measures and paints its text itself (for tests).
    bool measuresItself() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Inputs {
        QString text;
        QFont font;
        bool wrap = false;
        Qt::TextFormat format = Qt::AutoText;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        QSize minimumSize;
        QSize maximumSize;
        Qt::TextInteractionFlags interaction;
        int frameWidth = 0;
        const QWidget *buddy = nullptr;
        const QStyle *style = nullptr;
        bool operator==(const Inputs &) const = default;
    };
    // A stretch of a paragraph between two places where a line may break (a word and the
    // spaces after it), placed where it lies on the paragraph's one line.
    struct Word {
        int from = 0;
        int to = 0;            // after its trailing spaces
        qreal left = 0;        // x where it starts
        qreal right = 0;       // x after its last glyph's advance
        qreal next = 0;        // x after its trailing spaces (right, when it has none)
        qreal overhang = 0;    // how far its last glyph reaches past its advance
        qreal ascent = 0;
        qreal descent = 0;
    };
    struct Paragraph {
        std::unique_ptr<QTextLayout> layout;
        std::vector<Word> words;
        qreal baseline = 0;  // where the words' glyphs stand on the one line
    };
    struct Line {
        const Paragraph *paragraph = nullptr;
        int from = 0;
        int to = 0;
        qreal left = 0;
        qreal width = 0;    // as QLabel measures it
        qreal advance = 0;  // as QLabel aligns it
        qreal top = 0;
        qreal ascent = 0;
        QList<QGlyphRun> runs;  // its glyphs, once it is to be painted
    };
    struct Block {
        qreal width = 0;
        qreal height = 0;
    };

    Inputs currentInputs() const;
    // Forgets what was measured when anything it was measured from has changed.
    void refresh() const;
    void shape() const;
    // The text broken into lines no wider than `width` where words allow (when it wraps).
    Block breakLines(qreal width, std::vector<Line> *lines) const;
    // The text's bounding box laid out at this width, as QLabel measures it.
    QSize textBox(int width) const;
    // QLabel's size for the width w (-1: its preferred width).
    QSize sizeForWidth(int w) const;

    mutable Inputs m_inputs;
    mutable bool m_self = false;
    mutable std::vector<Paragraph> m_paragraphs;
    mutable qreal m_leading = 0;
    mutable std::optional<QSize> m_sizeHint;
    mutable std::optional<QSize> m_minimumSizeHint;
    mutable int m_paintedWidth = -1;
    mutable std::vector<Line> m_paintedLines;
    mutable Block m_paintedBlock;
};
