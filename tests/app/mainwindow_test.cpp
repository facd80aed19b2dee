// The main window's start-up, layout, title and status feedback, and the
// captures it starts, on a real engine with local pages.

#include "windowfixture.h"

#include "app/accesskeys.h"
#include "app/browsingtab.h"
#include "app/capturecontroller.h"
#include "app/noticebar.h"
#include "app/splashscreen.h"
#include "app/titleeffects.h"
#include "app/windowsettings.h"
#include "app/windowstatusbar.h"
#include "browser/testserver.h"
#include "results/resultrows.h"
#include "template/templateloader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <ctime>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

const QString ProductTitleText = u"Harvexa Extractor 2.0.6"_s;

// CPU time of the calling (GUI) thread: a wait that spins shows up here, one
// that sleeps in the event loop does not.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A menu's captions as the menu shows them, access-key marks left out; each
// entry must have an access key of its own.
QStringList menuCaptions(const QMenu *menu)
{
    QStringList captions;
    QList<QChar> keys;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            captions << u"-"_s;
            continue;
        }
        const QChar key = AccessKeyOf(action->text());
        EXPECT_FALSE(key.isNull()) << qPrintable(action->text());
        EXPECT_FALSE(keys.contains(key)) << qPrintable(action->text());
        keys << key;
        QString shown;
        for (qsizetype i = 0; i < action->text().size(); ++i) {
            if (action->text()[i] == u'&' && ++i == action->text().size())
                break;
            shown += action->text()[i];
        }
        captions << shown;
    }
    return captions;
}

TEST_F(WindowTest, StartsWithoutTemplate)
{
    QFile::copy(QStringLiteral(HARVEXA_APP_IMAGES "/Installer.jpg"), folder() + u"Installer.jpg"_s);
    TestWindow &w = start();
    w.show();

    EXPECT_EQ(w.windowTitle(), ProductTitleText);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_TRUE(w.templateState().FileName.isEmpty());
    EXPECT_EQ(w.statusPanel(1)->text(), u" 0 entries"_s);
    EXPECT_TRUE(w.statusPanel(4)->text().isEmpty());

    auto *tabs = child<QTabWidget>(u"PgC"_s);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->currentWidget()->objectName(), u"TbResult"_s);
    EXPECT_EQ(tabs->widget(1)->objectName(), u"tbSave"_s);
    EXPECT_EQ(tabs->widget(2)->objectName(), u"tbTemplate"_s);
    EXPECT_EQ(tabs->tabText(0), u"  S u r f  &&  C o l l e c t   "_s);
    EXPECT_EQ(tabs->tabText(1), u"   S e l e c t  &&  S a v e   "_s);
    EXPECT_EQ(tabs->tabText(2), u"   T e m p l a t e   "_s);

    EXPECT_EQ(child<QToolBar>(u"AdvToolBar1"_s)->windowTitle(), u"QuenMenu"_s);
    const QList<QAction *> menus = child<QMenuBar>(u"MainMenu1"_s)->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), u"File"_s);
    EXPECT_EQ(menus[1]->text(), u"Help"_s);
    EXPECT_EQ(menuCaptions(menus[0]->menu()),
              QStringList({u"Open a Harvexa (QXT file)"_s, u"-"_s, u"Preferences..."_s, u"-"_s, u"Close Harvexa"_s}));
    const QStringList help = menuCaptions(menus[1]->menu());
    ASSERT_EQ(help.size(), 9);
    EXPECT_EQ(help[0], u"If this QXT file is obsolete, just send an automated message to our technical support..."_s);
    EXPECT_EQ(help.mid(1, 4),
              QStringList({u"-"_s, u"Open Help File"_s, u"Go online for the latest help pages"_s, u"-"_s}));
    EXPECT_EQ(help.mid(7), QStringList({u"-"_s, u"About Harvexa..."_s}));
    EXPECT_EQ(menuCaptions(menus[2]->menu()), QStringList({u"Leave message to the QuenTeam"_s}));

    EXPECT_EQ(menuCaptions(child<QMenu>(u"PopSelection"_s)),
              QStringList({u"Select All"_s, u"Deselect All"_s, u"Inverse Selection"_s, u"Delete Selection"_s}));
    // The keys the captions mark themselves stay theirs.
    EXPECT_EQ(action(w, u"SelectAll1"_s)->text(), u"Select &All"_s);
    EXPECT_EQ(action(w, u"DeselectAll1"_s)->text(), u"&Deselect All"_s);
    EXPECT_EQ(action(w, u"InverseSelection1"_s)->text(), u"&Inverse Selection"_s);
    EXPECT_EQ(menuCaptions(child<QMenu>(u"PopSave"_s)),
              QStringList({u"Save data as CSV {Excel or database}"_s, u"Save checked rows\u2026"_s}));
    EXPECT_EQ(child<QToolButton>(u"btnNewCapture"_s)->text(), u"  Capture"_s);
    EXPECT_EQ(child<QToolButton>(u"BtnSelection"_s)->text(), u"   Select..."_s);
    EXPECT_EQ(child<QToolButton>(u"AdvToolButton1"_s)->text(), u"   Save..."_s);

    EXPECT_TRUE(child<QWidget>(u"pnAddress"_s)->isHidden());
    // The start page has no address of its own: the box names no other page.
    EXPECT_EQ(child<QLineEdit>(u"edURL"_s)->text(), QString());
    EXPECT_FALSE(child<QLineEdit>(u"edURL"_s)->placeholderText().isEmpty());
    EXPECT_TRUE(child<QDockWidget>(u"pnlDebug"_s)->isHidden());
    EXPECT_TRUE(child<QAbstractButton>(u"SliderOnOff"_s)->isChecked());
    EXPECT_TRUE(w.browsing().autoMode());
    EXPECT_EQ(w.rows().columnCaptions(),
              QStringList({u"Name"_s, u"Address"_s, u"ZIP"_s, u"City"_s, u"Phone"_s, u"Fax"_s, u"HTTP"_s, u"Email"_s}));
    EXPECT_EQ(child<QTreeView>(u"lv"_s)->model()->headerData(1, Qt::Horizontal).toString(), u"Address"_s);

    // The start page shows the picture from the program folder.
    EXPECT_EQ(evaluate(u"document.title"_s).toString(), u"Welcome to Harvexa"_s);
    EXPECT_EQ(evaluate(u"document.images[0].src"_s).toString(), u"file://"_s + folder() + u"/Installer.jpg"_s);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return evaluate(u"document.images[0].naturalWidth"_s).toInt() > 0; }, LoadTimeoutMs));
}

