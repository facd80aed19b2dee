// The window's commands: help and web entries, the problem-report mail, the
// open command, the selection commands on the grid and the save command.

#include "windowfixture.h"

#include "app/appinfo.h"
#include "app/mainmenu.h"
#include "app/resultstab.h"
#include "results/csvexport.h"
#include "results/resultrows.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrlQuery>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

QAction *action(QWidget &window, const QString &name)
{
    auto *found = window.findChild<QAction *>(name);
    EXPECT_NE(found, nullptr) << qPrintable(name);
    return found;
}

QString queryValue(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

TEST(ProblemReportLink, EncodesSubjectBodyAndFileName)
{
    const struct
    {
        QString path;
        QString fileName;
    } cases[] = {
        {u"/home/me/Quen/shops.qxt"_s, u"shops.qxt"_s},
        {u"/home/me/Quen/Shops & Bars #2 (old).qxt"_s, u"Shops & Bars #2 (old).qxt"_s},
        {u"/home/me/Quen/100% sure?.qxt"_s, u"100% sure?.qxt"_s},
    };
    for (const auto &c : cases) {
        const QUrl link = ProblemReportLink(c.path);
        ASSERT_TRUE(link.isValid()) << qPrintable(c.path);
        EXPECT_EQ(link.scheme(), u"mailto"_s);
        EXPECT_EQ(link.path(), SupportAddress);
        EXPECT_EQ(queryValue(link, u"subject"_s), u"Your QXT doesn't work!"_s);
        EXPECT_EQ(queryValue(link, u"body"_s),
                  u"QXT template "_s + c.fileName
                      + u" doesn't seem to be working. Will you please look into it?\n\nThat would be cool! ;-)"
                        u"\n\nDon't forget to leave your full name..."_s);
        EXPECT_FALSE(link.hasFragment());
    }
}

TEST_F(WindowTest, ProblemReportEntryFollowsTemplatePath)
{
    TestWindow &w = start();
    auto *help = w.findChild<QMenu *>(u"Help1"_s);
    ASSERT_NE(help, nullptr);
    QAction *report = action(w, u"QXTfileObsolete"_s);
    for (const QString &path : {QString(), u"/home/me/Quen/Shops & Bars #2.qxt"_s, QString()}) {
        w.templateState().FileName = path;
        w.opened.clear();
        Q_EMIT help->aboutToShow();
        EXPECT_EQ(report->isEnabled(), !path.isEmpty()) << qPrintable(path);
        w.menus().QXTfileObsoleteClick();
        if (path.isEmpty()) {
            EXPECT_TRUE(w.opened.isEmpty());
        } else {
            ASSERT_EQ(w.opened.size(), 1);
            EXPECT_EQ(w.opened[0], ProblemReportLink(path));
        }
    }
    EXPECT_TRUE(w.messages.empty());
}

TEST_F(WindowTest, AboutShowsVersion)
{
    TestWindow &w = start();
    action(w, u"AboutHarvexa1"_s)->trigger();
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].text, u"Version 2.0.6"_s);
}

TEST_F(WindowTest, OpenHelpFile)
{
    const struct
    {
        bool present;
        bool opens;
        bool reported;
    } cases[] = {
        {true, true, false},
        {false, true, true},
        {true, false, true},   // no program to show it
    };
    TestWindow &w = start();
    for (const auto &c : cases) {
        QFile::remove(folder() + HelpFileName);
        if (c.present)
            writeFile(HelpFileName, "<html><body>Manual</body></html>");
        w.openSucceeds = c.opens;
        w.opened.clear();
        w.messages.clear();
        action(w, u"OpenHelpFile1"_s)->trigger();
        if (c.present) {
            EXPECT_EQ(w.opened, QList<QUrl>({QUrl::fromLocalFile(folder() + HelpFileName)}));
        }
        if (c.reported) {
            ASSERT_EQ(w.messages.size(), 1u);
            EXPECT_EQ(w.messages[0].icon, QMessageBox::Warning);
            EXPECT_EQ(w.messages[0].title, u"Harvexa Error"_s);
            EXPECT_EQ(w.messages[0].text, u"Couldn't find the help file!"_s);
        } else {
            EXPECT_TRUE(w.messages.empty());
        }
    }
}

TEST_F(WindowTest, WebEntries)
{
    TestWindow &w = start();
    action(w, u"Goonlineforlatestonlinehelp1"_s)->trigger();
    EXPECT_EQ(w.opened, QList<QUrl>({QUrl(OnlineHelpPage)}));
    for (const QString &name : {u"HarvexaWebSite1"_s, u"TemplateSite1"_s})
        EXPECT_TRUE(action(w, name)->statusTip().startsWith(u"https://"_s)) << qPrintable(name);
    // Resting on such an entry leaves the status panels in place.
    QStatusTipEvent tip(action(w, u"HarvexaWebSite1"_s)->statusTip());
    QCoreApplication::sendEvent(&w, &tip);
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    // Tool bars offer no menu that could hide the menu bar.
    EXPECT_EQ(w.createPopupMenu(), nullptr);

    // A site entry shows its address on the browsing tab.
    const QString page = writeFile(u"site.html"_s, "<html><body>Site</body></html>");
    QAction site(u"Site"_s);
    site.setStatusTip(QUrl::fromLocalFile(page).toString());
    auto *tabs = child<QTabWidget>(u"PgC"_s);
    tabs->setCurrentIndex(1);
    w.menus().SiteClick(&site);
    EXPECT_EQ(tabs->currentIndex(), 0);
    waitForPage();
    EXPECT_EQ(w.engine().url(), QUrl::fromLocalFile(page));
}

