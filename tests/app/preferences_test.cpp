// What the window remembers between runs (its place, the splitter, the
// dialogs' folders, the preferences), what the preferences change in a
// capture, the save types and the save of the checked rows, and the local
// files a template may open.

#include "windowfixture.h"

#include "app/capturecontroller.h"
#include "app/resultstab.h"
#include "app/windowsettings.h"
#include "browser/address.h"
#include "browser/testserver.h"
#include "browser/waits.h"
#include "results/csvexport.h"
#include "results/resultrows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

TEST(WindowSettings, PreferencesKeepTheirValuesAndRefuseNonsense)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.ini"_s);
    EXPECT_EQ(WindowSettings(file).preferences(), Preferences()); // nothing stored yet

    const Preferences chosen{true, u"DE"_s, 15};
    WindowSettings(file).setPreferences(chosen);
    EXPECT_EQ(WindowSettings(file).preferences(), chosen);

    // A file edited by hand: a value out of range reads as its default.
    const struct
    {
        QVariant stored;
        int seconds;
    } timeouts[] = {{0, 60}, {-5, 60}, {u"soon"_s, 60}, {86401, 60}, {1, 1}, {86400, 86400}};
    for (const auto &t : timeouts) {
        QSettings(file, QSettings::IniFormat).setValue(u"preferences/pageTimeoutSeconds"_s, t.stored);
        EXPECT_EQ(WindowSettings(file).preferences().pageTimeoutSeconds, t.seconds)
            << t.stored.toString().toStdString();
    }
}

// The window's size, place and splitter come back at the next start.
TEST_F(WindowTest, WindowPlaceAndSplitterAreRestored)
{
    TestWindow &first = start();
    first.show();
    const QRect place(130, 90, 900, 700);
    first.setGeometry(place);
    auto *split = child<QSplitter>(u"lvSplit"_s);
    split->setSizes({200, 150});
    const QList<int> sizes = split->sizes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.geometry() == place; }, 5000));
    first.close();

    TestWindow &second = start();
    second.show();
    EXPECT_EQ(second.geometry(), place);
    EXPECT_EQ(child<QSplitter>(u"lvSplit"_s)->sizes(), sizes);
}

// The open and save dialogs start in the folder they were last accepted in,
// also after a restart; a folder that is gone no longer counts.
TEST_F(WindowTest, DialogsRememberTheirLastFolder)
{
    const QString templates = folder() + u"templates"_s;
    const QString exports = folder() + u"exports"_s;
    QDir().mkpath(templates);
    QDir().mkpath(exports);
    const QString tmpl = writeTemplate(u"templates/one.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n"_s);

    TestWindow &first = start();
    first.answerDialog = [&](QFileDialog &dialog) {
        dialog.selectFile(dialog.acceptMode() == QFileDialog::AcceptOpen ? tmpl : exports + u"/rows.csv"_s);
        return true;
    };
    first.openTemplate();
    EXPECT_EQ(first.templateState().FileName, tmpl);
    first.rows().appendRow(u"Acme"_s, {u"1 Main St"_s});
    first.rows().selectAll();
    first.results().save();
    ASSERT_TRUE(QFile::exists(exports + u"/rows.csv"_s));

    TestWindow &second = start();
    QStringList folders;
    second.answerDialog = [&](QFileDialog &dialog) {
        folders << dialog.directory().absolutePath();
        return false;
    };
    second.openTemplate();
    second.rows().appendRow(u"Acme"_s, {u"1 Main St"_s});
    second.rows().selectAll();
    second.results().save();
    EXPECT_EQ(folders, QStringList({templates, exports}));

    QDir(templates).removeRecursively();
    TestWindow &third = start();
    QString shown;
    third.answerDialog = [&](QFileDialog &dialog) {
        shown = dialog.directory().absolutePath();
        return false;
    };
    third.openTemplate();
    EXPECT_NE(shown, templates);
}

