/*
 * Tests the label picker, which turns a value picked on a page into a field label. ProposeLabel
 * takes a page text, a template, a field index and the picked text, and returns the proposed
 * field, the line value that label finds there, and its hit and record counts; CountLabelHits
 * gives those counts for a label typed by hand. LiteralLabelText makes page text usable as a
 * label, and NextPageRuleForLink turns a picked link into a next-page rule. The shared Cards and
 * Numbered pages imitate a directory listing and a table whose ids carry record numbers.
 */
#include "workbench/labelpicker.h"

#include <gtest/gtest.h>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// A page text as the browser reads it: "Key?", then one line per element.
QString page(const QStringList &lines)
{
    // Every line, the last one included, ends in CRLF after the "Key?" header.
    return (QStringList{u"Key?"_s} + lines).join(u"\r\n"_s) + u"\r\n"_s;
}

// Only field 0 gets a label and the others stay default specs; fields must be at least 1, since
// Fields[0] is indexed without a check.
TemplateState withRecordLabel(const QString &label, int fields = 1)
{
    TemplateState state;
    state.FieldCount = fields;
    for (int i = 0; i < fields; ++i)
        state.Fields.append(FieldSpec{});
    state.Fields[0].Label = label;
    return state;
}

// Three cards as a directory shows them, with a heading, a container line
// that holds every value again, and a pager after the last.
const QString Cards = page({
    u"H1: Springfield Business Directory"_s,
    u"Pintro: Results page 1 of 3"_s,
    u"DIVcard: Blue Cafe·12 Harbour Road·Write to info@bluecafe.test"_s,
    u"H3name: Blue Cafe"_s,
    u"Pstreet: 12 Harbour Road"_s,
    u"Pphone: Call +1 555 123 4567 today"_s,
    u"Pmail: Write to info@bluecafe.test (replies within a day)"_s,
    u"DIVcard: Mill Bakery·3 Mill Lane·Write to orders@mill.test"_s,
    u"H3name: Mill Bakery"_s,
    u"Pstreet: 3 Mill Lane"_s,
    u"Pphone: Call +1 555 234 5678 today"_s,
    u"Pmail: Write to orders@mill.test (replies within a day)"_s,
    u"DIVcard: Corner Books·77 High Street"_s,
    u"H3name: Corner Books"_s,
    u"Pstreet: 77 High Street"_s,
    u"Pphone: Call +1 555 345 6789 today"_s,
    u"Pmail: Write to hello@corner.test (replies within a day)"_s,
    u"AnextOH: <a id=\"next\" href=\"page2.html\">Next</a>"_s,
    u"AnextIT: Next"_s,
});

// Records whose elements carry their record's number, with alternating classes.
const QString Numbered = page({
    u"TABLE: Results"_s,
    u"TDrec1name: Jane\u00a0Roe"_s,
    u"SPANtelodd: 555 0101"_s,
    u"TD: Phone: 555 1234"_s,
    u"TD: Fax: 555 9999"_s,
    u"TDrec2name: John Doe"_s,
    u"SPANteleven: 555 0202"_s,
    u"TD: Phone: 555 4321"_s,
    u"TD: Fax: 555 8888"_s,
    u"TDrec13name: Ann Poe"_s,
    u"SPANtelodd: 555 0303"_s,
    u"TD: Phone: 555 1111"_s,
    u"TD: Fax: 555 7777"_s,
});

