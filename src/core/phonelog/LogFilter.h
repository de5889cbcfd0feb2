#pragma once
// What the phone log shows: one app's processes (by the pids its package had), a lowest
// level, a tag and a text. Filters are matched here, in the application; none of their
// text ever reaches adb or a shell.

#include "LogcatLine.h"
#include "Result.h"

#include <QSet>
#include <QString>

struct LogFilter {
    QString package{};    // empty: every app
    int minimumRank = 0;  // levelRank() of the lowest level shown
    QString tag{};        // part of the tag, any case; empty: every tag
    QString text{};       // part of the message or tag, any case; empty: any text

    bool isEmpty() const { return package.isEmpty() && minimumRank == 0 && tag.isEmpty() && text.isEmpty(); }
    // pids: every process the package has had while the log was read.
    bool matches(const LogEntry &entry, const QSet<qint32> &pids) const;
    bool operator==(const LogFilter &) const = default;
};

// Java package syntax as Android requires it: two or more parts joined by dots, each a
// letter followed by letters, digits or underscores ("com.example.app").
bool isPackageName(QStringView text);
// Success, or the sentence that says why the text is refused as a package name.
Result<> checkPackageName(const QString &text);
