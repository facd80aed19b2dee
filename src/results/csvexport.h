#pragma once
// Saving the result grid as a CSV file for a spreadsheet or a database: UTF-8
// with a byte-order mark, every text in double quotes, comma-separated, CR LF
// after every line, no header line. Every row is written, checked or not.
//
// Texts are written as stored, only their line breaks marked, and quotes and
// commas are not escaped: a cell holding the group separator "," therefore
// spreads over several CSV fields, which is what cut values rely on.
//
// The file is written to a temporary beside the target and renamed over it
// only when every byte is on disk, so a failed save leaves the previous file
// as it was.

#include <QByteArray>
#include <QString>

#include <optional>

namespace harvexa {

class ResultRows;

// The whole file content for the rows, in grid order.
QByteArray csvContent(const ResultRows &rows);

// Writes the rows to fileName. Returns the message to show when the file
// cannot be created or written, nothing when saved. An empty grid writes
// nothing and is no failure.
std::optional<QString> MySaveToCSV(const ResultRows &rows, const QString &fileName);

// "File <name> cannot be saved! ..." as shown to the user.
QString csvSaveFailureMessage(const QString &fileName);

} // namespace harvexa
