#pragma once
// The rows of the phone log view: the entries of a PhoneLog that pass the filter, in
// arrival order. It follows the log in batches (sync()), appending new rows and removing
// those dropped from the front in one insert and one remove each, and takes nothing new
// while paused; the log itself keeps reading meanwhile, so resuming shows every line.

#include "phonelog/LogFilter.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

class PhoneLog;

class PhoneLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Pid, Tid, Level, Tag, Message, ColumnCount };

    explicit PhoneLogModel(PhoneLog *log, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setFilter(LogFilter filter);
    const LogFilter &filter() const { return m_filter; }
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Entries that arrived while paused and are not shown yet.
    qint64 waiting() const;

    // Catches up with the log: at most a time budget's worth of new entries per call;
    // true when it is not done yet.
    bool sync();
    // The lines shown, as they came.
    QStringList shownLines() const;
    const LogEntry &entryAt(int row) const;

private:
    void rebuild();

    QPointer<PhoneLog> m_log;
    LogFilter m_filter;
    bool m_paused = false;
    QVector<quint64> m_rows;  // sequence numbers of the shown entries
    quint64 m_next = 0;       // the first entry not looked at yet
    quint64 m_pidsVersion = 0;
};
