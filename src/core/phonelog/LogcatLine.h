#pragma once
// One line of `adb logcat -v threadtime`, split into its fields, and the parser that keeps
// what a line means across lines: which log buffer the entries come from (the dividers
// logcat prints with -D) and the header a continuation line belongs to.

#include <QString>
#include <QStringView>

#include <optional>

struct LogEntry {
    enum class Kind : quint8 {
        Entry,         // a whole threadtime line
        Continuation,  // a line without a header after an entry: it carries that entry's fields
        Unparsed,      // anything else (adb's own words, a cut line): kept whole as the message
    };

    QString line;  // the line as it came; the fields are slices of it
    qint32 pid = -1;
    qint32 tid = -1;
    char level = '?';  // V D I W E F A, '?' for an unparsed line
    bool crash = false;  // from the crash buffer
    Kind kind = Kind::Unparsed;
    // Slices of line (Continuation: the tag is the entry's, kept apart).
    qint32 tagStart = 0;
    qint32 tagLength = 0;
    qint32 messageStart = 0;
    QString continuedTag;  // Continuation only

    QStringView time() const {
        return kind == Kind::Entry ? QStringView(line).first(18) : QStringView();
    }
    QStringView tag() const {
        return kind == Kind::Continuation ? QStringView(continuedTag) : QStringView(line).sliced(tagStart, tagLength);
    }
    QStringView message() const { return QStringView(line).sliced(messageStart); }

    bool operator==(const LogEntry &) const = default;
};

// 0 (verbose) to 5 (fatal, and assert); -1 for a letter that is no level.
int levelRank(char level);

class LogcatParser {
public:
    // The entry for one line without its line end; nothing for a buffer divider
    // ("--------- beginning of crash", "--------- switch to main"), which only changes
    // the buffer the next entries count as coming from.
    std::optional<LogEntry> parse(QString line);
    // The buffer the last divider named ("main", "system", "crash"), empty before any.
    const QString &buffer() const { return m_buffer; }

    // A whole threadtime line, or nothing.
    static std::optional<LogEntry> parseHeader(QString line);

private:
    QString m_buffer;
    // The fields of the last whole entry, for the lines that continue it.
    struct Header {
        qint32 pid;
        qint32 tid;
        char level;
        QString tag;
    };
    std::optional<Header> m_last;
};

// The pid and process name of ActivityManager's "Start proc 4321:com.example.app/u0a123 for
// activity ..." message, or nothing.
struct ProcessStart {
    qint32 pid = -1;
    QString process;
};
std::optional<ProcessStart> processStart(const LogEntry &entry);
