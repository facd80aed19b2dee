// The writer interface: which writer a file gets, and that the rows hand a
// writer each cell's parts as they were captured.

#include "output/outputwriter.h"
#include "results/csvexport.h"
#include "results/resultrows.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace harvexa {
namespace {

TEST(OutputWriter, ChosenByFormatOrExtension)
{
    const struct
    {
        const char *fileName;
        const char *format;
        const char *writer; // nullptr: refused
        const char *named; // what FormatOfFileName finds in the name
    } cases[] = {
        {"out.csv", "", "csv", "csv"},
        {"out.xls", "", "csv", "csv"},
        {"out", "", "csv", ""},
        {"out.txt", "CSV", "csv", ""},
        {"out.csv", "yaml", nullptr, "csv"},
        {"Out.XLSX", "", "xlsx", "xlsx"},
        {"out.db", "", "sqlite", "sqlite"},
        {"out.sqlite3", "", "sqlite", "sqlite"},
        {"out.jsonl", "", "jsonl", "jsonl"},
        {"out.csv", "jsonl", "jsonl", "csv"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fileName) + " " + c.format);
        const QString fileName = QString::fromUtf8(c.fileName);
        const QString format = QString::fromUtf8(c.format);
        EXPECT_EQ(FormatOfFileName(fileName), QString::fromUtf8(c.named));
        if (!c.writer) {
            EXPECT_THROW(WriterFor(fileName, format), UnknownFormatError);
            continue;
        }
        EXPECT_EQ(WriterFor(fileName, format)->name(), QString::fromUtf8(c.writer));
    }
}

// A writer that keeps what the rows give it.
class PartsWriter : public OutputWriter
{
public:
    QString name() const override { return QStringLiteral("parts"); }
    std::optional<QString> write(const ResultRows &rows, const QString &) override
    {
        rows.forEachRecord([this](const QList<QStringList> &cells) { records.append(cells); });
        return std::nullopt;
    }
    QList<QList<QStringList>> records;
};

TEST(OutputWriter, ReceivesEachCellsPartsWithoutSplittingAgain)
{
    // The second part of the address holds the separator's own characters: a
    // writer that split the joined text would see three parts.
    const QList<QStringList> cells{
        {QStringLiteral("Acme")}, {QStringLiteral("12"), QStringLiteral("Main St \",\" rear")}, {QString()}};
    CapturedRecord record;
    record.cells = cells;
    ResultRows rows;
    ASSERT_TRUE(rows.addRecord(record));
    EXPECT_FALSE(rows.addRecord(record)); // the duplicate test sees the same texts
    rows.appendRow(QStringLiteral("Beta"), {QStringLiteral("a\",\"b")});

    PartsWriter writer;
    writer.write(rows, QString());
    ASSERT_EQ(writer.records.size(), 2);
    EXPECT_EQ(writer.records[0], cells);
    // Rows added as texts have one part per cell.
    EXPECT_EQ(writer.records[1], (QList<QStringList>{{QStringLiteral("Beta")}, {QStringLiteral("a\",\"b")}}));

    // In the CSV file each part is a column; the separator's characters
    // inside a part stay text.
    EXPECT_EQ(CsvContent(rows).mid(3).split('\n').first(), QByteArray(R"("Acme","12","Main St "","" rear","")"
                                                                      "\r"));
}

// --header: a line of captions first, and every line as wide as the header,
// a cell with fewer parts than its field's most padded with empty fields.
// Without it the file stays as it always was.
TEST(OutputWriter, CsvHeaderLinesUpTheColumns)
{
    ResultRows rows;
    rows.setColumnCaption(0, QStringLiteral("Name"));
    rows.setColumnCaption(1, QStringLiteral("Address"));
    rows.setColumnCaption(2, QStringLiteral("Name"));
    CapturedRecord wide;
    wide.cells = {{QStringLiteral("Acme")}, {QStringLiteral("12"), QStringLiteral("Main St")}, {QStringLiteral("x")}};
    CapturedRecord narrow;
    narrow.cells = {{QStringLiteral("Beta")}, {QStringLiteral("Elm St")}, {QStringLiteral("y")}};
    ASSERT_TRUE(rows.addRecord(wide));
    ASSERT_TRUE(rows.addRecord(narrow));

    OutputOptions options;
    options.header = true;
    EXPECT_EQ(StreamContent(rows, QStringLiteral("csv"), options),
              QByteArray("\xEF\xBB\xBF"
                         R"x("Name","Address","Address (2)","Name 2")x"
                         "\r\n"
                         R"("Acme","12","Main St","x")"
                         "\r\n"
                         R"("Beta","Elm St","","y")"
                         "\r\n"));
    EXPECT_EQ(StreamContent(rows, QStringLiteral("csv"), {}), CsvContent(rows));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    ASSERT_EQ(WriterFor(path, QString(), options)->write(rows, path), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), StreamContent(rows, QStringLiteral("csv"), options));
}

} // namespace
} // namespace harvexa
