// What a desktop user expects of the main window: the menus' access keys, a
// menu bar that docks again after floating, and a name for every control that
// a screen reader announces.

#include "windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

TEST_F(WindowTest, MenuAccessKeys)
{
    TestWindow &w = start();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const struct
    {
        QKeyCombination keys;
        const char16_t *menu;
    } cases[] = {
        {Qt::ALT | Qt::Key_F, u"File1"},
        {Qt::ALT | Qt::Key_H, u"Help1"},
        {QKeyCombination(Qt::Key_F10), u"File1"},
    };
    for (const auto &c : cases) {
        auto *menu = child<QMenu>(QString::fromUtf16(c.menu));
        SCOPED_TRACE(QKeySequence(c.keys).toString().toStdString());
        child<QWidget>(u"PgC"_s)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c.keys.key(), c.keys.keyboardModifiers());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
        // Its first entry that can be chosen is current (Help's first needs a template).
        const QList<QAction *> entries = menu->actions();
        EXPECT_EQ(menu->activeAction(), *std::find_if(entries.begin(), entries.end(), [](const QAction *entry) {
                      return entry->isEnabled() && !entry->isSeparator();
                  }));
        QTest::keyClick(menu, Qt::Key_Escape);
        menu->hide();
    }
    // The captions keep their text: no marks in them.
    EXPECT_EQ(child<QMenu>(u"File1"_s)->title(), u"File"_s);
    EXPECT_EQ(child<QMenu>(u"Help1"_s)->title(), u"Help"_s);

    // In an open menu, an entry's letter chooses it.
    int preferencesShown = 0;
    w.answerPreferences = [&preferencesShown](PreferencesDialog &) {
        ++preferencesShown;
        return false;
    };
    auto *file = child<QMenu>(u"File1"_s);
    child<QWidget>(u"PgC"_s)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }, 2000));
    QTest::keyClick(file, Qt::Key_P);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preferencesShown == 1; }, 2000));
}

// Dragged off by its handle, the menu bar floats and shows "Close", which
// docks it at the top again.
TEST_F(WindowTest, FloatingMenuBarDocksAgain)
{
    TestWindow &w = start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *bar = child<QToolBar>(u"AdvToolBar1"_s);
    auto *close = child<QToolButton>(u"btnDockMenu"_s);
    EXPECT_FALSE(close->isVisible());

    const QPoint handle(bar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, bar) / 2, bar->height() / 2);
    const QPoint away = handle + QPoint(100, 250);
    const auto send = [bar](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, bar->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, handle + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, away, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->isFloating());
    EXPECT_TRUE(close->isVisible());
    EXPECT_EQ(close->text(), u"Close"_s);

    close->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isFloating());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(w.toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_FALSE(close->isVisible());
}

bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::MenuItem:
    case QAccessible::MenuBar:
    case QAccessible::Link:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

// Walks the accessible tree; a view's cells are its data and the web page is
// the page's own, so neither is entered.
void collectUnnamed(QAccessibleInterface *node, QStringList &unnamed, int depth = 0)
{
    ASSERT_LT(depth, 40);
    const QAccessible::Role role = node->role();
    if (isInteractive(role) && node->text(QAccessible::Name).trimmed().isEmpty()) {
        const QObject *object = node->object();
        unnamed << u"%1 (%2, role %3)"_s.arg(
            object ? object->objectName() : QString(),
            object ? QString::fromLatin1(object->metaObject()->className()) : QString(), QString::number(role));
    }
    if (role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::List
        || qobject_cast<QWebEngineView *>(node->object()))
        return;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface *child = node->child(i))
            collectUnnamed(child, unnamed, depth + 1);
    }
}

TEST_F(WindowTest, EveryControlHasAnAccessibleName)
{
    TestWindow &w = start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    child<QToolButton>(u"btnHideURLBar"_s)->click(); // the URL bar too
    QStringList unnamed;
    for (const int tab : {0, 1, 2}) {
        child<QTabWidget>(u"PgC"_s)->setCurrentIndex(tab);
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&w);
        ASSERT_NE(root, nullptr);
        collectUnnamed(root, unnamed);
    }
    EXPECT_TRUE(unnamed.isEmpty()) << qPrintable(unnamed.join(u'\n'));
}

} // namespace
} // namespace harvexa::test
