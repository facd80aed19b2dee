// The window's menu commands: help and web entries, the problem-report mail
// and the open command.

#include "windowfixture.h"

#include "app/accesskeys.h"
#include "app/appinfo.h"
#include "app/mainmenu.h"
#include "app/messagebox.h"
#include "app/roomhost.h"
#include "results/resultrows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrlQuery>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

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

// The report names the open template's file; a new template has none to name.
TEST_F(WindowTest, ProblemReportEntryFollowsTemplatePath)
{
    // Blanks and "&" go into the link as they are.
    const QString shops = writeTemplate(u"Shops & Bars #2.qxt"_s, u"[Fields]\nFieldCount=1\n0=TDname\n"_s);
    TestWindow &w = start();
    auto *help = w.findChild<QMenu *>(u"Help1"_s);
    ASSERT_NE(help, nullptr);
    QAction *report = action(w, u"QXTfileObsolete"_s);
    w.answerDialog = [&](QFileDialog &dialog) {
        dialog.selectFile(shops);
        return true;
    };
    const struct
    {
        const char *step;
        std::function<void()> act;
        QString path; // the file the report names; empty: none
    } steps[] = {
        {"no template", [] {}, QString()},
        {"a template opened", [&] { action(w, u"OpenaHarvexoQXT1"_s)->trigger(); }, shops},
        {"a new template", [&] { child<QAbstractButton>(u"btnTplNew"_s)->click(); }, QString()},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        w.opened.clear();
        Q_EMIT help->aboutToShow();
        EXPECT_EQ(report->isEnabled(), !step.path.isEmpty());
        w.menus().reportTemplateProblem();
        if (step.path.isEmpty()) {
            EXPECT_TRUE(w.opened.isEmpty());
        } else {
            ASSERT_EQ(w.opened.size(), 1);
            EXPECT_EQ(w.opened[0], ProblemReportLink(step.path));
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
    // Under it: the name, what it runs on and its licence, as the file
    // LICENSE gives it (the box shows the whole text on request).
    QFile licence(QStringLiteral(HARVEXA_SOURCE "/LICENSE"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(licence.readAll());
    EXPECT_EQ(LicenceText(), text);
    for (const QString &part :
         {u"Harvexa Extractor 2.0.6"_s, QString::fromLatin1(qVersion()),
          QString::fromLatin1(qWebEngineChromiumVersion()), u"Licence: MIT License\n"_s, text.section(u'\n', 2, 2)})
        EXPECT_TRUE(w.messages[0].details.contains(part)) << qPrintable(part);

    // The box itself stays up until it is closed, with the licence's whole
    // text under Show Details.
    w.showsAboutBox = true;
    QString shown;
    QTimer::singleShot(0, &w, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->detailedText();
            box->close();
        }
    });
    action(w, u"AboutHarvexa1"_s)->trigger();
    EXPECT_EQ(shown, text);
}

// A message box is wide enough for its whole title on a title bar.
TEST(MessageBox, TitleIsNotCutShort)
{
    const struct
    {
        QString title;
        QString text;
    } cases[] = {
        {u"Harvexa Error"_s, u"Couldn't find the help file!"_s},
        {u"About Harvexa"_s, u"Version 2.0.6"_s},
        {u"Harvexa"_s, u"OK"_s},
    };
    for (const auto &c : cases) {
        const auto box = MakeMessageBox(QMessageBox::Warning, c.title, c.text, nullptr);
        box->show();
        QCoreApplication::processEvents();
        EXPECT_GE(box->width(), TitleBarWidth(c.title)) << qPrintable(c.title);
        box->hide();
    }
}

// The window's questions give every button an access key, Save, Discard and
// Cancel too; the keys of one box differ.
TEST(MessageBox, QuestionButtonsHaveAccessKeys)
{
    const QMessageBox::StandardButtons cases[] = {
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        QMessageBox::Yes | QMessageBox::No,
    };
    for (const QMessageBox::StandardButtons buttons : cases) {
        const auto box = MakeQuestionBox(ProductName, u"Save them?"_s, buttons, QMessageBox::Cancel, nullptr);
        QList<QChar> keys;
        for (const QAbstractButton *button : box->buttons()) {
            const QChar key = AccessKeyOf(button->text());
            EXPECT_FALSE(key.isNull()) << qPrintable(button->text());
            EXPECT_FALSE(keys.contains(key)) << qPrintable(button->text());
            keys << key;
        }
        EXPECT_EQ(keys.size(), buttons == cases[0] ? 3 : 2);
    }
}

TEST(AccessKeys, EachEntryGetsALetterOfItsOwn)
{
    const struct
    {
        QStringList captions;
        QStringList marked;
    } cases[] = {
        {{u"Open a Harvexa (QXT file)"_s, u"Preferences..."_s, u"Close Harvexa"_s},
         {u"&Open a Harvexa (QXT file)"_s, u"&Preferences..."_s, u"&Close Harvexa"_s}},
        // A word's first letter before any other; marks written stay.
        {{u"Select &All"_s, u"&Deselect All"_s, u"Delete Selection"_s, u"Save data"_s, u"Save rows"_s},
         {u"Select &All"_s, u"&Deselect All"_s, u"Delete &Selection"_s, u"Sa&ve data"_s, u"Save &rows"_s}},
        // After a tab comes the shortcut, whose letters are not the caption's.
        {{u"Use as field 1\tP&mail"_s, u"Use as field 2\tPcity"_s},
         {u"&Use as field 1\tP&mail"_s, u"Use &as field 2\tPcity"_s}},
        {{u"Shops && Bars"_s, u"Shops"_s}, {u"&Shops && Bars"_s, u"S&hops"_s}},
    };
    for (const auto &c : cases) {
        std::vector<std::unique_ptr<QAction>> actions;
        QList<QAction *> entries;
        for (const QString &caption : c.captions) {
            actions.push_back(std::make_unique<QAction>(caption));
            entries << actions.back().get();
        }
        GiveAccessKeys(entries);
        QStringList marked;
        for (const QAction *action : entries)
            marked << action->text();
        EXPECT_EQ(marked, c.marked);
    }
}

TEST_F(WindowTest, OpenHelpFile)
{
    const struct
    {
        bool present;
        bool opens;
        bool reported;
        bool inBrowser; // the built-in browser shows the manual, on its tab
    } cases[] = {
        {true, true, false, false}, {false, true, true, false}, {true, false, false, true}, // no program to show it
    };
    TestWindow &w = start();
    auto *tabs = child<QTabWidget>(u"PgC"_s);
    const QUrl manual = QUrl::fromLocalFile(folder() + HelpFileName);
    for (const auto &c : cases) {
        QFile::remove(folder() + HelpFileName);
        if (c.present)
            writeFile(HelpFileName, "<html><body>Manual</body></html>");
        w.openSucceeds = c.opens;
        w.opened.clear();
        w.messages.clear();
        tabs->setCurrentIndex(1);
        action(w, u"OpenHelpFile1"_s)->trigger();
        if (c.present) {
            EXPECT_EQ(w.opened, QList<QUrl>({manual}));
        }
        if (c.inBrowser) {
            EXPECT_EQ(tabs->currentIndex(), 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().url() == manual; }, LoadTimeoutMs));
            waitForPage();
        } else {
            EXPECT_NE(w.engine().url(), manual);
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

// A web page, a mail or a link the system has nothing to open with is not
// dropped without a word.
TEST_F(WindowTest, OpeningWithoutAProgramIsSaid)
{
    TestWindow &w = start(writeTemplate(u"shops.qxt"_s, u"[Fields]\nFieldCount=1\n0=TDname\n"_s));
    w.rows().appendRow(u"Blue Cafe"_s, {u"info@bluecafe.test"_s, u"http://www.bluecafe.test/"_s});
    w.menus().setAddresses({u"https://help.example.org/x"_s, QString(), QString(), QString()});
    w.show();
    auto *lv = child<QTreeView>(u"lv"_s);
    const auto clickCell = [&](int column) {
        child<QTabWidget>(u"PgC"_s)->setCurrentIndex(1);
        const QRect cell = lv->visualRect(lv->model()->index(0, column));
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
    };
    const struct
    {
        const char *what;
        std::function<void()> command;
        QUrl opened;
    } cases[] = {
        {"online help", [&] { w.menus().openOnlineHelp(); }, QUrl(u"https://help.example.org/x"_s)},
        {"problem report", [&] { w.menus().reportTemplateProblem(); }, ProblemReportLink(w.document().path())},
        {"an e-mail cell", [&] { clickCell(1); }, QUrl(u"mailto:info@bluecafe.test"_s)},
        {"a web cell", [&] { clickCell(2); }, QUrl(u"http://www.bluecafe.test/"_s)},
    };
    for (const bool opens : {true, false}) {
        w.openSucceeds = opens;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (opens ? "" : ", nothing to open it with"));
            w.opened.clear();
            w.messages.clear();
            c.command();
            EXPECT_EQ(w.opened, QList<QUrl>({c.opened}));
            if (opens) {
                EXPECT_TRUE(w.messages.empty());
            } else {
                ASSERT_EQ(w.messages.size(), 1u);
                EXPECT_EQ(w.messages[0].icon, QMessageBox::Warning);
                EXPECT_EQ(w.messages[0].text, CannotOpenMessage(c.opened));
            }
        }
    }
    EXPECT_EQ(CannotOpenMessage(QUrl(u"mailto:info@bluecafe.test"_s)),
              u"No mail program could be started to write to info@bluecafe.test."_s);
}

// The help, web-site and feedback entries lead where the build says: a web
// address, or a file beside the program; an entry without one, or whose file
// is missing, is disabled and does nothing.
TEST_F(WindowTest, WebEntries)
{
    TestWindow &w = start();
    writeFile(u"README.md"_s, "# Harvexa\n");
    const QUrl readme = QUrl::fromLocalFile(folder() + u"README.md"_s);
    const struct
    {
        MenuAddresses addresses;
        QList<QUrl> help; // where each entry leads; empty: disabled
        QUrl website, templates, feedback;
    } cases[] = {
        // As built by default: the manual (not there yet) and the README.
        {{HelpFileName, u"README.md"_s, QString(), QString()}, {}, readme, {}, {}},
        {{u"https://help.example.org/x"_s, u"README.md"_s, QString(), u"file://"_s + folder() + u"README.md"_s},
         {QUrl(u"https://help.example.org/x"_s)},
         readme,
         {},
         readme},
        {{u"missing.html"_s, u"  "_s, u"http://t.example.org/"_s, QString()},
         {},
         {},
         QUrl(u"http://t.example.org/"_s),
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addresses.help.toStdString());
        w.menus().setAddresses(c.addresses);
        w.opened.clear();
        QAction *help = action(w, u"Goonlineforlatestonlinehelp1"_s);
        EXPECT_EQ(help->isEnabled(), !c.help.isEmpty());
        w.menus().openOnlineHelp();
        EXPECT_EQ(w.opened, c.help);
        const std::pair<const char16_t *, QUrl> entries[] = {{u"HarvexaWebSite1", c.website},
                                                             {u"TemplateSite1", c.templates},
                                                             {u"LeavemessagetotheQuenTeam1", c.feedback}};
        for (const auto &[name, address] : entries) {
            QAction *entry = action(w, QString::fromUtf16(name));
            EXPECT_EQ(entry->isEnabled(), !address.isEmpty()) << qPrintable(entry->objectName());
            EXPECT_EQ(QUrl(entry->statusTip()), address) << qPrintable(entry->objectName());
        }
    }
    // Once the manual is there, the help entry opens it.
    writeFile(HelpFileName, "<html><body>Manual</body></html>");
    w.menus().setAddresses({HelpFileName, u"README.md"_s, QString(), QString()});
    EXPECT_EQ(QUrl(action(w, u"Goonlineforlatestonlinehelp1"_s)->statusTip()),
              QUrl::fromLocalFile(folder() + HelpFileName));
    // The feedback entry shows its page in the browser, on the tab that is showing.
    w.menus().setAddresses({QString(), QString(), QString(), u"README.md"_s});
    child<QTabWidget>(u"PgC"_s)->setCurrentIndex(1);
    action(w, u"LeavemessagetotheQuenTeam1"_s)->trigger();
    waitForPage();
    EXPECT_EQ(w.engine().url(), readme);
    EXPECT_EQ(child<QTabWidget>(u"PgC"_s)->currentIndex(), 1);
    EXPECT_TRUE(w.messages.empty());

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
    w.menus().openSite(&site);
    EXPECT_EQ(tabs->currentIndex(), 0);
    waitForPage();
    EXPECT_EQ(w.engine().url(), QUrl::fromLocalFile(page));
}

TEST_F(WindowTest, OpenCommand)
{
    const QString good = writeTemplate(u"shops.qxt"_s, u"[Fields]\nFieldCount=2\n0=TDname\n1=TDphone\n"_s);
    const QString negative = writeTemplate(u"negative.qxt"_s, u"[Fields]\nFieldCount=-3\n0=TDname\n"_s);
    const QString missing = m_folder.filePath(u"missing.qxt"_s);
    const QString garbage = writeTemplate(u"garbage.qxt"_s, u"\x01\x02 not an ini file"_s);
    const struct
    {
        QString chosen; // empty: the user cancels
        QStringList messages;
        QString fileName; // the template path afterwards
        QString firstColumn;
    } cases[] = {
        {good, {}, good, u"TDname"_s},
        {QString(), {}, good, u"TDname"_s}, // the previous template stays loaded
        {negative, {u"Invalid QXT file: the field count -3 is negative."_s}, good, u"TDname"_s},
        {missing, {u"Invalid QXT file: the file does not exist."_s}, good, u"TDname"_s},
        {garbage,
         {u"Invalid QXT file: there is no [Fields] section, so the file is no QXT template."_s},
         good,
         u"TDname"_s},
    };
    // The dialog opens in Quen under the documents folder, here a temporary
    // home's, made for it the first time, and then in the folder of the file
    // last chosen.
    const QByteArray home = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&home] { qputenv("HOME", home); });
    qputenv("HOME", m_folder.path().toUtf8());
    const QString quen = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/Quen"_s;
    ASSERT_TRUE(quen.startsWith(m_folder.path()));
    ASSERT_FALSE(QDir(quen).exists());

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

        EXPECT_EQ(title, u"Open a Harvexa (QXT file)"_s);
        EXPECT_EQ(filter, u"*.qxt"_s);
        EXPECT_EQ(directory, &c == cases ? quen : m_folder.path());
        EXPECT_EQ(w.messageTexts(), c.messages) << qPrintable(c.chosen);
        // A refused file is a warning, and the box shows it.
        for (const TestWindow::Message &message : w.messages)
            EXPECT_EQ(message.icon, QMessageBox::Warning) << qPrintable(message.text);
        EXPECT_EQ(w.templateState().FileName, c.fileName);
        // Only a template that opened shows the browsing tab.
        EXPECT_EQ(tabs->currentIndex(), c.fileName == c.chosen ? 0 : 1);
        waitForPage();
    }
    // The loader refused the negative count before it touched the columns.
    EXPECT_EQ(w.rows().columnCaptions().mid(0, 3), QStringList({u"TDname"_s, u"TDphone"_s, u"--"_s}));
}

} // namespace
} // namespace harvexa::test
