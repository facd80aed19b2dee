// The HTTP engine on a loopback server: the page text it reads, the rule it
// names when a page may read otherwise in the browser, and HTTP failures.
// The same pages in both engines are the browser tests' differential test.

#include "browser/htmlengine.h"
#include "browser/waits.h"
#include "http/httphtmlengine.h"
#include "browser/testserver.h"

#include <gtest/gtest.h>

namespace harvexa::test {

using namespace Qt::StringLiterals;

namespace {

TestServer::Route route(const QByteArray &body, const QByteArray &status = "200 OK",
                        const QByteArray &contentType = "text/html; charset=utf-8")
{
    TestServer::Route r;
    r.body = body;
    r.status = status;
    r.contentType = contentType;
    return r;
}

} // namespace

TEST(HttpEngine, ReadsServedPages)
{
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
        {"HTTP 404 fails as the browser's load does", route("gone", "404 Not Found"), {}, {}, u"HTTP status 404"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.addRoute(u"/page.html"_s, c.route);
        HttpHtmlEngine engine;
        engine.navigate(server.url(u"/page.html"_s));
        ASSERT_TRUE(WaitForReady(engine, 10'000));
        if (!c.loadError.isEmpty()) {
            EXPECT_TRUE(engine.loadError().contains(c.loadError)) << engine.loadError().toStdString();
            continue;
        }
        EXPECT_EQ(engine.loadError().toStdString(), "");
        if (!c.text.isEmpty()) {
            EXPECT_EQ(engine.pageText().toStdU16String(), c.text.toStdU16String());
        }
        const QString rules = engine.ineligibility().join(u"; ");
        if (c.ineligibility.isEmpty()) {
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
    const struct
    {
        const char *name;
        QByteArray page;
        QString error; // part of the reason the click fails; empty: it loads p2.html
    } cases[] = {
        {"a link to the next page", "<a href=\"p2.html\">Next</a>", {}},
        {"a page on the web opens no local file", "<a href=\"file:///etc/hostname\">Next</a>", u"file: address"_s},
        {"nor another scheme", "<a href=\"ftp://example.com/x\">Next</a>", u"ftp: address"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.addRoute(u"/page.html"_s, route(c.page));
        server.addRoute(u"/p2.html"_s, route("<p>Second</p>"));
        HttpHtmlEngine engine;
        engine.navigate(server.url(u"/page.html"_s));
        ASSERT_TRUE(WaitForReady(engine, 10'000));
        QString error;
        try {
            engine.clickLink(0);
        } catch (const EngineError &e) {
            error = e.message();
        }
        if (c.error.isEmpty()) {
            EXPECT_EQ(error.toStdString(), "");
            ASSERT_TRUE(WaitForReady(engine, 10'000));
            EXPECT_EQ(engine.url(), server.url(u"/p2.html"_s));
        } else {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            EXPECT_EQ(engine.url(), server.url(u"/page.html"_s));
        }
    }
}

} // namespace harvexa::test