// File > Preferences shows what is stored and keeps what the user chose; a
// phone region the phone data does not know cannot be confirmed.
TEST_F(WindowTest, PreferencesDialogKeepsTheChoice)
{
    QFile::remove(settingsFile()); // nothing stored yet, not even the fixture's Quick capture
    TestWindow &first = start();
    first.answerPreferences = [](PreferencesDialog &dialog) {
        EXPECT_FALSE(dialog.findChild<QCheckBox *>(u"chkQuickCapture"_s)->isChecked());
        EXPECT_EQ(dialog.findChild<QSpinBox *>(u"sePageTimeout"_s)->value(), 60);
        dialog.findChild<QCheckBox *>(u"chkQuickCapture"_s)->setChecked(true);
        dialog.findChild<QSpinBox *>(u"sePageTimeout"_s)->setValue(20);
        auto *region = dialog.findChild<QLineEdit *>(u"edPhoneRegion"_s);
        region->setText(u"QQ"_s);
        EXPECT_FALSE(dialog.acceptable());
        region->setText(u"gb"_s);
        EXPECT_TRUE(dialog.acceptable());
        return true;
    };
    action(first, u"Preferences1"_s)->trigger();
    EXPECT_TRUE(first.messages.empty());

    TestWindow &second = start();
    EXPECT_EQ(second.settings().preferences(), (Preferences{true, u"GB"_s, 20}));
    const RunOptions options = second.runOptions();
    EXPECT_EQ(options.captionMs, 0);
    EXPECT_EQ(options.settleMs, 0);
    EXPECT_EQ(options.pagePauseMs, RunOptions().pagePauseMs); // the pause after a page turn stays
    EXPECT_EQ(options.pageTimeoutMs, 20'000);

    // Cancelled, or confirmed with an unknown region: nothing changes.
    for (const bool confirm : {false, true}) {
        second.answerPreferences = [confirm](PreferencesDialog &dialog) {
            dialog.findChild<QLineEdit *>(u"edPhoneRegion"_s)->setText(u"ZZ"_s);
            return confirm;
        };
        action(second, u"Preferences1"_s)->trigger();
        EXPECT_EQ(second.settings().preferences().phoneRegion, u"GB"_s);
    }
}

// Each control of the Preferences dialog has its access key: its label shows
// the key marked, not an ampersand, and Alt with it reaches the control.
TEST(PreferencesDialog, AccessKeysReachTheirControls)
{
    PreferencesDialog dialog(Preferences{});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const struct
    {
        Qt::Key key;
        const char16_t *control;
    } keys[] = {{Qt::Key_P, u"edPhoneRegion"}, {Qt::Key_T, u"sePageTimeout"}, {Qt::Key_Q, u"chkQuickCapture"}};
    for (const auto &k : keys) {
        auto *control = dialog.findChild<QWidget *>(QString::fromUtf16(k.control));
        ASSERT_NE(control, nullptr);
        dialog.findChild<QDialogButtonBox *>()->setFocus();
        QTest::keyClick(&dialog, k.key, Qt::AltModifier);
        EXPECT_TRUE(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
            << control->objectName().toStdString();
    }
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text().contains(u'&')) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
    }
}

