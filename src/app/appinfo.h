#pragma once
// The program's names, version and addresses, and the problem-report mail
// link: what the window's captions, menus and help commands show or open.

#include <QString>
#include <QUrl>

namespace harvexa {

inline const QString ProductName = QStringLiteral("Harvexa");
inline const QString ProgramVersion = QStringLiteral(HARVEXA_VERSION);
// The window title between captures: the title base followed by the version.
inline const QString TitleBase = QStringLiteral("Harvexa Extractor ");
inline QString ProductTitle()
{
    return TitleBase + ProgramVersion;
}

// The user manual beside the program.
inline const QString HelpFileName = QStringLiteral("Harvexa.html");
// Present beside the program, it shows the debug panel from start-up.
inline const QString DebugMarkerFileName = QStringLiteral("quen.dbg");

inline const QString SupportAddress = QStringLiteral(HARVEXA_SUPPORT_EMAIL);
// The program's licence: the text of the file LICENSE, built into the program.
QString LicenceText();

// Where the Help and Feedback entries lead, set when the program is built
// (the CMake options HARVEXA_HELP_URL, HARVEXA_WEBSITE_URL,
// HARVEXA_TEMPLATES_URL and HARVEXA_FEEDBACK_URL). An address with a scheme is
// used as it is, anything else names a file in the program's folder; an entry
// with no address, or whose file is missing, is disabled.
struct MenuAddresses
{
    QString help; // "Go online for the latest help pages"
    QString website; // "Visit the Harvexa web site"
    QString templates; // "Find and share QXT templates"
    QString feedback; // "Leave message to the QuenTeam"

    static MenuAddresses builtIn();
};

// The address one of them leads to; empty when there is none to reach.
QUrl MenuAddress(const QString &configured, const QString &programFolder);

// Where templates are kept: the folder Quen in the user's documents folder,
// made when it is first asked for, so that the first dialog opens there.
// Throws TemplateError when the system names no documents folder.
QString TemplatesFolder();

// The lines of the About box under the version: the program's name and
// purpose, the Qt and Chromium versions it runs on, its licence's name and
// copyright line (the box shows the whole text on request).
QString AboutDetails();

// The mail that tells support a template no longer works. Subject, body and
// the template's file name (without its folder) are percent-encoded, so a
// name holding "&", "#" or blanks reaches the mail program whole.
QUrl ProblemReportLink(const QString &templatePath);

} // namespace harvexa
