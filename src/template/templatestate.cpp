#include "template/templatestate.h"

#include "template/templateloader.h"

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
    const LoadedTemplate loaded = LoadTemplate(fileName);
    ApplyTemplate(loaded, state, host);
    return {loaded.StartAddress, loaded.Author, loaded.AuthorLine};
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
