#include "app/appinfo.h"

#include <QFileInfo>

namespace harvexa {

using namespace Qt::StringLiterals;

QUrl ProblemReportLink(const QString &templatePath)
{
    const QString subject = u"Your QXT doesn't work!"_s;
    const QString body = u"QXT template "_s + QFileInfo(templatePath).fileName()
        + u" doesn't seem to be working."_s
        + u" Will you please look into it?\n\nThat would be cool! ;-)\n\nDon't forget to leave your full name..."_s;
    const QByteArray link = "mailto:" + SupportAddress.toUtf8()
        + "?subject=" + QUrl::toPercentEncoding(subject)
        + "&body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

} // namespace harvexa
