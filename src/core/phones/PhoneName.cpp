#include "PhoneName.h"

#include <QCoreApplication>

namespace PhoneName {

bool isValid(const QString &name) {
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'.' || u == u'_' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

QString refusedMessage(const QString &name) {
    return QCoreApplication::translate(
               "PhoneName", "The phone name \u201c%1\u201d can use only letters, digits, full stops, underscores and hyphens.")
        .arg(name);
}

} // namespace PhoneName
