// The next-page search on real pages: which element each rule finds, that the
// bottom-most match is clicked, what the run is told, and what is never found.

#include "runfixture.h"

namespace harvexa::test {
namespace {

// Checks the next-page search on one small page for each row of a table, which gives the page
// body, the rule's Pattern, Type and TagName, and the expected outcome. The table test writes each
// body to a file, opens it and runs a capture limited to two pages, so a turn shows up as a second
// captured page. Rows with no reached query must leave the engine on the start page with nothing
// logged, reported or shown. The other rows must land on target.html with that query, log exactly
// one debug line, and report the address only when a link was clicked. A separate test calls
// ElementMatchesPattern directly on an element whose properties are all empty.
struct TurnCase
{
    const char *name;
    const char *body; // every next element leads to target.html?<what it is>
    const char *pattern;
    const char *type;
    const char *tagName; // the rule's TagName
    const char *reached; // the query of the page the turn opens; nullptr: no turn
    bool byAnchor; // a link was clicked, so its address goes to the status panel
    const char *debugLine; // the line logged before the click; nullptr: not checked
};

// Debug lines read as the matched alternative, the element's title and the Type as written. For
// example, "Next|»" on a » link logs "» =  = nextpagebytext", and the empty alternative in "Next|"
// logs " =  = nextpagebytext". Text and title are compared regardless of letter case but must
// match whole, so "Next" does not match "Next page". TagName is compared exactly, so "input" adds
// nothing where "INPUT" does.
const TurnCase TurnCases[] = {
    {"text, debug line",
     R"(<a href="target.html?prev">Previous</a> <a href="target.html?text" title="Page 2">Next</a>)", "Next|»",
     "nextpagebytext", "A", "text", true, "Next = Page 2 = nextpagebytext"},
    {"text in any letter case", R"(<a href="target.html?text">NEXT</a>)", "Next|»", "nextpagebytext", "A", "text", true,
     "Next =  = nextpagebytext"},
    {"second alternative", R"(<a href="target.html?raquo">»</a>)", "Next|»", "nextpagebytext", "A", "raquo", true,
     "» =  = nextpagebytext"},
    {"title, Type in mixed case", R"(<a href="target.html?title" title="Page 2">2</a>)", "page 2", "NextPageByTitle",
     "A", "title", true, "page 2 = Page 2 = NextPageByTitle"},
    {"id", R"(<a id="nextLink" href="target.html?id">&gt;</a>)", "NEXTLINK", "nextpagebyid", "A", "id", true, nullptr},
    {"class", R"(<a class="pager next" href="target.html?class">&gt;</a>)", "Pager Next", "nextpagebyclass", "A",
     "class", true, nullptr},
    {"image file name in capitals",
     R"(<a href="target.html?prev">next</a> <a href="target.html?image"><img src="NEXT.GIF"></a>)", "next.gif",
     "nextpagebyimage", "A", "image", true, nullptr},
    {"NextPagebyLink never matches", R"(<a href="target.html?text">Next</a>)", "Next", "NextPagebyLink", "A", nullptr,
     false, nullptr},
    {"unknown Type never matches", R"(<a href="target.html?text">Next</a>)", "Next", "nextpage", "A", nullptr, false,
     nullptr},
    {"Next is not Next page", R"(<a href="target.html?text">Next page</a>)", "Next", "nextpagebytext", "A", nullptr,
     false, nullptr},
    {"trailing bar matches an image-only link",
     R"(<a href="target.html?prev">Previous</a> <a href="target.html?image"><img src="arrow.gif"></a>)", "Next|",
     "nextpagebytext", "A", "image", true, " =  = nextpagebytext"},
    {"bottom-most match wins",
     R"(<a href="target.html?top">Next</a><ul><li>one</li><li>two</li></ul><a href="target.html?bottom">Next</a>)",
     "Next", "nextpagebytext", "A", "bottom", true, nullptr},
    {"TagName INPUT adds inputs", R"(<input type="button" title="Next" onclick="location='target.html?input'">)",
     "Next", "nextpagebytitle", "INPUT", "input", false, "Next = Next = nextpagebytitle"},
    {"TagName input adds nothing", R"(<input type="button" title="Next" onclick="location='target.html?input'">)",
     "Next", "nextpagebytitle", "input", nullptr, false, nullptr},
    {"a button turns without an address",
     R"(<button title="More" onclick="location='target.html?button'">Next</button>)", "Next", "nextpagebytext",
     "BUTTON", "button", false, "Next = More = nextpagebytext"},
    {"a link that opens a window turns this page", R"(<a href="target.html?blank" target="_blank">Next</a>)", "Next",
     "nextpagebytext", "A", "blank", true, nullptr},
    {"empty pattern", R"(<a href="target.html?text">Next</a> <a href="target.html?empty"></a>)", "", "nextpagebytext",
     "A", nullptr, false, nullptr},
    {"a next link in a frame is never found", R"(<iframe srcdoc="<a href='target.html?frame'>Next</a>"></iframe>)",
     "Next", "nextpagebytext", "A", nullptr, false, nullptr},
};

TEST_F(RunTest, PageTurnFindsTheRuleElement)
{
    // One shared target page: each next element carries its own query, so the address reached
    // shows which element was clicked.
    const QUrl target = writePage(QStringLiteral("target.html"), QStringLiteral("<p>reached</p>"));
    int pageNumber = 0;
    for (const TurnCase &c : TurnCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new file, so the no-turn check compares against this case's own start
        // address.
        const QUrl start = writePage(QStringLiteral("case%1.html").arg(++pageNumber), QString::fromUtf8(c.body));
        load(start);
        m_ui.clear();
        useNameTemplate(QString::fromUtf8(c.pattern), QString::fromUtf8(c.type), QString::fromUtf8(c.tagName));
        // Two pages at most, so the target page ends the run and two captured pages means a turn
        // happened.
        m_options.pageLimit = 2;

        const bool turned = runCapture().pages == 2;

        // Without a turn, nothing may be logged, reported or shown, not even an error message.
        if (!c.reached) {
            EXPECT_FALSE(turned);
            EXPECT_EQ(m_engine.url(), start);
            EXPECT_TRUE(m_ui.debugLines.isEmpty());
            EXPECT_TRUE(m_ui.nextPageAddresses.isEmpty());
            EXPECT_TRUE(m_ui.messages.isEmpty());
            continue;
        }
        QUrl reached = target;
        reached.setQuery(QString::fromUtf8(c.reached));
        EXPECT_TRUE(turned);
        EXPECT_EQ(m_engine.url(), reached);
        // The wait message is shown once for the one turn.
        EXPECT_EQ(m_ui.waitMessages, QStringList{QStringLiteral("Next page loading. Please be patient...")});
        // Exactly one element was clicked, and the debug line is logged before that click.
        ASSERT_EQ(m_ui.debugLines.size(), 1);
        if (c.debugLine) {
            EXPECT_EQ(m_ui.debugLines.front(), QString::fromUtf8(c.debugLine));
        }
        // Only a clicked link reports its address; a button or input turns the page through its
        // script, and no address is reported.
        EXPECT_EQ(m_ui.nextPageAddresses, c.byAnchor ? QStringList{reached.toString()} : QStringList());
    }
}

// With an empty pattern, the text, title, id and class rules all match a link whose text, title,
// id and class are empty, but the image rule does not match it.
TEST(ElementMatchesPatternTest, EmptyAlternativeMatchesEmptyPropertiesButNoMarkup)
{
    ElementInfo bare;
    bare.tagName = QStringLiteral("A");
    bare.outerHTML = QStringLiteral("<a href=\"x\"></a>");
    for (const char *type : {"nextpagebytext", "nextpagebytitle", "nextpagebyid", "nextpagebyclass"})
        EXPECT_TRUE(ElementMatchesPattern(QString(), bare, QString::fromLatin1(type))) << type;
    EXPECT_FALSE(ElementMatchesPattern(QString(), bare, QStringLiteral("nextpagebyimage")));
}

} // namespace
} // namespace harvexa::test
