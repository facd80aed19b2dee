// The template tab on the example directory: picking labels from the page,
// editing the template the next capture uses, the preview, and edits that
// are not saved, on a real engine with the example site.

#include "windowfixture.h"

#include "app/browsingtab.h"
#include "app/capturecontroller.h"
#include "app/previewmodel.h"
#include "app/templatetab.h"
#include "app/windowsettings.h"
#include "browser/testserver.h"
#include "capture/extraction.h"
#include "results/resultrows.h"
#include "template/templateloader.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

class TemplateTabTest : public WindowTest
{
protected:
    // The window on the example's first page, its text read by the tab.
    TemplateTab &startOnExample()
    {
        start(exampleTemplateStartingAtPage1());
        TemplateTab &tab = m_window->templateTab();
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab.pageText().contains(u"Corner Books"_s); }, LoadTimeoutMs));
        return tab;
    }

    // Selects the text of the `index`th element matching `selector` in the
    // page, from `from` to `to` of its first text node (all of it without).
    void select(const QString &selector, int index, int from = -1, int to = -1)
    {
        const QString script = uR"(
            (() => {
                const node = document.querySelectorAll('%1')[%2].firstChild;
                const range = document.createRange();
                if (%3 < 0) range.selectNodeContents(node.parentNode);
                else { range.setStart(node, %3); range.setEnd(node, %4); }
                const selection = window.getSelection();
                selection.removeAllRanges();
                selection.addRange(range);
                return selection.toString();
            })())"_s.arg(selector)
                                   .arg(index)
                                   .arg(from)
                                   .arg(to);
        const QString selected = evaluate(script).toString();
        ASSERT_FALSE(selected.isEmpty());
        BrowsingTab &browsing = m_window->browsing();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return browsing.currentSelection().selectedText == selected; }, LoadTimeoutMs));
    }

    // Chooses the entry of the browser's context menu for the selection.
    void choose(const QString &entry)
    {
        std::unique_ptr<QMenu> menu(m_window->browsing().pageContextMenu(m_window->browsing().currentSelection()));
        auto *action = menu->findChild<QAction *>(entry);
        ASSERT_NE(action, nullptr) << entry.toStdString();
        action->trigger();
    }

    QTableView *fields() const { return child<QTableView>(u"tplFields"_s); }
    // The text of a cell of the fields table, and a change of it as the user types it.
    QString fieldText(int row, int column) const { return fields()->model()->index(row, column).data().toString(); }
    void editField(int row, int column, const QString &text)
    {
        QAbstractItemModel *model = fields()->model();
        ASSERT_TRUE(model->setData(model->index(row, column), text));
    }
    QTableView *previewTable() const { return child<QTableView>(u"tplPreview"_s); }
    QVariant previewCell(int row, int column, int role) const
    {
        return previewTable()->model()->index(row, column).data(role);
    }
    QString previewText(int row, int column) const { return previewCell(row, column, Qt::DisplayRole).toString(); }
};

// On a record's own page a picked value becomes a detail field of the
// template, beside its detail link.
TEST_F(TemplateTabTest, APickOnARecordsOwnPageBecomesADetailField)
{
    start(exampleDetailTemplateStartingAt(QStringLiteral("entries/blue-cafe.html")));
    TemplateTab &tab = m_window->templateTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.pageText().contains(u"Mon-Fri"_s); }, LoadTimeoutMs));
    EXPECT_EQ(child<QLineEdit>(u"tplDetailLink"_s)->text(), u"AmoreOH"_s);

    select(u"p.hours"_s, 0);
    choose(u"tplUseAsDetailField"_s);
    EXPECT_EQ(child<QLineEdit>(u"tplPickText"_s)->text(), u"Phours"_s);
    child<QPushButton>(u"btnPickAccept"_s)->click();
    const QList<FieldSpec> detail = m_window->templateState().Detail.Fields;
    ASSERT_EQ(detail.size(), 4);
    EXPECT_EQ(detail.back().Label, u"Phours"_s);
    EXPECT_EQ(child<QLabel>(u"tplDetailFields"_s)->text(), u"Detail fields: Paddress, Pmail, Phours, Phours"_s);
    EXPECT_TRUE(m_window->document().isModified());
}

