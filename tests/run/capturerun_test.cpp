// Whole capture runs on real pages: the example directory page after page,
// the ends of a run, and page turns whose new page is slow to come.

#include "runfixture.h"
#include "slowserver.h"

namespace harvexa::test {
namespace {

const QString TogglingCaption = QStringLiteral("Harvexa toggling phone numbers...");

TEST_F(RunTest, AutoRunCapturesTheExampleDirectoryWithPhonesRevealed)
{
    useExampleTemplate();
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult result = m_run.btncaptureClick();

    EXPECT_EQ(result.end, RunEnd::NoNextPage);
    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(result.added, 11);
    EXPECT_EQ(m_rows.rowCount(), 11);
    EXPECT_EQ(m_ui.pages, (QList<QUrl>{examplePage(QStringLiteral("page1.html")), examplePage(QStringLiteral("page2.html")),
                                       examplePage(QStringLiteral("page3.html"))}));
    // The reveal runs before each page is read, and page 2's numbers came in.
    EXPECT_EQ(m_ui.scrollcaptions.count(TogglingCaption), 3);
    EXPECT_EQ(m_ui.flashesStartingWith(QStringLiteral("Phone number found at link ")).size(), 3);
    QStringList phones;
    for (int i = 0; i < m_rows.rowCount(); ++i)
        phones.append(m_rows.subTexts(i).value(2));
    for (const QString &phone : phones)
        EXPECT_FALSE(phone.isEmpty() || phone.contains(QStringLiteral("Show"))) << phone.toStdString();
    for (const char *revealed : {"567 8901", "678 9012", "789 0123"})
        EXPECT_TRUE(phones.join(u'|').contains(QString::fromLatin1(revealed))) << revealed;
    EXPECT_EQ(m_ui.debugLines.size(), 2);
    EXPECT_TRUE(m_ui.messages.isEmpty());
    EXPECT_TRUE(m_ui.templateErrors.isEmpty());
    // The run ends with the window ready for the next one.
    EXPECT_EQ(m_ui.captureEnabled, (QList<bool>{false, true}));
    EXPECT_EQ(m_ui.titleRestores, 1);
    // Busy while each page is read, also after the reveal and the page turns.
    EXPECT_EQ(m_ui.busyAtPageRead, (QList<bool>{true, true, true}));
    EXPECT_FALSE(m_ui.busyShown);
}

TEST_F(RunTest, AutoModeOffCapturesOnePageAndCapturingItAgainAddsNothing)
{
    useExampleTemplate();
    m_ui.automode = false;
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult first = m_run.btnNewCaptureClick();
    EXPECT_EQ(first.end, RunEnd::AutoModeOff);
    EXPECT_EQ(first.pages, 1);
    EXPECT_EQ(first.added, 4);
    EXPECT_TRUE(m_ui.debugLines.isEmpty());   // no next-page search
    EXPECT_EQ(m_engine.url(), examplePage(QStringLiteral("page1.html")));

    const RunResult second = m_run.btnNewCaptureClick();
    EXPECT_EQ(second.pages, 1);
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(m_rows.rowCount(), 4);
}

TEST_F(RunTest, AutoModeSwitchedOffDuringARunEndsItAfterThatPage)
{
    useExampleTemplate();
    m_ui.onPageCaptured = [this](int page) {
        if (page == 2)
            m_ui.automode = false;
    };
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult result = m_run.btnNewCaptureClick();

    EXPECT_EQ(result.end, RunEnd::AutoModeOff);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(m_rows.rowCount(), 7);
    EXPECT_EQ(m_engine.url(), examplePage(QStringLiteral("page2.html")));
}

TEST_F(RunTest, PageLimitEndsTheRun)
{
    useExampleTemplate();
    m_run.setPageLimit(2);
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult result = m_run.btnNewCaptureClick();

    EXPECT_EQ(result.end, RunEnd::PageLimit);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(m_rows.rowCount(), 7);
}

TEST_F(RunTest, NextLinkBackToAnEarlierPageEndsTheRun)
{
    useNameTemplate(QStringLiteral("Next"), QStringLiteral("nextpagebytext"));
    m_run.setStopOnRepeatedPage(true);
    load(fixturePage(QStringLiteral("loop-a.html")));

    const RunResult result = m_run.btnNewCaptureClick();

    EXPECT_EQ(result.end, RunEnd::RepeatedPage);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
}

TEST_F(RunTest, CaptureWithoutATemplateOnlyShowsTheMessage)
{
    useExampleTemplate();
    m_state.FileName.clear();
    load(examplePage(QStringLiteral("page1.html")));

    const RunResult result = m_run.btncaptureClick();

    EXPECT_EQ(result.end, RunEnd::NoTemplate);
    EXPECT_EQ(m_ui.messages, QStringList{QStringLiteral("Open a QXT extraction template first!")});
    EXPECT_EQ(m_rows.rowCount(), 0);
    EXPECT_TRUE(m_ui.scrollcaptions.isEmpty());
    EXPECT_TRUE(m_ui.captureEnabled.isEmpty());   // the button was never disabled
    EXPECT_FALSE(m_ui.busyShown);
}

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
    load(examplePage(QStringLiteral("page1.html")));
    for (const BrokenTemplateCase &c : BrokenTemplateCases) {
        SCOPED_TRACE(c.name);
        useNameTemplate(QStringLiteral("Next »"), QStringLiteral("nextpagebytext"));
        m_state.FieldCount = c.fieldCount;
        m_state.Fields.front().Label = QString::fromUtf8(c.recordLabel);
        m_ui.clear();

        const RunResult result = m_run.btnNewCaptureClick();

        EXPECT_EQ(result.end, RunEnd::Error);
        EXPECT_TRUE(result.error.startsWith(QString::fromUtf8(c.messageStart))) << result.error.toStdString();
        EXPECT_EQ(result.pages, 0);
        EXPECT_EQ(m_rows.rowCount(), 0);
        EXPECT_EQ(m_ui.captureEnabled, (QList<bool>{false, true}));
        EXPECT_EQ(m_ui.titleRestores, 1);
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

    const RunResult result = m_run.btnNewCaptureClick();

    EXPECT_EQ(result.end, RunEnd::NoNextPage);
    EXPECT_EQ(m_ui.pages, (QList<QUrl>{server.url(QStringLiteral("/one")), server.url(QStringLiteral("/two"))}));
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(m_ui.nextPageAddresses, QStringList{server.url(QStringLiteral("/two")).toString()});
}

// The next element's script leaves the page a while after the click.
TEST_F(RunTest, NavigationStartedByAScriptTimerIsCaptured)
{
    useNameTemplate(QStringLiteral("more"), QStringLiteral("nextpagebyid"), QStringLiteral("BUTTON"));
    load(fixturePage(QStringLiteral("timer-next.html")));

    const RunResult result = m_run.btnNewCaptureClick();

    EXPECT_EQ(result.end, RunEnd::NoNextPage);
    EXPECT_EQ(m_ui.pages, (QList<QUrl>{fixturePage(QStringLiteral("timer-next.html")),
                                       fixturePage(QStringLiteral("timer-two.html"))}));
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_TRUE(m_ui.nextPageAddresses.isEmpty());
}

} // namespace
} // namespace harvexa::test
