/*
 * Tests that CheckReportText and CheckReportJson tell the same story about a PagePreview built by
 * PreviewPage from a two-field template and a fixed page text. The first test runs four left-out
 * cases through both: the text report must hold the expected lines in order, and the JSON must
 * mark whether left-out texts were checked, list each one with its record, and count those of
 * record 1. The second test sets an already expired deadline and expects the report to name the
 * extraction-timeout stop and keep only the first record.
 */
#include "workbench/checkreport.h"

#include "template/templatestate.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// A template whose field 0, "H3name", starts each record, with "Pphone" as its only other field;
// FieldCount is set by hand to match the two specs in Fields.
TemplateState nameAndPhone()
{
    TemplateState state;
    FieldSpec name;
    name.Label = u"H3name"_s;
    FieldSpec phone;
    phone.Label = u"Pphone"_s;
    state.Fields = {name, phone};
    state.FieldCount = 2;
    return state;
}

// Record 2's name was too long for a line: its phone went to record 1.
const QString TwoRecordsOneLost = u"Key?\r\nH3name: Ann\r\nPphone: 1\r\nPphone: 2\r\nH3name: Bo\r\nPphone: 3\r\n"_s;

// Builds one left-out entry per offset, all with the same label and cut text, so the cases differ
// only in where the texts stood in the page text.
std::vector<LeftOutText> leftOut(const QList<qsizetype> &offsets)
{
    std::vector<LeftOutText> out;
    for (qsizetype offset : offsets)
        out.push_back({u"H3name"_s, u"Carla Maria Dolores\u2026"_s, offset});
    return out;
}

} // namespace

// What the report says of the texts the page text left out, in words and in
// JSON: not known for a page text file, nothing, or which and where.
TEST(CheckReport, TextsLeftOutOfThePageText)
{
    // leftOut is nullopt for a page text file, an empty vector when nothing was left out, and the
    // entries otherwise.
    struct Case
    {
        const char *name;
        std::optional<std::vector<LeftOutText>> leftOut;
        QStringList lines; // in the text report, in this order
        // What the JSON must give as record 1's left-out count, matching the count in the "Record
        // 1" line of the text report.
        int recordOneLeftOut;
    };
    // The line the text report gives for each left-out text placed in record 1; offset 30 is the
    // start of "Pphone: 2", inside record 1, which runs from 6 to the second "H3name".
    const QString place = u"  in record 1: H3name \"Carla Maria Dolores\u2026\""_s;
    const std::vector<Case> cases = {
        {"a page text file",
         std::nullopt,
         {u"Left out of the page text: not known (a page text file holds no elements)."_s},
         0},
        {"nothing left out",
         std::vector<LeftOutText>{},
         {u"Left out of the page text: nothing (no element with a text of its own is longer than 254 "
          u"characters)."_s},
         0},
        {"one, in record 1",
         leftOut({30}),
         {u"Record 1 (1 text too long for the page text: see below)"_s,
          u"Left out of the page text: the text of 1 element longer than 254 characters (such an element gives "
          u"no line, so no label finds its text):"_s,
          place},
         1},
        {"more than are named, one before the records",
         leftOut({0, 30, 30, 30, 30, 30, 30}),
         {u"Record 1 (6 texts too long for the page text: see below)"_s,
          u"Left out of the page text: the texts of 7 elements longer than 254 characters"_s,
          u"  outside the records: H3name"_s, place, place, place, place, u"  ... and 2 more."_s},
         6},
    };
    const TemplateState state = nameAndPhone();
    CheckSubject subject;
    subject.templatePath = u"t.qxt"_s;
    subject.page = u"page.txt"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No grid is passed, so no record is checked for duplicates here.
        PreviewInput input{TwoRecordsOneLost, {}, {}, {}, nullptr};
        input.leftOut = c.leftOut;
        const PagePreview preview = PreviewPage(input, state);

        const QString text = CheckReportText(subject, state, preview);
        // Each expected line is searched for from the end of the one before, so the lines must
        // appear in this order; a missing line leaves the start unchanged so the later lines are
        // still checked.
        qsizetype from = 0;
        for (const QString &line : c.lines) {
            const qsizetype at = text.indexOf(line, from);
            EXPECT_GE(at, 0) << line.toStdString() << "\n" << text.toStdString();
            from = at < 0 ? from : at + line.size();
        }

        const QJsonObject json = QJsonDocument::fromJson(CheckReportJson(subject, state, preview)).object();
        const QJsonObject left = json.value(u"leftOut").toObject();
        EXPECT_EQ(left.value(u"checked").toBool(), c.leftOut.has_value());
        // lineMax is 254 in every case, the length the report text gives as the limit.
        EXPECT_EQ(left.value(u"lineMax").toInt(), 254);
        const QJsonArray elements = left.value(u"elements").toArray();
        // ASSERT rather than EXPECT, so the loop below only dereferences c.leftOut when it holds
        // as many entries as the JSON has elements; nullopt expects none.
        ASSERT_EQ(elements.size(), qsizetype(c.leftOut ? c.leftOut->size() : 0));
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const QJsonObject e = elements[i].toObject();
            const LeftOutText &expected = (*c.leftOut)[std::size_t(i)];
            EXPECT_EQ(e.value(u"label"_s).toString(), expected.label);
            EXPECT_EQ(e.value(u"text"_s).toString(), expected.text);
            EXPECT_EQ(e.value(u"offset"_s).toInteger(), expected.offset);
            // Offsets up to 6 lie in "Key?\r\n", before the first record, and must give a null
            // record; the later ones give record 1.
            EXPECT_EQ(e.value(u"record"_s), expected.offset > 6 ? QJsonValue(1) : QJsonValue()) << i;
        }
        // With seven entries, one at offset 0 and six at 30, the report names the outside one and
        // four of record 1, then "... and 2 more.", while record 1's count stays 6.
        EXPECT_EQ(json.value(u"records").toArray()[0].toObject().value(u"leftOutTexts").toInt(), c.recordOneLeftOut);
    }
}

// Extraction past the deadline: the records before it, the reason, and no
// success for the exit status to report.
TEST(CheckReport, ExtractionPastTheDeadline)
{
    const TemplateState state = nameAndPhone();
    PreviewInput input{TwoRecordsOneLost, {}, {}, {}, nullptr};
    // A zero timer has already expired, yet the expected message says the preview stopped after
    // record 1, so one record is extracted before the deadline is checked.
    input.deadline = QDeadlineTimer(0);
    const PagePreview preview = PreviewPage(input, state);
    CheckSubject subject;
    const QString text = CheckReportText(subject, state, preview);
    EXPECT_TRUE(text.contains(u"\nStopped: Extracting the records of the page took longer than the page timeout "
                              u"(stopped after record 1 of 2). [extraction-timeout] Before it: 1 records, 1 of them "
                              u"rows.\n"_s))
        << text.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(CheckReportJson(subject, state, preview)).object();
    EXPECT_EQ(json.value(u"error").toObject().value(u"code").toString(), u"extraction-timeout"_s);
    // Only the record extracted before the stop appears in the JSON, next to the
    // "extraction-timeout" error code.
    EXPECT_EQ(json.value(u"records").toArray().size(), 1);
}
