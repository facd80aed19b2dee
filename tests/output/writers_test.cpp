// The spreadsheet and database writers, each file read back by an independent
// reader (Python's zipfile and XML parser, the sqlite3 shell): row counts,
// captions, and values with quotes, line breaks, non-Latin letters, a leading
// zero and parts that survive unchanged.

#include "output/outputwriter.h"
#include "results/resultrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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

// Runs a program and gives its standard output.
QByteArray output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Every row of the sheet as the list of its texts, by column letter order.
const char *const ReadSheet = R"(
import json, sys, zipfile, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
strings = [''.join(t.text or '' for t in si.iter('{%s}t' % ns['m']))
           for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns)]
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
rows = []
for row in sheet.find('m:sheetData', ns).findall('m:row', ns):
    cells = {}
    for c in row.findall('m:c', ns):
        col = ''.join(ch for ch in c.get('r') if ch.isalpha())
        assert c.get('t') == 's', 'not a text cell: ' + c.get('r')
        cells[col] = strings[int(c.find('m:v', ns).text)]
    rows.append([cells.get(k, '') for k in sorted(cells, key=lambda k: (len(k), k))])
pane = sheet.find('m:sheetViews/m:sheetView/m:pane', ns)
print(json.dumps({'rows': rows, 'frozen': pane is not None and pane.get('state') == 'frozen'}))
)";

TEST(Writers, XlsxReadBackByAnotherReader)
{
    ResultRows rows;
    fill(rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.xlsx"_s);
    const auto writer = WriterFor(path);
    ASSERT_EQ(writer->name(), u"xlsx"_s);
    ASSERT_EQ(writer->write(rows, path), std::nullopt);

    const QJsonObject read = QJsonDocument::fromJson(output(u"python3"_s, {u"-c"_s, QString::fromUtf8(ReadSheet), path})).object();
    EXPECT_TRUE(read.value(u"frozen"_s).toBool());
    const QJsonArray sheet = read.value(u"rows"_s).toArray();
    ASSERT_EQ(sheet.size(), 3);
    EXPECT_EQ(sheet[0].toArray().toVariantList(),
              QVariantList({u"Name"_s, u"Place"_s, u"Place (2)"_s, u"Name 2"_s}));
    // Rows in grid order: "Acme" before "Café".
    EXPECT_EQ(sheet[1].toArray().toVariantList(), QVariantList({u"Acme"_s, u"9"_s}));
    EXPECT_EQ(sheet[2].toArray().toVariantList(),
              QVariantList({u"Caf\u00e9 \"Blue\""_s, u"0123"_s, u"Line one\nline two"_s, u"\u0391\u03b8\u03ae\u03bd\u03b1"_s}));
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
    const QJsonArray table = QJsonDocument::fromJson(
                                 output(u"sqlite3"_s, {u"-json"_s, path,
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
    const auto count = [&path] {
        return output(u"sqlite3"_s, {path, u"SELECT count(*) FROM t"_s}).trimmed();
    };
    ASSERT_EQ(writer->writePage(all.columnCaptions(), {records[0]}, path), std::nullopt);
    EXPECT_EQ(count(), "2");
    ASSERT_EQ(writer->writePage(all.columnCaptions(), {records[1]}, path), std::nullopt);
    EXPECT_EQ(count(), "2");
    ASSERT_EQ(writer->write(all, path), std::nullopt);
    EXPECT_EQ(writer->summary(), u"1 new rows in table t, 1 already present."_s);
    EXPECT_EQ(output(u"sqlite3"_s, {path, u"SELECT \"Place (2)\" FROM t WHERE \"Name\" LIKE 'Caf%'"_s}).trimmed(),
              "Line one\nline two");

    EXPECT_FALSE(WriterFor(dir.filePath(u"rows.csv"_s))->writesPages());
}

} // namespace
} // namespace harvexa
