#pragma once
// The one way rows leave the program: a writer per file format behind one
// interface, chosen in one place from the user's choice or the file's
// extension. The window's save command and batch mode both call it.
//
//   const auto writer = WriterFor(fileName);          // or WriterFor(fileName, u"csv"_s)
//   if (const auto failure = writer->write(rows, fileName))
//       show(*failure);

#include "template/usererror.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace harvexa {

class ResultRows;

// A format name nobody writes.
class UnknownFormatError : public UserError
{
public:
    using UserError::UserError;
};

class OutputWriter
{
public:
    virtual ~OutputWriter() = default;
    // The format's name, as --format takes it.
    virtual QString name() const = 0;
    // Writes every row, in grid order, to fileName, replacing it only once all
    // is written. Returns the message to show when that fails.
    virtual std::optional<QString> write(const ResultRows &rows, const QString &fileName) = 0;
    // What the last write did, when there is more to say than the row count
    // (a database: how many rows were new).
    virtual QString summary() const { return {}; }
};

// What the user asked of the written values.
struct OutputOptions
{
    // Values a spreadsheet would run as formulas get a leading apostrophe.
    bool csvSafe = false;
    // The table a database output fills: the template's name.
    QString tableName;
};

// The format names a writer exists for.
QStringList OutputFormats();
// The format a file name's extension names: .xlsx, .jsonl, .sqlite/.sqlite3/.db,
// and .csv/.xls for CSV; empty for any other extension (WriterFor writes CSV).
QString FormatOfFileName(const QString &fileName);
// The writer for `format` when given, else for the file name's extension
// (.xlsx, .sqlite/.db/.sqlite3); CSV for any extension no other writer claims
// (".xls" included: a spreadsheet opens the CSV). Throws UnknownFormatError for an unknown format.
std::unique_ptr<OutputWriter> WriterFor(const QString &fileName, const QString &format = QString(),
                                        const OutputOptions &options = {});

} // namespace harvexa
