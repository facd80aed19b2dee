// Capture runs on scripted pages: how a run ends, what it captures on the way,
// which links its reveal clicks, and what a stop, a page that never completes
// or a failing engine call leaves behind. The real pages' side of the same
// runs is in tests/run.

#include "support/fakehtmlengine.h"
#include "support/qtprinters.h"
#include "support/resultpages.h"

#include "browser/address.h"
#include "browser/waits.h"
#include "results/resultrows.h"
#include "run/capturerun.h"
#include "template/templatestate.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace harvexa::test {
namespace {

QUrl address(const QString &path)
{
    return QUrl(u"https://directory.test/"_s + path);
}

// A result page: a name heading per name (space-separated), and a "Next"
// anchor to page `next` when there is one; `links` are the page's links.
FakePage resultPage(const char *path, const char *names, const char *next = "", std::vector<FakeElement> links = {})
{
    return ResultPage(address(QString::fromLatin1(path)), QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts),
                      *next ? address(QString::fromLatin1(next)) : QUrl(), std::move(links));
}

RunOptions fastOptions()
{
    RunOptions options;
    options.pagePauseMs = 0;
    options.pageTimeoutMs = 20'000; // a limit only a stuck run reaches
    return options;
}

class FakeRunTest : public ::testing::Test
{
protected:
    void addPages(const std::vector<FakePage> &pages)
    {
        for (const FakePage &page : pages)
            m_engine.addPage(page);
    }

    // A fresh start for the next case of a table: no rows, nothing recorded.
    void startOver()
    {
        m_run.reset();
        m_rows = std::make_unique<ResultRows>();
        m_captured.clear();
        m_tallies.clear();
        m_added.clear();
        m_messages.clear();
        m_failedRecords.clear();
    }

    // Shows page `path` and runs a capture on it to its end, the way the
    // Capture button does: waiting for the page first.
    RunResult runCapture(const char *path)
    {
        m_engine.navigate(address(QString::fromLatin1(path)));
        m_run = std::make_unique<CaptureRun>(m_engine, std::make_shared<const TemplateState>(m_state), *m_rows,
                                             m_options);
        QObject::connect(m_run.get(), &CaptureRun::pageCaptured, m_run.get(),
                         [this](int, const QUrl &page, const CaptureTally &tally) {
            m_captured.append(page.path().mid(1));
            m_tallies.append(tally);
        });
        QObject::connect(m_run.get(), &CaptureRun::templateError, m_run.get(),
                         [this](int record, const QString &) { m_failedRecords.append(record); });
        QObject::connect(m_run.get(), &CaptureRun::recordsAdded, m_run.get(),
                         [this](const QList<CapturedRecord> &records) {
            for (const CapturedRecord &record : records)
                m_added.append(record.cells.value(0).join(u' '));
        });
        QObject::connect(m_run.get(), &CaptureRun::message, m_run.get(),
                         [this](const QString &text) { m_messages.append(text); });
        QObject::connect(m_run.get(), &CaptureRun::stateChanged, m_run.get(), [this](CaptureRun::State state) {
            if (m_onState)
                m_onState(state);
        });
        return m_run->exec(CaptureRun::WaitForPage);
    }

    FakeHtmlEngine m_engine;
    TemplateState m_state = NameTemplate();
    std::unique_ptr<ResultRows> m_rows = std::make_unique<ResultRows>();
    RunOptions m_options = fastOptions();
    std::unique_ptr<CaptureRun> m_run;
    std::function<void(CaptureRun::State)> m_onState; // runs on every state the run enters
    QStringList m_captured; // the path of every page captured, in order
    QList<CaptureTally> m_tallies; // and what each gave
    QStringList m_added; // the name of every record added, in page order
    QStringList m_messages;
    QList<int> m_failedRecords; // each record in which a label or formula failed, as told
};

// one → two → three; three repeats a name of one.
const std::vector<FakePage> Chain
    = {resultPage("one", "Alpha Beta", "two"), resultPage("two", "Gamma", "three"), resultPage("three", "Delta Alpha")};
// The same, each page slow to load.
std::vector<FakePage> slowChain()
{
    std::vector<FakePage> pages = Chain;
    for (FakePage &page : pages)
        page.loadDelayMs = 15;
    return pages;
}
// one → two → one → ...
const std::vector<FakePage> Loop = {resultPage("one", "Alpha", "two"), resultPage("two", "Beta", "one")};

