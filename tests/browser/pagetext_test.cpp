// The page text of real pages in the real engine.

#include "enginefixture.h"

#include "browser/pagetext.h"
#include "http/statictext.h"

namespace harvexa::test {

using namespace Qt::StringLiterals;

namespace {

QString repeat(char c, int n)
{
    return QString(n, QLatin1Char(c));
}

// Wraps `inner` in `levels` copies of `open` and `close`. For example, ("<b>", "x", "</b>", 2)
// gives "<b><b>x</b></b>".
QString nested(const QString &open, const QString &inner, const QString &close, int levels)
{
    return open.repeated(levels) + inner + close.repeated(levels);
}

// The same page read without a browser: where it is eligible, the same read.
void expectSameWithoutBrowser(const QString &html, const QUrl &url, const PageRead &browser)
{
    // Parses the markup without a browser. A page that states a reason it cannot be read this way
    // is skipped; any other page must give the browser's text and left-out list exactly.
    const StaticPage page(HtmlTree::parse(html.toUtf8()), url);
    if (!page.ineligibility().isEmpty())
        return;
    const PageRead read = page.read(true);
    EXPECT_EQ(read.text.toStdU16String(), browser.text.toStdU16String()) << "without the browser";
    EXPECT_EQ(read.leftOut, browser.leftOut) << "without the browser";
}

} // namespace

TEST_F(EngineTest, PageTextOfPages)
{
    // Markup of the long-link cases: <a href="#" title="..."> is 19 characters
    // before the title, ">Go</a> and its closing quote 8 after it.
    const QString link2048 = u"<a href=\"#\" title=\""_s + repeat('t', 2021) + u"\">Go</a>"_s;
    // One more 't' makes 19 + 2022 + 8 = 2049 characters, one past the length that still gives the
    // link's lines.
    const QString link2049 = u"<a href=\"#\" title=\""_s + repeat('t', 2022) + u"\">Go</a>"_s;
    // Each case gives the full expected page text. It starts with "Key?"; then each element with
    // text has a line of tag, id and class, ": " and the text. A link has an OH line with its
    // markup and an IT line with its text.
    const struct
    {
        const char *name;
        QString body;
        QString expected;
    } cases[] = {
        {"empty body", u""_s, u"Key?\r\n"_s},
        {"no visible text", u"<div></div><span> </span><img src=x.png>"_s, u"Key?\r\n"_s},
        {"nested elements each give a line", u"<div><span>Jane Roe</span></div>"_s,
         u"Key?\r\nDIV: Jane Roe\r\nSPAN: Jane Roe\r\n"_s},
        {"id and class run together", u"<p id=row7 class=odd>x</p>"_s, u"Key?\r\nProw7odd: x\r\n"_s},
        {"254 characters give a line, 255 none",
         u"<p>"_s + repeat('x', 254) + u"</p><p>"_s + repeat('y', 255) + u"</p>"_s,
         u"Key?\r\nP: "_s + repeat('x', 254) + u"\r\n"_s},
        {"link with text", u"<a id=next href=\"p2.html\">Next</a>"_s,
         u"Key?\r\nAnextOH: <a id=\"next\" href=\"p2.html\">Next</a>\r\nAnextIT: Next\r\n"_s},
        {"link text of 255 characters: markup line only", u"<a href=\"#\">"_s + repeat('z', 255) + u"</a>"_s,
         u"Key?\r\nAOH: <a href=\"#\">"_s + repeat('z', 255) + u"</a>\r\n"_s},
        {"link markup of 2048 characters", link2048, u"Key?\r\nAOH: "_s + link2048 + u"\r\nAIT: Go\r\n"_s},
        {"link markup of 2049 characters", link2049, u"Key?\r\n"_s},
        {"link without text", u"<a href=\"#\"><img src=x.png></a>"_s, u"Key?\r\n"_s},
        {"CR LF becomes two dots", u"<pre>a&#13;&#10;b</pre>"_s, u"Key?\r\nPRE: a\u00B7\u00B7b\r\n"_s},
        {"blanks: one and two are empty, three are not", u"<pre> </pre><pre>  </pre><pre>   </pre>"_s,
         u"Key?\r\nPRE:    \r\n"_s},
        {"non-breaking space is text", u"<span>&nbsp;</span>"_s, u"Key?\r\nSPAN: \u00A0\r\n"_s},
        {"inline frame contributes nothing", u"<div>outside</div><iframe srcdoc=\"<p>inside</p>\"></iframe>"_s,
         u"Key?\r\nDIV: outside\r\n"_s},
        {"SVG: class is an attribute, no inner text",
         u"<svg class=\"icon\"><text>hi</text><a href=\"#\"><text>go</text></a></svg>"_s, u"Key?\r\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // loadBody writes each case to a new file, so no case reads a page left over from the case
        // before.
        loadBody(c.body);
        EXPECT_EQ(ReadPageText(m_engine).toStdU16String(), c.expected.toStdU16String());
        // The read that also tells what was left out gives the same text.
        EXPECT_EQ(m_engine.pageRead().text.toStdU16String(), c.expected.toStdU16String());
        // The browser's URL is passed so that relative addresses resolve the same way in the read
        // without a browser.
        expectSameWithoutBrowser(page(c.body), m_engine.url(), m_engine.pageRead());
    }
}

TEST_F(EngineTest, PageTextOfDeeplyNestedPages)
{
    // Deep enough that texts are worked out from the bottom up rather than
    // asked of the engine element by element; each case meets another rule.
    constexpr int Levels = 300;
    // Each of the 300 DIVs has the whole text, because a single child at the bottom holds it.
    QString sameText = u"Key?\r\n"_s;
    for (int level = 0; level < Levels; ++level)
        sameText += u"DIV: Jane Roe\r\n"_s;
    // Each span holds one x per level from its own down: only the innermost
    // ones are short enough for a line.
    QString growingText = u"Key?\r\n"_s;
    // The span at level L holds 300 − L x's plus the 8 letters of "Jane Roe". At level 54 that is
    // 246 + 8 = 254 characters, so levels 54 to 299 give lines and the 54 outer spans do not.
    for (int level = 0; level < Levels; ++level) {
        const QString inner = repeat('x', Levels - level) + u"Jane Roe"_s;
        if (inner.size() <= 254)
            growingText += u"SPAN: "_s + inner + u"\r\n"_s;
    }
    // A row gives a tab for its empty first cell, then the table in its
    // second cell on a line of its own.
    constexpr int TableLevels = 40;
    QString cell = u"Jane Roe"_s;
    QString tabbedLines;
    for (int level = 0; level < TableLevels; ++level) {
        // The innermost row is a tab and "Jane Roe". Every outer row is a tab, a middle dot and
        // the inner row's text. Prepending puts the outermost table's lines first, and each
        // level's TD line carries the text of the row inside it.
        const QString row = (level == 0 ? u"\t"_s : u"\t\u00B7"_s) + cell;
        tabbedLines.prepend(u"TABLE: %1\r\nTBODY: %1\r\nTR: %1\r\nTD: %2\r\n"_s.arg(row, cell));
        cell = row;
    }
    const QString tabbedText = u"Key?\r\n"_s + tabbedLines;
    // Far deeper than the parser nests, and than the script's stack is deep.
    constexpr int ScriptLevels = 20000;
    // The chain is built on DOMContentLoaded, which fires before the load event, so the 20000
    // nested divs under #top exist by the time the page has loaded.
    const QString buildChain = u"<script>addEventListener('DOMContentLoaded', () => {"
                               " let el = document.getElementById('top');"
                               " for (let i = 0; i < %1; ++i) el = el.appendChild(document.createElement('div'));"
                               " el.textContent = 'Jane Roe'; });</script>"_s.arg(ScriptLevels);
    const struct
    {
        const char *name;
        QString body;
        QString expected;
        QString head = QString();
    } cases[] = {
        {"one child at each level", nested(u"<div>"_s, u"Jane Roe"_s, u"</div>"_s, Levels), sameText},
        {"indented", nested(u"<div>\n  "_s, u"Jane Roe"_s, u"\n</div>\n"_s, Levels), sameText},
        {"an empty element beside each level", nested(u"<div><i></i>"_s, u"Jane Roe"_s, u"</div>"_s, Levels), sameText},
        {"a script beside each level", nested(u"<div><script>var a;</script>"_s, u"Jane Roe"_s, u"</div>"_s, Levels),
         QString(sameText).replace(u"DIV: Jane Roe\r\n"_s, u"DIV: Jane Roe\r\nSCRIPT: var a;\r\n"_s)},
        {"text at each level", nested(u"<span>x"_s, u"Jane Roe"_s, u"</span>"_s, Levels), growingText},
        {"not displayed",
         u"<section style=\"display:none\">"_s + nested(u"<div>"_s, u"Jane Roe"_s, u"</div>"_s, Levels)
             + u"</section>"_s,
         QString(sameText).replace(u"Key?\r\n"_s, u"Key?\r\nSECTION: Jane Roe\r\n"_s)},
        {"a cell beside an empty one at each level",
         nested(u"<table><tr><td></td><td>"_s, u"Jane Roe"_s, u"</td></tr></table>"_s, TableLevels), tabbedText},
        {"not displayed, built by a script", u"<div id=top style=\"display:none\"></div>"_s,
         u"Key?\r\nDIVtop: Jane Roe\r\n"_s + u"DIV: Jane Roe\r\n"_s.repeated(ScriptLevels), buildChain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        loadBody(c.body, c.head);
        EXPECT_EQ(ReadPageText(m_engine).toStdU16String(), c.expected.toStdU16String());
        EXPECT_EQ(m_engine.pageRead().text.toStdU16String(), c.expected.toStdU16String());
        expectSameWithoutBrowser(page(c.body, c.head), m_engine.url(), m_engine.pageRead());
    }
}

// An element whose text is too long for a line leaves its own text out of
// the page text; the read tells which, and where its line would have stood.
TEST_F(EngineTest, PageReadTellsTheTextsTooLongForALine)
{
    const QString words = u"word "_s.repeated(60); // 300 characters
    // An excerpt is the first 79 characters of the trimmed text followed by an ellipsis, 80
    // characters in all.
    const QString wordsExcerpt = words.trimmed().left(79) + u"\u2026"_s;
    const QString longName = u"Jane "_s.repeated(60);
    const QString nameExcerpt = longName.trimmed().left(79) + u"\u2026"_s;
    // The offset -1 stands for the end of the page text.
    const struct
    {
        const char *name;
        QString body;
        // Offsets count into the page text. "Key?\r\n" is 6 characters, so 6 is right after it;
        // "P: first\r\n" adds 10 more, so the long paragraph's line would have stood at 16.
        std::vector<LeftOutText> expected;
    } cases[] = {
        {"short texts", u"<p>Jane Roe</p>"_s, {}},
        {"a long paragraph", u"<p class=bio>"_s + words + u"</p>"_s, {{u"Pbio"_s, wordsExcerpt, 6}}},
        {"where its line would have stood",
         u"<p>first</p><p>"_s + words + u"</p><p>last</p>"_s,
         {{u"P"_s, wordsExcerpt, 16}}},
        // Its children's lines hold all of its text.
        {"a container of short texts",
         u"<div><p>"_s + repeat('a', 200) + u"</p><p>"_s + repeat('b', 200) + u"</p></div>"_s,
         {}},
        {"its own text and a child's",
         u"<div id=card>Jane Roe, <b>"_s + repeat('x', 260) + u"</b></div>"_s,
         {{u"DIVcard"_s, u"Jane Roe,"_s, 6}, {u"B"_s, repeat('x', 79) + u"\u2026"_s, 6}}},
        {"a long link keeps its markup line",
         u"<a href=\"#\" id=more>"_s + longName + u"</a>"_s,
         {{u"Amore"_s, nameExcerpt, -1}}},
        {"not shown", u"<div style=\"display:none\">"_s + longName + u"</div>"_s, {{u"DIV"_s, nameExcerpt, 6}}},
        {"code, and text without a letter or digit",
         u"<script>var s = '"_s + repeat('y', 300) + u"';</script><style>p::after { content: '"_s + repeat('z', 300)
             + u"'; }</style><p>"_s + repeat('-', 300) + u"</p>"_s,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        loadBody(c.body);
        const PageRead read = m_engine.pageRead();
        // The read's text must equal pageText(), so both calls give the same page text.
        EXPECT_EQ(read.text, m_engine.pageText());
        expectSameWithoutBrowser(page(c.body), m_engine.url(), read);
        std::vector<LeftOutText> expected = c.expected;
        for (LeftOutText &e : expected) {
            if (e.offset < 0)
                e.offset = read.text.size();
        }
        // The entries are compared one by one, in the order the read reports them.
        ASSERT_EQ(read.leftOut.size(), expected.size()) << read.text.toStdString();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(read.leftOut[i].label, expected[i].label) << i;
            EXPECT_EQ(read.leftOut[i].text.toStdU16String(), expected[i].text.toStdU16String()) << i;
            EXPECT_EQ(read.leftOut[i].offset, expected[i].offset) << i;
        }
    }
}

TEST_F(EngineTest, PageTextIgnoresThePagesOwnScripts)
{
    const QString body = u"<table><tr><td id=a class=b>Jane</td></tr></table><a href=\"#\">Go</a>"_s;
    loadBody(body);
    // The text of the page with no head script serves as the reference.
    const QString clean = m_engine.pageText();
    ASSERT_TRUE(clean.contains(u"TDab: Jane\r\n"_s));

    // In the head: a script in the body would be an element with text itself.
    const QString hostile = u"<script>"
                            "Object.defineProperty(HTMLElement.prototype, 'innerText', {get() { return 'HACKED'; }});"
                            "Object.defineProperty(Element.prototype, 'tagName', {get() { return 'HACKED'; }});"
                            "Object.defineProperty(Element.prototype, 'outerHTML', {get() { return 'HACKED'; }});"
                            "Element.prototype.getAttribute = function () { return 'HACKED'; };"
                            "Element.prototype.getElementsByTagName = function () { return []; };"
                            "Document.prototype.getElementsByTagName = function () { return []; };"
                            "Element.prototype.querySelectorAll = function () { return []; };"
                            "Array.prototype.join = function () { return 'HACKED'; };"
                            "String.prototype.replace = function () { return 'HACKED'; };"
                            "</script>"_s;
    // The head script replaces innerText, tagName, outerHTML, getAttribute, the element lookups,
    // Array join and String replace on their prototypes. The page text must still equal the
    // reference, and elements() must still report HTML first.
    loadBody(body, hostile);
    EXPECT_EQ(m_engine.pageText(), clean);
    const auto elements = m_engine.elements();
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements.front().tagName, u"HTML"_s);
}

TEST_F(EngineTest, PageTextWithoutAPageFails)
{
    // With no page loaded, reading the text throws, as every other call that needs a document
    // does.
    EXPECT_THROW(ReadPageText(m_engine), EngineError);
}

} // namespace harvexa::test
