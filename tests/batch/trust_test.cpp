// A batch run that can be trusted at its edges: killed and resumed at any
// moment it writes what an uninterrupted run writes; a journal or a shard of
// another run is refused, naming what differs; every output goes through one
// guard and one lock.

#include "batchsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <random>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchtest;

namespace {

QByteArray fileBytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString said(const Outcome &o)
{
    return o.stderrLines.join(u'\n');
}

// A run's command line in the three shapes a batch run takes.
enum class Shape { Single, List, Shard };

struct Harvest
{
    Harvest() : sites(4, 4) {}
    QStringList arguments(Shape shape, const QString &out, const QStringList &more) const
    {
        QStringList a{QStringLiteral("--batch"),      sites.templatePath, QStringLiteral("--output"), out,
                      QStringLiteral("--page-pause"), QStringLiteral("0")};
        if (shape == Shape::Single)
            a << QStringLiteral("--url") << sites.addresses.first();
        else
            a << QStringLiteral("--urls") << listPath << QStringLiteral("--jobs") << QStringLiteral("3");
        if (shape == Shape::Shard)
            a << QStringLiteral("--shard") << QStringLiteral("1/2") << QStringLiteral("--shard-by")
              << QStringLiteral("line");
        return a + more;
    }
    SiteList sites;
    QString listPath = sites.list(sites.addresses);
};

} // namespace

// For several seeds: killed (SIGKILL or SIGTERM) at a random page, once or
// twice, in single, list and shard runs, with and without a page limit, the
// resumed run ends byte for byte as an uninterrupted one, and the pages it
// reports stay numbered as in one run.
TEST(Trust, KilledAtRandomThenResumedEqualsAnUninterruptedRun)
{
    Harvest h;
    for (const Shape shape : {Shape::Single, Shape::List, Shape::Shard}) {
        for (const QStringList &limit :
             {QStringList{}, QStringList{QStringLiteral("--max-pages"), QStringLiteral("3")}}) {
            const QString name = QStringLiteral("s%1-%2").arg(int(shape)).arg(limit.size());
            const QString whole = h.sites.output(name + QStringLiteral("-whole.jsonl"));
            const Outcome reference = runProgram(h.arguments(shape, whole, limit));
            ASSERT_EQ(reference.exitCode, 0) << said(reference).toStdString();
            const QByteArray expected = fileBytesOf(whole);
            const int pageLines
                = int(std::count_if(reference.stderrLines.begin(), reference.stderrLines.end(),
                                    [](const QString &l) { return l.contains(QStringLiteral("Page ")); }));
            for (unsigned seed = 1; seed <= 2; ++seed) {
                std::mt19937 random(seed * 7919 + unsigned(shape) * 31 + unsigned(limit.size()));
                const QString out = h.sites.output(QStringLiteral("%1-%2.jsonl").arg(name).arg(seed));
                SCOPED_TRACE(QStringLiteral("%1 seed %2").arg(name).arg(seed).toStdString());
                const int kills = 1 + int(random() % 2);
                for (int k = 0; k < kills; ++k) {
                    // Kill after the n-th page line: the last one too, which
                    // catches the run in its final save.
                    const int killAfter = 1 + int(random() % std::max(1, pageLines));
                    const int signal = random() % 2 ? SIGKILL : SIGTERM;
                    int seen = 0;
                    QStringList args = h.arguments(shape, out, limit);
                    if (k > 0 || QFile::exists(out + QStringLiteral(".journal")))
                        args << QStringLiteral("--resume");
                    // Right after the page's line or a moment later, while
                    // the next page loads or the output is saved.
                    const int laterMs = int(random() % 3) * 60;
                    runWatching(args, [&](QProcess &process, const QString &line) {
                        if (!line.contains(QStringLiteral("Page ")) || ++seen != killAfter)
                            return;
                        const pid_t pid = pid_t(process.processId());
                        QTimer::singleShot(laterMs, [pid, signal] { ::kill(pid, signal); });
                    });
                }
                QStringList args = h.arguments(shape, out, limit);
                if (QFile::exists(out + QStringLiteral(".journal")))
                    args << QStringLiteral("--resume");
                const Outcome last = runProgram(args);
                EXPECT_EQ(last.exitCode, 0) << said(last).toStdString();
                EXPECT_EQ(fileBytesOf(out).toStdString(), expected.toStdString()) << said(last).toStdString();
                EXPECT_FALSE(QFile::exists(out + QStringLiteral(".journal")));
                if (shape == Shape::Single && !limit.isEmpty()) {
                    EXPECT_EQ(last.lastLine(), QStringLiteral("Stopped: the page limit of 3 pages was reached."));
                }
            }
        }
    }
}