TEST_F(TemplateTabTest, PickedValueBecomesALabelThatFindsEveryRecord)
{
    startOnExample();
    TestWindow &w = *m_window;

    // A part of a line: the e-mail address in "Write to ... (replies within a day)".
    select(u"p.mail"_s, 1, 9, 26);
    choose(u"tplNewField"_s);
    EXPECT_TRUE(child<QWidget>(u"tplPick"_s)->isVisible() || !child<QWidget>(u"tplPick"_s)->isHidden());
    EXPECT_EQ(child<QLineEdit>(u"tplPickText"_s)->text(), u"Pmail"_s);
    EXPECT_EQ(child<QLabel>(u"tplPickHits"_s)->text(), u"finds a value in 4 of 4 records"_s);
    // An edit of the proposal counts again.
    child<QLineEdit>(u"tplPickText"_s)->setText(u"Pmai"_s);
    EXPECT_EQ(child<QLabel>(u"tplPickHits"_s)->text(), u"finds a value in 0 of 4 records"_s);
    child<QLineEdit>(u"tplPickText"_s)->setText(u"Pmail"_s);
    child<QPushButton>(u"btnPickAccept"_s)->click();
    EXPECT_TRUE(child<QWidget>(u"tplPick"_s)->isHidden());

    ASSERT_EQ(w.templateState().FieldCount, 7);
    EXPECT_EQ(w.templateState().Fields[6].Label, u"Pmail"_s);
    EXPECT_TRUE(w.templateState().Fields[6].Emails);
    EXPECT_EQ(fieldText(6, 0), u"Pmail"_s);
    EXPECT_EQ(w.rows().columnCaptions().value(6), u"Pmail"_s);
    EXPECT_EQ(w.rows().headerData(6, Qt::Horizontal).toString(), u"Mail 2"_s); // field 5 is a Pmail too
    EXPECT_TRUE(w.document().isModified());

    // Field 2 of the example is the street; the city picked for it replaces its label.
    select(u"p.city"_s, 3);
    choose(u"tplUseAsField2"_s);
    EXPECT_EQ(child<QLineEdit>(u"tplPickText"_s)->text(), u"Pcity"_s);
    EXPECT_EQ(child<QLabel>(u"tplPickHits"_s)->text(), u"finds a value in 4 of 4 records"_s);
    child<QPushButton>(u"btnPickAccept"_s)->click();
    EXPECT_EQ(w.templateState().Fields[1].Label, u"Pcity"_s);
    EXPECT_EQ(w.templateState().Fields[1].Formula, u"--"_s); // the field's formula is kept

    // Esc in the pick bar cancels the pick, as its Cancel button does.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    select(u"p.street"_s, 2);
    choose(u"tplUseAsField2"_s);
    auto *pickText = child<QLineEdit>(u"tplPickText"_s);
    ASSERT_FALSE(child<QWidget>(u"tplPick"_s)->isHidden());
    pickText->setFocus();
    QTest::keyClick(pickText, Qt::Key_Escape);
    EXPECT_TRUE(child<QWidget>(u"tplPick"_s)->isHidden());
    EXPECT_EQ(w.templateState().Fields[1].Label, u"Pcity"_s);

    // The pager's link as the next-page element.
    select(u"a.next"_s, 0);
    choose(u"tplUseAsNextPage"_s);
    EXPECT_EQ(child<QLineEdit>(u"tplPickText"_s)->text(), u"Next »"_s);
    child<QPushButton>(u"btnPickAccept"_s)->click();
    EXPECT_EQ(w.templateState().NextPage.Pattern, u"Next »"_s);
    EXPECT_EQ(w.templateState().NextPage.Type, u"nextpagebytext"_s);
    EXPECT_TRUE(w.messages.empty()) << w.messageTexts().join(u'\n').toStdString();
}

