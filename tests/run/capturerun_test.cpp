// Whole capture runs on real pages: the example directory page after page,
// the ends of a run, and page turns whose new page is slow to come.

#include "runfixture.h"
#include "slowserver.h"
#include "browser/waits.h"

#include <QEventLoop>

namespace harvexa::test {
namespace {

// Drives whole capture runs on the example directory, on pages written for a test and on pages
// from a slow local server, then checks how each run ended, how many pages and records it
// reported, and what the recorder heard. Most tests set m_state and m_options, open a start page
// with load() and call runCapture(), which runs a new CaptureRun on a snapshot of the template to
// its end. The assertions read that result together with m_rows and m_ui. Two tests build their
// own runs: one to drive two engines at once, one to check the parts of a record.
const QString TogglingCaption = QStringLiteral("Harvexa toggling phone numbers...");

TEST_F(RunTest, AutoRunCapturesTheExampleDirectoryWithPhonesRevealed)
{
    useExampleTemplate();
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult result = runCapture(CaptureRun::WaitForPage);

    EXPECT_EQ(result.end, RunEnd::NoNextPage);
    // Three pages and eleven records: page 1 alone gives 4 and pages 1 and 2 give 7, as the
    // auto-mode and page-limit tests show, so page 3 adds the last 4.
    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(result.added, 11);
    EXPECT_EQ(m_rows.rowCount(), 11);
    EXPECT_EQ(m_ui.pages,
              (QList<QUrl>{examplePage(QStringLiteral("page1.html")), examplePage(QStringLiteral("page2.html")),
                           examplePage(QStringLiteral("page3.html"))}));
    // The reveal runs before each page is read, and page 2's numbers came in.
    EXPECT_EQ(m_ui.scrollcaptions.count(TogglingCaption), 3);
    // One found flash for each of the three revealed numbers checked below.
    EXPECT_EQ(m_ui.flashesStartingWith(QStringLiteral("Phone number found at link ")).size(), 3);
    QStringList phones;
    // Part 2 of each row's sub-texts is the phone; value() gives an empty string for a row with
    // fewer parts, and the next check rejects that.
    for (int i = 0; i < m_rows.rowCount(); ++i)
        phones.append(m_rows.subTexts(i).value(2));
    for (const QString &phone : phones)
        EXPECT_FALSE(phone.isEmpty() || phone.contains(QStringLiteral("Show"))) << phone.toStdString();
    // The phones are joined with '|' so that one contains() searches every row for each revealed
    // number.
    for (const char *revealed : {"567 8901", "678 9012", "789 0123"})
        EXPECT_TRUE(phones.join(u'|').contains(QString::fromLatin1(revealed))) << revealed;
    // One debug line is logged before each click of a next element: pages 1 to 2 and 2 to 3 give
    // two, and page 3 has no next element, so the run ends with NoNextPage.
    EXPECT_EQ(m_ui.debugLines.size(), 2);
    EXPECT_TRUE(m_ui.messages.isEmpty());
    EXPECT_TRUE(m_ui.templateErrors.isEmpty());
}

TEST_F(RunTest, AutoModeOffCapturesOnePageAndCapturingItAgainAddsNothing)
{
    useExampleTemplate();
    m_options.autoMode = false;
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult first = runCapture();
    EXPECT_EQ(first.end, RunEnd::AutoModeOff);
    EXPECT_EQ(first.pages, 1);
    EXPECT_EQ(first.added, 4);
    EXPECT_TRUE(m_ui.debugLines.isEmpty()); // no next-page search
    // No next-page search ran, so the engine is still on the page the test opened.
    EXPECT_EQ(m_engine.url(), examplePage(QStringLiteral("page1.html")));

    // The same page is captured again: the rows already hold its four records, so it adds none and
    // the row count stays at 4.
    const RunResult second = runCapture();
    EXPECT_EQ(second.pages, 1);
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(m_rows.rowCount(), 4);
}

TEST_F(RunTest, AutoModeSwitchedOffDuringARunEndsItAfterThatPage)
{
    useExampleTemplate();
    // The hook runs while page 2 is reported as captured, so the run stops after that page: 4 + 3
    // = 7 rows, and the engine stays on page 2.
    m_ui.onPageCaptured = [this](int page) {
        if (page == 2)
            m_run->setAutoMode(false);
    };
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult result = runCapture();

    EXPECT_EQ(result.end, RunEnd::AutoModeOff);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(m_rows.rowCount(), 7);
    EXPECT_EQ(m_engine.url(), examplePage(QStringLiteral("page2.html")));
}

TEST_F(RunTest, PageLimitEndsTheRun)
{
    useExampleTemplate();
    // With a limit of two pages the rows are those of pages 1 and 2, the same 7 as when auto mode
    // is switched off after page 2.
    m_options.pageLimit = 2;
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult result = runCapture();

    EXPECT_EQ(result.end, RunEnd::PageLimit);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(m_rows.rowCount(), 7);
}

TEST_F(RunTest, NextLinkBackToAnEarlierPageEndsTheRun)
{
    useNameTemplate(QStringLiteral("Next"), QStringLiteral("nextpagebytext"));
    // With stopOnRepeatedPage set, a turn that leads back to an address already captured ends the
    // run, so each page's record appears once.
    m_options.stopOnRepeatedPage = true;
    load(fixturePage(QStringLiteral("loop-a.html")));

    const RunResult result = runCapture();

    EXPECT_EQ(result.end, RunEnd::RepeatedPage);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
}

TEST_F(RunTest, CaptureWithoutATemplateOnlyShowsTheMessage)
{
    useExampleTemplate();
    // An empty FileName counts as no template: the run ends before any reveal, shows one message
    // and adds no rows.
    m_state.FileName.clear();
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult result = runCapture(CaptureRun::WaitForPage);

    EXPECT_EQ(result.end, RunEnd::NoTemplate);
    EXPECT_EQ(m_ui.messages, QStringList{QStringLiteral("Open a QXT extraction template first!")});
    EXPECT_EQ(m_rows.rowCount(), 0);
    EXPECT_TRUE(m_ui.scrollcaptions.isEmpty());
}

// One broken template per row: a name for the trace, the FieldCount to set, the first field's
// Label (its record pattern), and the start of the expected error text.
struct BrokenTemplateCase
{
    const char *name;
    int fieldCount;
    const char *recordLabel;
    const char *messageStart;
};

const BrokenTemplateCase BrokenTemplateCases[] = {
    {"no fields", 0, "H3name", "Your QXT template does not work properly. Kindly revise it!"},
    {"record pattern does not compile", 1, "H3(name", "Error in regular expression at offset"},
    {"empty record pattern", 1, "", "A regular expression specified in RegEx is required"},
};

TEST_F(RunTest, TemplateErrorsEndTheRunAfterTheCleanUp)
{
    // The page is loaded once for all cases; each run must leave the engine on it, so a broken
    // template never causes a page turn.
    load(examplePage(QStringLiteral("page1.html")));
    for (const BrokenTemplateCase &c : BrokenTemplateCases) {
        SCOPED_TRACE(c.name);
        // The template is rebuilt and the recorder cleared for each case, so no edit or record
        // from the previous case carries over.
        useNameTemplate(QStringLiteral("Next »"), QStringLiteral("nextpagebytext"));
        m_state.FieldCount = c.fieldCount;
        m_state.Fields.front().Label = QString::fromUtf8(c.recordLabel);
        m_ui.clear();

        const RunResult result = runCapture();

        EXPECT_EQ(result.end, RunEnd::Error);
        // Only the start of the error is compared, because the rest, such as the offset in the
        // pattern, varies.
        EXPECT_TRUE(result.error.startsWith(QString::fromUtf8(c.messageStart))) << result.error.toStdString();
        // No page is counted as captured, and no rows are added.
        EXPECT_EQ(result.pages, 0);
        EXPECT_EQ(m_rows.rowCount(), 0);
        EXPECT_EQ(m_engine.url(), examplePage(QStringLiteral("page1.html")));
    }
}

// The engine must never let the run read the page it has just left: page 2
// comes a second after the click.
TEST_F(RunTest, SlowNextPageIsCapturedNotThePageLeft)
{
    SlowServer server;
    server.addPage("/one", R"(<!DOCTYPE html><h3 class="name">One</h3><a href="/two">Next</a>)");
    server.addPage("/two", R"(<!DOCTYPE html><h3 class="name">Two</h3>)", 1000);
    useNameTemplate(QStringLiteral("Next"), QStringLiteral("nextpagebytext"));
    load(server.url(QStringLiteral("/one")));

    const RunResult result = runCapture();

    EXPECT_EQ(result.end, RunEnd::NoNextPage);
    // Only the two pages are reported, and in order, so the slow page was waited for rather than
    // page one being read a second time.
    EXPECT_EQ(m_ui.pages, (QList<QUrl>{server.url(QStringLiteral("/one")), server.url(QStringLiteral("/two"))}));
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    // The clicked link's address is reported in full, as the server serves it.
    EXPECT_EQ(m_ui.nextPageAddresses, QStringList{server.url(QStringLiteral("/two")).toString()});
}

// The next element's script leaves the page a while after the click.
TEST_F(RunTest, NavigationStartedByAScriptTimerIsCaptured)
{
    // The rule finds the BUTTON whose id is "more"; a button turns the page without giving an
    // address, so none is reported.
    useNameTemplate(QStringLiteral("more"), QStringLiteral("nextpagebyid"), QStringLiteral("BUTTON"));
    load(fixturePage(QStringLiteral("timer-next.html")));

    const RunResult result = runCapture();

    EXPECT_EQ(result.end, RunEnd::NoNextPage);
    EXPECT_EQ(m_ui.pages, (QList<QUrl>{fixturePage(QStringLiteral("timer-next.html")),
                                       fixturePage(QStringLiteral("timer-two.html"))}));
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_TRUE(m_ui.nextPageAddresses.isEmpty());
}

} // namespace
} // namespace harvexa::test

