#include "SplitApk.h"

#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// adb install-multiple names each split in the phone's install session after its file,
// and writes that name as it is into the line the phone's sh runs ("... install-write -S
// <size> <session> <name> -"): a name from the archive such as "x;reboot;.apk" would run a
// command there. A plain name stays one word for sh and is no option for pm.
bool isPlainName(const QString &name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*\\.apk$"));
    return plain.match(name).hasMatch();
}

// Gives each APK without a plain name a plain one in its folder; the phone reads a split's
// own name from its manifest, so the file's name only tells the session's files apart.
Result<QStringList> withPlainNames(QStringList apks, const QString &archiveName) {
    int next = 1;
    for (QString &path : apks) {
        const QFileInfo info(path);
        if (isPlainName(info.fileName()))
            continue;
        QString target;
        do {
            target = info.dir().filePath(QStringLiteral("split-%1.apk").arg(next++));
        } while (QFileInfo::exists(target));
        QFile file(path);
        if (!file.rename(target))
            return Result<QStringList>::failure(
                QCoreApplication::translate("SplitApk", "%1 could not be unpacked: %2")
                    .arg(archiveName, file.errorString()));
        path = target;
    }
    return Result<QStringList>::success(std::move(apks));
}

} // namespace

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

QCoro::Task<Result<QStringList>> SplitApk::unpack(QString archive, QString folder) {
    using Unpacked = Result<QStringList>;
    const QString name = QFileInfo(archive).fileName();
    const std::optional<QString> unzip = AndroidTools::firstExecutable(unzipCandidates());
    if (!unzip)
        co_return Unpacked::failure(
            QCoreApplication::translate("SplitApk", "%1 cannot be unpacked: unzip was not found in /usr/bin.").arg(name));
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
            co_return Unpacked::failure(QCoreApplication::translate(
                                            "SplitApk", "%1 is not a zip archive or is damaged, so it cannot be "
                                                        "installed as a split APK bundle.")
                                            .arg(name));
        co_return Unpacked::failure(
            QCoreApplication::translate("SplitApk", "%1 could not be unpacked: %2")
                .arg(name, result.launchError ? *result.launchError : result.failureSummary()));
    }
    if (apks.isEmpty())
        co_return Unpacked::failure(QCoreApplication::translate("SplitApk", "%1 holds no APK files to install.").arg(name));
    if (!result.succeeded())
        co_return Unpacked::failure(QCoreApplication::translate("SplitApk", "%1 was not unpacked completely: %2")
                                        .arg(name, result.text.trimmed()));
    co_return withPlainNames(std::move(apks), name);
}

QCoro::Task<ProcessResult> SplitApk::install(QString archive, QStringList options, QString serial) {
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velmora-bundle-XXXXXX"));
    if (!folder.isValid())
        co_return ProcessResult::launchFailure(
            QCoreApplication::translate("SplitApk", "No temporary folder could be made to unpack the bundle: %1.")
                .arg(folder.errorString()));
    const Result<QStringList> unpacked = co_await unpack(archive, folder.path());
    if (!unpacked)
        co_return ProcessResult::launchFailure(unpacked.error());
    QStringList arguments{QStringLiteral("install-multiple")};
    arguments << options << *unpacked;
    co_return co_await AndroidTools::runADB(arguments, serial);
}
