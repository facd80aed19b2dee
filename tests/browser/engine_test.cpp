// Navigation, the ready state, element snapshots and clicks on real pages.

#include "enginefixture.h"
#include "testserver.h"

#include "browser/pagetext.h"

#include <algorithm>

namespace harvexa::test {

using namespace Qt::StringLiterals;

namespace {

// Returns the `index` field of the first element whose id is `id`, or -1 if none matches. Because
// it returns the element's own number and not its place in the vector, the result is a position in
// the whole document even when `elements` is a filtered list.
int indexOfId(const std::vector<ElementInfo> &elements, const QString &id)
{
    const auto it = std::find_if(elements.begin(), elements.end(), [&](const ElementInfo &e) { return e.id == id; });
    return it == elements.end() ? -1 : it->index;
}

} // namespace

TEST_F(EngineTest, CompleteAndWithoutDocumentBeforeAnyLoad)
{
    // Before any navigation the engine reports Complete and not busy, so a wait with a 1 ms limit
    // still succeeds. Every call that needs a document throws EngineError instead.
    EXPECT_EQ(m_engine.readyState(), HtmlEngine::Complete);
    EXPECT_FALSE(m_engine.busy());
    EXPECT_TRUE(WaitForReady(m_engine, 1));
    EXPECT_THROW(m_engine.elements(), EngineError);
    EXPECT_THROW(m_engine.links(), EngineError);
    EXPECT_THROW(m_engine.linkText(0), EngineError);
    EXPECT_THROW(m_engine.clickElement(0), EngineError);
    // Without history, back and forward do nothing.
    m_engine.goBack();
    m_engine.goForward();
    EXPECT_EQ(m_engine.readyState(), HtmlEngine::Complete);
}

TEST_F(EngineTest, ElementAndLinkSnapshots)
{
    // The body holds an ordinary link, an anchor with only a name, an image-map area and an SVG
    // anchor, so the snapshot has to tell which of them count as links.
    loadBody(u"<p id=intro class=lead title=Hello>Hi</p>"
             "<a id=home href=\"index.html\" title=\"Home page\">Home</a>"
             "<a id=named name=anchor>no address</a>"
             "<map name=m><area id=spot href=\"area.html\" shape=rect coords=\"0,0,1,1\"></map>"
             "<svg><a id=svglink href=\"#s\"><text>drawn</text></a></svg>"_s);

    // The unfiltered list also holds HTML, HEAD and the META that page() puts into every head.
    const auto elements = m_engine.elements();
    QStringList tags;
    for (const ElementInfo &element : elements)
        tags << element.tagName;
    // Every element in source order; SVG's keep their case.
    ASSERT_EQ(tags, (QStringList{u"HTML"_s, u"HEAD"_s, u"META"_s, u"BODY"_s, u"P"_s, u"A"_s, u"A"_s, u"MAP"_s,
                                 u"AREA"_s, u"svg"_s, u"a"_s, u"text"_s}));
    // Each element's index equals its place in the unfiltered list; the filtered checks below
    // depend on this.
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ(elements[i].index, int(i));

    const ElementInfo &p = elements[indexOfId(elements, u"intro"_s)];
    EXPECT_EQ(p.tagName, u"P"_s);
    EXPECT_EQ(p.className, u"lead"_s);
    EXPECT_EQ(p.title, u"Hello"_s);
    EXPECT_EQ(p.innerText, u"Hi"_s);
    // outerHTML is the serialized markup, so the unquoted attributes come back quoted.
    EXPECT_EQ(p.outerHTML, u"<p id=\"intro\" class=\"lead\" title=\"Hello\">Hi</p>"_s);
    EXPECT_FALSE(p.isLink);
    EXPECT_TRUE(p.href.isEmpty());

    const ElementInfo &home = elements[indexOfId(elements, u"home"_s)];
    EXPECT_TRUE(home.isLink);
    // href holds the address resolved against the page's own URL, not the attribute as written.
    EXPECT_EQ(home.href, m_engine.url().resolved(QUrl(u"index.html"_s)).toString());
    EXPECT_FALSE(elements[indexOfId(elements, u"named"_s)].isLink);
    // An SVG anchor is not a link even when it has an href, and it has no inner text.
    const ElementInfo &svgLink = elements[indexOfId(elements, u"svglink"_s)];
    EXPECT_EQ(svgLink.tagName, u"a"_s);
    EXPECT_FALSE(svgLink.isLink);
    EXPECT_TRUE(svgLink.innerText.isEmpty());

    // Filtered: anchors in any case and the named tags exactly, numbered as in the whole collection.
    const auto candidates = m_engine.elements({u"A"_s, u"AREA"_s, u"map"_s});
    QStringList ids;
    for (const ElementInfo &e : candidates) {
        ids.append(e.id);
        // A filtered entry keeps its index from the whole collection, so it can be passed straight
        // to clickElement.
        EXPECT_EQ(e.index, indexOfId(elements, e.id));
    }
    // The lower-case "map" matches nothing, because the HTML tag is "MAP"; a match would have
    // added the map's empty id. The SVG "a" does match "A".
    EXPECT_EQ(ids, (QStringList{u"home"_s, u"named"_s, u"spot"_s, u"svglink"_s}));

    // links() numbers only real links. That gives the area index 1, and linkText(2) falls past the
    // end of the list.
    const auto links = m_engine.links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].id, u"home"_s);
    EXPECT_EQ(links[1].id, u"spot"_s);
    EXPECT_EQ(links[1].tagName, u"AREA"_s);
    EXPECT_EQ(links[1].index, 1);
    EXPECT_EQ(m_engine.linkText(0), u"Home"_s);
    EXPECT_THROW(m_engine.linkText(2), EngineError);
}