TEST_F(WindowTest, DebugMarkerShowsDebugPanel)
{
    writeFile(u"quen.dbg"_s, {});
    TestWindow &w = start();
    EXPECT_FALSE(child<QDockWidget>(u"pnlDebug"_s)->isHidden());
    EXPECT_EQ(child<QPlainTextEdit>(u"mmDebug"_s)->toPlainText(), u"Debug Window\n------------------"_s);
    w.debugLine(u"Next = next = nextpagebytext"_s);
    EXPECT_TRUE(child<QPlainTextEdit>(u"mmDebug"_s)->toPlainText().endsWith(u"\nNext = next = nextpagebytext"_s));
}

TEST_F(WindowTest, StartsWithTemplate)
{
    const QString page = writeFile(u"start.html"_s, "<html><body><p>Directory</p></body></html>");
    const QString path = writeTemplate(u"shops.qxt"_s, u"[Fields]\nFieldCount=3\n0=TDname\n1=TDphone\n2=TDcontact\n"
                                                       u"[Author]\nName=Jane Roe\n[WebSource]\nURL="_s
                                                           + QUrl::fromLocalFile(page).toString() + u"\n"_s);
    TestWindow &w = start(path);

    EXPECT_TRUE(w.messages.empty());
    EXPECT_EQ(w.templateState().FileName, path);
    EXPECT_EQ(w.rows().columnCaptions(),
              QStringList({u"TDname"_s, u"TDphone"_s, u"TDcontact"_s, u"--"_s, u"--"_s, u"--"_s, u"--"_s, u"--"_s}));
    EXPECT_EQ(w.statusPanel(4)->text(), u"QXT extraction template created by Jane Roe"_s);
    EXPECT_EQ(w.engine().url(), QUrl::fromLocalFile(page));
    // The last completed document's address lands in the address box.
    EXPECT_EQ(child<QLineEdit>(u"edURL"_s)->text(), QUrl::fromLocalFile(page).toString());
}

// The author line shows a template's Author as it is written: markup in a
// template from anywhere is text, and cannot take over the status bar.
TEST(WindowStatusBar, AuthorIsShownAsWritten)
{
    WindowStatusBar bar;
    bar.showNote(AuthorLineOf(u"Jane Roe"_s));
    const QSize plain = bar.panel(4)->sizeHint();
    for (const QString &author : {u"<span style=\"font-size:150px\">Jane Roe</span>"_s,
                                  u"<h1>Jane</h1><table><tr><td>Roe</td></tr><tr><td>&amp; Sons</td></tr></table>"_s}) {
        SCOPED_TRACE(author.toStdString());
        bar.showNote(AuthorLineOf(author));
        EXPECT_EQ(bar.panel(4)->sizeHint().height(), plain.height());
    }
}

// The grid's captions read as words, not as the labels' patterns: the caption
// a label is anchored to, else the id and class words after the tag. The
// label is the caption's tip, and what the saved files name the column by.
TEST_F(WindowTest, ColumnCaptionsReadAsWords)
{
    const struct
    {
        const char16_t *label; // null: the template gives none
        const char16_t *caption;
    } columns[] = {
        {u"H3name", u"Name"},
        {u"TD: Fax", u"Fax"},
        {u"SPANtel*", u"Tel"},
        {u"TDrec\\d+name", u"Name 2"}, // read alike: told apart
        {u"AnextIT", u"Next"},
        {u"DIVcompany-name", u"Company name"},
        {u"SPANPhone", u"Phone"},
        {u"P\\x2Aprice", u"Price"},
        {u"TD", u"TD"},
        {u"AwebIT(?=: www\\.)", u"Web"}, // a lookahead is no caption
        {u"LIm\\d+cm\\d+c[^:\\r\\n]{0,}(?=: ): [^\\r\\n]+\\R(?:[^\\r\\n]+\\R){0,2}?SPANstreet(?=: )",
         u"Street"}, // over lines: its last line
        {nullptr, u"--"},
    };
    QString ini = u"[Fields]\nFieldCount=%1\n"_s.arg(std::size(columns));
    for (int i = 0; i < int(std::size(columns)); ++i) {
        if (columns[i].label)
            ini += u"%1=%2\n"_s.arg(i).arg(QString::fromUtf16(columns[i].label));
    }
    TestWindow &w = start(writeTemplate(u"captions.qxt"_s, ini));
    const QAbstractItemModel *grid = child<QTreeView>(u"lv"_s)->model();
    for (int i = 0; i < int(std::size(columns)); ++i) {
        const QString label = columns[i].label ? QString::fromUtf16(columns[i].label) : u"--"_s;
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(grid->headerData(i, Qt::Horizontal).toString(), QString::fromUtf16(columns[i].caption));
        EXPECT_EQ(w.rows().columnCaptions().value(i), label);
        if (label != QString::fromUtf16(columns[i].caption)) {
            EXPECT_EQ(grid->headerData(i, Qt::Horizontal, Qt::ToolTipRole).toString(), label);
        }
    }
}

