/*
 * Reports whether any cell of a record holds at least one non-empty string; a record with no
 * cells, or only empty parts, holds no value.
 */
#include "capture/record.h"

#include <algorithm>

namespace harvexa {

bool CapturedRecord::holdsValue() const
{
    return std::any_of(cells.cbegin(), cells.cend(), [](const QStringList &cell) {
        return std::any_of(cell.cbegin(), cell.cend(), [](const QString &part) { return !part.isEmpty(); });
    });
}

} // namespace harvexa
