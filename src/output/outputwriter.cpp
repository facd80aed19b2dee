#include "output/outputwriter.h"

#include "output/jsonlwriter.h"
#include "results/csvexport.h"
#include "values/formulaguard.h"


namespace harvexa {

namespace {

class CsvWriter : public OutputWriter
{
public:
    explicit CsvWriter(const OutputOptions &options)
    {
        if (options.csvSafe)
            m_options.isFormula = LooksLikeFormula;
    }
    QString name() const override { return QStringLiteral("csv"); }
    std::optional<QString> write(const ResultRows &rows, const QString &fileName) override
    {
        return MySaveToCSV(rows, fileName, m_options);
    }

private:
    CsvOptions m_options;
};

} // namespace

QStringList OutputFormats()
{
    return {QStringLiteral("csv"), QStringLiteral("jsonl")};
}

std::unique_ptr<OutputWriter> WriterFor(const QString &fileName, const QString &format, const OutputOptions &options)
{
    const QString chosen = format.toLower();
    if (!chosen.isEmpty() && !OutputFormats().contains(chosen)) {
        throw UnknownFormatError(QStringLiteral("Unknown output format \"%1\"; known formats: %2.")
                                     .arg(format, OutputFormats().join(QStringLiteral(", "))));
    }
    if (chosen == u"jsonl" || (chosen.isEmpty() && fileName.endsWith(QStringLiteral(".jsonl"), Qt::CaseInsensitive)))
        return MakeJsonlWriter();
    return std::make_unique<CsvWriter>(options);
}

} // namespace harvexa
