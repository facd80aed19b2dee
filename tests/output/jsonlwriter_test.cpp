// JSON Lines: keys in column order and unique, one-part cells as strings, cut
// cells as arrays, UTF-8 without a BOM, chosen by extension or format.

#include "output/jsonlwriter.h"
#include "results/resultrows.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace harvexa {
namespace {

// Each case writes one row: a repeated caption gets " 2" and " 3", a two-part cell becomes an
// array, and the last case expects é as raw UTF-8 with quote, newline and backslash escaped.
TEST(JsonlWriter, RowsAsObjects)
{
    const struct
    {
        QStringList captions;
        QList<QStringList> cells;
        QByteArray line;
    } cases[] = {
        {{u"Name"_qs, u"Phone"_qs}, {{u"Acme"_qs}, {u"+1 555"_qs}}, R"({"Name":"Acme","Phone":"+1 555"})"},
        {{u"Zip"_qs, u"Address"_qs},
         {{u"Acme"_qs}, {u"12"_qs, u"Main St"_qs}},
         R"({"Zip":"Acme","Address":["12","Main St"]})"},
        {{u"Phone"_qs, u"Phone"_qs, u"Phone"_qs},
         {{u"a"_qs}, {u"b"_qs}, {u"c"_qs}},
         R"({"Phone":"a","Phone 2":"b","Phone 3":"c"})"},
        {{u"Name"_qs}, {{u"Caf\u00e9 \"Z\"\n\\"_qs}}, "{\"Name\":\"Caf\xC3\xA9 \\\"Z\\\"\\n\\\\\"}"},
    };
    for (const auto &c : cases) {
        ResultRows rows;
        // Columns are sized before captions are set on them.
        rows.resetColumns(int(c.captions.size()));
        for (int i = 0; i < c.captions.size(); ++i)
            rows.setColumnCaption(i, c.captions[i]);
        CapturedRecord record;
        record.cells = c.cells;
        rows.addRecord(record);
        // Each row ends with a newline.
        EXPECT_EQ(JsonlContent(rows), c.line + '\n');
    }
}

TEST(JsonlWriter, ChosenByExtensionOrFormatAndWritesNoRowsAsAnEmptyFile)
{
    QTemporaryDir dir;
    // The extension is matched whatever its case, and the format "jsonl" picks the writer for any
    // other extension.
    for (const auto &[name, format] :
         {std::pair{"a.jsonl", ""}, std::pair{"b.JSONL", ""}, std::pair{"c.out", "jsonl"}}) {
        const QString path = dir.filePath(QLatin1String(name));
        const auto writer = WriterFor(path, QLatin1String(format));
        EXPECT_EQ(writer->name(), u"jsonl"_qs) << name;
        ResultRows rows;
        // No returned value means the write succeeded; with no rows it still creates a file of
        // zero bytes.
        EXPECT_FALSE(writer->write(rows, path).has_value());
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(QFileInfo(path).size(), 0);
    }
}

} // namespace
} // namespace harvexa
