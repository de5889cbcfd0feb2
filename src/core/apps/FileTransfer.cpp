#include "FileTransfer.h"

#include "AppActions.h"
#include "DeviceShell.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"
#include "text/TextLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

QString sizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024)
        return QCoreApplication::translate("FileTransfer", "%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
    if (bytes >= 1024)
        return QCoreApplication::translate("FileTransfer", "%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QCoreApplication::translate("FileTransfer", "%1 bytes").arg(bytes);
}

} // namespace

FileTransfer::FileTransfer(QObject *parent)
    : QObject(parent), m_progress(std::make_shared<std::atomic<int>>(-1)), m_poll(new QTimer(this)) {
    // The reading thread only stores a number; the main thread picks it up a few times a
    // second, so a chatty push costs a few renders.
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &FileTransfer::pollProgress);
}

FileTransfer::~FileTransfer() = default;

void FileTransfer::setStatus(QString text) {
    m_status = std::move(text);
    Q_EMIT changed();
}

void FileTransfer::pollProgress() {
    const int value = m_progress->load();
    if (value >= 0 && value != m_percent) {
        m_percent = value;
        Q_EMIT changed();
    }
}

std::optional<int> FileTransfer::progressIn(const QString &chunk) {
    static const QRegularExpression line(QStringLiteral("\\[\\s*(\\d{1,3})%\\]"));
    std::optional<int> last;
    auto it = line.globalMatch(chunk);
    while (it.hasNext())
        last = std::min(100, it.next().captured(1).toInt());
    return last;
}

