#pragma once
// What is left of a process group: its members that have not ended. A member that has
// ended but was not reaped yet (a zombie waiting for its new parent) does not count.

#include <QDir>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

namespace ProcessProbe {

inline QList<qint64> livingMembers(pid_t group) {
    QList<qint64> members;
#if defined(__linux__)
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[0] != "X" && fields[2].toLongLong() == group)
            members.append(pid);
    }
#else
    if (::kill(-group, 0) == 0)
        members.append(group);
#endif
    return members;
}

} // namespace ProcessProbe
