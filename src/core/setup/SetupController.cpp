#include "SetupController.h"

#include "process/ToolRunner.h"
#include "sdk/AndroidParsers.h"
#include "sdk/AndroidTools.h"
#include "sdk/InstallCause.h"
#include "sdk/SdkPackages.h"
#include "sdk/SdkWriters.h"

#include <QFileInfo>
#include <QPointer>

#if defined(Q_OS_MACOS)
#include <sys/sysctl.h>
#include <sys/types.h>
#else
#include <cstring>
#include <sys/utsname.h>
#endif

namespace {

// sdkmanager asks one question per licence; 40 answers cover every licence it has ever
// asked about, and the surplus lines are simply never read.
QString answers(const char *answer) {
    return QString::fromLatin1(answer).repeated(40);
}

// Before any licence sdkmanager asks whether to review the ones not accepted yet, and a
// "no" there ends it without printing a single licence. Reading them takes a "yes" to
// that question and a "no" to each licence after it: still 40 answers, none accepting.
QString reviewAndDecline() {
    return QStringLiteral("y\n") + QStringLiteral("n\n").repeated(39);
}

QString sdkRootArgument(const QString &sdk) {
    return QStringLiteral("--sdk_root=") + sdk;
}

bool isCancellation(const ProcessResult &r) {
    return !r.succeeded() && r.cancelled;
}

bool isFailure(const ProcessResult &r) {
    return !r.succeeded() && !r.cancelled;
}

} // namespace

SetupController::SetupController(QObject *parent)
    : SetupController(&SetupController::hostIsAppleSilicon, parent) {}

SetupController::SetupController(ProcessorQuery isAppleSilicon, QObject *parent)
    : QObject(parent), m_processorQuery(std::move(isAppleSilicon)), m_job(new JobRunner(this)) {
    m_isAppleSilicon = m_processorQuery ? m_processorQuery() : false;
    // The connection dies with either object, so the job never reaches a destroyed controller.
    connect(m_job, &JobRunner::changed, this, &SetupController::changed);
    SdkWriters::instance().add(m_job);
}

SetupController::~SetupController() = default;

bool SetupController::hostIsAppleSilicon() {
#if defined(Q_OS_MACOS)
    int32_t value = 0;
    size_t size = sizeof(value);
    if (::sysctlbyname("hw.optional.arm64", &value, &size, nullptr, 0) != 0)
        return false;
    return value == 1;
#else
    // No such system value here: the question becomes whether the host runs a 64-bit ARM
    // processor. The kernel's answer is used rather than the build's, so an x86-64 build
    // running on an ARM host under emulation still answers for the host.
    struct utsname name {};
    if (::uname(&name) != 0)
        return false;
    return std::strcmp(name.machine, "aarch64") == 0 || std::strcmp(name.machine, "arm64") == 0;
#endif
}

void SetupController::setLicenseText(std::optional<QString> text) {
    m_licenseText = std::move(text);
    Q_EMIT changed();
}

void SetupController::setMessage(std::optional<QString> text) {
    m_message = std::move(text);
    Q_EMIT changed();
}

void SetupController::setLicenseLoading(bool loading) {
    m_licenseLoading = loading;
    Q_EMIT changed();
}

void SetupController::assignFlag(bool &flag, bool value) {
    flag = value;
    Q_EMIT changed();
}

bool SetupController::phonesReady() const {
    return m_javaReady && m_cmdlineReady && m_licensesAccepted && m_emulatorReady && m_platformToolsReady &&
           m_sdkToolsReady;
}

QStringList SetupController::missingEmulatorPackages() {
    // Asked of the file system, not of the flags, so a change since the last refresh counts.
    const QString sdk = AndroidTools::sdkRoot();
    QStringList packages;
    if (!AndroidTools::firstExecutable(AndroidTools::emulatorCandidates(sdk)))
        packages << QStringLiteral("emulator");
    // adb may be Homebrew's; the SDK still gets its own, as it did before.
    if (!AndroidTools::firstExecutable({sdk + QStringLiteral("/platform-tools/adb")}))
        packages << QStringLiteral("platform-tools");
    // Homebrew's avdmanager looks for system images in Homebrew's folder, never in the SDK
    // folder, so phones need the command line tools installed into the SDK itself.
    if (!AndroidTools::sdkAvdManager())
        packages << QStringLiteral("cmdline-tools;latest");
    return packages;
}

