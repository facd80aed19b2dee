/*
 * Builds the window's menus inside a movable, floatable toolbar and carries out their entries.
 * File opens templates, preferences and closing; Help and Feedback lead to addresses. Most
 * commands go through RoomHost, which registers them and runs them guarded. The configured
 * addresses in m_addresses are resolved with MenuAddress against the program folder. An entry is
 * enabled only when that gives a non-empty address, and the address is stored in the entry's
 * status tip. siteRequested and pageRequested hand addresses to the window instead of opening them
 * here. The report entry depends on the template document having a path, which is checked each
 * time Help opens.
 */
#include "app/mainmenu.h"

#include "app/accesskeys.h"
#include "app/appinfo.h"
#include "app/roomhost.h"
#include "app/templatedocument.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QToolButton>

namespace harvexa {

using namespace Qt::StringLiterals;

MainMenu::MainMenu(const TemplateDocument &document, const QString &programFolder, RoomHost &host, QWidget *parent)
    : QToolBar(u"QuenMenu"_s, parent)
    , m_document(document)
    , m_programFolder(programFolder)
    , m_host(host)
{
    setObjectName(u"AdvToolBar1"_s);
    setToolTip(u"Dockable to top. Drag to undock. Press \"Close\" to dock again..."_s);
    // Docking is allowed only at the top; once floated, the bar is brought back by the Close
    // button added at the end of the constructor.
    setAllowedAreas(Qt::TopToolBarArea);
    setMovable(true);
    setFloatable(true);

    auto *menuBar = new QMenuBar;
    menuBar->setObjectName(u"MainMenu1"_s);
    menuBar->setAccessibleName(u"Menus"_s);
    // A native menu bar could leave the toolbar, for example for a global menu; kept as a widget,
    // it stays inside the bar and moves with it.
    menuBar->setNativeMenuBar(false);
    addWidget(menuBar);

    QMenu *file = menuBar->addMenu(u"File"_s);
    file->setObjectName(u"File1"_s);
    m_open = file->addAction(u"Open a Harvexa (QXT file)"_s);
    m_open->setObjectName(u"OpenaHarvexoQXT1"_s);
    m_open->setShortcut(QKeySequence::Open);
    // The application context keeps the Open key working while the bar floats as its own window.
    m_open->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_open, &QAction::triggered, this, &MainMenu::openClicked);
    file->addSeparator();
    QAction *preferences = file->addAction(u"Preferences..."_s);
    preferences->setObjectName(u"Preferences1"_s);
    // On platforms that move preference entries into the application menu, this entry moves there.
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, &MainMenu::preferencesClicked);
    file->addSeparator();
    QAction *close = file->addAction(u"Close Harvexa"_s);
    close->setObjectName(u"ClosethisWindow1"_s);
    connect(close, &QAction::triggered, this, &MainMenu::closeClicked);

    QMenu *help = menuBar->addMenu(u"Help"_s);
    help->setObjectName(u"Help1"_s);
    connect(help, &QMenu::aboutToShow, this, &MainMenu::helpMenuAboutToShow);
    // The action is kept so that helpMenuAboutToShow can enable it only while the template
    // document has a path.
    m_reportProblem = m_host.addCommand(
        help, u"QXTfileObsolete"_s,
        u"If this QXT file is obsolete, just send an automated message to our technical support..."_s, this,
        &MainMenu::reportTemplateProblem);
    help->addSeparator();
    m_host.addCommand(help, u"OpenHelpFile1"_s, u"Open Help File"_s, this, &MainMenu::openHelpFile);
    m_onlineHelp = m_host.addCommand(help, u"Goonlineforlatestonlinehelp1"_s, u"Go online for the latest help pages"_s,
                                     this, &MainMenu::openOnlineHelp);
    help->addSeparator();
    // Each row names the member that receives the created action, so updateAddressEntries can
    // later enable it and fill its tips.
    const struct
    {
        QAction **entry;
        const char16_t *name;
        const char16_t *caption;
    } sites[] = {
        {&m_website, u"HarvexaWebSite1", u"Visit the Harvexa web site"},
        {&m_templates, u"TemplateSite1", u"Find and share QXT templates"},
    };
    for (const auto &site : sites) {
        QAction *action = help->addAction(QString::fromUtf16(site.caption));
        action->setObjectName(QString::fromUtf16(site.name));
        connect(action, &QAction::triggered, this,
                [this, action] { m_host.guarded([this, action] { openSite(action); }); });
        *site.entry = action;
    }
    help->addSeparator();
    m_host.addCommand(help, u"AboutHarvexa1"_s, u"About Harvexa..."_s, this, &MainMenu::showAbout);

    QMenu *feedback = menuBar->addMenu(u"Feedback"_s);
    feedback->setObjectName(u"Feedback1"_s);
    m_feedback = m_host.addCommand(feedback, u"LeavemessagetotheQuenTeam1"_s, u"Leave message to the QuenTeam"_s, this,
                                   &MainMenu::leaveMessage);
    // A file an entry leads to may have gone since the last look.
    connect(feedback, &QMenu::aboutToShow, this, &MainMenu::updateAddressEntries);
    // Sets the entries' states once, before any menu is opened.
    updateAddressEntries();
    for (const QMenu *menu : {file, help, feedback})
        GiveAccessKeys(menu->actions());

    // Access keys that leave the captions as they are.
    const std::pair<QKeyCombination, QMenu *> accessKeys[]
        = {{Qt::ALT | Qt::Key_F, file}, {Qt::ALT | Qt::Key_H, help}, {QKeyCombination(Qt::Key_F10), file}};
    for (const auto &[keys, menu] : accessKeys) {
        // Alt+F and F10 open File and Alt+H opens Help, through the active action of the bar.
        auto *shortcut = new QShortcut(QKeySequence(keys), parent);
        connect(shortcut, &QShortcut::activated, menuBar, [menuBar, menu] {
            menuBar->setActiveAction(menu->menuAction());
            // As a menu opened from the keyboard does: its first entry that can be chosen is current.
            for (QAction *entry : menu->actions()) {
                if (entry->isEnabled() && !entry->isSeparator()) {
                    menu->setActiveAction(entry);
                    break;
                }
            }
        });
    }

    // Floating, the bar offers to dock again, as its hint says.
    auto *dock = new QToolButton;
    dock->setObjectName(u"btnDockMenu"_s);
    dock->setText(u"Close"_s);
    dock->setToolTip(u"Dock the menu bar at the top of the window again"_s);
    dock->setAccessibleName(u"Dock the menu bar"_s);
    connect(dock, &QToolButton::clicked, this, &MainMenu::dockAgain);
    m_dockButton = addWidget(dock);
    // The button is hidden while docked; topLevelChanged shows it whenever the bar floats and
    // hides it again when the bar docks.
    m_dockButton->setVisible(false);
    connect(this, &QToolBar::topLevelChanged, m_dockButton, &QAction::setVisible);
    // Qt's button for entries the bar has no room for.
    if (auto *more = findChild<QToolButton *>(u"qt_toolbar_ext_button"_s))
        more->setAccessibleName(u"More menus"_s);
}

