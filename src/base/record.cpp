/*
 * Tests a record for content and converts cells to and from the journals' JSON, one array of part
 * strings per cell.
 */
#include "base/record.h"

#include <algorithm>

namespace harvexa {

bool CapturedRecord::holdsValue() const
{
    return std::any_of(cells.cbegin(), cells.cend(), [](const QStringList &cell) {
        return std::any_of(cell.cbegin(), cell.cend(), [](const QString &part) { return !part.isEmpty(); });
    });
}

QJsonArray CellsToJson(const QList<QStringList> &cells)
{
    QJsonArray out;
    for (const QStringList &cell : cells)
        out.append(QJsonArray::fromStringList(cell));
    return out;
}

QList<QStringList> CellsFromJson(const QJsonArray &json)
{
    QList<QStringList> cells;
    for (const QJsonValue &cell : json) {
        QStringList parts;
        for (const QJsonValue &part : cell.toArray())
            parts.append(part.toString());
        // Padding an empty or non-array cell to one empty part keeps the rule that no cell is an
        // empty list. Non-string parts read as empty strings.
        if (parts.isEmpty())
            parts.append(QString());
        cells.append(parts);
    }
    return cells;
}

} // namespace harvexa