// A template named on the command line that does not open is reported, and
// no template counts as open: a capture asks for one. The problem report
// still names the file.
TEST_F(WindowTest, TemplateThatFailsAtStartUpIsReported)
{
    const struct
    {
        const char *name;
        QString path;
    } cases[] = {
        {"a negative field count", writeTemplate(u"broken.qxt"_s, u"[Fields]\nFieldCount=-1\n"_s)},
        {"no template", writeTemplate(u"notes.qxt"_s, u"milk, bread\n"_s)},
        {"no file", folder() + u"gone.qxt"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow &w = start(c.path);
        EXPECT_EQ(w.messageTexts(), QStringList({u"Can't load "_s + c.path}));
        EXPECT_FALSE(w.document().isOpen());
        EXPECT_EQ(w.document().path(), c.path);
        Q_EMIT w.findChild<QMenu *>(u"Help1"_s)->aboutToShow();
        EXPECT_TRUE(action(w, u"QXTfileObsolete"_s)->isEnabled());

        w.messages.clear();
        child<QAbstractButton>(u"SliderOnOff"_s)->setChecked(false);
        child<QToolButton>(u"btnNewCapture"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, LoadTimeoutMs));
        EXPECT_EQ(w.messageTexts(), QStringList{NoTemplateMessage});
    }
}

TEST_F(WindowTest, StartAddressThatRunsScriptIsRefused)
{
    const QString path = writeTemplate(u"hostile.qxt"_s, u"[Fields]\nFieldCount=1\n0=TDname\n"
                                                         u"[WebSource]\nURL=javascript:alert(1)\n"_s);
    TestWindow &w = start(path);
    EXPECT_EQ(w.messageTexts(), QStringList({u"Refusing to open \"javascript:alert(1)\": only http, https and "
                                             u"file addresses are allowed."_s}));
    // The template itself is loaded; only the address is not opened.
    EXPECT_EQ(w.rows().columnCaptions().first(), u"TDname"_s);
    EXPECT_NE(w.engine().url().scheme(), u"javascript"_s);
}

// The wait returns at once: the splash shows until the engine reports the
// page complete, and then what waited runs.
TEST_F(WindowTest, WaitForPageToLoadShowsSplash)
{
    TestServer server;
    server.addPage(u"/slow.html"_s, u"<html><body>slow</body></html>"_s, 1500);
    TestWindow &w = start();
    w.engine().navigate(server.url(u"/slow.html"_s));
    ASSERT_NE(w.engine().readyState(), HtmlEngine::Complete);
    bool waited = false;
    w.waitForPageLoad(u"The page is loading."_s, [&] { waited = true; });
    auto *splash = w.findChild<TfrmSplashScreen *>();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->titleLabel()->text(), u"Harvexa [QXT] 2.0.6"_s);
    EXPECT_EQ(splash->messagesLabel()->text(), u"The page is loading."_s);
    EXPECT_FALSE(waited);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waited; }, LoadTimeoutMs));
    EXPECT_EQ(w.engine().readyState(), HtmlEngine::Complete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.findChild<TfrmSplashScreen *>() == nullptr; }, LoadTimeoutMs));
    EXPECT_TRUE(w.messages.empty());
}

TEST_F(WindowTest, ColumnWidthsFollowGridWidth)
{
    TestWindow &w = start();
    w.show();
    child<QTabWidget>(u"PgC"_s)->setCurrentIndex(1);
    auto *lv = child<QTreeView>(u"lv"_s);
    QHeaderView *header = lv->header();
    for (const int width : {640, 800, 1000, 1234}) {
        w.resize(width, 600);
        QCoreApplication::processEvents();
        // The columns fill the grid, and no caption is cut short.
        const int gridWidth = lv->viewport()->width();
        int total = 0;
        for (int i = 0; i < header->count(); ++i) {
            total += header->sectionSize(i);
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << "window " << width << ", column " << i;
        }
        EXPECT_LE(total, gridWidth) << "window " << width;
        EXPECT_GE(total, gridWidth - header->count()) << "window " << width;
    }
    // With room for every caption, the columns take their shares of the
    // grid: a quarter each for the first two, then 1/16, 1/8, 1/16, 1/16,
    // 1/8, 1/16.
    const int gridWidth = lv->viewport()->width();
    const int shares[8] = {4, 4, 1, 2, 1, 1, 2, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(header->sectionSize(i), gridWidth * shares[i] / 16) << "column " << i;
    child<QTabWidget>(u"PgC"_s)->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(child<QToolButton>(u"btnHideURLBar"_s)->x(), child<QWidget>(u"AdvPanel1"_s)->width() - 32);
}

TEST_F(WindowTest, ScrollCaptionScrollsTextThroughTitle)
{
    struct Frame
    {
        int number; // 1-based
        QString expected; // the title shown then
    };
    const struct
    {
        QString text;
        QString before; // the title when the animation starts
        QList<Frame> frames;
    } cases[] = {
        {u"Harvexa collecting  D.A.T.A..."_s,
         ProductTitleText,
         {{1, QString(22, u' ') + u"Harvexa collecting  D.A.T.A..."_s},
          {23, u"Harvexa collecting  D.A.T.A..."_s},
          {50, u"..."_s}}},
        // Shorter than the 50 steps: the padded text runs out and starts again.
        {QString(),
         ProductTitleText,
         {{22, u" "_s}, {23, QString()}, {24, QString(22, u' ')}, {50, QString(19, u' ')}}},
        // An empty title is restored as the product name directly followed by the version.
        {u"abc"_s, QString(), {{26, QString()}, {27, QString(22, u' ') + u"abc"_s}}},
    };
    TestWindow &w = start();
    for (const auto &c : cases) {
        w.setWindowTitle(c.before);
        QStringList titles;
        const auto connection
            = QObject::connect(&w, &QWidget::windowTitleChanged, [&titles](const QString &title) { titles << title; });
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = threadCpuMs();
        w.scrollCaption(c.text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return titles.size() == 51; }, 10000));
        const double cpu = threadCpuMs() - cpuBefore;
        QObject::disconnect(connection);

        ASSERT_EQ(titles.size(), 51) << qPrintable(c.text);
        for (const Frame &frame : c.frames)
            EXPECT_EQ(titles[frame.number - 1], frame.expected) << qPrintable(c.text) << " frame " << frame.number;
        EXPECT_EQ(titles.last(), c.before.isEmpty() ? u"Harvexa2.0.6"_s : c.before);
        EXPECT_GE(wall.elapsed(), 50 * 50);
        EXPECT_LT(cpu, wall.elapsed() / 2.0) << "the animation spins";
    }
}

