#include "template/templatestate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// Records the loader's calls and keeps the column captions as the grid would.
class FakeHost : public TemplateLoadHost
{
public:
    QStringList calls;
    QStringList columns;

    void waitForPageToLoad(const QString &message) override { calls << u"wait "_s + message; }
    void resetColumns(int fieldCount) override
    {
        calls << u"reset %1"_s.arg(fieldCount);
        columns.fill(u"--"_s);
        while (columns.size() < fieldCount)
            columns << u"--"_s;
    }
    void setColumnCaption(int column, const QString &caption) override
    {
        calls << u"caption %1 %2"_s.arg(column).arg(caption);
        columns[column] = caption;
    }
    void showAuthor(const QString &line) override { calls << u"author "_s + line; }
    void navigate(const QString &url) override { calls << u"navigate "_s + url; }
};

class TemplateLoader : public ::testing::Test
{
protected:
    QString write(const QString &name, const QString &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        return path;
    }

    QTemporaryDir m_dir;
};

const QString ShortTemplate = uR"([Fields]
FieldCount=3
0=TDname
1=TDphone
2=TDcontact
[Formulas]
1={000}-{*}
[Emails]
2=1
[NextPage]
Pattern=Next|More results
Type=nextpagebytext
)"_s;

QString fieldsTemplate(int count, const QString &prefix)
{
    QString text = u"[Fields]\nFieldCount=%1\n"_s.arg(count);
    for (int i = 0; i < count; ++i)
        text += u"%1=%2%1\n"_s.arg(QString::number(i), prefix);
    return text;
}

// flags: one '0' or '1' each for Multiple, Emails, HTTPs, Phones, Capitalized.
FieldSpec field(const QString &label = u"--"_s, const QString &formula = u"--"_s,
                const char *flags = "00000")
{
    FieldSpec result;
    result.Label = label;
    result.Formula = formula;
    bool *const members[] = {&result.Multiple, &result.Emails, &result.HTTPs, &result.Phones,
                             &result.Capitalized};
    for (int i = 0; i < 5; ++i)
        *members[i] = flags[i] == '1';
    return result;
}

NextPageRule nextPage(const QString &pattern, const QString &type, bool delay = false,
                      const QString &linkType = {}, const QString &tagName = u"A"_s)
{
    return {pattern, type, delay, linkType, tagName};
}

TemplateState loaded(const QList<FieldSpec> &fields, const NextPageRule &next = {},
                     const QString &phoneToggles = {})
{
    TemplateState state;
    state.FieldCount = int(fields.size());
    state.Fields = fields;
    state.NextPage = next;
    state.PhoneTogglePattern = phoneToggles;
    return state;
}

} // namespace

TEST_F(TemplateLoader, LoadsTheShortTemplateWithHostCallsInOrder)
{
    const QString path = write(u"short.qxt"_s, ShortTemplate);
    TemplateState state;
    state.FileName = u"kept"_s;
    FakeHost host;
    const LoadResult result = OpenCurrentQXTini(path, state, host);

    EXPECT_EQ(state.FieldCount, 3);
    ASSERT_EQ(state.Fields.size(), 3);
    EXPECT_EQ(state.Fields[0], field(u"TDname"_s));
    EXPECT_EQ(state.Fields[1], field(u"TDphone"_s, u"{000}-{*}"_s));
    EXPECT_EQ(state.Fields[2], field(u"TDcontact"_s, u"--"_s, "01000"));
    EXPECT_EQ(state.NextPage, nextPage(u"Next|More results"_s, u"nextpagebytext"_s));
    EXPECT_EQ(state.PhoneTogglePattern, QString());
    EXPECT_EQ(state.FileName, u"kept"_s);

    EXPECT_EQ(result.StartAddress, QString());
    EXPECT_EQ(result.Author, u"Unknown Author"_s);
    EXPECT_EQ(result.AuthorLine, u"QXT extraction template created by Unknown Author"_s);

    const QStringList expected = {
        u"wait Now opening QXT file: \r\nshort.qxt\r\nKindly wait for the page to load... "_s,
        u"reset 3"_s,
        u"author QXT extraction template created by Unknown Author"_s,
        u"caption 0 TDname"_s,
        u"caption 1 TDphone"_s,
        u"caption 2 TDcontact"_s,
        u"navigate "_s,
    };
    EXPECT_EQ(host.calls, expected);
}