// Each case gives the field to fill, the picked text and what ProposeLabel must return: the label,
// the line value that label finds where the pick was, hits over records, and the Emails and Phones
// flags.
TEST(LabelPicker, ProposesTheLabelThatFindsThePickedValueInEveryRecord)
{
    const struct
    {
        const char *what;
        // Cases are built once and iterated; a page text is copied into each case.
        QString pageText;
        TemplateState state;
        // Field 0 is the record label; a higher index proposes a label for that field, counted
        // within the records field 0 cuts.
        int field;
        QString picked;
        QString label;
        QString value; // what the label finds where the value was picked
        int hits, records;
        // Set when the picked text is only part of its line and is an address or a phone number; a
        // picked value that is a whole line sets neither.
        bool emails, phones;
    } cases[] = {
        {"the innermost element, not the card holding it", Cards, withRecordLabel(u"H3name"_s), 1, u"12 Harbour Road"_s,
         u"Pstreet"_s, u"12 Harbour Road"_s, 3, 3, false, false},
        {"a value in a longer line sets the recogniser", Cards, withRecordLabel(u"H3name"_s, 3), 2,
         u"orders@mill.test"_s, u"Pmail"_s, u"Write to orders@mill.test (replies within a day)"_s, 3, 3, true, false},
        {"a phone number in a sentence", Cards, withRecordLabel(u"H3name"_s), 1, u" +1 555 345 6789 "_s, u"Pphone"_s,
         u"Call +1 555 345 6789 today"_s, 3, 3, false, true},
        {"the record label, for a template without fields", Cards, TemplateState{}, 0, u"Mill Bakery"_s, u"H3name"_s,
         u"Mill Bakery"_s, 3, 3, false, false},
        {"numbered ids become a wildcard", Numbered, withRecordLabel(u"TDrec\\d+name"_s), 1, u"John Doe"_s,
         u"TDrec*name"_s, u"John Doe"_s, 3, 3, false, false},
        {"and for the record label, a regular expression that cuts", Numbered, TemplateState{}, 0, u"Jane Roe"_s,
         u"TDrec\\d+name"_s, u"Jane\u00a0Roe"_s, 3, 3, false, false},
        {"alternating classes become a wildcard", Numbered, withRecordLabel(u"TDrec\\d+name"_s), 1, u"555 0202"_s,
         u"SPANtel*"_s, u"555 0202"_s, 3, 3, false, false},
        {"the words before the value tell two cells of one kind apart", Numbered, withRecordLabel(u"TDrec\\d+name"_s),
         2, u"555 8888"_s, u"TD: Fax"_s, u"555 8888"_s, 3, 3, false, false},
        {"a page text whose lines end in LF alone", QString(Cards).replace(u"\r\n"_s, u"\n"_s),
         withRecordLabel(u"H3name"_s), 1, u"12 Harbour Road"_s, u"Pstreet"_s, u"12 Harbour Road"_s, 3, 3, false, false},
        {"a link's text", Cards, withRecordLabel(u"H3name"_s), 1, u"Next"_s, u"AnextIT"_s, u"Next"_s, 1, 3, false,
         false},
    };
    // The cases show the choices: the innermost line holding the pick, not the DIVcard that
    // repeats it; a wildcard for ids that differ per record in a field, but a "\d+" expression for
    // the record label; a no-break space in the page matching a plain space in the pick; and words
    // before the value, as in "TD: Fax", to tell apart cells that share a tag.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const LabelProposal p = ProposeLabel(c.pageText, c.state, c.field, c.picked);
        // ASSERT so the checks below never read a failed proposal.
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(p.field.Label.toStdString(), c.label.toStdString());
        EXPECT_EQ(p.value.toStdString(), c.value.toStdString());
        EXPECT_EQ(p.hits.hits, c.hits);
        EXPECT_EQ(p.hits.records, c.records);
        EXPECT_EQ(p.field.Emails, c.emails);
        EXPECT_EQ(p.field.Phones, c.phones);
        // No case expects HTTPs to be set.
        EXPECT_FALSE(p.field.HTTPs);
    }
}

// A proposal for an existing field replaces only its label; the formula and flags of the old spec
// come back unchanged.
TEST(LabelPicker, KeepsTheFieldsFormulaAndOtherFlags)
{
    TemplateState state = withRecordLabel(u"H3name"_s, 2);
    state.Fields[1] = FieldSpec{u"old"_s, u"{0000} {*}"_s, true, true, false, false, true};
    // Field 1 exists in the two-field template, so its "old" label gives way to "Pstreet".
    const LabelProposal p = ProposeLabel(Cards, state, 1, u"3 Mill Lane"_s);
    EXPECT_EQ(p.field.Label, u"Pstreet"_s);
    EXPECT_EQ(p.field.Formula, u"{0000} {*}"_s);
    EXPECT_TRUE(p.field.Multiple);
    EXPECT_TRUE(p.field.Capitalized);
    EXPECT_FALSE(p.field.Emails); // the value is the whole line

    // A new field starts without a formula.
    EXPECT_EQ(ProposeLabel(Cards, state, 2, u"3 Mill Lane"_s).field.Formula, QString());
}

// Empty, blank, absent, and text spanning two page lines all give a proposal that is not ok.
TEST(LabelPicker, NothingToProposeForTextThePageDoesNotHoldOnOneLine)
{
    const TemplateState state = withRecordLabel(u"H3name"_s);
    for (const QString &picked : {QString(), u"   "_s, u"Nowhere Street"_s, u"Road\n3 Mill"_s})
        EXPECT_FALSE(ProposeLabel(Cards, state, 1, picked).ok()) << picked.toStdString();
}