TEST_F(WindowTest, FlashCaptionShowsTextOnlyWhileLoading)
{
    TestServer server;
    server.addPage(u"/slow.html"_s, u"<html><body>slow</body></html>"_s, 3000);
    TestWindow &w = start();
    const QString text = u" \u00a4\u00a4\u00a4 Next Page Found \u00a4\u00a4\u00a4"_s;
    const QString shown = text + u" - Harvexa working for you -- Please wait..."_s;

    const struct
    {
        bool loading;
        QStringList titles;
    } cases[] = {
        {false, {QString(), ProductTitleText}},
        {true, {QString(), shown, ProductTitleText}},
    };
    for (const auto &c : cases) {
        if (c.loading)
            w.engine().navigate(server.url(u"/slow.html"_s));
        w.setWindowTitle(ProductTitleText);
        QStringList titles;
        const auto connection
            = QObject::connect(&w, &QWidget::windowTitleChanged, [&titles](const QString &title) { titles << title; });
        w.flashCaption(text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.titleEffects().running(); }, 10000));
        QObject::disconnect(connection);
        EXPECT_EQ(titles, c.titles) << "loading " << c.loading;
    }
    waitForPage();
}

TEST_F(WindowTest, CaptureButtonRunsCapture)
{
    const QString exampleTemplate = exampleTemplateStartingAtPage1();
    const struct
    {
        QString templatePath;
        QStringList messages;
        bool rowsAdded;
    } cases[] = {
        {QString(), {NoTemplateMessage}, false},
        {exampleTemplate, {}, true},
    };
    for (const auto &c : cases) {
        TestWindow &w = start(c.templatePath);
        child<QAbstractButton>(u"SliderOnOff"_s)->setChecked(false); // this page only
        auto *capture = child<QToolButton>(u"btnNewCapture"_s);
        capture->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
        EXPECT_EQ(w.messageTexts(), c.messages) << qPrintable(c.templatePath);
        EXPECT_EQ(w.rows().rowCount() > 0, c.rowsAdded) << qPrintable(c.templatePath);
        EXPECT_EQ(w.statusPanel(1)->text(), ResultRows::entriesText(w.rows().rowCount()));
        EXPECT_EQ(w.windowTitle(), ProductTitleText);
        EXPECT_TRUE(capture->isEnabled());
        EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    }
}