// A label that fails in a record is told as it fails (templateError, once a
// record, for a log) and counted in its page's tally with the first cause,
// for a window to show once a page; the run goes on to its end.
TEST_F(FakeRunTest, PagesTallyTheirTemplateFailures)
{
    // Page two opens with a record without field 0, whose other fields are
    // not looked for: its first failure is in record 2.
    std::vector<FakePage> site = Chain;
    site[1].pageText.replace(u"Key?\r\n"_s, u"Key?\r\nH3NAME: Nobody\r\n"_s);
    addPages(site);
    const struct
    {
        const char *name;
        QString label; // field 1's
        QList<int> records; // each page's records, its failures and the first record that failed
        QList<int> failed;
        QList<int> firstFailed;
        QList<int> told; // the records told of, page after page
    } cases[] = {
        {"a label that does not compile", u"H3(name"_s, {2, 2, 2}, {2, 1, 2}, {1, 2, 1}, {1, 2, 2, 1, 2}},
        {"labels that work", u"A"_s, {2, 2, 2}, {0, 0, 0}, {0, 0, 0}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        FieldSpec second;
        second.Label = c.label;
        m_state.FieldCount = 2;
        m_state.Fields = {NameTemplate().Fields.first(), second};

        const RunResult result = runCapture("one");

        EXPECT_EQ(result.end, RunEnd::NoNextPage);
        ASSERT_EQ(m_tallies.size(), 3);
        for (int page = 0; page < 3; ++page) {
            SCOPED_TRACE(page + 1);
            const CaptureTally &tally = m_tallies[page];
            EXPECT_EQ(tally.records, c.records[page]);
            EXPECT_EQ(tally.failed, c.failed[page]);
            EXPECT_EQ(tally.firstFailedRecord, c.firstFailed[page]);
            EXPECT_EQ(tally.firstFailure.startsWith(u"Error in regular expression at offset"_s), c.failed[page] > 0)
                << tally.firstFailure.toStdString();
        }
        // As std::vector: Qt 6.4's QList<int>::operator== hands memcmp the
        // null data pointer of two empty lists, which UBSan reports.
        EXPECT_EQ(std::vector<int>(m_failedRecords.begin(), m_failedRecords.end()),
                  std::vector<int>(c.told.begin(), c.told.end()));
    }
}

struct EndCase
{
    const char *name;
    std::vector<FakePage> site;
    int pageLimit;
    bool stopOnRepeatedPage;
    bool autoMode;
    RunEnd end;
    QStringList captured;
    QStringList added;
};

TEST_F(FakeRunTest, RunsEndWhereTheirOptionsSay)
{
    const EndCase cases[] = {
        {"no next page",
         Chain,
         0,
         false,
         true,
         RunEnd::NoNextPage,
         {u"one"_s, u"two"_s, u"three"_s},
         {u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s}},
        {"slow pages",
         slowChain(),
         0,
         false,
         true,
         RunEnd::NoNextPage,
         {u"one"_s, u"two"_s, u"three"_s},
         {u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s}},
        {"page limit",
         Chain,
         2,
         false,
         true,
         RunEnd::PageLimit,
         {u"one"_s, u"two"_s},
         {u"Alpha"_s, u"Beta"_s, u"Gamma"_s}},
        {"auto mode off", Chain, 0, false, false, RunEnd::AutoModeOff, {u"one"_s}, {u"Alpha"_s, u"Beta"_s}},
        {"next link back to page one",
         Loop,
         10,
         true,
         true,
         RunEnd::RepeatedPage,
         {u"one"_s, u"two"_s},
         {u"Alpha"_s, u"Beta"_s}},
        // Without the option only the limit ends a loop.
        {"loop without the repeat test",
         Loop,
         5,
         false,
         true,
         RunEnd::PageLimit,
         {u"one"_s, u"two"_s, u"one"_s, u"two"_s, u"one"_s},
         {u"Alpha"_s, u"Beta"_s}},
    };
    for (const EndCase &c : cases) {
        // The engine's answers may come at once or a while later: the run is the same.
        for (int answerDelayMs : {0, 3}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", answers after " << answerDelayMs << " ms");
            m_engine.setAnswerDelayMs(answerDelayMs);
            addPages(c.site);
            startOver();
            m_options.pageLimit = c.pageLimit;
            m_options.stopOnRepeatedPage = c.stopOnRepeatedPage;
            m_options.autoMode = c.autoMode;

            const RunResult result = runCapture("one");

            EXPECT_EQ(result.end, c.end);
            EXPECT_EQ(m_captured, c.captured);
            EXPECT_EQ(m_added, c.added);
            EXPECT_EQ(result.pages, c.captured.size());
            EXPECT_EQ(result.added, c.added.size());
            EXPECT_EQ(result.lastPage, address(c.captured.last()));
            EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
            // Never a look at a page that is still loading: it would be the page being left.
            EXPECT_EQ(m_engine.callsWhileLoading(), 0);
        }
    }
}