// A journal goes on only with the run that made it: every mismatch is
// refused (exit 2) with what differs, and the journal is kept.
TEST(Trust, ResumeRefusesAnotherRunsJournal)
{
    Harvest h;
    const QString otherTemplate = h.sites.output(QStringLiteral("other.qxt"));
    QFile::copy(h.sites.templatePath, otherTemplate);
    {
        QFile t(otherTemplate);
        t.open(QIODevice::Append);
        t.write("[Author]\r\nName=someone else\r\n");
    }
    struct Case
    {
        const char *what;
        Shape made;
        QStringList madeWith;
        Shape resumed;
        QStringList resumedWith;
        QString named;
    };
    const QString urls = QStringLiteral("--urls");
    const Case cases[] = {
        {"page limit",
         Shape::Single,
         {},
         Shape::Single,
         {QStringLiteral("--max-pages"), QStringLiteral("2")},
         QStringLiteral("--max-pages")},
        {"phone region",
         Shape::List,
         {},
         Shape::List,
         {QStringLiteral("--phone-region"), QStringLiteral("US")},
         QStringLiteral("--phone-region")},
        {"list resumed as one address", Shape::List, {}, Shape::Single, {}, QStringLiteral("start addresses")},
        {"other shard",
         Shape::Shard,
         {},
         Shape::List,
         {QStringLiteral("--shard"), QStringLiteral("0/2"), QStringLiteral("--shard-by"), QStringLiteral("line")},
         QStringLiteral("the shard")},
        {"other template",
         Shape::Single,
         {},
         Shape::Single,
         {QStringLiteral("--batch"), otherTemplate},
         QStringLiteral("the template")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = h.sites.output(QStringLiteral("mismatch-%1.jsonl").arg(++n));
        runWatching(h.arguments(c.made, out, c.madeWith), [](QProcess &process, const QString &line) {
            if (line.contains(QStringLiteral("Page ")))
                ::kill(pid_t(process.processId()), SIGKILL);
        });
        ASSERT_TRUE(QFile::exists(out + QStringLiteral(".journal")));
        const QByteArray journal = fileBytesOf(out + QStringLiteral(".journal"));
        QStringList args = h.arguments(c.resumed, out, {QStringLiteral("--resume")});
        if (c.resumedWith.value(0) == u"--batch")
            args[1] = c.resumedWith[1];
        else
            args += c.resumedWith;
        const Outcome o = runProgram(args);
        EXPECT_EQ(o.exitCode, 2) << said(o).toStdString();
        EXPECT_TRUE(said(o).contains(c.named)) << said(o).toStdString();
        EXPECT_TRUE(said(o).contains(QStringLiteral("--restart")));
        EXPECT_EQ(fileBytesOf(out + QStringLiteral(".journal")), journal);
    }
    Q_UNUSED(urls);
}

// --merge takes every part of one run once: a foreign file, a part of another
// run, a part given twice, a missing part (unless --partial) and a malformed
// line are refused, naming the file.
TEST(Trust, MergeTakesThePartsOfOneRun)
{
    Harvest h;
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        const QString part = h.sites.output(QStringLiteral("part-%1.jsonl").arg(i));
        QStringList args = h.arguments(Shape::List, part,
                                       {QStringLiteral("--shard"), QStringLiteral("%1/3").arg(i),
                                        QStringLiteral("--shard-by"), QStringLiteral("line")});
        ASSERT_EQ(runProgram(args).exitCode, 0);
        parts.append(part);
    }
    const QString whole = h.sites.output(QStringLiteral("whole.jsonl"));
    ASSERT_EQ(runProgram(h.arguments(Shape::List, whole, {})).exitCode, 0);
    const QString merged = h.sites.output(QStringLiteral("merged.jsonl"));
    const Outcome ok = runProgram(QStringList{QStringLiteral("--merge"), merged} + parts);
    ASSERT_EQ(ok.exitCode, 0) << said(ok).toStdString();
    EXPECT_EQ(fileBytesOf(merged), fileBytesOf(whole));

    // A part of a run with another page limit.
    const QString stranger = h.sites.output(QStringLiteral("stranger.jsonl"));
    ASSERT_EQ(runProgram(h.arguments(Shape::List, stranger,
                                     {QStringLiteral("--shard"), QStringLiteral("2/3"), QStringLiteral("--shard-by"),
                                      QStringLiteral("line"), QStringLiteral("--max-pages"), QStringLiteral("1")}))
                  .exitCode,
              0);
    const QString malformed = h.sites.output(QStringLiteral("malformed.jsonl"));
    {
        QByteArray bytes = fileBytesOf(parts[2]);
        bytes += "{\"name\":\"x\"}{\"name\":\"y\"}\n";
        QFile f(malformed);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    const QString cut = h.sites.output(QStringLiteral("cut.jsonl"));
    {
        QFile f(cut);
        f.open(QIODevice::WriteOnly);
        f.write(fileBytesOf(parts[2]).split('\n').first() + '\n');
    }
    // Shard 2/3 stopped by SIGTERM after its first page: its rows so far are
    // written, marked as not finished.
    const QString stopped = h.sites.output(QStringLiteral("stopped.jsonl"));
    runWatching(h.arguments(Shape::List, stopped,
                            {QStringLiteral("--shard"), QStringLiteral("2/3"), QStringLiteral("--shard-by"),
                             QStringLiteral("line")}),
                [](QProcess &process, const QString &line) {
        if (line.contains(QStringLiteral("Page ")))
            ::kill(pid_t(process.processId()), SIGTERM);
    });
    ASSERT_TRUE(fileBytesOf(stopped).contains("\"complete\":false"));
    // Copied away from its journal, the part still says it is unfinished.
    QFile::remove(stopped + QStringLiteral(".journal"));
    struct Case
    {
        const char *what;
        QStringList inputs;
        QString named;
        int exitCode;
    };
    const Case cases[] = {
        {"a whole run, not a part", {parts[0], parts[1], whole}, whole, 2},
        {"a part of another run", {parts[0], parts[1], stranger}, QStringLiteral("--max-pages"), 2},
        {"a part twice", {parts[0], parts[1], parts[1]}, QStringLiteral("both shard 1/3"), 2},
        {"a part missing", {parts[0], parts[2]}, QStringLiteral("Shard 1 of 3 is missing"), 2},
        {"a malformed line", {parts[0], parts[1], malformed}, malformed + QStringLiteral(":"), 2},
        {"a part cut back to its first line", {parts[0], parts[1], cut}, QStringLiteral("cut short"), 2},
        {"a part of a stopped shard", {parts[0], parts[1], stopped}, QStringLiteral("did not finish"), 2},
        {"a file without lines", {parts[0], parts[1], QStringLiteral("/dev/zero")}, QStringLiteral("/dev/zero"), 2},
    };
    const QByteArray before = fileBytesOf(merged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = runProgram(QStringList{QStringLiteral("--merge"), merged} + c.inputs);
        EXPECT_EQ(o.exitCode, c.exitCode) << said(o).toStdString();
        EXPECT_TRUE(said(o).contains(c.named)) << said(o).toStdString();
        EXPECT_EQ(fileBytesOf(merged), before);
    }
    // Asked for, a merge without a part writes the others' rows and says, last
    // and by its status, that rows are missing.
    const Outcome partial = runProgram({QStringLiteral("--merge"), h.sites.output(QStringLiteral("partial.jsonl")),
                                        parts[0], parts[2], QStringLiteral("--partial")});
    EXPECT_EQ(partial.exitCode, 1) << said(partial).toStdString();
    EXPECT_TRUE(partial.lastLine().contains(QStringLiteral("shard 1 of 3 was missing"))) << said(partial).toStdString();
    // A part whose shard is being resumed is not finished.
    {
        QFile beside(parts[1] + QStringLiteral(".journal"));
        beside.open(QIODevice::WriteOnly);
        beside.write("{\"journal\":2,\"template\":\"/t.qxt\",\"start\":\"http://a.test/\"}\n");
    }
    const Outcome unfinished = runProgram(QStringList{QStringLiteral("--merge"), merged} + parts);
    EXPECT_EQ(unfinished.exitCode, 2) << said(unfinished).toStdString();
    EXPECT_TRUE(said(unfinished).contains(QStringLiteral("is not finished"))) << said(unfinished).toStdString();
    QFile::remove(parts[1] + QStringLiteral(".journal"));
    // The options a merge cannot apply are refused, the ones it can are applied.
    EXPECT_EQ(runProgram(
                  QStringList{QStringLiteral("--merge"), merged, QStringLiteral("--phone-region"), QStringLiteral("US")}
                  + parts)
                  .exitCode,
              2);
    EXPECT_EQ(runProgram(QStringList{QStringLiteral("--merge"), QStringLiteral("-"), QStringLiteral("--format"),
                                     QStringLiteral("xlsx")}
                         + parts)
                  .exitCode,
              2);
    const QString csv = h.sites.output(QStringLiteral("merged.csv"));
    ASSERT_EQ(runProgram(QStringList{QStringLiteral("--merge"), csv, QStringLiteral("--header")} + parts).exitCode, 0);
    EXPECT_TRUE(fileBytesOf(csv).startsWith("\xEF\xBB\xBF\"H3name\"")) << fileBytesOf(csv).left(40).toStdString();
}

// Every command's output goes through one guard: what is no regular file,
// what is an input, another run's journal and a name that can never be
// written are refused before anything loads, and nothing is touched.
TEST(Trust, OneGuardForEveryOutput)
{
    Harvest h;
    QDir dir(h.sites.dir.path());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString toNull = dir.filePath(QStringLiteral("null-link"));
    QFile::link(QStringLiteral("/dev/null"), toNull);
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    QFile::link(dir.filePath(QStringLiteral("missing/out.csv")), dangling);
    const QString listAlias = dir.filePath(QStringLiteral("list-alias.txt"));
    QFile::link(h.listPath, listAlias);
    // The journal of a run killed after its first page.
    const QString other = dir.filePath(QStringLiteral("other.csv"));
    runWatching(h.arguments(Shape::Single, other, {}), [](QProcess &process, const QString &line) {
        if (line.contains(QStringLiteral("Page ")))
            ::kill(pid_t(process.processId()), SIGKILL);
    });
    const QString journal = other + QStringLiteral(".journal");
    ASSERT_TRUE(QFile::exists(journal));
    // The lock of a run that is writing.
    const QString lock = dir.filePath(QStringLiteral("busy.csv.lock"));
    const int lockFd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    const QString page = h.sites.addresses.first();
    const QString longList
        = h.sites.list({page + QStringLiteral("?") + QString(3 << 20, u'a')}, QStringLiteral("long.txt"));
    const QString tooLong = dir.filePath(QString(256, u'n'));
    QFile::copy(h.listPath, h.listPath + QStringLiteral(".sqlite"));
    // A local directory whose first page is named as the output.
    QFile::copy(QStringLiteral(HARVEXA_EXAMPLES "/site/page1.html"), dir.filePath(QStringLiteral("page1.html")));
    QFile::copy(QStringLiteral(HARVEXA_EXAMPLES "/directory.qxt"), dir.filePath(QStringLiteral("directory.qxt")));
    const QString localPage = dir.filePath(QStringLiteral("page1.html"));
    struct Case
    {
        const char *what;
        QStringList arguments;
        QString says;
    };
    const Case cases[] = {
        {"page text to a FIFO",
         {QStringLiteral("--page-text"), page, QStringLiteral("--output"), fifo},
         QStringLiteral("not a regular file")},
        {"page text through a link to a device",
         {QStringLiteral("--page-text"), page, QStringLiteral("--output"), toNull},
         QStringLiteral("not a regular file")},
        {"propose through a dangling link",
         {QStringLiteral("--propose"), page, QStringLiteral("--output"), dangling},
         QStringLiteral("does not exist")},
        {"the list as output", h.arguments(Shape::List, listAlias, {}), QStringLiteral("the address list")},
        {"another run's journal", h.arguments(Shape::Single, journal, {}), QStringLiteral("journal")},
        {"page text over a journal",
         {QStringLiteral("--page-text"), page, QStringLiteral("--output"), journal},
         QStringLiteral("journal")},
        {"another run's lock", h.arguments(Shape::Single, lock, {}), QStringLiteral("lock file")},
        {"an address longer than a browser opens",
         {QStringLiteral("--batch"), h.sites.templatePath, QStringLiteral("--urls"), longList,
          QStringLiteral("--output"), dir.filePath(QStringLiteral("long.csv"))},
         QStringLiteral("longer than a browser opens")},
        {"a name too long", h.arguments(Shape::Single, tooLong, {}), QStringLiteral("255 bytes")},
        {"a database output that is no database",
         h.arguments(Shape::Single, h.listPath + QStringLiteral(".sqlite"), {}), QStringLiteral("no SQLite database")},
        {"a page the run reads",
         {QStringLiteral("--batch"), dir.filePath(QStringLiteral("directory.qxt")), QStringLiteral("--url"), localPage,
          QStringLiteral("--output"), localPage},
         QStringLiteral("a page the run reads")},
        {"the page text's own page",
         {QStringLiteral("--page-text"), localPage, QStringLiteral("--output"), localPage},
         QStringLiteral("the page it reads")},
        {"a folder's name", h.arguments(Shape::Single, dir.filePath(QStringLiteral("sub/")), {}),
         QStringLiteral("names a folder")},
        {"an option twice",
         h.arguments(Shape::Single, dir.filePath(QStringLiteral("twice.csv")), {})
             << QStringLiteral("--output") << dir.filePath(QStringLiteral("other.csv")),
         QStringLiteral("more than once")},
        {"merge over one of its inputs",
         {QStringLiteral("--merge"), listAlias, h.listPath},
         QStringLiteral("one of the inputs")},
    };
    const QByteArray list = fileBytesOf(h.listPath);
    const QByteArray journalBytes = fileBytesOf(journal);
    const int requestsBefore = int(h.sites.server.requests.size());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = runProgram(c.arguments);
        EXPECT_EQ(o.exitCode, 2) << said(o).toStdString();
        EXPECT_TRUE(said(o).contains(c.says)) << said(o).toStdString();
    }
    EXPECT_EQ(fileBytesOf(h.listPath), list);
    EXPECT_EQ(fileBytesOf(journal), journalBytes);
    EXPECT_TRUE(fileBytesOf(localPage).startsWith("<"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("sub"))));

    // Only a journal is gone on with or discarded: a file of the user's that
    // has a journal's name stays.
    const QString notes = dir.filePath(QStringLiteral("notes.csv.journal"));
    {
        QFile f(notes);
        f.open(QIODevice::WriteOnly);
        f.write("my notes\n");
    }
    const Outcome restart = runProgram(
        h.arguments(Shape::Single, dir.filePath(QStringLiteral("notes.csv")), {QStringLiteral("--restart")}));
    EXPECT_EQ(restart.exitCode, 2) << said(restart).toStdString();
    EXPECT_TRUE(said(restart).contains(QStringLiteral("it is no journal"))) << said(restart).toStdString();
    EXPECT_EQ(fileBytesOf(notes), "my notes\n");

    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(h.sites.server.requests.size(), requestsBefore);
    ::close(lockFd);
}