// A quick capture with a phone region turns all three pages of the example
// site and writes its phone numbers in E.164; without them the numbers stay as
// the pages print them.
TEST_F(WindowTest, QuickCaptureWithPhoneRegion)
{
    const QString tmpl = exampleTemplateStartingAtPage1();
    const struct
    {
        Preferences preferences;
        QString blueCafePhone;
    } cases[] = {
        {{true, u"US"_s, 60}, u"+15551234567"_s},
        {{true, QString(), 60}, u"+1 555 123 4567"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preferences.phoneRegion.toStdString());
        WindowSettings(settingsFile()).setPreferences(c.preferences);
        TestWindow &w = start(tmpl);
        child<QToolButton>(u"btnNewCapture"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
        EXPECT_TRUE(w.messages.empty());
        const RunResult result = w.capture().current()->result();
        EXPECT_EQ(result.end, RunEnd::NoNextPage);
        EXPECT_EQ(result.pages, 3);
        EXPECT_EQ(w.rows().rowCount(), 11);
        EXPECT_EQ(w.capture().current()->options().captionMs, 0);
        QString phone;
        for (int i = 0; i < w.rows().rowCount(); ++i) {
            if (w.rows().rowText(i) == u"Blue Cafe"_s)
                phone = w.rows().subTexts(i).value(2);
        }
        EXPECT_EQ(phone, c.blueCafePhone);
    }
}

// While a capture holds for its title captions, the status bar's first panel
// offers the Quick capture preference (a link to the Preferences dialog); a
// quick capture, and the window between captures, show nothing there.
TEST_F(WindowTest, SlowCaptureOffersQuickCapture)
{
    const QString page = writeFile(u"p1.html"_s, "<html><body><h3 class=name>Alpha</h3></body></html>");
    const QString tmpl = writeTemplate(u"one.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n[WebSource]\nURL="_s
                                                         + QUrl::fromLocalFile(page).toString() + u"\n"_s);
    for (const bool quick : {false, true}) {
        SCOPED_TRACE(quick);
        WindowSettings(settingsFile()).setPreferences({quick, QString(), 60});
        TestWindow &w = start(tmpl);
        QLabel *panel = w.statusPanel(0);
        EXPECT_TRUE(panel->text().isEmpty());
        int asked = 0;
        w.answerPreferences = [&asked](PreferencesDialog &) {
            ++asked;
            return false;
        };

        child<QToolButton>(u"btnNewCapture"_s)->click();
        ASSERT_TRUE(w.capture().isRunning() || quick);
        // Once the run is on its first page.
        if (!quick) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel->text().contains(u"Quick capture"_s); }, LoadTimeoutMs));
        }
        EXPECT_EQ(panel->text().contains(u"Quick capture"_s), !quick) << qPrintable(panel->text());
        EXPECT_EQ(panel->toolTip().contains(u"File \u203a Preferences"_s), !quick) << qPrintable(panel->toolTip());
        if (!quick) {
            Q_EMIT panel->linkActivated(u"preferences"_s);
            EXPECT_EQ(asked, 1);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
        EXPECT_EQ(w.rows().rowCount(), 1);
        EXPECT_TRUE(panel->text().isEmpty());
    }
}

// A capture that cannot start (no template) offers no Quick capture beside its message.
TEST_F(WindowTest, CaptureWithoutATemplateOffersNoQuickCapture)
{
    WindowSettings(settingsFile()).setPreferences({false, QString(), 60});
    TestWindow &w = start();
    child<QToolButton>(u"btnNewCapture"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.messages.empty() && !w.capture().isRunning(); }, LoadTimeoutMs));
    EXPECT_EQ(w.messages.front().text, u"Open a QXT extraction template first!"_s);
    EXPECT_FALSE(w.messages.front().status.contains(u"Quick capture"_s)) << qPrintable(w.messages.front().status);
}

// A page that does not complete within the preferred timeout ends the wait
// of a capture (here: for the page it turned to) and the window's own wait
// (at start-up) alike: the window says so, and the browser stops loading the page,
// so that Capture is back. The slow page never answers: only a stop ends its
// load.
TEST_F(WindowTest, PageTimeoutIsThePreference)
{
    TestServer server;
    server.addPage(u"/first.html"_s,
                   u"<html><body><h3 class=name>First</h3><a href=slow.html>Next</a></body></html>"_s);
    server.addPage(u"/slow.html"_s, u"<html><body><h3 class=name>Slow</h3></body></html>"_s, 3600 * 1000);
    WindowSettings(settingsFile()).setPreferences({true, QString(), 1});
    TestWindow &w = start(writeTemplate(
        u"one.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n[NextPage]\nPattern=Next\nType=nextpagebytext\n"_s));
    auto *capture = child<QToolButton>(u"btnNewCapture"_s);
    const struct
    {
        const char *wait;
        std::function<void()> waitForPage;
    } cases[] = {
        {"a capture's",
         [&] {
             w.engine().navigate(server.url(u"/first.html"_s));
             waitForPage();
             capture->click();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
             EXPECT_EQ(w.capture().current()->result().end, RunEnd::Timeout);
             EXPECT_EQ(w.rows().rowCount(), 1);
         }},
        {"the window's",
         [&] {
             w.engine().navigate(server.url(u"/slow.html"_s));
             // No capture while the page downloads.
             ASSERT_TRUE(QTest::qWaitFor([&] { return !capture->isEnabled(); }, LoadTimeoutMs));
             bool waited = false;
             w.waitForPageLoad(u"The page is loading."_s, [&] { waited = true; });
             ASSERT_TRUE(QTest::qWaitFor([&] { return waited; }, LoadTimeoutMs));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wait);
        w.messages.clear();
        c.waitForPage();
        // It names the page waited for, not the page still shown until that one answers.
        EXPECT_EQ(w.messageTexts(), QStringList({PageTimeoutMessage(server.url(u"/slow.html"_s), 1000)}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.engine().readyState() == HtmlEngine::Complete; }, LoadTimeoutMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return capture->isEnabled(); }, LoadTimeoutMs));
        EXPECT_FALSE(w.progressShown());
    }
}

