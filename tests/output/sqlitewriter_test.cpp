// The database: every template's captions give a table that saves, each row
// goes in once whatever table it meets, and the rows stand in the order given
// whatever order the pages came in. Read back with the sqlite3 shell.

#include "output/writers.h"
#include "readback.h"
#include "results/resultrows.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace harvexa {
namespace {

using namespace Qt::StringLiterals;

using Records = QList<QList<QStringList>>;

std::unique_ptr<ResultRows> rowsOf(const QStringList &captions, const Records &records)
{
    auto rows = std::make_unique<ResultRows>();
    rows->resetColumns(int(captions.size()));
    for (int c = 0; c < captions.size(); ++c)
        rows->setColumnCaption(c, captions[c]);
    for (const QList<QStringList> &cells : records) {
        CapturedRecord record;
        record.cells = cells;
        rows->addRecord(record);
    }
    return rows;
}

QList<CapturedRecord> page(const Records &records)
{
    QList<CapturedRecord> out;
    for (const QList<QStringList> &cells : records)
        out.append(CapturedRecord{cells, {}, 0});
    return out;
}

std::unique_ptr<OutputWriter> writerFor(const QString &table)
{
    OutputOptions options;
    options.tableName = table;
    return MakeSqliteWriter(options);
}

QStringList columnsOf(const QString &database, const QString &table)
{
    QStringList names;
    for (const QJsonValue &column : test::Query(database, u"SELECT name FROM pragma_table_info('%1')"_s.arg(table)))
        names.append(column.toObject().value(u"name"_s).toString());
    return names;
}

// The table's rows by rowid, each as its values in the named columns.
QList<QStringList> rowsIn(const QString &database, const QString &table, const QStringList &columns)
{
    QStringList quoted;
    for (const QString &column : columns)
        quoted.append(u"ifnull(\"%1\", '')"_s.arg(column));
    QList<QStringList> out;
    for (const QJsonValue &row : test::Query(
             database, u"SELECT %1 AS v FROM \"%2\" ORDER BY rowid"_s.arg(quoted.join(u" || '|' || "_s), table)))
        out.append(row.toObject().value(u"v"_s).toString().split(u'|'));
    return out;
}

// Captions that differ in case only, that name the key column, that are
// empty, or that look like another caption's further part: each field keeps
// one column of its own on every page, whatever the page's parts.
TEST(SqliteWriter, EveryTemplatesCaptionsGiveATable)
{
    const struct
    {
        const char *name;
        QString table;
        QStringList captions;
        QList<Records> pages;
        QString tableAs; // the table's name in the database
        QStringList columns; // the columns after the key
        QList<QStringList> rows; // their values, by rowid
    } cases[] = {
        {"captions that differ in case only",
         u"t"_s,
         {u"Name"_s, u"name"_s, u"NAME"_s},
         {{{{u"a"_s}, {u"b"_s}, {u"c"_s}}}},
         u"t"_s,
         {u"Name"_s, u"name 2"_s, u"NAME 3"_s},
         {{u"a"_s, u"b"_s, u"c"_s}}},
        {"a caption that is the key column's name",
         u"t"_s,
         {u"harvexa_key"_s, u"HARVEXA_KEY"_s},
         {{{{u"a"_s}, {u"b"_s}}}},
         u"t"_s,
         {u"harvexa_key 2"_s, u"HARVEXA_KEY 3"_s},
         {{u"a"_s, u"b"_s}}},
        {"empty captions",
         u"t"_s,
         {QString(), QString()},
         {{{{u"a"_s, u"a2"_s}, {u"b"_s}}}},
         u"t"_s,
         {u"Column"_s, u"Column (2)"_s, u"Column 2"_s},
         {{u"a"_s, u"a2"_s, u"b"_s}}},
        {"a caption like another's further part, that part on the second page only",
         u"t"_s,
         {u"Place"_s, u"Place (2)"_s},
         {{{{u"p1"_s}, {u"x1"_s}}}, {{{u"p2"_s, u"q2"_s}, {u"x2"_s}}}},
         u"t"_s,
         {u"Place"_s, u"Place (2)"_s, u"Place (2) 2"_s},
         {{u"p1"_s, u"x1"_s, u""_s}, {u"p2"_s, u"x2"_s, u"q2"_s}}},
        {"a table name SQLite keeps for itself",
         u"sqlite_master"_s,
         {u"Name"_s},
         {{{{u"a"_s}}}},
         u"t_sqlite_master"_s,
         {u"Name"_s},
         {{u"a"_s}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.sqlite"_s);
        const auto writer = writerFor(c.table);
        Records all;
        for (const Records &records : c.pages) {
            ASSERT_EQ(writer->writePage(c.captions, page(records), path), std::nullopt);
            all += records;
        }
        ASSERT_EQ(writer->write(*rowsOf(c.captions, all), path), std::nullopt);

        EXPECT_EQ(columnsOf(path, c.tableAs), QStringList{u"harvexa_key"_s} + c.columns);
        EXPECT_EQ(rowsIn(path, c.tableAs, c.columns), c.rows);
    }
}

// A table that has no key column, or one without a primary key, still gets
// each row once: the pages and the final write of one run, and a second run.
TEST(SqliteWriter, EachRowOnceWhateverTheTable)
{
    const struct
    {
        const char *name;
        QString schema; // empty: the writer makes the table
    } cases[] = {
        {"the writer's own table", {}},
        {"no key column", u"CREATE TABLE t (\"Name\" TEXT, \"Place\" TEXT)"_s},
        {"a key column without a primary key", u"CREATE TABLE t (harvexa_key TEXT, \"Name\" TEXT)"_s},
        {"another primary key, columns in other case",
         u"CREATE TABLE t (id INTEGER PRIMARY KEY, HARVEXA_KEY TEXT, \"name\" TEXT)"_s},
    };
    const QStringList captions{u"Name"_s, u"Place"_s};
    const Records first{{{u"Alpha"_s}, {u"1"_s}}, {{u"Beta"_s}, {u"2"_s}}};
    const Records second{{{u"Gamma"_s}, {u"3"_s}}};
    const auto rows = rowsOf(captions, first + second);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.sqlite"_s);
        if (!c.schema.isEmpty())
            test::ProgramOutput(u"sqlite3"_s, {path, c.schema});

        const auto run = writerFor(u"t"_s);
        ASSERT_EQ(run->writePage(captions, page(first), path), std::nullopt);
        ASSERT_EQ(run->writePage(captions, page(second), path), std::nullopt);
        ASSERT_EQ(run->write(*rows, path), std::nullopt);
        EXPECT_EQ(run->summary(), u"3 new rows in table t, 0 already present."_s);
        EXPECT_EQ(rowsIn(path, u"t"_s, {u"Name"_s, u"Place"_s}),
                  (QList<QStringList>{{u"Alpha"_s, u"1"_s}, {u"Beta"_s, u"2"_s}, {u"Gamma"_s, u"3"_s}}));

        const auto again = writerFor(u"t"_s);
        ASSERT_EQ(again->write(*rows, path), std::nullopt);
        EXPECT_EQ(again->summary(), u"0 new rows in table t, 3 already present."_s);
        EXPECT_EQ(rowsIn(path, u"t"_s, {u"Name"_s}).size(), 3);
    }
}

// Jobs finish pages in any order; after the final write the table's rows,
// rowids included, are the same for every order: the earlier harvest's rows
// first, then the run's in the order given.
TEST(SqliteWriter, RowsStandInTheGivenOrderWhateverOrderThePagesCame)
{
    const QStringList captions{u"Name"_s};
    const QList<Records> pages{
        {{{u"Delta"_s}}, {{u"Alpha"_s}}},
        {{{u"Echo"_s}}, {{u"Bravo"_s}}},
        {{{u"Charlie"_s}}, {{u"Foxtrot"_s}}},
    };
    const Records earlier{{{u"Zulu"_s}}, {{u"Echo"_s}}};
    const struct
    {
        const char *name;
        QList<int> order; // the pages, as they arrive
    } cases[] = {
        {"no pages", {}},       {"in list order", {0, 1, 2}}, {"last first", {2, 0, 1}}, {"middle first", {1, 2, 0}},
        {"one page only", {1}},
    };
    Records all;
    for (const Records &records : pages)
        all += records;
    const auto rows = rowsOf(captions, all);
    const QString expected = u"1|Zulu\n2|Echo\n3|Alpha\n4|Bravo\n5|Charlie\n6|Delta\n7|Foxtrot"_s;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.sqlite"_s);
        ASSERT_EQ(writerFor(u"t"_s)->write(*rowsOf(captions, earlier), path), std::nullopt);
        // An earlier harvest in its own order: Zulu before Echo.
        test::ProgramOutput(
            u"sqlite3"_s, {path, u"DELETE FROM t; "
                                 u"INSERT INTO t (harvexa_key, \"Name\") VALUES ('Zulu', 'Zulu'), ('Echo', 'Echo')"_s});

        const auto writer = writerFor(u"t"_s);
        for (const int p : c.order)
            ASSERT_EQ(writer->writePage(captions, page(pages[p]), path), std::nullopt);
        ASSERT_EQ(writer->write(*rows, path), std::nullopt);
        EXPECT_EQ(writer->summary(), u"5 new rows in table t, 1 already present."_s);
        EXPECT_EQ(
            QString::fromUtf8(
                test::ProgramOutput(u"sqlite3"_s, {path, u"SELECT rowid, \"Name\" FROM t ORDER BY rowid"_s}).trimmed()),
            expected);
    }
}

} // namespace
} // namespace harvexa
