#include "browser/localfileguard.h"

#include <QWebEngineUrlRequestInfo>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

bool shownNotRead(QWebEngineUrlRequestInfo::ResourceType type)
{
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return true;
    default:
        return false;
    }
}

} // namespace

void LocalFileGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // The program's own loads have no initiator; a remote page cannot ask
    // for local files in the first place.
    const bool fromLocalPage = info.initiator().scheme() == u"file"_s;
    if (fromLocalPage && info.requestUrl().isLocalFile() && !shownNotRead(info.resourceType()))
        info.block(true);
}

} // namespace harvexa

// Its own object file: a program built without the browser links none of it.
#include "moc_localfileguard.cpp"
