#pragma once
// The scrolling, selectable monospaced log used by the job log and the Logs window: a
// tinted rounded box around a read-only text. It follows a growing list of lines by
// appending only what is new, trimming what the owner dropped from the front and
// rewriting a progress line replaced in place, and scrolls to the newest line whenever
// the number of lines changes. Its text area is opaque, painted in the box's own colour,
// so a new line repaints the text alone and not the box and window behind it.

#include "RoundedPanel.h"

#include <QStringList>

class QPlainTextEdit;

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
    // How often the text was rebuilt from all lines rather than appended to.
    int rebuildCount() const { return m_rebuilds; }

protected:
    bool event(QEvent *event) override;

private:
    void rebuild(const Source &source);
    void paintTextOpaque();

    QPlainTextEdit *m_text = nullptr;
    QString m_placeholder;
    bool m_valid = false;
    quint64 m_generation = 0;
    qint64 m_first = 0;           // absolute index of the first line on screen
    qint64 m_count = 0;           // lines on screen (0 while the placeholder shows)
    quint64 m_replacements = 0;
    qsizetype m_lastSize = -1;    // the owner's line count at the last show()
    int m_rebuilds = 0;
};
