#include "SplitApk.h"

#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

bool SplitApk::isBundle(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return extension == QLatin1String("apks") || extension == QLatin1String("xapk") ||
           extension == QLatin1String("apkm");
}

QStringList SplitApk::unzipCandidates() {
    return {AndroidTools::fixedRoot() + QStringLiteral("/usr/bin/unzip"), QStringLiteral("/usr/bin/unzip")};
}

QCoro::Task<SplitApk::Unpacked> SplitApk::unpack(QString archive, QString folder) {
    const QString name = QFileInfo(archive).fileName();
    const std::optional<QString> unzip = AndroidTools::firstExecutable(unzipCandidates());
    if (!unzip)
        co_return Unpacked{{}, QStringLiteral("%1 cannot be unpacked: unzip was not found in /usr/bin.").arg(name)};
    // unzip's own pattern, not the shell's: "*" also matches the folders inside.
    const QStringList arguments{QStringLiteral("-qq"), QStringLiteral("-o"), archive, QStringLiteral("*.apk"),
                                QStringLiteral("-d"), folder};
    const ProcessResult result =
        co_await ToolRunner::run(*unzip, arguments, AndroidTools::environment(), 300.0);
    QStringList apks;
    QDirIterator it(folder, {QStringLiteral("*.apk")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        apks << QFileInfo(it.next()).absoluteFilePath();
    std::sort(apks.begin(), apks.end());
    if (!result.succeeded() && apks.isEmpty() && result.status != 11) {
        // 11 is unzip's "no matching files"; anything else is a damaged or unreadable archive.
        // 9 is unzip's "not a zip file or damaged"; its own words name the whole path.
        if (result.status == 9 && !result.launchError)
            co_return Unpacked{{}, QStringLiteral("%1 is not a zip archive or is damaged, so it cannot be installed as "
                                                  "a split APK bundle.").arg(name)};
        co_return Unpacked{{}, QStringLiteral("%1 could not be unpacked: %2")
                                   .arg(name, result.launchError ? *result.launchError : result.failureSummary())};
    }
    if (apks.isEmpty())
        co_return Unpacked{{}, QStringLiteral("%1 holds no APK files to install.").arg(name)};
    if (!result.succeeded())
        co_return Unpacked{{}, QStringLiteral("%1 was not unpacked completely: %2").arg(name, result.text.trimmed())};
    co_return Unpacked{apks, std::nullopt};
}

QCoro::Task<ProcessResult> SplitApk::install(QString archive, QStringList options, QString serial) {
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velmora-bundle-XXXXXX"));
    if (!folder.isValid())
        co_return ProcessResult::launchFailure(
            QStringLiteral("No temporary folder could be made to unpack the bundle: %1.").arg(folder.errorString()));
    const Unpacked unpacked = co_await unpack(archive, folder.path());
    if (unpacked.error)
        co_return ProcessResult::launchFailure(*unpacked.error);
    QStringList arguments{QStringLiteral("install-multiple")};
    arguments << options << unpacked.apks;
    co_return co_await AndroidTools::runADB(arguments, serial);
}
