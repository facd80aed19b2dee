/*
 * Tests PreviewPage, which runs a template over a page text and reports for each record and field
 * what was found and why a field is empty or unshaped, plus page-wide errors, duplicates,
 * next-page and reveal links, left-out texts and stops. Each PreviewInput holds the page text, the
 * page URL, the element lists and an optional ResultRows grid used only to mark duplicates. Cases
 * compare reasons against PreviewReason constants and offsets against the positions in the failing
 * pattern. Two tests check that the preview agrees with AnalyzeNewData and ExtractRecords while
 * leaving the grid unchanged.
 */
#include "workbench/preview.h"

#include "support/rowfill.h"

#include "capture/extraction.h"
#include "results/resultrows.h"
#include "template/templatestate.h"

#include <gtest/gtest.h>

#include <functional>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// A field spec with only a label and a formula; every flag keeps its default.
FieldSpec field(const QString &label, const QString &formula = QString())
{
    FieldSpec spec;
    spec.Label = label;
    spec.Formula = formula;
    return spec;
}

// FieldCount always follows the number of specs passed; FileName is set as the template's name.
TemplateState withFields(const QList<FieldSpec> &fields)
{
    TemplateState state;
    state.Fields = fields;
    state.FieldCount = int(fields.size());
    state.FileName = u"t.qxt"_s;
    return state;
}

// Puts "Key?\r\n" first, 6 characters, so the first line begins at offset 6, as the left-out cases
// below count.
QString page(const QStringList &lines)
{
    return u"Key?\r\n"_s + lines.join(u"\r\n"_s) + u"\r\n"_s;
}

// A pattern that backtracks past the engine's limit on a run of x's.
const QString Backtracking = u"(x+)+$"_s;
// Forty x's then a "b", so the "$" never matches and every split of the run is tried.
const QString ManyX = QString(40, u'x') + u'b';

// An element carrying only an index, tag, text and link; the tests read index and text back.
ElementInfo element(int index, const QString &tag, const QString &text, const QString &href = QString())
{
    ElementInfo e;
    e.index = index;
    e.tagName = tag;
    e.innerText = text;
    e.href = href;
    return e;
}

} // namespace

