#pragma once
// Turns a stream of text chunks into complete, non-blank lines. A carriage return ends a
// line like a line feed, so a progress bar that redraws itself yields one line per redraw.

#include <QString>
#include <QStringList>

#include <optional>

class LineSplitter {
public:
    QStringList feed(const QString &chunk);
    std::optional<QString> flush();
    const QString &carry() const { return m_carry; }

    // Empty, or made only of tabs and Unicode space separators.
    static bool isBlank(QStringView text);

private:
    QString m_carry;
};

// The percentage written directly in front of the last "%" of a text, 0 to 100.
std::optional<int> percentValue(QStringView text);
