#pragma once
// Why a page did not load, in a few words a user can act on: Chromium's
// network errors, HTTP statuses of 400 and above, a page process that ended
// and a file to download. WebEngineHtmlEngine reports these as its loadError().

#include "browser/loadreasons.h"

#include <QString>
#include <QWebEnginePage>

class QWebEngineLoadingInfo;

namespace harvexa {

// The reason a finished top-level load failed ("connection refused",
// "HTTP status 404"); empty when it loaded, and when it was only cut short by
// another navigation or by the user.
QString loadFailureReason(const QWebEngineLoadingInfo &info);

// The reason the page's process ended under it ("the page's process crashed");
// empty for an ordinary end.
QString processEndReason(QWebEnginePage::RenderProcessTerminationStatus status);

} // namespace harvexa