class SaveTest : public WindowTest
{
protected:
    TestWindow &startWithRows()
    {
        TestWindow &w = start(writeTemplate(u"shops.qxt"_s, u"[Fields]\nFieldCount=2\n0=Name\n1=Street\n"_s));
        for (const char16_t *name : {u"Acme", u"Blue Cafe", u"Corner Books"})
            w.rows().appendRow(QString::fromUtf16(name), {u"1 Main St"_s});
        return w;
    }
    // Saves through `entry` into `name` in the program folder, the dialog's type
    // chosen as a user chooses it.
    void saveAs(TestWindow &w, const QString &entry, int type, const QString &name)
    {
        w.answerDialog = [this, type, name](QFileDialog &dialog) {
            const QString filter = dialog.nameFilters().value(type - 1);
            dialog.selectNameFilter(filter);
            Q_EMIT dialog.filterSelected(filter);
            dialog.selectFile(folder() + name);
            return true;
        };
        action(w, entry)->trigger();
    }
    static QByteArray run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
};

// Each type of the save dialog writes its own format, read back here by an
// independent reader; a name with its own extension keeps the format it names.
TEST_F(SaveTest, EachTypeWritesItsFormat)
{
    TestWindow &w = startWithRows();
    w.rows().setChecked(0, true);

    saveAs(w, u"btnSave"_s, ResultsTab::XlsxType, u"rows"_s);
    QFile xlsx(folder() + u"rows.xlsx"_s);
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    EXPECT_EQ(xlsx.read(4), QByteArray("PK\x03\x04"));

    saveAs(w, u"btnSave"_s, ResultsTab::JsonlType, u"rows"_s);
    QFile jsonl(folder() + u"rows.jsonl"_s);
    ASSERT_TRUE(jsonl.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = jsonl.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4); // three objects, each ending in "\n"
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value(u"Name"_s).toString(), u"Blue Cafe"_s);

    // A database keeps what it had; a save says what was new. Saving into
    // one that exists asks whether to add to it, never whether to replace it.
    auto *dialog = child<QFileDialog>(u"SD"_s);
    saveAs(w, u"btnSave"_s, ResultsTab::SqliteType, u"rows"_s);
    EXPECT_TRUE(w.questions.isEmpty());
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    w.rows().appendRow(u"Dental Care"_s, {u"2 Main St"_s});
    const QString database = folder() + u"rows.sqlite"_s;
    const struct
    {
        QMessageBox::StandardButton answer;
        QByteArray count;
    } adds[] = {{QMessageBox::No, "3\n"}, {QMessageBox::Yes, "4\n"}};
    for (const auto &add : adds) {
        w.questions.clear();
        w.questionAnswer = add.answer;
        saveAs(w, u"btnSave"_s, ResultsTab::SqliteType, u"rows"_s);
        EXPECT_EQ(w.questions, QStringList({ResultsTab::addToDatabaseQuestion(database)}));
        EXPECT_EQ(run(u"sqlite3"_s, {database, u"SELECT count(*) FROM shops"_s}), add.count);
    }
    EXPECT_EQ(w.messageTexts(), QStringList({u"3 new rows in table shops, 0 already present."_s,
                                             u"1 new row in table shops, 3 already present."_s}));
    // Any other type replaces a file, and the save asks about that; a
    // database's name typed under another type is added to, with the one
    // question that says so.
    const struct
    {
        int type;
        QString typed;
        QString question;
    } others[] = {
        {ResultsTab::CsvType, u"rows.jsonl"_s, ResultsTab::replaceFileQuestion(folder() + u"rows.jsonl"_s)},
        {ResultsTab::CsvType, u"rows.sqlite"_s, ResultsTab::addToDatabaseQuestion(database)},
    };
    for (const auto &other : others) {
        SCOPED_TRACE(other.typed.toStdString());
        w.questions.clear();
        w.questionAnswer = QMessageBox::No;
        saveAs(w, u"btnSave"_s, other.type, other.typed);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(w.questions, QStringList{other.question});
    }
    EXPECT_EQ(run(u"sqlite3"_s, {database, u"SELECT count(*) FROM shops"_s}), "4\n");

    // The extension typed decides over the type chosen.
    w.messages.clear();
    saveAs(w, u"btnSave"_s, ResultsTab::JsonlType, u"typed.csv"_s);
    QFile csv(folder() + u"typed.csv"_s);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), CsvContent(w.rows()));
    EXPECT_TRUE(w.messages.empty());
}