// A template that cannot find a record (its first field has no label) is
// refused as Capture is pressed, before any wait or caption, and nothing runs.
TEST_F(WindowTest, CaptureWithoutARecordLabelSaysSoAtOnce)
{
    const struct
    {
        const char *name;
        QString ini; // empty: a new template from the Template tab
    } cases[] = {
        {"a new template", QString()},
        {"an empty first label", u"[Fields]\nFieldCount=2\n0=\n1=Pstreet\n"_s},
        {"no fields", u"[Fields]\nFieldCount=0\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow &w = start(c.ini.isEmpty() ? exampleTemplateStartingAtPage1() : writeTemplate(u"t.qxt"_s, c.ini));
        if (c.ini.isEmpty())
            child<QAbstractButton>(u"btnTplNew"_s)->click();
        ASSERT_FALSE(w.templateState().FileName.isEmpty());
        w.messages.clear();

        child<QToolButton>(u"btnNewCapture"_s)->click();

        EXPECT_EQ(w.messageTexts(), QStringList{NoRecordLabelMessage});
        EXPECT_EQ(w.capture().current(), nullptr);
        EXPECT_EQ(w.windowTitle(), ProductTitleText);
        EXPECT_TRUE(child<QToolButton>(u"btnNewCapture"_s)->isEnabled());
    }
}

// A capture that finds no record with a value says so, and why, as the
// preview and --check tell it: at the end of a run that found nothing (and in
// the status bar), or in the status bar alone for a page of a run that found
// records on another page.
TEST_F(WindowTest, CaptureThatFindsNothingSaysWhy)
{
    const QByteArray records = "<h3 class=name>Alpha</h3><p class=street>1 Main St</p>"
                               "<h3 class=name>Beta</h3><p class=street>2 Main St</p>";
    const QString noRecords
        = NothingFoundText + u" Field 0's label \"H3name\" is not in the page, so the page has no records."_s;
    const QString emptyRecords
        = NothingFoundText
          + u" The page's 2 records are all empty. In record 1, field 0: the label \"H3\" followed by"
            " \": \" is not in this record (the record starts where the label matches in any letter"
            " case), so its row stays empty."_s;
    const struct
    {
        const char *name;
        QString fields; // the template's [Fields] lines
        QByteArray first, second; // the pages; a second one follows the first's Next link
        QStringList messages;
        QString status;
        int rows;
    } cases[] = {
        {"the label is not in the page",
         u"FieldCount=1\n0=H3name\n"_s,
         "<p>No results.</p>",
         {},
         {noRecords},
         noRecords,
         0},
        {"every record is empty", u"FieldCount=2\n0=H3\n1=Pstreet\n"_s, records, {}, {emptyRecords}, emptyRecords, 1},
        {"a later page of a run that found records",
         u"FieldCount=1\n0=H3name\n"_s,
         records,
         "<p>No results.</p>",
         {},
         noRecords,
         2},
        {"records found", u"FieldCount=1\n0=H3name\n"_s, records, {}, {}, QString(), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray next = c.second.isEmpty() ? QByteArray() : QByteArray("<a href=\"p2.html\">Next</a>");
        const QString first = writeFile(u"p1.html"_s, "<html><body>" + c.first + next + "</body></html>");
        writeFile(u"p2.html"_s, "<html><body>" + c.second + "</body></html>");
        TestWindow &w = start(writeTemplate(u"t.qxt"_s, u"[Fields]\n"_s + c.fields
                                                            + u"[NextPage]\nPattern=Next\nType=nextpagebytext\n"
                                                              "[WebSource]\nURL="_s
                                                            + QUrl::fromLocalFile(first).toString() + u"\n"_s));
        child<QToolButton>(u"btnNewCapture"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));

        EXPECT_EQ(w.messageTexts(), c.messages);
        if (!c.status.isEmpty())
            EXPECT_EQ(w.statusBar()->currentMessage(), c.status);
        else
            EXPECT_FALSE(w.statusBar()->currentMessage().startsWith(NothingFoundText))
                << qPrintable(w.statusBar()->currentMessage());
        EXPECT_EQ(w.rows().rowCount(), c.rows);
    }
}

// Capture on a page that did not load says so instead of adding nothing in silence.
TEST_F(WindowTest, CaptureOnAPageThatDidNotLoadSaysWhy)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refused(u"http://127.0.0.1:%1/"_s.arg(closed.serverPort()));
    closed.close();
    TestWindow &w = start(writeTemplate(u"one.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n"_s));
    w.engine().navigate(refused);
    waitForPage();

    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));

    EXPECT_EQ(w.messageTexts(),
              QStringList{u"This page did not load: connection refused (%1)"_s.arg(refused.toString())});
    EXPECT_EQ(w.rows().rowCount(), 0);
}

// A label that fails in every record holds nothing up: the run captures its
// three pages to the end, and each page says once, in the notice bar above
// the tabs, in how many of its records the template failed and why, with no
// message box. The next capture starts with the bar cleared.
TEST_F(WindowTest, TemplateFailuresAreNoticedOncePerPageWithoutStoppingTheRun)
{
    const auto page = [&](int number, const QByteArrayList &names, bool last) {
        QByteArray html = "<html><body>";
        for (const QByteArray &name : names)
            html += "<h3 class=name>" + name + "</h3><p class=phone>555 0100</p>";
        if (!last)
            html += "<a href=\"p" + QByteArray::number(number + 1) + ".html\">Next</a>";
        return writeFile(u"p%1.html"_s.arg(number), html + "</body></html>");
    };
    const QString first = page(1, {"Alpha", "Beta"}, false);
    page(2, {"Gamma", "Delta"}, false);
    page(3, {"Epsilon"}, true);
    TestWindow &w = start(writeTemplate(u"t.qxt"_s, u"[Fields]\nFieldCount=2\n0=H3name\n1=P(phone\n"
                                                    "[NextPage]\nPattern=Next\nType=nextpagebytext\n[WebSource]\nURL="_s
                                                        + QUrl::fromLocalFile(first).toString() + u"\n"_s));
    NoticeBar &bar = w.notices();
    EXPECT_FALSE(bar.isVisibleTo(&w));

    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));

    const RunResult result = w.capture().current()->result();
    EXPECT_EQ(result.end, RunEnd::NoNextPage);
    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(w.rows().rowCount(), 5);
    EXPECT_EQ(w.messageTexts(), QStringList());
    const struct
    {
        int page;
        int records;
    } pages[] = {{1, 2}, {2, 2}, {3, 1}};
    ASSERT_EQ(bar.notices().size(), std::size(pages)) << qPrintable(bar.notices().join(u'\n'));
    for (const auto &p : pages) {
        const QString notice = bar.notices()[p.page - 1];
        EXPECT_TRUE(notice.startsWith(u"Page %1: "_s.arg(p.page) + TemplateErrorMessage)) << qPrintable(notice);
        EXPECT_TRUE(notice.contains(
            u"failed in %1 of the page's %1 records; in record 1: Error in regular expression"_s.arg(p.records)))
            << qPrintable(notice);
    }
    EXPECT_TRUE(bar.isVisibleTo(&w));

    // Page 1 again: its notice alone.
    child<QAbstractButton>(u"SliderOnOff"_s)->setChecked(false);
    w.engine().navigate(QUrl::fromLocalFile(first));
    waitForPage();
    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
    ASSERT_EQ(bar.notices().size(), 1);
    EXPECT_TRUE(bar.notices()[0].startsWith(u"Page 1: "_s));

    child<QToolButton>(u"noticeClose"_s)->click();
    EXPECT_FALSE(bar.isVisibleTo(&w));
    EXPECT_TRUE(bar.notices().isEmpty());
}