TEST_F(TemplateLoader, ReadsEveryKeyWithItsDefault)
{
    struct Case
    {
        const char *name;
        QString text;
        TemplateState expected;
        QString author;
        QString url;
    };
    const Case cases[] = {
        {"every section", uR"([Fields]
FieldCount=2
0=Name:
1=Tel*:
[Formulas]
0=x
1=y
[Multiple]
0=1
[Emails]
1=7
[HTTPs]
0=$1
[Phones]
1=0x2
[Capitalized]
0=-1
[WebSource]
URL=http://example.test/start
[Author]
Name=Jo
[NextPage]
Pattern="Next >"
Type=nextpagebytext
Delay=1
LinkType=button
TagName=INPUT
[PhoneToggles]
Pattern=Show "show number"
)"_s,
         loaded({field(u"Name:"_s, u"x"_s, "10101"), field(u"Tel*:"_s, u"y"_s, "01010")},
                nextPage(u"Next >"_s, u"nextpagebytext"_s, true, u"button"_s, u"INPUT"_s),
                uR"(Show "show number")"_s),
         u"Jo"_s, u"http://example.test/start"_s},
        {"missing label and formula keys", u"[Fields]\nFieldCount=2\n1=B\n[Formulas]\n0=f\n"_s,
         loaded({field(u"--"_s, u"f"_s), field(u"B"_s)}), u"Unknown Author"_s, QString()},
        {"flag words are not integers",
         u"[Fields]\nFieldCount=3\n[Multiple]\n0=true\n1=1\n2=7\n"_s,
         loaded({field(), field(u"--"_s, u"--"_s, "10000"), field(u"--"_s, u"--"_s, "10000")}),
         u"Unknown Author"_s,
         QString()},
        {"hexadecimal field count", fieldsTemplate(2, u"L"_s).replace(u"=2\n"_s, u"=0x2\n"_s),
         loaded({field(u"L0"_s), field(u"L1"_s)}), u"Unknown Author"_s, QString()},
        {"keys beyond the count ignored", u"[Fields]\nFieldCount=1\n0=A\n1=B\n[Formulas]\n01=x\n"_s,
         loaded({field(u"A"_s)}), u"Unknown Author"_s, QString()},
        {"zero fields", u"[Fields]\nFieldCount=0\n0=A\n[Author]\nName=\n"_s, {}, QString(), QString()},
        {"count not an integer", u"[Fields]\nFieldCount=three\n0=A\n"_s, {}, u"Unknown Author"_s,
         QString()},
        {"no sections at all", u"FieldCount=3\n"_s, {}, u"Unknown Author"_s, QString()},
    };
    for (const Case &c : cases) {
        TemplateState state;
        FakeHost host;
        const LoadResult result = OpenCurrentQXTini(write(u"t.qxt"_s, c.text), state, host);
        EXPECT_EQ(state, c.expected) << c.name;
        EXPECT_EQ(result.Author, c.author) << c.name;
        EXPECT_EQ(result.StartAddress, c.url) << c.name;
        EXPECT_EQ(host.calls.last(), u"navigate "_s + c.url) << c.name;
    }

    // 16 fields from a hexadecimal count.
    TemplateState state;
    OpenCurrentQXTini(write(u"hex.qxt"_s, u"[Fields]\nFieldCount=0x10\n"_s), state);
    EXPECT_EQ(state.FieldCount, 16);
    EXPECT_EQ(state.Fields.size(), 16);
}

TEST_F(TemplateLoader, MissingFileLoadsEveryDefault)
{
    TemplateState state;
    state.FieldCount = 2;
    state.Fields.resize(2);
    state.NextPage.TagName = u"INPUT"_s;
    state.PhoneTogglePattern = u"Show"_s;
    state.FileName = m_dir.filePath(u"gone.qxt"_s);
    FakeHost host;
    const LoadResult result = OpenCurrentQXTini(state.FileName, state, host);

    TemplateState expected;
    expected.FileName = state.FileName;
    EXPECT_EQ(state, expected);
    EXPECT_EQ(state.NextPage.TagName, u"A"_s);
    EXPECT_EQ(result.Author, u"Unknown Author"_s);
    EXPECT_EQ(host.calls.mid(1), (QStringList{u"reset 0"_s,
                                              u"author QXT extraction template created by Unknown Author"_s,
                                              u"navigate "_s}));
}

TEST_F(TemplateLoader, FewerFieldsKeepTheExtraColumns)
{
    TemplateState state;
    FakeHost host;
    OpenCurrentQXTini(write(u"ten.qxt"_s, fieldsTemplate(10, u"Ten"_s)), state, host);
    host.calls.clear();
    OpenCurrentQXTini(write(u"three.qxt"_s, fieldsTemplate(3, u"Three"_s)), state, host);

    EXPECT_EQ(state.FieldCount, 3);
    EXPECT_EQ(host.calls.mid(1, 2), (QStringList{u"reset 3"_s, u"author QXT extraction template created by Unknown Author"_s}));
    EXPECT_EQ(host.calls.mid(3, 3), (QStringList{u"caption 0 Three0"_s, u"caption 1 Three1"_s,
                                                 u"caption 2 Three2"_s}));
    QStringList columns = {u"Three0"_s, u"Three1"_s, u"Three2"_s};
    while (columns.size() < 10)
        columns << u"--"_s;
    EXPECT_EQ(host.columns, columns);
}

TEST_F(TemplateLoader, NegativeFieldCountChangesNothing)
{
    TemplateState state;
    state.FileName = u"open.qxt"_s;
    FakeHost host;
    OpenCurrentQXTini(write(u"short.qxt"_s, ShortTemplate + u"[PhoneToggles]\nPattern=Show\n"_s),
                      state, host);
    const TemplateState before = state;
    const QStringList columnsBefore = host.columns;
    host.calls.clear();

    const QString bad = write(u"bad.qxt"_s, u"[Fields]\nFieldCount=-3\n0=A\n[NextPage]\nTagName=B\n"_s);
    EXPECT_THROW(OpenCurrentQXTini(bad, state, host), TemplateError);
    EXPECT_EQ(state, before);
    EXPECT_EQ(host.columns, columnsBefore);
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_TRUE(host.calls[0].startsWith(u"wait "_s));
}

TEST_F(TemplateLoader, LoadsMoreThan256Fields)
{
    TemplateState state;
    FakeHost host;
    OpenCurrentQXTini(write(u"wide.qxt"_s, fieldsTemplate(300, u"L"_s)), state, host);
    ASSERT_EQ(state.Fields.size(), 300);
    ASSERT_EQ(host.columns.size(), 300);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(state.Fields[i].Label, u"L%1"_s.arg(i));
        EXPECT_EQ(host.columns[i], u"L%1"_s.arg(i));
    }
}
