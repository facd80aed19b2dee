// The window's session journal: a window that is killed, or crashes, leaves
// its grid behind, and the next start gives it back exactly as it was (the
// rows, their ticks, none of the rows deleted) once the user says so, with a
// question that counts and names what comes back.

#include "windowfixture.h"

#include "app/capturecontroller.h"
#include "app/resultstab.h"
#include "app/templatedocument.h"
#include "app/windowsession.h"
#include "results/resultrows.h"
#include "session/sessionjournal.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

// A row as the grid shows it: its cells and its tick.
struct GridRow
{
    QList<QStringList> cells;
    bool ticked = false;
    friend bool operator==(const GridRow &, const GridRow &) = default;
};

void PrintTo(const GridRow &row, std::ostream *out)
{
    QStringList cells;
    for (const QStringList &cell : row.cells)
        cells << cell.join(u'|');
    *out << (row.ticked ? "[x] " : "[ ] ") << cells.join(u", "_s).toStdString();
}

class SessionTest : public WindowTest
{
protected:
    void SetUp() override
    {
        m_example = exampleTemplateStartingAtPage1();
        m_oneField = writeTemplate(u"names.qxt"_s, u"[Fields]\nFieldCount=1\n0=H3name\n"_s);
    }

    // One page, as the user captures it with AutoMode off.
    void capture(TestWindow &w)
    {
        child<QAbstractButton>(u"SliderOnOff"_s)->setChecked(false);
        child<QToolButton>(u"btnNewCapture"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.capture().isRunning(); }, 60000));
        ASSERT_TRUE(w.messages.empty()) << qPrintable(w.messageTexts().join(u'\n'));
    }
    void tick(TestWindow &w, const QString &rowText)
    {
        for (int i = 0; i < w.rows().rowCount(); ++i) {
            if (w.rows().rowText(i) == rowText) {
                // As a click on its check box does.
                w.rows().setData(w.rows().index(i, 0), Qt::Checked, Qt::CheckStateRole);
                return;
            }
        }
        ADD_FAILURE() << "no row " << rowText.toStdString();
    }
    void open(TestWindow &w, const QString &path)
    {
        w.answerDialog = [path](QFileDialog &dialog) {
            dialog.selectFile(path);
            return true;
        };
        action(w, u"OpenaHarvexoQXT1"_s)->trigger();
        ASSERT_EQ(w.templateState().FileName, path);
    }
    void go(TestWindow &w, const QString &page)
    {
        w.engine().navigate(QUrl::fromLocalFile(folder() + u"site/"_s + page));
        waitForPage();
    }
    static QList<GridRow> grid(TestWindow &w)
    {
        QList<GridRow> rows;
        for (int i = 0; i < w.rows().rowCount(); ++i)
            rows.append({w.rows().cells(i), w.rows().isChecked(i)});
        return rows;
    }
    // Starts the window again without closing the one before, as a kill or a
    // crash leaves it, and says yes to the restore.
    TestWindow &restart()
    {
        m_restoreAnswer = true;
        return start();
    }

    QString m_example;
    QString m_oneField;
};

