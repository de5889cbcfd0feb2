#pragma once
// What an install left in the SDK folder or in Homebrew's, looked up after the tool said
// it was done: sdkmanager and brew both end with status 0 after skipping a package, so an
// install counts only when its files are there. Also the licences a package needs and
// what sdkmanager said about the ones it skipped. File tests and text reading only.

#include <QString>
#include <QStringList>

#include <optional>

namespace SdkPackages {

// The package's folder under the SDK (";" become "/") holds package.xml or
// source.properties, or a "<folder>-2" (-3, ...) beside it, where sdkmanager puts a package
// whose own folder is taken, holds a package.xml naming it.
bool isInstalled(const QString &sdk, const QString &packagePath);
// The packages of the list that are not installed, in the list's order.
QStringList missing(const QString &sdk, const QStringList &packagePaths);

// The licences a package is installed under: android-sdk-license for all, the ARM
// licence too for arm64 system images, the preview licence for preview platforms.
QStringList licensesNeeded(const QString &packagePath);
// The SDK licences that every image of this processor needs (arm64 on Apple silicon).
QStringList imageLicenses(bool arm64Host);
// sdkmanager writes <sdk>/licenses/<id> when a licence is accepted.
bool licenseAccepted(const QString &sdk, const QString &licenseId);

struct LicenseSkip {
    QStringList packages;  // the package paths skipped, as sdkmanager listed them
    QStringList licenses;  // the licence ids it asked about ("License <id>:"), in order
};
// What sdkmanager printed when it skipped packages for a licence not accepted, or none.
std::optional<LicenseSkip> licenseSkip(const QString &output);

// The licence to name for a package that was skipped: the first one sdkmanager asked
// about that the package needs and that is not accepted, else the first needed one that
// is not accepted, else the first one it asked about.
QString skippedLicense(const QString &sdk, const QString &packagePath, const LicenseSkip &skip);

// Homebrew's prefix for a brew program: the folder two above it (/opt/homebrew/bin/brew
// gives /opt/homebrew).
QString homebrewPrefix(const QString &brew);
// The file a Homebrew install leaves that the app then uses, for the formulae and the cask
// it installs: a formula's Java runtime under <prefix>/opt/<formula>, the cask's sdkmanager
// under <prefix>/share/<cask>. Empty for anything else.
QString homebrewInstallMark(const QString &prefix, const QString &name, bool cask);

} // namespace SdkPackages
