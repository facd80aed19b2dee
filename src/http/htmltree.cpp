#include "http/htmltree.h"

#include <QStringDecoder>

#include <gumbo.h>

#include <array>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// --- decoding ---------------------------------------------------------------

enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be, Windows1252, Other };

struct Label
{
    Encoding encoding = Encoding::Unknown;
    QByteArray name; // for Other: the name the converter knows it by
};

// The labels of the Encoding Standard that pages use; the rest go to the
// converter under their own name.
Label encodingOfLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    static const char *const utf8[]
        = {"unicode-1-1-utf-8", "utf-8", "utf8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
    static const char *const windows1252[]
        = {"ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
           "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
           "us-ascii",       "windows-1252", "x-cp1252"};
    static const char *const utf16le[]
        = {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"};
    static const char *const utf16be[] = {"unicodefffe", "utf-16be"};
    for (const char *l : utf8)
        if (label == l)
            return {Encoding::Utf8, "UTF-8"};
    for (const char *l : windows1252)
        if (label == l)
            return {Encoding::Windows1252, "windows-1252"};
    for (const char *l : utf16le)
        if (label == l)
            return {Encoding::Utf16Le, "UTF-16LE"};
    for (const char *l : utf16be)
        if (label == l)
            return {Encoding::Utf16Be, "UTF-16BE"};
    if (label.isEmpty() || !QStringDecoder(label.constData()).isValid())
        return {};
    return {Encoding::Other, label};
}

// Legacy encodings of more than one byte a character: converters disagree on
// their tables and on what they make of bytes they do not know.
bool isMultiByteLegacy(const QByteArray &name)
{
    static const char *const names[]
        = {"shift_jis", "sjis",           "ms_kanji",    "windows-31j", "csshiftjis", "euc-jp",  "iso-2022-jp",
           "euc-kr",    "ks_c_5601-1987", "windows-949", "gbk",         "gb2312",     "gb18030", "x-gbk",
           "chinese",   "big5",           "big5-hkscs",  "cn-big5",     "x-x-big5"};
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

QByteArray charsetParameter(const QByteArray &contentType)
{
    const qsizetype at = contentType.toLower().indexOf("charset");
    if (at < 0)
        return {};
    qsizetype i = at + 7;
    while (i < contentType.size() && (contentType[i] == ' ' || contentType[i] == '\t'))
        ++i;
    if (i >= contentType.size() || contentType[i] != '=')
        return {};
    ++i;
    while (i < contentType.size() && (contentType[i] == ' ' || contentType[i] == '\t'))
        ++i;
    if (i < contentType.size() && (contentType[i] == '"' || contentType[i] == '\'')) {
        const char quote = contentType[i];
        const qsizetype close = contentType.indexOf(quote, i + 1);
        return close < 0 ? QByteArray() : contentType.mid(i + 1, close - i - 1);
    }
    qsizetype e = i;
    while (e < contentType.size() && contentType[e] != ';' && contentType[e] != ' ' && contentType[e] != '\t')
        ++e;
    return contentType.mid(i, e - i);
}

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The prescan of the standard, shortened: <meta charset> and <meta
// http-equiv="content-type" content="...charset=..."> among the first 1024
// bytes, comments skipped.
QByteArray metaCharset(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(1024);
    const QByteArray lower = head.toLower();
    qsizetype i = 0;
    while (i < lower.size()) {
        if (lower.mid(i, 4) == "<!--") {
            const qsizetype close = lower.indexOf("-->", i + 2);
            if (close < 0)
                return {};
            i = close + 3;
            continue;
        }
        if (lower.mid(i, 5) == "<meta" && i + 5 < lower.size() && (isSpaceByte(lower[i + 5]) || lower[i + 5] == '/')) {
            qsizetype j = i + 5;
            QByteArray charset;
            QByteArray content;
            bool httpEquiv = false;
            while (j < lower.size() && lower[j] != '>') {
                while (j < lower.size() && (isSpaceByte(lower[j]) || lower[j] == '/'))
                    ++j;
                const qsizetype nameStart = j;
                while (j < lower.size() && !isSpaceByte(lower[j]) && lower[j] != '=' && lower[j] != '>')
                    ++j;
                const QByteArray name = lower.mid(nameStart, j - nameStart);
                while (j < lower.size() && isSpaceByte(lower[j]))
                    ++j;
                QByteArray value;
                if (j < lower.size() && lower[j] == '=') {
                    ++j;
                    while (j < lower.size() && isSpaceByte(lower[j]))
                        ++j;
                    if (j < lower.size() && (lower[j] == '"' || lower[j] == '\'')) {
                        const char quote = lower[j];
                        const qsizetype close = lower.indexOf(quote, j + 1);
                        if (close < 0)
                            return {};
                        value = head.mid(j + 1, close - j - 1);
                        j = close + 1;
                    } else {
                        const qsizetype start = j;
                        while (j < lower.size() && !isSpaceByte(lower[j]) && lower[j] != '>')
                            ++j;
                        value = head.mid(start, j - start);
                    }
                }
                if (name == "charset" && charset.isEmpty())
                    charset = value;
                else if (name == "http-equiv")
                    httpEquiv = value.trimmed().toLower() == "content-type";
                else if (name == "content" && content.isEmpty())
                    content = value;
                if (name.isEmpty() && j < lower.size() && lower[j] != '>')
                    ++j;
            }
            if (!charset.isEmpty())
                return charset;
            if (httpEquiv && !content.isEmpty()) {
                if (const QByteArray fromContent = charsetParameter(content); !fromContent.isEmpty())
                    return fromContent;
            }
            i = j;
            continue;
        }
        ++i;
    }
    return {};
}

// windows-1252 as the Encoding Standard has it: the five bytes the code page
// leaves undefined stay the C1 control characters of the same number.
QString decodeWindows1252(const QByteArray &bytes)
{
    static constexpr std::array<char16_t, 32> high
        = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
           0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *d++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return out;
}

bool hasHighBytes(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// --- the tree ---------------------------------------------------------------

bool isVoid(const HtmlNode &n)
{
    if (n.space != HtmlNode::Space::Html)
        return false;
    static const QStringView names[]
        = {u"area", u"base",  u"basefont", u"bgsound", u"br",   u"col",   u"embed",  u"frame", u"hr",
           u"img",  u"input", u"keygen",   u"link",    u"meta", u"param", u"source", u"track", u"wbr"};
    for (QStringView v : names)
        if (n.name == v)
            return true;
    return false;
}

// Whose text the serialiser writes as it is.
bool holdsRawText(const HtmlNode &n)
{
    if (n.space != HtmlNode::Space::Html)
        return false;
    static const QStringView names[]
        = {u"style", u"script", u"xmp", u"iframe", u"noembed", u"noframes", u"plaintext", u"noscript"};
    for (QStringView v : names)
        if (n.name == v)
            return true;
    return false;
}

void escapeInto(QString &out, QStringView text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case 0x00A0:
            out += u"&nbsp;"_s;
            break;
        case u'"':
            if (attribute)
                out += u"&quot;"_s;
            else
                out += c;
            break;
        case u'<':
            if (!attribute)
                out += u"&lt;"_s;
            else
                out += c;
            break;
        case u'>':
            if (!attribute)
                out += u"&gt;"_s;
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

QString elementName(const GumboElement &e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
            GumboStringPiece piece = e.original_tag;
            gumbo_tag_from_original_text(&piece);
            if (piece.data) {
                if (const char *fixed = gumbo_normalize_svg_tagname(&piece))
                    return QString::fromLatin1(fixed);
            }
        }
        return QString::fromLatin1(gumbo_normalized_tagname(e.tag));
    }
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    if (!piece.data)
        return u"unknown"_s;
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
        if (const char *fixed = gumbo_normalize_svg_tagname(&piece))
            return QString::fromLatin1(fixed);
    }
    // The tokenizer lowers ASCII letters only.
    QByteArray name(piece.data, qsizetype(piece.length));
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return QString::fromUtf8(name);
}

HtmlNode::Space spaceOf(GumboNamespaceEnum ns)
{
    switch (ns) {
    case GUMBO_NAMESPACE_SVG:
        return HtmlNode::Space::Svg;
    case GUMBO_NAMESPACE_MATHML:
        return HtmlNode::Space::MathMl;
    default:
        return HtmlNode::Space::Html;
    }
}

} // namespace

