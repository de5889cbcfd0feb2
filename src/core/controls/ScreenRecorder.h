#pragma once
// Records a phone's screen into one file on the Mac for as long as the user wants.
// The phone's screenrecord stops by itself after three minutes, so the recording is a row
// of segments, each written on the phone as a raw H.264 stream, pulled and appended to
// the file. A raw H.264 stream is a run of self-contained pieces (each segment opens with
// its parameter sets and a key frame), so the joined file plays as one video without
// re-encoding or a container to rewrite. Stop interrupts the running segment, which then
// closes its stream cleanly.

#include "Result.h"
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class ScreenRecorder : public QObject {
    Q_OBJECT
public:
    explicit ScreenRecorder(QString serial, QObject *parent = nullptr);

    // Whether the folder can take the recording; a failure says why not, as a sentence.
    static Result<> checkFolder(const QString &folder);
    // "<phone> 2026-12-19 at 18.30.05.h264": the format in the name.
    static QString fileName(const QString &phoneName, const QDateTime &when);

    // Seconds per segment: the phone's limit of 180 unless a test shortens it.
    void setSegmentSeconds(int seconds) { m_segmentSeconds = seconds; }

    // False (and error() says why) when the folder cannot take it; nothing is sent then.
    bool start(const QString &folder, const QString &phoneName);
    void stop();

    bool isRecording() const { return m_recording; }
    qint64 elapsedMs() const { return m_recording && m_clock.isValid() ? m_clock.elapsed() : m_lastMs; }
    const QString &file() const { return m_file; }
    const QString &error() const { return m_error; }
    int segments() const { return m_segments; }

Q_SIGNALS:
    void changed();
    void finished();  // the file is complete (or the error says why not)

private:
    QCoro::Task<> record(QString token);
    QCoro::Task<bool> takeSegment(QString token, int index);
    void fail(const QString &sentence);
    void interrupt();

    QString m_serial;
    int m_segmentSeconds = 180;
    bool m_recording = false;
    bool m_stopRequested = false;
    QString m_file;
    QString m_token;  // in the names of this recording's files on the phone
    QString m_error;
    int m_segments = 0;
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
    class QTimer *m_stopRetry = nullptr;
};