// An address or a number picked out of a sentence gets the flag of what it
// is, also when the selection takes a blank or a bracket along; the preview
// then shows the value alone.
TEST_F(TemplateTabTest, PickedValueInASentenceSetsTheRecogniserOfWhatItIs)
{
    const QByteArray card = "<div class=\"card\"><h3 class=\"name\">%1</h3>"
                            "<p class=\"mail\">Write to %2 (replies within a day)</p>"
                            "<p class=\"web\">Visit %3 today</p>"
                            "<p class=\"tel\">Tel. %4, evenings too</p></div>";
    QByteArray html = "<html><body>";
    html += QString::fromLatin1(card)
                .arg(u"Blue Cafe"_s, u"info@bluecafe.test"_s, u"https://www.bluecafe.test/"_s, u"(555) 123-4567"_s)
                .toUtf8();
    html += QString::fromLatin1(card)
                .arg(u"Mill Bakery"_s, u"orders@mill.test"_s, u"https://www.mill.test/"_s, u"(555) 234-5678"_s)
                .toUtf8();
    html += "</body></html>";
    const QString page = writeFile(u"sentences.html"_s, html);
    start(writeTemplate(u"sentences.qxt"_s, u"[Fields]\nFieldCount=2\n0=H3name\n1=Pstreet\n[WebSource]\nURL="_s
                                                + QUrl::fromLocalFile(page).toString() + u"\n"_s));
    TemplateTab &tab = m_window->templateTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.pageText().contains(u"Mill Bakery"_s); }, LoadTimeoutMs));

    enum Flag { None, Emails, HTTPs, Phones };
    const struct
    {
        const char16_t *selector;
        int from, to; // in the second card's text
        Flag flag;
        const char16_t *shown; // what the preview shows of the second record; null: not checked
    } cases[] = {
        {u"p.mail", 9, 25, Emails, u"orders@mill.test"},
        {u"p.mail", 9, 27, Emails, u"orders@mill.test"}, // "orders@mill.test (" dragged a little far
        {u"p.mail", 6, 25, None, nullptr}, // "to orders@mill.test" is more than an address
        {u"p.web", 6, 28, HTTPs, nullptr},
        {u"p.tel", 5, 19, Phones, nullptr},
        {u"h3.name", 0, 11, None, u"Mill Bakery"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.selector).toStdString() + " " + std::to_string(c.from) + ".."
                     + std::to_string(c.to));
        select(QString::fromUtf16(c.selector), 1, c.from, c.to);
        choose(u"tplUseAsField2"_s);
        const int runs = tab.previewsRun();
        child<QPushButton>(u"btnPickAccept"_s)->click();
        const FieldSpec field = m_window->templateState().Fields[1];
        EXPECT_EQ(field.Emails, c.flag == Emails);
        EXPECT_EQ(field.HTTPs, c.flag == HTTPs);
        EXPECT_EQ(field.Phones, c.flag == Phones);
        if (c.shown) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return tab.previewsRun() > runs; }, LoadTimeoutMs));
            ASSERT_EQ(tab.preview().records.size(), 2);
            EXPECT_EQ(tab.preview().records[1].fields[1].value(), QString::fromUtf16(c.shown));
        }
    }
    EXPECT_TRUE(m_window->messages.empty()) << m_window->messageTexts().join(u'\n').toStdString();
}

// The first time, the window is as large as a 1366 x 768 screen holds, and
// at that size the Template tab shows the example's six fields and the
// records of its preview without scrolling.
TEST_F(TemplateTabTest, FirstSizeShowsTheFieldsAndThePreview)
{
    TemplateTab &tab = startOnExample();
    TestWindow &w = *m_window;
    const QSize first = TQuenAddonPage::FirstRunSize;
    const QSize frame = TQuenAddonPage::WindowFrame;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w.size(), first.boundedTo(room.size() - frame));
    constexpr int Panel = 32; // a desktop's top bar or task bar
    EXPECT_LE(first.width() + frame.width(), 1366);
    EXPECT_LE(first.height() + frame.height() + Panel, 768);

    w.resize(first);
    w.show();
    child<QTabWidget>(u"PgC"_s)->setCurrentWidget(&tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.preview().records.size() == 4; }, LoadTimeoutMs));
    QCoreApplication::processEvents();
    const auto wholeRowsShown = [](const QTableView *table) {
        int rows = 0;
        while (rows < table->model()->rowCount()
               && table->rowViewportPosition(rows) + table->rowHeight(rows) <= table->viewport()->height())
            ++rows;
        return rows;
    };
    EXPECT_EQ(wholeRowsShown(fields()), 6);
    EXPECT_EQ(wholeRowsShown(previewTable()), 4);
}