QString HtmlNode::attribute(QStringView attributeName) const
{
    for (const auto &[name, value] : attributes) {
        if (name == attributeName)
            return value.isNull() ? u""_s : value;
    }
    return {};
}

bool HtmlNode::hasAttribute(QStringView attributeName) const
{
    for (const auto &a : attributes) {
        if (a.first == attributeName)
            return true;
    }
    return false;
}

QString DecodeHtmlBytes(const QByteArray &bytes, const QByteArray &contentType, QString *encoding, QString *doubt)
{
    Label label;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        label = {Encoding::Utf8, "UTF-8"};
        skip = 3;
    } else if (bytes.startsWith("\xFE\xFF")) {
        label = {Encoding::Utf16Be, "UTF-16BE"};
        skip = 2;
    } else if (bytes.startsWith("\xFF\xFE")) {
        label = {Encoding::Utf16Le, "UTF-16LE"};
        skip = 2;
    }
    if (label.encoding == Encoding::Unknown)
        label = encodingOfLabel(charsetParameter(contentType));
    if (label.encoding == Encoding::Unknown) {
        label = encodingOfLabel(metaCharset(bytes));
        // A page that names UTF-16 in its own bytes is not UTF-16 (it could
        // not be read so far); the standard takes UTF-8 then.
        if (label.encoding == Encoding::Utf16Le || label.encoding == Encoding::Utf16Be)
            label = {Encoding::Utf8, "UTF-8"};
    }
    if (label.encoding == Encoding::Unknown) {
        label = {Encoding::Windows1252, "windows-1252"};
        if (doubt && hasHighBytes(bytes))
            *doubt = u"the page names no character encoding and holds bytes above ASCII, which the browser may "
                     "decode by a guess"_s;
    }
    if (encoding)
        *encoding = QString::fromLatin1(label.name);
    const QByteArray body = bytes.mid(skip);
    switch (label.encoding) {
    case Encoding::Utf8:
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)(body);
    case Encoding::Utf16Le:
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless)(body);
    case Encoding::Utf16Be:
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless)(body);
    case Encoding::Windows1252:
    case Encoding::Unknown:
        return decodeWindows1252(body);
    case Encoding::Other:
        break;
    }
    if (doubt && isMultiByteLegacy(label.name))
        *doubt = u"the page's encoding %1 has tables that differ between converters"_s.arg(
            QString::fromLatin1(label.name));
    QString text = QStringDecoder(label.name.constData(), QStringDecoder::Flag::Stateless)(body);
    if (doubt && doubt->isEmpty()
        && (text.contains(QChar(0xFFFD)) || (text.contains(QChar(0x1A)) && !body.contains('\x1A'))))
        *doubt = u"the page holds bytes that its encoding %1 does not define"_s.arg(QString::fromLatin1(label.name));
    return text;
}