// Dots and parentheses get a backslash; "*" becomes "\x2A" because a backslash does not stop a
// label reading it as a wildcard.
TEST(LabelPicker, LiteralTextInALabel)
{
    EXPECT_EQ(LiteralLabelText(u"DIVc.x(1)"_s), u"DIVc\\.x\\(1\\)"_s);
    // A label reads "*" as a wildcard even after a backslash.
    EXPECT_EQ(LiteralLabelText(u"Price*"_s), u"Price\\x2A"_s);
    // Both lines begin with the same label full of special characters; the proposed label must
    // match that text literally, so counting it against records cut by "TDc" finds both lines.
    const QString odd = page({u"TDc.x(1)*: a"_s, u"TDc.x(1)*: b"_s});
    const LabelProposal p = ProposeLabel(odd, withRecordLabel(u"TD"_s), 1, u"b"_s);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(CountLabelHits(odd, withRecordLabel(u"TDc"_s), 1, p.field.Label).hits, 2);
}

// Against Cards with "H3name" as record label: "P*" matches several lines in each record yet
// counts 3, one per record; an uncompilable label gives zero hits and a non-empty error; for field
// 0 the label is itself the record cut, so "AnextIT" finds 1 hit in 1 record.
TEST(LabelPicker, CountsHits)
{
    const TemplateState state = withRecordLabel(u"H3name"_s);
    const struct
    {
        int field;
        QString label;
        int hits, records;
        bool error;
    } cases[] = {
        {1, u"Pstreet"_s, 3, 3, false}, {1, u"Pfax"_s, 0, 3, false},    {1, u"P*"_s, 3, 3, false},
        {1, u"Pstreet("_s, 0, 3, true}, {0, u"Pmail"_s, 3, 3, false}, // field 0 cuts with its own label
        {0, u"DIVcard"_s, 3, 3, false}, {0, u"AnextIT"_s, 1, 1, false},
    };
    for (const auto &c : cases) {
        const LabelHits hits = CountLabelHits(Cards, state, c.field, c.label);
        EXPECT_EQ(hits.hits, c.hits) << c.label.toStdString();
        EXPECT_EQ(hits.records, c.records) << c.label.toStdString();
        EXPECT_EQ(!hits.error.isEmpty(), c.error) << c.label.toStdString();
    }
}

// The expected rules show the order: link text first, then title, then image; text is trimmed,
// quoted when it holds "|", with inner quotes doubled; the tag name is upper-cased; Delay comes
// from the given rule.
TEST(LabelPicker, ProposesTheNextPageRuleFromThePickedLink)
{
    NextPageRule rule;
    rule.Delay = true;
    const struct
    {
        PickedLink link;
        QString type, pattern, tagName;
    } cases[] = {
        {{u" Next » "_s, u"Page 2"_s, {}, u"A"_s}, u"nextpagebytext"_s, u"Next »"_s, u"A"_s},
        {{u"Older | Newer"_s, {}, {}, u"A"_s}, u"nextpagebytext"_s, u"\"Older | Newer\""_s, u"A"_s},
        {{u"\"More\""_s, {}, {}, u"A"_s}, u"nextpagebytext"_s, u"\"\"\"More\"\"\""_s, u"A"_s},
        {{{}, u"Page 2"_s, u"next.gif"_s, u"A"_s}, u"nextpagebytitle"_s, u"Page 2"_s, u"A"_s},
        {{{}, {}, u"next.gif"_s, u"a"_s}, u"nextpagebyimage"_s, u"next.gif"_s, u"A"_s},
        {{u"More results"_s, {}, {}, u"button"_s}, u"nextpagebytext"_s, u"More results"_s, u"BUTTON"_s},
    };
    for (const auto &c : cases) {
        const NextPageRule proposed = NextPageRuleForLink(c.link, rule);
        EXPECT_EQ(proposed.Type, c.type) << c.link.text.toStdString();
        EXPECT_EQ(proposed.Pattern, c.pattern) << c.link.text.toStdString();
        EXPECT_EQ(proposed.TagName, c.tagName) << c.link.text.toStdString();
        EXPECT_TRUE(proposed.Delay);
    }
    // A link with no text, title or image gives an empty pattern.
    EXPECT_TRUE(NextPageRuleForLink(PickedLink{}, rule).Pattern.isEmpty());
}

} // namespace
