// The journal on disk: whole lines only, a torn last line cut off before
// more is written, the system's reason when a line does not fit, and the
// run identity it carries.

#include "journal/journal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

using namespace harvexa;

namespace {

CapturedRecord record(const QString &name)
{
    CapturedRecord r;
    r.cells = {{name}, {QStringLiteral("555")}};
    return r;
}

RunIdentity identity()
{
    RunIdentity id;
    id.templateHash = RunIdentity::hashOfTemplate("[Fields]\r\nFieldCount=1\r\n");
    id.fields = {QStringLiteral("Name"), QStringLiteral("Phone")};
    id.addresses = RunIdentity::hashOfList({QUrl(QStringLiteral("http://a.test/")), QUrl(QStringLiteral("http://b.test/"))});
    id.shardIndex = 1;
    id.shardCount = 3;
    id.shardBy = QStringLiteral("host");
    id.options = QJsonObject{{QStringLiteral("max-pages"), 10}, {QStringLiteral("phone-region"), QString()}};
    return id;
}

} // namespace

TEST(Journal, ATornLineIsCutBeforeTheNextPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv.journal"));
    {
        Journal journal;
        ASSERT_TRUE(journal.create(path, QStringLiteral("/t.qxt"), QUrl(QStringLiteral("http://a.test/")), 2, identity()));
        ASSERT_TRUE(journal.addPage(1, QUrl(QStringLiteral("http://a.test/1")), {record(QStringLiteral("Anna"))}, 0));
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"run\":0,\"page\":2,\"address\":\"http://a.te");
    }
    {
        Journal journal;
        ASSERT_TRUE(journal.append(path));
        ASSERT_TRUE(journal.addPage(2, QUrl(QStringLiteral("http://a.test/2")), {record(QStringLiteral("Berg"))}, 0));
        ASSERT_TRUE(journal.addRunEnd(0));
    }
    const auto contents = Journal::read(path);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records.size(), 2);
    EXPECT_EQ(contents->runPages.value(0), 2);
    EXPECT_TRUE(contents->finishedRuns.contains(0));
    ASSERT_TRUE(contents->identity);
    EXPECT_TRUE(contents->identity->differences(identity()).isEmpty());
}

TEST(Journal, ALineThatDoesNotFitSaysWhy)
{
    Journal journal;
    // Every write to /dev/full finds a full disk.
    ASSERT_FALSE(journal.create(QStringLiteral("/dev/full"), QStringLiteral("/t.qxt"), QUrl(QStringLiteral("http://a.test/"))));
    EXPECT_EQ(journal.errorString(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

// Each difference is named; two parts of one sharded run are one run when
// the part's number is set aside.
TEST(RunIdentity, NamesWhatDiffers)
{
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
        ASSERT_EQ(differ.size(), 1) << differ.join(u'|').toStdString();
        EXPECT_TRUE(differ.first().contains(c.named)) << differ.first().toStdString();
    }
    RunIdentity part = base;
    part.shardIndex = 2;
    EXPECT_FALSE(base.differences(part).isEmpty());
    EXPECT_TRUE(base.differences(part, true).isEmpty());
}
