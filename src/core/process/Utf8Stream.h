#pragma once
// Decodes one stream of UTF-8 that arrives in pieces: a character whose bytes are split
// across two reads is held back until its last byte arrives, so it is decoded whole.
// Invalid bytes become replacement characters, as a decode of the whole stream would give.

#include <QByteArray>
#include <QString>

class Utf8Stream {
public:
    // The bytes to decode now (what was held back, then the new bytes up to the last
    // complete character); the unfinished rest is kept for the next call.
    QByteArray take(QByteArrayView bytes) {
        QByteArray joined = std::move(m_carry);
        m_carry = QByteArray();
        joined.append(bytes);
        const qsizetype cut = completePrefixLength(joined);
        m_carry = joined.sliced(cut);
        joined.truncate(cut);
        return joined;
    }
    // Like take(), without copying when nothing is held back.
    QString decode(QByteArrayView bytes) {
        if (m_carry.isEmpty()) {
            const qsizetype cut = completePrefixLength(bytes);
            m_carry = bytes.sliced(cut).toByteArray();
            return QString::fromUtf8(bytes.first(cut));
        }
        return QString::fromUtf8(take(bytes));
    }
    bool holdsBack() const { return !m_carry.isEmpty(); }
    // The bytes held back now.
    QByteArrayView held() const { return m_carry; }
    // Ends the stream: bytes of a character that never finished.
    QString finish() {
        const QString rest = QString::fromUtf8(m_carry);
        m_carry.clear();
        return rest;
    }

    // The length of the longest prefix that does not end inside a UTF-8 sequence.
    static qsizetype completePrefixLength(QByteArrayView bytes) {
        const qsizetype n = bytes.size();
        qsizetype lead = n - 1;
        int continuation = 0;
        while (lead >= 0 && continuation < 3 && (uchar(bytes[lead]) & 0xC0) == 0x80) {
            --lead;
            ++continuation;
        }
        if (lead < 0)
            return n;
        const uchar c = uchar(bytes[lead]);
        const int expected = c < 0x80                ? 1
                             : (c & 0xE0) == 0xC0 ? 2
                             : (c & 0xF0) == 0xE0 ? 3
                             : (c & 0xF8) == 0xF0 ? 4
                                                  : 1;
        return lead + expected > n ? lead : n;
    }

private:
    QByteArray m_carry;
};
