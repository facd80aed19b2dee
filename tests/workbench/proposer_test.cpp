// The template proposer on page texts the program read from directory pages:
// the example site, the test sites of the batch tests and the benchmark, and
// a few layouts of their own (tests/fixtures/propose; each .txt is the page
// text of the .html beside it); and on the two result pages of each layout
// of tests/fixtures/layouts, with the rows each page must give.

#include "workbench/proposer.h"

#include "fixturetext.h"

#include "capture/extraction.h"
#include "results/resultrows.h"
#include "template/alternatives.h"
#include "template/formulas.h"
#include "template/templateloader.h"
#include "template/templatewriter.h"

#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace harvexa {
namespace {

using namespace Qt::StringLiterals;

QString fixture(const char *name)
{
    return QStringLiteral(HARVEXA_FIXTURES "/propose/") + QLatin1String(name);
}

QString source(const char *path)
{
    return QStringLiteral(HARVEXA_SOURCE "/") + QLatin1String(path);
}

std::vector<CapturedRecord> capture(const QString &pageText, const TemplateState &state)
{
    ExtractionHost quiet;
    return ExtractRecords(pageText, state, quiet);
}

// The template as a file written with it and read back gives it.
TemplateState savedAndReadBack(const TemplateState &state)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(u"proposed.qxt"_s);
    TemplateContent content;
    content.state = state;
    EXPECT_FALSE(SaveTemplate(saved, content));
    const LoadedTemplate loaded = LoadTemplate(saved);
    EXPECT_TRUE(loaded.ok());
    return loaded.state;
}

int rowCount(const std::vector<CapturedRecord> &records)
{
    ResultRows rows;
    for (const CapturedRecord &record : records)
        rows.addRecord(record);
    return rows.rowCount();
}

// Every value of a record, parts and all, in lower case.
QStringList valuesOf(const CapturedRecord &record)
{
    QStringList values;
    for (const QStringList &cell : record.cells) {
        for (const QString &part : cell)
            values.append(part.toLower());
    }
    return values;
}

