/*
 * Works out, without layout, the text a browser's innerText would give for a parsed HTML tree, and
 * records why it may differ. The constructor assigns each node a box as the default style sheet
 * would, then collapses the body's white space in document order into a rendered string per text
 * node. It then records every reason the page may read otherwise. innerTexts() builds each
 * element's text bottom up from those boxes and strings. read() writes one labelled line per body
 * element, with links adding their markup, while innerText(), elements() and links() answer for
 * single elements. The base address and the link list are fixed at construction and serve href()
 * and the link queries.
 */
#include "http/statictext.h"

#include <QRegularExpression>

#include <algorithm>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

using Box = StaticPage::Box;

// Element texts longer than this are not written as lines; read() notes them instead.
constexpr int MaxText = PageTextLineMax;
// Link markup longer than this is not written.
constexpr int MaxMarkup = 2048;
// Chromium's parser nests elements no deeper than this; deeper ones become
// siblings there, and the page another tree.
constexpr int ParserDepthLimit = 512;

bool nameIn(const HtmlNode &n, std::initializer_list<QStringView> names)
{
    // Only HTML elements match, so an SVG a is never a link here.
    if (n.space != HtmlNode::Space::Html)
        return false;
    return std::find(names.begin(), names.end(), QStringView(n.name)) != names.end();
}

// The box the default style sheet gives an element whose parent is rendered.
Box defaultBox(const HtmlNode &n)
{
    // The order decides: foreign elements first, then the hidden attribute over any tag. An input
    // of type " HIDDEN " counts, trimmed and in any case. A dialog without open and an audio
    // without controls get no box, while an audio with controls is replaced. Anything unlisted,
    // such as span or a, is inline.
    if (n.space == HtmlNode::Space::Svg)
        return n.name == u"svg" ? Box::Replaced : Box::Inline;
    if (n.space == HtmlNode::Space::MathMl)
        return Box::Inline;
    if (n.hasAttribute(u"hidden"))
        return Box::None;
    if (nameIn(n, {u"area", u"base", u"basefont", u"datalist", u"head", u"link", u"meta", u"noembed", u"noframes",
                   u"param", u"rp", u"script", u"style", u"template", u"title", u"noscript"}))
        return Box::None;
    if (n.name == u"input" && n.attribute(u"type").trimmed().compare(u"hidden", Qt::CaseInsensitive) == 0)
        return Box::None;
    if ((n.name == u"dialog" && !n.hasAttribute(u"open")) || (n.name == u"audio" && !n.hasAttribute(u"controls")))
        return Box::None;
    if (n.name == u"br")
        return Box::Break;
    if (nameIn(n,
               {u"html",      u"body",   u"address",  u"blockquote", u"center", u"div",     u"figure",   u"figcaption",
                u"footer",    u"form",   u"header",   u"hr",         u"legend", u"listing", u"main",     u"p",
                u"plaintext", u"pre",    u"xmp",      u"article",    u"aside",  u"h1",      u"h2",       u"h3",
                u"h4",        u"h5",     u"h6",       u"hgroup",     u"nav",    u"section", u"dir",      u"dd",
                u"dl",        u"dt",     u"menu",     u"ol",         u"ul",     u"li",      u"fieldset", u"details",
                u"summary",   u"dialog", u"frameset", u"optgroup",   u"option"}))
        return Box::Block;
    if (n.name == u"table")
        return Box::Table;
    if (n.name == u"caption")
        return Box::Caption;
    if (nameIn(n, {u"thead", u"tbody", u"tfoot"}))
        return Box::RowGroup;
    if (n.name == u"tr")
        return Box::Row;
    if (nameIn(n, {u"td", u"th"}))
        return Box::Cell;
    if (nameIn(n, {u"img", u"video", u"audio", u"canvas", u"iframe", u"embed", u"object", u"applet", u"input",
                   u"textarea", u"select", u"meter", u"progress", u"frame", u"keygen", u"colgroup", u"col"}))
        return Box::Replaced;
    if (nameIn(n, {u"button", u"marquee"}))
        return Box::InlineBlock;
    return Box::Inline;
}

enum class WhiteSpace : quint8 { Collapse, Preserve };

WhiteSpace ownWhiteSpace(const HtmlNode &n, WhiteSpace inherited)
{
    // Preformatting elements keep their white space; every other element inherits its parent's
    // mode.
    if (nameIn(n, {u"pre", u"listing", u"xmp", u"plaintext", u"textarea"}))
        return WhiteSpace::Preserve;
    return inherited;
}

bool isBoundary(Box box)
{
    // The boxes whose edges end a line in collapseWhiteSpace().
    switch (box) {
    case Box::Block:
    case Box::Table:
    case Box::RowGroup:
    case Box::Row:
    case Box::Cell:
    case Box::Caption:
        return true;
    default:
        return false;
    }
}