// Two spellings of one output are one output: a run holding the lock through
// one keeps the other out; a lock left by a killed run is no lock.
TEST(Trust, OneLockForEverySpelling)
{
    Harvest h;
    QDir dir(h.sites.dir.path());
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const QString alias = dir.filePath(QStringLiteral("alias.csv"));
    QFile::link(out, alias);
    dir.mkdir(QStringLiteral("sub"));
    const QString dotted = dir.filePath(QStringLiteral("sub/../out.csv"));
    // Held as a run holds it.
    const int fd = ::open(QFile::encodeName(out + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    for (const QString &spelling : {out, alias, dotted}) {
        const Outcome o = runProgram(h.arguments(Shape::Single, spelling, {}));
        EXPECT_EQ(o.exitCode, 2) << said(o).toStdString();
        EXPECT_TRUE(said(o).contains(QStringLiteral("Another run is writing"))) << said(o).toStdString();
    }
    // A hard link has no lock file of its own: the output itself is held.
    {
        QFile existing(out);
        existing.open(QIODevice::WriteOnly);
        existing.write("old\n");
    }
    const QString hardLink = dir.filePath(QStringLiteral("hard.csv"));
    ASSERT_EQ(::link(QFile::encodeName(out).constData(), QFile::encodeName(hardLink).constData()), 0);
    const int outputFd = ::open(QFile::encodeName(out).constData(), O_RDONLY);
    ASSERT_EQ(::flock(outputFd, LOCK_EX), 0);
    const Outcome viaHardLink = runProgram(h.arguments(Shape::Single, hardLink, {}));
    EXPECT_EQ(viaHardLink.exitCode, 2) << said(viaHardLink).toStdString();
    EXPECT_TRUE(said(viaHardLink).contains(QStringLiteral("Another run is writing")))
        << said(viaHardLink).toStdString();
    ::close(outputFd);
    ::close(fd); // the holder dies: its lock goes with it, the file stays
    ASSERT_TRUE(QFile::exists(out + QStringLiteral(".lock")));
    const Outcome o = runProgram(h.arguments(Shape::Single, alias, {}));
    EXPECT_EQ(o.exitCode, 0) << said(o).toStdString();
    EXPECT_TRUE(QFileInfo(alias).isSymLink());
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".lock")));
}

