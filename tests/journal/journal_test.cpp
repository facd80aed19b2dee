// The journal on disk: whole lines only, each in the file as its page is
// added, a torn last line cut off before more is written, the system's
// reason when a line does not fit, and the run identity it carries.

#include "journal/journal.h"

#include "support/filebytes.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

using namespace harvexa;

namespace {

// A record of two cells, the given name and a fixed phone 555, each cell a list of strings as the
// journal lines hold them: [["Anna"],["555"]].
CapturedRecord record(const QString &name)
{
    CapturedRecord r;
    r.cells = {{name}, {QStringLiteral("555")}};
    return r;
}

// An identity with every part set: part 1 of 3 of a run sharded by host, with two options. A round
// trip and each single change below then touch a part that is actually filled.
RunIdentity identity()
{
    RunIdentity id;
    // templateHash and addresses hold hashes here. The single case below puts a plain address in
    // addresses instead, which differences() names as a list against a single address.
    id.templateHash = RunIdentity::hashOfTemplate("[Fields]\r\nFieldCount=1\r\n");
    id.fields = {QStringLiteral("Name"), QStringLiteral("Phone")};
    id.addresses
        = RunIdentity::hashOfList({QUrl(QStringLiteral("http://a.test/")), QUrl(QStringLiteral("http://b.test/"))});
    id.shardIndex = 1;
    id.shardCount = 3;
    id.shardBy = QStringLiteral("host");
    id.options = QJsonObject{{QStringLiteral("max-pages"), 10}, {QStringLiteral("phone-region"), QString()}};
    return id;
}

} // namespace

// Writes a journal with page 1 and appends a half line by hand. It then goes on with the journal
// and checks that the read sees page 1, page 2 and the run's end, with the torn bytes gone and the
// identity kept.
TEST(Journal, ATornLineIsCutBeforeTheNextPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv.journal"));
    {
        // Each block ends its Journal or QFile at the closing brace, so the raw write and the
        // reopened journal each find the file as the step before left it.
        Journal journal;
        ASSERT_TRUE(
            journal.create(path, QStringLiteral("/t.qxt"), QUrl(QStringLiteral("http://a.test/")), 2, identity()));
        ASSERT_TRUE(journal.addPage(1, QUrl(QStringLiteral("http://a.test/1")), {record(QStringLiteral("Anna"))}, 0));
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // No newline ends this line, so it must be cut off when the journal is reopened. If it
        // stayed, the page 2 line written next would be glued onto it as one damaged line.
        file.write("{\"run\":0,\"page\":2,\"address\":\"http://a.te");
    }
    {
        Journal journal;
        ASSERT_TRUE(journal.append(path));
        ASSERT_TRUE(journal.addPage(2, QUrl(QStringLiteral("http://a.test/2")), {record(QStringLiteral("Berg"))}, 0));
        ASSERT_TRUE(journal.addRunEnd(0));
    }
    // Two records means Anna and Berg only. runPages for run 0 counts both pages, and addRunEnd(0)
    // shows up as run 0 in finishedRuns.
    const auto contents = Journal::read(path);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records.size(), 2);
    EXPECT_EQ(contents->runPages.value(0), 2);
    EXPECT_TRUE(contents->finishedRuns.contains(0));
    ASSERT_TRUE(contents->identity);
    // The identity given to create comes back from the file with no difference.
    EXPECT_TRUE(contents->identity->differences(identity()).isEmpty());
}

// A single run's journal: its first line, and a page of two records.
const QByteArray Header = R"({"journal":2,"template":"/t.qxt","start":"http://a.test/"})"
                          "\n";
// Two records, the second with an empty phone cell, so this line adds one page and two records.
const QByteArray Page1 = R"({"page":1,"address":"http://a.test/1","records":[[["Anna"],["555"]],[["Berg"],[]]]})"
                         "\n";

// One case of bytes put on disk. error is empty when the read must succeed and otherwise is the
// exact reason Journal::read gives; the other fields are the counts and run data expected from a
// successful read.
struct JournalBytesCase
{
    const char *name;
    QByteArray bytes;
    const char *error; // empty: it reads
    int pages;
    qsizetype records;
    int runs;
    QHash<int, QList<int>> runPageNumbers;
    QSet<int> finishedRuns;
    bool identity;
};

