#include "ScreenRecorder.h"

#include "Log.h"
#include "sdk/AndroidTools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTimer>

ScreenRecorder::ScreenRecorder(QString serial, QObject *parent)
    : QObject(parent), m_serial(std::move(serial)), m_stopRetry(new QTimer(this)) {
    // A stop that came while one segment had ended and the next was just starting finds
    // no screenrecord to interrupt: it is asked again until the recording has ended.
    m_stopRetry->setInterval(2000);
    connect(m_stopRetry, &QTimer::timeout, this, &ScreenRecorder::interrupt);
}

Result<> ScreenRecorder::checkFolder(const QString &folder) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return Result<>::failure(tr("Choose a folder for the recording."));
    // The permission bits can lie (ACLs, read-only volumes): a file made there is the answer.
    QTemporaryFile probe(folder + QStringLiteral("/.velmora-write-test-XXXXXX"));
    if (!probe.open())
        //: %1 is the folder's name
        return Result<>::failure(tr("The folder “%1” cannot be written to; choose another folder for the recording.")
                                     .arg(info.fileName().isEmpty() ? folder : info.fileName()));
    return Result<>::success();
}

QString ScreenRecorder::fileName(const QString &phoneName, const QDateTime &when) {
    QString safe = phoneName;
    safe.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("%1 %2.h264").arg(safe, when.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")));
}

bool ScreenRecorder::start(const QString &folder, const QString &phoneName) {
    if (m_recording)
        return false;
    m_error.clear();
    if (const Result<> checked = checkFolder(folder); !checked) {
        m_error = checked.error();
        Q_EMIT changed();
        return false;
    }
    m_file = QDir(folder).filePath(fileName(phoneName, QDateTime::currentDateTime()));
    QFile out(m_file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        //: %1 is the file's name, %2 the system's reason
        m_error = tr("The recording file “%1” cannot be made: %2.").arg(QFileInfo(m_file).fileName(), out.errorString());
        Q_EMIT changed();
        return false;
    }
    out.close();
    m_recording = true;
    m_stopRequested = false;
    m_segments = 0;
    m_clock.start();
    Q_EMIT changed();
    // A name of our own on the phone: nothing the user typed reaches the phone's shell.
    m_token = QString::number(QRandomGenerator::global()->generate64(), 16);
    record(m_token);
    return true;
}

void ScreenRecorder::stop() {
    if (!m_recording || m_stopRequested)
        return;
    m_stopRequested = true;
    Q_EMIT changed();
    interrupt();
    m_stopRetry->start();
}

namespace {
// The interrupt nobody waits for. pkill's status 1 says no segment runs any more (it ended
// by itself, or between two segments), which the stop's retries expect; anything else is
// logged.
QCoro::Task<> interruptSegment(QString serial, QString token) {
    const QStringList args{QStringLiteral("shell"), QStringLiteral("pkill"), QStringLiteral("-INT"),
                           QStringLiteral("-f"), QStringLiteral("velmora-rec-") + token};
    const ProcessResult r = co_await AndroidTools::runADB(args, serial, 30.0);
    if (!r.succeeded() && !(r.status == 1 && !r.launchError && !r.timedOut && !r.cancelled))
        qCInfo(lcPhones).noquote() << "The screen recording on" << serial
                                   << "could not be interrupted:" << r.failureSummary();
}

// A segment's copy that is no longer needed; one left behind is named after the recording.
void removePart(const QString &part) {
    if (QFile::exists(part) && !QFile::remove(part))
        qCInfo(lcPhones).noquote() << "Cannot remove the recording's partial copy" << part;
}
} // namespace

void ScreenRecorder::interrupt() {
    // Interrupted, screenrecord finishes its stream and exits; only our own segments match.
    interruptSegment(m_serial, m_token);
}

void ScreenRecorder::fail(const QString &sentence) {
    if (m_error.isEmpty())
        m_error = sentence;
}

QCoro::Task<> ScreenRecorder::record(QString token) {
    QPointer<ScreenRecorder> self(this);
    for (int index = 0;; ++index) {
        const bool ok = co_await takeSegment(token, index);
        if (!self)
            co_return;
        if (!ok || m_stopRequested)
            break;
    }
    m_recording = false;
    m_stopRetry->stop();
    m_lastMs = m_clock.elapsed();
    if (m_error.isEmpty() && QFileInfo(m_file).size() == 0)
        fail(tr("The phone recorded nothing."));
    Q_EMIT changed();
    Q_EMIT finished();
}

QCoro::Task<bool> ScreenRecorder::takeSegment(QString token, int index) {
    QPointer<ScreenRecorder> self(this);
    const QString remote = QStringLiteral("/sdcard/velmora-rec-%1-%2.h264").arg(token).arg(index);
    const QStringList record{QStringLiteral("shell"), QStringLiteral("screenrecord"), QStringLiteral("--output-format=h264"),
                             QStringLiteral("--time-limit"), QString::number(m_segmentSeconds), remote};
    const ProcessResult shot = co_await AndroidTools::runADB(record, m_serial, m_segmentSeconds + 120.0);
    if (!self)
        co_return false;
    if (!shot.succeeded()) {
        //: %1 is the phone's own words, or a sentence of the app's
        fail(tr("The phone stopped recording: %1").arg(shot.text.trimmed().isEmpty() ? shot.failureSummary() : shot.text.trimmed()));
        co_return false;
    }
    const QString part = m_file + QStringLiteral(".part");
    const QStringList pullArgs{QStringLiteral("pull"), remote, part};
    const ProcessResult pulled = co_await AndroidTools::runADB(pullArgs, m_serial, 600.0);
    const QStringList rmArgs{QStringLiteral("shell"), QStringLiteral("rm"), QStringLiteral("-f"), remote};
    const ProcessResult removed = co_await AndroidTools::runADB(rmArgs, m_serial, 30.0);
    // A segment left on the phone costs its storage, not the recording.
    if (!removed.succeeded())
        qCInfo(lcPhones).noquote() << "Cannot remove" << remote << "from the phone:" << removed.failureSummary();
    if (!self)
        co_return false;
    if (!pulled.succeeded()) {
        removePart(part);
        //: %1 is adb's own words
        fail(tr("The recording could not be copied from the phone: %1").arg(pulled.text.trimmed()));
        co_return false;
    }
    QFile in(part), out(m_file);
    bool appended = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Append);
    while (appended && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        appended = out.write(chunk) == chunk.size();
    }
    appended = appended && out.flush();
    in.close();
    out.close();
    removePart(part);
    if (!appended) {
        //: %1 is the file's name, %2 the system's reason
        fail(tr("The recording could not be written to “%1”: %2.").arg(QFileInfo(m_file).fileName(), out.errorString()));
        co_return false;
    }
    ++m_segments;
    Q_EMIT changed();
    co_return true;
}
