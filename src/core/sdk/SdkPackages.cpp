#include "SdkPackages.h"

#include "text/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kSdkLicense = QStringLiteral("android-sdk-license");
const QString kArmLicense = QStringLiteral("android-sdk-arm-dbt-license");
const QString kPreviewLicense = QStringLiteral("android-sdk-preview-license");

// A package.xml names its package as <localPackage path="...">; a few kilobytes hold it.
bool packageXmlNames(const QString &folder, const QString &packagePath) {
    QFile file(folder + QStringLiteral("/package.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64 * 1024);
    return head.contains(QByteArray("path=\"") + packagePath.toUtf8() + '"');
}

bool holdsPackageFiles(const QString &folder) {
    return QFileInfo(folder + QStringLiteral("/package.xml")).isFile() ||
           QFileInfo(folder + QStringLiteral("/source.properties")).isFile();
}

// "android-Baklava" is a preview platform; "android-35" and "android-34-ext12" are not.
bool isPreviewPlatform(const QStringList &parts) {
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1String("android-")) && part.size() > 8 && !part[8].isDigit())
            return true;
    }
    return false;
}

} // namespace

bool SdkPackages::isInstalled(const QString &sdk, const QString &packagePath) {
    if (packagePath.isEmpty() || packagePath.contains(QLatin1String("..")))
        return false;
    const QString folder = sdk + QLatin1Char('/') + QString(packagePath).replace(QLatin1Char(';'), QLatin1Char('/'));
    if (holdsPackageFiles(folder))
        return true;
    const QFileInfo own(folder);
    const QStringList siblings =
        QDir(own.absolutePath()).entryList({own.fileName() + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : siblings) {
        if (packageXmlNames(own.absolutePath() + QLatin1Char('/') + name, packagePath))
            return true;
    }
    return false;
}

QStringList SdkPackages::missing(const QString &sdk, const QStringList &packagePaths) {
    QStringList out;
    for (const QString &path : packagePaths) {
        if (!isInstalled(sdk, path))
            out << path;
    }
    return out;
}

QStringList SdkPackages::licensesNeeded(const QString &packagePath) {
    const QStringList parts = packagePath.split(QLatin1Char(';'));
    QStringList licenses{kSdkLicense};
    if (parts.first() == QLatin1String("system-images") && parts.last() == QLatin1String("arm64-v8a"))
        licenses << kArmLicense;
    if (isPreviewPlatform(parts))
        licenses << kPreviewLicense;
    return licenses;
}

QStringList SdkPackages::imageLicenses(bool arm64Host) {
    return arm64Host ? QStringList{kSdkLicense, kArmLicense} : QStringList{kSdkLicense};
}

bool SdkPackages::licenseAccepted(const QString &sdk, const QString &licenseId) {
    if (licenseId.isEmpty() || licenseId.contains(QLatin1Char('/')))
        return false;
    return QFileInfo::exists(sdk + QStringLiteral("/licenses/") + licenseId);
}

std::optional<SdkPackages::LicenseSkip> SdkPackages::licenseSkip(const QString &output) {
    // The older sdkmanager asks "License <id>:" ... "Accept? (y/N):" for each licence, then
    // names what it skipped in two lists: descriptions, then indented package paths.
    static const QLatin1String kSkipping("Skipping following packages as the license is not accepted:");
    static const QLatin1String kCannot("The following packages can not be installed since their licenses or those "
                                       "of the packages they depend on were not accepted:");
    LicenseSkip skip;
    bool skipped = false, inPaths = false;
    for (const QString &raw : TextLines::split(output)) {
        const QString line = raw.trimmed();
        // "License <id>:" may follow the rest of a redrawn progress line or an answer.
        static const QRegularExpression kLicense(QStringLiteral("(?:^|\\s)License ([A-Za-z0-9._-]+):$"));
        if (const QRegularExpressionMatch m = kLicense.match(line); m.hasMatch() && !skip.licenses.contains(m.captured(1)))
            skip.licenses << m.captured(1);
        if (line.contains(kSkipping)) {
            skipped = true;
            inPaths = false;
            continue;
        }
        if (line.contains(kCannot)) {
            skipped = true;
            inPaths = true;
            continue;
        }
        if (inPaths) {
            if (line.isEmpty() || line.contains(QLatin1Char(' ')) || !raw.startsWith(QLatin1Char(' ')))
                inPaths = false;
            else
                skip.packages << line;
        }
    }
    if (!skipped)
        return std::nullopt;
    return skip;
}

QString SdkPackages::skippedLicense(const QString &sdk, const QString &packagePath, const LicenseSkip &skip) {
    const QStringList needed = licensesNeeded(packagePath);
    for (const QString &id : skip.licenses) {
        if (needed.contains(id) && !licenseAccepted(sdk, id))
            return id;
    }
    for (const QString &id : needed) {
        if (!licenseAccepted(sdk, id))
            return id;
    }
    return skip.licenses.isEmpty() ? needed.last() : skip.licenses.first();
}

QString SdkPackages::homebrewPrefix(const QString &brew) {
    return QFileInfo(QFileInfo(brew).absolutePath()).absolutePath();
}

QString SdkPackages::homebrewInstallMark(const QString &prefix, const QString &name, bool cask) {
    if (cask && name == QLatin1String("android-commandlinetools"))
        return prefix + QStringLiteral("/share/android-commandlinetools/cmdline-tools/latest/bin/sdkmanager");
    if (!cask && name.startsWith(QLatin1String("openjdk")))
        return prefix + QStringLiteral("/opt/") + name + QStringLiteral("/libexec/openjdk.jdk/Contents/Home/bin/java");
    return QString();
}