// An address list or a merge input read from a pipe is read to its end; an
// empty list is refused and the output stays as it was.
TEST(Trust, InputsFromPipes)
{
    Harvest h;
    const QString out = h.sites.output(QStringLiteral("piped.jsonl"));
    const QString whole = h.sites.output(QStringLiteral("whole.jsonl"));
    ASSERT_EQ(runProgram(h.arguments(Shape::List, whole, {})).exitCode, 0);

    QProcess fromStdin;
    fromStdin.setProgram(QStringLiteral(HARVEXA_PROGRAM));
    QStringList args = h.arguments(Shape::List, out, {});
    args[args.indexOf(h.listPath)] = QStringLiteral("-");
    fromStdin.setArguments(args);
    fromStdin.start();
    fromStdin.write(fileBytesOf(h.listPath));
    fromStdin.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&fromStdin, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(fromStdin.exitCode(), 0) << fromStdin.readAllStandardError().toStdString();
    EXPECT_EQ(fileBytesOf(out), fileBytesOf(whole));

    // A shard's part through a FIFO, as a shell's process substitution gives it.
    const QString part = h.sites.output(QStringLiteral("part.jsonl"));
    ASSERT_EQ(runProgram(h.arguments(Shape::List, part, {QStringLiteral("--shard"), QStringLiteral("0/1")})).exitCode,
              0);
    const QString fifo = h.sites.output(QStringLiteral("part.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QProcess feeder;
    feeder.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$0\" > \"$1\""), part, fifo});
    const QString merged = h.sites.output(QStringLiteral("merged.jsonl"));
    const Outcome m = runProgram({QStringLiteral("--merge"), merged, fifo});
    feeder.waitForFinished();
    EXPECT_EQ(m.exitCode, 0) << said(m).toStdString();
    EXPECT_EQ(fileBytesOf(merged), fileBytesOf(whole));

    const QString empty = h.sites.list({QStringLiteral("# nothing yet")}, QStringLiteral("empty.txt"));
    QStringList emptyRun = h.arguments(Shape::List, out, {QStringLiteral("--restart")});
    emptyRun[emptyRun.indexOf(h.listPath)] = empty;
    const Outcome o = runProgram(emptyRun);
    EXPECT_EQ(o.exitCode, 2) << said(o).toStdString();
    EXPECT_TRUE(said(o).contains(QStringLiteral("names no address")));
    EXPECT_EQ(fileBytesOf(out), fileBytesOf(whole));
}

