// The results tab: the selection commands on the grid, the sort indicator,
// the detail pane, the link cells and the save command with its dialog.

#include "windowfixture.h"

#include "app/linkdelegate.h"
#include "app/resultstab.h"
#include "results/csvexport.h"
#include "results/resultrows.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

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
    header->setSortIndicator(1, Qt::DescendingOrder); // as a header click does
    EXPECT_EQ(w.rows().rowText(0), u"Row 2"_s);

    w.rows().appendRow(QString(), {u"Street 9"_s}); // appended, no re-sort
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    w.rows().appendRow(u"Row 5"_s, {u"Street 5"_s});
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(w.rows().rowText(0), QString()); // row-text order again
}

// A header click sorts as a reader does: by the language's order, letter case
// aside, also where the system's locale is C. The rows keep their own order,
// the one they are saved in, until a header click, and go back to it with
// the next record.
TEST_F(GridTest, HeaderSortFollowsTheLanguage)
{
    const QLocale before;
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    QLocale::setDefault(QLocale::c());
    TestWindow &w = start();
    for (const QString &name :
         {u"K\u00f6nigs Deli"_s, u"anna's bakery"_s, u"Zahnarzt Dr. Ohm"_s, u"\u00c4rztehaus Mitte"_s, u"blue cafe"_s})
        w.rows().appendRow(name, {u"Springfield"_s});
    const auto order = [&w] {
        QStringList texts;
        for (int i = 0; i < w.rows().rowCount(); ++i)
            texts << w.rows().rowText(i);
        return texts;
    };
    const QStringList own
        = {u"K\u00f6nigs Deli"_s, u"Zahnarzt Dr. Ohm"_s, u"anna's bakery"_s, u"blue cafe"_s, u"\u00c4rztehaus Mitte"_s};
    EXPECT_EQ(order(), own);

    QHeaderView *header = child<QTreeView>(u"lv"_s)->header();
    const QStringList read
        = {u"anna's bakery"_s, u"\u00c4rztehaus Mitte"_s, u"blue cafe"_s, u"K\u00f6nigs Deli"_s, u"Zahnarzt Dr. Ohm"_s};
    header->setSortIndicator(0, Qt::DescendingOrder); // as header clicks do
    QStringList reversed = read;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(order(), reversed);
    header->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(order(), read);

    w.rows().appendRow(u"Corner Books"_s, {u"Springfield"_s});
    EXPECT_EQ(order(), QStringList{u"Corner Books"_s} + own);
    EXPECT_EQ(header->sortIndicatorSection(), 0);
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
        {3, true, {}, 1}, // the user cancels the dialog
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
    EXPECT_EQ(sd->nameFilters(),
              QStringList({u"Excel Spreadsheet (*.xls)"_s, u"Excel CSV format (*.csv)"_s, u"Excel Workbook (*.xlsx)"_s,
                           u"JSON Lines (*.jsonl)"_s, u"SQLite database (*.sqlite *.db)"_s}));
    // The type chosen decides the extension, from the first save on.
    EXPECT_EQ(sd->selectedNameFilter(), u"Excel CSV format (*.csv)"_s);
    EXPECT_EQ(sd->defaultSuffix(), u"csv"_s);
    // Whether a file that exists is replaced or added to, the save asks itself.
    EXPECT_TRUE(sd->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(sd->selectedFiles().value(0).endsWith(u"/Harvexa Data.csv"_s));

    const struct
    {
        int type;
        QString suffix;
    } types[] = {{2, u"csv"_s},  {0, u"csv"_s},   {1, u"xls"_s},    {6, u"xls"_s},
                 {3, u"xlsx"_s}, {4, u"jsonl"_s}, {5, u"sqlite"_s}, {2, u"csv"_s}};
    for (const auto &t : types) {
        w.results().saveTypeChanged(t.type);
        EXPECT_EQ(sd->defaultSuffix(), t.suffix) << "type " << t.type;
    }
    // Choosing a type in the dialog runs the handler.
    Q_EMIT sd->filterSelected(u"Excel Spreadsheet (*.xls)"_s);
    EXPECT_EQ(sd->defaultSuffix(), u"xls"_s);

    // A name typed without extension gets the extension of the type chosen,
    // or of the type the dialog opens with; the content is CSV either way.
    w.rows().setChecked(0, true);
    const struct
    {
        const char16_t *chosenType; // null: the dialog's type as it opens
        const char16_t *name;
        const char16_t *saved;
    } saves[] = {
        {nullptr, u"contacts", u"contacts.csv"},
        {u"Excel Spreadsheet (*.xls)", u"sheet", u"sheet.xls"},
        {nullptr, u"again", u"again.xls"}, // it opens as the user left it
        {u"Excel CSV format (*.csv)", u"plain", u"plain.csv"},
    };
    for (const auto &save : saves) {
        SCOPED_TRACE(QString::fromUtf16(save.name).toStdString());
        w.answerDialog = [this, &save](QFileDialog &dialog) {
            if (save.chosenType) {
                dialog.selectNameFilter(QString::fromUtf16(save.chosenType));
                Q_EMIT dialog.filterSelected(QString::fromUtf16(save.chosenType));
            }
            dialog.selectFile(folder() + QString::fromUtf16(save.name));
            return true;
        };
        action(w, u"btnSave"_s)->trigger();
        EXPECT_TRUE(w.messages.empty());
        QFile saved(folder() + QString::fromUtf16(save.saved));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), CsvContent(w.rows()));
        // The status bar says how many rows went where.
        EXPECT_EQ(w.statusBar()->currentMessage(), ResultsTab::savedRowsMessage(2, saved.fileName()));
    }
    EXPECT_FALSE(QFile::exists(folder() + u"contacts.xls"_s));

    // A folder that does not exist: the failure is shown, nothing else happens.
    const QString missing = folder() + u"missing/contacts.csv"_s;
    w.answerDialog = [&missing](QFileDialog &dialog) {
        dialog.selectFile(missing);
        return true;
    };
    const QString savedIn = w.settings().lastFolder(WindowSettings::Dialog::SaveRows);
    action(w, u"btnSave"_s)->trigger();
    EXPECT_EQ(w.messageTexts(), QStringList({CsvSaveFailureMessage(missing, u"No such file or directory"_s)}));
    // The next save opens where the last one went, not where this one failed.
    EXPECT_EQ(w.settings().lastFolder(WindowSettings::Dialog::SaveRows), savedIn);
}