void SetupController::refresh() {
    assignFlag(m_isAppleSilicon, m_processorQuery ? m_processorQuery() : false);
    assignFlag(m_brewReady, AndroidTools::firstExecutable(AndroidTools::brewCandidates()).has_value());
    assignFlag(m_javaReady, AndroidTools::javaHome().has_value());
    const std::optional<QString> sdkmanager = AndroidTools::sdkManager();
    assignFlag(m_cmdlineReady, sdkmanager.has_value() && AndroidTools::avdManager().has_value());
    // The newer tools no longer take --licenses and write the licence files only during
    // their first install; waiting for those files would keep every install button off.
    // This goes with the licence flag and is announced by its notification. The copy
    // asked is the one that installs the images too (the SDK folder's own before
    // Homebrew's), so the step is judged by the tool that will ask for the licences.
    m_toolsAcceptLicenses = sdkmanager && AndroidTools::acceptsLicensesWhileInstalling(*sdkmanager);
    const QString sdk = AndroidTools::sdkRoot();
    // Every licence the images on offer are installed under: arm64 images need the ARM
    // licence besides the SDK's, and sdkmanager skips an image whose licence is missing.
    bool accepted = true;
    for (const QString &id : SdkPackages::imageLicenses(m_isAppleSilicon))
        accepted = accepted && SdkPackages::licenseAccepted(sdk, id);
    assignFlag(m_licensesAccepted, accepted || m_toolsAcceptLicenses);
    // Rides on the emulator flag's notification: both belong to the emulator step.
    m_sdkToolsReady = AndroidTools::sdkAvdManager().has_value();
    assignFlag(m_emulatorReady,
               AndroidTools::firstExecutable(AndroidTools::emulatorCandidates(sdk)).has_value());
    assignFlag(m_platformToolsReady, AndroidTools::adbPath().has_value());
}

// A system image install writes the SDK folder now: nothing starts, and the message
// says what runs.
bool SetupController::anotherWriterRuns() {
    const JobRunner *other = SdkWriters::instance().runningBesides(m_job);
    if (other)
        setMessage(QStringLiteral("Wait until \u201c%1\u201d has finished.").arg(other->title()));
    return other != nullptr;
}

QCoro::Task<> SetupController::installJava() {
    return brewInstall(QStringLiteral("Installing Java (OpenJDK 17)"),
                       {QStringLiteral("install"), QStringLiteral("openjdk@17")}, QStringLiteral("Java is"));
}

QCoro::Task<> SetupController::installCommandLineTools() {
    return brewInstall(
        QStringLiteral("Installing Android command line tools"),
        {QStringLiteral("install"), QStringLiteral("--cask"), QStringLiteral("android-commandlinetools")},
        QStringLiteral("the command line tools are"));
}

QCoro::Task<> SetupController::brewInstall(QString title, QStringList arguments, QString product) {
    const std::optional<QString> brew = AndroidTools::firstExecutable(AndroidTools::brewCandidates());
    if (!brew) {
        setMessage(QStringLiteral("Homebrew is needed first."));
        co_return;
    }
    if (anotherWriterRuns())
        co_return;
    setMessage(std::nullopt);
    QPointer<SetupController> self(this);
    const ProcessResult result = co_await m_job->run(title, *brew, arguments);
    if (!self)
        co_return;
    if (isFailure(result)) {
        setMessage(InstallCause::sentence(title + QStringLiteral(" failed"), QStringLiteral("Homebrew"), result));
    } else if (result.succeeded()) {
        // brew also ends with 0 when it did nothing it was asked for; the formula or the
        // cask counts once the file the app uses from it is there.
        const bool cask = arguments.contains(QStringLiteral("--cask"));
        const QString mark = SdkPackages::homebrewInstallMark(SdkPackages::homebrewPrefix(*brew), arguments.last(), cask);
        if (!mark.isEmpty() && !AndroidTools::isExecutable(mark))
            setMessage(QStringLiteral("%1 failed: Homebrew finished without an error, but %2 missing (%3).")
                           .arg(title, product, mark));
    }
    refresh();
}

QCoro::Task<> SetupController::loadLicenseText() {
    const std::optional<QString> sdkmanager = AndroidTools::sdkManager();
    if (!sdkmanager) {
        setMessage(QStringLiteral("sdkmanager was not found."));
        co_return;
    }
    if (!AndroidTools::javaHome()) {
        setMessage(QStringLiteral("Install Java first."));
        co_return;
    }
    AndroidTools::ensureSDKFolder();
    setLicenseLoading(true);
    setMessage(std::nullopt);
    const QStringList arguments{sdkRootArgument(AndroidTools::sdkRoot()), QStringLiteral("--licenses")};
    QPointer<SetupController> self(this);
    const ProcessResult result = co_await ToolRunner::run(*sdkmanager, arguments, AndroidTools::environment(),
                                                          std::nullopt, reviewAndDecline());
    if (!self)
        co_return;
    setLicenseLoading(false);
    if (result.launchError) {
        setMessage(*result.launchError);
        co_return;
    }
    // sdkmanager exits non-zero after the licences were declined; what it printed is
    // still the text the user wants to read. Only the licences are shown, each under its
    // name: the progress lines and the automatic answers ("Accept? (y/N): 3 licenses not
    // accepted") would read as if the user had refused them. Text that holds no licence
    // block is shown whole, since it is all there is to explain what happened.
    const QList<AndroidParsers::LicenseBlock> blocks = AndroidParsers::parseLicenses(result.text);
    QString text;
    for (const AndroidParsers::LicenseBlock &block : blocks) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n\n");
        text += QStringLiteral("License ") + block.id + QStringLiteral(":\n\n") + block.text;
    }
    if (blocks.isEmpty())
        text = result.text.trimmed();
    setLicenseText(text.isEmpty() ? QStringLiteral("sdkmanager printed no license text.") : text);
}