// While the database type is chosen the dialog does not ask before a file is
// replaced; a name with another format's extension, which does replace its
// file, is asked about all the same.
TEST_F(SaveTest, ReplacingAFileIsAskedAboutUnderTheDatabaseType)
{
    TestWindow &w = startWithRows();
    w.rows().setChecked(0, true);
    const QString file = folder() + u"kept.csv"_s;
    const struct
    {
        QMessageBox::StandardButton answer;
        bool replaced;
    } cases[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.replaced ? "replaced" : "kept");
        writeFile(u"kept.csv"_s, "rows saved earlier\r\n");
        w.questions.clear();
        w.questionAnswer = c.answer;
        saveAs(w, u"btnSave"_s, ResultsTab::SqliteType, u"kept.csv"_s);
        EXPECT_EQ(w.questions, QStringList{ResultsTab::replaceFileQuestion(file)});
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), c.replaced ? CsvContent(w.rows()) : QByteArray("rows saved earlier\r\n"));
    }
    // A name no file has yet is not asked about.
    w.questions.clear();
    saveAs(w, u"btnSave"_s, ResultsTab::SqliteType, u"new.csv"_s);
    EXPECT_TRUE(w.questions.isEmpty());
    EXPECT_TRUE(QFile::exists(folder() + u"new.csv"_s));
}

// Save checked rows writes only those, in grid order; the others stay
// unsaved, so closing still asks.
TEST_F(SaveTest, SaveCheckedRowsWritesOnlyThose)
{
    TestWindow &w = startWithRows();
    action(w, u"btnSaveChecked"_s)->trigger();
    EXPECT_EQ(w.messageTexts(), QStringList({u"No selection checked in grid!"_s}));

    w.rows().setChecked(0, true);
    w.rows().setChecked(2, true);
    saveAs(w, u"btnSaveChecked"_s, ResultsTab::CsvType, u"checked"_s);
    QFile saved(folder() + u"checked.csv"_s);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), CsvContent(*w.rows().checkedRows()));
    EXPECT_EQ(CsvContent(*w.rows().checkedRows()).count("\r\n"), 2);
    EXPECT_EQ(w.rows().rowCount(), 3);

    w.show();
    w.unsavedAnswer = QMessageBox::Discard;
    w.close();
    EXPECT_EQ(w.unsavedAsked, 1);
}

// A template opened in the window may open a local file only inside its own
// folder; the user's own address box opens any.
TEST_F(WindowTest, TemplateStartFileMustBeInItsFolder)
{
    QDir().mkpath(folder() + u"mine"_s);
    QDir().mkpath(folder() + u"other"_s);
    const QString own = writeFile(u"mine/start.html"_s, "<html><body>own</body></html>");
    const QString foreign = writeFile(u"other/secret.html"_s, "<html><body>secret</body></html>");
    const struct
    {
        QString page;
        bool opened;
    } cases[] = {{own, true}, {foreign, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        const QString url = QUrl::fromLocalFile(c.page).toString();
        TestWindow &w = start(
            writeTemplate(u"mine/t.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n[WebSource]\nURL="_s + url + u"\n"_s));
        EXPECT_EQ(w.engine().url() == QUrl::fromLocalFile(c.page), c.opened);
        EXPECT_EQ(w.messageTexts(), c.opened ? QStringList() : QStringList({RefusedTemplateFileMessage(url)}));
    }

    // The address box is the user's own.
    child<QToolButton>(u"btnHideURLBar"_s)->click();
    child<QLineEdit>(u"edURL"_s)->setText(QUrl::fromLocalFile(foreign).toString());
    child<QToolButton>(u"btnGo"_s)->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_window->engine().url() == QUrl::fromLocalFile(foreign); }, LoadTimeoutMs));
    waitForPage();
}

} // namespace
} // namespace harvexa::test