// The Delete key deletes the checked rows; Ctrl+Z brings them back, checked.
TEST_F(GridTest, DeleteKeyAndUndo)
{
    TestWindow &w = startWithRows(3);
    w.show();
    child<QTabWidget>(u"PgC"_s)->setCurrentIndex(1);
    auto *view = child<QTreeView>(u"lv"_s);
    w.rows().setChecked(1, true);
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));

    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(w.rows().rowCount(), 2);
    EXPECT_EQ(w.statusPanel(1)->text(), ResultRows::entriesText(2));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.rows().rowCount(), 3);
    EXPECT_EQ(checks(), (QList<bool>{false, true, false}));
    EXPECT_EQ(w.statusPanel(1)->text(), ResultRows::entriesText(3));
}

TEST(LinkDelegate, WholeTextMustBeAnAddress)
{
    const struct
    {
        const char *text;
        bool link;
    } cases[] = {
        {"http://example.org/0", true},
        {"https://example.org/a?b=1#c", true},
        {"HTTP://EXAMPLE.ORG", true},
        {"  http://example.org/  ", true},
        {"www.example.org", true},
        {"www.example.org/shop", true},
        {"mailto:info@example.org", true},
        {"Visit http://example.org today", false},
        {"http://example.org and more", false},
        {"12 | http://example.org", false},
        {"see www.example.org", false},
        {"info@example.org", true},
        {" Info.Desk@bluecafe.example.co.uk ", true},
        {"write to info@example.org", false},
        {"info@localhost", false},
        {"user:secret@example.org", false},
        {"ftp://example.org/", false},
        {"http://", false},
        {"://example.org", false},
        {"www.", false},
        {"Main St 12", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinkDelegate::isLinkText(QString::fromLatin1(c.text)), c.link) << c.text;

    // What a click opens: an e-mail address as a mail to it.
    const struct
    {
        const char *text;
        const char *address;
    } addresses[] = {
        {"info@example.org", "mailto:info@example.org"},
        {" mailto:info@example.org ", "mailto:info@example.org"},
        {"www.example.org/shop", "http://www.example.org/shop"},
        {"https://example.org/a", "https://example.org/a"},
    };
    for (const auto &a : addresses)
        EXPECT_EQ(LinkDelegate::addressOf(QString::fromLatin1(a.text)), QUrl(QString::fromLatin1(a.address))) << a.text;
}

// A value a formula cut shows its parts apart in the grid and the detail pane.
TEST_F(GridTest, CutValuesShowTheirParts)
{
    TestWindow &w = start();
    CapturedRecord record;
    record.cells = {{u"Acme"_s, u"Ltd"_s}, {u"12"_s, u"Main St"_s}};
    ASSERT_TRUE(w.rows().addRecord(record));
    auto *lv = child<QTreeView>(u"lv"_s);
    EXPECT_EQ(lv->model()->index(0, 1).data().toString(), u"12 | Main St"_s);
    lv->setCurrentIndex(lv->model()->index(0, 1));
    EXPECT_EQ(child<QLabel>(u"lvDetail"_s)->text(), u"Acme | Ltd"_s);
    EXPECT_EQ(w.rows().cells(0), record.cells);
}

// The results tab by keyboard: Tab reaches the grid, Space checks the current
// row, Ctrl+S saves from either tab, and focused buttons show it.
TEST_F(GridTest, KeyboardOnTheResultsTab)
{
    TestWindow &w = startWithRows(3);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *tabs = child<QTabWidget>(u"PgC"_s);
    tabs->setCurrentIndex(1);
    auto *lv = child<QTreeView>(u"lv"_s);
    auto *save = child<QToolButton>(u"AdvToolButton1"_s);

    save->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(save->hasFocus());
    QTest::keyClick(save, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), lv);

    lv->setCurrentIndex(lv->model()->index(1, 2)); // any cell of the row
    QTest::keyClick(lv, Qt::Key_Space);
    EXPECT_EQ(checks(), (QList<bool>{false, true, false}));
    QTest::keyClick(lv, Qt::Key_Space);
    EXPECT_EQ(checks(), (QList<bool>{false, false, false}));
    QTest::keyClick(lv, Qt::Key_Space);

    // On the browsing tab the page has the focus, and lets the key pass.
    for (const int tab : {1, 0}) {
        tabs->setCurrentIndex(tab);
        const int before = w.dialogsShown;
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(w.dialogsShown, before + 1) << "tab " << tab;
    }
    EXPECT_TRUE(w.messages.empty());

    // A button that has the focus looks different from one that has not.
    for (const QString &name : {u"btnNewCapture"_s, u"btnback"_s, u"BtnSelection"_s, u"AdvToolButton1"_s}) {
        auto *button = child<QToolButton>(name);
        tabs->setCurrentWidget(name.startsWith(u"btn"_s) ? child<QWidget>(u"TbResult"_s) : child<QWidget>(u"tbSave"_s));
        tabs->setFocus();
        const QImage plain = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus()) << qPrintable(name);
        EXPECT_NE(button->grab().toImage(), plain) << qPrintable(name);
    }

    // So does the grid, plainly: a frame in a strong colour, and around the
    // current row, not a faint dotted line.
    tabs->setCurrentWidget(child<QWidget>(u"tbSave"_s));
    lv->setCurrentIndex(lv->model()->index(1, 1));
    save->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage unfocused = lv->grab().toImage();
    lv->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(lv->hasFocus());
    QCoreApplication::processEvents();
    const QImage focused = lv->grab().toImage();
    ASSERT_EQ(focused.size(), unfocused.size());
    int strong = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const QColor a = focused.pixelColor(x, y);
            const QColor b = unfocused.pixelColor(x, y);
            strong
                += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 150;
        }
    }
    EXPECT_GE(strong, 2 * (lv->width() + lv->height()) + 2 * lv->viewport()->width());
}

