#include "ApkInstaller.h"

#include "SplitApk.h"
#include "process/RunningJob.h"
#include "sdk/AndroidTools.h"
#include "text/TextLines.h"

#include <QFileInfo>
#include <QPointer>
#include <QDir>
#include <QSaveFile>
#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace {

const QString kPackagePrefix = QStringLiteral("package:");

// A name that only starts with a dot (".apk") is a hidden file without an extension.
bool hasApkExtension(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.mid(dot + 1).toLower() == QLatin1String("apk");
}

bool looksLikePng(const QByteArray &data) {
    static const char signature[] = {char(0x89), 'P', 'N', 'G'};
    return data.size() >= 9 && data.startsWith(QByteArrayView(signature, 4));
}

// A whole PNG ends with its IEND chunk: zero length, the type, and that type's checksum.
bool endsLikePng(const QByteArray &data) {
    static const char end[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', char(0xAE), 0x42, 0x60, char(0x82)};
    return data.endsWith(QByteArrayView(end, sizeof end));
}

} // namespace

ApkInstaller::ApkInstaller(QObject *parent) : QObject(parent) {}

std::pair<QList<QUrl>, QList<QUrl>> ApkInstaller::splitInstallable(const QList<QUrl> &urls) {
    std::pair<QList<QUrl>, QList<QUrl>> split;
    for (const QUrl &url : urls)
        (hasApkExtension(url.toLocalFile()) || SplitApk::isBundle(url.toLocalFile()) ? split.first : split.second)
            .append(url);
    return split;
}
ApkInstaller::~ApkInstaller() = default;

void ApkInstaller::log(const QString &text) {
    if (m_output.isEmpty())
        m_output = text;
    else
        m_output += QLatin1Char('\n') + text;
    Q_EMIT changed();
}

// Each operation counts itself in and out, so the first to end does not read as all.
void ApkInstaller::setBusy(bool busy) {
    m_busy += busy ? 1 : -1;
    Q_ASSERT(m_busy >= 0);
    Q_EMIT changed();
}

QStringList ApkInstaller::packageNames(const QString &listing) {
    QStringList names;
    for (const QString &line : TextLines::split(listing)) {
        const QStringView piece = TextLines::trimSpacesAndTabs(line);
        if (piece.startsWith(kPackagePrefix))
            names.append(piece.sliced(kPackagePrefix.size()).toString());
    }
    // Plain code-unit order: upper case before lower case, as adb's names are ASCII.
    std::sort(names.begin(), names.end());
    return names;
}

QCoro::Task<> ApkInstaller::install(QList<QUrl> urls, QString serial) {
    QStringList files;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (!hasApkExtension(path) && !SplitApk::isBundle(path))
            continue;
        // An absolute path cannot be taken by adb for one of its options, whatever the
        // file is called.
        files.append(QFileInfo(path).absoluteFilePath());
    }
    if (files.isEmpty()) {
        log(tr("Only .apk files can be installed."));
        co_return;
    }

    auto found = m_queues.find(serial);
    const bool joining = found != m_queues.end();
    if (!joining)
        found = m_queues.emplace(serial, Queue{}).first;
    Queue &queue = found->second;
    queue.waiting.insert(queue.waiting.end(), files.cbegin(), files.cend());
    queue.total += int(files.size());
    if (!joining) {
        co_await runQueue(serial);
        co_return;
    }
    Q_EMIT changed();
    // The queue's own run installs these files too; this call ends with it.
    QPointer<ApkInstaller> self(this);
    while (self) {
        const std::optional<QString> ended = co_await qCoro(this, &ApkInstaller::installsEnded);
        if (!ended || *ended == serial)
            break;
    }
}

QCoro::Task<> ApkInstaller::runQueue(QString serial) {
    QPointer<ApkInstaller> self(this);
    const quint64 run = ++m_runs;
    m_queues[serial].run = run;
    setBusy(true);
    for (;;) {
        Queue &queue = m_queues[serial];
        if (queue.waiting.empty())
            break;
        const QString file = queue.waiting.front();
        queue.waiting.pop_front();
        queue.current = file;
        log(tr("Installing %1...").arg(QFileInfo(file).fileName()));
        m_outputAt = {serial, m_output.size()};
        QStringList options{QStringLiteral("-r")};
        if (m_grantPermissions)
            options.append(QStringLiteral("-g"));
        ProcessResult result;
        if (SplitApk::isBundle(file)) {
            result = co_await SplitApk::install(file, options, serial);
        } else {
            const QStringList arguments = QStringList{QStringLiteral("install")} + options + QStringList{file};
            result = co_await AndroidTools::runADB(arguments, serial);
        }
        if (!self)
            co_return;
        ++m_queues[serial].done;
        installOne(file, serial, result, run);
    }
    m_queues.erase(serial);
    setBusy(false);
    co_await refreshPackages(serial);
    if (self)
        Q_EMIT installsEnded(serial);
}

