// The browsing tab and the page's downloads: the URL bar, the history
// buttons, the Capture button while a page downloads, the progress panel and
// the cursor, on a real engine with local pages.

#include "windowfixture.h"

#include "app/browsingtab.h"
#include "app/capturecontroller.h"
#include "browser/testserver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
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
        int value, maximum; // the bar after the event
    } steps[] = {
        {0, 1000, 0, 1000}, // empty bar
        {250, 1000, 250, 1000},   {7, 0, 250, 1000}, // a maximum of 0 changes nothing
        {-1, 1000, 0, 1000},      {1500, 1000, 0, 1000}, // beyond the maximum
        {1000, 1000, 1000, 1000}, // full bar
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
    w.navigationStarted();
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(fegetexcept(), 0) << "floating-point exceptions are masked";
    w.navigationFinished();
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);

    // Every report overwrites the box; the last one wins.
    for (const char *address : {"http://127.0.0.1/frame.html", "http://127.0.0.1/page.html"})
        w.browsing().showCompletedAddress(QUrl(QString::fromLatin1(address)));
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
    const QString page = writeFile(u"typed.html"_s, "<html><body>typed</body></html>");
    w.browsing().focusAddress();
    address->setText(QUrl::fromLocalFile(page).toString());
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().url() == QUrl::fromLocalFile(page); }, LoadTimeoutMs));
    waitForPage();
    EXPECT_FALSE(address->isVisible());
    // What was typed and left behind a hidden bar gives way to the page's address.
    for (const QKeyCombination keys : {QKeyCombination(Qt::CTRL | Qt::Key_L), QKeyCombination(Qt::Key_F6)}) {
        address->parentWidget()->hide();
        address->setText(u"typed before"_s);
        child<QWidget>(u"PgC"_s)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        EXPECT_TRUE(address->isVisible());
        EXPECT_TRUE(address->hasFocus());
        EXPECT_EQ(address->selectedText(), QUrl::fromLocalFile(page).toString());
    }

    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w.dialogsShown, 1);
}

// The address box shows the page the browser shows, however it got there: a
// typed address, a link click, a capture's page turns, an error page.
TEST_F(WindowTest, AddressBoxFollowsThePage)
{
    const QString second = writeFile(u"second.html"_s, "<html><body>second</body></html>");
    const QString first
        = writeFile(u"first.html"_s, "<html><body><a id=\"on\" href=\"second.html\">on</a></body></html>");
    TestWindow &w = start(exampleTemplateStartingAtPage1());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *address = child<QLineEdit>(u"edURL"_s);
    child<QToolButton>(u"btnHideURLBar"_s)->click();
    ASSERT_TRUE(address->isVisible());
    EXPECT_EQ(address->text(), w.engine().url().toString());

    // Each page of a capture, as it is read.
    QStringList shown, pages;
    const auto watch = QObject::connect(&w.engine(), &HtmlEngine::documentComplete, &w, [&](const QUrl &url) {
        shown << address->text();
        pages << url.toString();
    });
    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
    QObject::disconnect(watch);
    EXPECT_FALSE(pages.isEmpty());
    EXPECT_EQ(shown, pages);
    EXPECT_TRUE(address->text().endsWith(u"/page3.html"_s));

    // A link click; a failed load keeps the address that failed.
    address->setText(QUrl::fromLocalFile(first).toString());
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().url() == QUrl::fromLocalFile(first); }, LoadTimeoutMs));
    waitForPage();
    child<QToolButton>(u"btnHideURLBar"_s)->click();
    evaluate(u"document.getElementById('on').click()"_s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return address->text() == QUrl::fromLocalFile(second).toString(); }, LoadTimeoutMs));
    const QUrl missing = QUrl::fromLocalFile(folder() + u"missing.html"_s);
    w.engine().navigate(missing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return address->text() == missing.toString(); }, LoadTimeoutMs));
    waitForPage();

    // While the user types there, a page that completes leaves the text alone.
    w.activateWindow(); // the capture's wait windows took it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    address->setFocus();
    address->selectAll();
    QTest::keyClicks(address, u"example.org"_s);
    w.engine().navigate(QUrl::fromLocalFile(second));
    waitForPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().url() == QUrl::fromLocalFile(second); }, LoadTimeoutMs));
    EXPECT_EQ(address->text(), u"example.org"_s);
    EXPECT_TRUE(w.messages.empty());
}

// Words typed into the address box are not sent to the browser as a page; the
// status bar says why and the bar keeps them to be mended.
TEST_F(WindowTest, AddressBoxRefusesWords)
{
    TestServer server;
    server.addPage(u"/x"_s, u"<html><body>x</body></html>"_s);
    const QString file = writeFile(u"local.html"_s, "<html><body>local</body></html>");
    TestWindow &w = start();
    w.show();
    auto *address = child<QLineEdit>(u"edURL"_s);
    const struct
    {
        QString typed;
        QUrl page; // empty: refused
    } cases[] = {
        {u"springfield dentist"_s, {}},
        {u"springfield"_s, {}},
        {u"localhost:%1/x"_s.arg(server.url(u"/x"_s).port()),
         QUrl(u"http://localhost:%1/x"_s.arg(server.url(u"/x"_s).port()))},
        {file, QUrl::fromLocalFile(file)},
        {u"file://"_s + file, QUrl::fromLocalFile(file)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QUrl before = w.engine().url();
        w.statusBar()->clearMessage();
        w.browsing().focusAddress();
        address->setText(c.typed);
        QTest::keyClick(address, Qt::Key_Return);
        if (c.page.isEmpty()) {
            EXPECT_EQ(w.statusBar()->currentMessage(), u"\""_s + c.typed + u"\" is not an address."_s);
            EXPECT_TRUE(address->isVisible());
            EXPECT_EQ(address->selectedText(), c.typed);
            EXPECT_EQ(w.engine().url(), before);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().url() == c.page; }, LoadTimeoutMs));
        waitForPage();
        EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
        EXPECT_FALSE(address->isVisible());
    }
    EXPECT_TRUE(w.messages.empty());
}

} // namespace
} // namespace harvexa::test
