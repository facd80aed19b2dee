// The duplicate test on a record's first cells only (a detail page's cells
// come after the list's and make no record new).

#include "results/resultrows.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// Three single-part cells, so setKeyCells(2) separates the first two cells from the last one.
CapturedRecord record(const QString &name, const QString &town, const QString &mail)
{
    CapturedRecord r;
    r.cells = {{name}, {town}, {mail}};
    return r;
}

TEST(KeyCells, TheDuplicateTestComparesTheFirstCellsOnly)
{
    struct Case
    {
        const char *name;
        CapturedRecord offered;
        bool added;
    };
    const Case cases[] = {
        {"the same list cells, other detail cells: a duplicate", record(u"Acme"_s, u"Berlin"_s, u"x@y.test"_s), false},
        {"the same list cells, no detail cell at all", CapturedRecord{{{u"Acme"_s}, {u"Berlin"_s}}, {}, 0}, false},
        {"a row held before the key changed is keyed too", record(u"Held"_s, u"Bonn"_s, u""_s), false},
        {"other list cells: new", record(u"Acme"_s, u"Bonn"_s, u"a@acme.test"_s), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResultRows rows;
        // This row is added before setKeyCells(2), so the third case checks that rows already held
        // are keyed by their first two cells as well.
        ASSERT_TRUE(rows.addRecord(record(u"Held"_s, u"Bonn"_s, u"held@bonn.test"_s)));
        rows.setKeyCells(2);
        ASSERT_TRUE(rows.addRecord(record(u"Acme"_s, u"Berlin"_s, u"a@acme.test"_s)));
        // holdsRecord and addRecord must agree: a record the grid holds is refused, and any other
        // is added.
        EXPECT_EQ(rows.holdsRecord(c.offered), !c.added);
        EXPECT_EQ(rows.addRecord(c.offered), c.added);
    }
}

TEST(KeyCells, ADeletedRowNoLongerHoldsItsKey)
{
    ResultRows rows;
    rows.setKeyCells(1);
    ASSERT_TRUE(rows.addRecord(record(u"Acme"_s, u"Berlin"_s, u""_s)));
    rows.setChecked(0, true);
    // The checked copy matches Acme on its one key cell, even though the town differs.
    ASSERT_EQ(rows.checkedRows()->holdsRecord(record(u"Acme"_s, u"Bonn"_s, u""_s)), true);
    // deleteSelection returns the number of rows left, here zero. Removing the row must also drop
    // its key, so a record with the same first cell can be added again.
    EXPECT_EQ(rows.deleteSelection(), 0);
    EXPECT_TRUE(rows.addRecord(record(u"Acme"_s, u"Bonn"_s, u""_s)));
}

} // namespace