// What a run leaves on disk, whole or cut short at any place, and what is
// no journal of this program: the pages read back are the whole lines.
TEST(Journal, ReadsTheWholeLinesARunLeft)
{
    // A header naming three runs; a header without runs reads as one run, as the cases below
    // expect.
    const QByteArray listHeader = R"({"journal":2,"template":"/t.qxt","start":"http://a.test/","runs":3})"
                                  "\n";
    const QByteArray page2 = R"({"page":2,"address":"http://a.test/2","records":[[["Cole"],["556"]]]})"
                             "\n";
    // A header holding the full identity as JSON, written compact so it stays on one line.
    const QByteArray withIdentity = QJsonDocument(QJsonObject{{QStringLiteral("journal"), 2},
                                                              {QStringLiteral("template"), QStringLiteral("/t.qxt")},
                                                              {QStringLiteral("identity"), identity().toJson()}})
                                        .toJson(QJsonDocument::Compact)
                                    + '\n';
    const JournalBytesCase cases[] = {
        {"pages", Header + Page1 + page2, "", 2, 3, 1, {{0, {1, 2}}}, {}, false},
        {"the header alone", Header, "", 0, 0, 1, {}, {}, false},
        {"the last line torn", Header + Page1 + page2.left(30), "", 1, 2, 1, {{0, {1}}}, {}, false},
        {"the last line whole but for its end", Header + Page1 + page2.chopped(1), "", 1, 2, 1, {{0, {1}}}, {}, false},
        {"the identity of its run", withIdentity + Page1, "", 1, 2, 1, {{0, {1}}}, {}, true},
        {"a list with finished runs",
         listHeader
             + R"({"run":0,"page":1,"address":"http://a.test/1","records":[[["Anna"]]]})"
               "\n"
               R"({"run":2,"page":1,"address":"http://c.test/1","records":[]})"
               "\n"
               R"({"finished":0})"
               "\n"
               R"({"run":2,"page":2,"address":"http://c.test/2","records":[[["Cole"]]]})"
               "\n"
               R"({"finished":2})"
               "\n",
         "",
         2,
         2,
         3,
         {{0, {1}}, {2, {1, 2}}},
         {0, 2},
         false},
        {"a list whose last finished line is torn",
         listHeader
             + R"({"run":1,"page":1,"address":"http://b.test/1","records":[]})"
               "\n"
               R"({"finished":1)",
         "",
         1,
         0,
         3,
         {{1, {1}}},
         {},
         false},
        {"nothing", "", "it holds no whole first line", 0, 0, 0, {}, {}, false},
        {"the header torn", Header.left(20), "it holds no whole first line", 0, 0, 0, {}, {}, false},
        {"a later version",
         R"({"journal":3,"template":"/t.qxt"})"
         "\n" + Page1,
         "its first line does not name a run",
         0,
         0,
         0,
         {},
         {},
         false},
        {"no version",
         R"({"template":"/t.qxt"})"
         "\n",
         "its first line does not name a run",
         0,
         0,
         0,
         {},
         {},
         false},
        {"a CSV file", "Name,Phone\nAnna,555\n", "its first line does not name a run", 0, 0, 0, {}, {}, false},
        {"an identity that names no run",
         R"({"journal":2,"identity":{"template":1}})"
         "\n",
         "its first line does not name a run",
         0,
         0,
         0,
         {},
         {},
         false},
        {"a damaged line before the last",
         Header + Page1 + "#garbage\n" + page2,
         "line 3 is damaged",
         0,
         0,
         0,
         {},
         {},
         false},
    };
    // One path is used for every case, and each case writes its bytes there before reading.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv.journal"));
    for (const JournalBytesCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::WriteFileBytes(path, c.bytes));
        QString why;
        const auto contents = Journal::read(path, &why);
        // An empty error string means the read must succeed; on a mismatch the reason read gave is
        // printed.
        ASSERT_EQ(contents.has_value(), !*c.error) << why.toStdString();
        if (!contents) {
            EXPECT_EQ(why, QString::fromLatin1(c.error));
            continue;
        }
        EXPECT_EQ(contents->pages, c.pages);
        EXPECT_EQ(contents->records.size(), c.records);
        EXPECT_EQ(contents->runs, c.runs);
        EXPECT_EQ(contents->runPageNumbers, c.runPageNumbers);
        EXPECT_EQ(contents->finishedRuns, c.finishedRuns);
        EXPECT_EQ(contents->identity.has_value(), c.identity);
    }
}

