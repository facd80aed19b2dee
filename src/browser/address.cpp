#include "browser/address.h"

#include <QDir>

namespace harvexa {

QUrl AddressFromUserText(const QString &text)
{
    return QUrl::fromUserInput(text.trimmed(), QDir::currentPath(), QUrl::AssumeLocalFile);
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