TEST_F(TemplateTabTest, EditsAreTheNextCapturesTemplateAndAreAskedAboutBeforeTheyAreLost)
{
    startOnExample();
    TestWindow &w = *m_window;
    const QString path = w.templateState().FileName;
    const TemplateDocument &document = w.document();
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(document.content().state.Fields, w.templateState().Fields);

    editField(0, 1, u"{*}"_s);
    // A flag's box, ticked as a click ticks it.
    QAbstractItemModel *fieldsModel = fields()->model();
    ASSERT_TRUE(fieldsModel->setData(fieldsModel->index(0, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(w.templateState().Fields[0].Multiple);
    child<QLineEdit>(u"tplPhoneToggles"_s)->setText(u"Reveal"_s);
    Q_EMIT child<QLineEdit>(u"tplPhoneToggles"_s)->textEdited(u"Reveal"_s);
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(child<QLabel>(u"tplTitle"_s)->text(), u"directory.qxt *"_s);
    EXPECT_EQ(w.templateState().Fields[0].Formula, u"{*}"_s);
    EXPECT_EQ(w.templateState().PhoneTogglePattern, u"Reveal"_s);
    EXPECT_EQ(w.templateState().FileName, path);
    // The status bar names the author as edited.
    EXPECT_EQ(w.statusPanel(4)->text(), u"QXT extraction template created by Harvexa examples"_s);
    child<QLineEdit>(u"tplAuthor"_s)->setText(u"Jane Roe"_s);
    Q_EMIT child<QLineEdit>(u"tplAuthor"_s)->textEdited(u"Jane Roe"_s);
    EXPECT_EQ(w.statusPanel(4)->text(), u"QXT extraction template created by Jane Roe"_s);

    // New, cancelled, keeps the edits; discarded, starts an empty template.
    w.questionAnswer = QMessageBox::Cancel;
    child<QToolButton>(u"btnTplNew"_s)->click();
    EXPECT_EQ(w.questions.size(), 1);
    EXPECT_EQ(w.templateState().PhoneTogglePattern, u"Reveal"_s);

    // Closing asks too; cancelled, the window stays.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.questions.size(), 2);

    // Open asks once a file is chosen; cancelled, the edits stay open.
    w.answerDialog = [&](QFileDialog &dialog) {
        dialog.selectFile(path);
        return true;
    };
    action(w, u"OpenaHarvexoQXT1"_s)->trigger();
    EXPECT_EQ(w.questions.size(), 3);
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(w.templateState().PhoneTogglePattern, u"Reveal"_s);

    // Saved, the file holds the edits and loads back as the open template.
    w.questionAnswer = QMessageBox::Save;
    const QString savedAs = folder() + u"edited.qxt"_s;
    w.answerDialog = [&](QFileDialog &dialog) {
        dialog.selectFile(savedAs);
        return true;
    };
    child<QToolButton>(u"btnTplSaveAs"_s)->click();
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(document.path(), savedAs);
    EXPECT_EQ(child<QLabel>(u"tplTitle"_s)->text(), u"edited.qxt"_s);
    EXPECT_EQ(w.templateState().FileName, savedAs);
    TemplateState loaded = LoadTemplate(savedAs).state;
    loaded.FileName = savedAs;
    EXPECT_EQ(loaded, w.templateState());

    // Nothing unsaved: New asks nothing.
    w.questionAnswer = QMessageBox::Discard;
    child<QToolButton>(u"btnTplNew"_s)->click();
    EXPECT_EQ(w.questions.size(), 3);
    EXPECT_EQ(document.path(), QString());
    EXPECT_TRUE(document.isOpen());
    EXPECT_EQ(w.templateState().FileName, TemplateDocument::UntitledName);
    EXPECT_EQ(w.templateState().FieldCount, 1);
    EXPECT_EQ(w.statusPanel(4)->text(), u"QXT extraction template created by "_s + UnknownAuthor);
    EXPECT_TRUE(w.messages.empty()) << w.messageTexts().join(u'\n').toStdString();
}

// A template written by hand in UTF-16 keeps its comments, its order and its
// encoding whether it is saved over itself or as another file.
TEST_F(TemplateTabTest, SaveAndSaveAsKeepAHandWrittenFile)
{
    const QString text = u"; Written by hand for the Springfield directory.\r\n[Fields]\r\nFieldCount=2\r\n"
                         u"; the name first\r\n0=H3name\r\n1=Pstreet\r\n[Author]\r\nName=Zo\u00eb\r\n"_s;
    const QByteArray utf16
        = QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const QString original = writeFile(u"hand.qxt"_s, utf16);
    start(original);
    const struct
    {
        const char16_t *button;
        const char16_t *savedAs; // the file chosen in the dialog; null: no dialog
    } saves[] = {{u"btnTplSave", nullptr}, {u"btnTplSaveAs", u"copy.qxt"}};
    for (const auto &save : saves) {
        SCOPED_TRACE(QString::fromUtf16(save.button).toStdString());
        const QString target = save.savedAs ? folder() + QString::fromUtf16(save.savedAs) : original;
        m_window->answerDialog = [&](QFileDialog &dialog) {
            dialog.selectFile(target);
            return true;
        };
        editField(1, 1, QString::fromUtf16(save.button)); // a formula, for the edit
        child<QToolButton>(QString::fromUtf16(save.button))->click();
        EXPECT_FALSE(m_window->document().isModified());
        QFile saved(target);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        ASSERT_TRUE(bytes.startsWith("\xff\xfe"));
        const QString written
            = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        EXPECT_TRUE(written.startsWith(u"; Written by hand for the Springfield directory.\r\n[Fields]\r\n"_s))
            << written.toStdString();
        EXPECT_TRUE(written.contains(u"; the name first\r\n0=H3name\r\n"_s)) << written.toStdString();
        EXPECT_EQ(LoadTemplate(target).state.Fields[1].Formula, QString::fromUtf16(save.button));
    }
    EXPECT_TRUE(m_window->messages.empty()) << m_window->messageTexts().join(u'\n').toStdString();
}

// The preview shows the values as a capture puts them in the grid: phone
// numbers in their international form when a phone region is chosen.
TEST_F(TemplateTabTest, PreviewShowsPhonesAsTheCaptureCleansThem)
{
    const struct
    {
        QString region;
        QString phone; // the first record's, in the preview
    } cases[] = {
        {QString(), u"+1 555 123 4567"_s},
        {u"US"_s, u"+15551234567"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.region.toStdString());
        WindowSettings(settingsFile()).setPreferences({true, c.region, 60});
        TemplateTab &tab = startOnExample();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab.preview().records.size() == 4; }, LoadTimeoutMs));
        EXPECT_EQ(previewText(0, 4), c.phone);
    }
}

