#include "browser/loadfailure.h"

#include "browser/loadreasons.h"

#include <QWebEngineLoadingInfo>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// A navigation replaced by another, or stopped: the page did not fail.
constexpr int Aborted = -3;

} // namespace

QString loadFailureReason(const QWebEngineLoadingInfo &info)
{
    // Qt reports every HTTP answer's status in this domain, 200 included;
    // Chromium calls a load with a 4xx or 5xx status failed, and so do we.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return HttpStatusReason(info.errorCode());
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.errorCode() == Aborted)
        return {};
    if (const QString reason = NetErrorReason(info.errorCode()); !reason.isEmpty())
        return reason;
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return u"the site's certificate was not accepted (%1)"_s.arg(info.errorString());
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return u"the host name could not be resolved (%1)"_s.arg(info.errorString());
    default:
        break;
    }
    if (info.errorString().startsWith(u"net::ERR_SSL_"_s))
        return u"the secure connection failed (%1)"_s.arg(info.errorString());
    // Chromium's own name for it, "net::ERR_...", says more than nothing.
    return info.errorString().isEmpty() ? u"error %1"_s.arg(info.errorCode()) : info.errorString();
}

QString processEndReason(QWebEnginePage::RenderProcessTerminationStatus status)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return {};
    case QWebEnginePage::AbnormalTerminationStatus:
    case QWebEnginePage::CrashedTerminationStatus:
        return u"the page's process crashed"_s;
    case QWebEnginePage::KilledTerminationStatus:
        return u"the page's process was killed"_s;
    }
    return u"the page's process ended"_s;
}

} // namespace harvexa
