#include "LineSplitter.h"

#include <algorithm>
#include <limits>

bool LineSplitter::isBlank(QStringView text) {
    for (QChar c : text) {
        if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space)
            return false;
    }
    return true;
}

QString LineSplitter::cutMark(qsizetype cut) {
    // Written in the log right after the kept start of the line, so it starts with a space.
    //: %1 is how many characters of a too long line were left out
    return QLatin1Char(' ') + tr("[… line cut: %1 more characters]").arg(cut);
}

void LineSplitter::appendToCarry(QStringView piece) {
    if (m_max <= 0 || (m_cut == 0 && m_carry.size() + piece.size() <= m_max)) {
        m_carry.append(piece);
        return;
    }
    // Once a line is cut, all the rest of it is left out.
    qsizetype room = m_cut > 0 ? 0 : std::max<qsizetype>(0, m_max - m_carry.size());
    // Never keep half of a surrogate pair, also when the first half came with an earlier piece.
    if (room > 0 && piece[room - 1].isHighSurrogate())
        --room;
    if (m_cut == 0 && room == 0 && !m_carry.isEmpty() && m_carry.back().isHighSurrogate()) {
        m_carry.chop(1);
        m_cut = 1;
        m_cutHasText = true;
    }
    m_carry.append(piece.first(room));
    m_cut += piece.size() - room;
    // A line is blank when all of it is, the part left out included.
    m_cutHasText = m_cutHasText || !isBlank(piece.sliced(room));
}

std::optional<QString> LineSplitter::takeLine() {
    QString line = std::move(m_carry);
    m_carry = QString();
    const bool blank = !m_cutHasText && isBlank(line);
    if (m_cut > 0)
        line.append(cutMark(m_cut));
    m_cut = 0;
    m_cutHasText = false;
    if (blank)
        return std::nullopt;
    return line;
}

QStringList LineSplitter::feed(const QString &chunk) {
    QStringList lines;
    const QChar *data = chunk.constData();
    const qsizetype n = chunk.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        // Only the carry and the new chunk are looked at; the carry is never rescanned.
        QStringView piece(data + start, i - start);
        if (!m_carry.isEmpty() || m_cut > 0 || (m_max > 0 && piece.size() > m_max)) {
            appendToCarry(piece);
            if (std::optional<QString> line = takeLine())
                lines.append(std::move(*line));
        } else if (!isBlank(piece)) {
            lines.append(piece.toString());
        }
        start = i + 1;
    }
    if (start < n)
        appendToCarry(QStringView(data + start, n - start));
    return lines;
}

std::optional<QString> LineSplitter::flush() {
    return takeLine();
}

std::optional<int> percentValue(QStringView text) {
    const qsizetype percent = text.lastIndexOf(QLatin1Char('%'));
    if (percent < 0)
        return std::nullopt;
    // Walk back by code points: a numeric character outside the basic plane (a
    // mathematical digit) is a surrogate pair, and it must stop the integer reader below
    // rather than be stepped over as two non-numeric halves.
    qsizetype begin = percent;
    while (begin > 0) {
        char32_t c = text[begin - 1].unicode();
        qsizetype width = 1;
        if (QChar::isLowSurrogate(c) && begin > 1 && text[begin - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text[begin - 2], text[begin - 1]);
            width = 2;
        }
        if (!QChar::isNumber(c))
            break;
        begin -= width;
    }
    if (begin == percent)
        return std::nullopt;
    // A decimal percentage ("12.5%", Homebrew's "###### 41.0%") reads as its whole part:
    // the fraction's digits alone would make the bar jump backwards.
    qsizetype end = percent;
    if (begin >= 2 && text[begin - 1] == QLatin1Char('.') && text[begin - 2] >= QLatin1Char('0') &&
        text[begin - 2] <= QLatin1Char('9')) {
        bool asciiFraction = true;
        for (QChar c : text.mid(begin, percent - begin))
            asciiFraction = asciiFraction && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (asciiFraction) {
            end = begin - 1;
            begin = end;
            while (begin > 0 && text[begin - 1] >= QLatin1Char('0') && text[begin - 1] <= QLatin1Char('9'))
                --begin;
        }
    }
    const QStringView digits = text.mid(begin, end - begin);
    qint64 value = 0;
    for (QChar c : digits) {
        // The integer reader takes ASCII digits only; any other numeric character fails it.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 100)
        return std::nullopt;
    return int(value);
}
