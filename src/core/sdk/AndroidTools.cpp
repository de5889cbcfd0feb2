#include "AndroidTools.h"

#include "Log.h"
#include "process/ToolRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_rootLock;
QString g_fixedRoot;
// Set from static initialisers of test programs, so it is made on first use.
std::function<QString()> &dataRootProvider() {
    static std::function<QString()> provider;
    return provider;
}

QString fixed(const char *path) {
    return AndroidTools::fixedRoot() + QLatin1String(path);
}

QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The user's home folder from the user database. Qt's homePath() reads only HOME and
// answers "/" without it, which would send the tools' own files to the root folder.
QString userHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return withoutTrailingSlash(QFile::decodeName(found->pw_dir));
    return QDir::homePath();
}

} // namespace

void AndroidTools::setFixedRoot(QString folder) {
    std::lock_guard g(g_rootLock);
    g_fixedRoot = withoutTrailingSlash(std::move(folder));
    if (g_fixedRoot == QLatin1String("/"))
        g_fixedRoot.clear();
}

QString AndroidTools::fixedRoot() {
    std::lock_guard g(g_rootLock);
    return g_fixedRoot;
}

bool AndroidTools::isExecutable(const QString &path) {
    if (path.isEmpty())
        return false;
    const QByteArray p = QFile::encodeName(path);
    QFileInfo info(path);
    return info.isFile() && ::access(p.constData(), X_OK) == 0;
}

std::optional<QString> AndroidTools::firstExecutable(const QStringList &paths) {
    for (const QString &p : paths) {
        if (isExecutable(p))
            return p;
    }
    return std::nullopt;
}

void AndroidTools::setDataRootProvider(std::function<QString()> provider) {
    std::lock_guard g(g_rootLock);
    dataRootProvider() = std::move(provider);
}

QString AndroidTools::appSupportDir() {
    std::function<QString()> provider;
    {
        std::lock_guard g(g_rootLock);
        provider = dataRootProvider();
    }
    if (provider)
        return withoutTrailingSlash(provider()) + QStringLiteral("/Velmora");
    // Qt builds these folders from HOME; without it they would start at the root folder.
    if (qEnvironmentVariableIsEmpty("HOME")) {
#if defined(Q_OS_MACOS)
        return userHome() + QStringLiteral("/Library/Application Support/Velmora");
#else
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        return (dataHome.startsWith(QLatin1Char('/')) ? withoutTrailingSlash(dataHome)
                                                      : userHome() + QStringLiteral("/.local/share")) +
               QStringLiteral("/Velmora");
#endif
    }
#if defined(Q_OS_MACOS)
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
#else
    // On Linux the user's data home (XDG_DATA_HOME, else ~/.local/share) stands in for
    // Application Support.
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
#endif
    QString base = dirs.isEmpty() ? QDir::homePath() + QStringLiteral("/Library/Application Support")
                                  : withoutTrailingSlash(dirs.first());
    return base + QStringLiteral("/Velmora");
}

QString AndroidTools::sdkRoot() {
    for (const char *name : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        QString dir = withoutTrailingSlash(QDir::cleanPath(value));
        if (QDir::isRelativePath(value)) {
            // A relative folder is the working folder's. Its ".." goes to the file system:
            // after a symbolic link it is the link target's parent, not the text before it.
            dir = QFileInfo(QDir::currentPath() + QLatin1Char('/') + value).canonicalFilePath();
            if (dir.isEmpty())
                continue;
        }
        if (isExecutable(dir + QStringLiteral("/emulator/emulator")) ||
            isExecutable(dir + QStringLiteral("/cmdline-tools/latest/bin/sdkmanager")))
            return dir;
    }
    return appSupportDir() + QStringLiteral("/sdk");
}

void AndroidTools::ensureSDKFolder() {
    // The install that needs the folder reports its own failure to write there.
    const QString folder = appSupportDir() + QStringLiteral("/sdk");
    if (!QDir().mkpath(folder))
        qCWarning(lcSetup).noquote() << "Cannot make the SDK folder" << folder;
}

QStringList AndroidTools::homebrewPrefixes() {
    QStringList prefixes{fixed("/opt/homebrew")};
    // Homebrew may live in /usr/local on Apple silicon too (an install carried over from
    // an Intel Mac, or one made under Rosetta); what the brew found there installs lands
    // under its own prefix, two folders above the program.
    if (const std::optional<QString> brew = firstExecutable(brewCandidates())) {
        const QString prefix = QFileInfo(QFileInfo(*brew).absolutePath()).absolutePath();
        if (!prefixes.contains(prefix))
            prefixes.append(prefix);
    }
    return prefixes;
}

namespace {

QStringList commandLineToolCandidates(const QString &sdk, const QString &tool) {
    QStringList list{sdk + QStringLiteral("/cmdline-tools/latest/bin/") + tool};
    for (const QString &prefix : AndroidTools::homebrewPrefixes())
        list << prefix + QStringLiteral("/share/android-commandlinetools/cmdline-tools/latest/bin/") + tool
             << prefix + QStringLiteral("/bin/") + tool;
    return list;
}

} // namespace

QStringList AndroidTools::sdkManagerCandidates(const QString &sdk) {
    return commandLineToolCandidates(sdk, QStringLiteral("sdkmanager"));
}

QStringList AndroidTools::avdManagerCandidates(const QString &sdk) {
    return commandLineToolCandidates(sdk, QStringLiteral("avdmanager"));
}

QStringList AndroidTools::adbCandidates(const QString &sdk) {
    return {sdk + QStringLiteral("/platform-tools/adb"), fixed("/opt/homebrew/bin/adb")};
}