// The white space that collapses.
bool collapsible(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Characters between which the browser may drop a line break of the source
// (CSS's segment break rules for East Asian scripts), which it decides by
// tables of its own.
bool eastAsianWide(QChar c)
{
    // Any surrogate half counts, so every character beyond the basic plane is taken as wide.
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F)
           || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6) || c.isSurrogate();
}

// A text under construction from the children of an element: texts, and
// the line breaks that blocks ask for, which merge with their neighbours
// and fall away at either end. Once it holds more than `cap` characters only
// that much is kept, and it counts as longer than that.
struct Run
{
    bool any = false; // holds text
    int lead = 0; // line breaks asked for before the text (all of them while there is none)
    int trail = 0; // line breaks asked for after it
    QString text;
    bool longer = false;

    // Requests merge by maximum, not by sum: breaks(1) then breaks(2) ask for two. Before any text
    // they go to lead, and after it to trail.
    void breaks(int n)
    {
        if (any)
            trail = std::max(trail, n);
        else
            lead = std::max(lead, n);
    }
    void append(QStringView s, qsizetype cap)
    {
        if (s.isEmpty())
            return;
        // Pending trailing breaks are written only when more text follows, so a run never ends in
        // them: "a", breaks(2), "b" gives "a\n\nb". Once the run is longer than its cap, its text
        // stops growing.
        if (!any) {
            any = true;
        } else if (trail > 0) {
            text += QString(trail, u'\n');
            trail = 0;
        }
        if (!longer)
            text += s;
        clip(cap);
    }
    void append(const Run &other, qsizetype cap)
    {
        // The other run's leading breaks merge with this run's trailing ones, and its trailing
        // breaks replace this run's, because nothing of it follows them. A run without text adds
        // only its breaks.
        breaks(other.lead);
        if (!other.any)
            return;
        append(other.text, cap);
        longer = longer || other.longer;
        trail = other.trail;
    }
    void clip(qsizetype cap)
    {
        // Keeps cap + 1 characters, so a clipped text still measures over cap; a cap of 0 means no
        // limit.
        if (cap > 0 && text.size() > cap) {
            text.truncate(cap + 1);
            longer = true;
        }
    }
    // A clipped run measures as the largest size, so any comparison with the cap finds it too
    // long.
    qsizetype length() const { return longer ? std::numeric_limits<qsizetype>::max() : text.size(); }
    // Null when the run holds no text, even if it asked for breaks.
    QString value() const { return any ? text : QString(); }
};

bool blank(const QString &s)
{
    // Empty text, or one or two blanks, counts as nothing to show.
    return s.isEmpty() || s == u" " || s == u"  ";
}

QString flatten(QString s)
{
    // Line breaks become middle dots, so an element's text stays on its one output line.
    for (QChar &c : s) {
        if (c == u'\r' || c == u'\n')
            c = QChar(0x00B7);
    }
    return s;
}

