#pragma once
// The main window's menus, on the tool bar "QuenMenu" that docks to the top:
// File (open a template, preferences, close), Help (the report that a template no longer
// works, the manual, the web pages, About) and Feedback.
//
// The help entries are served here, on the window's hooks; opening a template,
// the preferences, closing and going to a page are the window's, asked for
// through signals.
//
// Keys: Alt+F opens File, Alt+H opens Help, F10 opens the first menu (the
// menus' titles stay as they are, without marks); in an open menu each entry
// has an access key of its own (app/accesskeys.h). Dragged off to float, the
// bar shows a "Close" button that docks it again.

#include "app/appinfo.h"

#include <QToolBar>

class QAction;
class QMenuBar;

namespace harvexa {

class RoomHost;
class TemplateDocument;

class MainMenu : public QToolBar
{
    Q_OBJECT

public:
    // `document` is the window's template, read when the Help menu opens;
    // `programFolder` holds the manual.
    MainMenu(const TemplateDocument &document, const QString &programFolder, RoomHost &host, QWidget *parent);

    // No template may be opened while a capture runs on the current one.
    void setOpenEnabled(bool enabled);
    // Where the help, web-site and feedback entries lead (built in by default).
    void setAddresses(const MenuAddresses &addresses);
    // Puts the bar back at the top of the window after it was dragged off.
    void dockAgain();

    // --- commands -----------------------------------------------------------
    void Help1Click();
    void QXTfileObsoleteClick();
    void OpenHelpFile1Click();
    void Goonlineforlatestonlinehelp1Click();
    // The web-site entries: asks for the address in the sender's hint, shown
    // in the browsing tab.
    void SiteClick(const QAction *sender);
    void LeavemessagetotheQuenTeam1Click();
    void AboutHarvexa1Click();

Q_SIGNALS:
    void openClicked();
    void preferencesClicked();
    void closeClicked();
    // The browser should go to `address`; siteRequested also shows it.
    void pageRequested(const QString &address);
    void siteRequested(const QString &address);

private:
    // Enables the entries whose address can be reached, and keeps it as their hint.
    void updateAddressEntries();

    const TemplateDocument &m_document;
    QString m_programFolder;
    RoomHost &m_host;
    QAction *m_open = nullptr;
    QAction *m_QXTfileObsolete = nullptr;
    QAction *m_onlineHelp = nullptr;
    QAction *m_website = nullptr;
    QAction *m_templates = nullptr;
    QAction *m_feedback = nullptr;
    QAction *m_dockButton = nullptr;
    MenuAddresses m_addresses = MenuAddresses::builtIn();
};

} // namespace harvexa