TEST_F(TemplateTabTest, PreviewFollowsEditsPagesAndTheGridWithoutAddingRows)
{
    TemplateTab &tab = startOnExample();
    TestWindow &w = *m_window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.preview().records.size() == 4; }, LoadTimeoutMs));
    EXPECT_EQ(previewTable()->model()->rowCount(), 4);
    EXPECT_EQ(previewText(1, 1), u"Anna's Bakery"_s);
    EXPECT_EQ(previewText(1, 2), u"3 Mill Lane"_s);
    EXPECT_EQ(tab.preview().rowsYielded(), 4);

    // An edit: after a moment the field says why it is empty.
    auto nextPreview = [&tab, runs = tab.previewsRun()]() mutable {
        const bool ran = QTest::qWaitFor([&] { return tab.previewsRun() > runs; }, LoadTimeoutMs);
        runs = tab.previewsRun();
        return ran;
    };
    editField(1, 0, u"Pnowhere"_s);
    ASSERT_TRUE(nextPreview());
    EXPECT_EQ(previewCell(1, 2, PreviewModel::ReasonRole).toString(), PreviewReason::LabelNotFound);
    EXPECT_FALSE(previewText(1, 2).isEmpty());
    EXPECT_EQ(previewTable()->model()->headerData(2, Qt::Horizontal).toString(), u"Pnowhere"_s);

    // A row the grid holds: the preview marks the record it would refuse.
    ExtractionHost quiet;
    const std::vector<CapturedRecord> records = ExtractRecords(tab.pageText(), w.templateState(), quiet);
    ASSERT_EQ(records.size(), 4u);
    ASSERT_TRUE(w.rows().addRecord(records[2]));
    ASSERT_TRUE(nextPreview());
    EXPECT_EQ(tab.preview().records[2].duplicate, Duplicate::OfGrid);
    EXPECT_EQ(previewText(2, 0), u"3 duplicate of a grid row"_s);
    EXPECT_EQ(tab.preview().rowsYielded(), 3);
    EXPECT_EQ(w.rows().rowCount(), 1);

    // A page load: the preview works on the new page.
    w.navigate(QUrl::fromLocalFile(QStringLiteral(HARVEXA_EXAMPLES "/site/page2.html")).toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.pageText().contains(u"Evergreen Florist"_s); }, LoadTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewText(0, 1) == u"Evergreen Florist"_s; }, LoadTimeoutMs));
    EXPECT_EQ(w.rows().rowCount(), 1);
    EXPECT_TRUE(w.messages.empty()) << w.messageTexts().join(u'\n').toStdString();
}

