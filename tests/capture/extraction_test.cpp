/*
 * Tests turning page text into result rows. SplitRecords cuts a page into records at each
 * case-insensitive match of a pattern. RecordExtractor and AddToGrid fill one row from a record by
 * the template's field rules. AnalyzeNewData runs a whole page, sends template errors and record
 * traces to the host, and returns a tally of records, added rows and failures. Helpers build
 * templates from labels and formulas and read a row back as its row text followed by its
 * sub-texts.
 */
#include "support/rowfill.h"

#include "base/regex.h"
#include "capture/extraction.h"
#include "results/resultrows.h"
#include "template/templatestate.h"

#include <gtest/gtest.h>

using namespace harvexa;

namespace {

// Keeps what the extraction reports through the host callbacks, so tests can check the record
// numbers, error causes and traced record texts.
struct RecordingHost : ExtractionHost
{
    QList<std::pair<int, QString>> errors;
    QStringList traces;
    void templateError(int record, const QString &cause) override { errors.append({record, cause}); }
    void recordTrace(const QString &text) override { traces.append(text); }
};

// "--" is the default formula here; the "empties a value holding --" case shows its effect.
FieldSpec field(const QString &label, const QString &formula = QStringLiteral("--"))
{
    FieldSpec f;
    f.Label = label;
    f.Formula = formula;
    return f;
}

// FieldCount is kept equal to the number of specs.
TemplateState makeTemplate(QList<FieldSpec> fields)
{
    TemplateState t;
    t.FieldCount = static_cast<int>(fields.size());
    t.Fields = std::move(fields);
    t.FileName = QStringLiteral("test.qxt");
    return t;
}

// Field 0's value is the row text, and every later field is one sub-text. A grouped field's
// columns are joined inside one sub-text by `","`.
QStringList rowValues(const ResultRows &rows, int i)
{
    return QStringList{rows.rowText(i)} + rows.subTexts(i);
}

// Ends each line with CR LF, the line form the page text uses.
QString lines(std::initializer_list<const char16_t *> list)
{
    QString out;
    for (const char16_t *l : list)
        out += QString::fromUtf16(l) + QStringLiteral("\r\n");
    return out;
}

} // namespace

TEST(Segmentation, CutsAtEveryMatchIgnoringCase)
{
    // The DIVmenu line before the first match belongs to no record. The upper-case "TDNAME" still
    // starts a record, and the last record runs to the end of the page.
    const QString page = lines({u"Key?", u"DIVmenu: Home", u"TDname: Blue Cafe", u"TDphone: 1", u"TDNAME: Red Cafe",
                                u"TDphone: 2", u"TDname: Green", u"P: end"});
    const QStringList records = SplitRecords(page, QStringLiteral("TDname"));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0], QStringLiteral("TDname: Blue Cafe\r\nTDphone: 1\r\n"));
    EXPECT_EQ(records[1], QStringLiteral("TDNAME: Red Cafe\r\nTDphone: 2\r\n"));
    EXPECT_EQ(records[2], QStringLiteral("TDname: Green\r\nP: end\r\n"));
}