QList<FileTransfer::Entry> FileTransfer::parseListing(const QString &text) {
    // toybox ls -la: mode, links, owner, group, size, date, time, name.
    static const QRegularExpression row(
        QStringLiteral("^([-dlcbps])[-rwxsStT]{9}\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\S+\\s(.+)$"));
    QList<Entry> entries;
    for (const QString &line : TextLines::split(text)) {
        const auto match = row.match(line);
        if (!match.hasMatch())
            continue;
        QString name = match.captured(3);
        const bool link = match.captured(1) == QLatin1String("l");
        if (link && name.contains(QLatin1String(" -> ")))
            name = name.section(QLatin1String(" -> "), 0, 0);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        entries.append({name, match.captured(1) == QLatin1String("d") || link, match.captured(2).toLongLong()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.folder != b.folder)
            return a.folder;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

QCoro::Task<bool> FileTransfer::push(QStringList files, QString serial) {
    QPointer<FileTransfer> self(this);
    m_busy = true;
    Q_EMIT changed();
    int arrived = 0;
    QStringList sentences;
    for (const QString &file : files) {
        const bool ok = co_await pushOne(file, serial);
        if (!self)
            co_return false;
        arrived += ok ? 1 : 0;
        sentences.append(m_status);
    }
    m_busy = false;
    m_current.clear();
    setStatus(sentences.join(QLatin1Char(' ')));
    co_return arrived == files.size();
}

QCoro::Task<bool> FileTransfer::pushOne(QString file, QString serial) {
    QPointer<FileTransfer> self(this);
    const QFileInfo info(file);
    if (!info.isFile()) {
        setStatus(tr("%1 is not a file that can be sent.").arg(info.fileName()));
        co_return false;
    }
    const std::optional<QString> adb = AndroidTools::adbPath();
    if (!adb) {
        setStatus(tr("adb was not found. Install the emulator and platform tools on the Setup tab first."));
        co_return false;
    }
    const QString remote = kDownloadFolder + QLatin1Char('/') + info.fileName();
    m_current = info.fileName();
    m_percent = 0;
    m_progress->store(0);
    Q_EMIT changed();
    auto progress = m_progress;
    m_poll->start();
    // Local and remote path are arguments of adb itself, not words for the phone's shell.
    const QStringList arguments{QStringLiteral("-s"), serial, QStringLiteral("push"), info.absoluteFilePath(), remote};
    ToolRunner::OutputCallback onOutput = [progress](const QString &chunk) {
        if (const std::optional<int> p = progressIn(chunk))
            progress->store(*p);
    };
    const ProcessResult result =
        co_await ToolRunner::run(*adb, arguments, AndroidTools::environment(), std::nullopt, std::nullopt, nullptr,
                                 std::move(onOutput), ToolRunner::OutputLimit{1 << 20, true});
    if (!self)
        co_return false;
    m_poll->stop();
    pollProgress();
    if (!result.succeeded()) {
        setStatus(tr("Could not send %1: %2").arg(info.fileName(), AppActions::reason(result)));
        co_return false;
    }
    const std::optional<qint64> size = co_await remoteSize(remote, serial);
    if (!self)
        co_return false;
    if (size != info.size()) {
        setStatus(size ? tr("%1 arrived incomplete: the phone holds %2 of %3.")
                             .arg(info.fileName(), sizeText(*size), sizeText(info.size()))
                       : tr("adb reported %1 as sent, but the phone does not list it in Download.")
                             .arg(info.fileName()));
        co_return false;
    }
    // The media scanner adds the file to the phone's media library, where galleries and
    // file pickers look; without it the file is there but unseen until the next scan.
    const QString uri = QUrl::fromLocalFile(remote).toString(QUrl::FullyEncoded);
    const QStringList scan = DeviceShell::command({QStringLiteral("am"), QStringLiteral("broadcast"), QStringLiteral("-a"),
                                                   QStringLiteral("android.intent.action.MEDIA_SCANNER_SCAN_FILE"),
                                                   QStringLiteral("-d"), uri});
    co_await AndroidTools::runADB(scan, serial, 30.0);
    if (!self)
        co_return false;
    m_percent = 100;
    setStatus(tr("Sent %1 (%2) to Download on the phone.").arg(info.fileName(), sizeText(info.size())));
    co_return true;
}

QCoro::Task<std::optional<qint64>> FileTransfer::remoteSize(QString remote, QString serial) {
    // stat prints the size alone, so no file name (which may hold a line break) is parsed.
    const QStringList arguments =
        DeviceShell::command({QStringLiteral("stat"), QStringLiteral("-c"), QStringLiteral("%s"), remote});
    const ProcessResult stat = co_await AndroidTools::runADB(arguments, serial, 30.0);
    bool ok = false;
    const qint64 size = stat.text.trimmed().toLongLong(&ok);
    if (!stat.succeeded() || !ok)
        co_return std::nullopt;
    co_return size;
}

QCoro::Task<bool> FileTransfer::list(QString folder, QString serial) {
    QPointer<FileTransfer> self(this);
    m_busy = true;
    Q_EMIT changed();
    // The trailing slash lists a folder's contents even when the path is a link to one.
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QStringList arguments = DeviceShell::command({QStringLiteral("ls"), QStringLiteral("-la"), path});
    const ProcessResult listed = co_await AndroidTools::runADB(arguments, serial, 30.0);
    if (!self)
        co_return false;
    m_busy = false;
    if (!listed.succeeded()) {
        setStatus(tr("Could not list %1: %2").arg(folder, AppActions::reason(listed)));
        co_return false;
    }
    m_folder = folder;
    m_entries = parseListing(listed.text);
    setStatus(m_entries.isEmpty() ? tr("%1 is empty.").arg(folder)
                                  : tr("%1 holds %2 items.").arg(folder, QString::number(m_entries.size())));
    co_return true;
}

QCoro::Task<bool> FileTransfer::pull(QString remote, QString localFolder, QString serial) {
    QPointer<FileTransfer> self(this);
    const QString name = remote.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        setStatus(tr("Choose a file on the phone to copy."));
        co_return false;
    }
    m_busy = true;
    Q_EMIT changed();
    const std::optional<qint64> expected = co_await remoteSize(remote, serial);
    if (!self)
        co_return false;
    const QString target = QDir(localFolder).absoluteFilePath(name);
    const QStringList arguments{QStringLiteral("pull"), remote, target};
    const ProcessResult result = co_await AndroidTools::runADB(arguments, serial);
    if (!self)
        co_return false;
    m_busy = false;
    const QFileInfo saved(target);
    if (!result.succeeded()) {
        setStatus(tr("Could not copy %1: %2").arg(name, AppActions::reason(result)));
        co_return false;
    }
    if (!saved.isFile() || (expected && saved.size() != *expected)) {
        setStatus(tr("adb reported %1 as copied, but the file in %2 is missing or incomplete.")
                      .arg(name, QDir::toNativeSeparators(localFolder)));
        co_return false;
    }
    setStatus(tr("Copied %1 (%2) to %3.")
                  .arg(name, sizeText(saved.size()), QDir::toNativeSeparators(localFolder)));
    co_return true;
}
