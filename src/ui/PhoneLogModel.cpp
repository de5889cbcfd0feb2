#include "PhoneLogModel.h"

#include "phonelog/PhoneLog.h"
#include "widgets/Style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPalette>

#include <algorithm>

namespace {
// One catch-up works at most this long, so a resume after a long pause never holds
// the window up.
constexpr qint64 kSyncBudgetNs = 6'000'000;
}

PhoneLogModel::PhoneLogModel(PhoneLog *log, QObject *parent) : QAbstractTableModel(parent), m_log(log) {
    if (log) {
        m_next = log->firstSeq();
        m_pidsVersion = log->pidsVersion();
    }
}

int PhoneLogModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PhoneLogModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const LogEntry &PhoneLogModel::entryAt(int row) const {
    return m_log->entry(m_rows.at(row));
}

QVariant PhoneLogModel::data(const QModelIndex &index, int role) const {
    if (!m_log || !index.isValid() || index.row() >= m_rows.size() || m_rows.at(index.row()) < m_log->firstSeq())
        return {};
    const LogEntry &e = entryAt(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Time: return e.time().toString();
        case Pid: return e.pid >= 0 ? QVariant(e.pid) : QVariant();
        case Tid: return e.tid >= 0 ? QVariant(e.tid) : QVariant();
        case Level:
            if (e.crash)
                //: In the Level column, for a line of the crash log.
                return tr("Crash");
            return e.level == '?' ? QString() : QString(QLatin1Char(e.level));
        case Tag: return e.tag().toString();
        case Message: return e.message().toString();
        default: return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        const QPalette palette = QApplication::palette();
        if (e.crash || levelRank(e.level) >= 4)
            return Style::red(palette);
        if (e.level == 'W')
            return Style::orange(palette);
        if (e.level == 'V' || e.level == 'D')
            return Style::secondary(palette);
        return {};
    }
    if (role == Qt::FontRole && e.crash) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::ToolTipRole && e.crash && index.column() == Level)
        return tr("From the crash log: the app stopped with this error.");
    return {};
}

QVariant PhoneLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const kNames[] = {
        QT_TR_NOOP("Time"),
        //: The number of the process that wrote the line.
        QT_TR_NOOP("PID"),
        //: The number of the thread that wrote the line.
        QT_TR_NOOP("TID"),
        QT_TR_NOOP("Level"),
        QT_TR_NOOP("Tag"),
        QT_TR_NOOP("Message"),
    };
    return section >= 0 && section < ColumnCount ? tr(kNames[section]) : QVariant();
}

void PhoneLogModel::setFilter(LogFilter filter) {
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    rebuild();
}

void PhoneLogModel::setPaused(bool paused) {
    m_paused = paused;
    if (!paused)
        sync();
}

qint64 PhoneLogModel::waiting() const {
    if (!m_log)
        return 0;
    return qint64(m_log->endSeq() - std::max(m_next, m_log->firstSeq()));
}

void PhoneLogModel::rebuild() {
    beginResetModel();
    m_rows.clear();
    m_next = m_log ? m_log->firstSeq() : 0;
    if (m_log)
        m_pidsVersion = m_log->pidsVersion();
    endResetModel();
    sync();
}

bool PhoneLogModel::sync() {
    if (!m_log)
        return false;
    // A pid that joined the app's may belong to entries already passed over; while
    // paused the rows stay as they are until the resume.
    if (!m_paused && !m_filter.package.isEmpty() && m_log->pidsVersion() != m_pidsVersion) {
        rebuild();
        return m_next < m_log->endSeq();
    }
    if (!m_paused)
        m_pidsVersion = m_log->pidsVersion();
    // Rows whose entries the log dropped (a full buffer, or Clear) go first, in one batch.
    const quint64 first = m_log->firstSeq();
    const auto kept = std::lower_bound(m_rows.cbegin(), m_rows.cend(), first);
    if (const int gone = int(kept - m_rows.cbegin()); gone > 0) {
        beginRemoveRows({}, 0, gone - 1);
        m_rows.remove(0, gone);
        endRemoveRows();
    }
    m_next = std::max(m_next, first);
    if (m_paused)
        return false;
    QElapsedTimer clock;
    clock.start();
    QVector<quint64> fresh;
    const QSet<qint32> &pids = m_log->packagePids();
    const quint64 end = m_log->endSeq();
    while (m_next < end) {
        if (m_filter.matches(m_log->entry(m_next), pids))
            fresh.append(m_next);
        ++m_next;
        if ((m_next & 1023) == 0 && clock.nsecsElapsed() > kSyncBudgetNs)
            break;
    }
    if (!fresh.isEmpty()) {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + fresh.size() - 1));
        m_rows.append(fresh);
        endInsertRows();
    }
    return m_next < end;
}

QStringList PhoneLogModel::shownLines() const {
    QStringList lines;
    if (!m_log)
        return lines;
    lines.reserve(m_rows.size());
    for (quint64 seq : m_rows) {
        if (seq >= m_log->firstSeq())
            lines.append(m_log->entry(seq).line);
    }
    return lines;
}
