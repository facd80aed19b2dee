#include "base/nativename.h"
#include "output/writers.h"

#include "base/filereplace.h"
#include "output/tablelayout.h"
#include "results/resultrows.h"

#include <QFile>
#include <QLocale>

#include <xlsxwriter.h>

#include <algorithm>

namespace harvexa {

namespace {

// 9999-12-31T23:59:59Z, the last time the document's date format can say.
constexpr qint64 LastDocumentTime = 253'402'300'799;
// 1980-01-01T00:00:00Z, the time libxlsxwriter gives every member of the zip.
constexpr qint64 FixedDocumentTime = 315'532'800;

// Characters the file holds as "_xHHHH_": the control characters XML cannot
// carry as they are (libxlsxwriter escapes the same ones, CR included, which
// an XML reader would turn into LF) and the two it cannot carry at all.
bool writtenAsEscape(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether the underscore at text[i], written as it is, would begin
// "_xHHHH_" in the file: "x", four hex digits, then an underscore or a
// character written as an escape (which begins with one). Both cases of "x"
// count: escaping an underscore is harmless where a reader would not have
// taken "_X" for an escape.
bool looksLikeEscape(const QString &text, qsizetype i)
{
    if (text.size() - i < 7 || (text[i + 1] != u'x' && text[i + 1] != u'X'))
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!isHexDigit(text[k]))
            return false;
    }
    return text[i + 6] == u'_' || writtenAsEscape(text[i + 6].unicode());
}

QString escapeOf(char16_t c)
{
    return QStringLiteral("_x") + QString::number(c, 16).toUpper().rightJustified(4, u'0') + u'_';
}

// The text as the file must hold it for a spreadsheet to show `text`. A
// spreadsheet reads "_xHHHH_" as the character HHHH, and libxlsxwriter
// escapes control characters that way but leaves a literal "_xHHHH_" as it
// is; the format's escape for its underscore is "_x005F_". Both escapes are
// made here, together, so libxlsxwriter finds nothing left to escape.
QString escapedForSheet(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (writtenAsEscape(c.unicode()))
            out += escapeOf(c.unicode());
        else if (c == u'_' && looksLikeEscape(text, i))
            out += escapeOf(u'_');
        else
            out += c;
    }
    return out;
}

qsizetype codePoints(const QString &text)
{
    return text.size() - std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isHighSurrogate(); });
}

QString number(qsizetype n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qint64(n));
}

// The beginning of a row's first value, to find the row by.
QString rowHint(const QStringList &columns)
{
    const QString first = columns.value(0).simplified();
    if (first.isEmpty())
        return {};
    return QStringLiteral(" (%1)").arg(first.size() > 40 ? first.left(40) + QStringLiteral("...") : first);
}

// One text cell of the sheet as libxlsxwriter takes it.
struct SheetText
{
    QByteArray utf8;
    qsizetype length; // as the spreadsheet counts it, and as libxlsxwriter counts the escaped text
};

SheetText sheetText(const QString &text)
{
    const QString escaped = escapedForSheet(text);
    return {escaped.toUtf8(), std::max(text.size(), codePoints(escaped))};
}

// Why a layout's rows do not fit a sheet; nothing when they do.
std::optional<QString> refusalOf(const ResultRows &rows, const TableLayout &layout, const XlsxLimits &limits)
{
    if (layout.captions.size() > limits.columns) {
        return QStringLiteral("the rows have %1 columns; a spreadsheet sheet holds at most %2")
            .arg(number(layout.captions.size()), number(limits.columns));
    }
    std::optional<QString> why;
    qsizetype row = 0;
    rows.forEachRecord([&](const QList<QStringList> &cells) {
        ++row;
        if (why)
            return;
        const QStringList columns = layout.columns(cells);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (columns[c].size() * 7 <= limits.cellLength) // short of the limit however escaped ("_xHHHH_")
                continue;
            const qsizetype length = sheetText(columns[c]).length;
            if (length > limits.cellLength) {
                // Escapes count too: libxlsxwriter measures the text as the file stores it.
                const QString stored
                    = length == columns[c].size() ? QString() : QStringLiteral(" as the file stores it");
                why = QStringLiteral("the value in row %1%2, column \"%3\" has %4 characters%5; "
                                     "a spreadsheet cell holds at most %6")
                          .arg(number(row), rowHint(columns), layout.captions[c], number(length), stored,
                               number(limits.cellLength));
                return;
            }
        }
    });
    return why;
}

