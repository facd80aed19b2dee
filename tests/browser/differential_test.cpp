// The page text without a browser against the browser's: every page of the
// fixtures and every case below is read by both; where the page is eligible
// the two texts must be equal to the byte, and where it is not the rule it
// meets must be the one the case names.

#include "enginefixture.h"

#include "http/httphtmlengine.h"
#include "http/statictext.h"

#include <QWebEngineProfile>

#include <QDir>
#include <QFile>

namespace harvexa::test {

using namespace Qt::StringLiterals;

namespace {

// Returns a copy in which each CR LF pair becomes ⏎ plus a newline and each tab becomes →. Failure
// messages then show line ends and tabs that would otherwise be invisible.
QString visible(QString s)
{
    return s.replace(u"\r\n"_s, u"\u23CE\n"_s).replace(u'\t', u"\u2192"_s);
}

// `pages` counts every page compared and `eligible` counts those that passed the eligibility
// rules; the two give the percentage printed after each test.
struct Tally
{
    int pages = 0;
    int eligible = 0;
};

} // namespace

class DifferentialTest : public EngineTest
{
protected:
    // The size is asserted first so the loop cannot index past the shorter list; the failed
    // assertion returns from this helper only. Elements are compared in order, field by field, and
    // each failure is labelled with the browser element's tag and position.
    static void expectSameElements(const std::vector<ElementInfo> &mine, const std::vector<ElementInfo> &browser,
                                   const QUrl &url)
    {
        ASSERT_EQ(mine.size(), browser.size()) << url.toString().toStdString();
        for (std::size_t i = 0; i < mine.size(); ++i) {
            const ElementInfo &a = mine[i];
            const ElementInfo &b = browser[i];
            SCOPED_TRACE(b.tagName.toStdString() + " " + std::to_string(i));
            EXPECT_EQ(a.index, b.index);
            EXPECT_EQ(a.tagName, b.tagName);
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.className, b.className);
            EXPECT_EQ(a.title, b.title);
            // Both texts go through `visible` and are converted to standard strings so that a
            // mismatch prints readable text with its line ends shown.
            EXPECT_EQ(visible(a.innerText).toStdString(), visible(b.innerText).toStdString());
            EXPECT_EQ(a.outerHTML.toStdString(), b.outerHTML.toStdString());
            EXPECT_EQ(a.href, b.href);
            EXPECT_EQ(a.isLink, b.isLink);
        }
    }

    // Reads `url` (a file holding `bytes`) in the browser and without one;
    // the page's ineligibility, or a failure when an eligible page differs.
    QStringList compare(const QUrl &url, const QByteArray &bytes, Tally &tally)
    {
        // The browser reads the file from disk, while the reader without a browser parses the same
        // bytes held in memory.
        load(url);
        const PageRead browser = m_engine.pageRead();
        const StaticPage page(HtmlTree::parse(bytes), url, {}, false);
        // Every page is counted before the eligibility check, so ineligible pages stay in the
        // denominator of the printed percentage.
        ++tally.pages;
        // An ineligible page returns its reasons at once and is not compared, because the two
        // texts may legitimately differ.
        if (!page.ineligibility().isEmpty())
            return page.ineligibility();
        ++tally.eligible;
        const PageRead mine = page.read(true);
        EXPECT_EQ(visible(mine.text).toStdString(), visible(browser.text).toStdString())
            << url.toString().toStdString();
        // A size mismatch is reported without stopping. The loop then runs only to the shorter
        // length, so the shared entries are still compared without reading past either end.
        EXPECT_EQ(mine.leftOut.size(), browser.leftOut.size()) << url.toString().toStdString();
        for (std::size_t i = 0; i < std::min(mine.leftOut.size(), browser.leftOut.size()); ++i)
            EXPECT_EQ(mine.leftOut[i], browser.leftOut[i]) << url.toString().toStdString() << " left out " << i;
        // What the next-page search and the phone reveal decide on.
        expectSameElements(page.elements(), m_engine.elements(), url);
        expectSameElements(page.links(), m_engine.links(), url);
        // An empty list tells the caller the page was eligible. Any mismatches have already been
        // recorded as failures.
        return {};
    }
};

