#pragma once
// Saving the result grid as a CSV file for a spreadsheet or a database: UTF-8
// with a byte-order mark, every text in double quotes, comma-separated, CR LF
// after every line, no header line unless asked for. Every row is written, checked or not.
//
// Every part of a cell cut by a group formula is a field of its own, so a cut
// value spreads over as many columns. Texts are written as stored, their line
// breaks marked and their quotes doubled, as every CSV reader expects.
//
// The file is replaced all at once (base/filereplace.h): a failed save
// leaves the previous file as it was.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>

namespace harvexa {

class ResultRows;

struct CsvOptions
{
    // When set, a part it holds for a formula a spreadsheet would run is
    // written with a leading apostrophe, which spreadsheets show as text.
    std::function<bool(QStringView)> isFormula;
    // A first line of column captions, when not empty.
    QStringList header;
    // The columns each field takes: a cell with fewer parts is padded with
    // empty fields, so that every line has the header's columns.
    QList<int> partsPerField;
};

// The whole file content for the rows, in grid order.
QByteArray csvContent(const ResultRows &rows, const CsvOptions &options = {});

// Writes the rows to fileName. Returns the message to show when the file
// cannot be created or written, nothing when saved. An empty grid writes
// nothing and is no failure.
std::optional<QString> MySaveToCSV(const ResultRows &rows, const QString &fileName, const CsvOptions &options = {});

// "File <name> cannot be saved! ..." as shown to the user, followed by the
// system's reason when there is one ("No space left on device").
QString csvSaveFailureMessage(const QString &fileName, const QString &reason = QString());

} // namespace harvexa
