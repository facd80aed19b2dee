#pragma once
// What a capture decides from a page's elements, apart from the engine that
// reads them: which element the next-page rule clicks and which links the
// phone reveal clicks. The engine (browser/htmlengine.h) gives the elements as
// ElementInfo snapshots; the capture run and the template workbench's preview
// both decide on them here.

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace harvexa {

struct TemplateState;

// One element as it was when the snapshot was taken. Missing attributes and
// texts read as empty strings.
struct ElementInfo
{
    int index = -1; // position in the collection the snapshot came from
    QString tagName; // as the engine reports it: upper case for HTML elements
    QString id; // the id attribute
    QString className; // the class attribute
    QString title; // the title attribute
    QString innerText; // the rendered text
    QString outerHTML; // the element's markup as the engine writes it out
    QString href; // absolute address of a link; empty for other elements
    bool isLink = false; // the element belongs to the document's link collection

    friend bool operator==(const ElementInfo &, const ElementInfo &) = default;
};

// The longest inner text, in UTF-16 code units, that gives an element its
// line of the page text (browser/pagetext.h): a longer one gives none.
// Templates rely on it, since it keeps the containers of records out.
inline constexpr int PageTextLineMax = 254;

// An element whose own text (its text nodes, not its children's) the page
// text lacks because the element's inner text is longer than PageTextLineMax,
// so that no label can find that text. The engine reports them with the page
// text (HtmlEngine::readPage); scripts and styles aside, and text without a
// letter or digit.
struct LeftOutText
{
    QString label; // tag name + id + class, as its line would have begun
    QString text; // the start of its own text, white space collapsed, cut with "…"
    qsizetype offset = 0; // where in the page text its line would have stood

    friend bool operator==(const LeftOutText &, const LeftOutText &) = default;
};

// An anchor: tag name "A" in any letter case.
bool IsAnchor(const ElementInfo &element);

// The per-element test of the next-page search, on a snapshot of the element.
bool ElementMatchesPattern(const QString &alternative, const ElementInfo &element, const QString &type);

// The bottom-most element of the snapshot that the template's next-page rule
// matches, and the alternative that matched; null when none does.
const ElementInfo *FindNextPageElement(const std::vector<ElementInfo> &elements, const TemplateState &state,
                                       QString *matched = nullptr);
// The tag names the next-page search reads besides anchors.
QStringList NextPageCandidateTags(const TemplateState &state);

// A link the phone reveal clicks, and the toggle item its text equals.
struct RevealClick
{
    int link = -1; // position in the link snapshot
    QString item;
    int itemIndex = -1; // the item's position in the toggle list
};

// The links of the snapshot whose text equals an item of the template's
// phone-toggle list, in the order the reveal clicks them: link by link, a
// link once per matching item, in list order. A capture clicks these while
// no click has changed the page; after one, it reads each later link's text
// afresh for every item and asks RevealMatches.
QList<RevealClick> RevealClicks(const std::vector<ElementInfo> &links, const TemplateState &state);
// Whether the reveal clicks a link with text `linkText` for toggle item
// `item`: the whole text equals it, letter case counting.
bool RevealMatches(const QString &linkText, const QString &item);

} // namespace harvexa
