/*
 * Checks ParsePageText, which splits a page text into a keyLine flag and a list of PageLine
 * values, each with a label, a value, a kind, and the tag() and idAndClass() parts taken from the
 * label. The first test runs hand-written texts through it and compares each line as one string
 * built by describe, so a failure shows all five parts at once. The second test reads every
 * fixture text from two folders and writes the parsed lines back out, requiring the very same
 * text. It also checks the order and kind of link lines.
 */
#include "capture/pagelines.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace harvexa {
namespace {

using namespace Qt::StringLiterals;
using Kind = PageLine::Kind;

// A line as the test expects it: label, value, kind, tag and id-and-class.
struct Expected
{
    QString label;
    QString value;
    Kind kind = Kind::Element;
    QString tag;
    QString idAndClass;
};

// Joins the five parts with " | " and prints the kind as its integer, so one string comparison
// covers a whole line and gtest can print both sides when they differ.
std::string describe(const Expected &line)
{
    return u"%1 | %2 | kind %3 | %4 | %5"_s
        .arg(line.label, line.value, QString::number(int(line.kind)), line.tag, line.idAndClass)
        .toStdString();
}

TEST(PageLines, ReadsEachLineOfAPageText)
{
    // Each case gives a text, whether its first line is the Key? line, and the lines expected in
    // order. The cases show that a Key? line later in the text is not taken, and that a line
    // without a label followed by ": " gives no PageLine.
    const struct
    {
        const char *name;
        QString text;
        bool keyLine;
        std::vector<Expected> lines;
    } cases[] = {
        {"a card as the engine reads it",
         u"Key?\r\nARTICLEm1c: Acme··Phone 1\r\nH3m1n: Acme\r\nAOH: <a href=\"mailto:o@acme.test\">o@acme.test</a>\r\n"
         u"AIT: o@acme.test\r\n"_s,
         true,
         {{u"ARTICLEm1c"_s, u"Acme··Phone 1"_s, Kind::Element, u"ARTICLE"_s, u"m1c"_s},
          {u"H3m1n"_s, u"Acme"_s, Kind::Element, u"H3"_s, u"m1n"_s},
          {u"AOH"_s, u"<a href=\"mailto:o@acme.test\">o@acme.test</a>"_s, Kind::LinkMarkup, u"A"_s, QString()},
          {u"AIT"_s, u"o@acme.test"_s, Kind::LinkText, u"A"_s, QString()}}},
        {"line ends of LF alone read the same",
         u"Key?\nTDrow7odd: x\nAnextOH: <a id=\"next\">Next</a>\nAnextIT: Next"_s,
         true,
         {{u"TDrow7odd"_s, u"x"_s, Kind::Element, u"TD"_s, u"row7odd"_s},
          {u"AnextOH"_s, u"<a id=\"next\">Next</a>"_s, Kind::LinkMarkup, u"A"_s, u"next"_s},
          {u"AnextIT"_s, u"Next"_s, Kind::LinkText, u"A"_s, u"next"_s}}},
        {"a text without the Key? line",
         u"P: first\r\nKey?\r\nP: second\r\n"_s,
         false,
         {{u"P"_s, u"first"_s, Kind::Element, u"P"_s, QString()},
          {u"P"_s, u"second"_s, Kind::Element, u"P"_s, QString()}}},
        {"lines without a label are no element's",
         u"Key?\r\n\r\nno label\r\n: no tag\r\nB:no blank\r\nB: ok\r\n"_s,
         true,
         {{u"B"_s, u"ok"_s, Kind::Element, u"B"_s, QString()}}},
        {"the label ends at the first colon and blank",
         u"Key?\r\nTD: Phone: 555 1234\r\nSPAN: \r\n"_s,
         true,
         {{u"TD"_s, u"Phone: 555 1234"_s, Kind::Element, u"TD"_s, QString()},
          {u"SPAN"_s, QString(), Kind::Element, u"SPAN"_s, QString()}}},
        {"a CR that ends no line stays in its value",
         u"Key?\r\nPRE: a\rb\r\n"_s,
         true,
         {{u"PRE"_s, u"a\rb"_s, Kind::Element, u"PRE"_s, QString()}}},
        // A link whose text is too long gives its markup alone; the line
        // after it is another element's, even under a label ending in IT.
        {"a link's markup without its text",
         u"Key?\r\nAOH: <a href=\"#\">long</a>\r\nDIVIT: after\r\nAbOH: <a class=\"b\">x</a>\r\nAcIT: x\r\n"_s,
         true,
         {{u"AOH"_s, u"<a href=\"#\">long</a>"_s, Kind::LinkMarkup, u"A"_s, QString()},
          {u"DIVIT"_s, u"after"_s, Kind::Element, u"DIV"_s, u"IT"_s},
          {u"AbOH"_s, u"<a class=\"b\">x</a>"_s, Kind::LinkMarkup, u"A"_s, u"b"_s},
          {u"AcIT"_s, u"x"_s, Kind::Element, u"A"_s, u"cIT"_s}}},
        // An anchor is told by its markup, so an id that starts like a tag
        // name stays the anchor's; an element of that tag is no link.
        {"an anchor whose id starts like a tag name",
         u"Key?\r\nABBROH: <a id=\"BBR\" href=\"#\">x</a>\r\nABBRIT: x\r\nABBRinfoOH: <abbr> is a tag\r\n"
         u"aOH: <a href=\"#\">svg</a>\r\n"_s,
         true,
         {{u"ABBROH"_s, u"<a id=\"BBR\" href=\"#\">x</a>"_s, Kind::LinkMarkup, u"A"_s, u"BBR"_s},
          {u"ABBRIT"_s, u"x"_s, Kind::LinkText, u"A"_s, u"BBR"_s},
          {u"ABBRinfoOH"_s, u"<abbr> is a tag"_s, Kind::Element, u"ABBR"_s, u"infoOH"_s},
          {u"aOH"_s, u"<a href=\"#\">svg</a>"_s, Kind::LinkMarkup, u"a"_s, QString()}}},
        {"a tag the program does not know",
         u"Key?\r\nMY-CARD7x: a\r\nx-card: b\r\n"_s,
         true,
         {{u"MY-CARD7x"_s, u"a"_s, Kind::Element, u"MY-CARD7"_s, u"x"_s},
          {u"x-card"_s, u"b"_s, Kind::Element, QString(), u"x-card"_s}}},
        {"an empty text", QString(), false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PageText page = ParsePageText(c.text);
        EXPECT_EQ(page.keyLine, c.keyLine);
        // Asserted first, so the loop below never indexes past page.lines; the vector's size is
        // cast because QList counts in signed qsizetype.
        ASSERT_EQ(page.lines.size(), qsizetype(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const PageLine &line = page.lines[qsizetype(i)];
            EXPECT_EQ(describe({line.label, line.value, line.kind, line.tag(), line.idAndClass()}),
                      describe(c.lines[i]))
                << "line " << i;
        }
    }
}

// Every page text among the fixtures, as the program read it from its page:
// read as lines and written out again it is the same text, each link's text
// line follows its markup line, and a markup line stands for each link.
TEST(PageLines, ReadsEveryFixturePageTextWhole)
{
    // Both fixture folders under HARVEXA_FIXTURES are read, and each .txt in them is a page text
    // as the program read it.
    for (const char *folder : {"layouts", "propose"}) {
        const QDir dir(QStringLiteral(HARVEXA_FIXTURES "/") + QLatin1String(folder));
        const QStringList texts = dir.entryList({u"*.txt"_s}, QDir::Files);
        // An empty folder fails here; otherwise a wrong path would let the test pass without
        // checking anything.
        ASSERT_FALSE(texts.isEmpty()) << folder;
        for (const QString &name : texts) {
            SCOPED_TRACE(name.toStdString());
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            const PageText page = ParsePageText(text);
            EXPECT_TRUE(page.keyLine);
            // The Key? line is not among page.lines, so it is put back by hand. Each line is then
            // written as text() plus CR LF, so the comparison below also requires every fixture
            // line to end in CR LF.
            QString again = u"Key?\r\n"_s;
            for (qsizetype i = 0; i < page.lines.size(); ++i) {
                const PageLine &line = page.lines[i];
                again += line.text() + u"\r\n"_s;
                if (line.kind == Kind::LinkText) {
                    // A LinkText line must come right after the markup line of its link.
                    EXPECT_TRUE(page.lines[i - 1].isLinkMarkup()) << line.label.toStdString();
                }
                // A line labelled ...OH whose value opens an <a tag is an anchor's markup, so it
                // must not be read as an ordinary element.
                if (line.label.endsWith(u"OH"_s) && line.value.startsWith(u"<a "_s)) {
                    EXPECT_TRUE(line.isLinkMarkup()) << line.label.toStdString();
                }
            }
            EXPECT_EQ(again, text);
        }
    }
}

} // namespace
} // namespace harvexa
