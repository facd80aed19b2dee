#include "capture/record.h"

#include "template/formulas.h"

namespace harvexa {

QString CapturedRecord::cellText(qsizetype i) const
{
    return i < cells.size() ? cells[i].join(GroupSeparator) : QString();
}

QString CapturedRecord::duplicateKey() const
{
    QString key;
    for (const QStringList &cell : cells) {
        for (qsizetype p = 0; p < cell.size(); ++p) {
            if (p > 0)
                key += GroupSeparator;
            key += cell[p];
        }
    }
    return key;
}

} // namespace harvexa
