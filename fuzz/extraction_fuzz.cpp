// Segmentation and field extraction of an arbitrary page text with an arbitrary
// template, then the CSV content of the rows. The input is one byte for the
// field count (1 to 8), then per field one byte of flags, the label and the
// formula (each ended by a NUL byte), and last the page text.

#include "fuzzinput.h"
#include "support/rowfill.h"

#include "base/regex.h"
#include "capture/extraction.h"
#include "results/csvexport.h"
#include "results/resultrows.h"
#include "template/templatestate.h"

#include <QLocale>
#include <QStringDecoder>

using namespace harvexa;
using namespace harvexa::fuzz;

namespace {

struct QuietHost : ExtractionHost
{
    int errors = 0;
    void templateError(int, const QString &) override { ++errors; }
};

TemplateState templateFrom(FuzzInput &in)
{
    TemplateState state;
    state.FieldCount = in.nextByte() % 8 + 1;
    state.FileName = QStringLiteral("fuzz.qxt");
    for (int i = 0; i < state.FieldCount; ++i) {
        const uint8_t flags = in.nextByte();
        FieldSpec field;
        field.Multiple = flags & 1;
        field.Emails = flags & 2;
        field.HTTPs = flags & 4;
        field.Phones = flags & 8;
        field.Capitalized = flags & 16;
        field.Label = in.nextText();
        field.Formula = in.nextText();
        state.Fields.append(field);
    }
    return state;
}

void checkCsv(const ResultRows &rows, const QString &page)
{
    const QByteArray csv = CsvContent(rows);
    check(csv.startsWith("\xEF\xBB\xBF"), "the CSV content lacks its byte-order mark", page);
    check(csv.count("\r\n") == rows.rowCount(), "a CSV line per row, and no other line break", page);
    check(rows.rowCount() == 0 || csv.endsWith("\r\n"), "the CSV content does not end its last line", page);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(csv);
    check(!utf8.hasError(), "the CSV content is not valid UTF-8", page);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    const TemplateState state = templateFrom(in);
    const QString page = in.restText();

    ResultRows rows(QLocale::c());
    QuietHost host;
    try {
        const CaptureTally first = AnalyzeNewData(page, state, rows, host);
        check(first.added <= first.records && first.added == rows.rowCount(), "the tally does not match the rows",
              page);
        // The grid holds entity-decoded texts while the duplicate test sees the
        // values before decoding, so only without references (or percent
        // escapes that web addresses decode into one) is a second capture of
        // the same page certain to add nothing.
        const CaptureTally second = AnalyzeNewData(page, state, rows, host);
        check(second.records == first.records, "the same page cut differently twice", page);
        bool mayDecode = page.contains(u'&') || page.contains(u'%');
        for (const FieldSpec &field : state.Fields)
            mayDecode = mayDecode || field.Formula.contains(u'&');
        check(second.added == 0 || mayDecode, "the same page added rows twice", page);
    } catch (const RegexError &) {
    } catch (const TemplateError &) {}
    checkCsv(rows, page);

    rows.sort(int(size % 3), size % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
    rows.invertSelection();
    rows.deleteSelection();
    check(rows.rowCount() == 0, "deleting every checked row left rows", page);
    return 0;
}
