// The [DetailPage] keys: what the loader reads and reports of them, and the
// writer's round trip of a template that has them.

#include "template/templateloader.h"
#include "template/templatewriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// A list page with two fields, so LinkField 0 and 1 name fields and 2 does not. The cases append
// their section after it, and the writer test checks that its comment line survives a save.
const QString ListPart = uR"(; the list page
[Fields]
FieldCount=2
0=H3name
1=AmoreOH
)"_s;

// Writes the text as UTF-8 to t.qxt inside dir. A failed open is recorded by EXPECT_TRUE, and the
// path is still returned.
QString written(const QTemporaryDir &dir, const QString &text)
{
    const QString path = dir.filePath(u"t.qxt"_s);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return path;
}

// Turns each diagnostic into "code section key" in report order. An empty key therefore leaves a
// trailing space, as in "detail-without-link DetailFields ".
QStringList codes(const LoadedTemplate &loaded)
{
    QStringList out;
    for (const TemplateDiagnostic &d : loaded.diagnostics)
        out.append(d.code + u' ' + d.section + u' ' + d.key);
    return out;
}

TEST(DetailPageKeys, TheLoaderReadsTheRuleAndTellsWhatIsWrong)
{
    struct Case
    {
        const char *name;
        QString section;
        int linkField;
        QString link;
        QStringList labels;
        QStringList diagnostics;
    };
    // The table shows these rules. A missing detail label reads as "--", up to FieldCount. Fields
    // beyond the count are dropped and reported. When both LinkField and Link are given, LinkField
    // is used and still reported. A pattern that fails to compile is reported under the section
    // and key where it was written.
    const Case cases[] = {
        {"no section: no detail pages", u""_s, -1, u""_s, {}, {}},
        {"a list field's value is the address",
         u"[DetailPage]\nLinkField=1\nFieldCount=2\n[DetailFields]\n0=Pmail\n1=Phours\n[DetailEmails]\n0=1\n"_s,
         1,
         u""_s,
         {u"Pmail"_s, u"Phours"_s},
         {}},
        {"a link chosen by its label, a missing label reads as \"--\"",
         u"[DetailPage]\nLink=AmoreOH\nLinkFormula={*}\nFieldCount=2\n[DetailFields]\n0=Pmail\n"_s,
         -1,
         u"AmoreOH"_s,
         {u"Pmail"_s, u"--"_s},
         {}},
        {"a link field that is no field",
         u"[DetailPage]\nLinkField=2\n"_s,
         -1,
         u""_s,
         {},
         {u"detail-link-field DetailPage LinkField"_s}},
        {"a detail field count that is no number",
         u"[DetailPage]\nLinkField=0\nFieldCount=many\n"_s,
         0,
         u""_s,
         {},
         {u"detail-field-count DetailPage FieldCount"_s}},
        {"detail fields without a count",
         u"[DetailPage]\nLinkField=0\n[DetailFields]\n0=Paddress\n1=Pmail\n"_s,
         0,
         u""_s,
         {},
         {u"detail-field-count DetailPage FieldCount"_s}},
        {"more detail fields than the count",
         u"[DetailPage]\nLinkField=0\nFieldCount=1\n[DetailFields]\n0=Paddress\n1=Pmail\n2=Phours\n"_s,
         0,
         u""_s,
         {u"Paddress"_s},
         {u"detail-field-count DetailPage FieldCount"_s}},
        {"detail fields without a [DetailPage] section",
         u"[DetailFields]\n0=Paddress\n"_s,
         -1,
         u""_s,
         {},
         {u"detail-without-link DetailFields "_s}},
        {"a link named twice: the field is used",
         u"[DetailPage]\nLinkField=0\nLink=AmoreOH\n"_s,
         0,
         u"AmoreOH"_s,
         {},
         {u"detail-link-field DetailPage LinkField"_s}},
        {"a section without a link",
         u"[DetailPage]\nFieldCount=1\n[DetailFields]\n0=Pmail\n"_s,
         -1,
         u""_s,
         {u"Pmail"_s},
         {u"detail-without-link DetailPage Link"_s}},
        {"patterns that do not compile, each where it is written",
         u"[DetailPage]\nLink=A(OH\nFieldCount=1\n[DetailFields]\n0=P(mail\n"_s,
         -1,
         u"A(OH"_s,
         {u"P(mail"_s},
         {u"pattern-error DetailPage Link"_s, u"pattern-error DetailFields 0"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // The first case adds an empty section, so only the list page loads and the rule stays at
        // its defaults.
        const LoadedTemplate loaded = LoadTemplate(written(dir, ListPart + c.section));
        const DetailPageRule &rule = loaded.state.Detail;
        EXPECT_EQ(rule.LinkField, c.linkField);
        EXPECT_EQ(rule.Link, c.link);
        QStringList labels;
        for (const FieldSpec &field : rule.Fields)
            labels.append(field.Label);
        EXPECT_EQ(labels, c.labels);
        // Diagnostics are compared as a whole list, so an extra, missing or reordered report fails
        // the case.
        EXPECT_EQ(codes(loaded), c.diagnostics);
    }
}

TEST(DetailPageKeys, TheWriterKeepsCommentsAndLoadsBackWhatItWrote)
{
    QTemporaryDir dir;
    const QString path = written(dir, ListPart
                                          + u"[DetailPage]\n; the entry's own page\nLinkField=1\nFieldCount=1\n"
                                            u"[DetailFields]\n0=Pmail\n"_s);
    // ContentOf gives the editable content of a load. The changes below switch from a field link
    // to a label link and add a field with a formula and capitals, so the save has to rewrite
    // existing keys and add new ones.
    TemplateContent content = ContentOf(LoadTemplate(path));
    FieldSpec hours;
    hours.Label = u"TDhours"_s;
    hours.Formula = u"{*} h"_s;
    hours.Capitalized = true;
    content.state.Detail.Fields.append(hours);
    content.state.Detail.LinkField = -1;
    content.state.Detail.Link = u"AmoreOH"_s;
    // SaveTemplate returns an empty optional when it succeeds.
    ASSERT_FALSE(SaveTemplate(path, content).has_value());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(u"; the entry's own page\n"_s));
    EXPECT_TRUE(text.contains(u"; the list page\n"_s));
    const LoadedTemplate back = LoadTemplate(path);
    EXPECT_TRUE(back.diagnostics.isEmpty());
    // A reload with no diagnostics that compares equal shows that every changed key was written in
    // a form the loader reads back.
    EXPECT_EQ(ContentOf(back), content);

    // Without the rule the section's keys go back to what gives none.
    content.state.Detail = DetailPageRule();
    ASSERT_FALSE(SaveTemplate(path, content).has_value());
    EXPECT_FALSE(LoadTemplate(path).state.Detail.enabled());
    EXPECT_TRUE(LoadTemplate(path).state.Detail.Fields.isEmpty());
}

TEST(DetailPageKeys, ANewTemplateWithoutDetailPagesHasNoSection)
{
    TemplateContent content;
    content.state.FieldCount = 1;
    content.state.Fields = {FieldSpec{u"H3name"_s}};
    EXPECT_FALSE(NewTemplateText(content).contains(u"Detail"_s));
    // Setting LinkField alone is enough for the section to be written, together with FieldCount=0.
    content.state.Detail.LinkField = 0;
    EXPECT_TRUE(NewTemplateText(content).contains(u"[DetailPage]\nLinkField=0\nFieldCount=0\n"_s));
}

} // namespace
