// The browsing tab and the page's downloads: the URL bar, the history
// buttons, the Capture button while a page downloads, the progress panel and
// the cursor, on a real engine with local pages.

#include "windowfixture.h"

#include "app/browsingtab.h"
#include "browser/testserver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <cfenv>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

TEST_F(WindowTest, ProgressHandlers)
{
    TestWindow &w = start();
    auto *capture = child<QToolButton>(u"btnNewCapture"_s);
    QProgressBar *bar = w.progressPanel();

    Q_EMIT w.engine().downloadBegin();
    EXPECT_TRUE(w.progressShown());
    EXPECT_FALSE(capture->isEnabled());
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);

    const struct
    {
        int progress, max;
        int value, maximum;   // the bar after the event
    } steps[] = {
        {0, 1000, 0, 1000},     // empty bar
        {250, 1000, 250, 1000},
        {7, 0, 250, 1000},      // a maximum of 0 changes nothing
        {-1, 1000, 0, 1000},
        {1500, 1000, 0, 1000},  // beyond the maximum
        {1000, 1000, 1000, 1000},   // full bar
    };
    for (const auto &s : steps) {
        Q_EMIT w.engine().progressChange(s.progress, s.max);
        EXPECT_EQ(bar->value(), s.value) << s.progress << "/" << s.max;
        EXPECT_EQ(bar->maximum(), s.maximum) << s.progress << "/" << s.max;
    }

    Q_EMIT w.engine().downloadComplete();
    EXPECT_FALSE(w.progressShown());
    EXPECT_EQ(w.statusPanel(2)->text(), u"   "_s);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(capture->isEnabled());
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);

    // A running capture keeps the button disabled through its page loads.
    w.setCaptureEnabled(false);
    Q_EMIT w.engine().downloadBegin();
    Q_EMIT w.engine().downloadComplete();
    EXPECT_FALSE(capture->isEnabled());
    w.setCaptureEnabled(true);
    EXPECT_TRUE(capture->isEnabled());
}

TEST_F(WindowTest, CaptureDisabledDuringDownloadUserStarted)
{
    TestServer server;
    server.addPage(u"/slow.html"_s, u"<html><body>slow</body></html>"_s, 1500);
    TestWindow &w = start();
    auto *capture = child<QToolButton>(u"btnNewCapture"_s);
    ASSERT_TRUE(capture->isEnabled());

    child<QToolButton>(u"btnHideURLBar"_s)->click();
    EXPECT_FALSE(child<QWidget>(u"pnAddress"_s)->isHidden());
    child<QLineEdit>(u"edURL"_s)->setText(server.url(u"/slow.html"_s).toString());
    child<QToolButton>(u"btnGo"_s)->click();
    EXPECT_TRUE(child<QWidget>(u"pnAddress"_s)->isHidden());

    EXPECT_TRUE(QTest::qWaitFor([&] { return !capture->isEnabled(); }, LoadTimeoutMs));
    EXPECT_TRUE(w.progressShown());
    waitForPage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return capture->isEnabled(); }, LoadTimeoutMs));
    EXPECT_EQ(child<QLineEdit>(u"edURL"_s)->text(), server.url(u"/slow.html"_s).toString());
    EXPECT_TRUE(w.messages.empty());
}

TEST_F(WindowTest, GoAndHistoryWithNothingToDo)
{
    TestWindow &w = start();
    const QUrl before = w.engine().url();
    auto *bar = child<QWidget>(u"pnAddress"_s);

    child<QToolButton>(u"btnHideURLBar"_s)->click();
    EXPECT_FALSE(bar->isHidden());
    child<QToolButton>(u"btnHideURLBar"_s)->click();
    EXPECT_TRUE(bar->isHidden());

    child<QToolButton>(u"btnHideURLBar"_s)->click();
    child<QLineEdit>(u"edURL"_s)->clear();
    child<QToolButton>(u"btnGo"_s)->click();
    EXPECT_TRUE(bar->isHidden());
    child<QToolButton>(u"btnback"_s)->click();
    child<QToolButton>(u"btnnext"_s)->click();
    EXPECT_EQ(w.engine().readyState(), HtmlEngine::Complete);
    EXPECT_EQ(w.engine().url(), before);
    EXPECT_TRUE(w.messages.empty());
}

TEST_F(WindowTest, NavigationEventsSetCursorAndAddress)
{
    TestWindow &w = start();
    feenableexcept(FE_DIVBYZERO);
    w.wbBeforeNavigate2();
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(fegetexcept(), 0) << "floating-point exceptions are masked";
    w.wbNavigateComplete2();
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);

    // Every report overwrites the box; the last one wins.
    for (const char *address : {"http://127.0.0.1/frame.html", "http://127.0.0.1/page.html"})
        w.browsing().wbDocumentComplete(QUrl(QString::fromLatin1(address)));
    EXPECT_EQ(child<QLineEdit>(u"edURL"_s)->text(), u"http://127.0.0.1/page.html"_s);
}

// Keys a browser user reaches for: Ctrl+L and F6 bring up the address box with
// its text selected, Enter goes there, Ctrl+O opens a template.
TEST_F(WindowTest, AddressBoxAndOpenKeys)
{
    TestWindow &w = start();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *address = child<QLineEdit>(u"edURL"_s);
    for (const QKeyCombination keys : {QKeyCombination(Qt::CTRL | Qt::Key_L), QKeyCombination(Qt::Key_F6)}) {
        address->parentWidget()->hide();
        address->setText(u"typed before"_s);
        child<QWidget>(u"PgC"_s)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        EXPECT_TRUE(address->isVisible());
        EXPECT_TRUE(address->hasFocus());
        EXPECT_EQ(address->selectedText(), u"typed before"_s);
    }
    const QString page = writeFile(u"typed.html"_s, "<html><body>typed</body></html>");
    address->setText(QUrl::fromLocalFile(page).toString());
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().url() == QUrl::fromLocalFile(page); }, LoadTimeoutMs));
    waitForPage();

    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w.dialogsShown, 1);
}

} // namespace
} // namespace harvexa::test