TEST_F(WindowTest, OpenCommand)
{
    const QString good = writeTemplate(u"shops.qxt"_s, u"[Fields]\nFieldCount=2\n0=TDname\n1=TDphone\n"_s);
    const QString negative = writeTemplate(u"negative.qxt"_s, u"[Fields]\nFieldCount=-3\n0=TDname\n"_s);
    const struct
    {
        QString chosen;        // empty: the user cancels
        QStringList messages;
        QString fileName;      // the template path afterwards
        QString firstColumn;
    } cases[] = {
        {good, {}, good, u"TDname"_s},
        {QString(), {}, QString(), u"TDname"_s},   // the previous template stays loaded
        {negative, {u"Invalid QXT file"_s}, negative, u"TDname"_s},
    };
    // The dialog opens in Quen under the documents folder, here a temporary home's.
    const QByteArray home = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&home] { qputenv("HOME", home); });
    qputenv("HOME", m_folder.path().toUtf8());
    const QString quen = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/Quen"_s;
    ASSERT_TRUE(quen.startsWith(m_folder.path()));
    ASSERT_TRUE(QDir().mkpath(quen));

    TestWindow &w = start();
    auto *tabs = child<QTabWidget>(u"PgC"_s);
    for (const auto &c : cases) {
        QString title, filter, directory;
        w.answerDialog = [&](QFileDialog &dialog) {
            title = dialog.windowTitle();
            filter = dialog.nameFilters().join(u'|');
            directory = dialog.directory().absolutePath();
            if (c.chosen.isEmpty())
                return false;
            dialog.selectFile(c.chosen);
            return true;
        };
        w.messages.clear();
        tabs->setCurrentIndex(1);
        action(w, u"OpenaHarvexoQXT1"_s)->trigger();

        EXPECT_EQ(title, u"Open a Harvexo (QXT file)"_s);
        EXPECT_EQ(filter, u"*.qxt"_s);
        EXPECT_EQ(directory, quen);
        EXPECT_EQ(w.messageTexts(), c.messages) << qPrintable(c.chosen);
        EXPECT_EQ(w.templateState().FileName, c.fileName);
        EXPECT_EQ(tabs->currentIndex(), c.chosen.isEmpty() ? 1 : 0);
        waitForPage();
    }
    // The loader refused the negative count before it touched the columns.
    EXPECT_EQ(w.rows().columnCaptions().mid(0, 3), QStringList({u"TDname"_s, u"TDphone"_s, u"--"_s}));
}