HtmlTree HtmlTree::parse(const QByteArray &bytes, const QByteArray &contentType)
{
    HtmlTree tree;
    const QString text = DecodeHtmlBytes(bytes, contentType, &tree.m_encoding, &tree.m_decodingDoubt);
    tree.build(text.toUtf8());
    return tree;
}

HtmlTree HtmlTree::parseText(const QString &html)
{
    HtmlTree tree;
    tree.m_encoding = u"UTF-16"_s;
    tree.build(html.toUtf8());
    return tree;
}

void HtmlTree::build(const QByteArray &utf8)
{
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), std::size_t(utf8.size()));
    struct Frame
    {
        const GumboNode *node;
        int parent;
        int depth;
        bool inTemplate;
    };
    // Depth first by hand: a page may nest far deeper than a stack holds.
    std::vector<Frame> stack;
    const GumboVector &top = output->document->v.document.children;
    for (unsigned int i = top.length; i > 0; --i)
        stack.push_back({static_cast<const GumboNode *>(top.data[i - 1]), -1, 1, false});
    std::vector<int> lastChild;
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const GumboNode *g = f.node;
        HtmlNode n;
        n.parent = f.parent;
        n.inTemplate = f.inTemplate;
        const GumboVector *children = nullptr;
        switch (g->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &e = g->v.element;
            n.kind = HtmlNode::Kind::Element;
            n.space = spaceOf(e.tag_namespace);
            n.name = elementName(e);
            n.attributes.reserve(e.attributes.length);
            for (unsigned int a = 0; a < e.attributes.length; ++a) {
                const auto *attr = static_cast<const GumboAttribute *>(e.attributes.data[a]);
                n.attributes.emplace_back(QString::fromUtf8(attr->name), QString::fromUtf8(attr->value));
            }
            children = &e.children;
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            n.kind = HtmlNode::Kind::Text;
            n.data = QString::fromUtf8(g->v.text.text);
            break;
        case GUMBO_NODE_COMMENT:
            n.kind = HtmlNode::Kind::Comment;
            n.data = QString::fromUtf8(g->v.text.text);
            break;
        case GUMBO_NODE_DOCUMENT:
            continue;
        }
        const int index = int(m_nodes.size());
        if (f.parent >= 0) {
            HtmlNode &parent = m_nodes[std::size_t(f.parent)];
            if (parent.firstChild < 0)
                parent.firstChild = index;
            else
                m_nodes[std::size_t(lastChild[std::size_t(f.parent)])].nextSibling = index;
            lastChild[std::size_t(f.parent)] = index;
        }
        if (n.kind == HtmlNode::Kind::Element) {
            m_depth = std::max(m_depth, f.depth);
            if (!n.inTemplate)
                m_elements.push_back(index);
            if (m_body < 0 && !n.inTemplate && n.space == HtmlNode::Space::Html
                && (n.name == u"body" || n.name == u"frameset") && f.depth == 2)
                m_body = index;
        }
        m_nodes.push_back(std::move(n));
        lastChild.push_back(-1);
        if (children) {
            const bool contents = f.inTemplate || g->type == GUMBO_NODE_TEMPLATE;
            for (unsigned int c = children->length; c > 0; --c)
                stack.push_back({static_cast<const GumboNode *>(children->data[c - 1]), index, f.depth + 1, contents});
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    // Subtree ends, from the last node back: a node's subtree ends where its
    // last descendant's does.
    for (std::size_t i = m_nodes.size(); i > 0; --i) {
        HtmlNode &n = m_nodes[i - 1];
        if (n.end == 0)
            n.end = int(i);
        if (n.parent >= 0) {
            HtmlNode &parent = m_nodes[std::size_t(n.parent)];
            parent.end = std::max(parent.end, n.end);
        }
    }
}

