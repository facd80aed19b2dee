// A record's detail link and the fields read from its detail page's page text.

#include "capture/extraction.h"
#include "support/qtprinters.h"
#include "template/templatestate.h"

#include <gtest/gtest.h>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// Only the label and formula are set; every flag keeps its default, and a test sets the flags it
// needs afterwards.
FieldSpec field(const QString &label, const QString &formula = u""_s)
{
    FieldSpec spec;
    spec.Label = label;
    spec.Formula = formula;
    return spec;
}

// Two records begin at "H3name". The first has a link line holding an entity-encoded href and a
// relative "Pweb"; the second has no link line and an absolute "Pweb" with a fragment.
const QString ListPage = u"Key?\r\nH3name: Blue Cafe\r\nAmoreOH: <a class=\"more\" href=\"entry/1.html?x=1&amp;y=2\">"
                         u"More</a>\r\nAmoreIT: More\r\nPweb: entry/9.html\r\n"
                         u"H3name: Corner Books\r\nPweb: http://books.test/about#top\r\n"_s;

TEST(DetailFields, TheLinkOfEachRecordLeadsToAnAddress)
{
    struct Case
    {
        const char *name;
        int linkField;
        QString link;
        QString linkFormula;
        QStringList addresses;
    };
    // The link comes from a label line's markup, from list field 1 ("Pweb"), or from a label cut
    // by a formula. Without the "AmoreOH" line, the second record's address is empty. The first
    // record's "Pweb" value has no "/about", and it comes out whole.
    const Case cases[] = {
        {"the link's markup leads where its href does",
         -1,
         u"AmoreOH"_s,
         u""_s,
         {u"https://dir.test/list/entry/1.html?x=1&y=2"_s, u""_s}},
        {"a list field's value, read against the page, without its fragment",
         1,
         u""_s,
         u""_s,
         {u"https://dir.test/list/entry/9.html"_s, u"http://books.test/about"_s}},
        {"a label and a formula cut the address out (its parts joined)",
         -1,
         u"Pweb"_s,
         u"{*}/about{*}"_s,
         {u"https://dir.test/list/entry/9.html"_s, u"http://books.test"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemplateState state;
        state.Fields = {field(u"H3name"_s), field(u"Pweb"_s)};
        state.FieldCount = 2;
        state.Detail.LinkField = c.linkField;
        state.Detail.Link = c.link;
        state.Detail.LinkFormula = c.linkFormula;
        ExtractionHost host;
        QStringList links;
        // A deadline that never expires keeps timing out of the test. links gets one entry per
        // record, in record order.
        const auto records = ExtractRecords(ListPage, state, host, QDeadlineTimer(QDeadlineTimer::Forever), &links);
        ASSERT_EQ(records.size(), 2u);
        QStringList addresses;
        for (const QString &link : std::as_const(links))
            addresses.append(DetailAddress(link, QUrl(u"https://dir.test/list/page1.html"_s)).toString());
        EXPECT_EQ(addresses, c.addresses);
    }
}

TEST(DetailFields, AreReadFromTheWholePageTextByTheListFieldsRules)
{
    const QString detailPage = u"Key?\r\nH1: Blue Cafe\r\nPmail: Write to info@bluecafe.test today\r\n"
                               u"Phours: mon-fri 8-18\r\nPtel: 0711 / 123 45\r\nPcity: 70173 Stuttgart\r\n"_s;
    DetailPageRule rule;
    rule.LinkField = 0;
    FieldSpec mail = field(u"Pmail"_s);
    mail.Emails = true;
    FieldSpec hours = field(u"Phours"_s);
    hours.Capitalized = true;
    // The e-mail flag pulls the address out of the sentence. Capitalising raises only the first
    // letter ("Mon-fri"). The group formula splits the city line into two cells. A missing label
    // and an empty label each give a single empty cell.
    rule.Fields = {mail, hours, field(u"Pcity"_s, u"{00000} {*}"_s), field(u"Pfax"_s), field(u""_s)};
    ExtractionHost host;
    std::vector<FieldOutcome> outcomes;
    // Returns one list of cells per rule field, in rule order, and fills outcomes in the same
    // order.
    const QList<QStringList> cells = ExtractDetailFields(detailPage, rule, host, &outcomes);
    const QList<QStringList> expected
        = {{u"info@bluecafe.test"_s}, {u"Mon-fri 8-18"_s}, {u"70173"_s, u"Stuttgart"_s}, {u""_s}, {u""_s}};
    EXPECT_EQ(cells, expected);
    const std::vector<FieldOutcome> expectedOutcomes = {FieldOutcome::Found, FieldOutcome::Found, FieldOutcome::Found,
                                                        FieldOutcome::LabelNotFound, FieldOutcome::LabelEmpty};
    EXPECT_EQ(outcomes, expectedOutcomes);
}

} // namespace