// Every directory the tests and the examples capture, unedited: the proposed
// template cuts as many rows as the hand-written one and holds, in the same
// record, each name, phone number and e-mail address that one captures. The
// layouts without a hand-written template list what must be found.
TEST(Proposer, CapturesWhatAHandWrittenTemplateCaptures)
{
    const struct
    {
        const char *page;
        QString handWritten;
        std::vector<int> compared; // the hand-written template's name, phone and e-mail fields
        int rows;
        QStringList wanted; // for a page without one: a value of each record's name, phone, e-mail
        bool reveals = false; // its phone numbers are shown by clicking links
    } cases[] = {
        {"example-page1.txt", source("examples/directory.qxt"), {0, 3, 4}, 4, {}},
        {"example-page2.txt", source("examples/directory.qxt"), {0, 3, 4}, 3, {}, true},
        {"example-page3.txt", source("examples/directory.qxt"), {0, 3, 4}, 4, {}},
        {"bench-site.txt", source("bench/e2e/site.qxt"), {0, 3, 4}, 12, {}},
        {"two-records.txt", fixture("directory-pages.qxt"), {0, 1}, 2, {}},
        {"long-directory.txt", fixture("directory-pages.qxt"), {0, 1}, 5, {}},
        {"site-list.txt", fixture("directory-pages.qxt"), {0, 1}, 3, {}},
        {"cleaner-values.txt", fixture("cleaner-values.qxt"), {0, 1, 2}, 3, {}},
        {"table-rows.txt",
         QString(),
         {},
         5,
         {u"Acme Plumbing"_s, u"(555) 201-3344"_s, u"office@acme.test"_s, u"Best Pipes Ltd"_s, u"(555) 201-7788"_s,
          u"info@bestpipes.test"_s, u"Copper & Sons"_s, u"(555) 310-0099"_s, u"sons@copper.test"_s, u"Drain Doctors"_s,
          u"(555) 412-5566"_s, u"help@draindoc.test"_s, u"Eagle Heating"_s, u"(555) 523-1212"_s,
          u"eagle@heating.test"_s}},
        {"definitions.txt",
         QString(),
         {},
         4,
         {u"Café Blau"_s, u"+49 30 1234567"_s, u"kontakt@cafe-blau.test"_s, u"Rösterei Nord"_s, u"+49 30 7654321"_s,
          u"hallo@roesterei.test"_s, u"Kaffeehaus am See"_s, u"see@kaffeehaus.test"_s, u"Bäckerei Sommer"_s,
          u"+49 30 5550101"_s, u"info@sommer-baeckerei.test"_s}},
        // Phone and e-mail as bare text in the block, in no line of their own
        // (cut out without the dot of "Tel.", which the phone recogniser
        // would take along).
        {"list-items.txt",
         QString(),
         {},
         3,
         {u"Bright Sparks"_s, u"0555 1234 567"_s, u"hello@brightsparks.test"_s, u"Current Affairs Electric"_s,
          u"0555 2345 678"_s, u"office@currentaffairs.test"_s, u"Live Wire Ltd"_s, u"0555 3456 789"_s,
          u"info@livewire.test"_s}},
        {"bare-text.txt",
         QString(),
         {},
         3,
         {u"Boulangerie du Parc"_s, u"04 78 12 34 56"_s, u"parc@boulangerie.test"_s, u"Au Bon Pain"_s,
          u"04 78 98 76 54"_s, u"contact@bonpain.test"_s, u"La Mie Dorée"_s, u"04 72 11 22 33"_s, u"mie@doree.test"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        const QString pageText = readText(fixture(c.page));
        const Proposal proposal = ProposeTemplate(pageText);
        ASSERT_TRUE(proposal.found()) << proposal.explanation.toStdString();
        SCOPED_TRACE(proposal.explanation.toStdString());
        ASSERT_EQ(proposal.fields.size(), proposal.state.Fields.size());
        EXPECT_EQ(proposal.state.FieldCount, proposal.state.Fields.size());
        // Saved as a file and read back, the template is the one proposed.
        const TemplateState loaded = savedAndReadBack(proposal.state);
        EXPECT_EQ(loaded, proposal.state);

        const std::vector<CapturedRecord> proposed = capture(pageText, loaded);
        EXPECT_EQ(int(proposed.size()), proposal.records);
        EXPECT_EQ(rowCount(proposed), c.rows);

        if (!c.handWritten.isEmpty()) {
            const LoadedTemplate hand = LoadTemplate(c.handWritten);
            ASSERT_TRUE(hand.ok());
            EXPECT_EQ(proposal.state.PhoneTogglePattern, c.reveals ? hand.state.PhoneTogglePattern : QString());
            const std::vector<CapturedRecord> expected = capture(pageText, hand.state);
            EXPECT_EQ(rowCount(expected), c.rows);
            ASSERT_EQ(proposed.size(), expected.size());
            for (std::size_t r = 0; r < expected.size(); ++r) {
                const QStringList values = valuesOf(proposed[r]);
                for (int field : c.compared) {
                    const QString value = expected[r].cells[field].join(u' ').toLower();
                    EXPECT_TRUE(values.contains(value)) << "record " << r << ": " << value.toStdString();
                }
            }
        }
        QStringList all;
        for (const CapturedRecord &record : proposed)
            all += valuesOf(record);
        for (const QString &value : c.wanted) {
            EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const QString &v) {
                return v.trimmed() == value.toLower();
            })) << value.toStdString();
        }
    }
}

// A layout's two result pages, its hand-written template and the rows each
// page gives (tests/fixtures/layouts: NAME-1.txt, NAME-2.txt, NAME.qxt,
// NAME-1.rows, NAME-2.rows; a row a line, its cells between tabs).
QString layout(const char *name, const char *suffix)
{
    return QStringLiteral(HARVEXA_FIXTURES "/layouts/") + QLatin1String(name) + QLatin1String(suffix);
}

QList<QStringList> expectedRows(const QString &path)
{
    QList<QStringList> rows;
    for (const QString &line : readText(path).split(u'\n')) {
        if (!line.isEmpty())
            rows.append(line.split(u'\t'));
    }
    return rows;
}

// A cell as the grid shows it: its parts, the empty ones left out.
QString cellText(const QStringList &parts)
{
    QStringList given;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            given.append(part);
    }
    return given.join(GroupSeparator);
}

// Rows as lines of text, for a readable failure.
std::string textOf(const QList<QStringList> &rows)
{
    QStringList lines;
    for (const QStringList &row : rows)
        lines.append(row.join(u" | "_s));
    return lines.join(u'\n').toStdString();
}

QList<QStringList> rowsOf(const std::vector<CapturedRecord> &records)
{
    QList<QStringList> rows;
    for (const CapturedRecord &record : records) {
        QStringList row;
        for (const QStringList &cell : record.cells)
            row.append(cellText(cell));
        rows.append(row);
    }
    return rows;
}