// A journal whose last line was cut short (a kill, a full disk) is cut back
// before the resumed run writes on, so no later page is hidden from the next
// resume.
TEST(Trust, ATornJournalLineIsCutBeforeAppending)
{
    LongDirectory site(6);
    const QString out = site.output(QStringLiteral("out.csv"));
    const QString whole = site.output(QStringLiteral("whole.csv"));
    ASSERT_EQ(runProgram({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), whole}).exitCode,
              0);
    const QStringList run{QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), out};
    const auto killAt = [](const QString &page) {
        return [page](QProcess &process, const QString &line) {
            if (line.startsWith(page))
                ::kill(pid_t(process.processId()), SIGKILL);
        };
    };
    {
        QFile private_(out);
        private_.open(QIODevice::WriteOnly);
        private_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    runWatching(run + QStringList{QStringLiteral("--restart")}, killAt(QStringLiteral("Page 2:")));
    const QString journal = out + QStringLiteral(".journal");
    // The journal holds the rows: no more readers than the output.
    EXPECT_EQ(QFileInfo(journal).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("{\"run\":0,\"page\":3,\"address\":\"http://tor");
    }
    runWatching(run + QStringList{QStringLiteral("--resume")}, killAt(QStringLiteral("Page 4:")));
    const Outcome last = runProgram(run + QStringList{QStringLiteral("--resume")});
    EXPECT_EQ(last.exitCode, 0) << said(last).toStdString();
    EXPECT_TRUE(said(last).contains(QStringLiteral("Resuming after page 4"))) << said(last).toStdString();
    EXPECT_EQ(fileBytesOf(out), fileBytesOf(whole));

    // A whole line that is no page is damage: refused, not skipped with every
    // page after it.
    runWatching(run + QStringList{QStringLiteral("--restart")}, killAt(QStringLiteral("Page 3:")));
    QByteArray bytes = fileBytesOf(journal);
    bytes.insert(bytes.indexOf('\n') + 1, "garbage\n");
    {
        QFile f(journal);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    const Outcome damaged = runProgram(run + QStringList{QStringLiteral("--resume")});
    EXPECT_EQ(damaged.exitCode, 2) << said(damaged).toStdString();
    EXPECT_TRUE(said(damaged).contains(QStringLiteral("line 2 is damaged"))) << said(damaged).toStdString();
}

// --delay holds between a single run's pages as between a list's.
TEST(Trust, DelayHoldsInASingleRun)
{
    LongDirectory site(3);
    const QString out = site.output(QStringLiteral("out.csv"));
    const Outcome o = runProgram({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), out,
                                  QStringLiteral("--delay"), QStringLiteral("400")});
    ASSERT_EQ(o.exitCode, 0) << said(o).toStdString();
    ASSERT_EQ(site.server.requestTimes.size(), 3);
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(site.server.requestTimes[i] - site.server.requestTimes[i - 1], 400);
}

