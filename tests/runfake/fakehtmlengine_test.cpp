// The scripted engine keeps the promises of the engine interface that a
// capture run relies on: otherwise the run tests on it would prove nothing.

#include "support/fakehtmlengine.h"
#include "support/qtprinters.h"

#include "browser/waits.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace harvexa::test {
namespace {

QUrl address(const QString &path)
{
    return QUrl(u"https://fake.test/"_s + path);
}

class FakeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each signal appends a line to m_events, so a test can compare the order the engine
        // emitted them in; the engine is the context, so the connections end with it.
        QObject::connect(&m_engine, &HtmlEngine::readyStateChanged, &m_engine, [this](int state) {
            m_events.append(u"state %1"_s.arg(state));
            // Reading loadError() inside the Complete notification shows whether the error was
            // already in place when the state changed, which the expected "loadError" lines check.
            if (state == HtmlEngine::Complete)
                m_events.append(u"loadError \"%1\""_s.arg(m_engine.loadError()));
        });
        QObject::connect(&m_engine, &HtmlEngine::documentComplete, &m_engine,
                         [this](const QUrl &url) { m_events.append(u"documentComplete "_s + url.path()); });
        QObject::connect(&m_engine, &HtmlEngine::loadFailed, &m_engine,
                         [this](const QString &reason) { m_events.append(u"loadFailed "_s + reason); });
    }

    // An ASSERT failing here returns from this helper only; the test is marked failed but carries
    // on.
    void show(const QString &path)
    {
        m_engine.navigate(address(path));
        ASSERT_TRUE(WaitForReady(m_engine, 5000));
    }

    FakeHtmlEngine m_engine;
    QStringList m_events;
};

TEST_F(FakeEngineTest, LoadsReportTheirStatesAndFailuresInOrder)
{
    // Every case loads the same address: addPage replaces the page stored there, so each case sees
    // only its own script.
    const struct
    {
        const char *name;
        FakePage page;
        QStringList events;
    } cases[] = {
        {"loads",
         {.url = address(u"one"_s)},
         {u"state 1"_s, u"state 4"_s, u"loadError \"\""_s, u"documentComplete /one"_s}},
        {"slowly",
         {.url = address(u"one"_s), .loadDelayMs = 20},
         {u"state 1"_s, u"state 4"_s, u"loadError \"\""_s, u"documentComplete /one"_s}},
        {"fails",
         {.url = address(u"one"_s), .loadError = u"connection refused"_s},
         {u"state 1"_s, u"state 4"_s, u"loadError \"connection refused\""_s, u"documentComplete /one"_s,
          u"loadFailed connection refused"_s}},
    };
    // The engine carries over from case to case, each one starting from the Complete the last one
    // ended in, so its navigate changes the state again and emits afresh.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_engine.addPage(c.page);
        m_events.clear();

        m_engine.navigate(c.page.url);
        // Loading is set inside navigate() itself, before any event runs.
        EXPECT_EQ(m_engine.readyState(), HtmlEngine::Loading);
        ASSERT_TRUE(WaitForReady(m_engine, 5000));

        EXPECT_EQ(m_events, c.events);
        // A failed load that does not keep the old page still shows the failing page, so its
        // address is the one shown.
        EXPECT_EQ(m_engine.url(), c.page.url);
    }
}

TEST_F(FakeEngineTest, AnAddressWithoutAPageFailsToLoad)
{
    // No page was added for this address, so the engine loads a 404 page carrying FakePage's
    // default text.
    show(u"nowhere"_s);
    EXPECT_EQ(m_engine.loadError(), u"HTTP status 404"_s);
    EXPECT_EQ(m_engine.pageText(), u"Key?\r\n"_s);
}

TEST_F(FakeEngineTest, APageThatNeverCompletesKeepsTheOldOneShown)
{
    m_engine.addPage({.url = address(u"one"_s), .pageText = u"Key?\r\nP: one\r\n"_s});
    m_engine.addPage({.url = address(u"two"_s), .loadDelayMs = FakePage::NeverCompletes});
    show(u"one"_s);

    // Page two never completes, so the engine stays Loading and page one remains the page shown.
    m_engine.navigate(address(u"two"_s));

    EXPECT_FALSE(WaitForReady(m_engine, 50));
    EXPECT_EQ(m_engine.url(), address(u"one"_s));
    EXPECT_EQ(m_engine.pageText(), u"Key?\r\nP: one\r\n"_s);
    // The pageText() read above was made while the load was still under way, and page one answered
    // it.
    EXPECT_EQ(m_engine.callsWhileLoading(), 1);
}

