/*
 * Tests the template writer. ContentOf takes the editable content of a LoadedTemplate,
 * SaveTemplate writes content to a path and returns nullopt or an error text, UpdatedTemplateText
 * edits existing file text, NewTemplateText lays out a fresh file, and TemplateFileBytes gives the
 * bytes for existing bytes and content. Every .qxt template of the repository must survive load,
 * save and load. Further cases fix which lines a save touches, the layout of a new file, when an
 * encoding is kept or widened, and that content no file can hold is refused while the file stays
 * unchanged.
 */
#include "template/inifile.h"
#include "template/templateloader.h"
#include "template/templatewriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as no bytes, so a later comparison fails instead of the test
// stopping.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here returns only from this helper; the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every template of the repository: the example, the test and benchmark
// templates, the fuzzing corpus.
QStringList repositoryTemplates()
{
    // Two levels above the fixtures folder is taken as the repository root; its four folders are
    // searched recursively for *.qxt files.
    const QDir root(QStringLiteral(HARVEXA_FIXTURES "/../.."));
    QStringList paths;
    for (const QString &folder : {u"examples"_s, u"tests"_s, u"bench"_s, u"fuzz"_s}) {
        QDirIterator it(root.filePath(folder), {u"*.qxt"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    return paths;
}

// The comment lines of a text, in order.
QStringList comments(const QString &text)
{
    // trimmed also removes a trailing '\r', so lines compare alike whether the file ends lines
    // with CR LF or LF.
    QStringList out;
    for (const QString &line : text.split(u'\n')) {
        if (line.trimmed().startsWith(u';'))
            out << line.trimmed();
    }
    return out;
}

// Edits field 0, so the content must hold at least one field. It keeps FieldCount equal to the
// number of fields, which a save requires. Non-ASCII text in the pattern and the author makes a
// save test the file's encoding.
TemplateContent changed(TemplateContent content)
{
    FieldSpec added;
    added.Label = u" TDnote "_s; // blanks that only quotes keep
    added.Formula = QString();
    added.Phones = true;
    content.state.Fields.append(added);
    content.state.FieldCount = int(content.state.Fields.size());
    content.state.Fields[0].Label = u"TDfirma"_s;
    content.state.Fields[0].Capitalized = !content.state.Fields[0].Capitalized;
    content.state.NextPage.Pattern = u"Weiter »|Next"_s;
    content.state.PhoneTogglePattern = u"\"Show number\""_s;
    content.Author = u"Zoë"_s;
    return content;
}

} // namespace

// Load, save, load gives the same template; an unchanged template saves the
// same bytes; a changed one keeps the file's encoding and comments.
TEST(TemplateWriterTest, RoundTripsEveryRepositoryTemplate)
{
    const QStringList paths = repositoryTemplates();
    // At least eight templates must be found, so a wrong root that finds nothing cannot pass.
    ASSERT_GE(paths.size(), 8);
    QTemporaryDir dir;
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = readBytes(path);
        const LoadedTemplate loaded = LoadTemplate(path);
        const TemplateContent content = ContentOf(loaded);
        // Bytes must come back unchanged only for templates that load without errors; all of them
        // must still round-trip through their content.
        if (loaded.ok()) {
            EXPECT_EQ(TemplateFileBytes(bytes, content), bytes);
        }

        const QString fresh = dir.filePath(u"new.qxt"_s);
        // Removing the file makes each save write a new file, not update the previous template's.
        QFile::remove(fresh);
        ASSERT_EQ(SaveTemplate(fresh, content), std::nullopt);
        EXPECT_EQ(ContentOf(LoadTemplate(fresh)), content);

        // changed() edits field 0, which a template with no fields lacks.
        if (content.state.FieldCount == 0)
            continue;
        // The copy keeps the original bytes, so the save below updates existing text and must keep
        // its encoding and comment lines.
        const QString copy = dir.filePath(QFileInfo(path).fileName());
        writeBytes(copy, bytes);
        const TemplateContent edited = changed(content);
        ASSERT_EQ(SaveTemplate(copy, edited), std::nullopt);
        const QByteArray saved = readBytes(copy);
        EXPECT_EQ(ContentOf(LoadTemplate(copy)), edited);
        EXPECT_EQ(IniFile::encodingOf(saved), IniFile::encodingOf(bytes));
        EXPECT_EQ(comments(IniFile::decode(saved)), comments(IniFile::decode(bytes)));
    }
}

// What a save changes in a file, line by line.
TEST(TemplateWriterTest, ChangesOnlyTheLinesItMust)
{
    // The text has a lowercase section name, blanks around a key and value, a repeated key, a
    // blank line, comments and CR LF line ends, all of which a save must keep untouched.
    const QString original = u"; Cafes of the valley\r\n"
                             "[fields]\r\n"
                             "FieldCount=2\r\n"
                             "0=TDname\r\n"
                             "1 = TDphone  \r\n"
                             "1=ignored second occurrence\r\n"
                             "\r\n"
                             "[Formulas]\r\n"
                             "1={000}-{*}\r\n"
                             "; the end\r\n"_s;
    struct Case
    {
        const char *name;
        std::function<void(TemplateContent &)> change;
        QString expected;
    };
    // A changed value is replaced in place, keeping the key's spelling and blanks. The second "1="
    // line is never touched, since the reader ignores it, even when field 1 is removed. New keys
    // follow their section's last key, and sections the file lacks go at the end. A removed
    // field's keys go but an emptied [Formulas] header stays. Values the reader would trim or
    // unquote are written inside double quotes.
    const std::vector<Case> cases = {
        {"a value in place, its blanks and key kept",
         [](TemplateContent &c) { c.state.Fields[1].Label = u"TDtel"_s; },
         u"; Cafes of the valley\r\n[fields]\r\nFieldCount=2\r\n0=TDname\r\n1 = TDtel  \r\n"
         "1=ignored second occurrence\r\n\r\n[Formulas]\r\n1={000}-{*}\r\n; the end\r\n"_s},
        {"a new field: keys after the last key of their section, new sections at the end",
         [](TemplateContent &c) {
             FieldSpec spec;
             spec.Label = u"TDweb"_s;
             spec.HTTPs = true;
             c.state.Fields.append(spec);
             c.state.FieldCount = 3;
         },
         u"; Cafes of the valley\r\n[fields]\r\nFieldCount=3\r\n0=TDname\r\n1 = TDphone  \r\n"
         "1=ignored second occurrence\r\n2=TDweb\r\n\r\n[Formulas]\r\n1={000}-{*}\r\n; the end\r\n"
         "[HTTPs]\r\n2=1\r\n"_s},
        {"a removed field takes its keys along",
         [](TemplateContent &c) {
             c.state.Fields.removeLast();
             c.state.FieldCount = 1;
         },
         u"; Cafes of the valley\r\n[fields]\r\nFieldCount=1\r\n0=TDname\r\n"
         "1=ignored second occurrence\r\n\r\n[Formulas]\r\n; the end\r\n"_s},
        {"values the reader would change are quoted",
         [](TemplateContent &c) {
             c.state.Fields[0].Label = u" TDname"_s;
             c.state.Fields[1].Formula = u"'q'"_s;
         },
         u"; Cafes of the valley\r\n[fields]\r\nFieldCount=2\r\n0=\" TDname\"\r\n1 = TDphone  \r\n"
         "1=ignored second occurrence\r\n\r\n[Formulas]\r\n1=\"'q'\"\r\n; the end\r\n"_s},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.qxt"_s);
    writeBytes(path, original.toUtf8());
    const TemplateContent base = ContentOf(LoadTemplate(path));
    ASSERT_EQ(base.state.FieldCount, 2);
    // Unchanged content must give back the same text, byte for byte.
    EXPECT_EQ(UpdatedTemplateText(original, base), original);
    for (const Case &c : cases) {
        TemplateContent content = base;
        c.change(content);
        EXPECT_EQ(UpdatedTemplateText(original, content), c.expected) << c.name;
    }
}

TEST(TemplateWriterTest, NewFileLayout)
{
    TemplateContent content;
    content.state.Fields = {FieldSpec{}, FieldSpec{}};
    content.state.FieldCount = 2;
    content.state.Fields[0].Label = u"H3name"_s;
    content.state.Fields[0].Capitalized = true;
    content.state.Fields[1].Label = u"Pphone"_s;
    content.state.Fields[1].Formula = QString();
    content.state.Fields[1].Phones = true;
    content.state.NextPage.Pattern = u"Next"_s;
    content.state.NextPage.Type = u"nextpagebytext"_s;
    content.StartAddress = u"https://example.org/"_s;
    // Only set flags are written, and only for their own field. Field 0's default formula writes
    // no key, while field 1's empty formula writes "1=". The next-page rule writes just Pattern
    // and Type, leaving Delay and the tag name out.
    EXPECT_EQ(NewTemplateText(content),
              u"[Fields]\nFieldCount=2\n0=H3name\n1=Pphone\n[Formulas]\n1=\n[Phones]\n1=1\n[Capitalized]\n0=1\n"
              "[WebSource]\nURL=https://example.org/\n[NextPage]\nPattern=Next\nType=nextpagebytext\n"_s);
}

// A Windows-1252 file that must hold a character it has no place for becomes
// UTF-8 with a byte-order mark; UTF-16 keeps its byte order.
TEST(TemplateWriterTest, EncodingKeptOrWidened)
{
    QTemporaryDir dir;
    struct Case
    {
        QByteArray bytes;
        QString author;
        IniEncoding expected;
    };
    const QByteArray cp1252 = "[Fields]\r\nFieldCount=1\r\n0=Caf\xE9\r\n";
    const std::vector<Case> cases = {
        {cp1252, u"Zoë"_s, IniEncoding::Cp1252},
        {cp1252, u"→ Zoë"_s, IniEncoding::Utf8Bom},
        {*IniFile::encode(u"[Fields]\nFieldCount=1\n0=A\n"_s, IniEncoding::Utf16BE), u"→"_s, IniEncoding::Utf16BE},
        {"\xEF\xBB\xBF[Fields]\nFieldCount=1\n0=A\n", u"B"_s, IniEncoding::Utf8Bom},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(u"t.qxt"_s);
        writeBytes(path, c.bytes);
        TemplateContent content = ContentOf(LoadTemplate(path));
        content.Author = c.author;
        ASSERT_EQ(SaveTemplate(path, content), std::nullopt);
        // "Zoë" fits Windows-1252 and keeps it, "→" does not and widens the file to UTF-8 with a
        // byte-order mark, and UTF-16 big-endian holds any character.
        EXPECT_EQ(IniFile::encodingOf(readBytes(path)), c.expected) << c.author.toStdString();
        EXPECT_EQ(ContentOf(LoadTemplate(path)), content);
    }
}

// A value no file can hold is refused, and the file stays as it was.
TEST(TemplateWriterTest, RefusesWhatAFileCannotHold)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.qxt"_s);
    const QByteArray before = "[Fields]\nFieldCount=1\n0=A\n";
    writeBytes(path, before);
    TemplateContent content = ContentOf(LoadTemplate(path));
    // The three faults are a line break inside a value, a value one character past IniValueMax,
    // and a FieldCount that differs from the number of fields.
    const std::vector<std::function<void(TemplateContent &)>> faults = {
        [](TemplateContent &c) { c.state.Fields[0].Formula = u"a\nb"_s; },
        [](TemplateContent &c) { c.StartAddress = QString(IniValueMax + 1, u'x'); },
        [](TemplateContent &c) { c.state.FieldCount = 2; },
    };
    for (const auto &fault : faults) {
        TemplateContent bad = content;
        fault(bad);
        // Each fault must be caught three ways: TemplateWriteProblem reports it, NewTemplateText
        // throws, and SaveTemplate returns a message starting with the path while leaving the
        // file's bytes as they were.
        EXPECT_TRUE(TemplateWriteProblem(bad));
        EXPECT_THROW(NewTemplateText(bad), TemplateError);
        const auto failure = SaveTemplate(path, bad);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->startsWith(path)) << failure->toStdString();
        EXPECT_EQ(readBytes(path), before);
    }
}