// The time the workbook says it was made: SOURCE_DATE_EPOCH (seconds since
// 1970) when it is set to a time the document can hold, else the zip
// members' 1980-01-01. Never the clock: the same rows give the same bytes.
time_t documentTime()
{
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").trimmed().toLongLong(&ok);
    // 0 would make libxlsxwriter take the clock.
    return time_t(ok && epoch > 0 && epoch <= LastDocumentTime ? epoch : FixedDocumentTime);
}

// Sheets "Rows", "Rows 2", ...: each a frozen header row of captions above
// as many rows as a sheet holds, every value a text cell (a phone number or
// a postcode with a leading zero must not become a number), each part of a
// cut value in its own column, columns as wide as their texts.
class XlsxWriter : public OutputWriter
{
public:
    explicit XlsxWriter(const XlsxLimits &limits) : m_limits(limits) {}

    QString name() const override { return QStringLiteral("xlsx"); }

    std::optional<QString> refusal(const ResultRows &rows) const override
    {
        return refusalOf(rows, TableLayout::of(rows), m_limits);
    }

    std::optional<QString> write(const ResultRows &rows, const QString &fileName) override
    {
        const TableLayout layout = TableLayout::of(rows);
        if (const auto why = refusalOf(rows, layout, m_limits))
            return failure(fileName, *why);
        // The workbook is written to the replacement's temporary and takes
        // the target's place only when complete.
        FileReplacement file(fileName);
        if (!file.open())
            return failure(fileName, file.errorString());
        const QByteArray native = NativeFileName(file.temporaryPath());
        lxw_workbook *book = workbook_new(native.constData());
        if (!book)
            return failure(fileName, QStringLiteral("the workbook cannot be created"));
        lxw_doc_properties properties{};
        properties.created = documentTime();
        workbook_set_properties(book, &properties);
        lxw_format *bold = workbook_add_format(book);
        format_set_bold(bold);

        std::vector<double> widths(std::size_t(layout.captions.size()), 8.0);
        std::vector<lxw_worksheet *> sheets;
        std::optional<QString> why;
        const auto put = [&](lxw_row_t row, lxw_col_t column, const QString &text, lxw_format *format) {
            const SheetText cell = sheetText(text);
            const lxw_error error = worksheet_write_string(sheets.back(), row, column, cell.utf8.constData(), format);
            if (error != LXW_NO_ERROR && !why) {
                why = QStringLiteral("the value in sheet \"%1\", row %2, column \"%3\" cannot be written: %4")
                          .arg(sheetName(sheets.size()), number(row + 1), layout.captions.value(column),
                               QString::fromUtf8(lxw_strerror(error)));
            }
            widths[column] = std::max(widths[column], std::min(double(text.size()) + 2, 80.0));
        };
        const auto addSheet = [&] {
            sheets.push_back(workbook_add_worksheet(book, sheetName(sheets.size() + 1).toUtf8().constData()));
            for (qsizetype c = 0; c < layout.captions.size(); ++c)
                put(0, lxw_col_t(c), layout.captions[c], bold);
            worksheet_freeze_panes(sheets.back(), 1, 0);
        };
        addSheet();
        lxw_row_t row = 1;
        rows.forEachRecord([&](const QList<QStringList> &cells) {
            if (row == lxw_row_t(m_limits.rowsPerSheet)) {
                addSheet();
                row = 1;
            }
            const QStringList columns = layout.columns(cells);
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (!columns[c].isEmpty())
                    put(row, lxw_col_t(c), columns[c], nullptr);
            }
            ++row;
        });
        for (lxw_worksheet *sheet : sheets) {
            for (std::size_t c = 0; c < widths.size(); ++c)
                worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
        }
        if (why) {
            lxw_workbook_free(book);
            return failure(fileName, *why);
        }

        const lxw_error error = workbook_close(book);
        if (error != LXW_NO_ERROR)
            return failure(fileName, QString::fromUtf8(lxw_strerror(error)));
        if (!file.commit())
            return failure(fileName, file.errorString());
        return std::nullopt;
    }

private:
    static QString sheetName(std::size_t number)
    {
        return number == 1 ? QStringLiteral("Rows") : QStringLiteral("Rows %1").arg(number);
    }

    static QString failure(const QString &fileName, const QString &why)
    {
        return QStringLiteral("File %1 cannot be saved: %2.").arg(fileName, why);
    }

    XlsxLimits m_limits;
};

} // namespace

std::unique_ptr<OutputWriter> MakeXlsxWriter(const XlsxLimits &limits)
{
    return std::make_unique<XlsxWriter>(limits);
}

} // namespace harvexa