// The load abandoned would otherwise finish first and end the wait for the new one.
TEST_F(FakeEngineTest, ANewNavigationAbandonsTheLoadUnderWay)
{
    m_engine.addPage({.url = address(u"one"_s)});
    m_engine.addPage({.url = address(u"two"_s), .loadDelayMs = FakePage::NeverCompletes});

    m_engine.navigate(address(u"one"_s));
    m_engine.navigate(address(u"two"_s));

    // Page one's finish was posted, but the second navigate moved the load counter on, so it is
    // dropped; nothing finishes loading and no page is ever shown.
    EXPECT_FALSE(WaitForReady(m_engine, 50));
    EXPECT_EQ(m_engine.currentPage(), nullptr);
}

TEST_F(FakeEngineTest, EveryAnswerComesLaterAndOnce)
{
    // The link's Anchor has no href, so clicking it follows nothing and the click answers without
    // navigating.
    m_engine.addPage({.url = address(u"one"_s), .links = {{.info = Anchor(u"Call"_s)}}});
    show(u"one"_s);
    // At 0 ms each answer is posted to the event loop, at 5 ms it goes on a timer; either way it
    // must arrive after its call has returned.
    for (int delay : {0, 5}) {
        SCOPED_TRACE(delay);
        m_engine.setAnswerDelayMs(delay);
        QStringList answers;
        QEventLoop loop;
        // note builds a callback that takes any reply's arguments and only records which call
        // answered; the seventh answer, one for each call below, ends the loop.
        const auto note = [&answers, &loop](const char *call) {
            return [&answers, &loop, call](auto &&...) {
                answers.append(QString::fromLatin1(call));
                if (answers.size() == 7)
                    loop.quit();
            };
        };

        m_engine.readPageText(note("pageText"));
        m_engine.readPage(note("page"));
        m_engine.readElements({}, note("elements"));
        m_engine.readLinks(note("links"));
        m_engine.readLinkText(0, note("linkText"));
        m_engine.startClickElement(0, note("clickElement")); // fails: no elements
        m_engine.startClickLink(0, note("clickLink"));
        // No answer may run inside its call, even with no delay.
        EXPECT_TRUE(answers.isEmpty());
        // A guard: if an answer never comes, the loop still ends after 5 s and the comparison
        // below fails.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::processEvents(); // a second answer would be posted by now

        // Sorted so that only which calls answered, and how many times, is compared, not their
        // order.
        answers.sort();
        EXPECT_EQ(answers, (QStringList{u"clickElement"_s, u"clickLink"_s, u"elements"_s, u"linkText"_s, u"links"_s,
                                        u"page"_s, u"pageText"_s}));
    }
}

