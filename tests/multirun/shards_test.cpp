// Dealing a list out to shards and reading their outputs back for the merge.

#include "support/filebytes.h"
#include "support/qtprinters.h"

#include "multirun/shards.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace harvexa {
namespace {

// One ParseShard input with the JOB_COMPLETION_INDEX it runs under; an empty shard means parsing
// must fail.
struct ParseCase
{
    const char *text;
    const char *jobIndex; // JOB_COMPLETION_INDEX; null: not set
    std::optional<std::pair<int, int>> shard;
    // Checked with contains, so a case that parses leaves it empty and a failing case names just a
    // telling piece of the message.
    const char *error;
};

TEST(Shards, ParseShardReadsIOfN)
{
    // For auto/N the index comes from the environment: "3" with auto/4 gives shard 3 of 4, "4"
    // fails as out of range like 3/3, and an unset or non-numeric value gets its own message.
    const ParseCase cases[] = {
        {"0/1", nullptr, {{0, 1}}, ""},
        {"2/3", nullptr, {{2, 3}}, ""},
        {"3/3", nullptr, {}, "--shard needs I/N with 0 <= I < N (or auto/N), not \"3/3\"."},
        {"-1/3", nullptr, {}, "not \"-1/3\""},
        {"1/0", nullptr, {}, "not \"1/0\""},
        {"one/3", nullptr, {}, "not \"one/3\""},
        {"1/3/5", nullptr, {}, "not \"1/3/5\""},
        {"1", nullptr, {}, "not \"1\""},
        {"", nullptr, {}, "not \"\""},
        {"auto/4", "3", {{3, 4}}, ""},
        {"auto/4", "4", {}, "not \"auto/4\""},
        {"auto/4", nullptr, {}, "--shard auto/N needs JOB_COMPLETION_INDEX set to a number."},
        {"auto/4", "x", {}, "--shard auto/N needs JOB_COMPLETION_INDEX set to a number."},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.text << " with JOB_COMPLETION_INDEX " << (c.jobIndex ? c.jobIndex : "unset"));
        // Set or cleared before each case, so no value carries over from the case before.
        if (c.jobIndex)
            qputenv("JOB_COMPLETION_INDEX", c.jobIndex);
        else
            qunsetenv("JOB_COMPLETION_INDEX");
        QString why;
        const std::optional<Shard> shard = ParseShard(QString::fromLatin1(c.text), &why);
        // Cleared before the asserts, so a failed ASSERT that ends the test leaves nothing set for
        // later tests.
        qunsetenv("JOB_COMPLETION_INDEX");
        // A mismatch ends the test here, before c.shard is read when it is empty.
        ASSERT_EQ(shard.has_value(), c.shard.has_value()) << why.toStdString();
        if (shard) {
            EXPECT_EQ(shard->index, c.shard->first);
            EXPECT_EQ(shard->count, c.shard->second);
        } else {
            EXPECT_TRUE(why.contains(QString::fromLatin1(c.error))) << why.toStdString();
        }
    }
}

// Every address lands in exactly one shard, and by host all of one host's
// addresses in the same one, on every machine: the hash is FNV-1a, not a
// hash seeded per process.
TEST(Shards, EveryAddressInOneShardAndAHostInOne)
{
    // The fixed values tie the hash to the same numbers in every process; the third line checks
    // that letter case in a host does not change it.
    EXPECT_EQ(StableHostHash(u""_s), 2166136261u);
    EXPECT_EQ(StableHostHash(u"a"_s), 0xe40c292cu);
    EXPECT_EQ(StableHostHash(u"Directory.TEST"_s), StableHostHash(u"directory.test"_s));

    // Fifteen addresses, three pages on each of five hosts, so only the host ties addresses
    // together.
    QList<QUrl> list;
    for (const char *host : {"a.test", "b.test", "c.test", "d.test", "e.test"}) {
        for (int page = 0; page < 3; ++page)
            list.append(QUrl(u"https://%1/search?page=%2"_s.arg(QLatin1String(host)).arg(page)));
    }
    // Every shard index of every count from 1 to 4 is asked about every line, in both modes, and
    // exactly one must claim it.
    for (const Shard::By by : {Shard::By::Host, Shard::By::Line}) {
        for (int count = 1; count <= 4; ++count) {
            SCOPED_TRACE(::testing::Message() << (by == Shard::By::Host ? "by host" : "by line") << ", " << count);
            QHash<QString, QSet<int>> shardsOfHost;
            for (qsizetype line = 0; line < list.size(); ++line) {
                int holders = 0;
                for (int index = 0; index < count; ++index) {
                    if (InShard({index, count, by}, list[line], int(line))) {
                        ++holders;
                        shardsOfHost[list[line].host()].insert(index);
                        if (by == Shard::By::Line) {
                            EXPECT_EQ(index, line % count);
                        }
                    }
                }
                EXPECT_EQ(holders, 1) << list[line].toString().toStdString();
            }
            // By host, each host must end with one shard index: all three a.test pages land in the
            // same shard.
            if (by == Shard::By::Host) {
                for (auto it = shardsOfHost.cbegin(); it != shardsOfHost.cend(); ++it)
                    EXPECT_EQ(it.value().size(), 1) << it.key().toStdString();
            }
        }
    }
}

