#include "template/templatestate.h"

#include "template/inifile.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace harvexa {

QString OpeningMessage(const QString &fileName)
{
    return QStringLiteral("Now opening QXT file: \r\n") + QFileInfo(fileName).fileName()
           + QStringLiteral("\r\nKindly wait for the page to load... ");
}

LoadResult OpenCurrentQXTini(const QString &fileName, TemplateState &state,
                             TemplateLoadHost &host)
{
    // The wait runs the event loop, so other commands may run inside it; the
    // file is read only after it.
    host.waitForPageToLoad(OpeningMessage(fileName));
    const IniFile ini(fileName);

    // Everything is built aside and handed over at the end, so a template that
    // fails leaves the open one, and the grid, as they were.
    TemplateState loaded;
    loaded.FieldCount = ini.readInteger(QStringLiteral("Fields"), QStringLiteral("FieldCount"), 0);
    if (loaded.FieldCount < 0)
        throw TemplateError(QStringLiteral("Invalid QXT file: the field count %1 is negative.")
                                .arg(loaded.FieldCount));
    // Not left to a failing allocation: with memory overcommitted it does not
    // fail, and the load runs for minutes instead.
    if (loaded.FieldCount > FieldCountMax)
        throw TemplateError(QStringLiteral("Invalid QXT file: the field count %1 is too large.")
                                .arg(loaded.FieldCount));
    loaded.Fields.resize(loaded.FieldCount);

    host.resetColumns(loaded.FieldCount);

    const auto readStrings = [&](const QString &section, QString FieldSpec::*member) {
        for (int i = 0; i < loaded.FieldCount; ++i)
            loaded.Fields[i].*member = ini.readString(section, QString::number(i), MissingFieldText);
    };
    const auto readFlags = [&](const QString &section, bool FieldSpec::*member) {
        for (int i = 0; i < loaded.FieldCount; ++i)
            loaded.Fields[i].*member = ini.readBool(section, QString::number(i), false);
    };
    readStrings(QStringLiteral("Fields"), &FieldSpec::Label);
    readStrings(QStringLiteral("Formulas"), &FieldSpec::Formula);
    readFlags(QStringLiteral("Multiple"), &FieldSpec::Multiple);
    readFlags(QStringLiteral("Emails"), &FieldSpec::Emails);
    readFlags(QStringLiteral("HTTPs"), &FieldSpec::HTTPs);
    readFlags(QStringLiteral("Phones"), &FieldSpec::Phones);
    readFlags(QStringLiteral("Capitalized"), &FieldSpec::Capitalized);

    LoadResult result;
    result.StartAddress = ini.readString(QStringLiteral("WebSource"), QStringLiteral("URL"));
    result.Author = ini.readString(QStringLiteral("Author"), QStringLiteral("Name"), UnknownAuthor);
    result.AuthorLine = QStringLiteral("QXT extraction template created by ") + result.Author;
    host.showAuthor(result.AuthorLine);

    const QString nextPage = QStringLiteral("NextPage");
    loaded.NextPage.Pattern = ini.readString(nextPage, QStringLiteral("Pattern"));
    loaded.NextPage.Type = ini.readString(nextPage, QStringLiteral("Type"));
    loaded.NextPage.Delay = ini.readBool(nextPage, QStringLiteral("Delay"), false);
    loaded.NextPage.LinkType = ini.readString(nextPage, QStringLiteral("LinkType"));
    loaded.NextPage.TagName = ini.readString(nextPage, QStringLiteral("TagName"), QStringLiteral("A"));
    loaded.PhoneTogglePattern = ini.readString(QStringLiteral("PhoneToggles"), QStringLiteral("Pattern"));

    for (int i = 0; i < loaded.FieldCount; ++i)
        host.setColumnCaption(i, loaded.Fields[i].Label);

    loaded.FileName = state.FileName;
    state = std::move(loaded);
    host.navigate(result.StartAddress);
    return result;
}

LoadResult OpenCurrentQXTini(const QString &fileName, TemplateState &state)
{
    TemplateLoadHost noWindow;
    return OpenCurrentQXTini(fileName, state, noWindow);
}

QString GetMyDocumentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        throw TemplateError(QStringLiteral("Could not find MyDocuments folder location."));
    return folder;
}

} // namespace harvexa