QString HtmlTree::baseHref() const
{
    for (int i : m_elements) {
        const HtmlNode &n = node(i);
        if (n.isHtml(u"base") && n.hasAttribute(u"href"))
            return n.attribute(u"href");
    }
    return {};
}

QString HtmlTree::textContent(int index) const
{
    const HtmlNode &n = node(index);
    if (n.kind != HtmlNode::Kind::Element)
        return n.data;
    QString out;
    for (int i = index + 1; i < n.end; ++i) {
        const HtmlNode &d = node(i);
        if (d.kind == HtmlNode::Kind::Text && d.inTemplate == n.inTemplate)
            out += d.data;
    }
    return out;
}

QString HtmlTree::outerHtml(int index, qsizetype limit) const
{
    QString out;
    // Open tags are written going down; each end tag when the walk leaves
    // the element's subtree.
    std::vector<int> open;
    const int end = node(index).end;
    const auto close = [&](int upTo) {
        while (!open.empty() && node(open.back()).end <= upTo) {
            out += u"</"_s + node(open.back()).name + u'>';
            open.pop_back();
        }
    };
    for (int i = index; i < end; ++i) {
        close(i);
        if (limit > 0 && out.size() > limit)
            return {};
        const HtmlNode &n = node(i);
        switch (n.kind) {
        case HtmlNode::Kind::Element:
            out += u'<' + n.name;
            for (const auto &[name, value] : n.attributes) {
                out += u' ' + name + u"=\""_s;
                escapeInto(out, value, true);
                out += u'"';
            }
            out += u'>';
            if (isVoid(n))
                i = n.end - 1; // a void element written with children has them dropped
            else
                open.push_back(i);
            break;
        case HtmlNode::Kind::Text:
            if (n.parent >= 0 && holdsRawText(node(n.parent)))
                out += n.data;
            else
                escapeInto(out, n.data, false);
            break;
        case HtmlNode::Kind::Comment:
            out += u"<!--"_s + n.data + u"-->"_s;
            break;
        }
    }
    close(end + 1);
    if (limit > 0 && out.size() > limit)
        return {};
    return out;
}

} // namespace harvexa
