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
inline QString ProductTitle() { return TitleBase + ProgramVersion; }

// The user manual beside the program.
inline const QString HelpFileName = QStringLiteral("Harvexa.html");
// Present beside the program, it shows the debug panel from start-up.
inline const QString DebugMarkerFileName = QStringLiteral("quen.dbg");

inline const QString MakerSite = QStringLiteral("https://www.harvexa.example/");
inline const QString OnlineHelpPage = QStringLiteral("https://www.harvexa.example/help/index.html");
inline const QString FeedbackPage = QStringLiteral("https://www.harvexa.example/feedback.php");
inline const QString TemplateSite = QStringLiteral("https://templates.harvexa.example/");
inline const QString SupportAddress = QStringLiteral("support@harvexa.example");
// Preset in the address box of the URL bar.
inline const QString SearchPage = QStringLiteral("https://duckduckgo.com/");

// The mail that tells support a template no longer works. Subject, body and
// the template's file name (without its folder) are percent-encoded, so a
// name holding "&", "#" or blanks reaches the mail program whole.
QUrl ProblemReportLink(const QString &templatePath);

} // namespace harvexa