struct RevealCase
{
    const char *pattern;
    bool clickChangesText; // a revealed link shows the number instead of its text
    QList<int> clicked;
};

// Links: "Home", "Show number", "show number", "Show number now", "Call",
// "Show", one without text (an image-map area), "Call".
TEST_F(FakeRunTest, RevealClicksTheLinksTheToggleListNamesInOrder)
{
    const RevealCase cases[] = {
        {"Call", true, {4, 7}},
        {"Show number|Call", true, {4, 5, 7}}, // the items are Show, number and Call
        {"\"Show number\"|Call", true, {1, 4, 7}},
        {"\"show number\"", true, {2}}, // letter case counts
        {"Call|", true, {4, 6, 7}}, // the empty item clicks the link without text
        // Once a link was clicked, each text is read again before it is compared.
        {"Call|Call", true, {4, 7}},
        {"Call|Call", false, {4, 4, 7, 7}},
        {"", true, {}},
    };
    for (const RevealCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pattern << (c.clickChangesText ? "" : ", texts stay"));
        std::vector<FakeElement> links;
        for (const char *text : {"Home", "Show number", "show number", "Show number now", "Call", "Show", "", "Call"}) {
            const QString revealed = c.clickChangesText ? u"555 0100"_s : QString();
            links.push_back({.info = Anchor(QString::fromLatin1(text)), .click = FakeClick::reveals({}, {}, revealed)});
        }
        m_engine.addPage(resultPage("list", "Acme", "", links));
        m_state.PhoneTogglePattern = QString::fromLatin1(c.pattern);
        m_options.autoMode = false;
        const QList<int> before = m_engine.clickedLinks();

        const RunResult result = runCapture("list");

        EXPECT_EQ(result.end, RunEnd::AutoModeOff);
        EXPECT_EQ(m_engine.clickedLinks().mid(before.size()), c.clicked);
    }
}

