// The spreadsheet: every text shows as it was captured, rows beyond a sheet
// go on to further sheets, what no sheet holds is refused before anything is
// written, and the same rows give the same bytes.

#include "output/writers.h"
#include "readback.h"
#include "results/resultrows.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace harvexa {
namespace {

using namespace Qt::StringLiterals;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Rows of the given cells, captioned.
void fill(ResultRows &rows, const QStringList &captions, const QList<QList<QStringList>> &records)
{
    rows.resetColumns(int(captions.size()));
    for (int c = 0; c < captions.size(); ++c)
        rows.setColumnCaption(c, captions[c]);
    for (const QList<QStringList> &cells : records) {
        CapturedRecord record;
        record.cells = cells;
        ASSERT_TRUE(rows.addRecord(record));
    }
}

// Sets an environment variable for one scope, or unsets it (nullptr).
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const char *value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A spreadsheet reads "_xHHHH_" in a text as the character HHHH; texts that
// hold such a sequence, or control characters, must still show as captured.
TEST(XlsxWriter, TextsShowAsCaptured)
{
    const QStringList texts{
        u"_x005F_"_s,         u"_x0041_"_s,        u"_X0041_"_s,
        u"_x0041_x0042_"_s,   u"__x0041__"_s,      u"_x004_ and _x00411_ and _xG041_"_s,
        u"_x0041"_s,
        u"_x0041\u0001"_s, // the control character's escape would complete it
        u"a\u0001b\u001Fc"_s, u"a\r\nb"_s,         u"tab\there"_s,
        u"nul\u0000inside"_s, u"ends with _x00"_s,
    };
    QList<QList<QStringList>> records;
    for (qsizetype i = 0; i < texts.size(); ++i)
        records.append({{u"row %1"_s.arg(int(i), 2, 10, QChar(u'0'))}, {texts[i]}});
    ResultRows rows;
    fill(rows, {u"Row"_s, u"Caption _x0041_"_s}, records);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.xlsx"_s);
    ASSERT_EQ(MakeXlsxWriter()->write(rows, path), std::nullopt);

    const test::Workbook book = test::ReadWorkbook(path);
    ASSERT_EQ(book.sheets.size(), 1);
    const QList<QStringList> sheet = book.sheets[0].rows;
    ASSERT_EQ(sheet.size(), texts.size() + 1);
    EXPECT_EQ(sheet[0], (QStringList{u"Row"_s, u"Caption _x0041_"_s}));
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(sheet[i + 1].value(1), texts[i]) << "row " << i;
}

// Beyond the rows a sheet holds, the rows go on on "Rows 2", "Rows 3", ...,
// each with the captions, frozen; together the sheets hold every row in order.
TEST(XlsxWriter, RowsBeyondASheetGoOnToTheNext)
{
    const struct
    {
        int rows;
        QList<int> perSheet;
    } cases[] = {
        {1, {1}},
        {2, {2}},
        {3, {2, 1}},
        {5, {2, 2, 1}},
    };
    XlsxLimits limits;
    limits.rowsPerSheet = 3; // the captions and two rows
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        QList<QList<QStringList>> records;
        for (int i = 0; i < c.rows; ++i)
            records.append({{u"name %1"_s.arg(i)}, {u"place %1"_s.arg(i), u"part"_s}});
        ResultRows rows;
        fill(rows, {u"Name"_s, u"Place"_s}, records);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.xlsx"_s);
        ASSERT_EQ(MakeXlsxWriter(limits)->write(rows, path), std::nullopt);

        const test::Workbook book = test::ReadWorkbook(path);
        ASSERT_EQ(book.sheets.size(), c.perSheet.size());
        QList<QStringList> all;
        for (qsizetype s = 0; s < book.sheets.size(); ++s) {
            const test::Sheet &sheet = book.sheets[s];
            EXPECT_EQ(sheet.name, s == 0 ? u"Rows"_s : u"Rows %1"_s.arg(s + 1));
            EXPECT_TRUE(sheet.frozen);
            ASSERT_EQ(sheet.rows.size(), c.perSheet[s] + 1);
            EXPECT_EQ(sheet.rows[0], (QStringList{u"Name"_s, u"Place"_s, u"Place (2)"_s}));
            all += sheet.rows.mid(1);
        }
        ASSERT_EQ(all.size(), c.rows);
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ(all[i], (QStringList{u"name %1"_s.arg(i), u"place %1"_s.arg(i), u"part"_s}));
    }
}

