#include "AppPermissions.h"

#include "text/TextLines.h"

namespace {

qsizetype indentOf(const QString &line) {
    qsizetype n = 0;
    while (n < line.size() && (line[n] == QLatin1Char(' ') || line[n] == QLatin1Char('\t')))
        ++n;
    return n;
}

} // namespace

QList<RuntimePermission> AppPermissions::parse(const QString &dumpsys) {
    QList<RuntimePermission> permissions;
    qsizetype sectionIndent = -1;
    for (const QString &line : TextLines::split(dumpsys)) {
        const QStringView text = TextLines::trimSpacesAndTabs(line);
        if (sectionIndent < 0) {
            if (text == QLatin1String("runtime permissions:"))
                sectionIndent = indentOf(line);
            continue;
        }
        // The section ends at the first line that is not indented deeper than its heading.
        if (text.isEmpty() || indentOf(line) <= sectionIndent)
            break;
        const qsizetype colon = text.indexOf(QLatin1String(": granted="));
        if (colon <= 0)
            continue;
        const QStringView state = text.sliced(colon + 10);
        permissions.append({text.first(colon).toString(), state.startsWith(QLatin1String("true"))});
    }
    return permissions;
}
