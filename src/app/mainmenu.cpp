#include "app/mainmenu.h"

#include "app/appinfo.h"
#include "app/roomhost.h"
#include "template/templatestate.h"

#include <QFileInfo>
#include <QMenuBar>

namespace harvexa {

using namespace Qt::StringLiterals;

MainMenu::MainMenu(const TemplateState &state, const QString &programFolder, RoomHost &host, QWidget *parent)
    : QToolBar(u"QuenMenu"_s, parent)
    , m_state(state)
    , m_programFolder(programFolder)
    , m_host(host)
{
    setObjectName(u"AdvToolBar1"_s);
    setToolTip(u"Dockable to top. Drag to undock. Press \"Close\" to dock again..."_s);
    setAllowedAreas(Qt::TopToolBarArea);
    setMovable(true);
    setFloatable(true);

    auto *menuBar = new QMenuBar;
    menuBar->setObjectName(u"MainMenu1"_s);
    menuBar->setNativeMenuBar(false);
    addWidget(menuBar);

    QMenu *file = menuBar->addMenu(u"File"_s);
    file->setObjectName(u"File1"_s);
    m_open = file->addAction(u"Open a Harvexo (QXT file)"_s);
    m_open->setObjectName(u"OpenaHarvexoQXT1"_s);
    m_open->setShortcut(QKeySequence::Open);
    m_open->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_open, &QAction::triggered, this, &MainMenu::openClicked);
    file->addSeparator();
    QAction *preferences = file->addAction(u"Preferences..."_s);
    preferences->setObjectName(u"Preferences1"_s);
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, &MainMenu::preferencesClicked);
    file->addSeparator();
    QAction *close = file->addAction(u"Close Harvexa"_s);
    close->setObjectName(u"ClosethisWindow1"_s);
    connect(close, &QAction::triggered, this, &MainMenu::closeClicked);

    QMenu *help = menuBar->addMenu(u"Help"_s);
    help->setObjectName(u"Help1"_s);
    connect(help, &QMenu::aboutToShow, this, &MainMenu::Help1Click);
    m_QXTfileObsolete = m_host.addCommand(
        help, u"QXTfileObsolete"_s,
        u"If this QXT file is obsolete, just send an automated message to our technical support..."_s, this,
        &MainMenu::QXTfileObsoleteClick);
    help->addSeparator();
    m_host.addCommand(help, u"OpenHelpFile1"_s, u"Open Help File"_s, this, &MainMenu::OpenHelpFile1Click);
    m_host.addCommand(help, u"Goonlineforlatestonlinehelp1"_s, u"Go online for the latest help pages"_s, this,
                      &MainMenu::Goonlineforlatestonlinehelp1Click);
    help->addSeparator();
    const struct
    {
        const char16_t *name;
        const char16_t *caption;
        const QString &address;
    } sites[] = {
        {u"HarvexaWebSite1", u"Visit the Harvexa web site", MakerSite},
        {u"TemplateSite1", u"Find and share QXT templates", TemplateSite},
    };
    for (const auto &site : sites) {
        QAction *action = help->addAction(QString::fromUtf16(site.caption));
        action->setObjectName(QString::fromUtf16(site.name));
        action->setStatusTip(site.address);
        action->setToolTip(site.address);
        connect(action, &QAction::triggered, this,
                [this, action] { m_host.guarded([this, action] { SiteClick(action); }); });
    }
    help->addSeparator();
    m_host.addCommand(help, u"AboutHarvexa1"_s, u"About Harvexa..."_s, this, &MainMenu::AboutHarvexa1Click);

    QMenu *feedback = menuBar->addMenu(u"Feedback"_s);
    feedback->setObjectName(u"Feedback1"_s);
    m_host.addCommand(feedback, u"LeavemessagetotheQuenTeam1"_s, u"Leave message to the QuenTeam"_s, this,
                      &MainMenu::LeavemessagetotheQuenTeam1Click);
}

void MainMenu::setOpenEnabled(bool enabled)
{
    m_open->setEnabled(enabled);
}

void MainMenu::Help1Click()
{
    m_QXTfileObsolete->setEnabled(!m_state.FileName.isEmpty());
}

void MainMenu::QXTfileObsoleteClick()
{
    if (m_state.FileName.isEmpty())
        return;
    m_host.openExternal(ProblemReportLink(m_state.FileName));
}

void MainMenu::OpenHelpFile1Click()
{
    const QString path = m_programFolder + HelpFileName;
    if (!QFileInfo::exists(path) || !m_host.openExternal(QUrl::fromLocalFile(path)))
        m_host.messageBox(QMessageBox::Warning, u"Harvexa Error"_s, u"Couldn't find the help file!"_s);
}

void MainMenu::Goonlineforlatestonlinehelp1Click()
{
    m_host.openExternal(QUrl(OnlineHelpPage));
}

void MainMenu::SiteClick(const QAction *sender)
{
    Q_EMIT siteRequested(sender->statusTip());
}

void MainMenu::LeavemessagetotheQuenTeam1Click()
{
    Q_EMIT pageRequested(FeedbackPage);
}

void MainMenu::AboutHarvexa1Click()
{
    m_host.showMessage(u"Version "_s + ProgramVersion);
}

} // namespace harvexa