// One rule for a run that captured nothing: after a normal end the output says
// so (it holds no rows); after a failure yesterday's output stays.
TEST(Trust, ARunThatCapturedNothing)
{
    TestServer server;
    server.pages.insert("/empty", "<html><body><p>No entries.</p></body></html>");
    QTemporaryDir dir;
    const QString templatePath = writeTemplate(dir, server.url(QStringLiteral("/empty")));
    const QString list = dir.filePath(QStringLiteral("urls.txt"));
    {
        QFile f(list);
        f.open(QIODevice::WriteOnly);
        f.write(server.url(QStringLiteral("/empty")).toUtf8() + '\n');
    }
    for (const bool asList : {false, true}) {
        SCOPED_TRACE(asList ? "list" : "single");
        const QString out = dir.filePath(asList ? QStringLiteral("list.csv") : QStringLiteral("single.csv"));
        {
            QFile f(out);
            f.open(QIODevice::WriteOnly);
            f.write("yesterday\n");
        }
        QStringList args{QStringLiteral("--batch"), templatePath, QStringLiteral("--output"), out};
        if (asList)
            args << QStringLiteral("--urls") << list;
        const Outcome failed = runProgram(
            args + QStringList{QStringLiteral("--url"), server.url(QStringLiteral("/never"))}.mid(asList ? 2 : 0)
            << QStringLiteral("--timeout") << QStringLiteral("2"));
        if (!asList) {
            EXPECT_EQ(failed.exitCode, 1) << said(failed).toStdString();
            EXPECT_EQ(fileBytesOf(out), "yesterday\n");
            EXPECT_TRUE(said(failed).contains(QStringLiteral("was not written")));
            QFile::remove(out + QStringLiteral(".journal"));
        }
        const Outcome o = runProgram(args);
        EXPECT_EQ(o.exitCode, 0) << said(o).toStdString();
        EXPECT_TRUE(said(o).contains(QStringLiteral("No rows captured"))) << said(o).toStdString();
        EXPECT_NE(fileBytesOf(out), "yesterday\n");
    }
}

