#include "SnapshotStore.h"

#include "text/TextLines.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

Result<> SnapshotStore::checkName(const QString &name) {
    // The console splits its command line at spaces and the name becomes a folder name,
    // so only a plain file-name alphabet is safe, and no leading dot or dash.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$"));
    if (name.isEmpty())
        return Result<>::failure(tr("Give the snapshot a name."));
    if (!plain.match(name).hasMatch())
        return Result<>::failure(tr("A snapshot name may hold only letters, digits, dots, dashes and underscores "
                                    "(no spaces or slashes), start with a letter or digit and be at most 64 long."));
    return Result<>::success();
}

QStringList SnapshotStore::parseList(const QString &text) {
    // "ID  TAG  VM SIZE  DATE  VM CLOCK" and a row per snapshot, then OK.
    QStringList names;
    bool inTable = false;
    for (const QString &line : TextLines::split(text)) {
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[0] == QLatin1String("ID") && words[1] == QLatin1String("TAG")) {
            inTable = true;
            continue;
        }
        if (inTable && words.size() >= 2 && words[0] != QLatin1String("OK"))
            names.append(words[1]);
    }
    return names;
}

qint64 SnapshotStore::sizeOnDisk(const QString &name) const {
    qint64 total = 0;
    QDirIterator it(m_avdPath + QStringLiteral("/snapshots/") + name, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

QCoro::Task<Result<QList<SnapshotInfo>>> SnapshotStore::list() {
    const Result<QString> r = co_await m_console.console(PhoneConsole::words("avd snapshot list"));
    if (!r)
        co_return Result<QList<SnapshotInfo>>::failure(r.error(), r.details());
    QList<SnapshotInfo> snapshots;
    for (const QString &name : parseList(*r)) {
        const QFileInfo folder(m_avdPath + QStringLiteral("/snapshots/") + name);
        snapshots.append({name, sizeOnDisk(name), folder.lastModified()});
    }
    co_return Result<QList<SnapshotInfo>>::success(snapshots);
}

namespace {

bool listed(const Result<QList<SnapshotInfo>> &list, const QString &name) {
    return list && std::any_of(list->begin(), list->end(), [&](const SnapshotInfo &s) { return s.name == name; });
}

} // namespace

QCoro::Task<Result<>> SnapshotStore::save(QString name) {
    if (const Result<> checked = checkName(name); !checked)
        co_return checked;
    const Result<QString> r = co_await m_console.console((PhoneConsole::words("avd snapshot save") << name));
    if (!r)
        co_return Result<>::failure(r.error(), r.details());
    const Result<QList<SnapshotInfo>> after = co_await list();
    if (listed(after, name))
        co_return Result<>::success();
    //: %1 is the snapshot's name
    co_return Result<>::failure(tr("The emulator said it saved “%1”, but the snapshot is not in its list.").arg(name), *r);
}

QCoro::Task<Result<>> SnapshotStore::load(QString name) {
    if (const Result<> checked = checkName(name); !checked)
        co_return checked;
    const Result<QString> r = co_await m_console.console((PhoneConsole::words("avd snapshot load") << name));
    co_return r ? Result<>::success() : Result<>::failure(r.error(), r.details());
}

QCoro::Task<Result<>> SnapshotStore::remove(QString name) {
    if (const Result<> checked = checkName(name); !checked)
        co_return checked;
    const Result<QString> r = co_await m_console.console((PhoneConsole::words("avd snapshot delete") << name));
    if (!r)
        co_return Result<>::failure(r.error(), r.details());
    const Result<QList<SnapshotInfo>> after = co_await list();
    if (listed(after, name))
        //: %1 is the snapshot's name
        co_return Result<>::failure(tr("The snapshot “%1” is still there after deleting it.").arg(name), *r);
    co_return Result<>::success();
}
