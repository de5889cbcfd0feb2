#include "InstallFailure.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

using Kind = InstallFailureKind;

struct Code {
    const char *code;
    Kind kind;
};

constexpr Code knownCodes[] = {
    {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", Kind::UpdateIncompatible},
    {"INSTALL_FAILED_VERSION_DOWNGRADE", Kind::VersionDowngrade},
    {"INSTALL_FAILED_OLDER_SDK", Kind::OlderSdk},
    {"INSTALL_FAILED_NO_MATCHING_ABIS", Kind::NoMatchingAbis},
    {"INSTALL_FAILED_INSUFFICIENT_STORAGE", Kind::InsufficientStorage},
    {"INSTALL_PARSE_FAILED_NO_CERTIFICATES", Kind::NoCertificates},
    {"INSTALL_PARSE_FAILED_NOT_APK", Kind::NotApk},
    {"INSTALL_FAILED_INVALID_APK", Kind::NotApk},
    {"INSTALL_FAILED_TEST_ONLY", Kind::TestOnly},
    {"INSTALL_FAILED_ALREADY_EXISTS", Kind::AlreadyExists},
};

// "Android 14 (API level 34)"; the level alone past the table.
QString androidName(int api) {
    static const QStringList versions{
        QStringLiteral("5.0"), QStringLiteral("5.1"), QStringLiteral("6"), QStringLiteral("7.0"), QStringLiteral("7.1"),
        QStringLiteral("8.0"), QStringLiteral("8.1"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
        QStringLiteral("12"), QStringLiteral("12L"), QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"),
        QStringLiteral("16")};
    const int index = api - 21;
    if (index >= 0 && index < versions.size())
        //: %1 is an Android version ("14"), %2 its API level ("34")
        return QCoreApplication::translate("InstallFailure", "Android %1 (API level %2)").arg(versions.at(index)).arg(api);
    return QCoreApplication::translate("InstallFailure", "API level %1").arg(api);
}

QString lastLine(const QString &text) {
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty())
            return it->trimmed();
    }
    return {};
}

QString lineAt(const QString &text, qsizetype position) {
    const qsizetype start = text.lastIndexOf(QLatin1Char('\n'), position) + 1;
    qsizetype end = text.indexOf(QLatin1Char('\n'), position);
    if (end < 0)
        end = text.size();
    return text.mid(start, end - start).trimmed();
}

} // namespace

std::optional<InstallFailure> InstallFailure::fromOutput(const QString &text, int exitStatus) {
    InstallFailure failure;

    // The package manager's code: "Failure [CODE]" or "Failure [CODE: message]"; older
    // tools print the bare code after "pkg:" lines, so any INSTALL_..._FAILED_... word counts.
    static const QRegularExpression codePattern(QStringLiteral(R"(\b(INSTALL_(?:PARSE_)?FAILED_[A-Z0-9_]+)\b)"));
    if (const auto match = codePattern.match(text); match.hasMatch()) {
        failure.code = match.captured(1);
        failure.line = lineAt(text, match.capturedStart(1));
        failure.kind = Kind::Unknown;
        for (const Code &known : knownCodes) {
            if (failure.code == QLatin1String(known.code))
                failure.kind = known.kind;
        }
        static const QRegularExpression packagePattern(QStringLiteral(R"(\b(?:Existing package|Package) ([A-Za-z][\w]*(?:\.[\w]+)+))"));
        if (const auto name = packagePattern.match(failure.line); name.hasMatch())
            failure.packageName = name.captured(1);
        if (failure.kind == Kind::OlderSdk) {
            static const QRegularExpression levels(QStringLiteral(R"(Requires newer sdk version #(\d+) \(current version is #(\d+)\))"));
            if (const auto sdk = levels.match(failure.line); sdk.hasMatch()) {
                // Both or neither: a level past an int's range is no API level.
                bool required = false;
                bool phone = false;
                const int requiredLevel = sdk.captured(1).toInt(&required);
                const int phoneLevel = sdk.captured(2).toInt(&phone);
                if (required && phone) {
                    failure.requiredSdk = requiredLevel;
                    failure.phoneSdk = phoneLevel;
                }
            }
        }
        return failure;
    }

    // adb's own words when the phone is not reachable: "adb: device offline",
    // "error: device offline", "adb: device 'emulator-5554' not found".
    static const QRegularExpression notFound(QStringLiteral(R"(device '([^']*)' not found)"));
    if (const auto match = notFound.match(text); match.hasMatch()) {
        failure.kind = Kind::DeviceNotFound;
        failure.serial = match.captured(1);
        failure.line = lineAt(text, match.capturedStart());
        return failure;
    }
    static const QRegularExpression offline(QStringLiteral(R"(\bdevice offline\b)"));
    if (const auto match = offline.match(text); match.hasMatch()) {
        failure.kind = Kind::DeviceOffline;
        failure.line = lineAt(text, match.capturedStart());
        return failure;
    }

    // "Failure" without a bracketed code, or an error exit with neither.
    static const QRegularExpression bareFailure(QStringLiteral(R"(^\s*(?:adb: failed to install .*: )?Failure\b.*$)"),
                                                QRegularExpression::MultilineOption);
    if (const auto match = bareFailure.match(text); match.hasMatch()) {
        failure.kind = Kind::Unknown;
        failure.line = match.captured().trimmed();
        return failure;
    }
    // adb's own "adb: failed to write base.apk" (one split of install-multiple) may be
    // followed by a "Success" and status 0 that only say the install session was abandoned
    // cleanly: whatever comes after, the app was not installed.
    static const QRegularExpression adbFailed(QStringLiteral(R"(^\s*adb: failed to .*$)"),
                                              QRegularExpression::MultilineOption);
    if (const auto match = adbFailed.match(text); match.hasMatch()) {
        failure.kind = Kind::Unknown;
        failure.line = match.captured().trimmed();
        return failure;
    }
    static const QRegularExpression success(QStringLiteral(R"(^\s*Success\s*$)"), QRegularExpression::MultilineOption);
    if (exitStatus == 0 || success.match(text).hasMatch())
        return std::nullopt;
    failure.kind = Kind::Unknown;
    failure.line = lastLine(text);
    return failure;
}