// A list whose address failed keeps its journal; --resume tries again only
// the addresses that failed or did not finish.
TEST(Trust, ResumeRetriesOnlyWhatFailed)
{
    SiteList sites(3, 2);
    QStringList lines = sites.addresses;
    lines.insert(1, sites.server.url(QStringLiteral("/late")));
    const QString listPath = sites.list(lines);
    const QString out = sites.output(QStringLiteral("out.jsonl"));
    const QStringList run = sites.run(listPath, out, {QStringLiteral("--timeout"), QStringLiteral("2")});
    const Outcome failed = runProgram(run);
    EXPECT_EQ(failed.exitCode, 1) << said(failed).toStdString();
    ASSERT_TRUE(QFile::exists(out + QStringLiteral(".journal")));
    EXPECT_TRUE(said(failed).contains(QStringLiteral("--resume")));

    sites.server.pages.insert("/late", directoryPage({QStringLiteral("Late Shop")}, QString()));
    sites.server.requests.clear();
    const Outcome resumed = runProgram(run + QStringList{QStringLiteral("--resume")});
    EXPECT_EQ(resumed.exitCode, 0) << said(resumed).toStdString();
    EXPECT_EQ(sites.server.requests.value("/late"), 1);
    EXPECT_EQ(sites.server.requests.size(), 1);
    EXPECT_TRUE(fileBytesOf(out).contains("Late Shop"));
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".journal")));
}

// A name in another encoding than UTF-8 is written under that name, byte for
// byte, with its journal and lock beside it.
TEST(Trust, NamesThatAreNotUtf8)
{
    LongDirectory site(2);
    const QByteArray folder = QFile::encodeName(site.dir.path());
    for (const char *command : {"--page-text", "--batch"}) {
        SCOPED_TRACE(command);
        const QByteArray name = folder + "/caf\xe9-" + QByteArray(command + 2) + ".csv";
        QProcess latin1;
        latin1.setProgram(QStringLiteral("/bin/sh"));
        const QString call = QLatin1String(command) == u"--batch"
                                 ? QStringLiteral("\"$0\" --batch \"$1\" --output \"$(printf \"$2\")\"")
                                 : QStringLiteral("\"$0\" --page-text \"$3\" --output \"$(printf \"$2\")\"");
        // A relative name for one of them: made absolute without Qt's conversion.
        QByteArray escaped = QLatin1String(command) == u"--batch" ? name.mid(folder.size() + 1) : name;
        escaped.replace("\xe9", "\\351");
        latin1.setWorkingDirectory(site.dir.path());
        latin1.setArguments({QStringLiteral("-c"), call, QStringLiteral(HARVEXA_PROGRAM), site.templatePath,
                             QString::fromLatin1(escaped), site.server.url(QStringLiteral("/p1"))});
        QEventLoop loop;
        QObject::connect(&latin1, &QProcess::finished, &loop, &QEventLoop::quit);
        latin1.start();
        loop.exec();
        const QByteArray saidBytes = latin1.readAllStandardError();
        EXPECT_EQ(latin1.exitCode(), 0) << saidBytes.toStdString();
        struct stat st
        {};
        EXPECT_EQ(::stat(name.constData(), &st), 0) << saidBytes.toStdString();
        EXPECT_GT(st.st_size, 0);
        EXPECT_NE(::stat((name + ".journal").constData(), &st), 0);
        EXPECT_NE(::stat((name + ".lock").constData(), &st), 0);
    }
    // Nothing under a name with replacement characters.
    EXPECT_EQ(QDir(site.dir.path()).entryList(QDir::Files).filter(QChar(0xFFFD)).size(), 0);
}