// What a run says from its signals ("Open a QXT extraction template first!"
// here) comes up in a box that does not wait for its answer: no event loop
// runs under the run's signal, and the box is still up once the run ended.
TEST_F(WindowTest, RunMessagesDoNotHoldTheRun)
{
    TestWindow &w = start();
    w.showsBoxesLater = true;
    // A modal loop would still be running when this timer fires in it; the
    // timer counts it and closes the box, so that the test goes on to fail.
    const int level = QThread::currentThread()->loopLevel();
    int modalLoops = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        if (QThread::currentThread()->loopLevel() <= level)
            return;
        ++modalLoops;
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    watch.start(20);

    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));

    EXPECT_EQ(modalLoops, 0);
    EXPECT_EQ(w.messageTexts(), QStringList{NoTemplateMessage});
    QPointer<QMessageBox> box = w.findChild<QMessageBox *>();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), NoTemplateMessage);
    box->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 5000));
}

// A capture opens local files in the template's folder only, or, on a local
// page the user opened outside it, in that page's folder; one it is led out
// to ends it with a message that names the file, and nothing of it is captured.
TEST_F(WindowTest, ACaptureOpensLocalFilesInItsFolderOnly)
{
    const auto names = [](const QByteArray &names, const QByteArray &next) {
        QByteArray html = "<html><body>";
        for (const QByteArray &name : names.split(' '))
            html += "<h3 class=name>" + name + "</h3>";
        if (!next.isEmpty())
            html += "<a href=\"" + next + "\">Next</a>";
        return html + "</body></html>";
    };
    ASSERT_TRUE(QDir(folder()).mkpath(u"t"_s) && QDir(folder()).mkpath(u"u"_s));
    const QString outside = writeFile(u"outside.html"_s, names("Secret", {}));
    const QString first = writeFile(u"t/p1.html"_s, names("Alpha Beta", "../outside.html"));
    const QString opened = writeFile(u"u/p1.html"_s, names("Gamma", "p2.html"));
    writeFile(u"u/p2.html"_s, names("Delta", {}));
    const QString path = writeTemplate(u"t/names.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n[NextPage]\nPattern=Next\n"
                                                         "Type=nextpagebytext\n[WebSource]\nURL="_s
                                                             + QUrl::fromLocalFile(first).toString() + u"\n"_s);
    const struct
    {
        const char *name;
        QString opened; // a page the user opens before the capture; empty: the template's
        QStringList messages;
        QStringList rows;
    } cases[] = {
        {"the template's start page",
         QString(),
         {u"This page did not load: this capture may only open local files in %1t (%2)"_s.arg(folder(), outside)},
         {u"Alpha"_s, u"Beta"_s}},
        {"a page the user opened outside the template's folder", opened, {}, {u"Delta"_s, u"Gamma"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow &w = start(path);
        if (!c.opened.isEmpty()) {
            w.engine().navigate(QUrl::fromLocalFile(c.opened));
            waitForPage();
        }
        child<QToolButton>(u"btnNewCapture"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));

        EXPECT_EQ(w.messageTexts(), c.messages);
        QStringList rows;
        for (int i = 0; i < w.rows().rowCount(); ++i)
            rows.append(w.rows().rowText(i));
        EXPECT_EQ(rows, c.rows);
        // After the capture the browser opens any page again.
        w.engine().navigate(QUrl::fromLocalFile(outside));
        waitForPage();
        EXPECT_EQ(w.engine().url(), QUrl::fromLocalFile(outside));
    }
}

// Once a capture has turned a page, the last status panel names the page the
// browser shows, whatever shows it next: history steps, error pages.
TEST_F(WindowTest, PagePanelFollowsEveryLoad)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refused(u"http://127.0.0.1:%1/"_s.arg(closed.serverPort()));
    closed.close();
    TestWindow &w = start(exampleTemplateStartingAtPage1());
    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
    ASSERT_TRUE(w.engine().url().toString().endsWith(u"/page3.html"_s));
    EXPECT_EQ(w.statusPanel(4)->text(), w.engine().url().toString());

    const auto stepBack = [&](const char *page) {
        const QUrl before = w.engine().url();
        child<QToolButton>(u"btnback"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().url() != before; }, LoadTimeoutMs));
        waitForPage();
        EXPECT_TRUE(w.engine().url().toString().endsWith(QLatin1String(page)));
        EXPECT_EQ(w.statusPanel(4)->text(), w.engine().url().toString()) << page;
    };
    stepBack("/page2.html");
    stepBack("/page1.html");
    w.engine().navigate(refused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.statusPanel(4)->text() == refused.toString(); }, LoadTimeoutMs));
    waitForPage();
    EXPECT_EQ(w.statusPanel(4)->text(), refused.toString());
}

// Opening a template during an auto-mode capture cannot change the running
// capture: it finishes on its own template and pages, and the new template
// applies after it.
// Esc (or the Stop button) ends a capture after the step in progress; the
// rows captured so far stay.
TEST_F(WindowTest, EscStopsACaptureAndKeepsItsRows)
{
    TestWindow &w = start(exampleTemplateStartingAtPage1());
    auto *stop = child<QToolButton>(u"btnStop"_s);
    EXPECT_FALSE(stop->isEnabled());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Esc as the first row comes in, while page 1 is read.
    bool stopEnabled = false;
    const auto firstRow = std::make_shared<QMetaObject::Connection>();
    *firstRow = QObject::connect(&w.rows(), &QAbstractItemModel::rowsInserted, &w, [&, firstRow] {
        QObject::disconnect(*firstRow);
        stopEnabled = stop->isEnabled();
        // The capture's wait window had the focus for a while.
        QApplication::setActiveWindow(&w);
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));

    EXPECT_TRUE(stopEnabled);
    EXPECT_EQ(w.capture().current()->result().end, RunEnd::Stopped);
    EXPECT_EQ(w.rows().rowCount(), 4); // page 1's rows, no more
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(child<QToolButton>(u"btnNewCapture"_s)->isEnabled());
}