TEST_F(FakeEngineTest, DocumentCallsAnswerFromThePageShown)
{
    ElementInfo button;
    button.tagName = u"BUTTON"_s;
    button.id = u"more"_s;
    const std::vector<LeftOutText> leftOut = {{u"Pbio"_s, u"Jane Roe has\u2026"_s, 6}};
    m_engine.addPage({.url = address(u"one"_s),
                      .leftOut = leftOut,
                      .elements = {{.info = Anchor(u"Home"_s)}, {.info = button}, {.info = Anchor(u"Next"_s)}},
                      .links = {{.info = Anchor(u"Home"_s)}, {.info = Anchor(u"Next"_s)}}});

    // No load has finished, so there is no page and the call fails with the "no page is loaded"
    // error.
    EXPECT_THROW(m_engine.pageText(), EngineError); // nothing loaded yet
    show(u"one"_s);
    const PageRead read = m_engine.pageRead();
    EXPECT_EQ(read.text, u"Key?\r\n"_s);
    EXPECT_EQ(read.leftOut, leftOut);

    QList<int> indexes;
    // Anchors pass any tag filter; the button is left out, and the anchors keep the positions
    // addPage gave them among all three elements.
    for (const ElementInfo &element : m_engine.elements({u"A"_s}))
        indexes.append(element.index);
    EXPECT_EQ(indexes, (QList<int>{0, 2})); // numbered among all elements
    EXPECT_EQ(m_engine.elements().at(1).id, u"more"_s);
    EXPECT_TRUE(m_engine.links().at(1).isLink);
    EXPECT_EQ(m_engine.linkText(1), u"Next"_s);
    // There are two links, at 0 and 1, so 2 is out of range, as 3 is among three elements.
    EXPECT_THROW(m_engine.linkText(2), EngineError);
    EXPECT_THROW(m_engine.clickElement(3), EngineError);

    // readPage and pageRead count as the PageText call, so one failure set on it makes both fail;
    // the empty string further down removes it.
    m_engine.setFailure(FakeHtmlEngine::Call::PageText, u"Cannot read the page text: boom."_s);
    EXPECT_THROW(m_engine.pageText(), EngineError);
    EXPECT_THROW(m_engine.pageRead(), EngineError);
    m_engine.setFailure(FakeHtmlEngine::Call::PageText, QString());
    EXPECT_EQ(m_engine.pageText(), u"Key?\r\n"_s);
}

TEST_F(FakeEngineTest, ClicksNavigateRevealOrDoNothing)
{
    const QUrl one = address(u"one"_s);
    const QUrl two = address(u"two"_s);
    // Element 0 follows its href to two and element 1 has the same href but does nothing; link 0
    // changes the page in place and link 1 opens two.
    m_engine.addPage(
        {.url = one,
         .pageText = u"Key?\r\nA: Show\r\n"_s,
         .elements
         = {{.info = Anchor(u"Next"_s, two)}, {.info = Anchor(u"Elsewhere"_s, two), .click = FakeClick::nothing()}},
         .links = {{.info = Anchor(u"Show"_s), .click = FakeClick::reveals(u"A: Show"_s, u"P: 555"_s, u"555"_s)},
                   {.info = Anchor(u"Two"_s), .click = FakeClick::opens(two)}}});
    m_engine.addPage({.url = two});
    show(u"one"_s);

    // The reveal edits the page shown with no load: "A: Show" becomes "P: 555" in its text and the
    // link's text becomes "555".
    m_engine.clickLink(0);
    EXPECT_EQ(m_engine.readyState(), HtmlEngine::Complete);
    EXPECT_EQ(m_engine.pageText(), u"Key?\r\nP: 555\r\n"_s);
    EXPECT_EQ(m_engine.linkText(0), u"555"_s);

    m_engine.clickElement(1);
    EXPECT_EQ(m_engine.readyState(), HtmlEngine::Complete);

    for (const auto &click : {std::function<void()>([this] { m_engine.clickElement(0); }),
                              std::function<void()>([this] { m_engine.clickLink(1); })}) {
        show(u"one"_s);
        EXPECT_EQ(m_engine.linkText(0), u"Show"_s); // loaded again: the reveal is gone
        m_events.clear();
        click();
        ASSERT_TRUE(WaitForReady(m_engine, 5000));
        EXPECT_EQ(m_events.value(0), u"state 1"_s); // the load had begun when the click returned
        EXPECT_EQ(m_engine.url(), two);
    }
    // Element 1 from before the loop, then element 0 inside it; link 0's reveal, then link 1
    // inside the loop.
    EXPECT_EQ(m_engine.clickedElements(), (QList<int>{1, 0}));
    EXPECT_EQ(m_engine.clickedLinks(), (QList<int>{0, 1}));
}

