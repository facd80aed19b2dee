/*
 * Checks CSV export of ResultRows: the bytes CsvContent builds for awkward texts, and
 * SaveRowsAsCsv writing real files in temporary directories. A save returns std::nullopt on
 * success, or else the text CsvSaveFailureMessage builds from the path and the system's reason.
 * After each save the tests look at the directory for leftover temporaries, kept permissions,
 * group and links, and an untouched earlier file when writing fails. FileSizeLimit forces such a
 * failure by lowering the process's file-size limit for as long as it lives.
 */
#include "results/csvexport.h"
#include "results/resultrows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace harvexa;
using namespace Qt::Literals::StringLiterals;

namespace {

// The prefix every expected CsvContent result starts with, ahead of the first line.
const QByteArray kBom("\xEF\xBB\xBF");

// Returns empty bytes when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, just as a failed open does.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &dir)
{
    // Hidden and system entries are listed too, so a dot-named file left behind by a save is still
    // caught.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Keeps writes beyond `bytes` from any file of this process, as a full disk
// would, also for root; the write fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored before the limit is lowered, so a write past the limit returns an
        // error instead of ending the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        // Only the soft limit changes. active() reports whether setrlimit accepted it, and the
        // test asserts this before relying on the limit.
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // The old limit comes back before the old handler, so the default SIGXFSZ action is never in
    // force while the low limit still holds.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace

// Each case is one row added through appendRow. Its expected bytes are the prefix plus one line:
// every text quoted, commas between them, CR LF at the end.
TEST(CsvExport, LineLayout)
{
    struct Case
    {
        const char *name;
        QString rowText;
        QStringList subTexts;
        QByteArray line;
    };
    const Case cases[] = {
        {"three texts", u"a"_s, {u"b"_s, u"c"_s}, "\"a\",\"b\",\"c\"\r\n"},
        {"row text alone", u"a"_s, {}, "\"a\"\r\n"},
        {"CR LF becomes two middle dots", u"x\r\ny"_s, {u"\n"_s}, "\"x\xC2\xB7\xC2\xB7y\",\"\xC2\xB7\"\r\n"},
        {"quote doubled, comma kept", u"say \"hi\", then"_s, {}, "\"say \"\"hi\"\", then\"\r\n"},
        {"a separator inside a text is text", u"x"_s, {u"a\",\"b"_s, u"y"_s}, "\"x\",\"a\"\",\"\"b\",\"y\"\r\n"},
        {"NUL becomes U+FFFD",
         u"a"_s + QChar(0) + u"b"_s,
         {},
         "\"a\xEF\xBF\xBD"
         "b\"\r\n"},
        {"empty texts", u""_s, {u""_s}, "\"\",\"\"\r\n"},
        {"non-ASCII",
         u"M\u00fcller"_s,
         {u"\u0391\u03b8\u03ae\u03bd\u03b1"_s, u"\U0001F600"_s},
         "\"M\xC3\xBCller\",\"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\",\"\xF0\x9F\x98\x80\"\r\n"},
        {"lone high surrogate",
         u"a"_s + QChar(0xD83D) + u"b"_s,
         {},
         "\"a\xEF\xBF\xBD"
         "b\"\r\n"},
        {"lone low surrogate at the end", u"a"_s + QChar(0xDE00), {}, "\"a\xEF\xBF\xBD\"\r\n"},
        {"two high surrogates", QString(2, QChar(0xD83D)), {}, "\"\xEF\xBF\xBD\xEF\xBF\xBD\"\r\n"},
    };
    // A fresh ResultRows for each case keeps earlier rows out of the output.
    for (const Case &c : cases) {
        ResultRows rows;
        rows.appendRow(c.rowText, c.subTexts);
        EXPECT_EQ(CsvContent(rows), kBom + c.line) << c.name;
    }
}

// A cell cut into parts spreads over one column per part, each quoted on its
// own; quotes inside a part are doubled.
TEST(CsvExport, PartsAreColumns)
{
    // The second cell has three parts, the last of them empty, and it becomes three columns, the
    // empty part giving an empty quoted field.
    CapturedRecord record;
    record.cells = {{u"Acme \"Best\""_s}, {u"12"_s, u"Main St"_s, QString()}, {u"x"_s}};
    ResultRows rows;
    rows.addRecord(record);
    EXPECT_EQ(CsvContent(rows), kBom + "\"Acme \"\"Best\"\"\",\"12\",\"Main St\",\"\",\"x\"\r\n");
}

// Printable ASCII is converted several units at a time: every other kind of
// unit must stop that at any offset and come out as one unit at a time would.
TEST(CsvExport, SpecialUnitsAtEveryOffset)
{
    // Each special, and what it becomes in the file.
    const struct
    {
        QString units;
        QByteArray utf8;
    } specials[] = {
        {u"\r"_s, "\xC2\xB7"},
        {u"\n"_s, "\xC2\xB7"},
        {u"\t"_s, "\t"},
        {QString(QChar(0x1F)), "\x1F"},
        {QString(QChar(0x7F)), "\x7F"},
        {u"\u00e9"_s, "\xC3\xA9"},
        {u"\u20ac"_s, "\xE2\x82\xAC"},
        {u"\U0001F600"_s, "\xF0\x9F\x98\x80"},
        {QString(QChar(0xDE00)), "\xEF\xBF\xBD"},
        {u"\""_s, "\"\""},
        {QString(QChar(0)), "\xEF\xBF\xBD"},
    };
    // Thirteen ASCII characters. The inner loop puts each special before every one of them and
    // after the last, at offsets 0 through 13.
    const QString ascii = u"0123456789 ~!"_s;
    for (const auto &special : specials) {
        for (qsizetype at = 0; at <= ascii.size(); ++at) {
            const QString text = ascii.left(at) + special.units + ascii.mid(at);
            const QByteArray expected = ascii.left(at).toLatin1() + special.utf8 + ascii.mid(at).toLatin1();
            ResultRows rows;
            // The sub text starts with the special and then repeats the same ASCII prefix, so a
            // field that begins with a special is covered as well.
            rows.appendRow(text, {special.units + ascii.left(at)});
            // On failure the message names the special by its hex bytes and gives the offset.
            EXPECT_EQ(CsvContent(rows),
                      kBom + '"' + expected + "\",\"" + special.utf8 + ascii.left(at).toLatin1() + "\"\r\n")
                << special.utf8.toHex().constData() << " at " << at;
        }
    }
}

TEST(CsvExport, WritesEveryRowInGridOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"out.csv"_s);
    // An older, longer file is replaced whole.
    ASSERT_TRUE(writeFile(path, QByteArray(500, 'z')));

    // Rows arrive as b, a, c and must come out as a, b, c. One row is checked, yet all three are
    // written, so checks do not limit a full save.
    ResultRows rows(QLocale(QLocale::English));
    rows.appendRow(u"b"_s, {u"2"_s});
    rows.appendRow(u"a"_s, {u"1"_s, u"x"_s});
    rows.appendRow(u"c"_s, {});
    rows.setChecked(1, true);

    EXPECT_EQ(SaveRowsAsCsv(rows, path), std::nullopt);
    EXPECT_EQ(readAll(path), kBom + "\"a\",\"1\",\"x\"\r\n\"b\",\"2\"\r\n\"c\"\r\n");
    // Only out.csv may remain; nothing the save created on the way may be left beside it.
    EXPECT_EQ(entries(dir.path()), QStringList{u"out.csv"_s}) << "no temporary left";
}

TEST(CsvExport, EmptyGridWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"out.csv"_s);
    // An empty grid counts as success and creates no file at all, not even an empty one.
    EXPECT_EQ(SaveRowsAsCsv(ResultRows(), path), std::nullopt);
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

TEST(CsvExport, FailureMessage)
{
    // The message is compared exactly, including the space before \n\r. A reason is appended after
    // two newlines and ends with a full stop.
    EXPECT_EQ(CsvSaveFailureMessage(u"C:/out.csv"_s),
              u"File C:/out.csv cannot be saved! \n\rPlease retry later, or save to a different "
              "location on your computer..."_s);
    EXPECT_EQ(CsvSaveFailureMessage(u"C:/out.csv"_s, u"No space left on device"_s),
              CsvSaveFailureMessage(u"C:/out.csv"_s) + u"\n\nNo space left on device."_s);
}

// Replacing a file keeps what the user set on it: its permissions, its group,
// a link pointing at it. A name that fills the file system's 255 bytes saves.
TEST(CsvExport, ReplacingKeepsPermissionsGroupAndLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ResultRows rows;
    rows.appendRow(u"a"_s, {u"b"_s});

    const QString path = dir.filePath(u"out.csv"_s);
    ASSERT_TRUE(writeFile(path, "old"));
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    // Another group of the user's own, where the user has one.
    gid_t groups[64];
    const int count = getgroups(64, groups);
    const gid_t otherGroup = count > 1 && groups[0] == getegid() ? groups[1] : (count > 0 ? groups[0] : getegid());
    // uid_t(-1) leaves the owner as it is and sets only the group. If chown fails, the group check
    // after the save is skipped.
    const bool groupChanged = chown(QFile::encodeName(path).constData(), uid_t(-1), otherGroup) == 0;

    ASSERT_EQ(SaveRowsAsCsv(rows, path), std::nullopt);
    EXPECT_EQ(readAll(path), CsvContent(rows));
    // The current user's read and write bits are left out of the comparison; every other bit must
    // equal the mode set before the save.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    if (groupChanged) {
        EXPECT_EQ(st.st_gid, otherGroup);
    }
    EXPECT_EQ(entries(dir.path()), QStringList{u"out.csv"_s}) << "no temporary left";