// A run stopped while it waits for a next page that never answers stops
// that page's load too: Capture is given back at once, not when the server
// lets go of the page.
TEST_F(WindowTest, StoppingAWaitForThePageGivesCaptureBack)
{
    TestServer server;
    server.addPage(u"/first.html"_s,
                   u"<html><body><h3 class=name>First</h3><a href=never.html>Next</a></body></html>"_s);
    server.addPage(u"/never.html"_s, u"<html><body><h3 class=name>Never</h3></body></html>"_s, 3600 * 1000);
    WindowSettings(settingsFile()).setPreferences({true, QString(), 600});
    TestWindow &w = start(writeTemplate(
        u"one.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n[NextPage]\nPattern=Next\nType=nextpagebytext\n"_s));
    auto *capture = child<QToolButton>(u"btnNewCapture"_s);
    w.engine().navigate(server.url(u"/first.html"_s));
    waitForPage();
    capture->click();
    // The run has clicked Next and waits for the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().contains(u"/never.html"_s); }, 60000));
    child<QToolButton>(u"btnStop"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, LoadTimeoutMs));
    EXPECT_EQ(w.capture().current()->result().end, RunEnd::Stopped);
    EXPECT_EQ(w.rows().rowCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return capture->isEnabled() && !w.engine().busy(); }, LoadTimeoutMs));
    EXPECT_FALSE(w.progressShown());
    EXPECT_TRUE(w.messages.empty()) << w.messageTexts().join(u'\n').toStdString();
}

// An auto run ends on a page it has captured before: the last result page
// of many directories keeps a "Next" that leads to itself.
TEST_F(WindowTest, AnAutoRunEndsOnAPageThatLeadsBackToItself)
{
    TestServer server;
    server.addPage(u"/last.html"_s, u"<html><body><h3 class=name>Last</h3><a href=last.html>Next</a></body></html>"_s);
    WindowSettings(settingsFile()).setPreferences({true, QString(), 600});
    TestWindow &w = start(writeTemplate(
        u"one.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n[NextPage]\nPattern=Next\nType=nextpagebytext\n"_s));
    w.engine().navigate(server.url(u"/last.html"_s));
    waitForPage();
    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
    EXPECT_EQ(w.capture().current()->result().end, RunEnd::RepeatedPage);
    EXPECT_EQ(w.rows().rowCount(), 1);
    EXPECT_TRUE(child<QToolButton>(u"btnNewCapture"_s)->isEnabled());
}

// The rows of a window that did not close (a crash, a kill) come back at the
// next start when the user says so, with the template that captured them.
TEST_F(WindowTest, RowsOfAWindowThatDidNotCloseCanBeRestored)
{
    const QString tmpl = exampleTemplateStartingAtPage1();
    const struct
    {
        bool restore;
        int rows;
    } cases[] = {{true, 4}, {false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.restore);
        TestWindow &first = start(tmpl);
        child<QAbstractButton>(u"SliderOnOff"_s)->setChecked(false);
        child<QToolButton>(u"btnNewCapture"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !first.capture().isRunning(); }, 60000));
        ASSERT_EQ(first.rows().rowCount(), 4);
        // The next start replaces the window without closing it, as a crash would.
        m_restoreAnswer = c.restore;
        TestWindow &second = start();
        EXPECT_EQ(second.restoreAsked, QList<int>{4});
        EXPECT_EQ(second.rows().rowCount(), c.rows);
        EXPECT_EQ(second.templateState().FileName, c.restore ? tmpl : QString());
        // Asked once: restored rows stay journaled until saved; refused ones are gone.
        m_restoreAnswer = false;
        TestWindow &third = start();
        EXPECT_EQ(third.restoreAsked, c.restore ? QList<int>{4} : QList<int>{});
        third.close();
        EXPECT_EQ(start().restoreAsked, QList<int>{}); // closed: nothing left to restore
    }
}

