#pragma once
// The one way rows leave the program: a writer per file format behind one
// interface, chosen in one place from the user's choice or the file's
// extension. The window's save command and batch mode both call it.
//
//   const auto writer = WriterFor(fileName);          // or WriterFor(fileName, u"csv"_s)
//   if (const auto failure = writer->write(rows, fileName))
//       show(*failure);

#include "base/record.h"
#include "base/usererror.h"

#include <QByteArray>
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
    // Why the format cannot hold these rows (a value too long for a
    // spreadsheet cell), found without touching any file; write() refuses the
    // same rows with the same reason. Nothing when they fit.
    virtual std::optional<QString> refusal(const ResultRows &rows) const
    {
        Q_UNUSED(rows);
        return std::nullopt;
    }
    // What the last write did, when there is more to say than the row count
    // (a database: how many rows were new).
    virtual QString summary() const { return {}; }

    // A writer that can take rows as they are captured (a database, one
    // transaction a page) says so; batch mode then hands it every page's new
    // rows before the next page is turned, and all rows again at the end.
    virtual bool writesPages() const { return false; }
    virtual std::optional<QString> writePage(const QStringList &captions, const QList<CapturedRecord> &records,
                                             const QString &fileName)
    {
        Q_UNUSED(captions);
        Q_UNUSED(records);
        Q_UNUSED(fileName);
        return std::nullopt;
    }
};

// What the user asked of the written values.
struct OutputOptions
{
    // Values a spreadsheet would run as formulas get a leading apostrophe.
    bool csvSafe = false;
    // CSV starts with a line of column captions, and every line has their
    // columns (a cell with fewer parts than its field's most is padded).
    bool header = false;
    // The table a database output fills: the template's name.
    QString tableName;
    // A line a JSON Lines output starts with, before the rows (a shard's part
    // of the list names the run it belongs to); written even without rows.
    QByteArray preamble;
};

// What a format writes to a stream (standard output): CSV, or JSON Lines
// for "jsonl"; the formats that need a file (XLSX, SQLite) have none.
QByteArray StreamContent(const ResultRows &rows, const QString &format, const OutputOptions &options);

// The format names a writer exists for.
QStringList OutputFormats();
// The formats that can go to a stream (standard output); the others need a file.
QStringList StreamFormats();
// The message for a format nobody writes; nothing for a known or empty one.
std::optional<QString> UnknownFormatMessage(const QString &format);
// The format a file name's extension names: .xlsx, .jsonl, .sqlite/.sqlite3/.db,
// and .csv/.xls for CSV; empty for any other extension (WriterFor writes CSV).
QString FormatOfFileName(const QString &fileName);
// The writer for `format` when given, else for the file name's extension
// (.xlsx, .sqlite/.db/.sqlite3); CSV for any extension no other writer claims
// (".xls" included: a spreadsheet opens the CSV). Throws UnknownFormatError for an unknown format.
std::unique_ptr<OutputWriter> WriterFor(const QString &fileName, const QString &format = QString(),
                                        const OutputOptions &options = {});

} // namespace harvexa
