/*
 * Tests LoadTemplate, which reads a template file through IniFile into a LoadedTemplate. The
 * result holds a TemplateState (fields, next-page rule, phone-toggle pattern), the author and
 * start address, and a list of TemplateDiagnostic records in which any error makes ok() false
 * while warnings leave it true. A fixture writes each case into its own temporary folder. Helpers
 * build the expected FieldSpec, NextPageRule and TemplateState, so a whole loaded state compares
 * in one EXPECT_EQ. Cases cover key defaults, hexadecimal counts, missing, unreadable and
 * oversized files, patterns that do not compile, values cut at the reader's limit, next-page types
 * that match nothing and UTF-16 text without a byte-order mark.
 */
#include "template/inifile.h"
#include "template/templateloader.h"
#include "template/templatestate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// Each test gets a fresh QTemporaryDir, which is deleted with the fixture. write stores text as
// UTF-8 without a byte-order mark, and writeBytes stores bytes as given. Both replace any earlier
// file of that name, so cases reusing "t.qxt" do not see each other's content.
class TemplateLoader : public ::testing::Test
{
protected:
    QString write(const QString &name, const QString &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. A failed open is recorded and the test goes on with the path anyway.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        return path;
    }
    QString writeBytes(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

// Three fields, a formula for field 1, field 2 flagged in [Emails] and a next-page rule whose
// pattern holds a '|'. It has no [Author] and no [WebSource], so LoadsTheShortTemplate sees their
// defaults. The UTF-16 test reuses it as well.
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

// Builds a [Fields] section with keys 0 to count-1. For example, (2, "L") gives
// "[Fields]\nFieldCount=2\n0=L0\n1=L1\n", because %1 is the index and %2 the prefix.
QString fieldsTemplate(int count, const QString &prefix)
{
    QString text = u"[Fields]\nFieldCount=%1\n"_s.arg(count);
    for (int i = 0; i < count; ++i)
        text += u"%1=%2%1\n"_s.arg(QString::number(i), prefix);
    return text;
}

// flags: one '0' or '1' each for Multiple, Emails, HTTPs, Phones, Capitalized.
FieldSpec field(const QString &label = u"--"_s, const QString &formula = u"--"_s, const char *flags = "00000")
{
    // The "--" defaults match what the loader gives a field with no label or formula key, as
    // "missing label and formula keys" shows.
    FieldSpec result;
    result.Label = label;
    result.Formula = formula;
    // The pointer array maps each flag character to a member in the order named above; for
    // example, "01000" sets only Emails. Exactly five characters are read, so flags must hold at
    // least five.
    bool *const members[] = {&result.Multiple, &result.Emails, &result.HTTPs, &result.Phones, &result.Capitalized};
    for (int i = 0; i < 5; ++i)
        *members[i] = flags[i] == '1';
    return result;
}

// Fills NextPageRule in its member order: pattern, type, delay, link type, tag name. The "A"
// default is the tag name a missing TagName key loads.
NextPageRule nextPage(const QString &pattern, const QString &type, bool delay = false, const QString &linkType = {},
                      const QString &tagName = u"A"_s)
{
    return {pattern, type, delay, linkType, tagName};
}

// FieldCount is set to the number of fields given, and FileName is left at its default, which the
// loader also leaves empty.
TemplateState loaded(const QList<FieldSpec> &fields, const NextPageRule &next = {}, const QString &phoneToggles = {})
{
    TemplateState state;
    state.FieldCount = int(fields.size());
    state.Fields = fields;
    state.NextPage = next;
    state.PhoneTogglePattern = phoneToggles;
    return state;
}

} // namespace

// With no [Author], Author falls back to "Unknown Author" and AuthorLine embeds it. "--" as a
// formula stands for a field with no [Formulas] key.
TEST_F(TemplateLoader, LoadsTheShortTemplate)
{
    const LoadedTemplate loaded = LoadTemplate(write(u"short.qxt"_s, ShortTemplate));
    const TemplateState &state = loaded.state;

    EXPECT_EQ(state.FieldCount, 3);
    ASSERT_EQ(state.Fields.size(), 3);
    EXPECT_EQ(state.Fields[0], field(u"TDname"_s));
    EXPECT_EQ(state.Fields[1], field(u"TDphone"_s, u"{000}-{*}"_s));
    EXPECT_EQ(state.Fields[2], field(u"TDcontact"_s, u"--"_s, "01000"));
    EXPECT_EQ(state.NextPage, nextPage(u"Next|More results"_s, u"nextpagebytext"_s));
    EXPECT_EQ(state.PhoneTogglePattern, QString());
    EXPECT_EQ(state.FileName, QString());

    EXPECT_EQ(loaded.StartAddress, QString());
    EXPECT_EQ(loaded.Author, u"Unknown Author"_s);
    EXPECT_EQ(loaded.AuthorLine, u"QXT extraction template created by Unknown Author"_s);
    EXPECT_TRUE(loaded.ok());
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
    // In "every section", a flag is set by any nonzero integer in any form readInteger accepts: 1,
    // 7, $1, 0x2 and -1. Field 0 therefore gets Multiple, HTTPs and Capitalized ("10101") and
    // field 1 gets Emails and Phones ("01010"). In the same row, quotes around the whole value are
    // dropped ("Next >"), while inner quotes in the toggle pattern stay. "flag words are not
    // integers" shows that "true" sets nothing. In "keys beyond the count ignored", key "01" is
    // not key "1". In "zero fields", an empty Name= gives an empty author rather than the default.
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
                nextPage(u"Next >"_s, u"nextpagebytext"_s, true, u"button"_s, u"INPUT"_s), uR"(Show "show number")"_s),
         u"Jo"_s, u"http://example.test/start"_s},
        {"missing label and formula keys", u"[Fields]\nFieldCount=2\n1=B\n[Formulas]\n0=f\n"_s,
         loaded({field(u"--"_s, u"f"_s), field(u"B"_s)}), u"Unknown Author"_s, QString()},
        {"flag words are not integers", u"[Fields]\nFieldCount=3\n[Multiple]\n0=true\n1=1\n2=7\n"_s,
         loaded({field(), field(u"--"_s, u"--"_s, "10000"), field(u"--"_s, u"--"_s, "10000")}), u"Unknown Author"_s,
         QString()},
        {"hexadecimal field count", fieldsTemplate(2, u"L"_s).replace(u"=2\n"_s, u"=0x2\n"_s),
         loaded({field(u"L0"_s), field(u"L1"_s)}), u"Unknown Author"_s, QString()},
        {"keys beyond the count ignored", u"[Fields]\nFieldCount=1\n0=A\n1=B\n[Formulas]\n01=x\n"_s,
         loaded({field(u"A"_s)}), u"Unknown Author"_s, QString()},
        {"zero fields", u"[Fields]\nFieldCount=0\n0=A\n[Author]\nName=\n"_s, {}, QString(), QString()},
        {"count not an integer", u"[Fields]\nFieldCount=three\n0=A\n"_s, {}, u"Unknown Author"_s, QString()},
        {"no sections at all", u"FieldCount=3\n"_s, {}, u"Unknown Author"_s, QString()},
    };
    for (const Case &c : cases) {
        const LoadedTemplate loaded = LoadTemplate(write(u"t.qxt"_s, c.text));
        EXPECT_EQ(loaded.state, c.expected) << c.name;
        EXPECT_EQ(loaded.Author, c.author) << c.name;
        EXPECT_EQ(loaded.StartAddress, c.url) << c.name;
    }

    // 16 fields from a hexadecimal count.
    const TemplateState state = LoadTemplate(write(u"hex.qxt"_s, u"[Fields]\nFieldCount=0x10\n"_s)).state;
    EXPECT_EQ(state.FieldCount, 16);
    EXPECT_EQ(state.Fields.size(), 16);
}

