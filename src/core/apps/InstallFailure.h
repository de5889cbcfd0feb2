#pragma once
// Plain words for what `adb install` printed: the failure code of the package manager
// ("Failure [INSTALL_FAILED_...]") or adb's own device errors, with the next step where
// there is one. Judged by the text alone: on older phones adb exits 0 after a failure.

#include <QCoreApplication>
#include <QString>

#include <optional>

enum class InstallFailureKind {
    UpdateIncompatible,   // INSTALL_FAILED_UPDATE_INCOMPATIBLE
    VersionDowngrade,     // INSTALL_FAILED_VERSION_DOWNGRADE
    OlderSdk,             // INSTALL_FAILED_OLDER_SDK
    NoMatchingAbis,       // INSTALL_FAILED_NO_MATCHING_ABIS
    InsufficientStorage,  // INSTALL_FAILED_INSUFFICIENT_STORAGE
    NoCertificates,       // INSTALL_PARSE_FAILED_NO_CERTIFICATES
    NotApk,               // INSTALL_PARSE_FAILED_NOT_APK, INSTALL_FAILED_INVALID_APK
    TestOnly,             // INSTALL_FAILED_TEST_ONLY
    AlreadyExists,        // INSTALL_FAILED_ALREADY_EXISTS
    DeviceOffline,        // adb: "device offline"
    DeviceNotFound,       // adb: "device 'emulator-5554' not found"
    Unknown,              // another code, or a failure without one
};

enum class InstallNextStep {
    None,
    UninstallAndInstall,  // remove the installed app (and its data), then install this one
    InstallAsTestApp,     // install again allowing a test-only app (adb install -t)
    ReplaceExisting,      // install again replacing the installed app (adb install -r)
    WaitAndRetry,         // the phone is still starting: try again when it is running
};

struct InstallFailure {
    InstallFailureKind kind = InstallFailureKind::Unknown;
    QString code;         // "INSTALL_FAILED_OLDER_SDK"; empty for adb's device errors
    QString line;         // the line that told it, as printed
    QString packageName;  // the package named by the message, when it names one
    std::optional<int> requiredSdk;  // OlderSdk: the app's minimum API level
    std::optional<int> phoneSdk;     // OlderSdk: the phone's API level
    QString serial;                  // DeviceNotFound: the serial adb did not find

    // None when the text reports no failure (it says "Success", or names no failure and
    // the exit status is 0). A text without a known failure but with a non-zero status is
    // Unknown, told by its last line.
    static std::optional<InstallFailure> fromOutput(const QString &text, int exitStatus);

    // One sentence; fileName is the APK's file name as the user sees it.
    QString sentence(const QString &fileName) const;
    InstallNextStep nextStep() const;
    // The button title of a step ("Uninstall and install"); empty for None.
    static QString nextStepTitle(InstallNextStep step);

    bool operator==(const InstallFailure &) const = default;

    Q_DECLARE_TR_FUNCTIONS(InstallFailure)
};
