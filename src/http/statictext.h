#pragma once
// What the browser would read from a page, worked out from its document tree
// alone, without layout and without running its scripts: the page text (the
// same lines HtmlEngine::readPage gives), the elements and links the
// next-page search and the phone reveal look at, and whether the page is
// eligible, that is whether that text is sure to be the browser's.
//
//   StaticPage page(HtmlTree::parse(bytes, contentType), url);
//   if (page.ineligibility().isEmpty()) text = page.read(false).text;
//
// The inner texts follow how Chromium builds innerText, with the boxes the
// default style sheet gives each element: children's texts in order, white
// space collapsed within each run of inline content, line breaks around
// blocks (two around paragraphs) merged and dropped at either end, a tab
// after each table cell but a row's last, a line feed after each row but a
// table's last and for <br>; an element that is not rendered gives its
// textContent. Whatever else could change that text (scripts, author styles
// that change boxes or texts, frames of the same site, ...) makes the page
// ineligible, with the rule named (see ineligibility()).

#include "browser/htmlengine.h"
#include "http/htmltree.h"

#include <QStringList>
#include <QUrl>

#include <vector>

namespace harvexa {

class StaticPage
{
public:
    // `styleSheets`: the texts of the style sheets the page links, when the
    // caller fetched them; a page that links one not given is ineligible.
    StaticPage(HtmlTree tree, const QUrl &url, const QStringList &styleSheets = {}, bool allStyleSheets = false);

    const HtmlTree &tree() const { return m_tree; }
    const QUrl &url() const { return m_url; }

    // Why the page text may differ from the browser's, one sentence per rule
    // the page meets ("a script runs on the page"); empty when the page is
    // eligible.
    const QStringList &ineligibility() const { return m_ineligible; }

    // The page text and, with `report`, the texts it leaves out for their
    // length. Throws EngineError when the document has no body.
    PageRead read(bool report) const;
    // As HtmlEngine::readElements and readLinks.
    std::vector<ElementInfo> elements(const QStringList &tagNames = {}) const;
    std::vector<ElementInfo> links() const;
    // The node of element `index` (getElementsByTagName order), of link `index`.
    int elementNode(int index) const;
    int linkNode(int index) const;
    // innerText of element node `node`, whole.
    QString innerText(int node) const;
    // The absolute address a link's href names, as the browser gives it.
    QString href(int node) const;

    // The style sheet links the page has (<link rel=stylesheet href>), resolved.
    static QList<QUrl> styleSheetLinks(const HtmlTree &tree, const QUrl &url);

    enum class Box : quint8 {
        None, // display: none, or inside an element whose children are not rendered
        Inline,
        Block, // block-level: a line break before and after
        Table,
        RowGroup,
        Row,
        Cell,
        Caption,
        InlineBlock, // its own run of lines, inline among its parent's
        Replaced, // an image, a control: no text of its own shown, children not rendered
        Break, // <br>
    };

private:
    void assignBoxes();
    void collapseWhiteSpace();
    void checkEligibility(const QStringList &styleSheets, bool allStyleSheets);
    void refuse(const QString &reason);
    QString label(int node) const;
    ElementInfo info(int elementIndex, int node) const;

    HtmlTree m_tree;
    QUrl m_url;
    QUrl m_base;
    std::vector<Box> m_box; // per node
    std::vector<QString> m_rendered; // per text node: its text after white space processing
    std::vector<bool> m_rowBreaks; // per row: it ends in a line feed
    std::vector<int> m_links; // nodes of the link collection
    QStringList m_ineligible;
    bool m_eastAsianBreak = false;
};

} // namespace harvexa