TEST_F(TemplateTabTest, NewTemplateFromThisPageCapturesEveryRecord)
{
    TemplateTab &tab = startOnExample();
    TestWindow &w = *m_window;
    // The proposer reads the page's links and buttons too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.preview().nextPage.checked; }, LoadTimeoutMs));
    const int runs = tab.previewsRun();
    const QUrl firstPage = w.engine().url();
    child<QToolButton>(u"btnTplPropose"_s)->click();
    // It reads the next result page, checks its labels there, and comes back.
    EXPECT_FALSE(child<QToolButton>(u"btnTplPropose"_s)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.document().isModified(); }, LoadTimeoutMs));
    EXPECT_TRUE(child<QToolButton>(u"btnTplPropose"_s)->isEnabled());
    EXPECT_TRUE(child<QLabel>(u"tplNotice"_s)->text().contains(u"Checked on the next page: 3 records"_s))
        << child<QLabel>(u"tplNotice"_s)->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().url() == firstPage && !w.engine().busy(); }, LoadTimeoutMs));
    EXPECT_TRUE(w.questions.isEmpty()); // nothing unsaved to ask about
    EXPECT_EQ(w.document().path(), QString());
    EXPECT_TRUE(w.document().isModified());
    EXPECT_EQ(w.templateState().FileName, TemplateDocument::UntitledName);
    EXPECT_GE(w.templateState().FieldCount, 3);
    EXPECT_EQ(w.document().content().StartAddress, w.engine().url().toString());
    EXPECT_FALSE(child<QLabel>(u"tplNotice"_s)->isHidden());
    // The preview follows the browser back to the page it was proposed from.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tab.previewsRun() > runs && tab.preview().rowsYielded() == 4 && tab.preview().nextPage.found; },
        LoadTimeoutMs));
    EXPECT_TRUE(w.messages.empty()) << w.messageTexts().join(u'\n').toStdString();
}

// A next result page whose server never answers: the proposal is this
// page's, the note says why, and the browser is left on this page, ready to
// capture, not loading the next one.
TEST_F(TemplateTabTest, NewTemplateFromThisPageWhenTheNextPageNeverLoads)
{
    TestServer server;
    QString cards;
    for (const char16_t *name : {u"Blue Cafe", u"Corner Books", u"Jolly Pets", u"Harbour Hotel"})
        cards += u"<div class=card><h3 class=name>%1</h3><p class=street>1 Main Street</p></div>"_s.arg(name);
    server.addPage(u"/first.html"_s, u"<html><body>%1<a href=next.html>Next</a></body></html>"_s.arg(cards));
    server.addPage(u"/next.html"_s, u"<html><body>%1</body></html>"_s.arg(cards), 3600 * 1000);
    WindowSettings(settingsFile()).setPreferences({true, QString(), 1});
    TestWindow &w = start();
    TemplateTab &tab = w.templateTab();
    const QUrl first = server.url(u"/first.html"_s);
    w.engine().navigate(first);
    waitForPage();
    // This page read, with its Next link.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tab.pageText().contains(u"Jolly Pets"_s) && tab.pageRead(); }, LoadTimeoutMs));
    child<QToolButton>(u"btnTplPropose"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.document().isModified(); }, 60000));
    EXPECT_TRUE(server.requests().contains(u"/next.html"_s));
    const QString notice = child<QLabel>(u"tplNotice"_s)->text();
    EXPECT_TRUE(
        notice.contains(u"The next result page was not read: the next page did not finish loading within 1 second."_s))
        << notice.toStdString();
    EXPECT_EQ(w.document().content().StartAddress, first.toString());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
        return w.engine().url() == first && !w.engine().busy() && child<QToolButton>(u"btnNewCapture"_s)->isEnabled();
        },
        LoadTimeoutMs));
}