TEST_F(DifferentialTest, CasesReadAlikeWithAndWithoutBrowser)
{
    const struct
    {
        const char *name;
        QString body;
        // The text is matched as a substring of all the reasons joined by spaces, so a single word
        // such as `SVG` is enough to name the rule.
        QString ineligibleBecause = QString(); // a word of the rule the page meets; empty: eligible
    } cases[] = {
        {"blocks in inline", u"<span>a <div>b</div> c</span>"_s},
        {"spaces around inline", u"<div> <span> a </span> <b> b </b> </div>"_s},
        {"paragraphs", u"<div><p>one</p><p>two</p>three</div>"_s},
        {"table", u"<table><tr><td>a</td><td>b</td></tr><tr><td></td><td>c</td></tr></table>"_s},
        {"table sections",
         u"<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>a</td></tr><tr><td>b</td></tr></tbody></table>"_s},
        {"br", u"<div>a <br> b<br></div>"_s},
        {"image between", u"<div>a <img src=x.png> b</div><div><img src=y.png> c</div>"_s},
        {"input between", u"<div>a <input value=v> b</div>"_s},
        {"button", u"<div>a <button> b </button> c</div>"_s},
        {"textarea", u"<div>a <textarea>t</textarea> b</div>"_s},
        {"pre", u"<pre>\n  a  b\n\tc\n</pre>"_s},
        {"list", u"<ul><li>a</li><li>b <ul><li>c</li></ul></li></ul>"_s},
        {"definition list", u"<dl><dt>a</dt><dd>b</dd></dl>"_s},
        {"hidden", u"<div>a<span hidden>b</span>c</div>"_s},
        {"wbr", u"<div>a<wbr>b c <wbr> d</div>"_s},
        {"entities", u"<div>a&nbsp;b &amp; &lt;c&gt; \u00e9</div><a href=\"x?a=1&amp;b=2\" title='q\"'>l&nbsp;</a>"_s},
        {"carriage return", u"<div>a&#13;b</div><div>c &#13; d</div>"_s},
        {"form feed", u"<div>a&#12;b</div><div>c &#12; d</div>"_s},
        {"link markup", u"<a href=#x class=c id=i><b>B</b> <img src=i.png alt=\"i\"></a>"_s},
        {"comment in link", u"<a href=#><!-- c -->x</a>"_s},
        {"svg with text", u"<div>a<svg><text>t</text></svg>b</div>"_s, u"SVG"_s},
        {"svg icon in a link",
         u"<a href=\"n\"><svg viewBox=\"0 0 2 2\"><path d=\"M0 0\"/><clipPath id=c></clipPath></svg> Next</a>"_s},
        {"east asian line break", u"<p>\u6f22\u5b57\n\u6f22\u5b57</p>"_s, u"East Asian"_s},
        {"east asian beside latin", u"<p>\u6f22\u5b57\nab</p>"_s},
        {"empty inline between", u"<div>a <span> </span> b <i></i> c</div>"_s},
        {"paragraph in list item", u"<ol><li><p>a</p>b</li><li>c</li></ol>"_s},
        {"listing xmp", u"<listing>\na  b</listing><xmp><b>x</b>  y</xmp>"_s},
        {"inline formatting",
         u"<p>a <q>q</q> <abbr title=t>ab</abbr> x<sup>2</sup> <small>s</small> <label>l</label></p>"_s},
        {"media", u"<div>a<video>v</video><audio controls>c</audio><audio>n</audio>b</div>"_s},
        {"marquee and hr", u"<div>a<marquee> m </marquee>b<hr>c</div>"_s},
        {"dialog", u"<dialog>closed</dialog><dialog open>open</dialog>"_s, u"<dialog>"_s},
        {"upper case markup", u"<A HREF=\"X\" ID=Next>Go</A><DIV CLASS=C>d</DIV>"_s},
        {"attributes without value", u"<a href=# download data-x>x</a>"_s},
        {"rows in several sections",
         u"<table><tr><td>a</td></tr></table><table><tbody><tr><td>b</td></tr></tbody><tfoot><tr><td>c</td></tr></tfoot></table>"_s},
        {"cells of a row with one", u"<table><tr><td>a</td></tr><tr><th>b</th><td>c</td></tr></table>"_s},
        {"block in link", u"<a href=#><div>a</div><div>b</div></a>"_s},
        {"spaces before block end", u"<div>a <b>b </b></div><div><span> c </span></div>"_s},
        {"tabs and newlines", u"<div>a\t\tb\n\nc</div>"_s},
        {"math", u"<div>a<math><mi>x</mi></math>b</div>"_s},
        {"iframe elsewhere", u"<div>a<iframe src=\"http://example.invalid/\">f</iframe>b</div>"_s},
        {"canvas", u"<div>a<canvas>fallback</canvas>b</div>"_s},
        {"template", u"<div>a<template><p>t</p></template>b</div>"_s},
        {"json data", u"<script type=\"application/ld+json\">{\"a\": 1}</script><p>x</p>"_s},
        {"nowrap cell", u"<table><tr><td nowrap> a  b </td></tr></table>"_s},
        {"headings", u"<h1>a</h1>text<h2>b</h2>"_s},
        {"inline block then text", u"<div><button>b</button> c</div>"_s},
        {"address and center", u"<address>a</address><center>b</center>"_s},
        {"unknown element", u"<foo-bar>x</foo-bar><x-y> y </x-y>"_s},
        {"caption", u"<table><caption>c</caption><tr><td>a</td></tr></table>"_s},
        {"nested table", u"<table><tr><td><table><tr><td>a</td></tr></table></td><td>b</td></tr></table>"_s},
        {"zero width space", u"<div>a\u200b\nb</div>"_s},
        {"fieldset", u"<fieldset><legend>l</legend>x</fieldset>"_s},
        {"noframes", u"<noframes><p>n</p></noframes><p>x</p>"_s},
        {"style in body", u"<style>p { color: red }</style><p>x</p>"_s},
        {"script", u"<script>var a;</script><p>x</p>"_s, u"script"_s},
        {"display by style", u"<p style=\"display:none\">x</p>"_s, u"display"_s},
        {"onload", u"<img src=x.png onerror=\"this.alt='y'\"><p>x</p>"_s, u"onerror"_s},
        {"select", u"<div>a<select><option>o1<option>o2</select>b</div>"_s, u"list box"_s},
        {"display by an escaped style", u"<p style=\"d\\69 splay:none\">x</p>"_s, u"backslash escape"_s},
        {"hidden until found", u"<div hidden=until-found>x</div>"_s, u"until-found"_s},
        {"floating image", u"<p>a<img align=right src=x.png>b</p>"_s, u"<img align=right>"_s},
        {"form in a form", u"<form><p>a<form><p>b</form></form>"_s, u"form in a form"_s},
        {"vertical tab", u"<p>a\u000bb</p>"_s, u"vertical tab"_s},
        {"prefixed attribute in a link", u"<a href=#><svg><a xlink:href=#x></a></svg>x</a>"_s, u"namespace prefix"_s},
    };
    Tally tally;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same UTF-8 bytes are written to disk for the browser and handed to the static
        // reader, so both read identical input.
        const QByteArray html = page(c.body).toUtf8();
        // The file name comes from the page count, which `compare` raises once per case, giving
        // `case0.html`, then `case1.html`, and so on, so no case overwrites another.
        const QUrl url = writePage(QStringLiteral("case%1.html").arg(tally.pages), QString::fromUtf8(html));
        const QStringList reasons = compare(url, html, tally);
        // An eligible case must produce no reasons; an ineligible one must produce a reason that
        // mentions the named rule.
        if (c.ineligibleBecause.isEmpty())
            EXPECT_TRUE(reasons.isEmpty()) << reasons.join(u"; "_s).toStdString();
        else
            EXPECT_TRUE(reasons.join(u' ').contains(c.ineligibleBecause)) << reasons.join(u"; "_s).toStdString();
    }
    // `tally.pages` is never zero here because the table is not empty, so the division is defined.
    // For example, 60 eligible of 65 cases prints 92 %.
    std::printf("Eligible for the HTTP engine: %d of %d cases (%.0f %%)\n", tally.eligible, tally.pages,
                100.0 * tally.eligible / tally.pages);
}