QStringList AndroidTools::emulatorCandidates(const QString &sdk) {
    return {sdk + QStringLiteral("/emulator/emulator")};
}

QStringList AndroidTools::brewCandidates() {
    return {fixed("/opt/homebrew/bin/brew"), fixed("/usr/local/bin/brew")};
}

std::optional<QString> AndroidTools::sdkManager() {
    return firstExecutable(sdkManagerCandidates(sdkRoot()));
}

std::optional<QString> AndroidTools::avdManager() {
    return firstExecutable(avdManagerCandidates(sdkRoot()));
}

std::optional<QString> AndroidTools::sdkAvdManager() {
    return firstExecutable({sdkRoot() + QStringLiteral("/cmdline-tools/latest/bin/avdmanager")});
}

std::optional<QString> AndroidTools::adbPath() {
    return firstExecutable(adbCandidates(sdkRoot()));
}

QStringList AndroidTools::javaHomeCandidates() {
    QStringList list;
    for (const QString &prefix : homebrewPrefixes()) {
        for (const char *formula : {"openjdk@17", "openjdk@21", "openjdk"})
            list.append(prefix + QStringLiteral("/opt/") + QLatin1String(formula) +
                        QStringLiteral("/libexec/openjdk.jdk/Contents/Home"));
    }
    const QString vms = fixed("/Library/Java/JavaVirtualMachines");
    QDir dir(vms);
    if (dir.exists()) {
        QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        std::sort(names.begin(), names.end());
        for (const QString &name : names)
            list.append(vms + QLatin1Char('/') + name + QStringLiteral("/Contents/Home"));
    }
    return list;
}

std::optional<QString> AndroidTools::javaHome() {
    for (const QString &home : javaHomeCandidates()) {
        if (isExecutable(home + QStringLiteral("/bin/java")))
            return home;
    }
    return std::nullopt;
}

QStringList AndroidTools::childPath(const QString &sdk, const std::optional<QString> &java) {
    QStringList path;
    if (java)
        path.append(*java + QStringLiteral("/bin"));
    path << sdk + QStringLiteral("/platform-tools") << sdk + QStringLiteral("/emulator")
         << sdk + QStringLiteral("/cmdline-tools/latest/bin") << fixed("/opt/homebrew/bin") << fixed("/opt/homebrew/sbin")
         << QStringLiteral("/usr/bin") << QStringLiteral("/bin") << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin");
    return path;
}

QMap<QString, QString> AndroidTools::environment() {
    QMap<QString, QString> env;
    const QString home = qEnvironmentVariable("HOME");
    env.insert(QStringLiteral("HOME"), home.isEmpty() ? userHome() : home);
    env.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
    const std::optional<QString> java = javaHome();
    if (java)
        env.insert(QStringLiteral("JAVA_HOME"), *java);
    const QString sdk = sdkRoot();
    env.insert(QStringLiteral("PATH"), childPath(sdk, java).join(QLatin1Char(':')));
    env.insert(QStringLiteral("ANDROID_HOME"), sdk);
    env.insert(QStringLiteral("ANDROID_SDK_ROOT"), sdk);
    env.insert(QStringLiteral("HOMEBREW_NO_ENV_HINTS"), QStringLiteral("1"));
    return env;
}

std::optional<QString> AndroidTools::cmdlineToolsRevision(const QString &sdkManager) {
    const QString tool = QFileInfo(sdkManager).canonicalFilePath();
    if (tool.isEmpty())
        return std::nullopt;
    // <package>/bin/sdkmanager: the properties sit in <package>, one folder above bin.
    QFile file(QFileInfo(tool).absoluteDir().filePath(QStringLiteral("../source.properties")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A package's properties are a few lines; a huge file is not one, and refresh() must stay cheap.
    const QByteArray data = file.read(64 * 1024);
    for (const QByteArray &raw : data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith('!'))
            continue;
        // Properties files separate the key with "=" or ":", with blanks allowed around it.
        qsizetype cut = 0;
        while (cut < line.size() && line[cut] != '=' && line[cut] != ':' && line[cut] != ' ' && line[cut] != '\t')
            ++cut;
        if (line.first(cut) != "Pkg.Revision")
            continue;
        QByteArray value = line.sliced(cut).trimmed();
        if (value.startsWith('=') || value.startsWith(':'))
            value = value.sliced(1).trimmed();
        return QString::fromUtf8(value);
    }
    return std::nullopt;
}

bool AndroidTools::acceptsLicensesWhileInstalling(const QString &sdkManager) {
    const std::optional<QString> revision = cmdlineToolsRevision(sdkManager);
    if (!revision)
        return false;
    int major = 0;
    qsizetype digits = 0;
    for (const QChar c : *revision) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        major = major * 10 + (c.unicode() - u'0');
        if (major > 100000)
            break;  // no overflow; far beyond any revision
        ++digits;
    }
    return digits > 0 && major >= 23;
}

QCoro::Task<ProcessResult> AndroidTools::runADB(QStringList arguments, std::optional<QString> serial,
                                                std::optional<double> timeout, std::shared_ptr<RunningJob> job) {
    const std::optional<QString> adb = adbPath();
    if (!adb)
        co_return ProcessResult::launchFailure(
            QCoreApplication::translate("AndroidTools",
                                        "adb was not found. Install the emulator and platform tools on the Setup tab first."));
    QStringList args;
    if (serial)
        args << QStringLiteral("-s") << *serial;
    args << arguments;
    co_return co_await ToolRunner::run(*adb, args, environment(), timeout, std::nullopt, std::move(job));
}
