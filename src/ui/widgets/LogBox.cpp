#include "LogBox.h"
#include "ObjectNames.h"

#include "Style.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

LogBox::LogBox(QWidget *parent) : RoundedPanel(Tint::Ink6, 6, parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(ObjectNames::logText);
    Style::makeLogText(m_text);
    m_text->viewport()->setAutoFillBackground(true);
    paintTextOpaque();
    layout->addWidget(m_text);
}

bool LogBox::event(QEvent *event) {
    const bool handled = RoundedPanel::event(event);
    // The colour under the box is known once it is in its window, and changes with the
    // palette (light and dark).
    if (event->type() == QEvent::Show || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ParentChange)
        paintTextOpaque();
    return handled;
}

void LogBox::paintTextOpaque() {
    const QColor colour = paintedColor();
    if (m_text->palette().color(QPalette::Base) == colour)
        return;
    QPalette p = m_text->palette();
    p.setColor(QPalette::Base, colour);
    m_text->setPalette(p);
}

namespace {
// Lines set into the text at one show at most: laying out a line costs about 10-20 µs,
// so a flood that replaced every line between two shows is caught up over a few shows
// instead of holding one turn for 50 ms.
constexpr qint64 kLinesPerShow = 600;
} // namespace

void LogBox::clearText(const QString &text) {
    m_text->setPlainText(text);
    m_count = 0;
}

// Appends the owner's lines [from, to) (absolute indexes) after what is shown.
void LogBox::appendLines(QTextCursor &cursor, const QStringList &lines, qint64 start, qint64 from, qint64 to) {
    if (from >= to)
        return;
    QString text;
    for (qint64 i = from; i < to; ++i) {
        if (m_count > 0 || i > from)
            text += QLatin1Char('\n');
        text += lines.at(i - start);
    }
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (m_count == 0)
        m_first = from;
    m_count += to - from;
}

// Inserts the owner's lines [from, m_first) in front of what is shown.
void LogBox::prependLines(QTextCursor &cursor, const QStringList &lines, qint64 start, qint64 from) {
    QString text;
    for (qint64 i = from; i < m_first; ++i) {
        text += lines.at(i - start);
        text += QLatin1Char('\n');
    }
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(text);
    m_count += m_first - from;
    m_first = from;
}

void LogBox::removeFront(QTextCursor &cursor, qint64 n) {
    if (n <= 0)
        return;
    if (n >= m_count) {
        clearText(QString());
        return;
    }
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(n));
    cursor.removeSelectedText();
    m_first += n;
    m_count -= n;
}

void LogBox::show(const Source &source) {
    const QStringList &lines = source.lines;
    const qint64 start = source.dropped;  // the owner's first line, counted from its log's start
    const qint64 end = start + lines.size();
    m_shownStart = start;
    const bool newLog = !m_valid || source.generation != m_generation;
    const bool countChanged = lines.size() != m_lastSize || newLog;
    m_lastSize = lines.size();
    if (newLog) {
        ++m_rebuilds;
        m_valid = true;
        m_generation = source.generation;
        m_replacements = source.replacements;
        m_placeholderShown = false;
        m_first = start;
        clearText(QString());
    }
    if (lines.isEmpty()) {
        if (!m_placeholderShown)
            clearText(m_placeholder);
        m_placeholderShown = true;
        m_first = start;
        return;
    }
    if (m_placeholderShown) {
        clearText(QString());
        m_placeholderShown = false;
    }

    QTextCursor cursor(m_text->document());
    cursor.beginEditBlock();
    // What the owner trimmed from the front goes, by whole blocks.
    removeFront(cursor, qMin(start - m_first, m_count));
    // Only the owner's last line is ever rewritten in place; it may be the last one shown.
    if (source.replacements != m_replacements && m_count > 0) {
        const qint64 last = m_first + m_count - 1;
        QTextBlock block = m_text->document()->lastBlock();
        if (last >= start && last < end && block.text() != lines.at(last - start)) {
            cursor.setPosition(block.position());
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(lines.at(last - start));
        }
    }
    m_replacements = source.replacements;
    // New lines; when more came than one show sets, the newest are shown at once and the
    // ones before them follow at the next shows.
    qint64 budget = kLinesPerShow;
    const qint64 shownEnd = m_first + m_count;
    if (m_count == 0 || end - shownEnd > budget) {
        if (m_count > 0)
            clearText(QString());
        const qint64 from = qMax(start, end - budget);
        appendLines(cursor, lines, start, from, end);
        budget -= end - from;
    } else {
        appendLines(cursor, lines, start, shownEnd, end);
        budget -= end - shownEnd;
    }
    QScrollBar *bar = m_text->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    const int valueBefore = bar->value();
    qint64 prepended = 0;
    if (budget > 0 && m_first > start) {
        const qint64 from = qMax(start, m_first - budget);
        prepended = m_first - from;
        prependLines(cursor, lines, start, from);
    }
    cursor.endEditBlock();
    if (countChanged || atEnd)
        scrollToEnd();
    else if (prepended > 0)
        bar->setValue(valueBefore + int(prepended));  // the lines read stay in place
    if (m_first > start)
        Q_EMIT needsMore();
}

void LogBox::scrollToEnd() {
    QScrollBar *bar = m_text->verticalScrollBar();
    bar->setValue(bar->maximum());
}
