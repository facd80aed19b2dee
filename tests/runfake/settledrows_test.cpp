// The rows a list run and a merge of shards settle on: the same records give
// the same rows in the same order, however many jobs or shards brought them
// and in whatever order they arrived.

#include "multirun/settledrows.h"
#include "multirun/shards.h"
#include "results/resultrows.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace harvexa {
namespace {

using namespace Qt::Literals::StringLiterals;

// Two addresses whose texts read alike end to end, and a third that holds
// the second's words with the street and city in one cut value.
const QList<QStringList> Street1{{u"Anna Berg"_s}, {u"Hauptstr. 1"_s}, {u"12345 Berlin"_s}};
const QList<QStringList> Street11{{u"Anna Berg"_s}, {u"Hauptstr. 11"_s}, {u"2345 Berlin"_s}};
const QList<QStringList> CutValue{{u"Anna Berg"_s}, {u"Hauptstr. 11"_s, u"2345 Berlin"_s}, {u""_s}};

QList<QList<QStringList>> Rows(const ResultRows &rows)
{
    QList<QList<QStringList>> out;
    rows.forEachRecord([&out](const QList<QStringList> &cells) { out.append(cells); });
    return out;
}

// Runs side by side feed one grid in any order; the output is written from
// the rows settled from it.
TEST(SettledRows, ListRunsKeepRecordsThatReadAlikeWhateverTheirOrder)
{
    const QList<QList<QStringList>> arrivals{Street11, Street1, CutValue, Street1, Street11};
    const QList<QList<QStringList>> expected{Street1, Street11, CutValue};

    std::vector<int> order(size_t(arrivals.size()));
    std::iota(order.begin(), order.end(), 0);
    do {
        ResultRows grid;
        for (int i : order) {
            CapturedRecord record;
            record.cells = arrivals[i];
            grid.addRecord(record);
        }
        EXPECT_EQ(Rows(*SettledRows(grid)), expected) << ::testing::PrintToString(order);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Shards' JSON Lines files merged in either order give the rows one process
// would have written, and lose neither address.
TEST(SettledRows, MergedShardsKeepRecordsThatReadAlike)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char *name;
        QByteArray lines;
    } shards[] = {
        {"shard-0.jsonl", R"({"Name":"Anna Berg","Street":"Hauptstr. 11","City":"2345 Berlin"})"
                          "\n"},
        {"shard-1.jsonl", R"({"Name":"Anna Berg","Street":"Hauptstr. 1","City":"12345 Berlin"})"
                          "\n"
                          R"({"Name":"Anna Berg","Street":["Hauptstr. 11","2345 Berlin"],"City":""})"
                          "\n"
                          R"({"Name":"Anna Berg","Street":"Hauptstr. 11","City":"2345 Berlin"})"
                          "\n"},
    };
    QStringList paths;
    for (const auto &shard : shards) {
        QFile file(dir.filePath(QString::fromLatin1(shard.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(shard.lines);
        paths.append(file.fileName());
    }

    for (const QStringList &inputs : {paths, QStringList{paths[1], paths[0]}}) {
        SCOPED_TRACE(inputs.join(u' ').toStdString());
        ShardRows merged;
        for (const QString &path : inputs) {
            QString why;
            ASSERT_TRUE(ReadJsonl(path, merged, &why)) << why.toStdString();
        }
        const auto settled = SettledRows(std::move(merged.records), merged.keys);
        EXPECT_EQ(Rows(*settled), (QList<QList<QStringList>>{Street1, Street11, CutValue}));
    }
}

} // namespace
} // namespace harvexa
