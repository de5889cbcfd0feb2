#include "LogcatLine.h"

#include <limits>

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// "12-19 18:09:44.123": month-day, hours:minutes:seconds.milliseconds.
bool isThreadtimeStamp(QStringView s) {
    if (s.size() < 18)
        return false;
    static constexpr char kShape[] = "00-00 00:00:00.000";
    for (int i = 0; i < 18; ++i) {
        const char want = kShape[i];
        if (want == '0' ? !isDigit(s[i]) : s[i] != QLatin1Char(want))
            return false;
    }
    return true;
}

qsizetype skipSpaces(QStringView s, qsizetype i) {
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    return i;
}

// A decimal number at i; i moves past it. Nothing when there is no digit there.
std::optional<qint32> readNumber(QStringView s, qsizetype &i) {
    const qsizetype from = i;
    qint64 value = 0;
    while (i < s.size() && isDigit(s[i]) && i - from < 10) {
        value = value * 10 + (s[i].unicode() - '0');
        ++i;
    }
    if (i == from || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

} // namespace

int levelRank(char level) {
    switch (level) {
    case 'V': return 0;
    case 'D': return 1;
    case 'I': return 2;
    case 'W': return 3;
    case 'E': return 4;
    case 'F':
    case 'A': return 5;
    default: return -1;
    }
}

std::optional<LogEntry> LogcatParser::parseHeader(QString line) {
    const QStringView s(line);
    if (!isThreadtimeStamp(s))
        return std::nullopt;
    qsizetype i = skipSpaces(s, 18);
    if (i == 18)
        return std::nullopt;
    const std::optional<qint32> pid = readNumber(s, i);
    const qsizetype afterPid = i;
    i = skipSpaces(s, i);
    if (!pid || i == afterPid)
        return std::nullopt;
    const std::optional<qint32> tid = readNumber(s, i);
    if (!tid || i + 2 >= s.size() || s[i] != QLatin1Char(' ') || s[i + 2] != QLatin1Char(' '))
        return std::nullopt;
    const char level = char(s[i + 1].toLatin1());
    if (levelRank(level) < 0)
        return std::nullopt;
    const qsizetype tagStart = i + 3;
    // The tag is padded to eight characters before its colon ("zukgit1 : text"); a tag
    // may hold a colon itself, so the first ": " ends it. An empty message leaves
    // the line ending in ":".
    qsizetype colon = s.indexOf(QLatin1String(": "), tagStart);
    qsizetype messageStart = colon + 2;
    if (colon < 0) {
        if (!s.endsWith(QLatin1Char(':')))
            return std::nullopt;
        colon = s.size() - 1;
        messageStart = s.size();
    }
    qsizetype tagEnd = colon;
    while (tagEnd > tagStart && s[tagEnd - 1] == QLatin1Char(' '))
        --tagEnd;
    LogEntry e;
    e.pid = *pid;
    e.tid = *tid;
    e.level = level;
    e.kind = LogEntry::Kind::Entry;
    e.tagStart = qint32(tagStart);
    e.tagLength = qint32(tagEnd - tagStart);
    e.messageStart = qint32(messageStart);
    e.line = std::move(line);
    return e;
}

std::optional<LogEntry> LogcatParser::parse(QString line) {
    static const QLatin1String kDivider("--------- ");
    if (line.startsWith(kDivider)) {
        const QStringView rest = QStringView(line).sliced(kDivider.size());
        for (QLatin1String lead : {QLatin1String("beginning of "), QLatin1String("switch to ")}) {
            if (rest.startsWith(lead)) {
                m_buffer = rest.sliced(lead.size()).trimmed().toString();
                m_last.reset();
                return std::nullopt;
            }
        }
    }
    const bool crash = m_buffer == QLatin1String("crash");
    if (std::optional<LogEntry> e = parseHeader(line)) {
        e->crash = crash;
        m_last = Header{e->pid, e->tid, e->level, e->tag().toString()};
        return e;
    }
    LogEntry e;
    e.line = std::move(line);
    e.crash = crash;
    // A line that starts with white space right after an entry continues it (a stack
    // frame printed without a header of its own); it keeps that entry's fields so that
    // the filters keep the two together.
    if (m_last && !e.line.isEmpty() && e.line.at(0).isSpace()) {
        e.kind = LogEntry::Kind::Continuation;
        e.pid = m_last->pid;
        e.tid = m_last->tid;
        e.level = m_last->level;
        e.continuedTag = m_last->tag;
        return e;
    }
    m_last.reset();
    return e;
}

std::optional<ProcessStart> processStart(const LogEntry &entry) {
    if (entry.kind != LogEntry::Kind::Entry || entry.tag() != QLatin1String("ActivityManager"))
        return std::nullopt;
    static const QLatin1String kLead("Start proc ");
    const QStringView m = entry.message();
    if (!m.startsWith(kLead))
        return std::nullopt;
    qsizetype i = kLead.size();
    const std::optional<qint32> pid = readNumber(m, i);
    if (!pid || i >= m.size() || m[i] != QLatin1Char(':'))
        return std::nullopt;
    const qsizetype from = i + 1;
    qsizetype end = from;
    while (end < m.size() && m[end] != QLatin1Char('/') && m[end] != QLatin1Char(' '))
        ++end;
    if (end == from)
        return std::nullopt;
    return ProcessStart{*pid, m.sliced(from, end - from).toString()};
}