// A value longer than a cell holds, or more columns than a sheet has, is
// refused with the row and the column, before anything is written: the
// previous file stays and no temporary is left.
TEST(XlsxWriter, RefusesWhatASheetCannotHold)
{
    const struct
    {
        const char *name;
        QStringList captions;
        QList<QList<QStringList>> records;
        QString refusal; // empty: written
    } cases[] = {
        {"a value as long as a cell holds", {u"Name"_s}, {{{u"Alpha"_s}}, {{u"0123456789"_s}}}, {}},
        {"a value one character too long",
         {u"Name"_s, u"Place"_s},
         {{{u"Alpha"_s}, {u"short"_s}}, {{u"Beta"_s}, {u"a"_s, u"0123456789X"_s}}},
         u"the value in row 2 (Beta), column \"Place (2)\" has 11 characters; "
         u"a spreadsheet cell holds at most 10"_s},
        {"a value the format's escapes make too long",
         {u"Name"_s},
         {{{u"_x0041_"_s}}},
         u"the value in row 1 (_x0041_), column \"Name\" has 13 characters as the file stores it; "
         u"a spreadsheet cell holds at most 10"_s},
        {"characters beyond U+FFFF count twice",
         {u"Name"_s},
         {{{u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"_s}}},
         u"the value in row 1 (\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600), column \"Name\" "
         u"has 12 characters; a spreadsheet cell holds at most 10"_s},
        {"more columns than a sheet has",
         {u"A"_s, u"B"_s},
         {{{u"a"_s}, {u"b"_s, u"c"_s, u"d"_s}}},
         u"the rows have 4 columns; a spreadsheet sheet holds at most 3"_s},
    };
    XlsxLimits limits;
    limits.cellLength = 10;
    limits.columns = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResultRows rows;
        fill(rows, c.captions, c.records);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.xlsx"_s);
        ASSERT_TRUE(writeFile(path, "previous"));
        const auto writer = MakeXlsxWriter(limits);

        if (c.refusal.isEmpty()) {
            EXPECT_EQ(writer->refusal(rows), std::nullopt);
            EXPECT_EQ(writer->write(rows, path), std::nullopt);
            EXPECT_EQ(test::ReadWorkbook(path).sheets.value(0).rows.size(), c.records.size() + 1);
            continue;
        }
        EXPECT_EQ(writer->refusal(rows), c.refusal);
        EXPECT_EQ(writer->write(rows, path), u"File %1 cannot be saved: %2."_s.arg(path, c.refusal));
        EXPECT_EQ(readAll(path), "previous");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{u"out.xlsx"_s});
    }
}

// At a spreadsheet's own limit the check and libxlsxwriter agree: what the
// check lets through is written whole, what it refuses it names.
TEST(XlsxWriter, CellLimitAgreesWithTheLibrary)
{
    const struct
    {
        const char *name;
        QString value;
        qsizetype stored; // 0: written
    } cases[] = {
        {"32,767 characters", QString(32'767, u'a'), 0},
        {"32,768 characters", QString(32'768, u'a'), 32'768},
        {"32,760 characters and a control character", QString(32'760, u'a') + u'\u0001', 0},
        {"32,761 characters and a control character", QString(32'761, u'a') + u'\u0001', 32'768},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResultRows rows;
        fill(rows, {u"Name"_s}, {{{c.value}}});
        QTemporaryDir dir;
        const QString path = dir.filePath(u"out.xlsx"_s);
        const auto failure = MakeXlsxWriter()->write(rows, path);
        if (c.stored == 0) {
            ASSERT_EQ(failure, std::nullopt);
            EXPECT_EQ(test::ReadWorkbook(path).sheets.value(0).rows.value(1).value(0), c.value);
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_TRUE(
            failure->contains(u"column \"Name\" has %1 characters"_s.arg(QLocale(QLocale::English).toString(c.stored))))
            << failure->toStdString();
    }
}

// The workbook's time is SOURCE_DATE_EPOCH when it holds one, else a fixed
// one, never the clock: the same rows give the same bytes whenever written.
TEST(XlsxWriter, DocumentTimeIsNeverTheClock)
{
    const struct
    {
        const char *epoch; // nullptr: unset
        QString time;
    } cases[] = {
        {nullptr, u"1980-01-01T00:00:00Z"_s}, {"1700000000", u"2023-11-14T22:13:20Z"_s},
        {"0", u"1980-01-01T00:00:00Z"_s},     {"yesterday", u"1980-01-01T00:00:00Z"_s},
        {"-5", u"1980-01-01T00:00:00Z"_s},
    };
    ResultRows rows;
    fill(rows, {u"Name"_s}, {{{u"Acme"_s}}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.epoch ? c.epoch : "unset");
        const ScopedEnvironment epoch("SOURCE_DATE_EPOCH", c.epoch);
        QTemporaryDir dir;
        const QString first = dir.filePath(u"first.xlsx"_s);
        const QString second = dir.filePath(u"second.xlsx"_s);
        ASSERT_EQ(MakeXlsxWriter()->write(rows, first), std::nullopt);
        ASSERT_EQ(MakeXlsxWriter()->write(rows, second), std::nullopt);
        const test::Workbook book = test::ReadWorkbook(first);
        EXPECT_EQ(book.created, c.time);
        EXPECT_EQ(book.modified, c.time);
        EXPECT_EQ(readAll(first), readAll(second));
    }
}

} // namespace
} // namespace harvexa
