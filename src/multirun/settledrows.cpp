/*
 * Sorts records by their cells and adds them in that order to a new ResultRows, so equal captures
 * give the same grid whatever order they arrived in.
 */
#include "multirun/settledrows.h"

#include "results/resultrows.h"

#include <algorithm>

namespace harvexa {

std::unique_ptr<ResultRows> SettledRows(QList<QList<QStringList>> records, const QStringList &captions)
{
    std::sort(records.begin(), records.end());
    auto settled = std::make_unique<ResultRows>();
    qsizetype fields = 0;
    for (const QList<QStringList> &cells : records)
        fields = std::max(fields, cells.size());
    // Columns cover the widest record and every caption: 3 captions and a 5-cell record give 5
    // columns, the last two without a caption.
    settled->resetColumns(int(std::max(fields, captions.size())));
    for (qsizetype i = 0; i < captions.size(); ++i)
        settled->setColumnCaption(int(i), captions[i]);
    CapturedRecord record;
    for (QList<QStringList> &cells : records) {
        record.cells = std::move(cells);
        settled->addRecord(record);
    }
    return settled;
}

std::unique_ptr<ResultRows> SettledRows(const ResultRows &rows)
{
    QList<QList<QStringList>> records;
    records.reserve(rows.rowCount());
    rows.forEachRecord([&records](const QList<QStringList> &cells) { records.append(cells); });
    return SettledRows(std::move(records), rows.columnCaptions());
}

} // namespace harvexa
