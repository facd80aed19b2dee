#include "browser/address.h"

#include <QDir>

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

} // namespace harvexa
