/*
 * Tests ResultRows as a Qt item model: the duplicate test by cells and parts, insertion in
 * collated row-text order with ties kept stable, header sorts, check boxes and selection commands,
 * deletion of checked rows, columns and captions, how cut values are shown, and the checked-rows
 * copy. Rows come in through appendRow as texts or through addRecord as CapturedRecord. addRecord
 * refuses a record the grid already holds, while appendRow adds without that test. Every grid gets
 * a fixed English locale, so collation never depends on the machine.
 */
#include "results/resultrows.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QPersistentModelIndex>
#include <QRandomGenerator>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace harvexa;
using namespace Qt::Literals::StringLiterals;

namespace {

// Rows keep a fixed collation in tests, whatever the machine's locale.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// The first text becomes the row text and the rest become sub texts. value(0) gives an empty row
// text for an empty list.
void addRecord(ResultRows &rows, const QStringList &record)
{
    rows.appendRow(record.value(0), record.mid(1));
}

QStringList rowTexts(const ResultRows &rows)
{
    QStringList out;
    for (int i = 0; i < rows.rowCount(); ++i)
        out << rows.rowText(i);
    return out;
}

// Each row as its texts joined by '|', in grid order.
QStringList records(const ResultRows &rows)
{
    QStringList out;
    for (int i = 0; i < rows.rowCount(); ++i)
        out << (QStringList{rows.rowText(i)} + rows.subTexts(i)).join(u'|');
    return out;
}

std::vector<bool> checks(const ResultRows &rows)
{
    std::vector<bool> out;
    for (int i = 0; i < rows.rowCount(); ++i)
        out.push_back(rows.isChecked(i));
    return out;
}

} // namespace

TEST(ResultRows, DuplicateTestComparesCellByCell)
{
    struct Case
    {
        const char *name;
        QList<QStringList> present;
        QStringList values;
        bool duplicate;
    };
    const Case cases[] = {
        {"empty grid", {}, {u"a"_s}, false},
        {"empty grid, empty values", {}, {}, false},
        {"same record", {{u"Anna"_s, u"Rome"_s}}, {u"Anna"_s, u"Rome"_s}, true},
        {"a text moved across a field boundary", {{u"a"_s, u"bc"_s}}, {u"ab"_s, u"c"_s}, false},
        {"empty trailing text adds nothing", {{u"A"_s, u"B"_s, u""_s}}, {u"A"_s, u"B"_s}, true},
        {"one field against three", {{u"abc"_s}}, {u"a"_s, u"b"_s, u"c"_s}, false},
        {"letter case differs", {{u"Anna"_s, u"Rome"_s}}, {u"anna"_s, u"Rome"_s}, false},
        {"trailing blank differs", {{u"Anna"_s, u"Rome"_s}}, {u"Anna"_s, u"Rome "_s}, false},
        {"found among several", {{u"x"_s}, {u"y"_s, u"1"_s}, {u"y1"_s}, {u"z"_s}}, {u"y"_s, u"1"_s}, true},
        {"an empty text in another place", {{u"A"_s, u""_s, u"B"_s}}, {u"A"_s, u"B"_s, u""_s}, false},
    };
    for (const Case &c : cases) {
        ResultRows rows(kEnglish);
        for (const QStringList &record : c.present)
            addRecord(rows, record);
        // holdsValues compares exact texts: letter case and a trailing blank each make a different
        // record. An empty last text adds nothing, but an empty text elsewhere still counts.
        EXPECT_EQ(rows.holdsValues(c.values), c.duplicate) << c.name;
    }
}

