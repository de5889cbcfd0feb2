#include "LogBox.h"

#include "Style.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

LogBox::LogBox(QWidget *parent) : RoundedPanel(Tint::Ink6, 6, parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("logText"));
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

void LogBox::show(const Source &source) {
    const QStringList &lines = source.lines;
    const qsizetype size = lines.size();
    const bool countChanged = size != m_lastSize;
    const bool newLog = !m_valid || source.generation != m_generation;
    m_lastSize = size;

    const qint64 drop = source.dropped - m_first;
    // What is on screen must still be a prefix (after trimming) of the owner's lines;
    // anything else is a new log or a jump we cannot follow piecewise.
    const bool follow = !newLog && size > 0 && m_count > 0 && drop >= 0 && drop < m_count &&
                        m_count - drop <= size;
    if (!follow) {
        rebuild(source);
        if (countChanged || newLog)
            scrollToEnd();
        return;
    }

    QTextCursor cursor(m_text->document());
    cursor.beginEditBlock();
    if (drop > 0) {
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(drop));
        cursor.removeSelectedText();
        m_first = source.dropped;
        m_count -= drop;
    }
    // Only the last line is ever rewritten in place; it may be the last one on screen.
    if (source.replacements != m_replacements) {
        const QString &current = lines.at(m_count - 1);
        QTextBlock last = m_text->document()->lastBlock();
        if (last.text() != current) {
            cursor.setPosition(last.position());
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(current);
        }
        m_replacements = source.replacements;
    }
    if (size > m_count) {
        QString tail;
        for (qsizetype i = m_count; i < size; ++i) {
            tail += QLatin1Char('\n');
            tail += lines.at(i);
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(tail);
        m_count = size;
    }
    cursor.endEditBlock();
    if (countChanged)
        scrollToEnd();
}

void LogBox::rebuild(const Source &source) {
    ++m_rebuilds;
    m_valid = true;
    m_generation = source.generation;
    m_first = source.dropped;
    m_replacements = source.replacements;
    if (source.lines.isEmpty()) {
        m_count = 0;
        m_text->setPlainText(m_placeholder);
    } else {
        m_count = source.lines.size();
        m_text->setPlainText(source.lines.join(QLatin1Char('\n')));
    }
}

void LogBox::scrollToEnd() {
    QScrollBar *bar = m_text->verticalScrollBar();
    bar->setValue(bar->maximum());
}
