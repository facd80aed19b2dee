// The phone reveal on a real page: which links each toggle list clicks, in
// which order, and what the caption says after each click.

#include "runfixture.h"
#include "slowserver.h"

namespace harvexa::test {
namespace {

struct RevealCase
{
    const char *pattern;
    const char *clicked; // link positions in click order, as the page logs them
};

// reveal.html: Show number at 1, show number at 2, Show number now at 3, Call
// at 4, 9 and 12, Show at 5, an image-map area at 10 and an image-only link at
// 13 (both without text), and a Call link inside a frame.
const RevealCase RevealCases[] = {
    {"Call", "4 9 12"},
    {"Show number|Call", "4 5 9 12"}, // the items are Show, number and Call
    {"\"Show number\"|Call", "1 4 9 12"},
    {"\"show number\"", "2"}, // letter case counts
    {"Call|", "4 9 10 12 13"}, // the empty item clicks the links without text
    {"", ""},
};

// The page's click log, "4 9 12".
QString clickLog(HtmlEngine &engine)
{
    const QString prefix = QStringLiteral("Plog: ");
    for (const QString &line : engine.pageText().split(QStringLiteral("\r\n"))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return QString();
}

TEST_F(RunTest, RevealClicksMatchingLinksInOrder)
{
    for (const RevealCase &c : RevealCases) {
        SCOPED_TRACE(c.pattern);
        load(fixturePage(QStringLiteral("reveal.html")));
        m_ui.clear();
        useNameTemplate();
        m_state.PhoneTogglePattern = QString::fromUtf8(c.pattern);
        m_options.autoMode = false;

        runCapture();

        const QString clicked = QString::fromUtf8(c.clicked);
        EXPECT_EQ(clickLog(m_engine), clicked);
        QStringList captions;
        for (const QString &position : clicked.split(u' ', Qt::SkipEmptyParts))
            captions.append(QStringLiteral("Phone number found at link ") + position);
        EXPECT_EQ(m_ui.flashesStartingWith(QStringLiteral("Phone number found at link ")), captions);
        // The reveal announces itself only when there is a list to reveal with.
        EXPECT_EQ(m_ui.scrollcaptions.contains(QStringLiteral("Harvexa toggling phone numbers...")),
                  *c.pattern != '\0');
    }
}

// Directories that reveal on the server answer the click with a new page; the
// reveal waits for it before it goes on.
TEST_F(RunTest, RevealWaitsForThePageAClickLoads)
{
    SlowServer server;
    server.addPage("/list", R"(<!DOCTYPE html><p><a href="/shown">Show number</a></p>)");
    server.addPage("/shown", R"(<!DOCTYPE html><p>555 0100</p>)", 500);
    load(server.url(QStringLiteral("/list")));
    useNameTemplate();
    m_state.PhoneTogglePattern = QStringLiteral("\"Show number\"");
    m_options.autoMode = false;

    runCapture();

    EXPECT_EQ(m_engine.readyState(), HtmlEngine::Complete);
    EXPECT_EQ(m_engine.url(), server.url(QStringLiteral("/shown")));
    EXPECT_TRUE(m_engine.pageText().contains(QStringLiteral("555 0100")));
    EXPECT_EQ(m_ui.flashesStartingWith(QStringLiteral("Phone number found at link 0")).size(), 1);
}

} // namespace
} // namespace harvexa::test
