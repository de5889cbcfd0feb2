#pragma once
// Files between the computer and a running phone's shared storage: pushes into the
// phone's Download folder with progress (and tells the media scanner, so the phone's
// apps see the file), lists a folder of /sdcard, and pulls a file back into a folder the
// user chose. Each transfer ends with one sentence in status(), after the result was
// checked on the other side (the size the phone lists, the file on the computer).

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>

class QTimer;

class FileTransfer : public QObject {
    Q_OBJECT
public:
    static inline const QString kDownloadFolder = QStringLiteral("/sdcard/Download");

    struct Entry {
        QString name;
        bool folder = false;
        qint64 size = 0;
        bool operator==(const Entry &) const = default;
    };

    explicit FileTransfer(QObject *parent = nullptr);
    ~FileTransfer() override;

    const QString &status() const { return m_status; }
    bool busy() const { return m_busy; }
    // The file being copied and its percentage, while a push runs.
    const QString &currentFile() const { return m_current; }
    int percent() const { return m_percent; }
    // The folder listed last and what it holds (folders first, then by name).
    const QString &folder() const { return m_folder; }
    const QList<Entry> &entries() const { return m_entries; }

    // Pushes each file in turn; true when every one arrived whole.
    QCoro::Task<bool> push(QStringList files, QString serial);
    QCoro::Task<bool> list(QString folder, QString serial);
    // Pulls <remote> into the local folder under its own name; true when it is there with
    // the size the phone listed.
    QCoro::Task<bool> pull(QString remote, QString localFolder, QString serial);

    // The percentage of the last "[ 42%] <path>" line in the chunk, or nothing.
    static std::optional<int> progressIn(const QString &chunk);
    // The entries of `ls -la` output; ".", ".." and lines it cannot read are left out.
    static QList<Entry> parseListing(const QString &text);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> pushOne(QString file, QString serial);
    QCoro::Task<std::optional<qint64>> remoteSize(QString remote, QString serial);
    void setStatus(QString text);
    void pollProgress();

    QString m_status;
    bool m_busy = false;
    QString m_current;
    int m_percent = 0;
    QString m_folder;
    QList<Entry> m_entries;
    // Written by the reading thread of a push, read on the main thread by the timer.
    std::shared_ptr<std::atomic<int>> m_progress;
    QTimer *m_poll = nullptr;
};
