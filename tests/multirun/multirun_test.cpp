// A list of runs on scripted engines: the hosts' politeness holds at every
// moment, and the rows written are the same whatever the number of jobs.

#include "scriptedlist.h"

#include "support/qtprinters.h"
#include "support/resultpages.h"

#include "multirun/multirun.h"
#include "multirun/settledrows.h"
#include "results/resultrows.h"
#include "template/templatestate.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace harvexa::test {
namespace {

RunOptions listRunOptions()
{
    RunOptions options;
    options.pagePauseMs = 0;
    options.pageTimeoutMs = 20'000; // a limit only a stuck run reaches
    options.stopOnRepeatedPage = true;
    return options;
}

struct ListOutcome
{
    QList<QList<QStringList>> rows; // settled, in the order they are written
    QList<RunResult> results; // by the runs' indexes
};

// Runs the list's directories, `starts`, to their ends, capturing names and cities.
ListOutcome runList(ScriptedList &list, const QList<QUrl> &starts, const MultiRunOptions &options)
{
    ResultRows rows;
    MultiRun runs(list.engines(), std::make_shared<const TemplateState>(NameTemplate(true)), rows, listRunOptions(),
                  options);
    list.follow(runs, starts);
    ListOutcome outcome;
    outcome.results.resize(starts.size());
    QObject::connect(&runs, &MultiRun::runFinished, &runs,
                     [&outcome](int index, const RunResult &result) { outcome.results[index] = result; });
    for (qsizetype i = 0; i < starts.size(); ++i)
        runs.add(int(i), starts[i]);
    runs.exec();
    SettledRows(rows)->forEachRecord([&outcome](const QList<QStringList> &cells) { outcome.rows.append(cells); });
    return outcome;
}

// Page k of directory `d` on `host`.
QUrl pageOf(const char *host, int d, int k)
{
    return QUrl(u"https://%1/d%2/p%3"_s.arg(QLatin1String(host)).arg(d).arg(k));
}

struct PerHostCase
{
    const char *name;
    QList<QList<const char *>> directories; // the host of each page, directory by directory
    int jobs;
    int perHost;
    QHash<QString, int> most; // the most runs on each host at once
    int mostAtOnce;
};

// --per-host: a host never has more runs than that at once, also when a
// run's next page is on another host that is full (it waits for it); and
// the list does fill each host up to it.
TEST(MultiRun, AHostHasAtMostPerHostRunsAtOnce)
{
    const PerHostCase cases[] = {
        {"one host, one run at a time",
         {{"a.test", "a.test"}, {"a.test", "a.test"}, {"a.test"}},
         3,
         1,
         {{u"a.test"_s, 1}},
         1},
        {"one host, two at a time",
         {{"a.test", "a.test"}, {"a.test"}, {"a.test", "a.test"}, {"a.test"}},
         4,
         2,
         {{u"a.test"_s, 2}},
         2},
        {"fewer jobs than the host takes", {{"a.test"}, {"a.test"}, {"a.test"}}, 1, 2, {{u"a.test"_s, 1}}, 1},
        {"two hosts side by side",
         {{"a.test", "a.test"}, {"a.test"}, {"b.test"}, {"b.test", "b.test"}},
         4,
         1,
         {{u"a.test"_s, 1}, {u"b.test"_s, 1}},
         2},
        // The first directory's second page is on b.test, where the second
        // directory's run stands.
        {"a next page on a full host",
         {{"a.test", "b.test", "b.test"}, {"b.test", "b.test", "b.test", "b.test"}},
         2,
         1,
         {{u"a.test"_s, 1}, {u"b.test"_s, 1}},
         2},
    };
    for (const PerHostCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedList list;
        QList<QUrl> starts;
        int expectedRows = 0;
        for (qsizetype d = 0; d < c.directories.size(); ++d) {
            QList<QUrl> pages;
            QList<QStringList> names;
            for (qsizetype k = 0; k < c.directories[d].size(); ++k) {
                pages.append(pageOf(c.directories[d][k], int(d), int(k)));
                names.append({u"N%1-%2"_s.arg(d).arg(k)});
                ++expectedRows;
            }
            starts.append(list.addDirectory(pages, names, 2));
        }

        const ListOutcome outcome = runList(list, starts, {.jobs = c.jobs, .runsPerHost = c.perHost});

        for (auto it = c.most.cbegin(); it != c.most.cend(); ++it)
            EXPECT_EQ(list.mostRunsOn(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(list.mostRunsAtOnce(), c.mostAtOnce);
        EXPECT_EQ(outcome.rows.size(), expectedRows);
        for (qsizetype d = 0; d < outcome.results.size(); ++d) {
            EXPECT_EQ(outcome.results[d].end, RunEnd::NoNextPage) << "directory " << d;
            EXPECT_EQ(outcome.results[d].pages, c.directories[d].size()) << "directory " << d;
        }
    }
}

// Seeded lists of directories over three hosts, some turning to a page on
// another host, pages slow to load by a few ms, and one name found in several
// directories, with one of a few cities: the grid orders rows by the name and
// keeps rows of one name in the order they came. However many jobs run the
// list side by side, the rows and their order are the same, every directory
// is captured whole, and no host has more runs at once than --per-host
// allows.
TEST(MultiRun, TheRowsDoNotDependOnTheJobs)
{
    const char *hosts[] = {"a.test", "b.test", "c.test"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const auto pick = [&random](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
        struct Directory
        {
            QList<QUrl> pages;
            QList<QStringList> names;
            QList<QStringList> cities;
            int loadDelayMs;
        };
        QList<Directory> directories;
        int pagesInAll = 0;
        for (int d = 0, count = pick(2, 6); d < count; ++d) {
            Directory directory;
            int host = pick(0, 2);
            for (int k = 0, pages = pick(1, 3); k < pages; ++k) {
                if (k > 0 && pick(0, 3) == 0)
                    host = (host + pick(1, 2)) % 3;
                directory.pages.append(pageOf(hosts[host], d, k));
                QStringList names;
                QStringList cities;
                for (int n = 0, many = pick(1, 3); n < many; ++n) {
                    const bool shared = pick(0, 2) == 0;
                    names.append(shared ? u"Anna Berg"_s : u"N%1-%2-%3"_s.arg(d).arg(k).arg(n));
                    cities.append(shared ? u"City %1"_s.arg(pick(0, 3)) : QString());
                }
                directory.names.append(names);
                directory.cities.append(cities);
            }
            directory.loadDelayMs = pick(0, 4);
            pagesInAll += int(directory.pages.size());
            directories.append(directory);
        }
        const int perHost = pick(1, 3);

        QList<QList<QStringList>> first;
        for (int jobs : {1, 2, 4}) {
            SCOPED_TRACE(::testing::Message() << jobs << " jobs, " << perHost << " per host");
            ScriptedList list;
            QList<QUrl> starts;
            for (const Directory &directory : std::as_const(directories))
                starts.append(
                    list.addDirectory(directory.pages, directory.names, directory.loadDelayMs, directory.cities));

            const ListOutcome outcome = runList(list, starts, {.jobs = jobs, .runsPerHost = perHost});

            for (const char *host : hosts)
                EXPECT_LE(list.mostRunsOn(QLatin1String(host)), perHost) << host;
            EXPECT_LE(list.mostRunsAtOnce(), jobs);
            int pages = 0;
            for (const RunResult &result : outcome.results) {
                EXPECT_EQ(result.end, RunEnd::NoNextPage);
                pages += result.pages;
            }
            EXPECT_EQ(pages, pagesInAll);
            if (jobs == 1)
                first = outcome.rows;
            else
                EXPECT_EQ(outcome.rows, first);
        }
    }
}

// What these tests prove is worth having only while no browser is behind
// them: the list's logic runs on scripted engines alone.
TEST(MultiRun, TheTestsLoadNoBrowser)
{
    QFile maps(u"/proc/self/maps"_s);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("WebEngine"));
}

} // namespace
} // namespace harvexa::test
