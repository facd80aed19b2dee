#pragma once
// HtmlEngine on Qt WebEngine (Chromium), working on one QWebEnginePage.
//
// The window shows the page in its own QWebEngineView (view->setPage(engine.page()));
// the batch runner uses the page alone. Every script runs in the isolated world
// (see browser/scripts.h), one round trip per document call.
//
// Ready state: Loading from the moment a navigation of the top-level page is
// requested (by the program, the user or the page) until Chromium reports it
// finished; Complete otherwise, also before anything was loaded. Same-document
// navigations (a new #fragment) finish at once.
//
// Chromium tells of a navigation that a click starts a little after the click
// itself has returned, and a page script may start one later still (a timer
// after the click). So each click waits up to the grace period for such a
// navigation and returns as soon as one is seen; its ready state is then
// Loading already. A click that opens a new window loads that address into
// this page instead, since the program shows one page only.
//
// A load that fails leaves its reason in loadError() (browser/loadfailure.h).
// When the page's process ends, the ready state is Complete at once and
// document calls fail until a new page loads. Local pages cannot read other
// local files (browser/localfileguard.h), and a top-level load of a local
// file outside the folder set with setLocalFileFolder() is refused.
//
// An address that answers with a file to download (Content-Disposition:
// attachment, a type the browser does not show) is no page: the load fails
// with that reason and nothing is saved. Chromium reports such a download
// only after it has ended the navigation (as it ends one that is stopped or
// answered with "204 No Content"), so a load that ends without a page and
// without another one under way holds the ready state at Loading until the
// download is reported, or for a short grace period.

#include "browser/htmlengine.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;
class QWebEngineNewWindowRequest;
class QWebEnginePage;

namespace harvexa {

class WebEngineHtmlEngine : public HtmlEngine
{
    Q_OBJECT

public:
    // Works on `page` (not owned) when given, else on a page of its own.
    explicit WebEngineHtmlEngine(QWebEnginePage *page = nullptr, QObject *parent = nullptr);
    ~WebEngineHtmlEngine() override;

    QWebEnginePage *page() const;

    // How long a click waits for a navigation that it may start.
    void setClickGracePeriod(int ms);
    int clickGracePeriod() const { return m_clickGrace; }

    void navigate(const QUrl &url) override;
    void goBack() override;
    void goForward() override;
    void setHtml(const QString &html, const QUrl &baseUrl) override;
    void stop() override;

    int readyState() const override;
    bool busy() const override;
    QUrl url() const override;
    QString loadError() const override;
    QUrl lastLoadUrl() const override;

    // The page text alone, without looking for what it left out.
    void readPageText(Reply<QString> done) override;
    void readPage(Reply<PageRead> done) override;
    void readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done) override;
    void readLinks(Reply<std::vector<ElementInfo>> done) override;
    void readLinkText(int index, Reply<QString> done) override;
    void startClickElement(int index, Done done) override;
    void startClickLink(int index, Done done) override;

private:
    // Runs one script in the isolated world; `done` gets its "ok" value or an error.
    void runScript(const QString &script, const char *operation, Reply<QVariant> done);
    void runRecords(const QString &script, const char *operation, Reply<std::vector<ElementInfo>> done);
    void click(const QString &script, const char *operation, Done done);
    void awaitClickNavigation(quint64 before, const Done &done);
    void expectNavigation(const QUrl &url = QUrl());
    void updateState();

    void onNavigationRequested(QWebEngineNavigationRequest &request);
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void onUrlChanged(const QUrl &url);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    // How a top-level load ended: failed, loaded, or without a page.
    void takeOutcome(const QWebEngineLoadingInfo &info);
    void onProcessEnded(const QString &reason);
    void onDownloadRequested(QWebEngineDownloadRequest *download);
    // A top-level navigation to `url` was refused for `reason`: the load fails.
    void refuse(const QUrl &url, const QString &reason);
    // A top-level navigation to `url` waits for the navigation gate.
    void hold(const QUrl &url);
    void failLoad(const QUrl &url, const QString &reason);

    QPointer<QWebEnginePage> m_page;
    int m_clickGrace = 300;
    int m_state = Complete;
    bool m_everLoaded = false;
    bool m_loading = false; // between Chromium's load started and load finished
    bool m_requested = false; // a top-level navigation was asked for but has not started
    QUrl m_requestedUrl; // its address; empty when not known
    int m_clicksRunning = 0;
    quint64 m_navigationSerial = 0; // counts every sign of a top-level navigation
    QTimer m_requestExpiry; // a request that never starts must not keep us Loading
    QString m_loadError;
    bool m_processEnded = false; // the page's process ended since the last load started
    QUrl m_lastLoadUrl; // see lastLoadUrl(); empty: url()
    QUrl m_refusedUrl; // the address refused last, whose aborted load must not clear the reason
    bool m_held = false; // a navigation waits for the gate
    bool m_outcomePending = false; // a load finished without a page; Qt tells why right after
    bool m_awaitingDownload = false; // a load ended without a page; it may have turned into a download
    bool m_stopped = false; // stop() ended the load under way: no download is to come of it
    QTimer m_downloadGrace;
};

} // namespace harvexa
