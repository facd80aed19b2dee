#include "output/writers.h"

#include "output/tablelayout.h"
#include "results/filereplace.h"
#include "results/resultrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

namespace harvexa {

namespace {

// One sheet: a frozen header row of captions, every value a text cell (a
// phone number or a postcode with a leading zero must not become a number),
// each part of a cut value in its own column, columns as wide as their texts.
class XlsxWriter : public OutputWriter
{
public:
    QString name() const override { return QStringLiteral("xlsx"); }

    std::optional<QString> write(const ResultRows &rows, const QString &fileName) override
    {
        // The workbook is written to the replacement's temporary and takes
        // the target's place only when complete.
        FileReplacement file(fileName);
        if (!file.open())
            return failure(fileName, file.errorString());
        const QByteArray native = QFile::encodeName(file.temporaryPath());
        lxw_workbook *book = workbook_new(native.constData());
        if (!book)
            return failure(fileName, QStringLiteral("the workbook cannot be created"));
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Rows");
        lxw_format *bold = workbook_add_format(book);
        format_set_bold(bold);

        const TableLayout layout = TableLayout::of(rows);
        std::vector<double> widths(std::size_t(layout.captions.size()), 8.0);
        const auto put = [&](lxw_row_t row, lxw_col_t column, const QString &text, lxw_format *format) {
            const QByteArray utf8 = text.toUtf8();
            worksheet_write_string(sheet, row, column, utf8.constData(), format);
            widths[column] = std::max(widths[column], std::min(double(text.size()) + 2, 80.0));
        };
        for (qsizetype c = 0; c < layout.captions.size(); ++c)
            put(0, lxw_col_t(c), layout.captions[c], bold);
        lxw_row_t row = 1;
        rows.forEachRecord([&](const QList<QStringList> &cells) {
            const QStringList columns = layout.columns(cells);
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (!columns[c].isEmpty())
                    put(row, lxw_col_t(c), columns[c], nullptr);
            }
            ++row;
        });
        for (std::size_t c = 0; c < widths.size(); ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
        worksheet_freeze_panes(sheet, 1, 0);

        const lxw_error error = workbook_close(book);
        if (error != LXW_NO_ERROR)
            return failure(fileName, QString::fromUtf8(lxw_strerror(error)));
        if (!file.commit())
            return failure(fileName, file.errorString());
        return std::nullopt;
    }

private:
    static QString failure(const QString &fileName, const QString &why)
    {
        return QStringLiteral("File %1 cannot be saved: %2.").arg(fileName, why);
    }
};

} // namespace

std::unique_ptr<OutputWriter> MakeXlsxWriter()
{
    return std::make_unique<XlsxWriter>();
}

} // namespace harvexa
