#pragma once
// What a room of the main window (a tab, the menus) asks of the window it sits
// in: the error handler every command runs under, the hooks that show a
// message box, ask a question, run a file dialog modally or hand an address
// to the system, and what the window remembers between runs.
// The window answers them, and a test answers them in its place, so no room
// opens a modal loop of its own.

#include "app/appinfo.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include <functional>

class QFileDialog;

namespace harvexa {

class WindowSettings;

// What openExternalOrSay shows when the system has nothing to open url with.
QString CannotOpenMessage(const QUrl &url);

class RoomHost
{
public:
    virtual ~RoomHost() = default;
    // Runs a command; an exception that leaves it becomes a message, and the
    // program goes on.
    virtual void guarded(const std::function<void()> &command) = 0;
    virtual void messageBox(QMessageBox::Icon icon, const QString &title, const QString &text) = 0;
    // The About box: `text` with the smaller `details` under it.
    virtual void aboutBox(const QString &text, const QString &details) = 0;
    // True when the user accepted the dialog.
    virtual bool execDialog(QFileDialog &dialog) = 0;
    // False when the system has nothing to show it with.
    virtual bool openExternal(const QUrl &url) = 0;
    virtual WindowSettings &settings() = 0;
    // Asks the user `text` with the given buttons; the button chosen.
    virtual QMessageBox::StandardButton askQuestion(const QString &text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
        = 0;

    // The program's plain message: no icon, the product name as title.
    void showMessage(const QString &text) { messageBox(QMessageBox::NoIcon, ProductName, text); }
    // Hands url to the system and, when nothing there can show it (no
    // browser, no mail program), says so; true when it was handed over.
    bool openExternalOrSay(const QUrl &url);

    // A slot that runs `owner`'s handler under guarded().
    template <typename Owner>
    auto command(Owner *owner, void (Owner::*handler)())
    {
        return [this, owner, handler] { guarded([owner, handler] { (owner->*handler)(); }); };
    }

    // A menu entry with its objectName and caption, running `owner`'s handler under guarded().
    template <typename Owner>
    QAction *addCommand(QMenu *menu, const QString &name, const QString &caption, Owner *owner,
                        void (Owner::*handler)())
    {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, owner, command(owner, handler));
        return action;
    }
};

} // namespace harvexa
