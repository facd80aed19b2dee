// Batch captures of a directory whose records lead to detail pages: the rows
// are filled from them, a page shared by two records is loaded once, a
// duplicate costs no load, a failing page keeps its row (exit status 1), and
// a run killed among the detail pages resumes to what an uninterrupted run
// writes without loading a journaled detail page again.

#include "scriptedlist.h"

#include "support/filebytes.h"
#include "support/resultpages.h"

#include "batch/harvest.h"
#include "journal/journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace harvexa::test {
namespace {

QUrl at(const QString &path)
{
    return QUrl(u"https://dir.test"_s + path);
}

// Two result pages; each record's "city" line is the link to its detail
// page. Birch and Cedar share one, Dogwood's is missing (404), the second
// Cedar on page 1 and the second Alder repeat the first with another link.
QUrl addSite(ScriptedList &list)
{
    const QUrl start = list.addDirectory(
        {at(u"/p1"_s), at(u"/p2"_s)},
        {{u"Alder"_s, u"Birch"_s, u"Cedar"_s, u"Dogwood"_s, u"Cedar"_s}, {u"Elm"_s, u"Alder"_s, u"Fir"_s}}, 1,
        {{u"/d/alder"_s, u"/d/shared"_s, u"/d/shared"_s, u"/d/missing"_s, u"/d/again"_s},
         {u"/d/elm"_s, u"/d/never"_s, u"d/fir"_s}});
    const QStringList pages = {u"/d/alder"_s, u"/d/shared"_s, u"/d/elm"_s, u"/d/never"_s, u"/d/fir"_s, u"/d/again"_s};
    for (const QString &path : pages) {
        FakePage page;
        page.url = at(path);
        page.loadDelayMs = 2;
        const QString who = path.mid(3);
        page.pageText += u"Pmail: Write to %1@dir.test today\r\nPhours: %2 hours\r\n"_s.arg(who).arg(path.size());
        list.addPage(page);
    }
    return start;
}

TemplateState detailTemplate(const QString &folder)
{
    TemplateState state = NameTemplate();
    state.Detail.Link = u"Pcity"_s;
    FieldSpec mail;
    mail.Label = u"Pmail"_s;
    mail.Emails = true;
    FieldSpec hours;
    hours.Label = u"Phours"_s;
    state.Detail.Fields = {mail, hours};
    state.FileName = folder + u"/names.qxt"_s;
    return state;
}

int harvest(ScriptedList &list, const QString &output, int perHost, bool resume = false)
{
    const QUrl start = addSite(list);
    BatchOptions options;
    options.pagePauseMs = 0;
    options.perHost = perHost;
    options.output = output;
    options.resume = resume;
    const TemplateState state = detailTemplate(QFileInfo(output).absolutePath());
    const RunIdentity identity = IdentityOfRun(options, "details", state, {start}, true);
    HarvestSession session(options, state, {{1, start}}, true, identity, GuardOutput(output), list.engines());
    return session.run();
}

TEST(DetailPages, FillTheRowsOfTheirRecordsOneLoadPerPage)
{
    // CSV as the grid saves it: a byte-order mark, no caption line, CR LF.
    const QByteArray expected = "\xEF\xBB\xBF\"Alder\",\"alder@dir.test\",\"8 hours\"\r\n"
                                "\"Birch\",\"shared@dir.test\",\"9 hours\"\r\n"
                                "\"Cedar\",\"shared@dir.test\",\"9 hours\"\r\n"
                                "\"Dogwood\",\"\",\"\"\r\n"
                                "\"Elm\",\"elm@dir.test\",\"6 hours\"\r\n"
                                "\"Fir\",\"fir@dir.test\",\"6 hours\"\r\n";
    for (const int perHost : {1, 4}) {
        SCOPED_TRACE(perHost);
        QTemporaryDir dir;
        const QString output = dir.filePath(u"out.csv"_s);
        ScriptedList list;
        // A failed detail page keeps its row and fails the run.
        EXPECT_EQ(harvest(list, output, perHost), 1);
        EXPECT_EQ(FileBytes(output), expected);
        EXPECT_EQ(list.loads().count(at(u"/d/shared"_s)), 1);
        EXPECT_EQ(list.loads().count(at(u"/d/never"_s)), 0) << "a duplicate's detail page was loaded";
        EXPECT_EQ(list.loads().count(at(u"/d/again"_s)), 0) << "a duplicate on the same page had its page loaded";
        EXPECT_EQ(list.loads().count(at(u"/d/missing"_s)), 1);
    }
}

TEST(DetailPages, AKilledRunResumesWithoutLoadingAJournaledDetailPageAgain)
{
    QTemporaryDir dir;
    const QString whole = dir.filePath(u"whole.csv"_s);
    // The journal as a kill would leave it, at every load.
    QList<QByteArray> killed;
    ScriptedList uninterrupted;
    uninterrupted.onLoad = [&killed, journal = Journal::pathFor(whole)](const QUrl &) {
        if (const QByteArray bytes = FileBytes(journal); !bytes.isEmpty())
            killed.append(bytes);
    };
    harvest(uninterrupted, whole, 2);
    const QByteArray expected = FileBytes(whole);
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_GE(killed.size(), 6);

    std::mt19937 random(unsigned(killed.size()) * 7919u);
    for (int trial = 0; trial < 6; ++trial) {
        const qsizetype kill = std::uniform_int_distribution<qsizetype>(0, killed.size() - 1)(random);
        SCOPED_TRACE(::testing::Message() << "killed at load " << kill);
        const QString folder = dir.filePath(u"trial%1"_s.arg(trial));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString output = folder + u"/out.csv"_s;
        ASSERT_TRUE(WriteFileBytes(Journal::pathFor(output), killed[kill]));
        const auto left = Journal::read(Journal::pathFor(output));
        ASSERT_TRUE(left);

        ScriptedList resumed;
        // Dogwood's missing detail page fails the run whether the resume
        // or the killed run met it.
        EXPECT_EQ(harvest(resumed, output, 2, true), 1);
        EXPECT_EQ(FileBytes(output), expected);
        for (auto it = left->details.cbegin(); it != left->details.cend(); ++it)
            EXPECT_FALSE(resumed.loads().contains(it.key())) << it.key().toString().toStdString() << " loaded again";
    }
}

} // namespace
} // namespace harvexa::test
