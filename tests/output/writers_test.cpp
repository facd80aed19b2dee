// The spreadsheet and database writers, each file read back by an independent
// reader (Python's zipfile and XML parser, the sqlite3 shell): row counts,
// captions, and values with quotes, line breaks, non-Latin letters, a leading
// zero and parts that survive unchanged.

#include "output/outputwriter.h"
#include "readback.h"
#include "results/resultrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace harvexa {
namespace {

using namespace Qt::StringLiterals;

void fill(ResultRows &rows)
{
    rows.resetColumns(3);
    rows.setColumnCaption(0, u"Name"_s);
    rows.setColumnCaption(1, u"Place"_s);
    rows.setColumnCaption(2, u"Name"_s);
    for (const QList<QStringList> &cells : QList<QList<QStringList>>{
             {{u"Caf\u00e9 \"Blue\""_s}, {u"0123"_s, u"Line one\nline two"_s}, {u"\u0391\u03b8\u03ae\u03bd\u03b1"_s}},
             {{u"Acme"_s}, {u"9"_s}, {QString()}},
         }) {
        CapturedRecord record;
        record.cells = cells;
        rows.addRecord(record);
    }
}

QByteArray output(const QString &program, const QStringList &arguments)
{
    return test::ProgramOutput(program, arguments);
}

TEST(Writers, XlsxReadBackByAnotherReader)
{
    ResultRows rows;
    fill(rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.xlsx"_s);
    const auto writer = WriterFor(path);
    ASSERT_EQ(writer->name(), u"xlsx"_s);
    ASSERT_EQ(writer->write(rows, path), std::nullopt);

    const test::Workbook book = test::ReadWorkbook(path);
    ASSERT_EQ(book.sheets.size(), 1);
    EXPECT_TRUE(book.sheets[0].frozen);
    const QList<QStringList> sheet = book.sheets[0].rows;
    ASSERT_EQ(sheet.size(), 3);
    EXPECT_EQ(sheet[0], (QStringList{u"Name"_s, u"Place"_s, u"Place (2)"_s, u"Name 2"_s}));
    // Rows in grid order: "Acme" before "Café".
    EXPECT_EQ(sheet[1], (QStringList{u"Acme"_s, u"9"_s}));
    EXPECT_EQ(sheet[2], (QStringList{u"Caf\u00e9 \"Blue\""_s, u"0123"_s, u"Line one\nline two"_s,
                                     u"\u0391\u03b8\u03ae\u03bd\u03b1"_s}));
}

TEST(Writers, SqliteAppendsOnlyNewRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"harvest.sqlite"_s);
    OutputOptions options;
    options.tableName = u"dentists-springfield"_s;
    ResultRows rows;
    fill(rows);
    const struct
    {
        const char *summary;
    } passes[] = {{"2 new rows in table dentists_springfield, 0 already present."},
                  {"0 new rows in table dentists_springfield, 2 already present."}};
    for (const auto &pass : passes) {
        const auto writer = WriterFor(path, QString(), options);
        ASSERT_EQ(writer->name(), u"sqlite"_s);
        ASSERT_EQ(writer->write(rows, path), std::nullopt);
        EXPECT_EQ(writer->summary(), QString::fromUtf8(pass.summary));
    }
    const QJsonArray table
        = QJsonDocument::fromJson(output(u"sqlite3"_s, {u"-json"_s, path,
                                                        u"SELECT \"Name\", \"Place\", \"Place (2)\", \"Name 2\" "
                                                        u"FROM dentists_springfield ORDER BY \"Name\""_s}))
              .array();
    ASSERT_EQ(table.size(), 2);
    const QJsonObject cafe = table[1].toObject();
    EXPECT_EQ(cafe.value(u"Name"_s).toString(), u"Caf\u00e9 \"Blue\""_s);
    EXPECT_EQ(cafe.value(u"Place"_s).toString(), u"0123"_s);
    EXPECT_EQ(cafe.value(u"Place (2)"_s).toString(), u"Line one\nline two"_s);
    EXPECT_EQ(cafe.value(u"Name 2"_s).toString(), u"\u0391\u03b8\u03ae\u03bd\u03b1"_s);
}

// Batch mode hands a database each page as it is captured: each page's rows
// are in the table (committed) before the next page, and the write of all
// rows at the end adds the rest and counts only the rows the table held
// before the run as already present.
TEST(Writers, SqliteTakesPagesAsTheyAreCaptured)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"harvest.sqlite"_s);
    OutputOptions options;
    options.tableName = u"t"_s;
    ResultRows all;
    fill(all);
    QList<CapturedRecord> records;
    all.forEachRecord([&records](const QList<QStringList> &cells) { records.append(CapturedRecord{cells, {}, 0}); });
    ASSERT_EQ(records.size(), 2);

    // An earlier harvest holds the second row.
    ResultRows earlier;
    earlier.resetColumns(3);
    for (int c = 0; c < 3; ++c)
        earlier.setColumnCaption(c, all.columnCaptions()[c]);
    earlier.addRecord(records[1]);
    ASSERT_EQ(WriterFor(path, QString(), options)->write(earlier, path), std::nullopt);

    const auto writer = WriterFor(path, QString(), options);
    ASSERT_TRUE(writer->writesPages());
    const auto count = [&path] { return output(u"sqlite3"_s, {path, u"SELECT count(*) FROM t"_s}).trimmed(); };
    ASSERT_EQ(writer->writePage(all.columnCaptions(), {records[0]}, path), std::nullopt);
    EXPECT_EQ(count(), "2");
    ASSERT_EQ(writer->writePage(all.columnCaptions(), {records[1]}, path), std::nullopt);
    EXPECT_EQ(count(), "2");
    ASSERT_EQ(writer->write(all, path), std::nullopt);
    EXPECT_EQ(writer->summary(), u"1 new row in table t, 1 already present."_s);
    EXPECT_EQ(output(u"sqlite3"_s, {path, u"SELECT \"Place (2)\" FROM t WHERE \"Name\" LIKE 'Caf%'"_s}).trimmed(),
              "Line one\nline two");

    EXPECT_FALSE(WriterFor(dir.filePath(u"rows.csv"_s))->writesPages());
}

} // namespace
} // namespace harvexa
