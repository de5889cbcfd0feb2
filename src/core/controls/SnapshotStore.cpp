#include "SnapshotStore.h"

#include "text/TextLines.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

Result<> SnapshotStore::checkName(const QString &name) {
    // The console splits its command line at spaces and the name becomes a folder name,
    // so only a plain file-name alphabet is safe, and no leading dot or dash.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$"));
    if (name.isEmpty())
        return Result<>::failure(QStringLiteral("Give the snapshot a name."));
    if (!plain.match(name).hasMatch())
        return Result<>::failure(QStringLiteral("A snapshot name may hold only letters, digits, dots, dashes and underscores "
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

QCoro::Task<SnapshotList> SnapshotStore::list() {
    const ControlAnswer r = co_await m_console.console(PhoneConsole::words("avd snapshot list"));
    if (!r.ok)
        co_return SnapshotList{{}, r.error};
    SnapshotList out;
    for (const QString &name : parseList(r.value)) {
        const QFileInfo folder(m_avdPath + QStringLiteral("/snapshots/") + name);
        out.snapshots.append({name, sizeOnDisk(name), folder.lastModified()});
    }
    co_return out;
}

QCoro::Task<ControlAnswer> SnapshotStore::save(QString name) {
    if (const Result<> checked = checkName(name); !checked)
        co_return ControlAnswer::failure(checked.error());
    const ControlAnswer r = co_await m_console.console((PhoneConsole::words("avd snapshot save") << name));
    if (!r.ok)
        co_return r;
    const SnapshotList after = co_await list();
    for (const SnapshotInfo &s : after.snapshots)
        if (s.name == name)
            co_return ControlAnswer::success(name);
    co_return ControlAnswer::failure(QStringLiteral("The emulator said it saved “%1”, but the snapshot is not in its list.").arg(name),
                                     r.value);
}

QCoro::Task<ControlAnswer> SnapshotStore::load(QString name) {
    if (const Result<> checked = checkName(name); !checked)
        co_return ControlAnswer::failure(checked.error());
    co_return co_await m_console.console((PhoneConsole::words("avd snapshot load") << name));
}

QCoro::Task<ControlAnswer> SnapshotStore::remove(QString name) {
    if (const Result<> checked = checkName(name); !checked)
        co_return ControlAnswer::failure(checked.error());
    const ControlAnswer r = co_await m_console.console((PhoneConsole::words("avd snapshot delete") << name));
    if (!r.ok)
        co_return r;
    const SnapshotList after = co_await list();
    for (const SnapshotInfo &s : after.snapshots)
        if (s.name == name)
            co_return ControlAnswer::failure(QStringLiteral("The snapshot “%1” is still there after deleting it.").arg(name), r.value);
    co_return ControlAnswer::success(name);
}
