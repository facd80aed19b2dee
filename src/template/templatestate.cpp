/*
 * Turns a next-page rule's Type into the kind of element match it names, words the message for a
 * type that names none, and finds the user's documents folder, throwing TemplateError when there
 * is none.
 */
#include "template/templatestate.h"

#include "base/textclean.h"

#include <QStandardPaths>

namespace harvexa {

NextPageType NextPageTypeOf(const QString &type)
{
    // Compared after lowering, so "NextPageByID" gives ById; any other text, an empty type
    // included, falls through to Unknown.
    const QString keyword = AsciiLower(type);
    if (keyword == u"nextpagebytext")
        return NextPageType::ByText;
    if (keyword == u"nextpagebytitle")
        return NextPageType::ByTitle;
    if (keyword == u"nextpagebyid")
        return NextPageType::ById;
    if (keyword == u"nextpagebyclass")
        return NextPageType::ByClass;
    if (keyword == u"nextpagebyimage")
        return NextPageType::ByImage;
    return NextPageType::Unknown;
}

bool IsNextPageType(const QString &type)
{
    return NextPageTypeOf(type) != NextPageType::Unknown;
}

QString NotANextPageType(const QString &type)
{
    return QStringLiteral("\"%1\" is none of nextpagebytext, nextpagebytitle, nextpagebyid, nextpagebyclass and "
                          "nextpagebyimage")
        .arg(type);
}

QString GetMyDocumentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty location from Qt counts as no folder at all.
    if (folder.isEmpty())
        throw TemplateError(QStringLiteral("Could not find MyDocuments folder location."));
    return folder;
}

} // namespace harvexa
