#pragma once
// Turns a stream of text chunks into complete, non-blank lines. A carriage return ends a
// line like a line feed, so a progress bar that redraws itself yields one line per redraw.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

class LineSplitter {
public:
    // The longest line the logs keep, in UTF-16 code units: a longer one keeps its start
    // and ends with a mark that says how much was cut, so output without line breaks
    // cannot grow one line without bound.
    static constexpr qsizetype kLogLineLimit = 64 * 1024;

    LineSplitter() = default;  // lines of any length
    explicit LineSplitter(qsizetype maxLineLength) : m_max(maxLineLength) {}

    QStringList feed(const QString &chunk);
    std::optional<QString> flush();
    const QString &carry() const { return m_carry; }

    // Empty, or made only of tabs and Unicode space separators.
    static bool isBlank(QStringView text);

    // What ends a line that was cut: the number of code units left out.
    static QString cutMark(qsizetype cut);

private:
    Q_DECLARE_TR_FUNCTIONS(LineSplitter)
    void appendToCarry(QStringView piece);
    std::optional<QString> takeLine();  // nothing for a blank line

    QString m_carry;
    qsizetype m_max = 0;  // 0: no limit
    qsizetype m_cut = 0;  // code units of the current line left out
    bool m_cutHasText = false;  // what was left out is not all blank
};

// The percentage written directly in front of the last "%" of a text, 0 to 100.
std::optional<int> percentValue(QStringView text);