TEST_F(EngineTest, LinkTextIsReadAfreshAfterAClick)
{
    // The handler rewrites the link's own text and the span, then returns false, so the click
    // loads nothing.
    loadBody(u"<a href=\"#\" onclick=\"this.textContent = 'Hide number';"
             " document.getElementById('tel').textContent = '555-1234'; return false\">Show number</a>"
             "<span id=tel></span>"_s);
    EXPECT_EQ(m_engine.linkText(0), u"Show number"_s);
    m_engine.clickLink(0);
    EXPECT_EQ(m_engine.readyState(), HtmlEngine::Complete);
    // linkText reads the live page at call time, so it returns the text the script wrote rather
    // than the text read before the click.
    EXPECT_EQ(m_engine.linkText(0), u"Hide number"_s);
    // A page-text line is the tag, id and class run together, then ": " and the text, ended by CR
    // LF.
    EXPECT_TRUE(ReadPageText(m_engine).contains(u"\r\nSPANtel: 555-1234\r\n"_s));
    // The page has one link, so index 1 is out of range.
    EXPECT_THROW(m_engine.clickLink(1), EngineError);
}

TEST_F(EngineTest, ClickElementClicksTheElementThatWasRead)
{
    // The first button inserts a paragraph at the start of the body, which moves every later
    // element one place on.
    const QString body
        = u"<button id=add onclick=\"document.body.insertBefore("
          "document.createElement('p'), document.body.firstChild)\">add</button>"
          "<button id=mark onclick=\"document.getElementById('out').textContent = 'marked'\">mark</button>"
          "<div id=out></div>"_s;
    loadBody(body);
    const auto elements = m_engine.elements();
    const int add = indexOfId(elements, u"add"_s);
    const int mark = indexOfId(elements, u"mark"_s);
    m_engine.clickElement(add); // every later element moves one position on
    // The index read before the first click still reaches the mark button, although the page has
    // moved it since.
    m_engine.clickElement(mark);
    EXPECT_TRUE(ReadPageText(m_engine).contains(u"\r\nDIVout: marked\r\n"_s));
    // An index equal to the snapshot's size is past its end.
    EXPECT_THROW(m_engine.clickElement(int(elements.size())), EngineError);

    // A new document has no snapshot: the position counts in the page as it is.
    loadBody(body);
    // The old snapshot's index works here because the add button was not clicked on this new
    // document, so its layout is the same.
    m_engine.clickElement(mark);
    EXPECT_TRUE(ReadPageText(m_engine).contains(u"\r\nDIVout: marked\r\n"_s));
}

// A wait right after a click must see the page the click opens, however late
// the engine starts loading it.
TEST_F(EngineTest, WaitAfterAClickSeesTheNewPage)
{
    TestServer server;
    server.addPage(
        u"/start.html"_s,
        page(u"<a id=slow href=\"/slow.html\">slow server</a>"
             "<a id=timer href=\"#\" onclick=\"setTimeout(function () { location.href = '/timer.html'; }, 100);"
             " return false\">scripted later</a>"
             "<a id=window href=\"/window.html\" target=\"_blank\">new window</a>"
             "<form action=\"/form.html\"><button id=send>send</button></form>"_s));
    // Each case leaves the start page in a different way: a server that answers after 1500 ms, a
    // script timer set to 100 ms, a new window, or a form submit.
    const struct
    {
        const char *id;
        const char *path;
        int delayMs;
    } cases[] = {
        {"slow", "/slow.html", 1500},
        {"timer", "/timer.html", 0},
        {"window", "/window.html", 0},
        {"send", "/form.html", 0},
    };
    for (const auto &c : cases)
        server.addPage(QLatin1String(c.path), page(u"<p id=arrived>"_s + QLatin1String(c.path) + u"</p>"_s), c.delayMs);

    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        load(server.url(u"/start.html"_s));
        const auto elements = m_engine.elements();
        const int index = indexOfId(elements, QLatin1String(c.id));
        ASSERT_GE(index, 0);
        m_engine.clickElement(index);
        // The engine must report a load in progress right after the click, even in the delayed
        // cases. Otherwise the wait below could return on the old page.
        EXPECT_NE(m_engine.readyState(), HtmlEngine::Complete);
        ASSERT_TRUE(WaitForReady(m_engine, LoadTimeoutMs));
        // The page a click opens becomes the engine's current page, including the one opened with
        // target=_blank.
        EXPECT_EQ(m_engine.url().path(), QLatin1String(c.path));
        EXPECT_TRUE(ReadPageText(m_engine).contains(u"Parrived: "_s + QLatin1String(c.path)));
    }
}