// What the reveal brings is what the run reads: numbers revealed in place, or
// the page a reveal link opens.
TEST_F(FakeRunTest, TheRunReadsThePageAsTheRevealLeftIt)
{
    FieldSpec name;
    name.Label = u"H3name"_s;
    FieldSpec phone;
    phone.Label = u"Pphone"_s;
    m_state.FieldCount = 2;
    m_state.Fields = {name, phone};
    m_state.PhoneTogglePattern = u"\"Show number\""_s;
    m_options.autoMode = false;
    const QString hidden = u"A: Show number\r\n"_s;
    const QString shown = u"Pphone: 555 0100\r\n"_s;
    const struct
    {
        const char *name;
        FakeClick click;
        const char *captured;
    } cases[] = {
        {"in place", FakeClick::reveals(hidden, shown), "list"},
        {"on a new page", FakeClick::opens(address(u"shown"_s)), "shown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakePage list = resultPage("list", "Acme", "", {{.info = Anchor(u"Show number"_s), .click = c.click}});
        list.pageText += hidden;
        m_engine.addPage(list);
        m_engine.addPage(
            {.url = address(u"shown"_s), .pageText = u"Key?\r\nH3name: Acme\r\n"_s + shown, .loadDelayMs = 15});
        startOver();

        runCapture("list");

        EXPECT_EQ(m_captured, QStringList{QString::fromLatin1(c.captured)});
        ASSERT_EQ(m_rows->rowCount(), 1);
        EXPECT_EQ(m_rows->cells(0), (QList<QStringList>{{u"Acme"_s}, {u"555 0100"_s}}));
    }
}

struct TimeoutCase
{
    const char *name;
    std::vector<FakePage> site; // the page "stuck" never completes
    const char *toggle;
    QStringList captured;
    QStringList added;
};

TEST_F(FakeRunTest, APageThatNeverCompletesEndsTheRunAtThePageTimeout)
{
    FakePage stuck = resultPage("stuck", "Zeta");
    stuck.loadDelayMs = FakePage::NeverCompletes;
    FakePage shownFirst = stuck;
    shownFirst.url = address(u"one"_s);
    const std::vector<FakeElement> revealLink = {{.info = Anchor(u"Call"_s), .click = FakeClick::opens(stuck.url)}};
    const TimeoutCase cases[] = {
        {"the page shown", {shownFirst}, "", {}, {}},
        {"the next page", {resultPage("one", "Alpha", "stuck"), stuck}, "", {u"one"_s}, {u"Alpha"_s}},
        {"a page a reveal link opens", {resultPage("one", "Alpha", "", revealLink), stuck}, "Call", {}, {}},
    };
    m_options.pageTimeoutMs = 200;
    for (const TimeoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        addPages(c.site);
        m_state.PhoneTogglePattern = QString::fromLatin1(c.toggle);
        startOver();

        const RunResult result = runCapture("one");

        EXPECT_EQ(result.end, RunEnd::Timeout);
        EXPECT_TRUE(result.error.endsWith(u"did not finish loading within 0.2 seconds."_s))
            << result.error.toStdString();
        // The page waited for, not the page shown meanwhile.
        EXPECT_TRUE(result.error.contains(c.site.back().url.toString())) << result.error.toStdString();
        EXPECT_EQ(m_captured, c.captured);
        // What was captured before stays.
        EXPECT_EQ(m_rows->rowCount(), c.added.size());
        EXPECT_EQ(m_added, c.added);
    }
}

struct StopCase
{
    CaptureRun::State state; // the stop comes once the run has entered this state
    int entry; // for the entry-th time
    int RunOptions::*hold; // a pause made long, so that the stop comes during it
    const char *toggle;
    const char *stuck; // a page that never completes
    QStringList captured;
};

// A stop comes from the event loop (the window's Stop button, batch mode's
// signal handler) and ends the run at once; a page being read is still captured.
TEST_F(FakeRunTest, StopEndsTheRunAndKeepsWhatWasCaptured)
{
    using State = CaptureRun::State;
    const QStringList pageOne = {u"Alpha"_s, u"Beta"_s};
    const StopCase cases[] = {
        {State::WaitingForPage, 1, nullptr, "", "one", {}},
        {State::Announcing, 1, &RunOptions::captionMs, "", "", {}},
        {State::ReadingLinks, 1, nullptr, "Call", "", {}},
        {State::Revealing, 1, nullptr, "Call", "", {}},
        {State::Settling, 1, &RunOptions::settleMs, "", "", {}},
        {State::ReadingPage, 1, nullptr, "", "", {u"one"_s}},
        {State::FindingNextPage, 1, nullptr, "", "", {u"one"_s}},
        {State::TurningPage, 2, nullptr, "", "two", {u"one"_s}}, // the wait for the next page
        {State::AfterPageTurn, 1, &RunOptions::pagePauseMs, "", "", {u"one"_s}},
    };
    // Stop comes later from the event loop, or at once from inside the
    // handler of the run's own signal.
    for (const bool direct : {false, true})
        for (const StopCase &c : cases) {
            SCOPED_TRACE(::testing::Message() << QMetaEnum::fromType<State>().valueToKey(int(c.state)) << " #"
                                              << c.entry << (direct ? " direct" : " queued"));
            std::vector<FakePage> site
                = {resultPage("one", "Alpha Beta", "two", {{.info = Anchor(u"Call"_s)}}), resultPage("two", "Gamma")};
            for (FakePage &page : site) {
                if (page.url.path() == u'/' + QString::fromLatin1(c.stuck))
                    page.loadDelayMs = FakePage::NeverCompletes;
            }
            addPages(site);
            m_options = fastOptions();
            if (c.hold)
                m_options.*c.hold = 60'000;
            m_state.PhoneTogglePattern = QString::fromLatin1(c.toggle);
            startOver();
            int entries = 0;
            m_onState = [this, &c, &entries, direct](State state) {
                if (state == c.state && ++entries == c.entry)
                    QMetaObject::invokeMethod(m_run.get(), &CaptureRun::stop,
                                              direct ? Qt::DirectConnection : Qt::QueuedConnection);
            };

            const RunResult result = runCapture("one");
            m_onState = nullptr;

            EXPECT_EQ(entries, c.entry);
            EXPECT_EQ(result.end, RunEnd::Stopped);
            EXPECT_EQ(m_captured, c.captured);
            EXPECT_EQ(result.pages, c.captured.size());
            EXPECT_EQ(m_added, c.captured.isEmpty() ? QStringList() : pageOne);
            EXPECT_EQ(m_rows->rowCount(), m_added.size());
            // Answers and loads still under way change nothing once the run is over.
            QCoreApplication::processEvents();
            EXPECT_EQ(m_run->state(), State::Finished);
            EXPECT_EQ(m_captured, c.captured);
        }
}

struct FailureCase
{
    FakeHtmlEngine::Call call;
    const char *toggle;
    RunEnd end;
    QStringList captured;
    QList<int> clicked; // the reveal links clicked
};

// A failing call ends the run with the engine's message, except in the
// reveal: a link that cannot be clicked or read is passed over.
TEST_F(FakeRunTest, FailingEngineCallsEndTheRunOrArePassedOver)
{
    using Call = FakeHtmlEngine::Call;
    const QString failure = u"Cannot do that: the page went away."_s;
    const FailureCase cases[] = {
        {Call::PageText, "", RunEnd::Error, {}, {}},
        {Call::Elements, "", RunEnd::Error, {u"one"_s}, {}},
        {Call::ClickElement, "", RunEnd::Error, {u"one"_s}, {}},
        {Call::Links, "Call", RunEnd::Error, {}, {}},
        {Call::ClickLink, "Call", RunEnd::NoNextPage, {u"one"_s, u"two"_s}, {}},
        // The text of link 1 is read only after link 0 was clicked.
        {Call::LinkText, "Call", RunEnd::NoNextPage, {u"one"_s, u"two"_s}, {0}},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(QMetaEnum::fromType<Call>().valueToKey(int(c.call)));
        addPages({resultPage("one", "Alpha", "two", {{.info = Anchor(u"Call"_s)}, {.info = Anchor(u"Call"_s)}}),
                  resultPage("two", "Beta")});
        m_engine.setFailure(c.call, failure);
        m_state.PhoneTogglePattern = QString::fromLatin1(c.toggle);
        startOver();
        const QList<int> before = m_engine.clickedLinks();

        const RunResult result = runCapture("one");
        m_engine.setFailure(c.call, QString());

        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.error, c.end == RunEnd::Error ? failure : QString());
        EXPECT_EQ(m_captured, c.captured);
        EXPECT_EQ(m_engine.clickedLinks().mid(before.size()), c.clicked);
    }
}