TEST(Segmentation, EdgeCases)
{
    struct Case
    {
        QString page;
        QString pattern;
        QStringList records;
    };
    // With pattern "name", the cut falls inside "TDname", so the first record ends with the next
    // line's "TD". A page whose first match lies in its opening five characters ("Key" at 0) gives
    // no records.
    const Case cases[] = {
        // A match in the middle of a line cuts it there.
        {QStringLiteral("Key?\r\nTDname: A\r\nTDname: B\r\n"),
         QStringLiteral("name"),
         {QStringLiteral("name: A\r\nTD"), QStringLiteral("name: B\r\n")}},
        // No match: nothing.
        {QStringLiteral("Key?\r\nP: x\r\n"), QStringLiteral("TDname"), {}},
        // A first match within the opening five characters: nothing.
        {QStringLiteral("Key?\r\nTDname: A\r\n"), QStringLiteral("Key"), {}},
        // A marker already in the page text cuts too.
        {QStringLiteral("Key?\r\nTDname: A --+--B\r\n"),
         QStringLiteral("TDname"),
         {QStringLiteral("TDname: A "), QStringLiteral("B\r\n")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitRecords(c.page, c.pattern), c.records) << c.pattern.toStdString();

    // An unbalanced pattern and an empty pattern are both refused with RegexError rather than
    // giving no records.
    EXPECT_THROW(SplitRecords(QStringLiteral("Key?\r\n"), QStringLiteral("TD(")), RegexError);
    EXPECT_THROW(SplitRecords(QStringLiteral("Key?\r\n"), QString()), RegexError);
}

TEST(Extraction, FieldRules)
{
    struct Case
    {
        const char *name;
        QList<FieldSpec> fields;
        QString record;
        QStringList row;
    };
    FieldSpec capitalizedName = field(QStringLiteral("TDname"), QStringLiteral("{*} {*}"));
    capitalizedName.Capitalized = true;
    FieldSpec phoneWithFormula = field(QStringLiteral("TDphone"), QStringLiteral("{000}-{*}"));
    phoneWithFormula.Phones = true;
    FieldSpec mail = field(QStringLiteral("TDmail"));
    mail.Emails = mail.Capitalized = true;
    FieldSpec multi = field(QStringLiteral("TDphone"), QStringLiteral("{000}-{*}"));
    multi.Multiple = true;
    FieldSpec multiMissing = field(QStringLiteral("TDfax"), QStringLiteral("{*} {*}"));
    multiMissing.Multiple = true;
    FieldSpec web = field(QStringLiteral("TDweb"));
    web.HTTPs = true;

    const QString nameAndPhone = QStringLiteral("TDname: Blue Cafe\r\nTDphone: 555-1234\r\n");
    // The separator between a grouped field's columns: "{0000} {*}" on "4101 Springfield" gives
    // `4101","Springfield`.
    const QString sep = QStringLiteral("\",\"");
    // In the recogniser case, the phone found fills the first of the formula's two columns and
    // leaves the second empty. In the multiple case, each of the three phone lines passes through
    // "{000}-{*}", which gives six columns. In the rewrite cases, the text before § is matched and
    // the text after it is the replacement. "Tel\.?" finds "tel." with the label absent, and a
    // broken pattern yields an empty field without a host error.
    const Case cases[] = {
        {"labels and default formulas",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDphone"))},
         nameAndPhone,
         {QStringLiteral("Blue Cafe"), QStringLiteral("555-1234")}},
        {"labels are case-sensitive",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDPHONE"))},
         nameAndPhone,
         {QStringLiteral("Blue Cafe"), QString()}},
        {"a wildcard's group is not the value",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TD*phone"))},
         QStringLiteral("TDname: X\r\nTDcellphone: 555-1234\r\n"),
         {QStringLiteral("X"), QStringLiteral("555-1234")}},
        {"field 0 capitalised, never shaped by a formula",
         {capitalizedName},
         QStringLiteral("TDname: blue cafe\r\n"),
         {QStringLiteral("Blue Cafe")}},
        {"a recogniser flag wins over the formula",
         {field(QStringLiteral("TDname")), phoneWithFormula},
         QStringLiteral("TDname: X\r\nTDphone: Tel 555-123-4567\r\n"),
         {QStringLiteral("X"), QStringLiteral(" 555-123-4567") + sep}},
        // A group formula's field spans its groups' columns in every row.
        {"a matching group formula gives its groups",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDzip"), QStringLiteral("{0000} {*}"))},
         QStringLiteral("TDname: X\r\nTDzip: 4101 Springfield\r\n"),
         {QStringLiteral("X"), QStringLiteral("4101") + sep + QStringLiteral("Springfield")}},
        {"a value the group formula misses fills the first column",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDzip"), QStringLiteral("{0000} {*}"))},
         QStringLiteral("TDname: X\r\nTDzip: Springfield\r\n"),
         {QStringLiteral("X"), QStringLiteral("Springfield") + sep}},
        {"a missing value gives the group formula's empty columns",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDzip"), QStringLiteral("{0000} {*}"))},
         QStringLiteral("TDname: X\r\n"),
         {QStringLiteral("X"), sep}},
        {"the address found is capitalised",
         {field(QStringLiteral("TDname")), mail},
         QStringLiteral("TDname: X\r\nTDmail: write to jane@example.com today\r\n"),
         {QStringLiteral("X"), QStringLiteral("Jane@example.com")}},
        {"a multiple field joins every occurrence through the formula",
         {field(QStringLiteral("TDname")), multi},
         QStringLiteral("TDname: X\r\nTDphone: 555-1\r\nTDphone: 556-2\r\nTDphone: 557-3\r\n"),
         {QStringLiteral("X"), QStringLiteral("555") + sep + QStringLiteral("1") + sep + QStringLiteral("556") + sep
                                   + QStringLiteral("2") + sep + QStringLiteral("557") + sep + QStringLiteral("3")}},
        {"a missing multiple field spreads over its columns",
         {field(QStringLiteral("TDname")), multiMissing},
         QStringLiteral("TDname: X\r\n"),
         {QStringLiteral("X"), sep + sep}},
        {"a tab in a single value becomes Y-diaeresis",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDa"))},
         QStringLiteral("TDname: X\r\nTDa: a\tb\r\n"),
         {QStringLiteral("X"), QStringLiteral("a\u0178b")}},
        {"the default formula empties a value holding --",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDa"))},
         QStringLiteral("TDname: X\r\nTDa: a--b\r\n"),
         {QStringLiteral("X"), QString()}},
        {"an empty label is skipped",
         {field(QStringLiteral("TDname")), field(QString())},
         QStringLiteral("TDname: X\r\n: y\r\n"),
         {QStringLiteral("X"), QString()}},
        {"no field 0: every field empty",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDa"))},
         QStringLiteral("TDNAME: X\r\nTDa: y\r\n"),
         {QString(), QString()}},
        {"sub-texts decoded, row text as found",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDa"), QString())},
         QStringLiteral("TDname: A &amp; B\r\nTDa: A &amp; B\r\n"),
         {QStringLiteral("A &amp; B"), QStringLiteral("A & B")}},
        {"a rewrite formula reads the whole record when the label is missing",
         {field(QStringLiteral("TDname")),
          field(QStringLiteral("TDtel"), QStringLiteral("Tel\\.? (\\d+)-(\\d+)\u00a7\\1 \\2"))},
         QStringLiteral("TDname: X\r\nP: tel. 555-1234\r\n"),
         {QStringLiteral("X"), QStringLiteral("555 1234")}},
        {"a failing rewrite formula leaves the field empty silently",
         {field(QStringLiteral("TDname")), field(QStringLiteral("TDtel"), QStringLiteral("(\u00a7x"))},
         QStringLiteral("TDname: X\r\n"),
         {QStringLiteral("X"), QString()}},
        {"a percent sign that starts no escape is kept",
         {field(QStringLiteral("TDname")), web},
         QStringLiteral("TDname: X\r\nTDweb: 100% sure\r\n"),
         {QStringLiteral("X"), QStringLiteral("100% sure")}},
    };
    // Each case gets a fresh template, grid and host. It must add exactly one row and report no
    // template error.
    for (const auto &c : cases) {
        const TemplateState t = makeTemplate(c.fields);
        ResultRows rows;
        RecordingHost host;
        RecordExtractor extractor(t, host);
        EXPECT_TRUE(AddToGrid(extractor, rows, c.record)) << c.name;
        ASSERT_EQ(rows.rowCount(), 1) << c.name;
        EXPECT_EQ(rowValues(rows, 0), c.row) << c.name;
        EXPECT_TRUE(host.errors.isEmpty()) << c.name;
    }
}

TEST(Extraction, TemplateErrorKeepsEarlierFieldsOncePerRecord)
{
    // "TD(b" is not a valid regular expression. Each record reports an error for it, and the later
    // field "TDc" stays empty even though its line is present.
    const TemplateState t = makeTemplate({field(QStringLiteral("TDname")), field(QStringLiteral("TDa")),
                                          field(QStringLiteral("TD(b")), field(QStringLiteral("TDc"))});
    ResultRows rows;
    RecordingHost host;
    const QString page
        = QStringLiteral("Key?\r\nTDname: One\r\nTDa: 1\r\nTDc: x\r\nTDname: Two\r\nTDa: 2\r\nTDc: y\r\n");
    const CaptureTally tally = AnalyzeNewData(page, t, rows, host);
    EXPECT_EQ(tally.records, 2);
    EXPECT_EQ(tally.added, 2);
    ASSERT_EQ(host.errors.size(), 2);
    // Errors carry 1-based record numbers.
    EXPECT_EQ(host.errors[0].first, 1);
    EXPECT_EQ(host.errors[1].first, 2);
    EXPECT_TRUE(host.errors[0].second.startsWith(QStringLiteral("Error in regular expression at offset")));
    // The page's tally counts them and keeps the first.
    EXPECT_EQ(tally.failed, 2);
    EXPECT_EQ(tally.firstFailedRecord, 1);
    EXPECT_EQ(tally.firstFailure, host.errors[0].second);
    EXPECT_EQ(rowValues(rows, 0), (QStringList{QStringLiteral("One"), QStringLiteral("1"), QString(), QString()}));
    // One trace per record, holding that record's text without the page's "Key?" line.
    EXPECT_EQ(host.traces.size(), 2);
    EXPECT_EQ(host.traces[1], QStringLiteral("TDname: Two\r\nTDa: 2\r\nTDc: y\r\n"));
}

TEST(Extraction, DuplicatesAcrossCapturesAndEmptyRows)
{
    const TemplateState t = makeTemplate({field(QStringLiteral("TDname")), field(QStringLiteral("TDphone"))});
    ResultRows rows;
    RecordingHost host;
    // Records split case-insensitively, so the two "TDNAME" lines start records, but the
    // case-sensitive label misses them. Both give the same empty row, which is added once.
    const QString page = QStringLiteral("Key?\r\nTDname: Blue\r\nTDphone: 1\r\nTDname: Red\r\nTDNAME: nobody\r\n"
                                        "TDNAME: nobody else\r\n");
    EXPECT_EQ(AnalyzeNewData(page, t, rows, host).added, 3); // Blue, Red and one empty row
    // Running the same page again finds all four records and adds nothing, since each row is
    // already in the grid.
    const CaptureTally again = AnalyzeNewData(page, t, rows, host);
    EXPECT_EQ(again.records, 4);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(rows.rowCount(), 3);
}

TEST(Extraction, TemplateWithoutFieldsIsRefused)
{
    const TemplateState t = makeTemplate({});
    ResultRows rows;
    RecordingHost host;
    try {
        // A template with no fields throws TemplateError before any record is read, and no row is
        // added.
        AnalyzeNewData(QStringLiteral("Key?\r\nTDname: x\r\n"), t, rows, host);
        ADD_FAILURE() << "no error";
    } catch (const TemplateError &e) {
        EXPECT_EQ(e.message(), TemplateErrorMessage);
    }
    EXPECT_EQ(rows.rowCount(), 0);
}

TEST(Extraction, EveryFieldOfAWideTemplate)
{
    QList<FieldSpec> fields;
    QString record;
    // The trailing "x" means no label begins another label, as "F1" would begin "F10".
    for (int i = 0; i < 300; ++i) {
        fields.append(field(QStringLiteral("F%1x").arg(i)));
        record += QStringLiteral("F%1x: v%1\r\n").arg(i);
    }
    const TemplateState t = makeTemplate(fields);
    ResultRows rows;
    RecordingHost host;
    RecordExtractor extractor(t, host);
    ASSERT_TRUE(AddToGrid(extractor, rows, record));
    EXPECT_EQ(extractor.recordValues().size(), 300);
    EXPECT_EQ(extractor.recordValues().last(), QStringLiteral("v299"));
    // Field 0 is the row text, so 300 fields leave 299 sub-texts while recordValues keeps all 300.
    EXPECT_EQ(rows.subTexts(0).size(), 299);
}

namespace harvexa {
namespace {

TEST(Extraction, DeadlineEndsAPageAfterTheRecordInProgress)
{
    FieldSpec name;
    name.Label = QStringLiteral("TDname");
    TemplateState t;
    t.FieldCount = 1;
    t.Fields = {name};
    const QString page = QStringLiteral("Key?\r\nTDname: A\r\nTDname: B\r\nTDname: C\r\n");
    ExtractionHost host;
    // With the default deadline, all three records come back.
    EXPECT_EQ(ExtractRecords(page, t, host).size(), 3u);
    try {
        // A zero deadline has already expired, yet record 1 is still finished before
        // ExtractionTimeout reports "after record 1 of 3".
        ExtractRecords(page, t, host, QDeadlineTimer(0));
        ADD_FAILURE() << "no timeout";
    } catch (const ExtractionTimeout &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("after record 1 of 3"))) << e.message().toStdString();
    }
}

} // namespace
} // namespace harvexa