// Rows alike but for the order of their columns: the same number of rows,
// each with the same values (no value twice, none missing, none from
// elsewhere), every column of `got` holding the values of one column of
// `wanted`.
void expectSameRows(const QList<QStringList> &got, const QList<QStringList> &wanted)
{
    ASSERT_EQ(got.size(), wanted.size()) << textOf(got);
    QHash<int, int> columnOf; // a column of got: the column of wanted its values are from
    for (qsizetype r = 0; r < got.size(); ++r) {
        QStringList given;
        for (const QString &cell : got[r]) {
            if (!cell.isEmpty())
                given.append(cell);
        }
        QStringList expected;
        for (const QString &cell : wanted[r]) {
            if (!cell.isEmpty())
                expected.append(cell);
        }
        std::sort(given.begin(), given.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(given.join(u" | "_s).toStdString(), expected.join(u" | "_s).toStdString()) << "row " << r;
        for (qsizetype c = 0; c < got[r].size(); ++c) {
            const QString &cell = got[r][c];
            if (cell.isEmpty() || wanted[r].count(cell) != 1)
                continue;
            const int from = int(wanted[r].indexOf(cell));
            const auto known = columnOf.constFind(int(c));
            if (known == columnOf.constEnd())
                columnOf.insert(int(c), from);
            else
                EXPECT_EQ(*known, from) << "row " << r << ", column " << c << ": " << cell.toStdString();
        }
    }
}

// Result pages of many layouts, each with a second page of other records:
// the template proposed from the first page, checked on the second, gives
// on both pages, unedited, the rows the hand-written template gives.
TEST(Proposer, GivesEachLayoutsRowsOnBothResultPages)
{
    static const char *const layouts[] = {
        "cards-ids",       "table-rows",   "definition-list", "microdata",  "nested-lists",
        "label-less",      "link-targets", "heading-split",   "two-column", "ads-between",
        "inline-captions", "vcards",       "bare-text",       "slug-ids",   "nbsp-padding",
    };
    for (const char *name : layouts) {
        SCOPED_TRACE(name);
        const QString pages[] = {readText(layout(name, "-1.txt")), readText(layout(name, "-2.txt"))};
        const QList<QStringList> wanted[]
            = {expectedRows(layout(name, "-1.rows")), expectedRows(layout(name, "-2.rows"))};
        const LoadedTemplate hand = LoadTemplate(layout(name, ".qxt"));
        ASSERT_TRUE(hand.ok());
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(textOf(rowsOf(capture(pages[p], hand.state))), textOf(wanted[p]))
                << "the hand-written template, page " << p + 1;

        const Proposal proposal = ProposeTemplate(pages[0], {}, pages[1]);
        ASSERT_TRUE(proposal.found()) << proposal.explanation.toStdString();
        SCOPED_TRACE(proposal.explanation.toStdString());
        EXPECT_EQ(proposal.nextPageRecords, wanted[1].size());
        const TemplateState proposed = savedAndReadBack(proposal.state);
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(p == 0 ? "page 1" : "page 2");
            expectSameRows(rowsOf(capture(pages[p], proposed)), wanted[p]);
        }
        // Labels generalised on the first page alone fit the second too.
        SCOPED_TRACE("proposed from page 1 alone, on page 2");
        expectSameRows(rowsOf(capture(pages[1], ProposeTemplate(pages[0]).state)), wanted[1]);
    }
}