TEST_F(FakeRunTest, WithoutATemplateTheRunTouchesNoPage)
{
    addPages(Chain);
    m_state.FileName.clear();

    const RunResult result = runCapture("one");

    EXPECT_EQ(result.end, RunEnd::NoTemplate);
    EXPECT_EQ(m_messages, QStringList{NoTemplateMessage});
    EXPECT_TRUE(m_captured.isEmpty());
    EXPECT_EQ(m_engine.calls(FakeHtmlEngine::Call::PageText), 0);
}

// The window may close, and take its engine along, while a run waits.
TEST(FakeRun, TheEngineGoneEndsTheRun)
{
    auto engine = std::make_unique<FakeHtmlEngine>();
    FakePage stuck = resultPage("two", "Beta");
    stuck.loadDelayMs = FakePage::NeverCompletes;
    engine->addPage(resultPage("one", "Alpha", "two"));
    engine->addPage(stuck);
    engine->navigate(address(u"one"_s));
    ASSERT_TRUE(WaitForReady(*engine, 5000));
    ResultRows rows;
    CaptureRun run(*engine, std::make_shared<const TemplateState>(NameTemplate()), rows, fastOptions());
    // The first wait is the one for the next page.
    QObject::connect(&run, &CaptureRun::waitStarted, &run, [&engine] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&engine] { engine.reset(); }, Qt::QueuedConnection);
    });

    const RunResult result = run.exec();

    EXPECT_EQ(result.end, RunEnd::Error);
    EXPECT_EQ(result.error, u"The browser is gone."_s);
    EXPECT_EQ(result.lastPage, address(u"one"_s));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.rowText(0), u"Alpha"_s);
}

} // namespace
} // namespace harvexa::test

