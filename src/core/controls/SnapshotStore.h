#pragma once
// The named snapshots of one running phone: listed by the emulator's console, with the
// size each takes on disk in the phone's snapshots/ folder; saved, loaded and deleted
// through the console, each checked against the list afterwards.

#include "Result.h"
#include "PhoneConsole.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

struct SnapshotInfo {
    QString name;
    qint64 bytes = 0;  // on disk; 0 when the folder cannot be read
    QDateTime saved;
    bool operator==(const SnapshotInfo &) const = default;
};

class SnapshotStore {
    Q_DECLARE_TR_FUNCTIONS(SnapshotStore)

public:
    SnapshotStore(QString serial, QString avdPath) : m_console(std::move(serial)), m_avdPath(std::move(avdPath)) {}

    // The state "Reset to clean" loads, saved by "Save clean state".
    static QString cleanName() { return QStringLiteral("velmora_clean"); }
    // The quick-boot snapshot the emulator saves on exit; it is not the user's to delete.
    static QString quickBootName() { return QStringLiteral("default_boot"); }
    // Whether a name can be a snapshot's; a failure says why not, as a sentence.
    static Result<> checkName(const QString &name);
    // The names in the console's "avd snapshot list" table.
    static QStringList parseList(const QString &text);

    // The snapshots in the console's order.
    QCoro::Task<Result<QList<SnapshotInfo>>> list();
    // Each succeeds only when the list read afterwards agrees (load: when the console
    // confirmed it).
    QCoro::Task<Result<>> save(QString name);
    QCoro::Task<Result<>> load(QString name);
    QCoro::Task<Result<>> remove(QString name);

    qint64 sizeOnDisk(const QString &name) const;

private:
    PhoneConsole m_console;
    QString m_avdPath;
};