// What the explanation says of the next result page: that none was given to
// check the labels on, how many records it gives, that it gives none, or
// that no label cuts it as the page proposed for (another layout: the
// page's own records come first).
TEST(Proposer, SaysWhatTheNextPageGave)
{
    const QString cards = readText(layout("cards-ids", "-1.txt"));
    const struct
    {
        const char *name;
        QString page;
        QString next;
        int records;
        int nextRecords;
        QString says;
    } cases[] = {
        {"no next page", cards, QString(), 7, -1, u"Not checked on another result page"_s},
        {"the same page again", cards, cards, 7, -1, u"Not checked on another result page"_s},
        {"the next page", cards, readText(layout("cards-ids", "-2.txt")), 7, 5,
         u"Checked on the next page: 5 records"_s},
        {"a page without records", cards, u"Key?\r\nH1: Plumbers\r\nP: Nothing more.\r\n"_s, 7, 0,
         u"Checked on the next page: it gives no records"_s},
        {"a page of another layout", readText(layout("heading-split", "-1.txt")),
         readText(layout("microdata", "-2.txt")), 6, 0,
         u"Not checked on the next page: no record label cuts it as it cuts this page"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Proposal proposal = ProposeTemplate(c.page, {}, c.next);
        ASSERT_TRUE(proposal.found());
        EXPECT_EQ(proposal.records, c.records);
        EXPECT_EQ(proposal.nextPageRecords, c.nextRecords);
        EXPECT_TRUE(proposal.explanation.contains(c.says)) << proposal.explanation.toStdString();
    }
}

// Pages that repeat nothing propose nothing, and say so.
TEST(Proposer, NoRepeatingStructure)
{
    for (const QString &pageText : {QString(), u"Key?\r\n"_s, u"Key?\r\nH1: Welcome\r\nP: We sell bread.\r\n"_s}) {
        const Proposal proposal = ProposeTemplate(pageText);
        EXPECT_FALSE(proposal.found());
        EXPECT_EQ(proposal.state.FieldCount, 0);
        EXPECT_TRUE(proposal.fields.isEmpty());
        EXPECT_TRUE(proposal.explanation.startsWith(u"No repeating structure"_s)) << proposal.explanation.toStdString();
    }
}

ElementInfo element(int index, const QString &tag, const QString &text, const QString &title = QString(),
                    const QString &markup = QString(), const QString &id = QString(),
                    const QString &className = QString())
{
    ElementInfo e;
    e.index = index;
    e.tagName = tag;
    e.innerText = text;
    e.title = title;
    e.outerHTML = markup.isEmpty() ? u"<%1>%2</%1>"_s.arg(tag.toLower(), text) : markup;
    e.id = id;
    e.className = className;
    e.isLink = tag == u"A";
    return e;
}

// The next-page rule: the link or button that reads like "next", by the
// property that finds it again, the bottom-most of equals; a "previous" link,
// a page number or a plain button is never taken.
TEST(Proposer, NextPageRule)
{
    const struct
    {
        const char *name;
        std::vector<ElementInfo> elements;
        const char *pattern;
        const char *type;
        const char *tagName;
        int chosen;
    } cases[] = {
        {"text",
         {element(0, u"A"_s, u"Previous"_s), element(1, u"A"_s, u"2"_s), element(2, u"A"_s, u"Next »"_s)},
         "Next »",
         "nextpagebytext",
         "A",
         2},
        {"an arrow only", {element(0, u"A"_s, u"‹"_s), element(1, u"A"_s, u"›"_s)}, "›", "nextpagebytext", "A", 1},
        {"another language", {element(4, u"A"_s, u"Suivant"_s)}, "Suivant", "nextpagebytext", "A", 4},
        {"a button", {element(3, u"BUTTON"_s, u"More results"_s)}, "More results", "nextpagebytext", "BUTTON", 3},
        {"the title of an image link",
         {element(0, u"A"_s, QString(), u"Next page"_s, u"<a title=\"Next page\"><img src=\"r.png\"></a>"_s)},
         "Next page",
         "nextpagebytitle",
         "A",
         0},
        {"rel in the markup",
         {element(0, u"A"_s, u"→ 3"_s, QString(), u"<a rel=\"next\" href=\"?p=3\">→ 3</a>"_s)},
         "rel=\"next\"",
         "nextpagebyimage",
         "A",
         0},
        {"a submit input's value",
         {element(7, u"INPUT"_s, QString(), QString(), u"<input type=\"submit\" value=\"Weiter\">"_s)},
         "value=\"Weiter\"",
         "nextpagebyimage",
         "INPUT",
         7},
        {"by class",
         {element(0, u"A"_s, QString(), QString(), u"<a class=\"pager-next\"></a>"_s, QString(), u"pager-next"_s)},
         "pager-next",
         "nextpagebyclass",
         "A",
         0},
        {"text before a class, whatever the order",
         {element(0, u"A"_s, u"Next"_s),
          element(1, u"A"_s, QString(), QString(), u"<a class=\"next\"></a>"_s, QString(), u"next"_s)},
         "Next",
         "nextpagebytext",
         "A",
         0},
        {"the lower of two",
         {element(0, u"A"_s, u"Next"_s), element(9, u"A"_s, u"Next"_s)},
         "Next",
         "nextpagebytext",
         "A",
         9},
        {"a bar in the text", {element(0, u"A"_s, u"Next | »"_s)}, "\"Next | »\"", "nextpagebytext", "A", 0},
        {"nothing reads like next",
         {element(0, u"A"_s, u"« Previous"_s), element(1, u"A"_s, u"3"_s), element(2, u"BUTTON"_s, u"Search"_s),
          element(3, u"DIV"_s, u"Next"_s)},
         "",
         "",
         "A",
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int chosen = -2;
        const NextPageRule rule = ProposeNextPage(c.elements, &chosen);
        EXPECT_EQ(rule.Pattern, QString::fromUtf8(c.pattern));
        EXPECT_EQ(rule.Type, QLatin1String(c.type));
        EXPECT_EQ(rule.TagName, QLatin1String(c.tagName));
        EXPECT_EQ(chosen, c.chosen);
    }
}

} // namespace
} // namespace harvexa