namespace harvexa::test {
namespace {

// An error page is not a page of results: the run ends with the engine's
// reason and the page, keeping what the pages before gave.
TEST_F(FakeRunTest, APageThatDidNotLoadEndsTheRunWithItsReason)
{
    addPages({resultPage("one", "Alpha Beta", "missing")});
    const RunResult result = runCapture("one");
    EXPECT_EQ(result.end, RunEnd::PageFailed);
    EXPECT_EQ(result.error, u"HTTP status 404"_s);
    EXPECT_EQ(result.failedPage, address(u"missing"_s));
    EXPECT_EQ(m_captured, QStringList{u"one"_s});
    EXPECT_EQ(m_rows->rowCount(), 2);
}

} // namespace
} // namespace harvexa::test

namespace harvexa::test {
namespace {

// A page whose first page links to `next`.
FakePage pageLinkingTo(const char *path, const char *names, const QUrl &next)
{
    FakePage page = resultPage(path, names, "placeholder");
    page.elements.back().info = Anchor(u"Next"_s, next);
    return page;
}

struct FailedPageCase
{
    const char *name;
    std::vector<FakePage> site;
    RunEnd end;
    QString error;
    QUrl failedPage;
    int pages;
};

// A page that did not load is named by its own address, also when its
// failure leaves the page before it shown (a download, a local file outside
// the run's folder, which the engine refuses). The run's folder holds while
// it runs, and no longer.
TEST_F(FakeRunTest, AFailedPageIsNamedByItsOwnAddress)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(u"site"_s));
    const QString folder = root.filePath(u"site"_s);
    FakePage inside = resultPage("inside", "Gamma");
    inside.url = QUrl::fromLocalFile(folder + u"/p2.html"_s);
    const QUrl outside = QUrl::fromLocalFile(root.filePath(u"p2.html"_s));
    FakePage download = resultPage("export.csv", "");
    download.loadError = u"the address gives a file to download (export.csv), not a page"_s;
    download.failureKeepsPage = true;

    const FailedPageCase cases[] = {
        {"an error page",
         {resultPage("one", "Alpha Beta", "missing")},
         RunEnd::PageFailed,
         u"HTTP status 404"_s,
         address(u"missing"_s),
         1},
        {"a download",
         {resultPage("one", "Alpha Beta", "export.csv"), download},
         RunEnd::PageFailed,
         download.loadError,
         download.url,
         1},
        {"a local file outside the run's folder",
         {pageLinkingTo("one", "Alpha Beta", outside)},
         RunEnd::PageFailed,
         RefusedRunFileReason(folder),
         outside,
         1},
        {"a local file in the run's folder",
         {pageLinkingTo("one", "Alpha Beta", inside.url), inside},
         RunEnd::NoNextPage,
         QString(),
         QUrl(),
         2},
    };
    m_options.localFileFolder = folder;
    for (const FailedPageCase &c : cases) {
        SCOPED_TRACE(c.name);
        addPages(c.site);
        startOver();

        const RunResult result = runCapture("one");

        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.failedPage, c.failedPage);
        EXPECT_EQ(result.pages, c.pages);
        EXPECT_EQ(m_engine.localFileFolder(), QString()) << "the folder is the run's, not the browser's";
    }
}

// A page whose load waits for its host (the politeness of a list) does not
// time out meanwhile; once it may load, it has the whole page timeout again.
TEST_F(FakeRunTest, AHeldPageDoesNotTimeOut)
{
    FakePage stuck = resultPage("stuck", "Zeta");
    stuck.loadDelayMs = FakePage::NeverCompletes;
    addPages({resultPage("one", "Alpha", "stuck"), stuck});
    m_options.pageTimeoutMs = 50;
    bool held = false;
    bool runningAfterHold = false;
    m_onState = [this, &held, &runningAfterHold](CaptureRun::State state) {
        if (state != CaptureRun::State::TurningPage || std::exchange(held, true))
            return;
        QTimer::singleShot(0, m_run.get(), [this] { m_run->holdPageTimeout(true); });
        QTimer::singleShot(10 * m_options.pageTimeoutMs, m_run.get(), [this, &runningAfterHold] {
            runningAfterHold = m_run->isRunning();
            m_run->holdPageTimeout(false);
        });
    };

    const RunResult result = runCapture("one");

    EXPECT_TRUE(runningAfterHold);
    EXPECT_EQ(result.end, RunEnd::Timeout);
    EXPECT_EQ(m_captured, QStringList{u"one"_s});
}

} // namespace
} // namespace harvexa::test