// Logs what adb said about one file, and the failure in plain words after it.
void ApkInstaller::installOne(const QString &file, const QString &serial, const ProcessResult &result,
                              quint64 run) {
    // Another phone's lines came in between: the result names its file again.
    if (m_outputAt != std::pair{serial, m_output.size()})
        //: %1 is an APK's file name; adb's words about that file follow on the next lines
        log(tr("%1:").arg(QFileInfo(file).fileName()));
    if (result.launchError) {
        log(*result.launchError);
        return;
    }
    const QString text = result.text.trimmed();
    log(text.isEmpty() ? tr("(adb printed nothing; exit status %1)").arg(result.status) : text);
    // The raw text stays in the log above; the plain words follow it.
    const std::optional<InstallFailure> failure = InstallFailure::fromOutput(result.text, result.status);
    if (failure) {
        const QString sentence = failure->sentence(QFileInfo(file).fileName());
        m_lastFailure = FailedInstall{*failure, file, sentence, serial};
        m_failureRun = run;
        log(sentence);
    } else {
        succeeded(serial, run);
    }
}

// A success clears the failure of an earlier operation on the same phone; a failure of
// the same queue stays in view until the queue is over.
void ApkInstaller::succeeded(const QString &serial, quint64 run) {
    if (m_lastFailure && m_lastFailure->serial == serial && m_failureRun != run) {
        m_lastFailure.reset();
        Q_EMIT changed();
    }
}

std::optional<ApkInstaller::QueueState> ApkInstaller::installQueue(const QString &serial) const {
    const auto found = m_queues.find(serial);
    if (found == m_queues.end())
        return std::nullopt;
    const Queue &q = found->second;
    return QueueState{q.current, q.done, q.total};
}

void ApkInstaller::cancelInstalls(const QString &serial) {
    const auto found = m_queues.find(serial);
    if (found == m_queues.end() || found->second.waiting.empty())
        return;
    Queue &queue = found->second;
    const int dropped = int(queue.waiting.size());
    queue.waiting.clear();
    queue.total -= dropped;
    log(dropped == 1 ? tr("Cancelled: 1 file was not installed.")
                     : tr("Cancelled: %1 files were not installed.").arg(dropped));
}

void ApkInstaller::cancelScreenshot() {
    if (m_screenshotJob)
        m_screenshotJob->cancel();
}

QCoro::Task<> ApkInstaller::uninstallAndInstall(QString package, QString file, QString serial) {
    QPointer<ApkInstaller> self(this);
    setBusy(true);
    const Result<> removed = co_await runUninstall(package, serial);
    if (!self)
        co_return;
    setBusy(false);
    if (!removed) {
        co_await refreshPackages(serial);
        co_return;
    }
    QList<QUrl> again;
    again.append(QUrl::fromLocalFile(file));
    co_await install(std::move(again), serial);
}

// Runs adb uninstall and logs what it said. A success when it said "Success": older phones
// end with 0 after a failed uninstall, so the words decide, as for installs. A failure
// carries adb's words; the caller checks that this installer still exists.
QCoro::Task<Result<>> ApkInstaller::runUninstall(QString package, QString serial) {
    QPointer<ApkInstaller> self(this);
    log(tr("Uninstalling %1...").arg(package));
    const QStringList arguments{QStringLiteral("uninstall"), package};
    const ProcessResult result = co_await AndroidTools::runADB(arguments, serial, 30.0);
    const QString text = result.launchError ? *result.launchError : result.text.trimmed();
    const QString summary = tr("%1 was not uninstalled.").arg(package);
    if (!self)
        co_return Result<>::failure(summary, text);
    log(text.isEmpty() ? tr("(no output)") : text);
    if (!result.succeeded() || !text.contains(QLatin1String("Success")))
        co_return Result<>::failure(summary, text);
    succeeded(serial, ++m_runs);
    co_return Result<>::success();
}