// The Select and Save drop-downs open under their buttons, whether clicked or
// pressed with the keyboard, wherever the mouse pointer is.
TEST_F(GridTest, DropDownsOpenUnderTheirButtons)
{
    TestWindow &w = startWithRows(1);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    child<QTabWidget>(u"PgC"_s)->setCurrentIndex(1);
    QCursor::setPos(w.mapToGlobal(QPoint(w.width() - 20, w.height() - 20)));
    const struct
    {
        const char16_t *button;
        const char16_t *menu;
        bool byKey;
    } cases[] = {
        {u"BtnSelection", u"PopSelection", false},
        {u"BtnSelection", u"PopSelection", true},
        {u"AdvToolButton1", u"PopSave", false},
        {u"AdvToolButton1", u"PopSave", true},
    };
    for (const auto &c : cases) {
        auto *button = child<QToolButton>(QString::fromUtf16(c.button));
        auto *menu = child<QMenu>(QString::fromUtf16(c.menu));
        SCOPED_TRACE(button->objectName().toStdString() + (c.byKey ? " by key" : " by click"));
        if (c.byKey) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            button->click();
        }
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
        EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
        menu->hide();
    }
}

// A double click on a column's edge fits the column to its texts; widths set
// by hand stay until the grid's width changes, and then the rule applies again.
TEST_F(GridTest, ColumnEdgeDoubleClickFitsTheColumn)
{
    TestWindow &w = start();
    const QString longText = u"A text far longer than a narrow column is wide, "_s.repeated(3);
    w.rows().appendRow(u"Row"_s, {u"Street"_s, longText});
    w.show();
    w.resize(800, 600);
    child<QTabWidget>(u"PgC"_s)->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto *lv = child<QTreeView>(u"lv"_s);
    QHeaderView *header = lv->header();
    const int column = 2;
    const int textWidth = lv->fontMetrics().horizontalAdvance(longText);
    // The grid gives no column more than half its width.
    ASSERT_LT(header->sectionSize(column), textWidth);

    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(edge, header->height() / 2));
    const int fitted = header->sectionSize(column);
    EXPECT_GE(fitted, textWidth);

    // The detail pane's split line moves: the grid is lower, the width stays.
    auto *split = child<QSplitter>(u"lvSplit"_s);
    const int height = lv->height();
    split->setSizes({split->height() / 3, split->height() - split->height() / 3});
    QCoreApplication::processEvents();
    ASSERT_NE(lv->height(), height);
    EXPECT_EQ(header->sectionSize(column), fitted);
    // Nor does a new row undo it.
    w.rows().appendRow(u"Row 2"_s, {u"Street 2"_s, u"short"_s});
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(column), fitted);

    w.resize(900, 600);
    QCoreApplication::processEvents();
    EXPECT_LE(header->sectionSize(column), lv->viewport()->width() / 2);
}

