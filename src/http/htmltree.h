#pragma once
// A page's document tree without a browser: the bytes a server sent, decoded
// as a browser decodes them, parsed by an HTML5 parser (Gumbo) into a flat
// list of nodes in document order. The HTTP engine reads its page text,
// elements and links from it (http/statictext.h).
//
//   HtmlTree tree = HtmlTree::parse(bytes, "text/html; charset=utf-8");
//   for (int i : tree.elements()) ...   // as getElementsByTagName("*")
//
// Decoding follows the HTML standard's order: a byte-order mark, then the
// charset of the Content-Type header, then a <meta> charset among the first
// 1024 bytes, else windows-1252. What the browser might decode otherwise (a
// page that declares nothing but holds bytes above ASCII, which Chromium may
// guess at, or escape bytes it may take for ISO-2022-JP; a label outside
// the Encoding Standard's, which it ignores; a multi-byte legacy encoding,
// whose tables differ between converters; bytes a Windows code page leaves
// undefined) is noted in decodingDoubt().

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace harvexa {

struct HtmlNode
{
    enum class Kind { Element, Text, Comment };
    enum class Space { Html, Svg, MathMl };

    Kind kind = Kind::Element;
    Space space = Space::Html;
    int parent = -1;
    int firstChild = -1;
    int nextSibling = -1;
    // The index past this node's last descendant: its subtree is [index, end).
    int end = 0;
    // Elements: the local name as the DOM has it (lower case for HTML).
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    // Text and comments: their data.
    QString data;
    // Inside a <template>: in its contents, not in the document.
    bool inTemplate = false;

    bool isElement() const { return kind == Kind::Element; }
    bool isHtml(QStringView local) const { return kind == Kind::Element && space == Space::Html && name == local; }
    // The attribute's value, or a null string when it is absent.
    QString attribute(QStringView attributeName) const;
    bool hasAttribute(QStringView attributeName) const;
};

class HtmlTree
{
public:
    // `contentType` is the HTTP Content-Type header (empty for a local file).
    static HtmlTree parse(const QByteArray &bytes, const QByteArray &contentType = QByteArray());
    // Markup that is already text (HtmlEngine::setHtml).
    static HtmlTree parseText(const QString &html);

    const std::vector<HtmlNode> &nodes() const { return m_nodes; }
    const HtmlNode &node(int index) const { return m_nodes[std::size_t(index)]; }
    // The document's elements in document order, head included, template
    // contents left out: what getElementsByTagName("*") gives.
    const std::vector<int> &elements() const { return m_elements; }
    // The body element (or the frameset standing for it); -1 without one.
    int body() const { return m_body; }
    // The <base href> of the document, or an empty string.
    QString baseHref() const;

    // The encoding the bytes were decoded with ("UTF-8", "windows-1252", ...).
    QString encoding() const { return m_encoding; }
    // Why the browser might have decoded the bytes otherwise; empty when it
    // decodes them alike.
    QString decodingDoubt() const { return m_decodingDoubt; }
    // Why the browser's parser might build another tree from the page (a
    // doctype that asks for quirks mode, elements of an older standard);
    // empty when it builds the same.
    QString parserDoubt() const { return m_parserDoubt; }
    // The deepest nesting of elements (html is 1).
    int depth() const { return m_depth; }

    // The DOM's textContent of node `index`.
    QString textContent(int index) const;
    // Its outerHTML as Chromium serialises it; an empty string once it grows
    // past `limit` characters (0: no limit).
    QString outerHtml(int index, qsizetype limit = 0) const;

private:
    void build(const QByteArray &utf8);
    void findParserDoubt(const QByteArray &utf8, bool doctypeQuirks);

    std::vector<HtmlNode> m_nodes;
    std::vector<int> m_elements;
    int m_body = -1;
    int m_depth = 0;
    QString m_encoding;
    QString m_decodingDoubt;
    QString m_parserDoubt;
};

// The text of `bytes` by the standard's sniffing order (see above); sets
// `encoding` to the name used and `doubt` to why a browser might differ.
QString DecodeHtmlBytes(const QByteArray &bytes, const QByteArray &contentType, QString *encoding, QString *doubt);

} // namespace harvexa
