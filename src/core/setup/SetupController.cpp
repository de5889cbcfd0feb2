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
        //: %1 is what runs, such as "Installing Android 35 (API 35), Google Play".
        setMessage(tr("Wait until “%1” has finished.").arg(other->title()));
    return other != nullptr;
}

QCoro::Task<> SetupController::installJava() {
    const QString title = tr("Installing Java (OpenJDK 17)");
    //: %1 is the job's title, "Installing Java (OpenJDK 17)"; %2 is the file Java was to bring.
    const QString missing = tr("%1 failed: Homebrew finished without an error, but Java is missing (%2).");
    return brewInstall(title, {QStringLiteral("install"), QStringLiteral("openjdk@17")}, missing);
}

QCoro::Task<> SetupController::installCommandLineTools() {
    const QString title = tr("Installing Android command line tools");
    //: %1 is the job's title, "Installing Android command line tools"; %2 is the file the tools were to bring.
    const QString missing =
        tr("%1 failed: Homebrew finished without an error, but the command line tools are missing (%2).");
    return brewInstall(
        title, {QStringLiteral("install"), QStringLiteral("--cask"), QStringLiteral("android-commandlinetools")},
        missing);
}

QString SetupController::failedWhat(const QString &title) {
    //: The start of a failure sentence, followed by its cause ("…: the disk is full.").
    //: %1 is what was being done, such as "Installing Java (OpenJDK 17)".
    return tr("%1 failed").arg(title);
}

QCoro::Task<> SetupController::brewInstall(QString title, QStringList arguments, QString missingSentence) {
    const std::optional<QString> brew = AndroidTools::firstExecutable(AndroidTools::brewCandidates());
    if (!brew) {
        setMessage(tr("Homebrew is needed first."));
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
        setMessage(InstallCause::sentence(failedWhat(title), QStringLiteral("Homebrew"), result));
    } else if (result.succeeded()) {
        // brew also ends with 0 when it did nothing it was asked for; the formula or the
        // cask counts once the file the app uses from it is there.
        const bool cask = arguments.contains(QStringLiteral("--cask"));
        const QString mark = SdkPackages::homebrewInstallMark(SdkPackages::homebrewPrefix(*brew), arguments.last(), cask);
        if (!mark.isEmpty() && !AndroidTools::isExecutable(mark))
            setMessage(missingSentence.arg(title, mark));
    }
    refresh();
}

QCoro::Task<> SetupController::loadLicenseText() {
    const std::optional<QString> sdkmanager = AndroidTools::sdkManager();
    if (!sdkmanager) {
        setMessage(tr("sdkmanager was not found."));
        co_return;
    }
    if (!AndroidTools::javaHome()) {
        setMessage(tr("Install Java first."));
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
        //: The heading above a licence's text; %1 is the licence's name, such as android-sdk-license.
        text += tr("License %1:").arg(block.id) + QStringLiteral("\n\n") + block.text;
    }
    if (blocks.isEmpty())
        text = result.text.trimmed();
    setLicenseText(text.isEmpty() ? tr("sdkmanager printed no license text.") : text);
}

QCoro::Task<> SetupController::acceptLicenses() {
    const std::optional<QString> sdkmanager = AndroidTools::sdkManager();
    if (!sdkmanager) {
        setMessage(tr("sdkmanager was not found."));
        co_return;
    }
    AndroidTools::ensureSDKFolder();
    // The previous message stays: a failure shown before is still worth reading.
    const QStringList arguments{sdkRootArgument(AndroidTools::sdkRoot()), QStringLiteral("--licenses")};
    QPointer<SetupController> self(this);
    const QString title = tr("Accepting SDK licenses");
    if (anotherWriterRuns())
        co_return;
    const ProcessResult result = co_await m_job->run(title, *sdkmanager, arguments, answers("y\n"));
    if (!self)
        co_return;
    if (result.succeeded())
        setLicenseText(std::nullopt);
    else if (!isCancellation(result))
        setMessage(tr("Accepting licenses failed. See the log for details."));
    refresh();
}

QCoro::Task<> SetupController::installEmulator() {
    const std::optional<QString> sdkmanager = AndroidTools::sdkManager();
    if (!sdkmanager) {
        setMessage(tr("sdkmanager was not found."));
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
    const QString title = toolsOnly ? tr("Installing command line tools into the SDK folder")
                          : packages.contains(QStringLiteral("cmdline-tools;latest"))
                              ? tr("Installing emulator, platform tools and command line tools")
                              : tr("Installing emulator and platform tools");
    if (anotherWriterRuns())
        co_return;
    const ProcessResult result = co_await m_job->run(title, *sdkmanager, arguments);
    if (!self)
        co_return;
    if (!isCancellation(result)) {
        if (const Result<> installed = checkInstalled(title, sdk, packages, result); !installed)
            setMessage(installed.error());
    }
    refresh();
}

Result<> SetupController::checkInstalled(const QString &title, const QString &sdk, const QStringList &packages,
                                         const ProcessResult &result) {
    const QStringList missing = result.launchError ? packages : SdkPackages::missing(sdk, packages);
    if (result.succeeded() && missing.isEmpty())
        return Result<>::success();
    // "the command line tools" reads as many things even when it is one package.
    const bool plural = missing.size() > 1 || (missing.size() == 1 && missing.first().startsWith(QLatin1String("cmdline-tools")));
    if (const auto skip = SdkPackages::licenseSkip(result.text); skip && !missing.isEmpty()) {
        QString names = packageNames(missing);
        names[0] = names[0].toUpper();
        const QString licence = SdkPackages::skippedLicense(sdk, missing.first(), *skip);
        if (plural) {
            //: %1 are the packages ("The emulator and the platform tools"); %2 is the licence's name.
            return Result<>::failure(
                tr("%1 were not installed: their licence (%2) is not accepted yet.").arg(names, licence));
        }
        //: %1 is the package ("The emulator"); %2 is the licence's name.
        return Result<>::failure(tr("%1 was not installed: its licence (%2) is not accepted yet.").arg(names, licence));
    }
    if (!result.succeeded())
        return Result<>::failure(InstallCause::sentence(failedWhat(title), QStringLiteral("sdkmanager"), result));
    const QString names = packageNames(missing);
    if (plural) {
        //: %1 is the job's title; %2 are the packages ("the emulator and the platform tools").
        return Result<>::failure(
            tr("%1 failed: sdkmanager finished without an error, but %2 are not in the SDK folder.").arg(title, names));
    }
    //: %1 is the job's title; %2 is the package ("the emulator").
    return Result<>::failure(
        tr("%1 failed: sdkmanager finished without an error, but %2 is not in the SDK folder.").arg(title, names));
}

// The packages of the emulator step in words: "the emulator and the platform tools".
QString SetupController::packageNames(const QStringList &packages) {
    QStringList names;
    for (const QString &p : packages) {
        if (p == QLatin1String("emulator"))
            names << tr("the emulator");
        else if (p == QLatin1String("platform-tools"))
            names << tr("the platform tools");
        else if (p.startsWith(QLatin1String("cmdline-tools")))
            names << tr("the command line tools");
        else
            names << p;
    }
    if (names.size() < 2)
        return names.value(0);
    //: The end of a list of packages: %1 is all but the last, joined by commas; %2 is the last.
    return tr("%1 and %2").arg(names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.last());
}

bool SetupController::licenseAccepted(const QString &licenseId) {
    return SdkPackages::licenseAccepted(AndroidTools::sdkRoot(), licenseId);
}