// The rows ticked and deleted, the ticks of the rows left, the templates that
// captured them: all as they were when the window was killed.
TEST_F(SessionTest, AKilledWindowsGridComesBackAsItWas)
{
    const auto question
        = [](const QString &rest) { return u"Harvexa did not close properly last time. Restore the "_s + rest; };
    const struct
    {
        const char *name;
        std::function<void(TestWindow &)> work;
        QString question; // %1: the example template, %2: the one-field template
    } cases[] = {
        {"a row ticked and deleted",
         [this](TestWindow &w) {
             capture(w);
             tick(w, u"Corner Books"_s);
             action(w, u"DeleteSelection1"_s)->trigger();
         },
         question(u"3 rows it had captured with %1, and open %1 again?"_s)},
        {"ticks by click, Select All and Inverse Selection",
         [this](TestWindow &w) {
             capture(w);
             tick(w, u"Corner Books"_s);
             action(w, u"InverseSelection1"_s)->trigger();
             tick(w, u"Corner Books"_s);
             action(w, u"SelectAll1"_s)->trigger();
             action(w, u"DeselectAll1"_s)->trigger();
             tick(w, u"Blue Cafe"_s);
             tick(w, u"Corner Books"_s);
         },
         question(u"4 rows it had captured with %1 (2 of them ticked), and open %1 again?"_s)},
        {"a deletion taken back",
         [this](TestWindow &w) {
             capture(w);
             tick(w, u"Blue Cafe"_s);
             action(w, u"DeleteSelection1"_s)->trigger();
             w.results().undoDelete();
         },
         question(u"4 rows it had captured with %1 (1 of them ticked), and open %1 again?"_s)},
        {"two templates, rows of both deleted",
         [this](TestWindow &w) {
             capture(w);
             open(w, m_oneField);
             go(w, u"page2.html"_s);
             capture(w);
             go(w, u"page3.html"_s);
             capture(w);
             tick(w, u"Blue Cafe"_s);
             tick(w, w.rows().rowText(w.rows().rowCount() - 1));
             action(w, u"DeleteSelection1"_s)->trigger();
             tick(w, u"Corner Books"_s);
         },
         question(u"9 rows it had captured with %1 and %2 (1 of them ticked), and open %2 again?"_s)},
        {"the template opened after the last capture",
         [this](TestWindow &w) {
             capture(w);
             open(w, m_oneField);
         },
         question(u"4 rows it had captured with %1, and open %2 again?"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_restoreAnswer = false;
        TestWindow &first = start(m_example);
        c.work(first);
        const QList<GridRow> before = grid(first);
        const QString open = first.templateState().FileName;
        ASSERT_FALSE(before.isEmpty());

        TestWindow &second = restart();
        EXPECT_EQ(second.restoreAsked, QList<int>{int(before.size())});
        EXPECT_EQ(second.restoreQuestions, QStringList{c.question.arg(m_example, m_oneField)});
        EXPECT_EQ(grid(second), before);
        EXPECT_EQ(second.templateState().FileName, open);
        EXPECT_EQ(second.statusPanel(1)->text(), ResultRows::entriesText(int(before.size())));

        // The restored grid is journaled again, and what is done to it after.
        tick(second, second.rows().rowText(0));
        action(second, u"DeleteSelection1"_s)->trigger();
        const QList<GridRow> after = grid(second);
        TestWindow &third = restart();
        EXPECT_EQ(grid(third), after);
        third.close();
        EXPECT_EQ(start().restoreAsked, QList<int>{}); // closed: nothing left to restore
    }
}

// A kill while the journal's last line was being written leaves that line cut
// short: the rest comes back; a journal that is damaged before its end, or is
// no journal, is not offered and is gone.
TEST_F(SessionTest, AJournalCutShortOrDamaged)
{
    const QString journal = folder() + u"session.journal"_s;
    const struct
    {
        const char *name;
        QByteArray tail; // what the killed window left after its last whole line
        int offered; // 0: no question
    } cases[] = {
        {"cut short", R"({"remove":[[["Blue Ca)", 4},
        {"damaged", "{\"remove\":[[[\"Blue Cafe\"]]]\n][\n{\"all\":\"on\"}\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_restoreAnswer = false;
        TestWindow &first = start(m_example);
        capture(first);
        const QList<GridRow> before = grid(first);
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(c.tail);
        file.close();

        TestWindow &second = restart();
        EXPECT_EQ(second.restoreAsked, c.offered ? QList<int>{c.offered} : QList<int>{});
        EXPECT_EQ(grid(second), c.offered ? before : QList<GridRow>{});
        if (!c.offered) {
            EXPECT_FALSE(QFile::exists(journal));
        }
        second.close();
    }
    // Not a session's journal at all.
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"journal\":2,\"template\":\"\",\"start\":\"\"}\n");
    file.close();
    EXPECT_EQ(restart().restoreAsked, QList<int>{});
    EXPECT_FALSE(QFile::exists(journal));
}

// Windows running side by side: each keeps its own journal, and a start
// offers back only a journal no running window holds.
TEST_F(SessionTest, TwoWindowsJournalsInOneFolder)
{
    // A window as far as its journal goes: its rows, its template, its session.
    struct Window
    {
        ResultRows rows{QLocale()};
        TemplateDocument document;
        std::unique_ptr<WindowSession> session;
        QList<int> asked;
    };
    const QString base = folder() + u"session.journal"_s;
    const auto run = [&](Window &w, const QStringList &names) {
        w.session = std::make_unique<WindowSession>(w.rows, w.document, base);
        w.session->restore(
            [&w](int rows, const QString &) {
            w.asked << rows;
            return false;
            },
            [](const QString &) {});
        for (const QString &name : names)
            w.rows.appendRow(name, {name});
        const QString path = w.session->path();
        if (!names.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() > 0; }, 5000));
        }
    };
    const struct
    {
        const char *name;
        bool firstKilled; // the first window is gone, its journal left
        QString secondJournal; // the journal the second window keeps
        QList<int> secondAsked;
    } cases[] = {
        {"the first runs", false, u"session-2.journal"_s, {}},
        {"the first was killed", true, u"session.journal"_s, {2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window first;
        run(first, {u"Acme"_s, u"Blue Cafe"_s});
        ASSERT_EQ(first.session->path(), base);
        if (c.firstKilled)
            first.session.reset(); // as a kill leaves it: the journal stays, its lock goes

        Window second;
        run(second, {u"Corner Shop"_s});
        EXPECT_EQ(second.session->path(), folder() + c.secondJournal);
        EXPECT_EQ(second.asked, c.secondAsked);
        if (!c.firstKilled) {
            // The running window's rows are its own still.
            const std::optional<SessionContents> left = SessionJournal::read(base);
            ASSERT_TRUE(left);
            EXPECT_EQ(left->rows.size(), 2);

            // A third start, while both run, offers neither.
            Window third;
            run(third, {});
            EXPECT_EQ(third.session->path(), folder() + u"session-3.journal"_s);
            EXPECT_EQ(third.asked, QList<int>{});
            third.session->remove();
        }
        second.session->remove();
        if (first.session)
            first.session->remove();
    }
}

} // namespace
} // namespace harvexa::test