void MainMenu::dockAgain()
{
    auto *window = qobject_cast<QMainWindow *>(parentWidget());
    // A bar that is already docked, or whose parent is not a main window, is left as it is.
    if (!window || !isFloating())
        return;
    window->addToolBar(Qt::TopToolBarArea, this);
    show();
    // The bar is docked again without topLevelChanged necessarily having run, so the button is
    // hidden directly.
    m_dockButton->setVisible(false);
}

void MainMenu::setAddresses(const MenuAddresses &addresses)
{
    m_addresses = addresses;
    updateAddressEntries();
}

void MainMenu::updateAddressEntries()
{
    // Holds each entry with a reference to its configured string, so later calls see the current
    // m_addresses.
    const std::pair<QAction *, const QString &> entries[] = {{m_onlineHelp, m_addresses.help},
                                                             {m_website, m_addresses.website},
                                                             {m_templates, m_addresses.templates},
                                                             {m_feedback, m_addresses.feedback}};
    for (const auto &[action, configured] : entries) {
        const QUrl address = MenuAddress(configured, m_programFolder);
        // An empty resolved address disables the entry and empties its tips.
        action->setEnabled(!address.isEmpty());
        // The status tip doubles as the stored address that openSite emits.
        action->setStatusTip(address.toString());
        action->setToolTip(address.toString());
    }
}

void MainMenu::setOpenEnabled(bool enabled)
{
    m_open->setEnabled(enabled);
}

void MainMenu::helpMenuAboutToShow()
{
    // Reporting a template problem needs a template loaded from a path.
    m_reportProblem->setEnabled(!m_document.path().isEmpty());
    updateAddressEntries();
}

void MainMenu::reportTemplateProblem()
{
    // The path is checked again when the entry is triggered; with none, nothing is sent.
    if (m_document.path().isEmpty())
        return;
    m_host.openExternalOrSay(ProblemReportLink(m_document.path()));
}

void MainMenu::openHelpFile()
{
    // The help file's path is the program folder followed directly by HelpFileName.
    const QString path = m_programFolder + HelpFileName;
    if (!QFileInfo::exists(path)) {
        m_host.messageBox(QMessageBox::Warning, u"Harvexa Error"_s, u"Couldn't find the help file!"_s);
        return;
    }
    // Without a program to show it, the built-in browser shows the manual.
    const QUrl manual = QUrl::fromLocalFile(path);
    // When no external program opens the manual, its file URL goes to the window as a site
    // instead.
    if (!m_host.openExternal(manual))
        Q_EMIT siteRequested(manual.toString());
}

void MainMenu::openOnlineHelp()
{
    // The address is resolved again from the configuration instead of being read from the entry's
    // tip.
    const QUrl address = MenuAddress(m_addresses.help, m_programFolder);
    if (!address.isEmpty())
        m_host.openExternalOrSay(address);
}

void MainMenu::openSite(const QAction *sender)
{
    // An empty tip means the address did not resolve, so nothing is emitted.
    if (!sender->statusTip().isEmpty())
        Q_EMIT siteRequested(sender->statusTip());
}

void MainMenu::leaveMessage()
{
    const QUrl address = MenuAddress(m_addresses.feedback, m_programFolder);
    // The feedback address goes out through pageRequested, unlike the site entries, which use
    // siteRequested.
    if (!address.isEmpty())
        Q_EMIT pageRequested(address.toString());
}

void MainMenu::showAbout()
{
    // The about box shows "Version " followed by the program version, with AboutDetails as its
    // details.
    m_host.aboutBox(u"Version "_s + ProgramVersion, AboutDetails());
}

} // namespace harvexa
