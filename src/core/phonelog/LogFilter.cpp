#include "LogFilter.h"

#include <QCoreApplication>

namespace {
bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
} // namespace

bool LogFilter::matches(const LogEntry &entry, const QSet<qint32> &pids) const {
    if (!package.isEmpty()) {
        if (entry.pid < 0)
            return false;
        // The line that starts one of the app's processes belongs to it, though the
        // system printed it, so a restart shows in the app's log.
        if (!pids.contains(entry.pid)) {
            const std::optional<ProcessStart> start = processStart(entry);
            if (!start || start->pid < 0 || !pids.contains(start->pid))
                return false;
        }
    }
    const int rank = levelRank(entry.level);
    if (minimumRank > 0 && rank >= 0 && rank < minimumRank)
        return false;
    if (!tag.isEmpty() && !entry.tag().contains(tag, Qt::CaseInsensitive))
        return false;
    if (!text.isEmpty() && !entry.message().contains(text, Qt::CaseInsensitive) &&
        !entry.tag().contains(text, Qt::CaseInsensitive))
        return false;
    return true;
}

bool isPackageName(QStringView text) {
    // Android allows at most 255 characters in a package name.
    if (text.isEmpty() || text.size() > 255)
        return false;
    int parts = 0;
    bool atPartStart = true;
    for (QChar c : text) {
        if (atPartStart) {
            if (!isAsciiLetter(c))
                return false;
            atPartStart = false;
            ++parts;
        } else if (c == QLatin1Char('.')) {
            atPartStart = true;
        } else if (!isAsciiLetter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('_')) {
            return false;
        }
    }
    return !atPartStart && parts >= 2;
}

Result<> checkPackageName(const QString &text) {
    if (isPackageName(text))
        return Result<>::success();
    return Result<>::failure(
        QCoreApplication::translate("LogFilter", "“%1” is not a package name. A package name is written like com.example.app.")
            .arg(text.left(80)));
}
