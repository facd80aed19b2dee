// Replacing a file through links, and the temporaries a killed save leaves.

#include "base/filereplace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace harvexa;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// The link's own text, as readlink gives it; empty for no link.
QString linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t n = readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

// A save of `path` that is killed after it wrote part of the new content:
// no destructor, no commit, as after kill -9 or a power cut.
void killedSave(const QString &path)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileReplacement file(path);
        if (file.open() && file.write("half of the new"))
            raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save did not get as far as its temporary";
}

// A save through a chain of links replaces the file at its end; every link
// keeps pointing where it pointed. A chain that ends nowhere creates the
// file there; one that loops is refused and changes nothing.
TEST(FileReplacement, LinkChainsStayLinks)
{
    const struct
    {
        const char *name;
        QList<std::pair<const char *, const char *>> links; // link, its text ("@" stands for the folder)
        const char *file; // the end of the chain; nullptr: none
        const char *failure; // nullptr: saved
    } cases[] = {
        {"one link", {{"l1", "file"}}, "file", nullptr},
        {"two links, relative", {{"l1", "l2"}, {"l2", "file"}}, "file", nullptr},
        {"three links, absolute", {{"l1", "@/l2"}, {"l2", "@/l3"}, {"l3", "@/file"}}, "file", nullptr},
        {"links across folders", {{"l1", "b/l2"}, {"b/l2", "../c/l3"}, {"c/l3", "../file"}}, "file", nullptr},
        {"a chain ending at no file yet", {{"l1", "l2"}, {"l2", "new"}}, nullptr, nullptr},
        {"a loop", {{"l1", "l2"}, {"l2", "l1"}}, nullptr, "Too many levels of symbolic links"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"b"_s));
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"c"_s));
        if (c.file) {
            QFile file(dir.filePath(QString::fromUtf8(c.file)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        for (const auto &[link, text] : c.links) {
            const QString target = QString::fromUtf8(text).replace(u"@"_s, dir.path());
            ASSERT_EQ(symlink(QFile::encodeName(target).constData(),
                              QFile::encodeName(dir.filePath(QString::fromUtf8(link))).constData()),
                      0);
        }
        const QStringList before = entries(dir.path());

        const auto failure = SaveFileAtomically(dir.filePath(u"l1"_s), "new content");

        if (c.failure) {
            EXPECT_EQ(failure, QString::fromUtf8(c.failure));
            EXPECT_EQ(entries(dir.path()), before);
        } else {
            EXPECT_EQ(failure, std::nullopt);
            const QString end = dir.filePath(QString::fromUtf8(c.file ? c.file : "new"));
            EXPECT_FALSE(QFileInfo(end).isSymLink());
            EXPECT_EQ(readAll(end), "new content");
        }
        for (const auto &[link, text] : c.links) {
            const QString target = QString::fromUtf8(text).replace(u"@"_s, dir.path());
            EXPECT_EQ(linkText(dir.filePath(QString::fromUtf8(link))), target) << link;
        }
        for (const char *folder : {".", "b", "c"}) {
            for (const QString &name : entries(dir.filePath(QString::fromUtf8(folder))))
                EXPECT_FALSE(name.startsWith(u".harvexa-"_s)) << folder << "/" << name.toStdString();
        }
    }
}

// Killed saves leave their temporaries; RemoveStaleTemporaries removes those
// of the output it is given (found through its links as a save finds them),
// and leaves another output's temporaries and every other file alone.
TEST(FileReplacement, StaleTemporariesOfOneOutputAreRemoved)
{
    const struct
    {
        const char *name;
        QString output; // in the test's folder
        QString link; // when set, the output is reached through this link
    } cases[] = {
        {"a short name", u"out.csv"_s, {}},
        {"a name of 255 bytes", QString(251, u'n') + u".csv"_s, {}},
        {"through a link in another folder", u"data/real.csv"_s, u"sub/link.csv"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"data"_s));
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"sub"_s));
        const QString output = dir.filePath(c.output);
        const QString folder = QFileInfo(output).absolutePath();
        QString given = output;
        if (!c.link.isEmpty()) {
            given = dir.filePath(c.link);
            ASSERT_TRUE(QFile::link(u"../"_s + c.output, given));
        }
        const QString neighbour = folder + u"/other.csv"_s;
        ASSERT_EQ(SaveFileAtomically(given, "kept"), std::nullopt);
        // What is no temporary of this output: an old-style temporary (whose
        // output nobody can tell), a file, and (below) a link named like one.
        for (const QString &name : {u".harvexa-AbC123"_s, u"notes.txt"_s})
            ASSERT_EQ(SaveFileAtomically(folder + u'/' + name, "x"), std::nullopt);

        const auto temporariesNow = [&folder] {
            QStringList names;
            for (const QString &name : entries(folder)) {
                if (name.startsWith(u".harvexa-"_s) && name != u".harvexa-AbC123"_s)
                    names.append(name);
            }
            return names;
        };
        killedSave(given);
        killedSave(given);
        const QStringList mine = temporariesNow();
        ASSERT_EQ(mine.size(), 2);
        killedSave(neighbour);
        ASSERT_EQ(temporariesNow().size(), 3);
        for (const QString &name : temporariesNow())
            EXPECT_LE(QFile::encodeName(name).size(), 255);
        const QString linkLikeTemporary = folder + u'/' + mine.first().chopped(6) + u"LINK00"_s;
        ASSERT_TRUE(QFile::link(u"notes.txt"_s, linkLikeTemporary));
        const QStringList before = entries(folder);

        EXPECT_EQ(RemoveStaleTemporaries(given), 2);

        QStringList expected = before;
        for (const QString &name : mine)
            expected.removeOne(name);
        EXPECT_EQ(entries(folder), expected);
        EXPECT_TRUE(QFileInfo(linkLikeTemporary).isSymLink());
        EXPECT_EQ(readAll(output), "kept");
        EXPECT_EQ(RemoveStaleTemporaries(given), 0);
        EXPECT_EQ(RemoveStaleTemporaries(neighbour), 1);
    }
}

} // namespace