// A shard's part is done when each of its addresses ended, a dead one too:
// it exits 0 and names the failure in its output; the merge reports it and
// exits 1 with the rows of the others written.
TEST(Trust, ADeadAddressDoesNotFailItsShard)
{
    SiteList sites(2, 2);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString dead = QStringLiteral("http://127.0.0.1:%1/gone").arg(closed.serverPort());
    closed.close();
    const QString listPath = sites.list({sites.addresses[0], dead, sites.addresses[1]});
    QStringList parts;
    for (int i = 0; i < 2; ++i) {
        const QString part = sites.output(QStringLiteral("part-%1.jsonl").arg(i));
        const Outcome o = runProgram(sites.run(listPath, part,
                                               {QStringLiteral("--shard"), QStringLiteral("%1/2").arg(i),
                                                QStringLiteral("--shard-by"), QStringLiteral("line")}));
        EXPECT_EQ(o.exitCode, 0) << said(o).toStdString();
        EXPECT_FALSE(QFile::exists(part + QStringLiteral(".journal")));
        parts.append(part);
    }
    EXPECT_TRUE(fileBytesOf(parts[1]).contains("\"failed\":[{"));
    // Run again, a finished part is done; a part of another run is kept.
    const QStringList again = sites.run(
        listPath, parts[0],
        {QStringLiteral("--shard"), QStringLiteral("0/2"), QStringLiteral("--shard-by"), QStringLiteral("line")});
    sites.server.requests.clear();
    const Outcome done = runProgram(again);
    EXPECT_EQ(done.exitCode, 0) << said(done).toStdString();
    EXPECT_TRUE(said(done).contains(QStringLiteral("nothing to do"))) << said(done).toStdString();
    EXPECT_TRUE(sites.server.requests.isEmpty());
    const QByteArray part0 = fileBytesOf(parts[0]);
    const Outcome other = runProgram(again + QStringList{QStringLiteral("--max-pages"), QStringLiteral("1")});
    EXPECT_EQ(other.exitCode, 2) << said(other).toStdString();
    EXPECT_TRUE(said(other).contains(QStringLiteral("a part of another run"))) << said(other).toStdString();
    EXPECT_EQ(fileBytesOf(parts[0]), part0);
    const QString merged = sites.output(QStringLiteral("merged.jsonl"));
    const Outcome m = runProgram(QStringList{QStringLiteral("--merge"), merged} + parts);
    EXPECT_EQ(m.exitCode, 1) << said(m).toStdString();
    EXPECT_TRUE(said(m).contains(QStringLiteral("Shard 1/2 failed on %1 (list line 2)").arg(dead)))
        << said(m).toStdString();
    EXPECT_EQ(fileBytesOf(merged).count('\n'), 12);
}

// The last line tells the truth when the files fail: a journal whose folder
// was removed under the run, an output that cannot be written.
TEST(Trust, TheLastLineSaysWhatFailed)
{
    LongDirectory site(12);
    QDir(site.dir.path()).mkdir(QStringLiteral("gone"));
    const QString out = site.output(QStringLiteral("gone/out.csv"));
    const Outcome removed = runWatching({QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), out},
                                        [&](QProcess &, const QString &line) {
        if (line.startsWith(QStringLiteral("Page 2:")))
            QDir(site.output(QStringLiteral("gone"))).removeRecursively();
    });
    EXPECT_EQ(removed.exitCode, 1) << said(removed).toStdString();
    EXPECT_TRUE(removed.lastLine().contains(QStringLiteral("removed or moved away"))) << said(removed).toStdString();

    QProcess full;
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(QStringLiteral(HARVEXA_PROGRAM),
               {QStringLiteral("--batch"), site.templatePath, QStringLiteral("--output"), QStringLiteral("-"),
                QStringLiteral("--max-pages"), QStringLiteral("1")});
    QEventLoop loop;
    QObject::connect(&full, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QStringList lines = QString::fromUtf8(full.readAllStandardError()).trimmed().split(u'\n');
    EXPECT_EQ(full.exitCode(), 1);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Stopped: ")) && lines.last().contains(QStringLiteral("space")))
        << lines.join(u'\n').toStdString();
}