// The columns make room for their texts, taken from the columns that have
// room to spare and from the columns no template names and no row fills,
// which keep only the width of their "--"; new rows and captions refit them.
TEST_F(GridTest, ColumnWidthsMakeRoomForTheTexts)
{
    TestWindow &w = start(writeTemplate(u"three.qxt"_s, u"[Fields]\nFieldCount=3\n0=H3name\n1=Pstreet\n2=Pzip\n"_s));
    w.show();
    w.resize(1200, 600);
    child<QTabWidget>(u"PgC"_s)->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto *lv = child<QTreeView>(u"lv"_s);
    QHeaderView *header = lv->header();
    const QString street = u"Springfield Business Park, Unit 14, Harbour Road"_s;
    w.rows().appendRow(u"Blue Cafe"_s, {street, u"4100"_s});
    w.rows().appendRow(u"Mill Bakery"_s, {u"3 Mill Lane"_s, u"4102"_s});
    QCoreApplication::processEvents();

    const auto textFits = [&](int column, const QString &text) {
        return header->sectionSize(column) >= lv->fontMetrics().horizontalAdvance(text);
    };
    EXPECT_TRUE(textFits(1, street)) << header->sectionSize(1);
    EXPECT_TRUE(textFits(0, u"Mill Bakery"_s)) << header->sectionSize(0);
    int total = 0;
    for (int i = 0; i < header->count(); ++i) {
        total += header->sectionSize(i);
        if (i >= 3) {
            EXPECT_EQ(header->sectionSize(i), std::max(header->minimumSectionSize(), header->sectionSizeHint(i)))
                << "column " << i;
        }
    }
    EXPECT_LE(total, lv->viewport()->width());
    EXPECT_GE(total, lv->viewport()->width() - header->count());

    // A row that fills a "--" column gives it room.
    const QString extra = u"A value beyond the template's fields"_s;
    w.rows().appendRow(u"Corner Books"_s, {u"77 High Street"_s, u"4100"_s, extra});
    QCoreApplication::processEvents();
    EXPECT_TRUE(textFits(3, extra)) << header->sectionSize(3);
}

} // namespace
} // namespace harvexa::test
