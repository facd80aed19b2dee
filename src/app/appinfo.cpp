/*
 * Supplies the addresses and texts behind the help menu and the About box. MenuAddresses::builtIn
 * takes its four links from build-time macros, and MenuAddress turns a configured entry into a web
 * link or an existing local file. AboutDetails builds its licence line from the licence text in
 * resources. ProblemReportLink builds a mailto link with a prefilled subject and body.
 */
#include "app/appinfo.h"

#include "template/templatestate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace harvexa {

using namespace Qt::StringLiterals;

MenuAddresses MenuAddresses::builtIn()
{
    return {QStringLiteral(HARVEXA_HELP_URL), QStringLiteral(HARVEXA_WEBSITE_URL),
            QStringLiteral(HARVEXA_TEMPLATES_URL), QStringLiteral(HARVEXA_FEEDBACK_URL)};
}

QUrl MenuAddress(const QString &configured, const QString &programFolder)
{
    const QString text = configured.trimmed();
    // A blank or whitespace-only entry gives an empty QUrl.
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    // Any valid URL with a non-file scheme is used as written.
    if (url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile())
        return url;
    // A file URL gives its path, and anything else is read as a path relative to programFolder.
    // Either way, a file that does not exist gives an empty QUrl.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QDir(programFolder).absoluteFilePath(text);
    return QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : QUrl();
}

QString TemplatesFolder()
{
    const QString folder = DocumentsFolder() + u"/Quen"_s;
    // The folder is created on every call if it is missing.
    QDir().mkpath(folder);
    return folder;
}

QString LicenceText()
{
    QFile file(u":/LICENSE"_s);
    // An unreadable resource gives an empty text.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString AboutDetails()
{
    // The licence's name is its first line; its copyright line follows.
    const QStringList lines = LicenceText().split(u'\n');
    QString licence = lines.value(0).trimmed();
    for (const QString &line : lines) {
        if (line.trimmed().startsWith(u"Copyright"_s)) {
            licence += u"\n"_s + line.trimmed();
            break;
        }
    }
    return ProductTitle() + u" harvests contact records from web directories with extraction templates."_s
           + u"\n\nQt %1, Chromium %2 (Qt WebEngine)."_s.arg(QString::fromLatin1(qVersion()),
                                                             QString::fromLatin1(qWebEngineChromiumVersion()))
           + u"\n\nLicence: "_s + licence
           + u"\nQt and Qt WebEngine are used under the GNU Lesser General Public License, version 3."_s;
}

QUrl ProblemReportLink(const QString &templatePath)
{
    const QString subject = u"Your QXT doesn't work!"_s;
    const QString body
        = u"QXT template "_s + QFileInfo(templatePath).fileName() + u" doesn't seem to be working."_s
          + u" Will you please look into it?\n\nThat would be cool! ;-)\n\nDon't forget to leave your full name..."_s;
    // The subject and body are percent-encoded so that spaces, "?" and "&" in them cannot break
    // the query.
    const QByteArray link = "mailto:" + SupportAddress.toUtf8() + "?subject=" + QUrl::toPercentEncoding(subject)
                            + "&body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

} // namespace harvexa