// Closing with rows not yet saved asks first; Save writes them, Cancel keeps
// the window open, Discard closes.
TEST_F(WindowTest, ClosingWithUnsavedRowsAsks)
{
    const struct
    {
        QMessageBox::StandardButton answer;
        bool closed;
    } cases[] = {{QMessageBox::Cancel, false}, {QMessageBox::Discard, true}, {QMessageBox::Save, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        TestWindow &w = start();
        w.show();
        EXPECT_TRUE(w.close()); // nothing captured: no question
        EXPECT_EQ(w.unsavedAsked, 0);
        w.show();
        w.rows().appendRow(u"Acme"_s, {u"1 Main St"_s});
        w.rows().selectAll();
        const QString file = m_folder.filePath(u"saved.csv"_s);
        QFile::remove(file);
        w.answerDialog = [&](QFileDialog &dialog) {
            dialog.selectFile(file);
            return true;
        };
        w.unsavedAnswer = c.answer;
        EXPECT_EQ(w.close(), c.closed);
        EXPECT_EQ(w.unsavedAsked, 1);
        EXPECT_EQ(QFile::exists(file), c.answer == QMessageBox::Save);
        if (!c.closed)
            continue;
        // Saved or discarded: closing again asks nothing.
        w.show();
        w.close();
        EXPECT_EQ(w.unsavedAsked, c.answer == QMessageBox::Save ? 1 : 2);
    }
}

TEST_F(WindowTest, OpenDuringAnAutoRunLeavesTheRunAlone)
{
    const QString exampleTemplate = exampleTemplateStartingAtPage1();
    const QString oneField = writeTemplate(u"one.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n"_s);
    TestWindow &w = start(exampleTemplate);
    w.answerDialog = [&](QFileDialog &dialog) {
        dialog.selectFile(oneField);
        return true;
    };
    QAction *open = w.findChild<QAction *>(u"OpenaHarvexoQXT1"_s);
    ASSERT_NE(open, nullptr);

    // Tried as the first row comes in, with two pages to go.
    bool openEnabled = true;
    QString openMeanwhile;
    const auto firstRow = std::make_shared<QMetaObject::Connection>();
    *firstRow = QObject::connect(&w.rows(), &QAbstractItemModel::rowsInserted, &w, [&, firstRow] {
        QObject::disconnect(*firstRow);
        openEnabled = open->isEnabled();
        open->trigger();
        w.openTemplate(); // as if the entry had been reached anyway
        openMeanwhile = w.templateState().FileName;
    });
    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(w.capture().isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
    EXPECT_FALSE(openEnabled);
    EXPECT_EQ(openMeanwhile, exampleTemplate);

    const RunResult result = w.capture().current()->result();
    EXPECT_EQ(result.end, RunEnd::NoNextPage);
    EXPECT_EQ(result.pages, 3);
    EXPECT_EQ(w.rows().rowCount(), 11);
    EXPECT_EQ(w.capture().current()->snapshot().FieldCount, 6);
    EXPECT_TRUE(open->isEnabled());

    open->trigger();
    EXPECT_EQ(w.templateState().FileName, oneField);
    EXPECT_EQ(w.rows().columnCaptions().value(0), u"H3name"_s);
    waitForPage();
}

// A page whose script never ends holds a capture in its page wait; the
// window handles input meanwhile, and going to a page of another site ends
// the wait. (A page of the same site would
// need the renderer that the loop holds.)
TEST_F(WindowTest, StaysResponsiveWhileAPageScriptLoops)
{
    TestServer server;
    server.addPage(u"/loop.html"_s, u"<html><body><h3>Loop</h3><script>for(;;){}</script></body></html>"_s);
    TestWindow &w = start();
    auto *slider = child<QAbstractButton>(u"SliderOnOff"_s);
    auto *tabs = child<QTabWidget>(u"PgC"_s);
    const auto go = [&](const QUrl &url) {
        child<QToolButton>(u"btnHideURLBar"_s)->click();
        child<QLineEdit>(u"edURL"_s)->setText(url.toString());
        child<QToolButton>(u"btnGo"_s)->click();
    };
    const QUrl next = QUrl::fromLocalFile(writeFile(u"next.html"_s, "<html><body>next</body></html>"));
    go(server.url(u"/loop.html"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().readyState() != HtmlEngine::Complete; }, LoadTimeoutMs));

    bool handledDuringCapture = false;
    const bool sliderBefore = slider->isChecked();
    QTimer::singleShot(1500, &w, [&] {
        // Input reaches the window while the capture waits for the page.
        slider->click();
        tabs->setCurrentIndex(1);
        tabs->setCurrentIndex(0);
        handledDuringCapture = slider->isChecked() != sliderBefore;
        go(next);
    });
    QElapsedTimer clock;
    clock.start();
    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));

    EXPECT_TRUE(handledDuringCapture);
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(w.engine().url(), next);
    EXPECT_EQ(w.messageTexts(), QStringList{NoTemplateMessage});
}

TEST_F(WindowTest, ErrorHandlerShowsMessageAndGoesOn)
{
    TestWindow &w = start();
    bool after = false;
    w.guarded([] { throw TemplateError(u"Could not find MyDocuments folder location."_s); });
    w.guarded([&after] { after = true; });
    EXPECT_EQ(w.messageTexts(), QStringList({u"Could not find MyDocuments folder location."_s}));
    EXPECT_TRUE(after);
}

// A capture whose template reads detail pages fills each row from its
// record's own page, and says how far the detail pages are as they load.
TEST_F(WindowTest, CaptureWithDetailPagesFillsTheSameRows)
{
    const QString path = exampleDetailTemplateStartingAt(QStringLiteral("list1.html"));
    TestWindow &w = start(path);
    QStringList shown;
    QObject::connect(w.statusBar(), &QStatusBar::messageChanged, &w, [&shown](const QString &text) {
        if (text.startsWith(QStringLiteral("Details")))
            shown.append(text);
    });
    child<QAbstractButton>(u"SliderOnOff"_s)->setChecked(true);
    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));

    EXPECT_EQ(w.messageTexts(), QStringList());
    ASSERT_EQ(w.rows().rowCount(), 6);
    EXPECT_EQ(w.rows().columnCaptions().mid(0, 5),
              (QStringList{u"H3name"_s, u"Ptown"_s, u"Paddress"_s, u"Pmail"_s, u"Phours"_s}));
    const QList<QStringList> first = w.rows().cells(0);
    EXPECT_EQ(first.value(0).value(0), u"Anna's Bakery"_s);
    EXPECT_EQ(first.value(3).value(0), u"orders@annas.test"_s);
    EXPECT_EQ(first.value(4).value(0), u"Tue-Sun 6-14"_s);
    EXPECT_TRUE(shown.contains(u"Details 3/3"_s)) << qPrintable(shown.join(u", "_s));
}

} // namespace
} // namespace harvexa::test
