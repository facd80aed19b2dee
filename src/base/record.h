#pragma once
// A captured record as a value: one cell per template field, each cell the
// list of its group parts (a plain value is one part), and where it came from.
// Parts stay apart from extraction to the writers, so a writer never has to
// guess whether a "," inside a text separates two parts or belongs to a value.
//
//   CapturedRecord r;
//   r.cells = {{u"Acme"_s}, {u"12"_s, u"Main St"_s}};   // "12" and "Main St": two parts

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace harvexa {

// Joins the parts of a cut value: double quote, comma, double quote. Written
// between the quotes of a CSV cell it spreads the cell over several columns.
inline const QString GroupSeparator = QStringLiteral("\",\"");

struct CapturedRecord
{
    QList<QStringList> cells; // per field, in template order; never an empty list
    QUrl page; // the page the record was read from
    int number = 0; // its position in that page, from 1

    // Some part of some cell is not empty.
    bool holdsValue() const;

    friend bool operator==(const CapturedRecord &, const CapturedRecord &) = default;
};

// Cells as the journals keep them: an array per cell of its parts' strings.
// Read back, a cell without parts is one empty part.
QJsonArray CellsToJson(const QList<QStringList> &cells);
QList<QStringList> CellsFromJson(const QJsonArray &json);

} // namespace harvexa
