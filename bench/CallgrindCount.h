#pragma once
// Instruction counts of a callgrind output file, by the object (executable or shared
// library) the instructions ran in. Only self costs are summed: the line after a "calls="
// line is the inclusive cost of that call, already counted in the callee.

#include <QFile>
#include <QHash>
#include <QString>

#include <algorithm>
#include <vector>

namespace Bench {

struct ObjectCost {
    QString object;
    unsigned long long instructions = 0;
};

// Sorted, most instructions first; empty when the file cannot be read.
inline std::vector<ObjectCost> instructionsByObject(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QHash<QByteArray, QString> names; // "(id)" -> object, shared by ob= and cob=
    QHash<QString, unsigned long long> costs;
    QString current;
    int eventColumn = 1; // after the positions
    bool callCostNext = false;
    const auto resolve = [&names](const QByteArray &value) {
        const QByteArray v = value.trimmed();
        if (!v.startsWith('('))
            return QString::fromUtf8(v);
        const qsizetype close = v.indexOf(')');
        const QByteArray id = v.left(close + 1);
        if (close + 1 < v.size())
            names.insert(id, QString::fromUtf8(v.mid(close + 1).trimmed()));
        return names.value(id);
    };
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty())
            continue;
        if (callCostNext) {
            callCostNext = false;
            continue;
        }
        const char c = line.at(0);
        if (line.startsWith("positions:")) {
            eventColumn = int(line.mid(10).simplified().split(' ').size());
        } else if (line.startsWith("ob=")) {
            current = resolve(line.mid(3));
        } else if (line.startsWith("cob=")) {
            resolve(line.mid(4));
        } else if (line.startsWith("calls=")) {
            callCostNext = true;
        } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '*') {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > eventColumn)
                costs[current] += fields.at(eventColumn).toULongLong();
        }
    }
    std::vector<ObjectCost> out;
    for (auto it = costs.cbegin(); it != costs.cend(); ++it)
        out.push_back({it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const ObjectCost &a, const ObjectCost &b) { return a.instructions > b.instructions; });
    return out;
}

} // namespace Bench
