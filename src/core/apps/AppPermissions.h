#pragma once
// Reads the runtime permissions of one app from `dumpsys package <package>`: the lines of
// its "runtime permissions:" section, each "<name>: granted=true|false, flags=[ ... ]".

#include <QList>
#include <QString>

struct RuntimePermission {
    QString name;
    bool granted = false;
    bool operator==(const RuntimePermission &) const = default;
};

namespace AppPermissions {

// The permissions of the first user's section (user 0 comes first), in the order listed.
// Nothing when the text has no such section.
QList<RuntimePermission> parse(const QString &dumpsys);

} // namespace AppPermissions