// The expected read of one file: records hold rows, each row its cells, each cell its parts.
struct ReadCase
{
    const char *name;
    QByteArray bytes;
    bool shardOnly;
    // The test reads its first character, so an empty string means the read must succeed.
    const char *error; // empty: read
    QStringList keys;
    QList<QList<QStringList>> records;
    QList<int> lines;
    // Compared with the run's "table" value; null expects an empty string.
    const char *table; // what the shard line names; null: no shard line
};

// The merge's reader: the shard line, each row's cells in the order of their
// keys as written (not sorted), parts, escapes, blank lines and CR LF; and
// the line named of what is no row.
TEST(Shards, TheMergeReaderTakesRowsAsTheWriterWroteThem)
{
    // ShardLine builds the first line a --shard run writes; the cases put it first, or second to
    // prove it is refused there.
    const QByteArray shardLine = ShardLine({{u"table"_s, u"cafes"_s}});
    // Keys gather over all rows while each record keeps only its own cells, and an empty array
    // reads as one empty part.
    const ReadCase cases[] = {
        {"a shard's output",
         shardLine
             + R"({"Name":"Anna","Phone":"555"})"
               "\n",
         true,
         "",
         {u"Name"_s, u"Phone"_s},
         {{{u"Anna"_s}, {u"555"_s}}},
         {2},
         "cafes"},
        {"keys in the order written",
         R"({"Zeta":"1","Alpha":"2"})"
         "\n",
         false,
         "",
         {u"Zeta"_s, u"Alpha"_s},
         {{{u"1"_s}, {u"2"_s}}},
         {1},
         nullptr},
        {"parts, and no part",
         R"({"Name":["Anna","Berg"],"Phone":[]})"
         "\n",
         false,
         "",
         {u"Name"_s, u"Phone"_s},
         {{{u"Anna"_s, u"Berg"_s}, {u""_s}}},
         {1},
         nullptr},
        {"escapes",
         R"({"Name":"Say \"hi\"\\","City":"K\u00f6ln\n"})"
         "\n",
         false,
         "",
         {u"Name"_s, u"City"_s},
         {{{u"Say \"hi\"\\"_s}, {u"K\u00f6ln\n"_s}}},
         {1},
         nullptr},
        {"blank lines, CR LF, no end at the end",
         "\r\n"
         R"({"Name":"A"})"
         "\r\n\n"
         R"( { "Name" : "B" } )",
         false,
         "",
         {u"Name"_s},
         {{{u"A"_s}}, {{u"B"_s}}},
         {2, 4},
         nullptr},
        {"the widest row's keys",
         R"({"Name":"A"})"
         "\n"
         R"({"Name":"B","Phone":"1"})"
         "\n",
         false,
         "",
         {u"Name"_s, u"Phone"_s},
         {{{u"A"_s}}, {{u"B"_s}, {u"1"_s}}},
         {1, 2},
         nullptr},
        {"nothing", "", false, "", {}, {}, {}, nullptr},
        {"a value that is no text",
         R"({"Name":"A"})"
         "\n"
         R"({"Name":1})"
         "\n",
         false,
         ":2: not a row",
         {},
         {},
         {},
         nullptr},
        {"more after the row",
         R"({"Name":"A"} {"Name":"B"})"
         "\n",
         false,
         ":1: not a row",
         {},
         {},
         {},
         nullptr},
        {"a string without its end",
         R"({"Name":"A)"
         "\n",
         false,
         ":1: not a row",
         {},
         {},
         {},
         nullptr},
        {"a shard line after the first",
         R"({"Name":"A"})"
         "\n" + shardLine,
         false,
         ":2: not a row",
         {},
         {},
         {},
         nullptr},
        {"a shard line that names no run",
         R"({"harvexa-shard":[1]})"
         "\n",
         false,
         ":1: the line naming the shard's run cannot be read",
         {},
         {},
         {},
         nullptr},
        {"no shard line where one must be",
         R"({"Name":"A"})"
         "\n",
         true,
         "is not the output of a --shard run",
         {},
         {},
         {},
         nullptr},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One path for all cases, overwritten each time.
        const QString path = dir.filePath(u"part.jsonl"_s);
        ASSERT_TRUE(test::WriteFileBytes(path, c.bytes));
        ShardRows rows;
        QString why;
        const bool read = ReadJsonl(path, rows, &why, c.shardOnly);
        // A read must succeed exactly when the case names no error.
        ASSERT_EQ(read, !*c.error) << why.toStdString();
        if (!read) {
            EXPECT_TRUE(why.contains(QString::fromLatin1(c.error))) << why.toStdString();
            // On failure the rows are not checked, since the reader may have filled them partly.
            continue;
        }
        EXPECT_EQ(rows.keys, c.keys);
        EXPECT_EQ(rows.records, c.records);
        EXPECT_EQ(rows.recordLines, c.lines);
        EXPECT_EQ(rows.run.value(u"table"_s).toString(), c.table ? QString::fromLatin1(c.table) : QString());
    }
}

} // namespace
} // namespace harvexa
