/*
 * Chooses a writer or stream content for a format name or file extension, with CSV as the
 * fallback: WriterFor uses it for extensions it does not recognize, StreamContent for every format
 * but jsonl. csvOptions turns the user's OutputOptions into CSV settings for both the CSV writer
 * and stream output.
 */
#include "output/outputwriter.h"

#include "output/jsonlwriter.h"
#include "output/tablelayout.h"
#include "output/writers.h"
#include "results/csvexport.h"
#include "values/formulaguard.h"

#include <QFileInfo>

namespace harvexa {

namespace {

CsvOptions csvOptions(const ResultRows &rows, const OutputOptions &options)
{
    CsvOptions csv;
    if (options.csvSafe)
        csv.isFormula = LooksLikeFormula;
    // Only with a header are captions and parts per field computed, from the rows' TableLayout.
    if (options.header) {
        const TableLayout layout = TableLayout::of(rows);
        csv.header = layout.captions;
        csv.partsPerField = layout.partsPerField;
    }
    return csv;
}

class CsvWriter : public OutputWriter
{
public:
    explicit CsvWriter(const OutputOptions &options) : m_options(options) {}
    QString name() const override { return QStringLiteral("csv"); }
    std::optional<QString> write(const ResultRows &rows, const QString &fileName) override
    {
        return SaveRowsAsCsv(rows, fileName, csvOptions(rows, m_options));
    }

private:
    OutputOptions m_options;
};

} // namespace

QByteArray StreamContent(const ResultRows &rows, const QString &format, const OutputOptions &options)
{
    // Any name but jsonl, in any case, gets CSV, xlsx and sqlite included.
    if (format.compare(u"jsonl", Qt::CaseInsensitive) == 0)
        return JsonlContent(rows, options);
    return CsvContent(rows, csvOptions(rows, options));
}

QStringList OutputFormats()
{
    return {QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("sqlite"), QStringLiteral("jsonl")};
}

QString FormatOfFileName(const QString &fileName)
{
    // Lowered, so "OUT.XLSX" maps like "out.xlsx"; ".xls" maps to CSV.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"jsonl")
        return QStringLiteral("jsonl");
    if (suffix == u"xlsx")
        return QStringLiteral("xlsx");
    if (suffix == u"sqlite" || suffix == u"sqlite3" || suffix == u"db")
        return QStringLiteral("sqlite");
    if (suffix == u"csv" || suffix == u"xls")
        return QStringLiteral("csv");
    return {};
}

QStringList StreamFormats()
{
    return {QStringLiteral("csv"), QStringLiteral("jsonl")};
}

std::optional<QString> UnknownFormatMessage(const QString &format)
{
    // Compared lowercased, so "JSONL" counts as known.
    if (format.isEmpty() || OutputFormats().contains(format.toLower()))
        return std::nullopt;
    return QStringLiteral("Unknown output format \"%1\"; known formats: %2.")
        .arg(format, OutputFormats().join(QStringLiteral(", ")));
}

std::unique_ptr<OutputWriter> WriterFor(const QString &fileName, const QString &format, const OutputOptions &options)
{
    // Checked before any writer is made, so an unknown name throws and creates nothing.
    if (const auto unknown = UnknownFormatMessage(format))
        throw UnknownFormatError(*unknown);
    const QString chosen = format.toLower();
    // An explicit format beats the extension: ("out.xlsx", "CSV") gives the CSV writer; with no
    // format, an unknown extension leaves kind empty and falls through to CSV.
    const QString kind = chosen.isEmpty() ? FormatOfFileName(fileName) : chosen;
    if (kind == u"jsonl")
        return MakeJsonlWriter(options);
    if (kind == u"xlsx")
        return MakeXlsxWriter();
    if (kind == u"sqlite")
        return MakeSqliteWriter(options);
    return std::make_unique<CsvWriter>(options);
}

} // namespace harvexa