// Why a field is empty or not shaped, one case per reason: the field under
// test is the last of the template, the first record of the page.
TEST(PreviewTest, EveryFieldReason)
{
    // offset is -1 unless a pattern fails to compile; then it is the position of the fault in that
    // pattern.
    struct Case
    {
        const char *name;
        FieldSpec spec;
        QStringList lines; // the record's lines after "H3name: Blue Cafe"
        QString reason;
        QString value;
        int offset = -1;
    };
    FieldSpec phones = field(u"Pphone"_s);
    phones.Phones = true;
    FieldSpec emails = field(u"Pmail"_s);
    emails.Emails = true;
    // The compile offsets count within the failing pattern: the ")" of "Pcity)" is at 5, of "{0})"
    // at 3, and of "a)" at 1. A formula holding "§" that matches nothing shows the record's whole
    // text as its value.
    const std::vector<Case> cases = {
        {"found and shaped",
         field(u"Pcity"_s, u"{0000} {*}"_s),
         {u"Pcity: 1234 Springfield"_s},
         QString(),
         u"1234\",\"Springfield"_s},
        {"label not found", field(u"Pfax"_s), {u"Pcity: Springfield"_s}, PreviewReason::LabelNotFound, QString()},
        {"label empty", field(QString()), {u"Pcity: Springfield"_s}, PreviewReason::LabelEmpty, QString()},
        {"formula keeps nothing",
         field(u"Pcity"_s, u"--"_s),
         {u"Pcity: a--b"_s},
         PreviewReason::FormulaNoPart,
         QString()},
        {"formula does not match",
         field(u"Pcity"_s, u"{0000} {*}"_s),
         {u"Pcity: Springfield"_s},
         PreviewReason::FormulaNoMatch,
         u"Springfield\",\""_s}, // a group formula's field always spans its columns
        {"recogniser finds nothing",
         phones,
         {u"Pphone: ask at the desk"_s},
         PreviewReason::RecogniserFoundNothing,
         u"ask at the desk"_s},
        {"recogniser finds", emails, {u"Pmail: write to ann@example.org today"_s}, QString(), u"ann@example.org"_s},
        {"rewrite does not match",
         field(u"Pfax"_s, u"zzz\u00a7x"_s),
         {u"Pcity: Springfield"_s},
         PreviewReason::RewriteNoMatch,
         u"H3name: Blue Cafe\r\nPcity: Springfield\r\n"_s},
        {"rewrite fails",
         field(u"Pfax"_s, Backtracking + u"\u00a7x"_s),
         {u"Pnote: "_s + ManyX},
         PreviewReason::RewriteFailed,
         QString()},
        {"label does not compile",
         field(u"Pcity)"_s),
         {u"Pcity: Springfield"_s},
         PreviewReason::PatternError,
         QString(),
         5},
        {"formula does not compile",
         field(u"Pcity"_s, u"{0})"_s),
         {u"Pcity: Springfield"_s},
         PreviewReason::PatternError,
         QString(),
         3},
        {"rewrite pattern does not compile",
         field(u"Pfax"_s, u"a)\u00a7x"_s),
         {u"Pcity: Springfield"_s},
         PreviewReason::PatternError,
         QString(),
         1},
        {"label fails while matching",
         field(u"Pnote: "_s + Backtracking),
         {u"Pnote: "_s + ManyX},
         PreviewReason::ExtractionError,
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Field 0 "H3name" cuts the records, so the page holds exactly one record and the case's
        // field is field 1.
        const TemplateState state = withFields({field(u"H3name"_s), c.spec});
        const PagePreview preview
            = PreviewPage({page(QStringList{u"H3name: Blue Cafe"_s} + c.lines), {}, {}, {}, nullptr}, state);
        // A page-level error would leave no records, so the field checks are not run then.
        ASSERT_EQ(preview.error, QString()) << preview.errorMessage.toStdString();
        ASSERT_EQ(preview.records.size(), 1);
        const FieldPreview &f = preview.records[0].fields[1];
        EXPECT_EQ(f.reason, c.reason) << f.message.toStdString();
        EXPECT_EQ(f.value(), c.value);
        EXPECT_EQ(f.offset, c.offset);
        // A message is present exactly when there is a reason.
        EXPECT_EQ(f.message.isEmpty(), c.reason.isEmpty());
        EXPECT_EQ(preview.records[0].fields[0].value(), u"Blue Cafe"_s);
    }
}

// Field 0 missing empties the row; a failing field stops the ones after it.
TEST(PreviewTest, ReasonsThatReachOtherFields)
{
    // "P(phone" does not compile; "H3NAME" differs in case from the record label, so the text
    // before "H3name: Blue Cafe" forms a first record without field 0.
    const TemplateState state = withFields({field(u"H3name"_s), field(u"P(phone"_s), field(u"Pcity"_s)});
    const PagePreview preview = PreviewPage(
        {page({u"H3NAME: Red Cafe"_s, u"Pcity: Springfield"_s, u"H3name: Blue Cafe"_s, u"Pcity: Springfield"_s}),
         {},
         {},
         {},
         nullptr},
        state);
    ASSERT_EQ(preview.records.size(), 2);
    // In record 1, fields 1 and 2 report FirstFieldMissing instead of their own outcomes; in
    // record 2 the pattern error of field 1 stops field 2.
    const QStringList first = {preview.records[0].fields[0].reason, preview.records[0].fields[1].reason,
                               preview.records[0].fields[2].reason};
    EXPECT_EQ(first, (QStringList{PreviewReason::LabelNotFound, PreviewReason::FirstFieldMissing,
                                  PreviewReason::FirstFieldMissing}));
    const QStringList second = {preview.records[1].fields[0].reason, preview.records[1].fields[1].reason,
                                preview.records[1].fields[2].reason};
    EXPECT_EQ(second, (QStringList{QString(), PreviewReason::PatternError, PreviewReason::StoppedByError}));
    EXPECT_FALSE(preview.records[0].yieldsRow()); // all empty
    EXPECT_TRUE(preview.records[1].yieldsRow());
}

// Each case leaves no records and an error message, with the offset of ")" in "H3name)" at 6.
TEST(PreviewTest, PageReasons)
{
    struct Case
    {
        const char *name;
        QList<FieldSpec> fields;
        QString reason;
        int offset = -1;
    };
    const std::vector<Case> cases = {
        {"no fields", {}, PreviewReason::NoFields},
        {"record pattern does not compile", {field(u"H3name)"_s)}, PreviewReason::RecordPatternError, 6},
        {"record pattern empty", {field(QString())}, PreviewReason::RecordPatternError},
        {"no record in the page", {field(u"H4name"_s)}, PreviewReason::NoRecords},
    };
    for (const Case &c : cases) {
        const PagePreview preview
            = PreviewPage({page({u"H3name: Blue Cafe"_s}), {}, {}, {}, nullptr}, withFields(c.fields));
        EXPECT_EQ(preview.error, c.reason) << c.name;
        EXPECT_FALSE(preview.errorMessage.isEmpty()) << c.name;
        EXPECT_EQ(preview.errorOffset, c.offset) << c.name;
        EXPECT_TRUE(preview.records.isEmpty()) << c.name;
    }
}

// A street and a postcode that read alike end to end are still two addresses:
// the preview calls a record a duplicate only where the grid would refuse it.
TEST(PreviewTest, DuplicatesAreTheSameCellsNotTheSameJoinedText)
{
    // Joined without a separator both records read "Anna BergHauptstr. 112345 Berlin", yet their
    // cells differ, so the first record is new.
    const TemplateState state = withFields({field(u"H3name"_s), field(u"Pstreet"_s), field(u"Pcity"_s)});
    const QStringList first{u"H3name: Anna Berg"_s, u"Pstreet: Hauptstr. 1"_s, u"Pcity: 12345 Berlin"_s};
    const QStringList second{u"H3name: Anna Berg"_s, u"Pstreet: Hauptstr. 11"_s, u"Pcity: 2345 Berlin"_s};
    ResultRows grid;
    ExtractionHost quiet;
    // Puts only the second record in the grid, so the preview must mark it a duplicate of the
    // grid.
    AnalyzeNewData(page(second), state, grid, quiet);
    ASSERT_EQ(grid.rowCount(), 1);

    const PagePreview preview = PreviewPage({page(first + second + first), {}, {}, {}, &grid}, state);
    ASSERT_EQ(preview.records.size(), 3);
    EXPECT_EQ(preview.records[0].duplicate, Duplicate::None);
    EXPECT_EQ(preview.records[1].duplicate, Duplicate::OfGrid);
    EXPECT_EQ(preview.records[2].duplicate, Duplicate::OfEarlierRecord);
    // The third record repeats the first; duplicateOf counts records from 1.
    EXPECT_EQ(preview.records[2].duplicateOf, 1);
    EXPECT_EQ(preview.rowsYielded(), 1);
}

// The preview marks what the grid would refuse, gives the values a capture
// adds, and adds nothing itself.
TEST(PreviewTest, DuplicatesAndTheCapturesOwnValues)
{
    // Capitalized name, so "red cafe" in the grid and on the page must still compare by the cells
    // the capture would store.
    FieldSpec name = field(u"H3name"_s);
    name.Capitalized = true;
    const TemplateState state = withFields({name, field(u"Pcity"_s, u"{0000} {*}"_s)});
    ResultRows grid;
    ExtractionHost quiet;
    AnalyzeNewData(page({u"H3name: red cafe"_s, u"Pcity: 1000 Berne"_s}), state, grid, quiet);
    ASSERT_EQ(grid.rowCount(), 1);

    const QString text = page({u"H3name: blue cafe"_s, u"Pcity: 1234 Springfield"_s, u"H3name: red cafe"_s,
                               u"Pcity: 1000 Berne"_s, u"H3name: blue cafe"_s, u"Pcity: 1234 Springfield"_s});
    const PagePreview preview = PreviewPage({text, QUrl(u"https://example.org/p1"_s), {}, {}, &grid}, state);
    ASSERT_EQ(preview.records.size(), 3);
    EXPECT_EQ(preview.records[0].duplicate, Duplicate::None);
    EXPECT_EQ(preview.records[1].duplicate, Duplicate::OfGrid);
    EXPECT_EQ(preview.records[2].duplicate, Duplicate::OfEarlierRecord);
    EXPECT_EQ(preview.records[2].duplicateOf, 1);
    EXPECT_EQ(preview.rowsYielded(), 1);
    // The preview marks duplicates against the grid without adding rows to it.
    EXPECT_EQ(grid.rowCount(), 1);

    ResultRows fresh;
    // The preview's cells must equal what ExtractRecords gives for the same text and template,
    // record by record.
    std::vector<CapturedRecord> captured = ExtractRecords(text, state, quiet);
    ASSERT_EQ(captured.size(), 3u);
    for (std::size_t i = 0; i < captured.size(); ++i) {
        EXPECT_EQ(preview.records[int(i)].record.cells, captured[i].cells);
        // The page URL of the input is copied into every record.
        EXPECT_EQ(preview.records[int(i)].record.page, QUrl(u"https://example.org/p1"_s));
    }
    EXPECT_EQ(preview.records[0].fields[1].parts, (QStringList{u"1234"_s, u"Springfield"_s}));
}

TEST(PreviewTest, NextPageAndRevealLinks)
{
    // Elements 3 and 9 are links whose text is "Next" in different case; the expected pick is 9,
    // the last in the list.
    const std::vector<ElementInfo> elements = {
        element(3, u"A"_s, u"Next"_s, u"https://example.org/2"_s),
        element(7, u"SPAN"_s, u"Next"_s),
        element(9, u"A"_s, u"next"_s, u"https://example.org/2b"_s),
    };
    // Links 0 and 2 match the reveal pattern; "Home" does not.
    const std::vector<ElementInfo> links = {
        element(0, u"A"_s, u"Show number"_s),
        element(1, u"A"_s, u"Home"_s),
        element(2, u"A"_s, u"Show number"_s),
    };
    struct Case
    {
        const char *name;
        QString pattern;
        QString type;
        bool giveElements;
        QString reason;
        int clicked;
    };
    // The type matches in any case, "NextPageByText" included; no rule, an unknown type, no match
    // and no elements each give their own reason and no element.
    const std::vector<Case> cases = {
        {"the bottom-most match", u"Next"_s, u"NextPageByText"_s, true, QString(), 9},
        {"no rule", QString(), u"nextpagebytext"_s, true, PreviewReason::NoNextPageRule, -1},
        {"a type that matches nothing", u"Next"_s, u"nextpagebylink"_s, true, PreviewReason::UnknownNextPageType, -1},
        {"no element matches", u"More"_s, u"nextpagebytext"_s, true, PreviewReason::NoNextPageMatch, -1},
        {"no elements read", u"Next"_s, u"nextpagebytext"_s, false, PreviewReason::ElementsNotRead, -1},
    };
    for (const Case &c : cases) {
        TemplateState state = withFields({field(u"H3name"_s)});
        state.NextPage.Pattern = c.pattern;
        state.NextPage.Type = c.type;
        state.PhoneTogglePattern = u"\"Show number\""_s;
        PreviewInput input{page({u"H3name: Blue Cafe"_s}), {}, {}, links, nullptr};
        if (c.giveElements)
            input.elements = elements;
        const PagePreview preview = PreviewPage(input, state);
        EXPECT_EQ(preview.nextPage.reason, c.reason) << c.name;
        EXPECT_EQ(preview.nextPage.found, c.clicked >= 0) << c.name;
        if (c.clicked >= 0) {
            EXPECT_EQ(preview.nextPage.element.index, c.clicked) << c.name;
            EXPECT_EQ(preview.nextPage.alternative, u"Next"_s) << c.name;
        }
        // Reveal links are checked from the links list alone, so every case, even one without
        // elements, finds links 0 and 2.
        ASSERT_TRUE(preview.revealChecked);
        ASSERT_EQ(preview.revealLinks.size(), 2) << c.name;
        EXPECT_EQ(preview.revealLinks[0].link.index, 0);
        EXPECT_EQ(preview.revealLinks[1].link.index, 2);
        EXPECT_EQ(preview.revealLinks[1].item, u"Show number"_s);
    }
}

// A text too long for a line of the page text is told with the record it
// stood in: the record whose text holds the place its line would have had.
TEST(PreviewTest, TextsLeftOutOfThePageTextAndTheirRecords)
{
    // Field 0 cuts the records; "Pphone" only makes the records longer.
    const TemplateState state = withFields({field(u"H3name"_s), field(u"Pphone"_s)});
    // "Key?" ends at 6; record 1 runs from 6 to 28, record 2 from 28 to the end (50).
    const QString twoRecords = page({u"H3name: A"_s, u"Pphone: 1"_s, u"H3name: B"_s, u"Pphone: 2"_s});
    // A record mark in the page itself cuts record 1 at 20, and record 2 starts after it, at 25.
    const QString markInPage = page({u"H3name: A"_s, u"P: --+--x"_s, u"H3name: B"_s});
    struct Case
    {
        const char *name;
        QString text;
        std::vector<qsizetype> offsets;
        QList<int> records; // where each offset is placed
        QList<int> leftOutTexts; // per record of the preview
        bool pastDeadline = false;
    };
    // An offset on a record's start goes to the record before it and one at a record's end stays
    // in it: 6 is outside, 28 in record 1, 50 in record 2. With the mark, record 2 runs from 25 to
    // 28, so 28 is in record 2 and 39 in record 3.
    const std::vector<Case> cases = {
        {"before, inside and at the end of records", twoRecords, {6, 17, 28, 50}, {0, 1, 1, 2}, {2, 1}},
        {"after a record mark the page holds", markInPage, {17, 28, 39}, {1, 2, 3}, {1, 1, 1}},
        {"no records", page({u"Pphone: 1"_s}), {6, 17}, {0, 0}, {}},
        // Only record 1 is extracted before the deadline.
        {"after the records extracted", twoRecords, {17, 39}, {1, 0}, {1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreviewInput input{c.text, {}, {}, {}, nullptr};
        std::vector<LeftOutText> leftOut;
        for (qsizetype offset : c.offsets)
            leftOut.push_back({u"DIVbio"_s, u"Jane Roe has\u2026"_s, offset});
        // Setting leftOut at all, even with no entries, is what makes leftOutChecked true.
        input.leftOut = leftOut;
        if (c.pastDeadline)
            input.deadline = QDeadlineTimer(0);
        const PagePreview preview = PreviewPage(input, state);
        EXPECT_TRUE(preview.leftOutChecked);
        QList<int> placed;
        for (const LeftOutPreview &left : preview.leftOut)
            placed << left.record;
        EXPECT_EQ(placed, c.records);
        QList<int> counts;
        for (const RecordPreview &record : preview.records)
            counts << record.leftOutTexts;
        EXPECT_EQ(counts, c.leftOutTexts);
    }

    // A page text alone cannot tell.
    const PagePreview unknown = PreviewPage({twoRecords, {}, {}, {}, nullptr}, state);
    EXPECT_FALSE(unknown.leftOutChecked);
    EXPECT_TRUE(unknown.leftOut.isEmpty());
}

// Past the deadline the preview keeps the records extracted before it and
// says why the others are missing, as a capture stops at its page timeout.
// A preview nobody waits for any more (a newer one superseded it) stops
// the same way, after the record in progress, so that its thread is free.
TEST(PreviewTest, ExtractionPastTheDeadlineOrAbandoned)
{
    const TemplateState state = withFields({field(u"H3name"_s)});
    const QString text = page({u"H3name: A"_s, u"H3name: B"_s, u"H3name: C"_s});
    // The same three-record page is stopped two ways, and both report ExtractionTimeout with how
    // many records were kept.
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned after record 2" : "past the deadline");
        PreviewInput input{text, {}, {}, {}, nullptr};
        int asked = 0;
        // The callback says yes on its second call, and the preview then keeps two records, so it
        // stops after the record in progress.
        if (abandon)
            input.abandoned = [&asked] { return ++asked == 2; };
        else
            input.deadline = QDeadlineTimer(0);
        const PagePreview preview = PreviewPage(input, state);
        const qsizetype kept = abandon ? 2 : 1;
        EXPECT_EQ(preview.error, PreviewReason::ExtractionTimeout);
        EXPECT_TRUE(preview.errorMessage.contains(u"(stopped after record %1 of 3)"_s.arg(kept)))
            << preview.errorMessage.toStdString();
        ASSERT_EQ(preview.records.size(), kept);
        EXPECT_EQ(preview.records[0].fields[0].value(), u"A"_s);
    }
}