// A waiting call gives up once the answer timeout has passed without an
// answer, with a message that names the call, and the engine answers the
// next call as before.
TEST_F(FakeEngineTest, WaitingCallsGiveUpWhenNoAnswerComes)
{
    // Both clicks do nothing, so the call made again after each give-up leaves page one shown for
    // the next case.
    m_engine.addPage({.url = address(u"one"_s),
                      .elements = {{.info = Anchor(u"Home"_s), .click = FakeClick::nothing()}},
                      .links = {{.info = Anchor(u"Home"_s), .click = FakeClick::nothing()}}});
    show(u"one"_s);
    const struct
    {
        const char *call;
        std::function<void(FakeHtmlEngine &)> wait;
    } cases[] = {
        {"read the page text", [](FakeHtmlEngine &e) { e.pageText(); }},
        {"read the page text", [](FakeHtmlEngine &e) { e.pageRead(); }},
        {"read the page's elements", [](FakeHtmlEngine &e) { e.elements({u"A"_s}); }},
        {"read the page's links", [](FakeHtmlEngine &e) { e.links(); }},
        {"read a link's text", [](FakeHtmlEngine &e) { e.linkText(0); }},
        {"click the element", [](FakeHtmlEngine &e) { e.clickElement(0); }},
        {"click the link", [](FakeHtmlEngine &e) { e.clickLink(0); }},
    };
    // 10 ms, which the message below gives as 0.01 seconds.
    m_engine.setAnswerTimeout(10);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        // The answer never comes, so each waiting call can end only by giving up.
        m_engine.setAnswerDelayMs(FakeHtmlEngine::NeverAnswers);
        try {
            c.wait(m_engine);
            ADD_FAILURE() << "the call should have given up";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.message(),
                      u"Cannot %1: the browser did not answer within 0.01 seconds."_s.arg(QLatin1String(c.call)));
        }
        // With answers back, the same call must now return normally on the same engine.
        m_engine.setAnswerDelayMs(0);
        c.wait(m_engine);
    }
}

// A navigation the gate holds leaves the page shown and the engine Loading,
// the address held as the load's, until the next navigate().
TEST_F(FakeEngineTest, ANavigationTheGateHoldsWaitsForTheNextNavigate)
{
    const QUrl one = address(u"one"_s);
    const QUrl elsewhere(u"https://elsewhere.test/two"_s);
    m_engine.addPage({.url = one, .elements = {{.info = Anchor(u"Next"_s, elsewhere)}}});
    m_engine.addPage({.url = elsewhere, .pageText = u"Key?\r\nP: two\r\n"_s});
    bool open = false;
    // The gate lets every host through except elsewhere.test, until open is set.
    m_engine.setNavigationGate([&open](const QUrl &url) { return open || url.host() != u"elsewhere.test"_s; });
    show(u"one"_s);

    // Element 0 follows its href to elsewhere.test, which the gate holds.
    m_engine.clickElement(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_engine.holdsNavigation());
    EXPECT_EQ(m_engine.readyState(), HtmlEngine::Loading);
    EXPECT_EQ(m_engine.lastLoadUrl(), elsewhere);
    EXPECT_EQ(m_engine.url(), one);
    EXPECT_EQ(m_engine.pageText(), u"Key?\r\n"_s);

    open = true;
    // A navigate() after the gate opens ends the hold and loads the page.
    m_engine.navigate(elsewhere);
    ASSERT_TRUE(WaitForReady(m_engine, 5000));
    EXPECT_FALSE(m_engine.holdsNavigation());
    EXPECT_EQ(m_engine.url(), elsewhere);
    EXPECT_EQ(m_engine.pageText(), u"Key?\r\nP: two\r\n"_s);
}

TEST_F(FakeEngineTest, HistoryGoesBackAndForward)
{
    for (const char *path : {"one", "two"})
        m_engine.addPage({.url = address(QString::fromLatin1(path))});
    show(u"one"_s);
    show(u"two"_s);

    m_engine.goBack();
    ASSERT_TRUE(WaitForReady(m_engine, 5000));
    EXPECT_EQ(m_engine.url(), address(u"one"_s));
    // Already at the first entry, so nothing opens and the state stays Complete.
    m_engine.goBack(); // nothing further back
    EXPECT_EQ(m_engine.readyState(), HtmlEngine::Complete);
    m_engine.goForward();
    ASSERT_TRUE(WaitForReady(m_engine, 5000));
    EXPECT_EQ(m_engine.url(), address(u"two"_s));
    // Every address opened, going back and forward included; the goBack() that did nothing adds
    // none.
    EXPECT_EQ(m_engine.navigations(),
              (QList<QUrl>{address(u"one"_s), address(u"two"_s), address(u"one"_s), address(u"two"_s)}));
}

} // namespace
} // namespace harvexa::test