QCoro::Task<> ApkInstaller::refreshPackages(QString serial) {
    QPointer<ApkInstaller> self(this);
    const QStringList arguments{QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("list"),
                                QStringLiteral("packages"), QStringLiteral("-3")};
    // The list belongs to the phone asked for last: a listing overtaken by a newer one
    // (the user picked another phone meanwhile) is dropped when it comes back.
    const quint64 request = ++m_listRequests;
    const ProcessResult result = co_await AndroidTools::runADB(arguments, serial, 10.0);
    if (!self || request != self->m_listRequests)
        co_return;
    if (!result.succeeded()) {
        // Another phone's apps would read as this phone's; the same phone's last list stays.
        if (serial != m_packagesSerial)
            m_packages.clear();
        m_packagesSerial = serial;
        m_packagesNote = tr("Could not list apps: %1")
                             .arg(result.launchError ? *result.launchError : result.text.trimmed());
        Q_EMIT changed();
        co_return;
    }
    m_packagesSerial = serial;
    m_packages = packageNames(result.text);
    Q_EMIT changed();
    if (!m_packages.isEmpty()) {
        m_packagesNote.reset();
    } else {
        const QString said = result.text.trimmed();
        m_packagesNote = said.isEmpty() ? tr("No apps installed by you yet.") : tr("adb said: %1").arg(said);
    }
    Q_EMIT changed();
}

QCoro::Task<> ApkInstaller::uninstall(QString package, QString serial) {
    QPointer<ApkInstaller> self(this);
    setBusy(true);
    co_await runUninstall(package, serial);  // what adb said is in the log
    if (!self)
        co_return;
    setBusy(false);
    co_await refreshPackages(serial);
}

QCoro::Task<> ApkInstaller::screenshot(QString serial) {
    // One picture at a time: the second press of a slow one would only queue behind it.
    if (m_screenshotSerial)
        co_return;
    QPointer<ApkInstaller> self(this);
    auto job = std::make_shared<RunningJob>();
    m_screenshotJob = job;
    m_screenshotSerial = serial;
    setBusy(true);
    const QStringList arguments{QStringLiteral("exec-out"), QStringLiteral("screencap"),
                                QStringLiteral("-p")};
    const ProcessResult result = co_await AndroidTools::runADB(arguments, serial, m_screenshotTimeout, job);
    if (!self)
        co_return;
    m_screenshotJob.reset();
    m_screenshotSerial.reset();
    setBusy(false);

    if (result.cancelled && job->isCancelled()) {
        log(tr("Screenshot cancelled."));
        co_return;
    }
    // Only a finished run's whole picture is saved; a cut-off one would open as a broken
    // file later, long after the cause is forgotten.
    if (result.launchError) {
        log(tr("Screenshot failed: %1").arg(*result.launchError));
        co_return;
    }
    if (!result.succeeded()) {
        // adb's own words say most, unless they are the first part of a picture.
        const bool picture = looksLikePng(result.stdoutData);
        const QString said = result.text.trimmed();
        const bool ended = !result.timedOut && !result.cancelled;
        QString why = ended && !picture && !said.isEmpty() ? said : result.failureSummary();
        if (picture) {
            //: %1 is why the screenshot failed, a sentence of its own
            why = tr("%1 adb had sent %2 bytes; nothing was saved.")
                      .arg(why, QString::number(result.stdoutData.size()));
        }
        log(tr("Screenshot failed: %1").arg(why));
        co_return;
    }
    if (!looksLikePng(result.stdoutData)) {
        log(tr("Screenshot failed: %1").arg(result.text.trimmed()));
        co_return;
    }
    if (!endsLikePng(result.stdoutData)) {
        log(tr("Screenshot failed: the picture from adb is incomplete (%1 bytes); nothing was saved.")
                .arg(result.stdoutData.size()));
        co_return;
    }
    // Without a chooser there is nobody to ask: the same as a cancelled save panel.
    const std::optional<QString> target =
        m_chooser ? m_chooser(QStringLiteral("Android Screenshot.png")) : std::nullopt;
    if (!self || !target)
        co_return;
    const Result<> written = saveFile(*target, result.stdoutData);
    if (written) {
        const QFileInfo saved(*target);
        log(tr("Saved screenshot to %1 in %2.")
                .arg(saved.fileName(), QDir::toNativeSeparators(saved.absolutePath())));
        succeeded(serial, ++m_runs);
    } else
        log(tr("Could not save the screenshot: %1").arg(written.error()));
}

Result<> ApkInstaller::saveFile(const QString &path, const QByteArray &data) {
    // The bytes go to a temporary file beside the target, which replaces the target only
    // once everything is written: a failure half-way leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Result<>::failure(file.errorString());
    }
    // A short write is no error to QSaveFile, and commit() would then put a cut-off file
    // in place; writing on until the rest is refused brings out the system's reason.
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        if (n <= 0) {
            const QString why = n < 0 ? file.errorString() : tr("The file could not be written completely.");
            file.cancelWriting();
            return Result<>::failure(why);
        }
        written += n;
    }
    if (!file.commit()) {
        return Result<>::failure(file.errorString());
    }
    return Result<>::success();
}
