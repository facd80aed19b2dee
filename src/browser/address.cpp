#include "browser/address.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace harvexa {

using namespace Qt::StringLiterals;

QUrl AddressFromUserText(const QString &text)
{
    // A relative path names a local file only when that file exists: a template's
    // "www.example.com/search" is a web address, as a browser reads it.
    return QUrl::fromUserInput(text.trimmed(), QDir::currentPath());
}

bool IsAddressText(const QString &text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return false;
    const QUrl address = AddressFromUserText(typed);
    if (address.isLocalFile() && QFileInfo::exists(address.toLocalFile()))
        return true;
    // "localhost:8080" would read as the scheme "localhost": a port comes first.
    static const QRegularExpression hostAndPort(uR"(^[^\s/:@]+:\d+(?:[/?#]|$))"_s);
    static const QRegularExpression scheme(uR"(^[a-z][a-z0-9+.-]*:(?://|[^\s]))"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    if (!hostAndPort.match(typed).hasMatch() && scheme.match(typed).hasMatch())
        return address.isValid();
    // Without a scheme: one word, whose host part looks like a host.
    static const QRegularExpression host(
        uR"(^(?:[^\s/?#@]*@)?(localhost|\[[0-9a-f:.]+\]|\d{1,3}(?:\.\d{1,3}){3}|(?:[\w-]+\.)+[^\W\d_][\w-]*[^\W_])(?::\d+)?(?:[/?#]\S*)?$)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return host.match(typed).hasMatch() && address.isValid();
}

QString NotAnAddressMessage(const QString &text)
{
    return QStringLiteral("\"%1\" is not an address.").arg(text);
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

namespace {

QString templateFolder(const QString &templatePath)
{
    return templatePath.isEmpty() ? QString() : QFileInfo(templatePath).absolutePath();
}

} // namespace

bool IsAllowedTemplateStart(const QUrl &url, const QString &templatePath)
{
    if (!url.isLocalFile())
        return IsAllowedStartAddress(url);
    return IsFileInFolder(url, templateFolder(templatePath));
}

QString RefusedTemplateFileMessage(const QString &text)
{
    return QStringLiteral("Refusing to open \"%1\": a template may only open local files in its own folder.").arg(text);
}

bool IsFileInFolder(const QUrl &url, const QString &folder)
{
    if (!url.isLocalFile() || folder.isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The real path: a link or ".." must not lead out of the folder. A file
    // that does not exist is judged by its folder's real path.
    const QFileInfo target(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
    QString path = target.canonicalFilePath();
    if (path.isEmpty()) {
        const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
        path = parent.isEmpty() ? target.absoluteFilePath() : parent + u'/' + target.fileName();
    }
    return path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

QString RunFileFolder(const QUrl &start, const QString &templatePath)
{
    const QString own = templateFolder(templatePath);
    if (!start.isLocalFile() || IsFileInFolder(start, own))
        return own;
    return QFileInfo(start.toLocalFile()).absolutePath();
}

QString RefusedRunFileReason(const QString &folder)
{
    return QStringLiteral("this capture may only open local files in %1").arg(QDir::toNativeSeparators(folder));
}

} // namespace harvexa