// A "Next" that turns the page by script: a moment after the click, in place
// without a new address, or not at all. The labels are checked on the page it
// really shows next, and the browser goes back to the first page. Capture
// waits for the reading; closing the window stops it.
TEST_F(TemplateTabTest, NewTemplateFromThisPageWithAScriptedNext)
{
    const auto cards = [](const QStringList &names) {
        QString html;
        for (const QString &name : names)
            html += u"<div class=card><h3 class=name>%1</h3><p class=street>1 Main Street</p></div>"_s.arg(name);
        return html;
    };
    const QString firstCards = cards({u"Blue Cafe"_s, u"Corner Books"_s, u"Jolly Pets"_s, u"Harbour Hotel"_s});
    const QString nextCards = cards({u"Green Grocer"_s, u"Red Bakery"_s, u"Quiet Inn"_s});
    writeFile(u"next.html"_s, u"<html><body>%1</body></html>"_s.arg(nextCards).toUtf8());
    enum Then { Nothing, Capture, Close };
    const struct
    {
        const char *name;
        QString onClick; // what "Next" does
        Then then; // what the user does while the next page is read
        QString notice; // what the proposal says of the next page
    } cases[] = {
        {"late navigation", u"setTimeout(() => location = 'next.html', 700)"_s, Nothing,
         u"Checked on the next page: 3 records"_s},
        {"results replaced in place", u"document.getElementById('results').innerHTML = `%1`"_s.arg(nextCards), Nothing,
         u"Checked on the next page: 3 records"_s},
        {"nothing happens", QString(), Nothing,
         u"The next result page was not read: its \"Next\" did not change the page"_s},
        {"capture pressed", u"setTimeout(() => location = 'next.html', 700)"_s, Capture,
         u"Checked on the next page: 3 records"_s},
        {"window closed", u"setTimeout(() => location = 'next.html', 700)"_s, Close, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = writeFile(u"first.html"_s, uR"(<html><body><div id=results>%1</div>
            <a href="#" onclick="%2; return false">Next</a></body></html>)"_s.arg(firstCards, c.onClick)
                                                             .toUtf8());
        TestWindow &w = start();
        TemplateTab &tab = w.templateTab();
        w.engine().navigate(QUrl::fromLocalFile(first));
        waitForPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab.pageText().contains(u"Harbour Hotel"_s) && tab.pageRead(); },
                                    LoadTimeoutMs));
        child<QToolButton>(u"btnTplPropose"_s)->click();
        ASSERT_TRUE(tab.readingNextPage());
        if (c.then == Capture) {
            child<QToolButton>(u"btnNewCapture"_s)->click();
            EXPECT_FALSE(w.capture().isRunning());
            EXPECT_TRUE(tab.readingNextPage());
        } else if (c.then == Close) {
            w.close();
            EXPECT_FALSE(tab.readingNextPage());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.document().isModified(); }, LoadTimeoutMs));
        const QString notice = child<QLabel>(u"tplNotice"_s)->text();
        EXPECT_TRUE(notice.contains(c.notice)) << notice.toStdString();
        // Back on the first page, showing its own results.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
            return w.engine().url() == QUrl::fromLocalFile(first) && !w.engine().busy()
                   && tab.pageText().contains(u"Harbour Hotel"_s);
            },
            LoadTimeoutMs));
        EXPECT_TRUE(w.messages.empty()) << w.messageTexts().join(u'\n').toStdString();
    }
}