// Rows that share their texts joined end to end but are different records
// each stay findable, and go with their own rows.
TEST(ResultRows, DuplicateTestFollowsDeletedRows)
{
    ResultRows rows(kEnglish);
    addRecord(rows, {u"x"_s, u"1"_s});
    addRecord(rows, {u"x"_s, u"1"_s, u""_s}); // the same record, added without the test
    addRecord(rows, {u"x1"_s}); // another record with the same joined text
    addRecord(rows, {u"y"_s});
    ASSERT_EQ(records(rows), (QStringList{u"x|1"_s, u"x|1|"_s, u"x1"_s, u"y"_s}));

    // Rows stand in row-text order x, x, x1, y, with the two x rows in arrival order, so index 0
    // is always the earliest row still present.
    rows.setChecked(0, true); // "x","1"
    EXPECT_EQ(rows.deleteSelection(), 3);
    // deleteSelection returns the rows left. The x,1 key survives here because the next row
    // ignores its empty last text and holds x,1 too.
    EXPECT_TRUE(rows.holdsValues({u"x"_s, u"1"_s})) << "the next row holds x,1 too";
    EXPECT_TRUE(rows.holdsValues({u"x1"_s}));

    rows.setChecked(0, true); // "x","1",""
    EXPECT_EQ(rows.deleteSelection(), 2);
    EXPECT_FALSE(rows.holdsValues({u"x"_s, u"1"_s}));
    EXPECT_TRUE(rows.holdsValues({u"x1"_s})) << "deleting x,1 left x1 alone";

    rows.setChecked(0, true); // "x1"
    EXPECT_EQ(rows.deleteSelection(), 1);
    EXPECT_FALSE(rows.holdsValues({u"x1"_s}));
    EXPECT_TRUE(rows.holdsValues({u"y"_s}));

    // A re-added x,1 is found again, while x1, whose joined text is the same, stays gone.
    addRecord(rows, {u"x"_s, u"1"_s});
    EXPECT_TRUE(rows.holdsValues({u"x"_s, u"1"_s}));
    EXPECT_FALSE(rows.holdsValues({u"x1"_s}));
}

namespace {

// The default page differs from the one the tests give the second record, so the page plays no
// part in telling records apart.
CapturedRecord Record(const QList<QStringList> &cells, const QString &page = u"http://d.test/1"_s)
{
    CapturedRecord record;
    record.cells = cells;
    record.page = QUrl(page);
    return record;
}

const QString Sep = u"\",\""_s; // the group separator's characters inside one value

} // namespace