    // A link is followed: the file it points at is replaced, the link stays.
    const QString link = dir.filePath(u"link.csv"_s);
    ASSERT_TRUE(QFile::link(path, link));
    rows.appendRow(u"c"_s, {u"d"_s});
    // Saving through the link must rewrite the file it points at. readAll(path) reads that file,
    // and the link must still be a link afterwards.
    ASSERT_EQ(SaveRowsAsCsv(rows, link), std::nullopt);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(path), CsvContent(rows));

    // 251 characters plus ".csv" gives 255 single-byte characters, so the name exactly fills the
    // limit and the save must still succeed.
    const QString longName = dir.filePath(QString(251, u'n') + u".csv"_s);
    EXPECT_EQ(SaveRowsAsCsv(rows, longName), std::nullopt);
    EXPECT_EQ(readAll(longName), CsvContent(rows));
}

TEST(CsvExport, UncreatableFileReportsAndCreatesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file and an empty folder are the only entries, and every failing case must leave
    // both exactly as they were.
    ASSERT_TRUE(writeFile(dir.filePath(u"plain"_s), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder"_s));
    // Each failure says why, in the system's words.
    const struct
    {
        const char *name;
        QString path;
        QString reason;
    } cases[] = {
        {"missing folder", dir.filePath(u"missing/out.csv"_s), u"No such file or directory"_s},
        {"parent is a file", dir.filePath(u"plain/out.csv"_s), u"Not a directory"_s},
        {"target is a folder", dir.filePath(u"folder"_s), u"Is a directory"_s},
    };
    ResultRows rows;
    rows.appendRow(u"a"_s, {u"b"_s});
    for (const auto &c : cases) {
        // The returned message must carry the reason. Afterwards the directory, the folder and the
        // plain file must all be unchanged.
        EXPECT_EQ(SaveRowsAsCsv(rows, c.path), CsvSaveFailureMessage(c.path, c.reason)) << c.name;
        EXPECT_EQ(entries(dir.path()), (QStringList{u"folder"_s, u"plain"_s})) << c.name;
        EXPECT_TRUE(entries(dir.filePath(u"folder"_s)).isEmpty()) << c.name;
        EXPECT_EQ(readAll(dir.filePath(u"plain"_s)), "x") << c.name;
    }
}

TEST(CsvExport, FailedWriteKeepsPreviousFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"out.csv"_s);
    const QByteArray previous = "\"old\",\"data\"\r\n";
    ASSERT_TRUE(writeFile(path, previous));

    ResultRows rows;
    // Two texts of 4000 single-byte characters cannot fit under the 1024-byte limit, so the write
    // must fail partway.
    rows.appendRow(QString(4000, u'n'), {QString(4000, u'm')});
    std::optional<QString> result;
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        result = SaveRowsAsCsv(rows, path);
    }
    // The reason is the system's text for EFBIG.
    EXPECT_EQ(result, CsvSaveFailureMessage(path, u"File too large"_s));
    // The earlier contents must survive whole; the failed save must not have written over them.
    EXPECT_EQ(readAll(path), previous);
    EXPECT_EQ(entries(dir.path()), QStringList{u"out.csv"_s}) << "no temporary left";
}