// Clicks that load nothing leave the engine complete.
TEST_F(EngineTest, ClicksWithoutALoadLeaveTheEngineComplete)
{
    TestServer server;
    // A 204 answer has no content, so following the link produces no new page.
    TestServer::Route noContent;
    noContent.status = "204 No Content";
    noContent.body.clear();
    server.addRoute(u"/nothing"_s, noContent);
    server.addPage(u"/start.html"_s, page(u"<a id=hash href=\"#part2\">same page</a>"
                                          "<a id=nothing href=\"/nothing\">no content</a>"
                                          "<button id=toggle onclick=\"this.textContent = 'on'\">off</button>"
                                          "<p id=part2>part 2</p>"_s));
    load(server.url(u"/start.html"_s));
    const auto elements = m_engine.elements();
    // hash is clicked twice, so a repeat of the same fragment must also leave the engine ready and
    // on the start page.
    for (const char *id : {"hash", "hash", "nothing", "toggle"}) {
        SCOPED_TRACE(id);
        m_engine.clickElement(indexOfId(elements, QLatin1String(id)));
        EXPECT_TRUE(WaitForReady(m_engine, LoadTimeoutMs));
        EXPECT_EQ(m_engine.url().path(), u"/start.html"_s);
    }
    // Only the fragment links changed the address, so it ends with #part2.
    EXPECT_EQ(m_engine.url().fragment(), u"part2"_s);
}

TEST_F(EngineTest, BackAndForward)
{
    const QUrl first = writePage(u"first.html"_s, page(u"<p>first</p>"_s));
    const QUrl second = writePage(u"second.html"_s, page(u"<p>second</p>"_s));
    // Two loads give a history of two entries, which back and forward then move through.
    load(first);
    load(second);
    m_engine.goBack();
    ASSERT_TRUE(WaitForReady(m_engine, LoadTimeoutMs));
    EXPECT_EQ(m_engine.url(), first);
    m_engine.goForward();
    ASSERT_TRUE(WaitForReady(m_engine, LoadTimeoutMs));
    EXPECT_EQ(m_engine.url(), second);
    m_engine.goForward(); // nothing further: ignored
    EXPECT_EQ(m_engine.readyState(), HtmlEngine::Complete);
}

TEST_F(EngineTest, PageThatDoesNotAnswerFailsTheCall)
{
    // The button's handler runs a busy loop for 1500 ms, so the page cannot answer during it.
    loadBody(u"<button onclick=\"const end = Date.now() + 1500; while (Date.now() < end) {}\">busy</button>"
             "<p>done</p>"_s);
    // The 300 ms limit is well below the handler's 1500 ms.
    m_engine.setAnswerTimeout(300);
    const auto elements = m_engine.elements();
    try {
        // The last element is the P, so the element just before it is the button.
        m_engine.clickElement(elements.back().index - 1);
        ADD_FAILURE() << "the click should have timed out";
    } catch (const EngineError &e) {
        EXPECT_TRUE(e.message().contains(u"did not answer"_s)) << e.what();
    }
    // The late answer of the first call must not disturb the next one.
    m_engine.setAnswerTimeout(LoadTimeoutMs);
    EXPECT_TRUE(ReadPageText(m_engine).contains(u"\r\nP: done\r\n"_s));
}

TEST_F(EngineTest, StartPageFromAString)
{
    // setHtml loads the markup from the string, using the given address as its base. Until the
    // wait finishes, the state is not Complete.
    m_engine.setHtml(page(u"<p>start</p>"_s), QUrl(u"file:///start/"_s));
    EXPECT_NE(m_engine.readyState(), HtmlEngine::Complete);
    ASSERT_TRUE(WaitForReady(m_engine, LoadTimeoutMs));
    // The text is the "Key?" line followed by one line for each element that has text.
    EXPECT_EQ(ReadPageText(m_engine), u"Key?\r\nP: start\r\n"_s);
}

} // namespace harvexa::test