// A name too long for a line of the page text: its record is missing and
// its phone goes to the record before. The preview says which text was
// left out, and where.
TEST_F(TemplateTabTest, PreviewTellsTheTextsTooLongForThePageText)
{
    const QByteArray longName = "Carla " + QByteArray("Maria ").repeated(50) + "Dolores";
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=utf-8></head><body>";
    for (const QByteArray &name : {QByteArray("Ann"), longName, QByteArray("Bo")})
        html += "<div><h3 class=name>" + name + "</h3><p class=phone>+1 555 000 1111</p></div>";
    writeFile(u"long.html"_s, html + "</body></html>");
    start(writeTemplate(u"long.qxt"_s, u"[Fields]\nFieldCount=2\n0=H3name\n1=Pphone\n[WebSource]\nURL=%1\n"_s.arg(
                                           QUrl::fromLocalFile(folder() + u"long.html"_s).toString())));
    TemplateTab &tab = m_window->templateTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.pageText().contains(u"H3name: Ann"_s); }, LoadTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.preview().records.size() == 2; }, LoadTimeoutMs));

    const PagePreview &preview = tab.preview();
    ASSERT_EQ(preview.records.size(), 2);
    ASSERT_EQ(preview.leftOut.size(), 1);
    EXPECT_EQ(preview.leftOut[0].record, 1);
    EXPECT_EQ(preview.leftOut[0].element.label, u"H3name"_s);
    EXPECT_TRUE(preview.leftOut[0].element.text.startsWith(u"Carla Maria"_s));
    EXPECT_EQ(preview.records[0].leftOutTexts, 1);
    // The page text itself is as a capture reads it.
    EXPECT_EQ(tab.pageText(), m_window->engine().pageText());

    EXPECT_EQ(previewText(0, 0), u"1, 1 text too long for the page text"_s);
    EXPECT_TRUE(previewCell(0, 0, Qt::ToolTipRole).toString().contains(u"H3name \"Carla Maria"_s));
    const QString summary = child<QLabel>(u"tplPreviewSummary"_s)->text();
    EXPECT_TRUE(summary.contains(u"Left out of the page text: the text of 1 element longer than 254 characters, "
                                 u"which no label finds (in record 1: H3name \"Carla Maria"_s))
        << summary.toStdString();
}

// Rewrite formulas that search long in every record of a long page: the
// preview works them out off the GUI thread, so the window goes on handling
// events meanwhile, and stops at the capture's own deadline (the page
// timeout), keeping the records extracted before it.
TEST_F(TemplateTabTest, PreviewOfACatastrophicLabelEndsAtItsDeadline)
{
    constexpr int Records = 300;
    QByteArray html = "<html><body>";
    for (int i = 0; i < Records; ++i)
        html += "<h3 class=name>Shop " + QByteArray::number(i) + "</h3><p>" + QByteArray(60, 'x') + "</p>";
    const QString page = writeFile(u"long.html"_s, html + "</body></html>");
    WindowSettings(settingsFile()).setPreferences({false, QString(), 1});
    start(writeTemplate(u"backtracking.qxt"_s,
                        u"[Fields]\nFieldCount=4\n0=H3name\n1=Pa\n2=Pb\n3=Pc\n[Formulas]\n1=(x+)+\\d\u00A7$1\n"
                        u"2=(x+)+\\d\\d\u00A7$1\n3=(x+)+\\s\\d\u00A7$1\n[WebSource]\nURL=%1\n"_s.arg(
                            QUrl::fromLocalFile(page).toString())));
    TemplateTab &tab = m_window->templateTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.pageText().contains(u"Shop 299"_s); }, LoadTimeoutMs));

    // The event loop turns while the preview of the page is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.previewRunning(); }, LoadTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.previewRunning(); }, LoadTimeoutMs));
    EXPECT_EQ(tab.preview().error, PreviewReason::ExtractionTimeout);
    EXPECT_LT(tab.preview().records.size(), Records);
    EXPECT_TRUE(child<QLabel>(u"tplPreviewSummary"_s)
                    ->text()
                    .startsWith(u"Extracting the records of the page took longer than the page timeout"_s))
        << child<QLabel>(u"tplPreviewSummary"_s)->text().toStdString();
    EXPECT_TRUE(m_window->messages.empty()) << m_window->messageTexts().join(u'\n').toStdString();
}

} // namespace
} // namespace harvexa::test
