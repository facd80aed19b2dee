#include "template/templatestate.h"

#include <QStandardPaths>

namespace harvexa {

QString GetMyDocumentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        throw TemplateError(QStringLiteral("Could not find MyDocuments folder location."));
    return folder;
}

} // namespace harvexa