// Gone on with, a journal loses no whole line and keeps no torn one, also
// when the torn line would read as a whole one: the next line is written on
// a line of its own.
TEST(Journal, GoingOnKeepsTheWholeLines)
{
    // Each case puts a journal on disk, goes on with it by adding page 5, and lists the page
    // numbers read back for run 0.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QList<int> pages; // the page numbers read back after page 5 was added
    } cases[] = {
        {"ends with a whole line", Header + Page1, {1, 5}},
        {"a last line whole but for its end",
         Header + Page1 + R"({"page":2,"address":"http://a.test/2","records":[]})",
         {1, 5}},
        {"the header alone", Header, {5}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv.journal"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::WriteFileBytes(path, c.bytes));
        {
            Journal journal;
            ASSERT_TRUE(journal.append(path));
            ASSERT_TRUE(journal.addPage(5, QUrl(QStringLiteral("http://a.test/5")), {record(QStringLiteral("Eve"))}));
        }
        const auto contents = Journal::read(path);
        ASSERT_TRUE(contents);
        // The unterminated page 2 line is dropped, so the second case reads {1, 5} and not {1, 2,
        // 5}; page 5 is filed under run 0.
        EXPECT_EQ(contents->runPageNumbers.value(0), c.pages);
        ASSERT_FALSE(contents->records.isEmpty());
        // The last record being Eve shows that page 5's line was read as a line of its own, not
        // joined to the bytes before it.
        EXPECT_EQ(contents->records.last().cells.value(0), QStringList{QStringLiteral("Eve")});
    }
}

// The disk gets the lines in groups, but the file has each page's line as
// soon as the page is added: a killed process loses none.
TEST(Journal, EveryPageIsInTheFileBeforeItsSync)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv.journal"));
    Journal journal;
    ASSERT_TRUE(journal.create(path, QStringLiteral("/t.qxt"), QUrl(QStringLiteral("http://a.test/"))));
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(journal.addPage(page, QUrl(QStringLiteral("http://a.test/%1").arg(page)),
                                    {record(QStringLiteral("Anna"))}));
        // Read back after each addPage with no sync yet called, the file already holds every page
        // added so far.
        const auto contents = Journal::read(path);
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->pages, page);
    }
    EXPECT_TRUE(journal.sync());
    EXPECT_TRUE(journal.sync()) << "nothing left to sync";
}

TEST(Journal, ALineThatDoesNotFitSaysWhy)
{
    Journal journal;
    // Every write to /dev/full finds a full disk.
    ASSERT_FALSE(
        journal.create(QStringLiteral("/dev/full"), QStringLiteral("/t.qxt"), QUrl(QStringLiteral("http://a.test/"))));
    // Creating fails, and errorString is the system's text for ENOSPC in the local 8-bit encoding,
    // as strerror gives it.
    EXPECT_EQ(journal.errorString(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

// Each difference is named; two parts of one sharded run are one run when
// the part's number is set aside.
TEST(RunIdentity, NamesWhatDiffers)
{
    // A round trip through toJson and fromJson must give an identity with no difference from the
    // one it came from.
    const RunIdentity base = identity();
    const auto parsed = RunIdentity::fromJson(base.toJson());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->differences(base).isEmpty());

    struct Case
    {
        const char *what;
        std::function<void(RunIdentity &)> change;
        QString named;
    };
    // Each case changes one part of a copy and expects exactly one difference whose text contains
    // the name given. The option cases give both values, the base's first.
    const Case cases[] = {
        {"template", [](RunIdentity &i) { i.templateHash = RunIdentity::hashOfTemplate("other"); },
         QStringLiteral("the template")},
        {"fields", [](RunIdentity &i) { i.fields[1] = QStringLiteral("Fax"); }, QStringLiteral("the fields")},
        {"list", [](RunIdentity &i) { i.addresses = RunIdentity::hashOfList({}); }, QStringLiteral("the address list")},
        {"single", [](RunIdentity &i) { i.addresses = QStringLiteral("http://a.test/"); },
         QStringLiteral("a list against the single address")},
        {"shard count", [](RunIdentity &i) { i.shardCount = 4; }, QStringLiteral("the shard")},
        {"whole list", [](RunIdentity &i) { i.shardIndex = -1; }, QStringLiteral("the whole list")},
        {"option", [](RunIdentity &i) { i.options[QStringLiteral("max-pages")] = 5; },
         QStringLiteral("--max-pages differs (10 against 5)")},
        {"new option", [](RunIdentity &i) { i.options[QStringLiteral("no-auto")] = true; },
         QStringLiteral("--no-auto differs (not given against given)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunIdentity other = base;
        c.change(other);
        const QStringList differ = base.differences(other);
        // Asserted before first() is read, so an empty list stops the case instead of reading past
        // its end.
        ASSERT_EQ(differ.size(), 1) << differ.join(u'|').toStdString();
        EXPECT_TRUE(differ.first().contains(c.named)) << differ.first().toStdString();
    }
    // Part 2 of the same sharded run differs from part 1 unless the second argument of differences
    // is true, which sets the shard index aside.
    RunIdentity part = base;
    part.shardIndex = 2;
    EXPECT_FALSE(base.differences(part).isEmpty());
    EXPECT_TRUE(base.differences(part, true).isEmpty());
}