TEST_F(DifferentialTest, FixturePagesReadAlikeWhereEligible)
{
    QStringList files;
    // The files are taken sorted by name from each of the three source folders, so the order of
    // pages and of the printed list is stable.
    for (const char *folder : {"tests/fixtures/layouts", "tests/fixtures/propose", "examples/site"}) {
        QDir dir(QStringLiteral(HARVEXA_SOURCE "/") + QLatin1String(folder));
        for (const QString &name : dir.entryList({u"*.html"_s}, QDir::Files, QDir::Name))
            files.append(dir.filePath(name));
    }
    // A wrong source path would yield too few or no files. The test would then pass without
    // checking anything, and the percentage below would divide by zero.
    ASSERT_GT(files.size(), 20);
    Tally tally;
    QStringList ineligible;
    // `std::as_const` keeps the range-for from detaching the shared `QStringList`.
    for (const QString &path : std::as_const(files)) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList reasons = compare(QUrl::fromLocalFile(path), file.readAll(), tally);
        // Unlike the cases above, ineligibility is not a failure here. It is only collected, with
        // the path relative to the source folder, and printed after the totals.
        if (!reasons.isEmpty())
            ineligible.append(QDir(QStringLiteral(HARVEXA_SOURCE)).relativeFilePath(path) + u": "_s
                              + reasons.join(u"; "_s));
    }
    std::printf("Eligible for the HTTP engine: %d of %d fixture pages (%.0f %%)\n", tally.eligible, tally.pages,
                100.0 * tally.eligible / tally.pages);
    for (const QString &line : std::as_const(ineligible))
        std::printf("  not eligible: %s\n", qPrintable(line));
}

// Sites answer by the name a visitor gives: both engines give the browser's.
TEST_F(DifferentialTest, BothEnginesNameThemselvesAlike)
{
    // Both engines must send the browser profile's default user agent, so a site answers the HTTP
    // engine as it answers the browser.
    EXPECT_EQ(HttpHtmlEngine::defaultUserAgent(), QWebEngineProfile::defaultProfile()->httpUserAgent());
}

} // namespace harvexa::test