QCoro::Task<> SetupController::acceptLicenses() {
    const std::optional<QString> sdkmanager = AndroidTools::sdkManager();
    if (!sdkmanager) {
        setMessage(QStringLiteral("sdkmanager was not found."));
        co_return;
    }
    AndroidTools::ensureSDKFolder();
    // The previous message stays: a failure shown before is still worth reading.
    const QStringList arguments{sdkRootArgument(AndroidTools::sdkRoot()), QStringLiteral("--licenses")};
    QPointer<SetupController> self(this);
    const QString title = QStringLiteral("Accepting SDK licenses");
    if (anotherWriterRuns())
        co_return;
    const ProcessResult result = co_await m_job->run(title, *sdkmanager, arguments, answers("y\n"));
    if (!self)
        co_return;
    if (result.succeeded())
        setLicenseText(std::nullopt);
    else if (!isCancellation(result))
        setMessage(QStringLiteral("Accepting licenses failed. See the log for details."));
    refresh();
}

QCoro::Task<> SetupController::installEmulator() {
    const std::optional<QString> sdkmanager = AndroidTools::sdkManager();
    if (!sdkmanager) {
        setMessage(QStringLiteral("sdkmanager was not found."));
        co_return;
    }
    AndroidTools::ensureSDKFolder();
    setMessage(std::nullopt);
    QStringList packages = missingEmulatorPackages();
    const bool toolsOnly = packages == QStringList{QStringLiteral("cmdline-tools;latest")};
    if (packages.isEmpty())
        packages = {QStringLiteral("emulator"), QStringLiteral("platform-tools")};
    const QString sdk = AndroidTools::sdkRoot();
    const QStringList arguments = QStringList{sdkRootArgument(sdk)} + packages;
    QPointer<SetupController> self(this);
    const QString title = toolsOnly ? QStringLiteral("Installing command line tools into the SDK folder")
                          : packages.contains(QStringLiteral("cmdline-tools;latest"))
                              ? QStringLiteral("Installing emulator, platform tools and command line tools")
                              : QStringLiteral("Installing emulator and platform tools");
    if (anotherWriterRuns())
        co_return;
    const ProcessResult result = co_await m_job->run(title, *sdkmanager, arguments);
    if (!self)
        co_return;
    if (!isCancellation(result)) {
        if (const std::optional<QString> problem = installProblem(title, sdk, packages, result))
            setMessage(*problem);
    }
    refresh();
}

std::optional<QString> SetupController::installProblem(const QString &title, const QString &sdk,
                                                       const QStringList &packages, const ProcessResult &result) {
    const QStringList missing = result.launchError ? packages : SdkPackages::missing(sdk, packages);
    if (result.succeeded() && missing.isEmpty())
        return std::nullopt;
    const bool plural = missing.size() > 1;
    if (const auto skip = SdkPackages::licenseSkip(result.text); skip && !missing.isEmpty()) {
        QString names = packageNames(missing);
        names[0] = names[0].toUpper();
        return QStringLiteral("%1 %2 not installed: %3 licence (%4) is not accepted yet.")
            .arg(names, plural ? QStringLiteral("were") : QStringLiteral("was"),
                 plural ? QStringLiteral("their") : QStringLiteral("its"),
                 SdkPackages::skippedLicense(sdk, missing.first(), *skip));
    }
    if (!result.succeeded())
        return InstallCause::sentence(title + QStringLiteral(" failed"), QStringLiteral("sdkmanager"), result);
    return QStringLiteral("%1 failed: sdkmanager finished without an error, but %2 %3 not in the SDK folder.")
        .arg(title, packageNames(missing), plural ? QStringLiteral("are") : QStringLiteral("is"));
}

// The packages of the emulator step in words: "the emulator and the platform tools".
QString SetupController::packageNames(const QStringList &packages) {
    QStringList names;
    for (const QString &p : packages) {
        if (p == QLatin1String("emulator"))
            names << QStringLiteral("the emulator");
        else if (p == QLatin1String("platform-tools"))
            names << QStringLiteral("the platform tools");
        else if (p.startsWith(QLatin1String("cmdline-tools")))
            names << QStringLiteral("the command line tools");
        else
            names << p;
    }
    if (names.size() < 2)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

bool SetupController::licenseAccepted(const QString &licenseId) {
    return SdkPackages::licenseAccepted(AndroidTools::sdkRoot(), licenseId);
}
