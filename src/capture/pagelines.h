#pragma once
// A page text read back as its lines, for what reasons about the lines rather
// than matching patterns over the text: the template proposer and the label
// picker read a page text by these rules alone.
//
// A page text (browser/pagetext.h) is the line "Key?" and then one line per
// element: its label (tag name, id and class run together) + ": " + its text.
// A link gives two lines: its markup under its label + "OH", then its text
// under its label + "IT" (a link whose text is too long gives the first
// alone). Lines end with CR LF; a line end of LF alone, as a text saved by an
// editor may have, reads the same. A line without a label (no ": " after at
// least one character) is no element's and is left out.
//
//   const PageText page = ParsePageText(engine.pageText());
//   for (const PageLine &line : page.lines) {
//       if (!line.isLinkMarkup())
//           show(line.tag(), line.idAndClass(), line.value);   // "TD", "name", "Jane Roe"
//   }
//
// A label runs tag, id and class together, so where its tag ends is read from
// the tag names HTML pages use ("H3m1n": H3 and m1n); a link's lines are told
// by the markup the first of them holds, so theirs is "A" whatever its id.

#include <QList>
#include <QString>
#include <QStringView>

namespace harvexa {

struct PageLine
{
    enum class Kind {
        Element, // an element's text
        LinkMarkup, // a link's markup: the label ends in "OH", the value is "<a ...>...</a>"
        LinkText, // the text of the link whose markup is the line before: the label ends in "IT"
    };

    QString label; // what stands before the first ": "
    QString value; // what follows it
    Kind kind = Kind::Element;

    // Either of a link's two lines.
    bool isLink() const { return kind != Kind::Element; }
    bool isLinkMarkup() const { return kind == Kind::LinkMarkup; }
    // The tag name the label starts with ("TD", "H3", "A"); when it starts
    // with none the program knows, the capitals, digits and hyphens it starts with.
    QString tag() const;
    // What follows the tag: the id and class, without a link's OH or IT.
    QString idAndClass() const;
    // The line as the page text holds it, without its line end.
    QString text() const;

    friend bool operator==(const PageLine &, const PageLine &) = default;
};

struct PageText
{
    bool keyLine = false; // it opens with the line "Key?"
    QList<PageLine> lines; // the labelled lines, in page order
};

PageText ParsePageText(QStringView text);

} // namespace harvexa