namespace harvexa::test {
namespace {

// Two runs, each on its own engine, proceed side by side in one thread and
// feed one set of rows; the slower one finishes last, whichever it is.
TEST_F(RunTest, TwoRunsOnTwoEnginesInterleaveAndFinishInEitherOrder)
{
    useExampleTemplate();
    // One read-only snapshot feeds both runs, so they use the same template.
    const auto snapshot = std::make_shared<const TemplateState>(m_state);
    const struct
    {
        int pauseA;
        int pauseB;
        QString firstToFinish;
    } cases[] = {{400, 0, QStringLiteral("B")}, {0, 400, QStringLiteral("A")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstToFinish.toStdString());
        // New rows and a second engine for each case, so counts start at zero and each run has its
        // own page.
        ResultRows rows;
        WebEngineHtmlEngine engineB;
        load(examplePage(QStringLiteral("page1.html")));
        // The second engine is opened and awaited by hand, because load() only drives m_engine.
        engineB.navigate(examplePage(QStringLiteral("page1.html")));
        ASSERT_TRUE(WaitForReady(engineB, LoadTimeoutMs));

        RunOptions optionsA = m_options;
        optionsA.pagePauseMs = c.pauseA;
        RunOptions optionsB = m_options;
        optionsB.pagePauseMs = c.pauseB;
        // Both runs add to the same rows, so a record that one run has already added does not
        // count again when the other reaches it.
        CaptureRun a(m_engine, snapshot, rows, optionsA);
        CaptureRun b(engineB, snapshot, rows, optionsB);
        QStringList trace; // which run entered a state, in order
        // Every state change appends its run's name, so the trace shows how the two runs
        // alternated.
        QObject::connect(&a, &CaptureRun::stateChanged, &a, [&] { trace.append(QStringLiteral("A")); });
        QObject::connect(&b, &CaptureRun::stateChanged, &b, [&] { trace.append(QStringLiteral("B")); });
        QStringList finishOrder;
        QEventLoop bothDone;
        for (auto [run, name] : {std::pair{&a, QStringLiteral("A")}, std::pair{&b, QStringLiteral("B")}}) {
            // The name is captured by value because the loop's pair ends with each pass; the loop
            // quits only when the second finished signal arrives.
            QObject::connect(run, &CaptureRun::finished, run, [&, name] {
                finishOrder.append(name);
                if (finishOrder.size() == 2)
                    bothDone.quit();
            });
        }
        a.start();
        b.start();
        // Runs the event loop until both finished signals have come.
        bothDone.exec();

        EXPECT_EQ(finishOrder.first(), c.firstToFinish);
        // Interleaved: the other run moved on while the first was still going.
        const qsizetype lastOfFirst = trace.lastIndexOf(c.firstToFinish);
        const QString other = c.firstToFinish == u"A" ? QStringLiteral("B") : QStringLiteral("A");
        EXPECT_GE(trace.indexOf(other), 0);
        EXPECT_LT(trace.indexOf(other), lastOfFirst);
        for (const CaptureRun *run : {&a, &b}) {
            EXPECT_EQ(run->result().end, RunEnd::NoNextPage);
            EXPECT_EQ(run->result().pages, 3);
        }
        // One duplicate test for both: every record once.
        EXPECT_EQ(rows.rowCount(), 11);
        // Each of the eleven records is counted by the one run that added it, so the two counts
        // add up to 11.
        EXPECT_EQ(a.result().added + b.result().added, 11);
    }
}

// A record's group parts reach whoever the run hands records to as parts,
// not as one text to split again.
TEST_F(RunTest, RecordPartsReachTheReceiversApart)
{
    FieldSpec name;
    name.Label = QStringLiteral("H3name");
    FieldSpec place;
    place.Label = QStringLiteral("Pplace");
    // The place text is split around " - " into two parts.
    place.Formula = QStringLiteral("{*} - {*}");
    m_state = TemplateState();
    m_state.FieldCount = 2;
    m_state.Fields = {name, place};
    m_state.FileName = QStringLiteral("parts.qxt");
    // Auto mode is off, so only this page is captured.
    m_options.autoMode = false;
    // The first part contains a quote, comma, quote sequence, so it only comes through whole if
    // the parts are never joined into one text and split again.
    load(writePage(QStringLiteral("parts.html"),
                   QStringLiteral(R"(<h3 class="name">Acme</h3><p class="place">12","Main St - Springfield</p>)")));

    runCapture();

    ASSERT_EQ(m_ui.added.size(), 1);
    const CapturedRecord &record = m_ui.added.front();
    EXPECT_EQ(record.cells, (QList<QStringList>{{QStringLiteral("Acme")},
                                                {QStringLiteral("12\",\"Main St"), QStringLiteral("Springfield")}}));
    EXPECT_EQ(record.page, m_engine.url());
    // The only record on the page is number 1.
    EXPECT_EQ(record.number, 1);
    // The rows keep the parts apart too, though the text they show joins them.
    EXPECT_EQ(m_rows.cells(0), record.cells);
}

} // namespace
} // namespace harvexa::test
