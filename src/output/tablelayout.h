#pragma once
// How rows lay out in a table whose cells hold one value each (a spreadsheet
// sheet, a database table): a field cut into parts takes as many columns as
// its most-cut value, and every column gets a caption of its own.

#include <QList>
#include <QStringList>

namespace harvexa {

class ResultRows;

struct TableLayout
{
    QList<int> partsPerField;   // columns of each field
    QStringList captions;       // one per column, unique

    // Lays out the rows' fields, captioned as the grid's columns.
    static TableLayout of(const ResultRows &rows);
    // The same for some records (a page's), captioned with `gridCaptions`.
    static TableLayout of(const QStringList &gridCaptions, const QList<QList<QStringList>> &records);
    // One row's cells as the layout's columns, empty where a cell has fewer parts.
    QStringList columns(const QList<QStringList> &cells) const;
};

// Makes every caption unique: a repeated "Phone" becomes "Phone 2", "Phone 3".
QStringList UniqueCaptions(const QStringList &captions);

} // namespace harvexa
