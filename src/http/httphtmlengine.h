#pragma once
// HtmlEngine without a browser: pages fetched with Qt Network and read from
// their document tree (http/statictext.h), no layout, no scripts, no
// renderer process. Several times faster than Chromium and a fraction of its
// memory, and exact where the page is eligible (ineligibility() is empty):
// there its page text is the browser's to the byte.
//
//   HttpHtmlEngine engine;
//   engine.navigate(url);
//   WaitForReady(engine);
//   if (engine.ineligibility().isEmpty()) text = engine.pageText();
//
// A load follows redirects (each one through the local-file rule and the
// navigation gate, as the browser's), keeps cookies for the engine's life,
// accepts gzip and deflate, names itself with the browser's user agent and
// fails as the browser's load does: an HTTP status of 400 and above, a
// network error, an answer to download. A page that failed with an HTTP
// status still shows what the server sent, as the browser's does.
//
// Clicks follow links: an element that is a link with an address loads it
// (a same-page #fragment only changes the address). Anything else, which
// only a script or a form could act on, fails the click with a message that
// says so, as does a link with an onclick handler (its own or around it) or a
// download attribute, and, as in the browser, a link from a page on the web
// to an address that is not on the web (file:, data:, ...).

#include "browser/htmlengine.h"
#include "http/statictext.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace harvexa {

class HttpHtmlEngine : public HtmlEngine
{
    Q_OBJECT

public:
    explicit HttpHtmlEngine(QObject *parent = nullptr);
    ~HttpHtmlEngine() override;

    // Chromium's own user agent in this Qt WebEngine, which the engine sends
    // unless told another.
    static QString defaultUserAgent();
    void setUserAgent(const QString &userAgent) { m_userAgent = userAgent; }
    // A load that gets no data for this long fails as timed out; 0: no limit.
    void setLoadTimeout(int ms) { m_loadTimeoutMs = ms; }

    void navigate(const QUrl &url) override;
    void goBack() override;
    void goForward() override;
    void setHtml(const QString &html, const QUrl &baseUrl) override;
    void stop() override;
    bool runsScripts() const override { return false; }
    QString servedBy() const override;

    int readyState() const override;
    bool busy() const override;
    QUrl url() const override;
    QString loadError() const override { return m_loadError; }
    QUrl lastLoadUrl() const override;

    // Why the page shown may read otherwise in the browser; empty when it
    // is eligible, and while no page is shown.
    QStringList ineligibility() const;
    // The page shown, read without a browser; null before the first.
    const StaticPage *page() const { return m_page.get(); }
    // Tells through notice() of every page read whose text may differ from
    // the browser's (when the user chose this engine).
    void setWarnIneligible(bool warn) { m_warnIneligible = warn; }

    void readPageText(Reply<QString> done) override;
    void readPage(Reply<PageRead> done) override;
    void readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done) override;
    void readLinks(Reply<std::vector<ElementInfo>> done) override;
    void readLinkText(int index, Reply<QString> done) override;
    void startClickElement(int index, Done done) override;
    void startClickLink(int index, Done done) override;

private:
    void load(const QUrl &url, bool addToHistory);
    void fetch(const QUrl &url, int redirects);
    void onFinished(QNetworkReply *reply, int redirects);
    void loadLocalFile(const QUrl &url);
    void fetchStyleSheets(const QUrl &pageUrl, const QByteArray &bytes, const QByteArray &contentType,
                          const QString &notPage);
    void show(const QUrl &url, HtmlTree tree, const QString &notPage, const QStringList &styleSheets);
    void fail(const QUrl &url, const QString &reason);
    void finishLoad();
    void setLoading(bool loading);
    void warnIfIneligible();
    // Follows the link at `node` of the page shown.
    void follow(int node, Done done);
    template <typename T>
    void answer(Reply<T> done, std::function<T()> work);

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    QString m_userAgent;
    int m_loadTimeoutMs = 60'000;
    bool m_loading = false;
    bool m_warnIneligible = false;
    quint64 m_loadSerial = 0;
    std::unique_ptr<StaticPage> m_page;
    QUrl m_url; // the page shown; its #fragment may have moved since it loaded
    QString m_notPage; // why what the page shows is no HTML page as the browser reads one
    QUrl m_lastLoadUrl;
    QString m_loadError;
    std::vector<QUrl> m_history;
    int m_historyAt = -1;
    bool m_addToHistory = true;
    // Style sheets fetched for the pages of this engine, by address.
    std::map<QString, std::optional<QString>> m_styleSheets;
};

} // namespace harvexa
