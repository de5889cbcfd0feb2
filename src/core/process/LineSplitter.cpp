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
    return QStringLiteral(" [\u2026 line cut: %1 more characters]").arg(cut);
}

void LineSplitter::appendToCarry(QStringView piece) {
    if (m_max <= 0 || m_carry.size() + piece.size() <= m_max) {
        m_carry.append(piece);
        return;
    }
    qsizetype room = std::max<qsizetype>(0, m_max - m_carry.size());
    // Never keep half of a surrogate pair.
    if (room > 0 && piece[room - 1].isHighSurrogate())
        --room;
    m_carry.append(piece.first(room));
    m_cut += piece.size() - room;
}

QString LineSplitter::takeLine() {
    QString line = std::move(m_carry);
    m_carry = QString();
    if (m_cut > 0) {
        line.append(cutMark(m_cut));
        m_cut = 0;
    }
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
            const bool cut = m_cut > 0;
            QString line = takeLine();
            if (cut || !isBlank(line))
                lines.append(std::move(line));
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
    const bool cut = m_cut > 0;
    QString taken = takeLine();
    if (!cut && isBlank(taken))
        return std::nullopt;
    return taken;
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
    const QStringView digits = text.mid(begin, percent - begin);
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
