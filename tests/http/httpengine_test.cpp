// The HTTP engine on a loopback server: the page text it reads, the rule it
// names when a page may read otherwise in the browser, and HTTP failures.
// The same pages in both engines are the browser tests' differential test.

#include "browser/htmlengine.h"
#include "browser/waits.h"
#include "http/autohtmlengine.h"
#include "http/httphtmlengine.h"
#include "browser/testserver.h"

#include <gtest/gtest.h>

namespace harvexa::test {

using namespace Qt::StringLiterals;

namespace {

// Builds a route for the test server: by default a 200 answer of UTF-8 HTML with no extra headers.
// Headers holds raw header lines, each ending in CR LF, as the gzip case passes them.
TestServer::Route route(const QByteArray &body, const QByteArray &status = "200 OK",
                        const QByteArray &contentType = "text/html; charset=utf-8", const QByteArray &headers = {})
{
    TestServer::Route r;
    r.body = body;
    r.status = status;
    r.contentType = contentType;
    r.headers = headers;
    return r;
}

} // namespace

// Each case loads one page into a fresh HttpHtmlEngine and checks, in this order, the load error,
// the text and the ineligibility rules.
TEST(HttpEngine, ReadsServedPages)
{
    // Each case names one page and gives either the exact text it should yield, a part of the rule
    // that makes it ineligible, or a part of its load error. An empty text means the text is not
    // compared, as for every ineligible page.
    const struct
    {
        const char *name;
        TestServer::Route route;
        QString text; // the page text; empty when the load fails
        QString ineligibility; // part of the rule the page meets; empty: eligible
        QString loadError; // the reason the load fails
    } cases[] = {
        {"nested elements each give a line",
         route("<div><span>Jane Roe</span></div>"),
         u"Key?\r\nDIV: Jane Roe\r\nSPAN: Jane Roe\r\n"_s,
         {},
         {}},
        {"link lines",
         route("<a id=next href=\"p2.html\">Next</a>"),
         u"Key?\r\nAnextOH: <a id=\"next\" href=\"p2.html\">Next</a>\r\nAnextIT: Next\r\n"_s,
         {},
         {}},
        {"Latin-1 by the header",
         route("<p>Caf\xe9</p>", "200 OK", "text/html; charset=iso-8859-1"),
         u"Key?\r\nP: Caf\u00e9\r\n"_s,
         {},
         {}},
        {"a script makes the page ineligible",
         route("<p>x</p><script>document.title='y'</script>"),
         {},
         u"a script runs on the page"_s,
         {}},
        {"a list box makes the page ineligible", route("<select><option>a</option></select>"), {}, u"list box"_s, {}},
        {"a CSS escape in a style attribute",
         route("<p style=\"d\\69 splay:none\">x</p>"),
         {},
         u"backslash escape"_s,
         {}},
        {"a CSS escape in a style sheet",
         route("<style>p { d\\69 splay: none }</style><p>x</p>"),
         {},
         u"backslash escape"_s,
         {}},
        {"a doctype that asks for quirks mode",
         route("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 "
               "Transitional//EN\"><p>a<table><tr><td>t</td></tr></table>b"),
         {},
         u"quirks mode"_s,
         {}},
        {"no doctype: quirks mode in both parsers",
         route("<p>a<table><tr><td>t</td></tr></table>"),
         u"Key?\r\nP: a\u00b7t\r\nTABLE: t\r\nTBODY: t\r\nTR: t\r\nTD: t\r\n"_s,
         {},
         {}},
        {"hidden until found", route("<div hidden=until-found>x</div>"), {}, u"until-found"_s, {}},
        {"a floating image", route("<p><img align=left src=a.png>x</p>"), {}, u"<img align=left>"_s, {}},
        {"a dialog", route("<dialog open>x</dialog>"), {}, u"<dialog>"_s, {}},
        {"an isindex", route("<isindex prompt=x>"), {}, u"<isindex>"_s, {}},
        {"a menuitem", route("<menu><menuitem>x</menuitem></menu>"), {}, u"<menuitem>"_s, {}},
        {"a form in a form", route("<form><p>a<form><p>b</form></form>"), {}, u"form in a form"_s, {}},
        {"a vertical tab",
         route("<p>a\x0B"
               "b</p>"),
         {},
         u"vertical tab"_s,
         {}},
        {"windows-1252 bytes it leaves undefined",
         route("<p>a\x81"
               "b</p>",
               "200 OK", "text/html; charset=cp1252"),
         {},
         u"leaves undefined"_s,
         {}},
        {"windows-874 bytes it leaves undefined",
         route("<p>a\x90"
               "b</p>",
               "200 OK", "text/html; charset=windows-874"),
         {},
         u"leaves undefined"_s,
         {}},
        {"a label the browser does not know",
         route("<p>Caf\xe9</p>", "200 OK", "text/html; charset=latin-1"),
         {},
         u"does not know"_s,
         {}},
        {"no label and an escape byte", route("<p>a\x1B$B</p>", "200 OK", "text/html"), {}, u"ISO-2022-JP"_s, {}},
        {"a namespace prefix in a link's markup",
         route("<a href=p2.html><svg><a xlink:href=x></a></svg>Next</a>"),
         {},
         u"namespace prefix"_s,
         {}},
        {"a compressed answer that does not decompress says why",
         route("not gzip at all", "200 OK", "text/html", "Content-Encoding: gzip\r\n"),
         {},
         {},
         u"Decompression failed: "_s},
        {"HTTP 404 fails as the browser's load does", route("gone", "404 Not Found"), {}, {}, u"HTTP status 404"_s},
    };
    // Each case gets its own server and engine, so no state carries from one page to the next. An
    // ASSERT that fails inside this loop returns from the test and skips the remaining cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.addRoute(u"/page.html"_s, c.route);
        HttpHtmlEngine engine;
        engine.navigate(server.url(u"/page.html"_s));
        ASSERT_TRUE(WaitForReady(engine, 10'000));
        // A case that expects a load error checks only that error and moves on, since a failed
        // load has no text or rules to compare.
        if (!c.loadError.isEmpty()) {
            EXPECT_TRUE(engine.loadError().contains(c.loadError)) << engine.loadError().toStdString();
            // A reason after the failure named, never an empty one.
            EXPECT_FALSE(engine.loadError().trimmed().endsWith(u':')) << engine.loadError().toStdString();
            continue;
        }
        // Compared as std::string so that an unexpected error is printed in the failure message.
        EXPECT_EQ(engine.loadError().toStdString(), "");
        if (!c.text.isEmpty()) {
            // Compared as UTF-16 so that non-ASCII characters, such as the é decoded from Latin-1
            // and the · between joined texts, print and compare without loss.
            EXPECT_EQ(engine.pageText().toStdU16String(), c.text.toStdU16String());
        }
        // All rules the page meets are joined with "; ", so one substring search finds the
        // expected rule wherever it falls in the list.
        const QString rules = engine.ineligibility().join(u"; ");
        if (c.ineligibility.isEmpty()) {
            // No rule expected means the page must meet none at all.
            EXPECT_EQ(rules.toStdString(), "");
        } else {
            EXPECT_TRUE(rules.contains(c.ineligibility)) << rules.toStdString();
        }
    }
}

// Clicks on the first link of a page served over HTTP: the reason the click
// fails, or none when it loads the link's page.
TEST(HttpEngine, ClicksLinks)
{
    // A non-empty error means the click must be refused with that text somewhere in its reason.
    const struct
    {
        const char *name;
        QByteArray page;
        QString error; // part of the reason the click fails; empty: it loads p2.html
    } cases[] = {
        {"a link to the next page", "<a href=\"p2.html\">Next</a>", {}},
        {"a page on the web opens no local file", "<a href=\"file:///etc/hostname\">Next</a>", u"file: address"_s},
        {"nor another scheme", "<a href=\"ftp://example.com/x\">Next</a>", u"ftp: address"_s},
        {"a link with an onclick handler", "<a href=\"p2.html\" onclick=\"go()\">Next</a>", u"onclick"_s},
        {"a link in an element with one", "<div onclick=\"go()\"><a href=\"p2.html\">Next</a></div>", u"onclick"_s},
        {"a link to download", "<a href=\"p2.html\" download>Next</a>", u"download"_s},
        {"a tab in a javascript: address", "<a href=\"java&#x09;script:go()\">Next</a>", u"runs a script"_s},
        {"line breaks in an address", "<a href=\"p&#x0A;2.h&#x0D;tml\">Next</a>", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.addRoute(u"/page.html"_s, route(c.page));
        // The page's first link is clicked, and /p2.html is served too so that a click that
        // succeeds has a page to load.
        server.addRoute(u"/p2.html"_s, route("<p>Second</p>"));
        HttpHtmlEngine engine;
        engine.navigate(server.url(u"/page.html"_s));
        ASSERT_TRUE(WaitForReady(engine, 10'000));
        QString error;
        // clickLink reports a refused click by throwing EngineError, whose message is kept; when
        // nothing is thrown, error stays empty.
        try {
            engine.clickLink(0);
        } catch (const EngineError &e) {
            error = e.message();
        }
        // An accepted click must be followed by a finished load of p2.html. The line-break case
        // passes only because URL parsing drops tabs and line breaks, turning p\n2.h\rtml into
        // p2.html; the same rule is why java\tscript: is caught as a script address.
        if (c.error.isEmpty()) {
            EXPECT_EQ(error.toStdString(), "");
            ASSERT_TRUE(WaitForReady(engine, 10'000));
            EXPECT_EQ(engine.url(), server.url(u"/p2.html"_s));
        } else {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            // A refused click must leave the engine on the page it was on.
            EXPECT_EQ(engine.url(), server.url(u"/page.html"_s));
        }
    }
}

// What auto says served an address, its reason never empty. The HTTP engine
// stands in for the browser: only the decisions are tested here.
TEST(HttpEngine, AutoSaysWhoServedTheAddress)
{
    // Each case gives a page and the exact servedBy sentence expected after its first page is
    // read.
    const struct
    {
        const char *name;
        QByteArray page;
        QString servedBy;
    } cases[] = {
        {"a run that ends on page 1 (its next-page element a form's button)",
         "<p>a</p><form action=p2.html><button>Next</button></form>",
         u"the browser served every page: the run went no further than page 1, which the browser always reads"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.addRoute(u"/page.html"_s, route(c.page));
        AutoHtmlEngine engine(std::make_unique<HttpHtmlEngine>(), std::make_unique<HttpHtmlEngine>(), 10, {});
        engine.navigate(server.url(u"/page.html"_s));
        ASSERT_TRUE(WaitForReady(engine, 10'000));
        // pageText() is called only for its effect and its result is dropped, so that servedBy is
        // read after a page has been read.
        engine.pageText();
        // The whole sentence is compared, so the reason must match word for word.
        EXPECT_EQ(engine.servedBy().toStdString(), c.servedBy.toStdString());
    }
}

} // namespace harvexa::test