// A missing file gives the default TemplateState, whose next-page tag name is already "A".
TEST_F(TemplateLoader, MissingFileLoadsEveryDefault)
{
    const LoadedTemplate loaded = LoadTemplate(m_dir.filePath(u"gone.qxt"_s));
    EXPECT_EQ(loaded.state, TemplateState());
    EXPECT_EQ(loaded.state.NextPage.TagName, u"A"_s);
    EXPECT_EQ(loaded.Author, u"Unknown Author"_s);
    EXPECT_EQ(loaded.StartAddress, QString());
}

// Every label is checked at its index, so a field dropped or misplaced beyond the 256th fails.
TEST_F(TemplateLoader, LoadsMoreThan256Fields)
{
    const TemplateState state = LoadTemplate(write(u"wide.qxt"_s, fieldsTemplate(300, u"L"_s))).state;
    ASSERT_EQ(state.Fields.size(), 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(state.Fields[i].Label, u"L%1"_s.arg(i));
}

TEST_F(TemplateLoader, DiagnosesWhatIsWrongWithATemplate)
{
    // Content writes the text, Missing uses a path never created, and Folder puts a directory
    // where a template file is expected.
    enum class Situation { Content, Missing, Folder };
    struct Expected
    {
        const char *code;
        int field = -1;
        const char *section = "";
        const char *key = "";
        int offset = -1;
        QString message = {}; // checked when given
    };
    struct Case
    {
        const char *name;
        Situation situation;
        QString text;
        std::vector<Expected> expected;
    };
    // Every expected diagnostic is an error, listed in the order the loader gives them. field -1
    // with an empty section and key marks a problem with the whole file, and offset -1 means no
    // position. "negative FieldCount" expects only the count error, although its label "a(" would
    // not compile. Field 0's label is compiled both as a pattern and as the record pattern: one
    // failure is reported per way, but only once when both fail alike. "every field in order"
    // shows the order field by field, label before formula. A formula holding § is read as a
    // rewrite pattern, and its part before § must not be empty.
    const Case cases[] = {
        // The next-page pattern is text to find, never compiled.
        {"good template",
         Situation::Content,
         u"[Fields]\nFieldCount=3\n0=TDname\n1=TD*phone\n2=TDcontact\n[Formulas]\n1={000}-{*}\n"
         u"2=Tel: (\\d+)\u00A7$1\n[NextPage]\nPattern=Next (|More\nType=nextpagebytext\n"_s,
         {}},
        {"zero fields", Situation::Content, u"[Fields]\nFieldCount=0\n"_s, {}},
        {"missing file", Situation::Missing, {}, {{"file-missing", -1, "", "", -1, u"the file does not exist."_s}}},
        {"folder", Situation::Folder, {}, {{"file-unreadable"}}},
        {"no [Fields]", Situation::Content, u"FieldCount=3\n[NextPage]\nPattern=Next\n"_s, {{"not-a-template"}}},
        {"no FieldCount",
         Situation::Content,
         u"[Fields]\n0=TDname\n"_s,
         {{"field-count-not-a-number", -1, "Fields", "FieldCount", -1, u"[Fields] has no FieldCount."_s}}},
        {"FieldCount a word",
         Situation::Content,
         u"[Fields]\nFieldCount=three\n"_s,
         {{"field-count-not-a-number", -1, "Fields", "FieldCount", -1,
           u"the field count \"three\" is not a number."_s}}},
        {"negative FieldCount",
         Situation::Content,
         u"[Fields]\nFieldCount=-3\n0=a(\n"_s,
         {{"field-count-negative", -1, "Fields", "FieldCount", -1, u"the field count -3 is negative."_s}}},
        {"FieldCount over the most",
         Situation::Content,
         u"[Fields]\nFieldCount=%1\n"_s.arg(FieldCountMax + 1),
         {{"field-count-too-large", -1, "Fields", "FieldCount"}}},
        // The offset is in the label as written, before "*" became a group.
        {"label",
         Situation::Content,
         u"[Fields]\nFieldCount=2\n0=TDname\n1=a*b)c\n"_s,
         {{"pattern-error", 1, "Fields", "1", 3,
           u"Field 1 ([Fields] 1): the pattern does not compile at offset 3: unmatched closing parenthesis"_s}}},
        {"field 0's label only as the record pattern",
         Situation::Content,
         u"[Fields]\nFieldCount=1\n0=*name\n"_s,
         {{"pattern-error", 0, "Fields", "0", 0,
           u"Field 0 ([Fields] 0): the record pattern does not compile at offset 0: "
           u"quantifier does not follow a repeatable item"_s}}},
        {"field 0's label failing alike both ways, told once",
         Situation::Content,
         u"[Fields]\nFieldCount=1\n0=a(\n"_s,
         {{"pattern-error", 0, "Fields", "0", 2}}},
        {"field 0's label empty",
         Situation::Content,
         u"[Fields]\nFieldCount=2\n0=\n1=\n"_s,
         {{"pattern-error", 0, "Fields", "0"}}},
        // "0A{0(" becomes "\d[A-Z](\d(": the offset counts the formula's own characters.
        {"group formula",
         Situation::Content,
         u"[Fields]\nFieldCount=3\n0=TDname\n[Formulas]\n0={*}\n2=0A{0(\n"_s,
         {{"pattern-error", 2, "Formulas", "2", 5,
           u"Field 2 ([Formulas] 2): the pattern does not compile at offset 5: missing closing parenthesis"_s}}},
        {"rewrite patterns",
         Situation::Content,
         u"[Fields]\nFieldCount=3\n0=TDname\n[Formulas]\n1=(\\d+\u00A7$1\n2=\u00A7x\n"_s,
         {{"pattern-error", 1, "Formulas", "1", 4,
           u"Field 1 ([Formulas] 1): the rewrite pattern does not compile at offset 4: missing closing parenthesis"_s},
          {"pattern-error", 2, "Formulas", "2", -1,
           u"Field 2 ([Formulas] 2): the rewrite pattern before \u00A7 is empty."_s}}},
        {"every field in order",
         Situation::Content,
         u"[Fields]\nFieldCount=2\n0=x[\n1=y[\n[Formulas]\n0=[\n"_s,
         {{"pattern-error", 0, "Fields", "0", 2},
          {"pattern-error", 0, "Formulas", "0", 1},
          {"pattern-error", 1, "Fields", "1", 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        switch (c.situation) {
        case Situation::Content:
            path = write(u"t.qxt"_s, c.text);
            break;
        case Situation::Missing:
            path = m_dir.filePath(u"gone.qxt"_s);
            break;
        case Situation::Folder:
            path = m_dir.filePath(u"folder.qxt"_s);
            // mkpath creates the folder under the template's name, so the loader meets a directory
            // and reports file-unreadable.
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        }
        const LoadedTemplate loaded = LoadTemplate(path);
        // A count mismatch ends the whole test rather than this case, since ASSERT returns from
        // the test body; it keeps the index below within range.
        ASSERT_EQ(loaded.diagnostics.size(), qsizetype(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const Expected &e = c.expected[i];
            const TemplateDiagnostic &d = loaded.diagnostics[qsizetype(i)];
            EXPECT_EQ(d.severity, TemplateDiagnostic::Severity::Error) << i;
            EXPECT_EQ(d.code, QLatin1StringView(e.code)) << i;
            EXPECT_EQ(d.field, e.field) << i;
            EXPECT_EQ(d.section, QLatin1StringView(e.section)) << i;
            EXPECT_EQ(d.key, QLatin1StringView(e.key)) << i;
            EXPECT_EQ(d.offset, e.offset) << i;
            // Rows that leave the message out get an empty QString and skip this comparison.
            if (!e.message.isEmpty()) {
                EXPECT_EQ(d.message, e.message) << i;
            }
            // Whatever the case, no message may carry the generic "Invalid QXT file" text.
            EXPECT_FALSE(d.message.contains(u"Invalid QXT file"_s)) << i;
        }
        // Every expected diagnostic in this table is an error, so ok() must be true exactly when
        // none is expected.
        EXPECT_EQ(loaded.ok(), c.expected.empty());
    }
}

TEST_F(TemplateLoader, RefusesFilesOver16MBUnread)
{
    // The file is sized, never written, so the loader must refuse it by its size alone; /dev/zero
    // reports no useful size and must be refused after reading at most the limit.
    const QString big = m_dir.filePath(u"big.qxt"_s);
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(TemplateFileMax + 1)); // sparse: no disk is spent
    }
    // A device that never ends is refused at the same size.
    for (const QString &path : {big, u"/dev/zero"_s}) {
        // Systems without /dev/zero skip that path.
        if (!QFile::exists(path))
            continue;
        SCOPED_TRACE(path.toStdString());
        const LoadedTemplate loaded = LoadTemplate(path);
        ASSERT_EQ(loaded.diagnostics.size(), 1);
        EXPECT_EQ(loaded.diagnostics[0].code, u"file-too-large"_s);
        EXPECT_EQ(loaded.diagnostics[0].message, u"the file is larger than 16 MB, the most a template may be."_s);
        // A refused file leaves the state at its defaults: nothing of it is parsed.
        EXPECT_EQ(loaded.state, TemplateState());
    }

    // 16 MB itself is still read.
    {
        QFile file(big);
        // At exactly TemplateFileMax the zero-filled file is parsed and yields not-a-template, so
        // the size limit itself is allowed.
        ASSERT_TRUE(file.resize(TemplateFileMax));
    }
    const LoadedTemplate atLimit = LoadTemplate(big);
    ASSERT_EQ(atLimit.diagnostics.size(), 1);
    EXPECT_EQ(atLimit.diagnostics[0].code, u"not-a-template"_s);
}

TEST_F(TemplateLoader, WarnsOfAValueCutAtTheReadersLimit)
{
    // "TD" plus IniValueMax characters is two past the limit; the URL is longer still.
    const QString longLabel = u"TD"_s + QString(IniValueMax, u'x');
    const QString longAddress = u"http://example.test/"_s + QString(IniValueMax, u'p');
    const QString text = u"[Fields]\nFieldCount=2\n0=TDname\n1=%1\n[WebSource]\nURL=%2\n"_s;
    const LoadedTemplate loaded = LoadTemplate(write(u"long.qxt"_s, text.arg(longLabel, longAddress)));

    // Both cuts are warnings: the field's warning carries its index, and the [WebSource] one
    // carries -1. Fields are reported before [WebSource].
    const QList<TemplateDiagnostic> expected = {
        {TemplateDiagnostic::Severity::Warning, u"value-truncated"_s, 1, u"Fields"_s, u"1"_s, -1,
         u"Field 1 ([Fields] 1): the value is longer than 2047 characters; only the first 2047 are read."_s},
        {TemplateDiagnostic::Severity::Warning, u"value-truncated"_s, -1, u"WebSource"_s, u"URL"_s, -1,
         u"[WebSource] URL: the value is longer than 2047 characters; only the first 2047 are read."_s},
    };
    EXPECT_EQ(loaded.diagnostics, expected);
    // Warnings alone keep ok() true, and the values are kept, cut to IniValueMax characters.
    EXPECT_TRUE(loaded.ok());
    ASSERT_EQ(loaded.state.Fields.size(), 2);
    EXPECT_EQ(loaded.state.Fields[1].Label, longLabel.left(IniValueMax));
    EXPECT_EQ(loaded.StartAddress, longAddress.left(IniValueMax));
}

// A rule with a type no element can match turns no page and, in a capture,
// says nothing: the loader warns of it, so that batch mode prints it before
// the run starts and the window shows it when the template opens.
TEST_F(TemplateLoader, WarnsOfANextPageTypeThatMatchesNothing)
{
    struct Case
    {
        const char *name;
        QString nextPage; // the [NextPage] section's keys
        QString message; // the warning; empty for none
    };
    // The type is matched against its keywords without regard to letter case, so "NextPageByTitle"
    // is accepted, while "NextPagebyLink" is not a keyword at all. The message lists the five
    // keywords the loader accepts.
    const Case cases[] = {
        {"a keyword", u"Pattern=Next\nType=nextpagebytext\n"_s, QString()},
        {"a keyword in other letters", u"Pattern=Next\nType=NextPageByTitle\n"_s, QString()},
        {"no keyword", u"Pattern=Next\nType=NextPagebyLink\n"_s,
         u"[NextPage] Type: \"NextPagebyLink\" is none of nextpagebytext, nextpagebytitle, nextpagebyid, "
         u"nextpagebyclass and nextpagebyimage, so no element matches the next-page pattern and a capture "
         u"turns no page."_s},
        {"no type", u"Pattern=Next\n"_s,
         u"[NextPage] Type: the next-page type is empty, so no element matches the next-page pattern and a "
         u"capture turns no page."_s},
        // Without a pattern no page is turned whatever the type says.
        {"no pattern", u"Type=bytext\n"_s, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedTemplate loaded
            = LoadTemplate(write(u"t.qxt"_s, u"[Fields]\nFieldCount=1\n0=TDname\n[NextPage]\n"_s + c.nextPage));
        // This warning never makes the template fail to load.
        EXPECT_TRUE(loaded.ok());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(loaded.diagnostics.isEmpty());
            continue;
        }
        const QList<TemplateDiagnostic> expected = {{TemplateDiagnostic::Severity::Warning, u"unknown-next-page-type"_s,
                                                     -1, u"NextPage"_s, u"Type"_s, -1, c.message}};
        EXPECT_EQ(loaded.diagnostics, expected);
    }
}

// UTF-16 without a byte-order mark reads as 8-bit text with a NUL in every
// other byte, where no [Fields] section is found: the loader says why.
TEST_F(TemplateLoader, ToldOfUtf16WithoutAByteOrderMark)
{
    // Writes each UTF-16 code unit as two bytes with no byte-order mark, high byte first for
    // big-endian and low byte first otherwise. For example, 'A' (U+0041) gives 41 00 little-endian
    // and 00 41 big-endian.
    const auto utf16 = [](const QString &text, bool bigEndian) {
        QByteArray bytes;
        for (QChar c : text) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            bytes
                += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
        }
        return bytes;
    };
    // Labels in Japanese: the high bytes of those characters are not 0.
    const QString japanese = u"[Fields]\nFieldCount=2\n0=TD\u540D\u524D\n1=TD\u96FB\u8A71\u756A\u53F7\n"_s;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *code; // the one diagnostic; null for none
        const char *byteOrder; // named in its message
    };
    // With a byte-order mark the same bytes load cleanly with three fields. NULs alone, and 8-bit
    // text merely lacking [Fields], give not-a-template without naming a byte order.
    const Case cases[] = {
        {"little-endian", utf16(ShortTemplate, false), "utf16-without-bom", "little-endian"},
        {"big-endian", utf16(ShortTemplate, true), "utf16-without-bom", "big-endian"},
        {"little-endian, Japanese labels", utf16(japanese, false), "utf16-without-bom", "little-endian"},
        {"with a byte-order mark", QByteArray("\xFF\xFE", 2) + utf16(ShortTemplate, false), nullptr, nullptr},
        {"NULs everywhere", QByteArray(64, '\0'), "not-a-template", nullptr},
        {"8-bit text without [Fields]", QByteArray("FieldCount=3\n0=TDname\n"), "not-a-template", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedTemplate loaded = LoadTemplate(writeBytes(u"t.qxt"_s, c.bytes));
        // A null code marks a case that must load cleanly.
        if (!c.code) {
            EXPECT_TRUE(loaded.diagnostics.isEmpty());
            EXPECT_EQ(loaded.state.FieldCount, 3);
            continue;
        }
        ASSERT_EQ(loaded.diagnostics.size(), 1);
        const TemplateDiagnostic &d = loaded.diagnostics[0];
        EXPECT_EQ(d.severity, TemplateDiagnostic::Severity::Error);
        EXPECT_EQ(d.code, QLatin1StringView(c.code));
        // byteOrder is null for the not-a-template rows, so only the UTF-16 rows check the full
        // message.
        if (c.byteOrder) {
            EXPECT_EQ(d.message,
                      u"the file is UTF-16 text (%1) without a byte-order mark, so it is read as 8-bit "
                      u"text, in which every other byte is a NUL and no [Fields] section can be found. "
                      u"Save it as UTF-16 with a byte-order mark, or as UTF-8."_s.arg(QLatin1StringView(c.byteOrder)));
        }
        EXPECT_EQ(loaded.state, TemplateState());
    }
}