QString InstallFailure::sentence(const QString &fileName) const {
    //: Stands where an install failure names the APK file, when its name is not known
    const QString app = fileName.isEmpty() ? tr("The app") : fileName;
    switch (kind) {
    case Kind::UpdateIncompatible:
        return tr("%1 could not be installed: the phone already has this app signed with another key. "
                              "Uninstall it first (its data on the phone is lost).").arg(app);
    case Kind::VersionDowngrade:
        return tr("%1 is an older version than the one on the phone. Uninstall the newer one first "
                              "(its data on the phone is lost).").arg(app);
    case Kind::OlderSdk:
        if (requiredSdk && phoneSdk)
            return tr("%1 needs %2 or newer; this phone has %3. Create a phone with a newer Android version.")
                .arg(app, androidName(*requiredSdk), androidName(*phoneSdk));
        return tr("%1 needs a newer Android version than this phone has.").arg(app);
    case Kind::NoMatchingAbis:
        return tr("%1 has no native code for this phone's processor (it was built for other processors).").arg(app);
    case Kind::InsufficientStorage:
        return tr("The phone has not enough free storage for %1. Uninstall apps from it or wipe its data.").arg(app);
    case Kind::NoCertificates:
        return tr("%1 is not signed, and Android installs only signed apps.").arg(app);
    case Kind::NotApk:
        return tr("%1 is not a valid Android app: the file is damaged or not an APK.").arg(app);
    case Kind::TestOnly:
        return tr("%1 is marked as a test-only app and needs permission to be installed as one.").arg(app);
    case Kind::AlreadyExists:
        return tr("%1 is already installed on the phone.").arg(app);
    case Kind::DeviceOffline:
        return tr("The phone is not ready yet (adb sees it offline). Try again once it is running.");
    case Kind::DeviceNotFound:
        if (!serial.isEmpty())
            return tr("The phone %1 is no longer running.").arg(serial);
        return tr("The phone is no longer running.");
    case Kind::Unknown:
        if (!code.isEmpty())
            return tr("%1 could not be installed (%2).").arg(app, code);
        return tr("%1 could not be installed.").arg(app);
    }
    return {};
}

InstallNextStep InstallFailure::nextStep() const {
    switch (kind) {
    case Kind::UpdateIncompatible:
    case Kind::VersionDowngrade:
        return InstallNextStep::UninstallAndInstall;
    case Kind::TestOnly:
        return InstallNextStep::InstallAsTestApp;
    case Kind::AlreadyExists:
        return InstallNextStep::ReplaceExisting;
    case Kind::DeviceOffline:
        return InstallNextStep::WaitAndRetry;
    default:
        return InstallNextStep::None;
    }
}

QString InstallFailure::nextStepTitle(InstallNextStep step) {
    switch (step) {
    case InstallNextStep::None: return {};
    case InstallNextStep::UninstallAndInstall: return tr("Uninstall and install");
    case InstallNextStep::InstallAsTestApp: return tr("Install as a test app");
    case InstallNextStep::ReplaceExisting: return tr("Replace the installed app");
    //: A button: the same install once the phone is running
    case InstallNextStep::WaitAndRetry: return tr("Try again");
    }
    return {};
}
