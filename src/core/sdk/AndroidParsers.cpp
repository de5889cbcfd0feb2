#include "AndroidParsers.h"

#include "text/TextLines.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

using TextLines::isBlank;
using TextLines::trimBlanks;

// Calls f with each line, without the tabs and spaces around it; blank lines are left out.
template <typename F>
void forEachLine(const QString &text, F f) {
    for (const QString &raw : TextLines::split(text)) {
        const QStringView line = trimBlanks(raw);
        if (!line.isEmpty())
            f(line);
    }
}

// The value after a key that the line is known to start with, trimmed.
QString valueAfter(QStringView line, QLatin1StringView key) {
    return trimBlanks(line.sliced(key.size())).toString();
}

// The leading digits of a platform such as android-34-ext12. The run ends at the first
// character that is not numeric in Unicode's sense; only ASCII digits then make a number,
// so a run of other numerals rejects the platform instead of being cut short.
std::optional<int> apiLevel(QStringView digitsAndRest) {
    qsizetype end = 0;
    while (end < digitsAndRest.size()) {
        char32_t cp = digitsAndRest[end].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(cp) && end + 1 < digitsAndRest.size() &&
            digitsAndRest[end + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(digitsAndRest[end], digitsAndRest[end + 1]);
            width = 2;
        }
        if (!QChar::isNumber(cp))
            break;
        end += width;
    }
    if (end == 0)
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = digitsAndRest[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return int(value);
}

// A preview's code name: an ASCII letter, then ASCII letters and digits ("Baklava",
// "CANARY"). "Android-34" and an empty name are no code names.
bool isCodeName(QStringView name) {
    if (name.isEmpty() || !((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z')))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
    });
}

// A row of the newer listing: no "|", and a first blank-separated field that is a slash
// path under system-images/. It comes back as the semicolon id that avdmanager and the
// installer take, which then has to pass the same four-part test as the older rows. A
// path that holds a semicolon itself is refused, so that the id cannot gain parts the
// listing did not have.
std::optional<QString> newListingPath(QStringView line) {
    if (line.contains(QLatin1Char('|')))
        return std::nullopt;
    qsizetype end = 0;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    const QStringView field = line.first(end);
    if (!field.startsWith(QLatin1StringView("system-images/")) || field.contains(QLatin1Char(';')))
        return std::nullopt;
    QString id = field.toString();
    id.replace(QLatin1Char('/'), QLatin1Char(';'));
    return id;
}

// Either kind of row, as read under "Installed packages" and "Available Packages": a table
// row of the older tools, whose first "|"-separated piece is the semicolon path, or a row
// of the newer listing.
std::optional<QString> packagePath(QStringView line) {
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return newListingPath(line);
    const QStringView path = trimBlanks(line.first(bar));
    if (!path.startsWith(QLatin1StringView("system-images;")))
        return std::nullopt;
    return path.toString();
}

} // namespace

QList<DeviceDef> AndroidParsers::parseDevices(const QString &text) {
    QList<DeviceDef> devices;
    std::optional<QString> id;
    QString name;
    QString oem;
    auto finish = [&] {
        if (id && !id->isEmpty())
            devices.append(DeviceDef{*id, name.isEmpty() ? *id : name, oem});
        id.reset();
        name.clear();
        oem.clear();
    };
    forEachLine(text, [&](QStringView line) {
        if (line.startsWith(QLatin1StringView("id:"))) {
            finish();
            // id: 7 or "pixel_7": the identifier is what the first two quotes enclose.
            const qsizetype open = line.indexOf(QLatin1Char('"'));
            const qsizetype close = open < 0 ? -1 : line.indexOf(QLatin1Char('"'), open + 1);
            if (close > open)
                id = line.sliced(open + 1, close - open - 1).toString();
        } else if (line.startsWith(QLatin1StringView("Name:"))) {
            name = valueAfter(line, QLatin1StringView("Name:"));
        } else if (line.startsWith(QLatin1StringView("OEM"))) {
            // The listing writes "OEM : Google", with a space before the colon.
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                oem = trimBlanks(line.sliced(colon + 1)).toString();
        }
    });
    finish();
    return devices;
}

QList<AVDInfo> AndroidParsers::parseAVDs(const QString &text) {
    QList<AVDInfo> avds;
    std::optional<QString> name;
    AVDInfo current;
    auto finish = [&] {
        if (name) {
            current.name = *name;
            avds.append(current);
        }
        name.reset();
        current = AVDInfo{};
    };
    forEachLine(text, [&](QStringView line) {
        if (line.startsWith(QLatin1StringView("---"))) {
            finish();
        } else if (line.startsWith(QLatin1StringView("Name:"))) {
            finish();
            name = valueAfter(line, QLatin1StringView("Name:"));
        } else if (line.startsWith(QLatin1StringView("Path:"))) {
            current.path = valueAfter(line, QLatin1StringView("Path:"));
        } else if (line.startsWith(QLatin1StringView("Based on:"))) {
            current.basedOn = valueAfter(line, QLatin1StringView("Based on:"));
        } else if (line.startsWith(QLatin1StringView("Error:"))) {
            current.error = valueAfter(line, QLatin1StringView("Error:"));
        }
    });
    finish();
    return avds;
}

QList<SystemImage> AndroidParsers::parseImages(const QString &text) {
    // The command line tools of 2026 hand --list over to a newer tool, whose listing has
    // "Available packages" with a small p and rows of blank-separated columns that start
    // with a slash path. The table rows of the older tools are read under their own
    // headings only, so an older listing reads exactly as it always did.
    enum class Section { Start, Installed, Available, AvailableNew, Updates };
    Section section = Section::Start;
    QMap<QString, SystemImage> images;

    forEachLine(text, [&](QStringView line) {
        if (line.startsWith(QLatin1StringView("Installed packages"))) {
            section = Section::Installed;
            return;
        }
        if (line.startsWith(QLatin1StringView("Available Packages"))) {
            section = Section::Available;
            return;
        }
        if (line.startsWith(QLatin1StringView("Available packages"))) {
            section = Section::AvailableNew;
            return;
        }
        if (line.startsWith(QLatin1StringView("Available Updates"))) {
            section = Section::Updates;
            return;
        }
        if (section == Section::Start || section == Section::Updates)
            return;
        const std::optional<QString> id = section == Section::AvailableNew ? newListingPath(line) : packagePath(line);
        if (!id)
            return;
        const QList<QStringView> parts = QStringView(*id).split(QLatin1Char(';'));
        if (parts.size() != 4)
            return;
        const QStringView platform = parts[1];
        const QStringView tag = parts[2];
        const QStringView abi = parts[3];
        if (abi != QLatin1StringView("arm64-v8a"))
            return;
        if (tag != QLatin1StringView("google_apis") && tag != QLatin1StringView("google_apis_playstore"))
            return;
        const QLatin1StringView prefix("android-");
        if (!platform.startsWith(prefix))
            return;
        const QStringView level = platform.sliced(prefix.size());
        std::optional<int> api = apiLevel(level);
        // A preview platform is named by its code name ("android-Baklava"); it has no
        // level of its own until it is released, and is kept as level 0.
        if (!api && isCodeName(level))
            api = 0;
        if (!api)
            return;

        const bool installed = section == Section::Installed;
        auto it = images.find(*id);
        if (it == images.end())
            images.insert(*id, SystemImage{*id, *api, tag.toString(), installed});
        else if (installed)
            it->installed = true;
    });

    // Every level the listing has for this processor: advice such as "needs Android 16"
    // must be one the user can follow. Previews come first (they are the newest), then
    // the levels from the newest down. Ties (an extension image beside the plain one)
    // keep the package path order.
    QList<SystemImage> offered = images.values();
    std::stable_sort(offered.begin(), offered.end(), [](const SystemImage &a, const SystemImage &b) {
        if (a.isPreview() != b.isPreview())
            return a.isPreview();
        if (a.api != b.api)
            return a.api > b.api;
        return a.variant < b.variant;
    });
    return offered;
}

QList<AndroidParsers::LicenseBlock> AndroidParsers::parseLicenses(const QString &text) {
    // The answers are not echoed through a pipe, so a licence's heading follows the
    // previous question on the same line: "Accept? (y/N): 2/7: License android-sdk-license:".
    static const QRegularExpression heading(
        QStringLiteral("(?:^|\\s)(?:\\d+/\\d+:\\s+)?License ([A-Za-z0-9._-]+):\\s*$"));
    static const QRegularExpression dashes(QStringLiteral("^\\s*-{3,}\\s*$"));
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    QList<LicenseBlock> blocks;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch m = heading.match(lines[i]);
        if (!m.hasMatch() || !dashes.match(lines[i + 1]).hasMatch())
            continue;
        qsizetype end = i + 2;
        while (end < lines.size() && !dashes.match(lines[end]).hasMatch())
            ++end;
        if (end == lines.size())
            break;  // a licence cut off before its closing line is not shown half
        QString body = lines.mid(i + 2, end - i - 2).join(QLatin1Char('\n')).trimmed();
        LicenseBlock block{m.captured(1), std::move(body)};
        // sdkmanager asks again about a licence it already printed when an install needs it.
        if (!blocks.contains(block))
            blocks.append(std::move(block));
        i = end;
    }
    return blocks;
}
