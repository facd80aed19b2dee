// No key of the main window means two things at once. Qt does nothing for a
// key that two shortcuts claim where both apply ("Ambiguous shortcut
// overload"), so a command that shows its key in a menu would silently not
// run. The walk follows Qt's own rules of where a shortcut applies (its
// context, the widgets it is attached to, whether they are shown and
// enabled), from every place the keyboard focus can be, on every tab.
//
// The keys a standard key stands for depend on the platform's keyboard
// scheme: offscreen they are the Windows ones, on X11 more (Delete is also
// Ctrl+D there). Run under X11 (xvfb-run with QT_QPA_PLATFORM=xcb) the walk
// checks those too.

#include "windowfixture.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace harvexa::test {
namespace {

using namespace Qt::StringLiterals;

// One claim on keys: a QAction, a QShortcut or a control's access key.
struct Binding
{
    QString name;
    QList<QKeySequence> keys;
    Qt::ShortcutContext context;
    QList<const QWidget *> widgets; // where it applies from (an action: the widgets it is added to)
    bool enabled = true;
};

QString describe(const QObject *object)
{
    return u"%1 %2"_s.arg(QString::fromLatin1(object->metaObject()->className()), object->objectName());
}

// As Qt decides whether a shortcut of `widget` applies while `focus` has the
// keyboard focus in the active window.
bool appliesFrom(const QWidget *widget, Qt::ShortcutContext context, const QWidget *focus)
{
    if (!widget->isVisible() || !widget->isEnabled())
        return false;
    switch (context) {
    case Qt::ApplicationShortcut:
        return true;
    case Qt::WidgetShortcut:
        return widget == focus;
    case Qt::WidgetWithChildrenShortcut: {
        const QWidget *w = focus;
        while (w && w != widget
               && (w->windowType() == Qt::Widget || w->windowType() == Qt::Popup || w->windowType() == Qt::SubWindow))
            w = w->parentWidget();
        return w == widget;
    }
    case Qt::WindowShortcut:
        return focus && widget->window() == focus->window();
    }
    return false;
}

// An action applies through the widgets it was added to; through a menu, where
// the menu's own entry applies.
bool actionAppliesFrom(const QAction *action, Qt::ShortcutContext context, const QWidget *focus, int depth = 0)
{
    if (depth > 8)
        return false;
    for (const QObject *object : action->associatedObjects()) {
        if (const auto *menu = qobject_cast<const QMenu *>(object)) {
            if (actionAppliesFrom(menu->menuAction(), context, focus, depth + 1))
                return true;
        } else if (const auto *widget = qobject_cast<const QWidget *>(object)) {
            if (appliesFrom(widget, context, focus))
                return true;
        }
    }
    return false;
}

struct Claim
{
    QString name;
    std::function<bool(const QWidget *focus)> applies;
};

// Every claim on keys in the window, key by key.
QMultiHash<QKeySequence, Claim> claims(QWidget &window)
{
    QMultiHash<QKeySequence, Claim> all;
    const auto add = [&all](const QKeySequence &keys, Claim claim) {
        if (!keys.isEmpty())
            all.insert(keys, std::move(claim));
    };
    QSet<const QAction *> actions;
    for (const QAction *action : window.findChildren<QAction *>())
        actions.insert(action);
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        for (const QAction *action : widget->actions())
            actions.insert(action);
    }
    for (const QAction *action : std::as_const(actions)) {
        for (const QKeySequence &keys : action->shortcuts()) {
            add(keys, {u"action "_s + action->objectName() + u" \""_s + action->text() + u'"',
                       [action](const QWidget *focus) {
                return action->isEnabled() && actionAppliesFrom(action, action->shortcutContext(), focus);
                       }});
        }
    }
    for (const QShortcut *shortcut : window.findChildren<QShortcut *>()) {
        for (const QKeySequence &keys : shortcut->keys()) {
            add(keys, {u"shortcut of "_s + describe(shortcut->parent()), [shortcut](const QWidget *focus) {
                           const auto *owner = qobject_cast<const QWidget *>(shortcut->parent());
                           return shortcut->isEnabled() && owner && appliesFrom(owner, shortcut->context(), focus);
                       }});
        }
    }
    // Access keys: the underlined letter of a button, of a label's buddy, of a
    // tab, of a group or of a menu-bar title applies in its whole window.
    const auto accessKey = [&add](const QWidget *widget, const QString &text) {
        add(QKeySequence::mnemonic(text),
            {u"access key of "_s + describe(widget) + u" \""_s + text + u'"',
             [widget](const QWidget *focus) { return appliesFrom(widget, Qt::WindowShortcut, focus); }});
    };
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>())
        accessKey(button, button->text());
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->buddy())
            accessKey(label, label->text());
    }
    for (const QGroupBox *group : window.findChildren<QGroupBox *>())
        accessKey(group, group->title());
    for (const QTabBar *tabs : window.findChildren<QTabBar *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            accessKey(tabs, tabs->tabText(i));
    }
    for (const QMenuBar *bar : window.findChildren<QMenuBar *>()) {
        for (const QAction *title : bar->actions())
            accessKey(bar, title->text());
    }
    return all;
}

// Where the keyboard focus can be: every control shown and enabled that takes
// the focus, and none.
QList<const QWidget *> focusPlaces(QWidget &window)
{
    QList<const QWidget *> places{nullptr};
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        if (widget->window() == &window && widget->isVisible() && widget->isEnabled()
            && widget->focusPolicy() != Qt::NoFocus)
            places.append(widget);
    }
    return places;
}

// Every key of the window applies once from wherever the focus is, on every
// tab, with the URL bar shown and hidden.
TEST_F(WindowTest, NoKeyIsBoundTwiceWhereBothApply)
{
    TestWindow &w = start();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *tabs = child<QTabWidget>(u"PgC"_s);
    QStringList clashes;
    for (const bool urlBar : {false, true}) {
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            if (urlBar != child<QWidget>(u"pnAddress"_s)->isVisible())
                child<QToolButton>(u"btnHideURLBar"_s)->click();
            const QMultiHash<QKeySequence, Claim> all = claims(w);
            const QList<const QWidget *> places = focusPlaces(w);
            for (const QKeySequence &keys : all.uniqueKeys()) {
                for (const QWidget *focus : places) {
                    QStringList applying;
                    for (auto it = all.constFind(keys); it != all.cend() && it.key() == keys; ++it) {
                        if (it->applies(focus))
                            applying << it->name;
                    }
                    if (applying.size() > 1) {
                        clashes << u"%1 on tab %2%3, focus on %4: %5"_s.arg(
                            keys.toString(QKeySequence::PortableText), QString::number(tab),
                            urlBar ? u" with the URL bar"_s : QString(), focus ? describe(focus) : u"nothing"_s,
                            applying.join(u" / "_s));
                        break; // one focus place is enough to show the key
                    }
                }
            }
        }
    }
    clashes.removeDuplicates();
    EXPECT_TRUE(clashes.isEmpty()) << qPrintable(clashes.join(u'\n'));
}

} // namespace
} // namespace harvexa::test
