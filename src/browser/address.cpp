#include "browser/address.h"

#include <QDir>
#include <QFileInfo>

namespace harvexa {

QUrl AddressFromUserText(const QString &text)
{
    // A relative path names a local file only when that file exists: a template's
    // "www.example.com/search" is a web address, as a browser reads it.
    return QUrl::fromUserInput(text.trimmed(), QDir::currentPath());
}

bool IsAllowedStartAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"file";
}

QString RefusedAddressMessage(const QString &text)
{
    return QStringLiteral("Refusing to open \"%1\": only http, https and file addresses are allowed.").arg(text);
}

bool IsAllowedTemplateStart(const QUrl &url, const QString &templatePath)
{
    if (!url.isLocalFile())
        return IsAllowedStartAddress(url);
    const QString folder = QFileInfo(templatePath).absoluteDir().canonicalPath();
    const QFileInfo target(url.toLocalFile());
    // The real path: a link or ".." must not lead out of the folder.
    const QString path = target.exists() ? target.canonicalFilePath() : target.absoluteFilePath();
    return !folder.isEmpty() && path.startsWith(folder + u'/');
}

QString RefusedTemplateFileMessage(const QString &text)
{
    return QStringLiteral("Refusing to open \"%1\": a template may only open local files in its own folder.").arg(text);
}

} // namespace harvexa