class GridTest : public WindowTest
{
protected:
    TestWindow &startWithRows(int count)
    {
        TestWindow &w = start();
        for (int i = 0; i < count; ++i)
            w.rows().appendRow(u"Row %1"_s.arg(i), {u"Street %1"_s.arg(i), u"http://example.org/%1"_s.arg(i)});
        return w;
    }
    QList<bool> checks()
    {
        QList<bool> states;
        const QAbstractItemModel *model = child<QTreeView>(u"lv"_s)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            states << (model->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
        return states;
    }
};

TEST_F(GridTest, SelectionCommandsThroughView)
{
    TestWindow &w = startWithRows(3);
    auto *lv = child<QTreeView>(u"lv"_s);
    QAbstractItemModel *model = lv->model();
    EXPECT_EQ(model->index(1, 0).data().toString(), u"Row 1"_s);
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(lv->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(lv->selectionBehavior(), QAbstractItemView::SelectRows);

    model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    const struct
    {
        const char16_t *entry;
        QList<bool> after;
    } steps[] = {
        {u"InverseSelection1", {true, false, true}},
        {u"DeselectAll1", {false, false, false}},
        {u"SelectAll1", {true, true, true}},
        {u"InverseSelection1", {false, false, false}},
    };
    for (const auto &step : steps) {
        action(w, QString::fromUtf16(step.entry))->trigger();
        EXPECT_EQ(checks(), step.after) << qPrintable(QString::fromUtf16(step.entry));
    }

    // The entries' keys work on the results tab while the menu is closed.
    w.show();
    QApplication::setActiveWindow(&w);
    child<QTabWidget>(u"PgC"_s)->setCurrentIndex(1);
    lv->setFocus();
    QTest::keyClick(lv, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(checks(), QList<bool>({true, true, true}));

    // A cell holding a web address opens it when its text is clicked.
    const QRect cell = lv->visualRect(model->index(0, 2));
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
    EXPECT_EQ(w.opened, QList<QUrl>({QUrl(u"http://example.org/0"_s)}));

    // The detail pane shows the selected row's text, and follows deletions.
    auto *detail = child<QLabel>(u"lvDetail"_s);
    lv->setCurrentIndex(model->index(2, 1));
    EXPECT_EQ(detail->text(), u"Row 2"_s);

    model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    action(w, u"DeleteSelection1"_s)->trigger();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), u"Row 0"_s);
    EXPECT_EQ(w.statusPanel(1)->text(), u" 1 entries"_s);
    EXPECT_EQ(detail->text(), lv->currentIndex().isValid() ? u"Row 0"_s : QString());

    // Delete Selection with nothing checked still writes the count.
    w.statusPanel(1)->clear();
    action(w, u"DeleteSelection1"_s)->trigger();
    EXPECT_EQ(w.statusPanel(1)->text(), u" 1 entries"_s);

    child<QToolButton>(u"BtnSelection"_s)->click();
    auto *menu = child<QMenu>(u"PopSelection"_s);
    EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    menu->hide();
}

// The header's sort indicator tells the order the rows are in: a header sort
// lasts until a record with a first value re-sorts the rows by it.
TEST_F(GridTest, SortIndicatorFollowsTheRowOrder)
{
    TestWindow &w = startWithRows(3);
    QHeaderView *header = child<QTreeView>(u"lv"_s)->header();
    header->setSortIndicator(1, Qt::DescendingOrder);   // as a header click does
    EXPECT_EQ(w.rows().rowText(0), u"Row 2"_s);

    w.rows().appendRow(QString(), {u"Street 9"_s});   // appended, no re-sort
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    w.rows().appendRow(u"Row 5"_s, {u"Street 5"_s});
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(w.rows().rowText(0), QString());   // row-text order again
}

TEST_F(GridTest, SaveRefusals)
{
    const struct
    {
        int rows;
        bool check;
        QStringList messages;
        int dialogs;
    } cases[] = {
        {0, false, {u"No data to be saved!"_s}, 0},
        {3, false, {u"No selection checked in grid!"_s}, 0},
        {3, true, {}, 1},   // the user cancels the dialog
    };
    for (const auto &c : cases) {
        TestWindow &w = startWithRows(c.rows);
        if (c.check)
            w.rows().setChecked(1, true);
        action(w, u"btnSave"_s)->trigger();
        EXPECT_EQ(w.messageTexts(), c.messages) << c.rows << " rows";
        EXPECT_EQ(w.dialogsShown, c.dialogs) << c.rows << " rows";
    }
    EXPECT_TRUE(QDir(folder()).entryList({u"*.csv"_s, u"*.xls"_s}).isEmpty());
}

TEST_F(GridTest, SaveDialogSettingsAndTypeChange)
{
    TestWindow &w = startWithRows(2);
    auto *sd = child<QFileDialog>(u"SD"_s);
    EXPECT_EQ(sd->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(sd->nameFilters(), QStringList({u"Excel Spreadsheet (*.xls)"_s, u"Excel CSV format (*.csv)"_s}));
    EXPECT_EQ(sd->selectedNameFilter(), u"Excel CSV format (*.csv)"_s);
    EXPECT_EQ(sd->defaultSuffix(), u"xls"_s);
    EXPECT_FALSE(sd->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(sd->selectedFiles().value(0).endsWith(u"/Harvexa Data.xls"_s));

    const struct
    {
        int type;
        QString suffix;
    } types[] = {{2, u"csv"_s}, {0, u"csv"_s}, {1, u"xls"_s}, {3, u"xls"_s}, {2, u"csv"_s}};
    for (const auto &t : types) {
        w.results().SDTypeChange(t.type);
        EXPECT_EQ(sd->defaultSuffix(), t.suffix) << "type " << t.type;
    }
    // Choosing a type in the dialog runs the handler.
    Q_EMIT sd->filterSelected(u"Excel Spreadsheet (*.xls)"_s);
    EXPECT_EQ(sd->defaultSuffix(), u"xls"_s);

    // A name typed without extension gets the default one; the content is CSV.
    w.rows().setChecked(0, true);
    w.answerDialog = [this](QFileDialog &dialog) {
        dialog.selectFile(folder() + u"contacts"_s);
        return true;
    };
    action(w, u"btnSave"_s)->trigger();
    EXPECT_TRUE(w.messages.empty());
    QFile saved(folder() + u"contacts.xls"_s);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), csvContent(w.rows()));

    // A folder that does not exist: the failure is shown, nothing else happens.
    const QString missing = folder() + u"missing/contacts.csv"_s;
    w.answerDialog = [&missing](QFileDialog &dialog) {
        dialog.selectFile(missing);
        return true;
    };
    action(w, u"btnSave"_s)->trigger();
    EXPECT_EQ(w.messageTexts(), QStringList({csvSaveFailureMessage(missing)}));
}

} // namespace
} // namespace harvexa::test
