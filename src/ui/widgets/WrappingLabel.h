#pragma once
// A word-wrapped label that answers its sizes with fewer text layouts than QLabel, and
// always the same answers as QLabel. Each answer of a plain QLabel lays the whole text out
// anew: its preferred size alone tries up to three widths, its minimum size two more, and
// a layout pass asks the height for the same widths many times over. This one lays the
// text out once on a single line (QLabel's own one-line measure); at any width at least
// that wide the text is that same line, so those answers need no layout at all, and the
// last few other answers are kept while nothing they are measured from changes. Painting
// is QLabel's. Labels with anything the shortcut does not cover (rich or selectable text,
// frames, indents, margins, a buddy) are measured by QLabel itself.

#include <QLabel>

#include <array>
#include <optional>

class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // Whether the sizes come from the shortcut (for tests).
    bool measuresItself() const;

private:
    struct Inputs {
        QString text;
        QFont font;
        bool wrap = false;
        Qt::TextFormat format = Qt::AutoText;
        Qt::Alignment alignment;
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
    struct Entry {
        int width = -1;
        int height = 0;
    };

    Inputs currentInputs() const;
    // Forgets what was measured when anything it was measured from has changed.
    void refresh() const;
    // The text's bounding box laid out at this width, as QLabel measures it.
    QSize textBox(int width) const;
    // QLabel's size for the width w (-1: its preferred width).
    QSize sizeForWidth(int w) const;

    static constexpr int kEntries = 4;
    mutable Inputs m_inputs;
    mutable bool m_self = false;
    mutable std::optional<QSize> m_oneLine;
    mutable std::array<Entry, kEntries> m_entries{};
    mutable int m_next = 0;
    mutable std::optional<QSize> m_sizeHint;
    mutable std::optional<QSize> m_minimumSizeHint;
};
