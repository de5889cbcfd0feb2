#pragma once
// The scrolling, selectable monospaced log used by the job log and the Logs window: a
// tinted rounded box around a read-only text. It follows a growing list of lines by
// appending only what is new, trimming what the owner dropped from the front and
// rewriting a progress line replaced in place, and scrolls to the newest line whenever
// the number of lines changes. One show() sets a bounded number of lines: after a flood
// the newest come first and the earlier ones follow at the next shows (needsMore()). Its text area is opaque, painted in the box's own colour,
// so a new line repaints the text alone and not the box and window behind it.

#include "RoundedPanel.h"

#include <QStringList>

class QPlainTextEdit;
class QTextCursor;

class LogBox : public RoundedPanel {
    Q_OBJECT
public:
    explicit LogBox(QWidget *parent = nullptr);

    // The owner's log: its lines, the generation (a new one means a new log), how many
    // lines it has trimmed from the front in this generation, and how many times it has
    // rewritten its last line in place.
    struct Source {
        const QStringList &lines;
        quint64 generation = 0;
        qint64 dropped = 0;
        quint64 replacements = 0;
    };
    void show(const Source &source);
    // The text shown while the log has no lines.
    void setPlaceholder(const QString &text) { m_placeholder = text; }
    // Forgets what is shown, so the next show() rebuilds the text (the owner changed).
    void reset() { m_valid = false; }

    QPlainTextEdit *textView() const { return m_text; }
    // Brings the newest line into view, as after a change of the line count.
    void scrollToEnd();
    // Whether the text holds every line of the owner's log as last shown.
    bool isComplete() const { return m_valid && (m_placeholderShown || m_first == m_shownStart); }

Q_SIGNALS:
    // A flood outran one show: the newest lines are in, and the next show() adds the ones
    // before them.
    void needsMore();

protected:
    bool event(QEvent *event) override;

private:
    friend class ViewProbe;
    // How often the text was started anew for a new log rather than appended to.
    int rebuildCount() const { return m_rebuilds; }
    void paintTextOpaque();
    void clearText(const QString &text);
    void appendLines(QTextCursor &cursor, const QStringList &lines, qint64 start, qint64 from, qint64 to);
    void prependLines(QTextCursor &cursor, const QStringList &lines, qint64 start, qint64 from);
    void removeFront(QTextCursor &cursor, qint64 n);

    QPlainTextEdit *m_text = nullptr;
    QString m_placeholder;
    bool m_valid = false;
    quint64 m_generation = 0;
    qint64 m_first = 0;           // absolute index of the first line on screen
    qint64 m_count = 0;           // lines on screen (0 while the placeholder shows)
    qint64 m_shownStart = 0;      // the owner's first line at the last show()
    bool m_placeholderShown = false;
    quint64 m_replacements = 0;
    qsizetype m_lastSize = -1;    // the owner's line count at the last show()
    int m_rebuilds = 0;
};
