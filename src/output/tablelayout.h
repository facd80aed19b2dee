#pragma once
// How rows lay out in a table whose cells hold one value each (a spreadsheet
// sheet, a database table): a field cut into parts takes as many columns as
// its most-cut value, and every column gets a caption of its own.
//
// A column's caption depends on the grid's captions only, never on how many
// parts the fields have: a database filled page by page, each page with its
// own layout, puts a field's values into the same column on every page.

#include <QList>
#include <QStringList>

namespace harvexa {

class ResultRows;

// What the columns' captions must differ from besides one another.
struct ColumnNaming
{
    // Captions that differ in ASCII case only are one name (SQLite's columns).
    bool asciiCaseBlind = false;
    // Names the format keeps for itself (a database's key column).
    QStringList reserved;
};

// A column name as the naming compares names.
QString ComparableColumnName(const QString &name, const ColumnNaming &naming);

struct TableLayout
{
    QList<int> partsPerField; // columns of each field
    QStringList captions; // one per column, unique

    // Lays out the rows' fields, captioned as the grid's columns.
    static TableLayout of(const ResultRows &rows, const ColumnNaming &naming = {});
    // The same for some records (a page's), captioned with `gridCaptions`.
    static TableLayout of(const QStringList &gridCaptions, const QList<QList<QStringList>> &records,
                          const ColumnNaming &naming = {});
    // One row's cells as the layout's columns, empty where a cell has fewer parts.
    QStringList columns(const QList<QStringList> &cells) const;
};

// The captions of the columns: a field's first part is captioned as the grid
// captions it ("Column" when that is empty), a repeated "Phone" becoming
// "Phone 2", "Phone 3"; a further part adds " (2)", " (3)", ... to its
// field's caption. A name taken already gets " 2", " 3", ... as well.
QStringList ColumnCaptions(const QStringList &gridCaptions, const QList<int> &partsPerField,
                           const ColumnNaming &naming = {});

} // namespace harvexa
