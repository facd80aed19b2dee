// A batch capture killed at any moment and resumed from its journal writes
// what an uninterrupted capture writes, and loads again no page the journal
// holds but the last of each address: single addresses and lists, one job or
// several, kill points and torn journal lines drawn from a seed.

#include "scriptedlist.h"

#include "support/filebytes.h"
#include "support/resultpages.h"

#include "batch/harvest.h"
#include "journal/journal.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace harvexa::test {
namespace {

// Three directories over two hosts; a few names recur in more than one.
QList<QUrl> addDirectories(ScriptedList &list)
{
    const auto pages = [](const char *host, int d, int count) {
        QList<QUrl> out;
        for (int k = 1; k <= count; ++k)
            out.append(QUrl(u"https://%1/d%2/p%3"_s.arg(QLatin1String(host)).arg(d).arg(k)));
        return out;
    };
    return {
        list.addDirectory(pages("a.test", 0, 4),
                          {{u"Alder"_s, u"Birch"_s}, {u"Cedar"_s}, {u"Birch"_s, u"Elm"_s}, {u"Fir"_s}}, 1),
        list.addDirectory(pages("b.test", 1, 3), {{u"Gum"_s}, {u"Hazel"_s, u"Cedar"_s}, {u"Ivy"_s}}, 2),
        list.addDirectory(pages("a.test", 2, 2), {{u"Juniper"_s, u"Kapok"_s}, {u"Larch"_s}}),
    };
}

struct Shape
{
    const char *name;
    bool single; // the first directory alone, as --url gives it
    int jobs;
};

class Harvest
{
public:
    explicit Harvest(const Shape &shape) : m_shape(shape)
    {
        m_options.pagePauseMs = 0;
        m_options.jobs = shape.jobs;
    }

    // Captures into `output` (a CSV file) and gives the exit status; with
    // `resume`, going on from the journal beside it.
    int run(ScriptedList &list, const QString &output, bool resume)
    {
        const QList<QUrl> starts = addDirectories(list);
        QList<ListedAddress> addresses;
        QList<QUrl> all;
        for (qsizetype i = 0; i < (m_shape.single ? 1 : starts.size()); ++i) {
            addresses.append({int(i) + 1, starts[i]});
            all.append(starts[i]);
        }
        BatchOptions options = m_options;
        options.output = output;
        options.resume = resume;
        TemplateState state = NameTemplate();
        state.FileName = QFileInfo(output).absolutePath() + u"/names.qxt"_s;
        const RunIdentity identity = IdentityOfRun(options, "names", state, all, m_shape.single);
        HarvestSession session(options, state, addresses, m_shape.single, identity, GuardOutput(output),
                               list.engines());
        return session.run();
    }

private:
    Shape m_shape;
    BatchOptions m_options;
};

// The journal a kill leaves with its last line torn at a place `random`
// picks; a journal of the header alone stays whole.
QByteArray tornLastLine(const QByteArray &journal, std::mt19937 &random)
{
    const qsizetype lastLine = journal.lastIndexOf('\n', journal.size() - 2) + 1;
    if (lastLine == 0)
        return journal;
    const qsizetype cut = std::uniform_int_distribution<qsizetype>(lastLine + 1, journal.size() - 1)(random);
    return journal.left(cut);
}

TEST(Resume, AKilledRunResumedWritesWhatAnUninterruptedRunWrites)
{
    const Shape shapes[] = {
        {"a single address", true, 1},
        {"a list, one job", false, 1},
        {"a list, two jobs", false, 2},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());

        // Uninterrupted; the journal as a kill would leave it is taken at
        // every page load.
        const QString whole = dir.filePath(u"whole.csv"_s);
        QList<QByteArray> killed;
        ScriptedList uninterrupted;
        uninterrupted.onLoad = [&killed, journal = Journal::pathFor(whole)](const QUrl &) {
            if (const QByteArray bytes = FileBytes(journal); !bytes.isEmpty())
                killed.append(bytes);
        };
        ASSERT_EQ(Harvest(shape).run(uninterrupted, whole, false), 0);
        const QByteArray expected = FileBytes(whole);
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_FALSE(QFile::exists(Journal::pathFor(whole)));
        ASSERT_GE(killed.size(), 3);

        std::mt19937 random(unsigned(killed.size()) * 7919u + unsigned(shape.jobs));
        for (int trial = 0; trial < 8; ++trial) {
            const qsizetype at = std::uniform_int_distribution<qsizetype>(0, killed.size() - 1)(random);
            const bool torn = std::uniform_int_distribution<int>(0, 1)(random) == 1;
            SCOPED_TRACE(::testing::Message() << "killed at load " << at << (torn ? ", torn last line" : ""));
            const QString folder = dir.filePath(u"trial%1"_s.arg(trial));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString output = folder + u"/out.csv"_s;
            const QByteArray journal = torn ? tornLastLine(killed[at], random) : killed[at];
            ASSERT_TRUE(WriteFileBytes(Journal::pathFor(output), journal));
            const auto left = Journal::read(Journal::pathFor(output));
            ASSERT_TRUE(left);

            ScriptedList resumed;
            ASSERT_EQ(Harvest(shape).run(resumed, output, true), 0);

            EXPECT_EQ(FileBytes(output), expected);
            EXPECT_FALSE(QFile::exists(Journal::pathFor(output)));
            // Each address goes on at its last page journaled; an address
            // that finished is not loaded at all.
            QSet<QUrl> done;
            for (auto it = left->runPageAddresses.cbegin(); it != left->runPageAddresses.cend(); ++it) {
                const QList<QUrl> &pages = it.value();
                for (qsizetype p = 0; p < pages.size(); ++p) {
                    if (left->finishedRuns.contains(it.key()) || p + 1 < pages.size())
                        done.insert(pages[p]);
                }
            }
            for (const QUrl &load : resumed.loads())
                EXPECT_FALSE(done.contains(load)) << load.toString().toStdString() << " was loaded again";
        }
    }
}

} // namespace
} // namespace harvexa::test