// Records are told apart cell by cell and part by part: texts that read the
// same end to end are not enough.
TEST(ResultRows, RecordsAreComparedByCellsAndParts)
{
    struct Case
    {
        const char *name;
        QList<QStringList> first;
        QList<QStringList> second;
        bool oneRow;
    };
    const Case cases[] = {
        {"a digit moves from the street to the postcode",
         {{u"Anna Berg"_s}, {u"Hauptstr. 1"_s}, {u"12345 Berlin"_s}},
         {{u"Anna Berg"_s}, {u"Hauptstr. 11"_s}, {u"2345 Berlin"_s}},
         false},
        {"a value split differently between fields",
         {{u"Acme"_s}, {u"12 Main"_s}, {u"St"_s}},
         {{u"Acme"_s}, {u"12"_s}, {u"Main St"_s}},
         false},
        {"one field against two", {{u"ab"_s}}, {{u"a"_s}, {u"b"_s}}, false},
        {"two parts against one value that holds the separator",
         {{u"Acme"_s}, {u"12"_s, u"Main St"_s}},
         {{u"Acme"_s}, {u"12"_s + Sep + u"Main St"_s}},
         false},
        {"parts cut in another place",
         {{u"Acme"_s}, {u"12 Main"_s, u"St"_s}},
         {{u"Acme"_s}, {u"12"_s, u"Main St"_s}},
         false},
        {"an empty field moved to the end",
         {{u"Acme"_s}, {u""_s}, {u"Rome"_s}},
         {{u"Acme"_s}, {u"Rome"_s}, {u""_s}},
         false},
        {"letter case", {{u"Acme"_s}, {u"Rome"_s}}, {{u"ACME"_s}, {u"Rome"_s}}, false},

        {"the same cells", {{u"Acme"_s}, {u"Rome"_s}}, {{u"Acme"_s}, {u"Rome"_s}}, true},
        {"the same parts", {{u"Acme"_s}, {u"12"_s, u"Main St"_s}}, {{u"Acme"_s}, {u"12"_s, u"Main St"_s}}, true},
        {"an empty last field adds nothing", {{u"Acme"_s}, {u"Rome"_s}, {u""_s}}, {{u"Acme"_s}, {u"Rome"_s}}, true},
        {"all fields empty", {{u""_s}, {u""_s}}, {{u""_s}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResultRows rows(kEnglish);
        // The same record from another page is still the same record.
        const CapturedRecord first = Record(c.first);
        const CapturedRecord second = Record(c.second, u"http://d.test/2"_s);
        ASSERT_TRUE(rows.addRecord(first));
        EXPECT_EQ(rows.holdsRecord(second), c.oneRow);
        EXPECT_EQ(rows.addRecord(second), !c.oneRow);
        EXPECT_EQ(rows.rowCount(), c.oneRow ? 1 : 2);
        QList<QList<QStringList>> held;
        // forEachRecord yields the stored cells, so the kept record must be the first one exactly
        // as given.
        rows.forEachRecord([&held](const QList<QStringList> &cells) { held.append(cells); });
        EXPECT_TRUE(held.contains(c.first));
        if (!c.oneRow) {
            EXPECT_TRUE(held.contains(c.second));
        }

        // The preview's key draws the same line.
        const ResultRows::RecordKey a = ResultRows::recordKey(first);
        const ResultRows::RecordKey b = ResultRows::recordKey(second);
        EXPECT_EQ(a == b, c.oneRow);
        if (c.oneRow) {
            EXPECT_EQ(qHash(a, 7), qHash(b, 7));
        }
    }
}

// Which of several records arrives first must not decide which rows the grid
// ends with: the same records in every order give the same rows.
TEST(ResultRows, DuplicateTestDoesNotDependOnArrivalOrder)
{
    const QList<QList<QStringList>> arrivals = {
        {{u"Anna Berg"_s}, {u"Hauptstr. 1"_s}, {u"12345 Berlin"_s}},
        {{u"Anna Berg"_s}, {u"Hauptstr. 11"_s}, {u"2345 Berlin"_s}},
        {{u"Anna Berg"_s}, {u"Hauptstr. 1"_s}, {u"12345 Berlin"_s}},
        {{u"Anna Berg"_s}, {u"Hauptstr. 1"_s, u"12345 Berlin"_s}, {u""_s}},
        {{u"Anna Berg"_s}, {u"Hauptstr. 1\",\"12345 Berlin"_s}, {u""_s}},
        {{u"Anna Berg"_s}, {u"Hauptstr. 11"_s}, {u"2345 Berlin"_s}},
    };
    // Arrivals 2 and 5 repeat 0 and 1, so four distinct records are expected, compared sorted.
    QList<QList<QStringList>> expected = {arrivals[0], arrivals[1], arrivals[3], arrivals[4]};
    std::sort(expected.begin(), expected.end());

    // Six arrivals give 720 orders, each tried on a fresh grid.
    std::vector<int> order(size_t(arrivals.size()));
    std::iota(order.begin(), order.end(), 0);
    do {
        ResultRows rows(kEnglish);
        for (int i : order)
            rows.addRecord(Record(arrivals[i]));
        QList<QList<QStringList>> held;
        rows.forEachRecord([&held](const QList<QStringList> &cells) { held.append(cells); });
        // Equal row texts stand in arrival order; which rows there are must not.
        std::sort(held.begin(), held.end());
        ASSERT_EQ(held, expected) << "order " << ::testing::PrintToString(order);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(ResultRows, AddedRowsKeepRowTextOrder)
{
    struct Case
    {
        const char *name;
        QList<QStringList> arrivals;
        QStringList order; // records joined by '|'
    };
    // The expected order puts É between E and F and fritz before Fritz, which shows locale
    // collation rather than code-unit order.
    const Case cases[] = {
        {"collation, not code units",
         {{u"Fritz"_s}, {u"\u00c9mile"_s}, {u"Edgar"_s}, {u"fritz"_s}},
         {u"Edgar"_s, u"\u00c9mile"_s, u"fritz"_s, u"Fritz"_s}},
        {"equal row texts keep arrival order",
         {{u"b"_s, u"1"_s}, {u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"a"_s, u"2"_s}, {u"b"_s, u"3"_s}},
         {u"a|1"_s, u"a|2"_s, u"b|1"_s, u"b|2"_s, u"b|3"_s}},
        {"empty row text is appended, not sorted",
         {{u"b"_s}, {u"a"_s}, {u""_s, u"1"_s}, {u""_s, u"2"_s}},
         {u"a"_s, u"b"_s, u"|1"_s, u"|2"_s}},
        {"next non-empty row sorts the empty ones in",
         {{u"b"_s}, {u""_s, u"1"_s}, {u"a"_s}, {u""_s, u"2"_s}, {u"c"_s}},
         {u"|1"_s, u"|2"_s, u"a"_s, u"b"_s, u"c"_s}},
    };
    // Empty row texts wait at the end until a non-empty row arrives; that row's insertion sorts
    // the empty ones to the front.
    for (const Case &c : cases) {
        ResultRows rows(kEnglish);
        for (const QStringList &record : c.arrivals)
            addRecord(rows, record);
        EXPECT_EQ(records(rows), c.order) << c.name;
    }
}

TEST(ResultRows, InsertionMatchesStableSortOfAllRows)
{
    QCollator collator(kEnglish);
    // The reference collator is made case-sensitive so that it orders fritz and Fritz the same way
    // the grid does.
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // A fixed seed keeps the 2000 rows the same on every run.
    QRandomGenerator random(20240611);
    // Only a few letters and lengths 0 to 3 are used, so equal and empty row texts come up often
    // and ties get exercised.
    const QString letters = u"aAbB\u00e9\u00c9 -"_s;

    ResultRows rows(kEnglish);
    QStringList arrivals;
    for (int i = 0; i < 2000; ++i) {
        QString text;
        const int length = random.bounded(4);
        for (int k = 0; k < length; ++k)
            text += letters.at(random.bounded(int(letters.size())));
        // The tag keeps every row distinct and records its arrival index.
        const QString tag = QString::number(i);
        rows.appendRow(text, {tag});
        arrivals << text + u'|' + tag;
    }
    // The last arrival is not empty, so the whole grid must be in row-text order.
    ASSERT_FALSE(rows.rowText(rows.rowCount() - 1).isEmpty());
    // Reference: every row in arrival order, stable-sorted by row text.
    std::stable_sort(arrivals.begin(), arrivals.end(), [&](const QString &a, const QString &b) {
        // Only the part before '|' is compared, and stable_sort keeps equal row texts in arrival
        // order, which the grid must match.
        return collator.compare(a.section(u'|', 0, 0), b.section(u'|', 0, 0)) < 0;
    });
    EXPECT_EQ(records(rows), arrivals);

    // The walk over all rows sees them as positional reads do.
    QStringList walked;
    // forEachRow passes each row's texts as views, row text first; they are copied before being
    // joined.
    rows.forEachRow([&](std::span<const QStringView> texts) {
        QStringList row;
        for (QStringView text : texts)
            row << text.toString();
        walked << row.join(u'|');
    });
    EXPECT_EQ(walked, arrivals);
}

TEST(ResultRows, HeaderSortLastsUntilNextRow)
{
    ResultRows rows(kEnglish);
    addRecord(rows, {u"c"_s, u"x"_s, u"2"_s});
    addRecord(rows, {u"a"_s, u"y"_s, u"3"_s});
    addRecord(rows, {u"b"_s, u"z"_s, u"1"_s});
    addRecord(rows, {u"d"_s, u"w"_s}); // no third text: sorts as empty
    const QPersistentModelIndex rowA = rows.index(0, 0);

    // Sorting by column 2 treats d's missing third text as empty, so d comes first in ascending
    // order.
    rows.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(rowTexts(rows), (QStringList{u"d"_s, u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(rowA.row(), 3) << "persistent indexes follow their rows";

    rows.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(rowTexts(rows), (QStringList{u"a"_s, u"c"_s, u"b"_s, u"d"_s}));

    // Adding a row ends the header sort: the grid returns to row-text order with the new row
    // placed within it.
    addRecord(rows, {u"bb"_s, u"v"_s, u"0"_s});
    EXPECT_EQ(rowTexts(rows), (QStringList{u"a"_s, u"b"_s, u"bb"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(rowA.row(), 0);
}

TEST(ResultRows, SelectionCommands)
{
    struct Case
    {
        const char *name;
        // Each command is a member with no arguments, called through a pointer to member.
        void (ResultRows::*command)();
        std::vector<bool> after;
    };
    const Case cases[] = {
        {"select all", &ResultRows::selectAll, {true, true, true}},
        {"deselect all", &ResultRows::deselectAll, {false, false, false}},
        {"inverse selection", &ResultRows::invertSelection, {false, true, false}},
    };
    for (const Case &c : cases) {
        ResultRows rows(kEnglish);
        for (const QString &text : {u"a"_s, u"b"_s, u"c"_s})
            rows.appendRow(text, {});
        // Rows 0 and 2 start checked, so inverting must leave only row 1 checked.
        rows.setChecked(0, true);
        rows.setChecked(2, true);
        (rows.*c.command)();
        EXPECT_EQ(checks(rows), c.after) << c.name;

        // Each command must also run on an empty grid without adding rows or checks.
        ResultRows empty(kEnglish);
        (empty.*c.command)();
        EXPECT_EQ(empty.rowCount(), 0) << c.name;
        EXPECT_TRUE(empty.noneChecked()) << c.name;
    }
}

TEST(ResultRows, DeleteSelectionKeepsOrderAndChecks)
{
    ResultRows rows(kEnglish);
    for (const QString &text : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s})
        rows.appendRow(text, {text.toUpper()});
    std::vector<std::pair<int, int>> removed;
    // Records the first and last row of every removal, to check how a deletion is split.
    QObject::connect(&rows, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex &, int first, int last) { removed.emplace_back(first, last); });

    EXPECT_EQ(rows.deleteSelection(), 6) << "nothing checked, nothing deleted";
    EXPECT_TRUE(removed.empty());

    for (int i : {1, 3, 4})
        rows.setChecked(i, true);
    EXPECT_EQ(rows.deleteSelection(), 3);
    EXPECT_EQ(records(rows), (QStringList{u"a|A"_s, u"c|C"_s, u"f|F"_s}));
    EXPECT_EQ(checks(rows), (std::vector<bool>{false, false, false}));
    // Checked rows 1, 3 and 4 are removed as two runs, the later run first, so row 1 still has its
    // index when its turn comes.
    EXPECT_EQ(removed, (std::vector<std::pair<int, int>>{{3, 4}, {1, 1}})) << "last to first";

    rows.selectAll();
    EXPECT_EQ(rows.deleteSelection(), 0);
    EXPECT_EQ(rows.deleteSelection(), 0) << "an empty grid";
    // entriesText puts a space before the count.
    EXPECT_EQ(ResultRows::entriesText(0), u" 0 entries"_s);
    EXPECT_EQ(ResultRows::entriesText(12), u" 12 entries"_s);
}

TEST(ResultRows, LvNotChecked)
{
    ResultRows rows(kEnglish);
    EXPECT_TRUE(rows.noneChecked());
    rows.appendRow(u"a"_s, {});
    rows.appendRow(u"b"_s, {});
    EXPECT_TRUE(rows.noneChecked()) << "new rows are unchecked";
    rows.setChecked(1, true);
    EXPECT_FALSE(rows.noneChecked());
}

TEST(ResultRows, ColumnsAndCaptions)
{
    ResultRows rows(kEnglish);
    // A new grid starts with eight default captions.
    EXPECT_EQ(rows.columnCaptions(),
              (QStringList{u"Name"_s, u"Address"_s, u"ZIP"_s, u"City"_s, u"Phone"_s, u"Fax"_s, u"HTTP"_s, u"Email"_s}));
    EXPECT_EQ(rows.headerData(6, Qt::Horizontal).toString(), u"HTTP"_s);

    // resetColumns(3) keeps all eight columns and sets every caption to "--"; only caption 0 is
    // renamed after that.
    rows.resetColumns(3);
    rows.setColumnCaption(0, u"Company"_s);
    EXPECT_EQ(rows.columnCount(), 8) << "columns are never removed";
    EXPECT_EQ(rows.columnCaptions(), (QStringList{u"Company"_s} + QStringList(7, u"--"_s)));

    rows.resetColumns(10);
    rows.setColumnCaption(9, u"Notes"_s);
    // Index 10 lies past the last of ten columns, so this caption is dropped.
    rows.setColumnCaption(10, u"ignored"_s);
    EXPECT_EQ(rows.columnCount(), 10);
    EXPECT_EQ(rows.columnCaptions(), (QStringList(9, u"--"_s) << u"Notes"_s));

    rows.resetColumns(2);
    // A smaller reset never shrinks the column count.
    EXPECT_EQ(rows.columnCount(), 10);
}

TEST(ResultRows, RowsOfDifferentLengthsSideBySide)
{
    ResultRows rows(kEnglish);
    addRecord(rows, {u"Short"_s, u"s2"_s, u"s3"_s});
    addRecord(rows, {u"Long"_s, u"l2"_s, u"l3"_s, u"l4"_s, u"l5"_s, u"l6"_s, u"l7"_s, u"l8"_s});
    // Long sorts before Short by row text, so it is row 0.
    ASSERT_EQ(rowTexts(rows), (QStringList{u"Long"_s, u"Short"_s}));
    // subTexts holds only what the record had; cells beyond it read as empty in the model.
    EXPECT_EQ(rows.subTexts(1).size(), 2);
    EXPECT_EQ(rows.subTexts(0).size(), 7);
    EXPECT_EQ(rows.columnCount(), 8);
    for (int column = 0; column < 8; ++column) {
        const QString expectLong = column == 0 ? u"Long"_s : u"l"_s + QString::number(column + 1);
        EXPECT_EQ(rows.data(rows.index(0, column)).toString(), expectLong);
        const QString cell = rows.data(rows.index(1, column)).toString();
        if (column >= 3)
            EXPECT_TRUE(cell.isEmpty()) << column;
        else
            EXPECT_FALSE(cell.isEmpty()) << column;
    }

    // A record longer than the columns gets columns of its own.
    addRecord(rows, QStringList(10, u"w"_s));
    EXPECT_EQ(rows.columnCount(), 10);
    // Columns added for a long record get the "--" caption.
    EXPECT_EQ(rows.headerData(9, Qt::Horizontal).toString(), u"--"_s);
}

// The grid shows a cut value's parts with a visible separator; what is stored,
// compared and written keeps them as they were.
TEST(ResultRows, CutValuesShowTheirPartsApart)
{
    ResultRows rows(kEnglish);
    CapturedRecord record;
    // The second cell is cut into three parts. The third cell is one part whose text holds the
    // separator's characters.
    record.cells = {{u"Acme"_s}, {u"12"_s, u"Main St"_s, u"Suite 4"_s}, {u"a\",\"b"_s}};
    ASSERT_TRUE(rows.addRecord(record));
    rows.appendRow(u"Plain"_s, {u"1\",\"2"_s});

    const struct
    {
        int row, column;
        QString shown;
    } cases[] = {
        {0, 0, u"Acme"_s},
        {0, 1, u"12 | Main St | Suite 4"_s},
        {0, 2, u"a\",\"b"_s}, // one part that holds the separator's characters
        {1, 1, u"1\",\"2"_s}, // a row added as texts has no parts
    };
    for (const auto &c : cases) {
        const QModelIndex index = rows.index(c.row, c.column);
        EXPECT_EQ(rows.data(index).toString(), c.shown) << c.row << "," << c.column;
        EXPECT_EQ(rows.data(index, Qt::ToolTipRole).toString(), c.shown) << c.row << "," << c.column;
    }
    // subTexts joins the parts with the separator's characters, while cells returns the parts as
    // they were stored.
    EXPECT_EQ(rows.subTexts(0).first(), u"12\",\"Main St\",\"Suite 4"_s);
    EXPECT_EQ(rows.cells(0), record.cells);
    // Adding the same record a second time is refused.
    EXPECT_FALSE(rows.addRecord(record));
}

TEST(ResultRows, CheckBoxInFirstColumnOnly)
{
    ResultRows rows(kEnglish);
    rows.appendRow(u"a"_s, {u"b"_s});
    const QModelIndex first = rows.index(0, 0);
    const QModelIndex second = rows.index(0, 1);

    // Only column 0 can be checked, and no cell is editable.
    EXPECT_TRUE(rows.flags(first).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(rows.flags(first).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(rows.flags(second).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(rows.flags(second).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(rows.data(first, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(rows.data(second, Qt::CheckStateRole).isValid());

    int changes = 0;
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    // setData takes a check state as Qt::CheckState or as int; the two changes emit dataChanged
    // twice in all.
    EXPECT_TRUE(rows.setData(first, QVariant::fromValue(Qt::Checked), Qt::CheckStateRole));
    EXPECT_TRUE(rows.isChecked(0));
    EXPECT_EQ(rows.data(first, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(rows.setData(first, int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_FALSE(rows.isChecked(0));
    EXPECT_EQ(changes, 2);

    EXPECT_FALSE(rows.setData(first, u"x"_s, Qt::EditRole)) << "texts are read-only";
    // Setting a check state on any other column is refused.
    EXPECT_FALSE(rows.setData(second, int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(rows.rowText(0), u"a"_s);
}

// The checked rows, for a save of those only: grid order (a header sort's
// too), the columns, the parts of cut values, nothing checked in the copy,
// and the copy's own duplicate test.
TEST(ResultRows, CheckedRowsKeepGridOrderAndParts)
{
    ResultRows rows(kEnglish);
    // Nine columns and a custom caption check that the copy carries the captions along.
    rows.resetColumns(9);
    rows.setColumnCaption(0, u"Shop"_s);
    for (const QStringList &r : {QStringList{u"Acme"_s, u"3"_s}, {u"Blue"_s, u"1"_s}, {u"Corner"_s, u"2"_s}})
        addRecord(rows, r);
    CapturedRecord cut;
    cut.cells = {{u"Dental"_s}, {u"12"_s, u"Main St"_s}};
    rows.addRecord(cut);
    // Sorting by column 1 compares "1", "12…", "2" and "3" as text, giving Blue, Dental, Corner,
    // Acme; Corner is then left unchecked.
    rows.sort(1, Qt::AscendingOrder); // a header click
    for (int i = 0; i < rows.rowCount(); ++i)
        rows.setChecked(i, rows.rowText(i) != u"Corner"_s);

    const auto checked = rows.checkedRows();
    // The copy keeps the sorted grid order without Corner, not row-text order.
    EXPECT_EQ(records(*checked), QStringList({u"Blue|1"_s, u"Dental|12\",\"Main St"_s, u"Acme|3"_s}));
    EXPECT_EQ(checked->cells(1), cut.cells);
    EXPECT_EQ(checked->columnCaptions(), rows.columnCaptions());
    EXPECT_TRUE(checked->noneChecked());
    EXPECT_TRUE(checked->holdsValues({u"Acme"_s, u"3"_s}));
    EXPECT_FALSE(checked->holdsValues({u"Corner"_s, u"2"_s}));
    // Making the copy leaves the grid's own rows unchanged.
    EXPECT_EQ(rows.rowCount(), 4);

    rows.deselectAll();
    // With nothing checked, the copy is empty.
    EXPECT_EQ(rows.checkedRows()->rowCount(), 0);
}