QString tagName(const HtmlNode &n)
{
    // Only HTML names are uppercased, and only in ASCII; foreign names keep their case, such as
    // svg or foreignObject.
    if (n.space != HtmlNode::Space::Html)
        return n.name;
    QString upper = n.name;
    for (QChar &c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return upper;
}

// Scripts the browser runs: a classic or module script, inline or loaded.
bool scriptRuns(const HtmlNode &n)
{
    // A script without a type attribute runs. Otherwise its trimmed, lowercased type must be one
    // of these, the empty one included, so type="text/template" does not run.
    if (!n.hasAttribute(u"type"))
        return true;
    const QString type = n.attribute(u"type").trimmed().toLower();
    static const QStringView types[] = {u"",
                                        u"module",
                                        u"text/javascript",
                                        u"application/javascript",
                                        u"application/ecmascript",
                                        u"application/x-ecmascript",
                                        u"application/x-javascript",
                                        u"text/ecmascript",
                                        u"text/javascript1.0",
                                        u"text/javascript1.1",
                                        u"text/javascript1.2",
                                        u"text/javascript1.3",
                                        u"text/javascript1.4",
                                        u"text/javascript1.5",
                                        u"text/jscript",
                                        u"text/livescript",
                                        u"text/x-ecmascript",
                                        u"text/x-javascript"};
    return std::find(std::begin(types), std::end(types), QStringView(type)) != std::end(types);
}

// Handlers that only a user's act sets off; any other runs as the page loads
// (onload, onerror of an image that fails, onfocus of an autofocus field, ...).
bool userActionHandler(const QString &name)
{
    // The whole name must match: onmouseover and onkeydown are user handlers, onload and onerror
    // are not.
    static const QRegularExpression user(
        u"^on(click|dblclick|auxclick|contextmenu|mouse\\w+|key\\w+|pointer\\w+|touch\\w+|drag\\w*|drop|wheel|"
        "submit|reset|change|input|select|invalid|copy|cut|paste|beforeinput|search)$"_s);
    return user.match(name).hasMatch();
}

// Author styles that change which boxes elements get or what their text
// reads: wherever they stand, the text may differ from the browser's.
QString textChangingStyle(const QString &css)
{
    // Comments are blanked before the scan. A property counts only at the start or after { or ;,
    // with an optional vendor prefix: "p{ Display:none }" gives display, and
    // "a{background-position:0}" gives nothing. The first match is named, lowercased.
    static const QRegularExpression comments(u"/\\*.*?\\*/"_s, QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression property(
        u"(?:^|[{;])\\s*(?:-[a-z]+-)?(display|visibility|white-space|white-space-collapse|text-wrap|text-transform|"
        "content|float|position|content-visibility|text-security|all)\\s*:"_s,
        QRegularExpression::CaseInsensitiveOption);
    QString code = css;
    code.replace(comments, u" "_s);
    // An escape spells a name the scan below would not read ("d\\69 splay").
    if (code.contains(u'\\'))
        return u"a property through a backslash escape"_s;
    if (code.contains(u"@import"_s, Qt::CaseInsensitive))
        return u"@import"_s;
    const QRegularExpressionMatch m = property.match(code);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// An address as written in markup, as the URL standard reads it: tabs and
// line breaks anywhere in it dropped ("java&#x09;script:" is javascript:),
// spaces at either end trimmed.
QString urlText(QString text)
{
    text.removeIf([](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
    return text.trimmed();
}

QString normalizedHref(const QUrl &resolved)
{
    QUrl url = resolved;
    // As a browser writes a hierarchical address: "http://host" has the path "/".
    if ((url.scheme() == u"http" || url.scheme() == u"https") && url.path().isEmpty())
        url.setPath(u"/"_s);
    // Written fully percent-encoded.
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

StaticPage::StaticPage(HtmlTree tree, const QUrl &url, const QStringList &styleSheets, bool allStyleSheets)
    : m_tree(std::move(tree))
    , m_url(url)
{
    // The base starts as the page address; a base href that resolves to an invalid address is
    // ignored.
    m_base = m_url;
    if (const QString base = m_tree.baseHref(); !base.isNull()) {
        const QUrl resolved = m_url.resolved(QUrl(urlText(base)));
        if (resolved.isValid())
            m_base = resolved;
    }
    // Links are HTML a and area elements with an href, in document order. Their positions are the
    // indexes that linkNode() and links() use.
    for (int i : m_tree.elements()) {
        const HtmlNode &n = m_tree.node(i);
        if (nameIn(n, {u"a", u"area"}) && n.hasAttribute(u"href"))
            m_links.push_back(i);
    }
    // The order matters: collapseWhiteSpace() reads the boxes, and checkEligibility() reads what
    // the collapse found between East Asian characters.
    assignBoxes();
    collapseWhiteSpace();
    checkEligibility(styleSheets, allStyleSheets);
}

void StaticPage::refuse(const QString &reason)
{
    // Each reason is listed once, however many elements give it.
    if (!m_ineligible.contains(reason))
        m_ineligible.append(reason);
}

QList<QUrl> StaticPage::styleSheetLinks(const HtmlTree &tree, const QUrl &url)
{
    // Resolves against base href as the constructor does. rel is split into lowercase tokens, so
    // rel="Stylesheet" counts and rel="alternate stylesheet" does not.
    QList<QUrl> out;
    QUrl base = url;
    if (const QString b = tree.baseHref(); !b.isNull())
        base = url.resolved(QUrl(urlText(b)));
    for (int i : tree.elements()) {
        const HtmlNode &n = tree.node(i);
        if (!n.isHtml(u"link") || !n.hasAttribute(u"href"))
            continue;
        const QStringList rel = n.attribute(u"rel").toLower().split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
        if (rel.contains(u"stylesheet"_s) && !rel.contains(u"alternate"_s))
            out.append(base.resolved(QUrl(urlText(n.attribute(u"href")))));
    }
    return out;
}

void StaticPage::assignBoxes()
{
    // Relies on nodes in document order, each parent before its children, so a parent's box is
    // known when its children are reached.
    const auto &nodes = m_tree.nodes();
    m_box.assign(nodes.size(), Box::None);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const HtmlNode &n = nodes[i];
        // Template contents and comments keep None, and so does every node under them.
        if (n.inTemplate || n.kind == HtmlNode::Kind::Comment)
            continue;
        // The root counts as a rendered block.
        const Box up = n.parent < 0 ? Box::Block : m_box[std::size_t(n.parent)];
        // The children of an element not rendered, or of an image, a control
        // or a frame, have no box.
        if (n.parent >= 0 && (up == Box::None || up == Box::Replaced))
            continue;
        // Text under a rendered parent is inline.
        if (n.kind == HtmlNode::Kind::Text) {
            m_box[i] = Box::Inline;
            continue;
        }
        m_box[i] = n.parent < 0 ? Box::Block : defaultBox(n);
    }
    // A row ends in a line feed unless it is the last row of its nearest table.
    std::vector<int> tableOf(nodes.size(), -1);
    // tableOf gives each node its nearest table ancestor. lastRow keeps each table's last row in
    // document order, counting rows in its row groups but not rows of a nested table.
    std::vector<int> lastRow(nodes.size(), -1);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const int up = nodes[i].parent;
        if (up >= 0)
            tableOf[i] = m_box[std::size_t(up)] == Box::Table ? up : tableOf[std::size_t(up)];
        if (m_box[i] == Box::Row && tableOf[i] >= 0)
            lastRow[std::size_t(tableOf[i])] = int(i);
    }
    m_rowBreaks.assign(nodes.size(), false);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // A row outside any table always ends in a line feed; in a table whose rows are r1 and r2,
        // only r1 does.
        if (m_box[i] == Box::Row)
            m_rowBreaks[i] = tableOf[i] < 0 || lastRow[std::size_t(tableOf[i])] != int(i);
    }
}

// One pass over the body in document order, as the engine's inline layout
// collapses white space: a run of collapsible white space gives one blank,
// none at the start of a line, and a blank at the end of a line (before a
// block's edge or a <br>) is dropped again.
void StaticPage::collapseWhiteSpace()
{
    const auto &nodes = m_tree.nodes();
    m_rendered.assign(nodes.size(), QString());
    struct Line
    {
        // The state of the line being written, as the collapse sees it.
        bool atStart = true; // nothing shown yet on this line
        bool afterSpace = false;
        int spaceNode = -1; // the text node whose last character is the blank just written
    };
    Line line;
    std::vector<Line> saved; // the lines around the inline blocks we are in
    std::vector<std::pair<int, Box>> open; // elements entered: node and box
    std::vector<WhiteSpace> space{WhiteSpace::Collapse};
    const auto endLine = [&] {
        // Chops the blank that ended the line, even when an earlier text node wrote it, and then
        // starts a fresh line.
        if (line.spaceNode >= 0)
            m_rendered[std::size_t(line.spaceNode)].chop(1);
        line = Line();
    };
    const auto leave = [&](int upTo) {
        // Pops every element whose range ends at or before upTo, end being one past its last
        // descendant. Leaving a boundary ends the line. Leaving an inline block ends its inner
        // line and resumes the outer one, which is marked as not at its start and with no blank
        // pending.
        while (!open.empty() && nodes[std::size_t(open.back().first)].end <= upTo) {
            const Box box = open.back().second;
            open.pop_back();
            space.pop_back();
            if (isBoundary(box)) {
                endLine();
            } else if (box == Box::InlineBlock) {
                endLine();
                line = saved.back();
                saved.pop_back();
                line.atStart = false;
                line.afterSpace = false;
                line.spaceNode = -1;
            }
        }
    };
    // Only the body is collapsed; text outside it keeps an empty rendered string.
    const int body = m_tree.body();
    if (body < 0)
        return;
    const int end = m_tree.node(body).end;
    for (int i = body; i < end; ++i) {
        leave(i);
        const HtmlNode &n = nodes[std::size_t(i)];
        const Box box = m_box[std::size_t(i)];
        if (box == Box::None) {
            // Skips the whole subtree of a node that has no box.
            i = std::max(i, n.end - 1);
            continue;
        }
        if (n.kind == HtmlNode::Kind::Text) {
            QString out;
            out.reserve(n.data.size());
            // Preformatted text is copied as it is. If it shows anything, a blank before it no
            // longer ends the line and is kept.
            if (space.back() == WhiteSpace::Preserve) {
                out = n.data;
                if (!out.isEmpty())
                    line = Line{false, false, -1};
            } else {
                const QString &d = n.data;
                // Each run of collapsible white space gives at most one blank. "  a \n b  " at the
                // start of a line gives "a b ", and the final blank is chopped when the line ends.
                for (qsizetype k = 0; k < d.size(); ++k) {
                    const QChar c = d[k];
                    if (collapsible(c)) {
                        // A line break next to a zero-width space is dropped
                        // with the white space around it.
                        qsizetype runEnd = k;
                        bool segmentBreak = false;
                        for (; runEnd < d.size() && collapsible(d[runEnd]); ++runEnd) {
                            if (d[runEnd] == u'\n')
                                segmentBreak = true;
                        }
                        const bool nextToZeroWidth
                            = (k > 0 && d[k - 1] == QChar(0x200B)) || (runEnd < d.size() && d[runEnd] == QChar(0x200B));
                        // A segment break between two wide characters only marks the page
                        // ineligible; the blank is still written.
                        if (segmentBreak && k > 0 && runEnd < d.size() && eastAsianWide(d[k - 1])
                            && eastAsianWide(d[runEnd]))
                            m_eastAsianBreak = true;
                        if (segmentBreak && nextToZeroWidth) {
                            k = runEnd - 1;
                            continue;
                        }
                        // A blank left by an earlier text node counts too, so "a " followed by "
                        // b" gives "a " and "b".
                        if (line.atStart || line.afterSpace)
                            continue;
                        out += u' ';
                        line.afterSpace = true;
                        line.spaceNode = i;
                    } else {
                        out += c;
                        line = Line{false, false, -1};
                    }
                }
            }
            m_rendered[std::size_t(i)] = out;
            continue;
        }
        if (n.kind != HtmlNode::Kind::Element)
            continue;
        switch (box) {
        case Box::Break:
            endLine();
            break;
        case Box::Replaced:
            // A replaced element counts as content on the line, and nothing inside it is visited.
            line = Line{false, false, -1};
            i = std::max(i, n.end - 1);
            break;
        case Box::InlineBlock:
            // The outer line is set aside until the inline block is left.
            saved.push_back(line);
            line = Line();
            break;
        default:
            if (isBoundary(box))
                endLine();
            break;
        }
        // br and replaced elements have no children to visit, so only other elements are entered,
        // each with its white space mode.
        if (box != Box::Replaced && box != Box::Break) {
            open.emplace_back(i, box);
            space.push_back(ownWhiteSpace(n, space.back()));
        }
    }
    // Closes every element still open, which ends the last line.
    leave(std::numeric_limits<int>::max());
}

void StaticPage::checkEligibility(const QStringList &styleSheets, bool allStyleSheets)
{
    // Reasons are listed in the order found: decoding, East Asian breaks, parser, link markup,
    // depth, style sheets, and then element by element.
    if (!m_tree.decodingDoubt().isEmpty())
        refuse(m_tree.decodingDoubt());
    if (m_eastAsianBreak)
        refuse(u"a line break stands between East Asian characters, which the browser may join by rules of its own"_s);
    if (!m_tree.parserDoubt().isEmpty())
        refuse(m_tree.parserDoubt());
    for (int link : m_links) {
        // Scans each link's subtree, the node range from the link to its end.
        for (int d = link; d < m_tree.node(link).end; ++d) {
            const HtmlNode &n = m_tree.node(d);
            const bool prefixed = std::any_of(n.attributes.begin(), n.attributes.end(),
                                              [](const auto &a) { return a.first.contains(u':'); });
            if (n.kind == HtmlNode::Kind::Element && prefixed)
                refuse(u"a link's markup has an attribute with a namespace prefix (xlink:, xml:, xmlns:), which "
                       "the page text may write otherwise"_s);
        }
    }
    if (m_tree.depth() > ParserDepthLimit)
        refuse(u"the page nests elements deeper than the browser's parser does (%1 levels)"_s.arg(ParserDepthLimit));
    for (const QString &sheet : styleSheets) {
        if (const QString property = textChangingStyle(sheet); !property.isEmpty())
            refuse(u"a style sheet of the page sets %1"_s.arg(property));
    }
    for (int i : m_tree.elements()) {
        const HtmlNode &n = m_tree.node(i);
        for (const auto &[name, value] : n.attributes) {
            // A bare "on" attribute names no handler.
            if (name.startsWith(u"on"_s) && name.size() > 2 && !userActionHandler(name))
                refuse(u"an element's %1 handler runs a script as the page loads"_s.arg(name));
        }
        if (const QString style = n.attribute(u"style"); !style.isEmpty()) {
            // The leading ';' lets the first declaration in the attribute match the property scan.
            if (const QString property = textChangingStyle(u';' + style); !property.isEmpty())
                refuse(u"an element's style attribute sets %1"_s.arg(property));
        }
        if (n.space == HtmlNode::Space::Svg && n.name == u"foreignObject")
            refuse(u"an SVG image holds HTML (<foreignObject>)"_s);
        if (n.space == HtmlNode::Space::Svg && n.name == u"svg" && !m_tree.textContent(i).trimmed().isEmpty())
            refuse(u"an SVG image holds text, which the browser lays out in lines of its own"_s);
        if (n.space != HtmlNode::Space::Html)
            continue;
        if (n.attribute(u"hidden").trimmed().compare(u"until-found", Qt::CaseInsensitive) == 0)
            refuse(u"an element is hidden until found (hidden=until-found), which the browser lays out apart"_s);
        if (n.name == u"img") {
            const QString align = n.attribute(u"align").trimmed();
            if (align.compare(u"left", Qt::CaseInsensitive) == 0 || align.compare(u"right", Qt::CaseInsensitive) == 0)
                refuse(u"an image floats beside the text (<img align=%1>)"_s.arg(align.toLower()));
        }
        // From here, each element gives at most one reason, from the first branch that applies.
        if (n.name == u"script" && scriptRuns(n))
            refuse(u"a script runs on the page"_s);
        else if (n.name == u"noscript")
            refuse(u"the page has a <noscript> element, which a browser that runs scripts reads otherwise"_s);
        else if (n.name == u"style") {
            if (const QString property = textChangingStyle(m_tree.textContent(i)); !property.isEmpty())
                refuse(u"a style sheet of the page sets %1"_s.arg(property));
        } else if (n.name == u"link" && !allStyleSheets && !styleSheetLinks(m_tree, m_url).isEmpty())
            refuse(u"the page links a style sheet that was not read"_s);
        else if (n.name == u"iframe" || n.name == u"frame") {
            const QString src = urlText(n.attribute(u"src"));
            const QUrl target = m_base.resolved(QUrl(src));
            // A frame is refused when its content could come from the page itself: srcdoc, no src,
            // a javascript:, file, about: or data: address, or the page's own scheme, host and
            // port.
            if (n.hasAttribute(u"srcdoc") || src.isEmpty() || target.scheme() == u"javascript" || target.isLocalFile()
                || target.scheme() == u"about" || target.scheme() == u"data"
                || (target.scheme() == m_url.scheme() && target.host() == m_url.host()
                    && target.port() == m_url.port()))
                refuse(u"a frame of the page may change it (one of its own site, or without an address)"_s);
        } else if (nameIn(n, {u"object", u"embed", u"applet"}))
            refuse(u"an embedded object (<%1>) shows its own content or its fallback text"_s.arg(n.name));
        else if (nameIn(n, {u"select", u"option", u"optgroup", u"datalist"}))
            refuse(u"the page has a list box (<%1>), whose text the browser reads from its rendering"_s.arg(n.name));
        else if (nameIn(n, {u"details", u"summary"}))
            refuse(u"the page has a disclosure widget (<details>), whose hidden part the browser lays out apart"_s);
        else if (nameIn(n, {u"ruby", u"rt", u"rtc", u"rb"}))
            refuse(u"the page has ruby annotations, which the browser lays out beside the text"_s);
        else if (n.name == u"slot")
            refuse(u"the page has a <slot> element, whose box the browser leaves out"_s);
        else if (n.name == u"meta"
                 && n.attribute(u"http-equiv").trimmed().compare(u"refresh", Qt::CaseInsensitive) == 0)
            refuse(u"the page reloads or leaves by itself (<meta http-equiv=refresh>)"_s);
    }
}

QString StaticPage::label(int node) const
{
    const HtmlNode &n = m_tree.node(node);
    // The parts are joined with nothing between them: <div id="x" class="y"> gives DIVxy.
    return tagName(n) + n.attribute(u"id") + n.attribute(u"class");
}

namespace {

// Each element's own inner text and what it adds to its parent's, for the
// elements of the subtree [from, to), children first.
struct Texts
{
    std::vector<Run> inner;
    std::vector<Run> outer;
};

} // namespace

// Worked out bottom up: an element's text is made of its children's.
static Texts innerTexts(const HtmlTree &tree, const std::vector<Box> &boxes, const std::vector<QString> &rendered,
                        const std::vector<bool> &rowBreaks, int from, int to, qsizetype cap)
{
    // Relies on the subtree [from, to) being contiguous, with children after their parent, so
    // walking backwards finishes every child first. Results are indexed by node minus from.
    Texts t;
    const std::size_t size = std::size_t(to - from);
    t.inner.resize(size);
    t.outer.resize(size);
    for (int i = to - 1; i >= from; --i) {
        const HtmlNode &n = tree.node(i);
        const std::size_t k = std::size_t(i - from);
        const Box box = boxes[std::size_t(i)];
        if (n.kind == HtmlNode::Kind::Text) {
            // A text node adds its collapsed string to its parent's text, and keeps its raw data
            // for an ancestor that has no box.
            if (box != Box::None)
                t.outer[k].append(rendered[std::size_t(i)], cap);
            // An element without a box reads its text nodes whole.
            t.inner[k].append(n.data, cap);
            continue;
        }
        if (n.kind != HtmlNode::Kind::Element)
            continue;
        Run inner;
        if (box == Box::None) {
            // textContent: the text of every descendant text node.
            for (int c = n.firstChild; c >= 0; c = tree.node(c).nextSibling) {
                const HtmlNode &child = tree.node(c);
                if (child.inTemplate != n.inTemplate)
                    continue; // a template's contents are no children of it
                if (child.kind == HtmlNode::Kind::Text || child.kind == HtmlNode::Kind::Element) {
                    const Run &r = t.inner[std::size_t(c - from)];
                    if (r.any) {
                        inner.append(r.text, cap);
                        inner.longer = inner.longer || r.longer;
                        inner.clip(cap);
                    }
                }
            }
            // A foreign element without a box adds nothing.
            t.inner[k] = n.space == HtmlNode::Space::Html ? inner : Run();
            continue;
        }
        // A rendered element's text is its children's contributions joined, with their breaks
        // merged.
        for (int c = n.firstChild; c >= 0; c = tree.node(c).nextSibling)
            inner.append(t.outer[std::size_t(c - from)], cap);
        t.inner[k] = inner;
        Run outer;
        switch (box) {
        case Box::Break:
            outer.append(u"\n", cap);
            break;
        case Box::Replaced:
            break;
        // A cell is followed by a tab only when a later sibling is also a cell, so a row of three
        // cells reads "a\tb\tc".
        case Box::Cell: {
            outer = inner;
            bool later = false;
            for (int s = n.nextSibling; s >= 0 && !later; s = tree.node(s).nextSibling)
                later = boxes[std::size_t(s)] == Box::Cell;
            if (later)
                outer.append(u"\t", cap);
            break;
        }
        case Box::Row: {
            outer = inner;
            if (rowBreaks[std::size_t(i)])
                outer.append(u"\n", cap);
            break;
        }
        case Box::Block:
        case Box::Table:
        case Box::Caption: {
            // Blocks ask for one line break on each side and paragraphs for two; merged by
            // maximum, <div>a</div><p>b</p><div>c</div> reads "a\n\nb\n\nc".
            const int breaks = n.isHtml(u"p") ? 2 : 1;
            outer.breaks(breaks);
            outer.append(inner, cap);
            outer.breaks(breaks);
            break;
        }
        // Inline, inline-block and row-group boxes pass their text through unchanged.
        default:
            if (n.isHtml(u"p")) {
                outer.breaks(2);
                outer.append(inner, cap);
                outer.breaks(2);
            } else {
                outer = inner;
            }
            break;
        }
        // Foreign elements (SVG, MathML) have no innerText of their own; an
        // SVG image shows none of its text in its parent's.
        if (n.space != HtmlNode::Space::Html)
            t.inner[k] = Run();
        t.outer[k] = outer;
    }
    return t;
}

QString StaticPage::innerText(int node) const
{
    // Foreign elements give an empty text. The cap of 0 below means the text is not clipped.
    if (m_tree.node(node).space != HtmlNode::Space::Html)
        return {};
    const Texts t = innerTexts(m_tree, m_box, m_rendered, m_rowBreaks, node, m_tree.node(node).end, 0);
    // front() is the node itself, the first node of its subtree.
    return t.inner.front().value();
}

PageRead StaticPage::read(bool report) const
{
    const int body = m_tree.body();
    if (body < 0)
        throw EngineError(u"Cannot read the page text: The page has no body to read."_s);
    const int end = m_tree.node(body).end;
    // Clipped at MaxText, so a huge element costs no more than its limit to be told as too long.
    const Texts texts = innerTexts(m_tree, m_box, m_rendered, m_rowBreaks, body, end, MaxText);
    PageRead read;
    QStringList lines;
    qsizetype size = 0;
    // size is the character offset where the next line starts once the lines are joined, each
    // followed by CRLF.
    const auto add = [&](const QString &line) {
        lines.append(line);
        size += line.size() + 2;
    };
    // A fixed first line heads every read.
    add(u"Key?"_s);
    static const QStringView codeTags[] = {u"SCRIPT", u"STYLE", u"NOSCRIPT", u"TEMPLATE"};
    const auto note = [&](int node, const QString &tag, const QString &lineLabel) {
        // Only with report, and never for script, style, noscript or template. The excerpt is
        // taken from the element's direct text nodes, collected until it passes 82 characters,
        // with white space, no-break and other Unicode spaces included, collapsed to single blanks
        // and trimmed at either end. An excerpt with no letter or digit is not noted. One over 80
        // characters is cut to 79 plus an ellipsis, and the entry records the label, the excerpt
        // and the offset where the line would stand.
        if (!report
            || std::find(std::begin(codeTags), std::end(codeTags), QStringView(tag.toUpper())) != std::end(codeTags))
            return;
        // As the script does it: the element's own text nodes, white space
        // collapsed as they are joined, a blank dropped at either end.
        static const QRegularExpression spaces(u"[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
                                               "\\x{202f}\\x{205f}\\x{3000}\\x{feff}]+"_s);
        static const QRegularExpression sayable(u"[\\p{L}\\p{N}]"_s);
        constexpr int excerptMax = 80;
        QString own;
        for (int c = m_tree.node(node).firstChild; c >= 0 && own.size() <= excerptMax + 2;
             c = m_tree.node(c).nextSibling) {
            const HtmlNode &child = m_tree.node(c);
            if (child.kind == HtmlNode::Kind::Text) {
                own += child.data;
                own.replace(spaces, u" "_s);
            }
        }
        if (own.startsWith(u' '))
            own.remove(0, 1);
        if (own.endsWith(u' '))
            own.chop(1);
        if (!sayable.match(own).hasMatch())
            return;
        if (own.size() > excerptMax)
            own = own.left(excerptMax - 1) + QChar(0x2026);
        read.leftOut.push_back({lineLabel, own, size});
    };
    // Covers every element under the body, not the body itself, in document order. Template
    // contents are skipped, and so is a blank text unless it is too long.
    for (int i = body + 1; i < end; ++i) {
        const HtmlNode &n = m_tree.node(i);
        if (n.kind != HtmlNode::Kind::Element || n.inTemplate)
            continue;
        const Run &inner = texts.inner[std::size_t(i - body)];
        const QString value = inner.value();
        const bool isLong = inner.length() > MaxText;
        if (!isLong && blank(value))
            continue;
        const QString tag = tagName(n);
        const QString lineLabel = label(i);
        // Lowercase "a" is an SVG link, which tagName() leaves as written.
        if (tag == u"A" || tag == u"a") {
            const QString outer = m_tree.outerHtml(i, MaxMarkup);
            // A link's markup line comes first when that markup is not blank and fits within
            // MaxMarkup. Its text line follows only with the markup and when the text is short
            // enough. A long text is noted either way.
            const bool markup = !blank(outer) && outer.size() <= MaxMarkup;
            if (markup)
                add(lineLabel + u"OH: "_s + flatten(outer));
            if (isLong)
                note(i, tag, lineLabel);
            else if (markup)
                add(lineLabel + u"IT: "_s + flatten(value));
        } else if (!isLong) {
            add(lineLabel + u": "_s + flatten(value));
        } else {
            note(i, tag, lineLabel);
        }
    }
    // The empty last entry makes the joined text end in CRLF.
    lines.append(QString());
    read.text = lines.join(u"\r\n"_s);
    return read;
}

QString StaticPage::href(int node) const
{
    const HtmlNode &n = m_tree.node(node);
    // Only HTML a and area elements with an href give an address. It is resolved against the base,
    // or the attribute is returned as written when resolving gives an invalid address. An empty
    // href resolves to the base itself.
    if (!nameIn(n, {u"a", u"area"}) || !n.hasAttribute(u"href"))
        return {};
    const QString raw = n.attribute(u"href");
    const QUrl resolved = m_base.resolved(QUrl(urlText(raw)));
    return resolved.isValid() ? normalizedHref(resolved) : raw;
}

ElementInfo StaticPage::info(int elementIndex, int node) const
{
    const HtmlNode &n = m_tree.node(node);
    ElementInfo e;
    // The index is the caller's: a position among all elements or among links.
    e.index = elementIndex;
    e.tagName = tagName(n);
    e.id = n.attribute(u"id");
    e.className = n.attribute(u"class");
    e.title = n.attribute(u"title");
    e.innerText = innerText(node);
    e.outerHTML = m_tree.outerHtml(node);
    e.href = href(node);
    e.isLink = std::find(m_links.begin(), m_links.end(), node) != m_links.end();
    // The id is never null; it is empty when absent.
    if (e.id.isNull())
        e.id = u""_s;
    return e;
}

std::vector<ElementInfo> StaticPage::elements(const QStringList &tagNames) const
{
    std::vector<ElementInfo> out;
    const auto &all = m_tree.elements();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const HtmlNode &n = m_tree.node(all[i]);
        const QString tag = tagName(n);
        // An empty filter keeps every element, and a elements pass any filter. HTML tags are
        // compared uppercased, so the filter must say DIV. The index is the position among all
        // elements, filtered or not, so elementNode() finds the same element.
        if (!tagNames.isEmpty() && tag != u"A" && tag != u"a" && !tagNames.contains(tag))
            continue;
        out.push_back(info(int(i), all[i]));
    }
    return out;
}

std::vector<ElementInfo> StaticPage::links() const
{
    std::vector<ElementInfo> out;
    for (std::size_t i = 0; i < m_links.size(); ++i)
        out.push_back(info(int(i), m_links[i]));
    return out;
}

int StaticPage::elementNode(int index) const
{
    const auto &all = m_tree.elements();
    // Gives -1 for an index out of range, which the engine's click and read methods turn into an
    // error.
    return index >= 0 && std::size_t(index) < all.size() ? all[std::size_t(index)] : -1;
}

int StaticPage::linkNode(int index) const
{
    return index >= 0 && std::size_t(index) < m_links.size() ? m_links[std::size_t(index)] : -1;
}

} // namespace harvexa
