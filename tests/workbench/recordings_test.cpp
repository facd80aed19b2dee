// What the proposer and the label picker answer on the fixture pages, word
// for word, as recorded in tests/fixtures/proposed: every layout of
// tests/fixtures/layouts (proposed from page 1 checked on page 2, and from
// page 1 alone; each value of page 1's first row picked as its field, and as
// the record label of a template without fields) and every page of
// tests/fixtures/propose. The other tests check that the answers work; these
// show at once any change in what they are, so that a change of the proposer
// or the picker is one meant.
//
// After a change meant to alter the answers, write the recordings anew
// (HARVEXA_WRITE_RECORDINGS=1 workbench_tests --gtest_filter='Recorded*') and
// read their diff.

#include "workbench/labelpicker.h"
#include "workbench/proposer.h"

#include "fixturetext.h"

#include "template/templateloader.h"
#include "template/templatewriter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace harvexa {
namespace {

using namespace Qt::StringLiterals;

QString fixtures(const QString &path)
{
    return QStringLiteral(HARVEXA_FIXTURES "/") + path;
}

// Compares `answers` with the recording `name`, or writes it when asked to.
void expectRecorded(const QString &name, const QString &answers)
{
    const QString path = fixtures(u"proposed/"_s + name);
    if (qEnvironmentVariableIsSet("HARVEXA_WRITE_RECORDINGS")) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(answers.toUtf8());
        return;
    }
    EXPECT_EQ(readText(path).toStdString(), answers.toStdString()) << path.toStdString();
}

QString described(const char *title, const Proposal &p)
{
    QString out = u"== %1\nrecords %2, record key %3, next page records %4, next page element %5 \"%6\"\n"_s.arg(
        QString::fromUtf8(title), QString::number(p.records), p.recordKey, QString::number(p.nextPageRecords),
        QString::number(p.nextPageElement), p.nextPageText);
    for (const ProposedField &f : p.fields)
        out += u"field \"%1\" under %2 in %3, e.g. \"%4\"\n"_s.arg(f.caption, f.lineKey, QString::number(f.found),
                                                                   f.example);
    out += u"-- template\n"_s;
    if (p.found()) {
        TemplateContent content;
        content.state = p.state;
        out += NewTemplateText(content);
    }
    out += u"-- explanation\n"_s + p.explanation + u'\n';
    return out;
}

QString described(int field, const QString &picked, const LabelProposal &p)
{
    QString flags;
    if (p.field.Emails)
        flags += u" Emails"_s;
    if (p.field.HTTPs)
        flags += u" HTTPs"_s;
    if (p.field.Phones)
        flags += u" Phones"_s;
    return u"field %1 \"%2\": label %3 finds \"%4\", in %5 of %6%7\n"_s.arg(
        QString::number(field), picked, p.field.Label, p.value, QString::number(p.hits.hits),
        QString::number(p.hits.records), flags);
}

TEST(Recorded, ProposalsAndPicksOnEachLayout)
{
    const QDir dir(fixtures(u"layouts"_s));
    const QStringList templates = dir.entryList({u"*.qxt"_s}, QDir::Files, QDir::Name);
    ASSERT_FALSE(templates.isEmpty());
    for (const QString &file : templates) {
        const QString name = file.chopped(4);
        SCOPED_TRACE(name.toStdString());
        const QString first = readText(dir.filePath(name + u"-1.txt"_s));
        const QString second = readText(dir.filePath(name + u"-2.txt"_s));
        QString answers = described("proposed with the next page", ProposeTemplate(first, {}, second))
                          + described("proposed from page 1 alone", ProposeTemplate(first));

        // The values of page 1's first row, picked as the hand-written template's fields.
        const LoadedTemplate hand = LoadTemplate(dir.filePath(file));
        ASSERT_TRUE(hand.ok());
        const QString rows = readText(dir.filePath(name + u"-1.rows"_s));
        const QStringList row = rows.left(rows.indexOf(u'\n')).split(u'\t');
        answers += u"== picked\n"_s;
        for (qsizetype f = 0; f < row.size(); ++f) {
            const QString picked = row[f].split(u"\",\""_s).front();
            if (!picked.isEmpty())
                answers += described(int(f), picked, ProposeLabel(first, hand.state, int(f), picked));
        }
        answers += u"== picked as the record label of a template without fields\n"_s;
        answers += described(0, row.front(), ProposeLabel(first, TemplateState{}, 0, row.front()));
        expectRecorded(name + u".txt"_s, answers);
    }
}

TEST(Recorded, ProposalsOnEachPage)
{
    const QDir dir(fixtures(u"propose"_s));
    const QStringList pages = dir.entryList({u"*.txt"_s}, QDir::Files, QDir::Name);
    ASSERT_FALSE(pages.isEmpty());
    QString answers;
    for (const QString &page : pages)
        answers += described(page.toUtf8().constData(), ProposeTemplate(readText(dir.filePath(page))));
    // The example site's first page checked on its second; a next page of
    // another layout.
    answers += described("example-page1.txt, with example-page2.txt",
                         ProposeTemplate(readText(dir.filePath(u"example-page1.txt"_s)), {},
                                         readText(dir.filePath(u"example-page2.txt"_s))));
    answers += described("heading-split-1.txt, with microdata-2.txt",
                         ProposeTemplate(readText(fixtures(u"layouts/heading-split-1.txt"_s)), {},
                                         readText(fixtures(u"layouts/microdata-2.txt"_s))));
    expectRecorded(u"pages.txt"_s, answers);
}

} // namespace
} // namespace harvexa
