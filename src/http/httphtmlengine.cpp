/*
 * Loads and reads pages without a browser. load() screens each address, then reads a local file,
 * shows an empty about:blank, fails an unknown scheme, or hands a web address to fetch().
 * onFinished() follows redirects by calling fetch() again, turns failures into the browser's
 * reasons, and passes the body to fetchStyleSheets(), which gathers the linked sheets before
 * show() builds the StaticPage and updates history. Each load and setHtml() bumps m_loadSerial,
 * and so does stop() while busy; each deferred step checks the serial it captured, so a superseded
 * load neither shows nor fails. Reads and clicks are answered later from the event loop, on
 * whatever page is shown then.
 */
#include "http/httphtmlengine.h"

#include "browser/loadreasons.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// Chromium gives up after this many redirects in a row.
constexpr int MaxRedirects = 20;

// Chromium's user agent in Qt WebEngine 6.4 (Chromium 102); a test holds it
// to the one the browser engine sends.
constexpr auto ChromiumUserAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                   "QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36";

// Maps Qt's reply errors to the browser's net error codes. A timeout and a cancellation both read
// as timed out, because the transfer timeout set in fetch() aborts the reply as canceled. Any
// error without a counterpart gives 0, and onFinished() then falls back to Qt's own error text.
int netErrorOf(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::ConnectionRefusedError:
        return neterror::ConnectionRefused;
    case E::RemoteHostClosedError:
        return neterror::ConnectionClosed;
    case E::HostNotFoundError:
        return neterror::NameNotResolved;
    case E::TimeoutError:
    case E::OperationCanceledError:
        return neterror::TimedOut;
    case E::SslHandshakeFailedError:
        return neterror::SslProtocolError;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
        return neterror::InternetDisconnected;
    case E::TooManyRedirectsError:
        return neterror::TooManyRedirects;
    case E::InsecureRedirectError:
        return neterror::UnsafeRedirect;
    case E::ProtocolUnknownError:
        return neterror::UnknownUrlScheme;
    case E::ProtocolFailure:
    case E::ProtocolInvalidOperationError:
        return neterror::InvalidResponse;
    case E::ContentNotFoundError:
        return neterror::FileNotFound;
    case E::ContentAccessDenied:
        return neterror::AccessDenied;
    default:
        return 0;
    }
}

// What the browser does with an answer of this type: a page of HTML, a
// document it shows its own way (text, an image, XML), or a file to download.
enum class Shown { Html, Other, Download };

// Only the media type before any parameter counts, trimmed and lowercased. "Text/HTML;
// charset=utf-8" is Html, "image/svg+xml" is Other by its +xml suffix, and
// "application/octet-stream" falls through to Download. An empty type would also reach Download,
// so onFinished() treats a missing Content-Type as HTML before it calls this.
Shown shownAs(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    if (type == "text/html")
        return Shown::Html;
    if (type.startsWith("text/") || type.startsWith("image/") || type == "application/xhtml+xml"
        || type == "application/xml" || type == "application/json" || type.endsWith("+xml")
        || type == "application/pdf")
        return Shown::Other;
    return Shown::Download;
}

// The name comes from the first "filename=" in Content-Disposition. It is found case-insensitively
// but cut from the header as sent, so its case stays; at + 9 skips those nine characters. With
// attachment; filename="a b.pdf" the name is a b.pdf, with the quotes removed. Without the
// parameter, the last segment of the address's path is used, which is empty for a path ending in a
// slash.
QString suggestedFileName(const QNetworkReply *reply)
{
    const QByteArray disposition = reply->rawHeader("Content-Disposition");
    const qsizetype at = disposition.toLower().indexOf("filename=");
    if (at >= 0) {
        QByteArray name = disposition.mid(at + 9).split(';').first().trimmed();
        // The size check leaves a lone quote, which both starts and ends the name, as it is.
        if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
            name = name.mid(1, name.size() - 2);
        return QString::fromUtf8(name);
    }
    return QFileInfo(reply->url().path()).fileName();
}

// Decides by the file name's suffix alone, in any case: "Index.HTM" counts, "page.php" does not.
bool isLocalHtml(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"html" || suffix == u"htm" || suffix == u"shtml";
}

} // namespace

// The network manager is the engine's QObject child, so it is destroyed with the engine.
HttpHtmlEngine::HttpHtmlEngine(QObject *parent)
    : HtmlEngine(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_userAgent(defaultUserAgent())
{
    // Redirects go through the same checks as the first address.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// m_reply is a QPointer, so a reply that was already deleted reads as null here.
HttpHtmlEngine::~HttpHtmlEngine()
{
    if (m_reply)
        m_reply->abort();
}

QString HttpHtmlEngine::defaultUserAgent()
{
    return QString::fromLatin1(ChromiumUserAgent);
}

// --- navigation -------------------------------------------------------------

void HttpHtmlEngine::navigate(const QUrl &url)
{
    // A navigation by the caller adds its page to history; goBack() and goForward() load without
    // adding one.
    load(url, true);
}

void HttpHtmlEngine::load(const QUrl &url, bool addToHistory)
{
    // Disconnecting before the abort keeps the old reply's finished signal from reaching
    // onFinished().
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // From here on, every deferred step of an earlier load compares an older serial and does
    // nothing.
    ++m_loadSerial;
    m_addToHistory = addToHistory;
    m_lastLoadUrl = url;
    // Setting m_loading directly makes the setLoading(true) below see no change, so a refused load
    // emits no readyStateChanged. The failure itself comes from the event loop after load()
    // returns, and only if no later load has started by then.
    if (const QString reason = refusedLoadReason(url); !reason.isEmpty()) {
        // As the browser: refused before anything loads; the page stays.
        m_loading = true;
        const quint64 serial = m_loadSerial;
        QTimer::singleShot(0, this, [this, url, reason, serial] {
            if (serial == m_loadSerial)
                fail(url, reason);
        });
        setLoading(true);
        return;
    }
    // A held load emits no beforeNavigate and starts nothing. Only the next load(), setHtml() or
    // stop() releases it, through the serial and the loading state.
    if (!navigationAllowed(url)) {
        // Held: Loading until the holder navigates again.
        setLoading(true);
        return;
    }
    // Signal order for every load that proceeds: beforeNavigate, the ready state turning to
    // Loading, then downloadBegin.
    Q_EMIT beforeNavigate(url);
    setLoading(true);
    Q_EMIT downloadBegin();
    // Cleared so that finishLoad() reports only this load's own error.
    m_loadError.clear();
    if (url.isLocalFile())
        return loadLocalFile(url);
    // about:blank shows an empty HTML document, delivered from the event loop like the other
    // paths.
    if (url.scheme() == u"about" && url.path() == u"blank") {
        const quint64 serial = m_loadSerial;
        QTimer::singleShot(0, this, [this, url, serial] {
            if (serial == m_loadSerial)
                show(url, HtmlTree::parse(QByteArray(), "text/html"), QString(), {});
        });
        return;
    }
    // Any other scheme, such as ftp: or data:, fails as an unknown scheme.
    if (url.scheme() != u"http" && url.scheme() != u"https") {
        const quint64 serial = m_loadSerial;
        QTimer::singleShot(0, this, [this, url, serial] {
            if (serial == m_loadSerial)
                fail(url, NetErrorReason(neterror::UnknownUrlScheme));
        });
        return;
    }
    fetch(url, 0);
}

void HttpHtmlEngine::fetch(const QUrl &url, int redirects)
{
    // Every hop of a load, the first address and each redirect, goes out with this user agent and
    // these Accept headers. A timeout of 0 or less sets no transfer limit.
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "en-US,en;q=0.9");
    if (m_loadTimeoutMs > 0)
        request.setTransferTimeout(m_loadTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // Only the newest reply is held in m_reply, and onFinished() ignores any other reply that
    // finishes. The redirect count travels in the lambda, so each hop knows how many came before
    // it.
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, redirects] { onFinished(reply, redirects); });
}

void HttpHtmlEngine::onFinished(QNetworkReply *reply, int redirects)
{
    // Scheduled first, so every reply, current or stale, is freed whichever way the function
    // returns.
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    // The address of this hop, which differs after redirects from the one load() was given.
    const QUrl url = reply->url();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    // Redirects are handled by hand: a 3xx status with a Location target. A relative target such
    // as /next resolves against the address that answered. With MaxRedirects of 20, the twentieth
    // redirect is still followed (redirects goes from 19 to 20) and the next one fails.
    if (status >= 300 && status < 400 && location.isValid()) {
        const QUrl target = url.resolved(location.toUrl());
        // Named by the address that redirected, as the browser names it.
        if (redirects + 1 > MaxRedirects)
            return fail(url, NetErrorReason(neterror::TooManyRedirects));
        // The browser follows redirects only to the web.
        if (target.scheme() != u"http" && target.scheme() != u"https")
            return fail(url, NetErrorReason(neterror::UnsafeRedirect));
        // A held target still becomes lastLoadUrl, so a caller sees where the load stopped.
        m_lastLoadUrl = target;
        if (!navigationAllowed(target))
            return; // held: Loading until the holder navigates again
        // Each redirect target passes the same gate and gets the same beforeNavigate as the first
        // address.
        Q_EMIT beforeNavigate(target);
        return fetch(target, redirects + 1);
    }
    // Status 0 means there was no HTTP answer at all. An error that comes with a status of 400 or
    // more falls through instead: the page the server sent is shown, and the status reason set
    // below is reported by finishLoad() after it.
    if (status == 0 || reply->error() != QNetworkReply::NoError) {
        // An HTTP status still gives the page the server sent with it.
        if (status < 400) {
            const int code = netErrorOf(reply->error());
            // When netErrorOf() knows no code, or NetErrorReason gives nothing for it, Qt's error
            // string becomes the reason.
            QString reason = code != 0 ? NetErrorReason(code) : reply->errorString();
            if (reason.isEmpty())
                reason = reply->errorString();
            // Qt names some failures without saying why ("Decompression
            // failed: ").
            if (reason.trimmed().endsWith(u':'))
                reason
                    = reason.trimmed() + u" the server's compressed answer is corrupt or grows past the size allowed"_s;
            return fail(url, reason);
        }
    }
    // For 204 and 205 no page is built, so m_page, m_url and history stay as they were. Because
    // load() cleared m_loadError, no loadFailed follows.
    if (status == 204 || status == 205) {
        // No content: the browser stays on the page it shows.
        m_lastLoadUrl = url;
        return finishLoad();
    }
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // An attachment disposition makes a download even of text/html. Like a download type, it fails
    // the load with a reason naming the suggested file, and the page shown stays.
    const bool attachment = reply->rawHeader("Content-Disposition").trimmed().toLower().startsWith("attachment");
    const Shown shown = contentType.isEmpty() ? Shown::Html : shownAs(contentType);
    if (attachment || shown == Shown::Download)
        return fail(url, downloadReason(suggestedFileName(reply)));
    // show() keeps this in m_notPage, and ineligibility() lists it first.
    QString notPage;
    if (contentType.isEmpty())
        notPage = u"the server did not say what it sent, and the browser guesses"_s;
    else if (shown == Shown::Other)
        notPage = u"the address gives %1, which the browser shows as a document of its own"_s.arg(
            QString::fromLatin1(contentType.split(';').first().trimmed()));
    const QByteArray bytes = reply->readAll();
    // Set before the page is shown; finishLoad() emits loadFailed with it only when it is not
    // empty.
    m_loadError = HttpStatusReason(status);
    fetchStyleSheets(url, bytes, contentType, notPage);
}

// Runs from the event loop under the same serial check as the other paths. A folder shows an empty
// page with a reason why it reads otherwise. A missing file fails as not found, and one that
// cannot be opened fails as access denied. The content type is left empty, so the body reaches the
// parser with no declared type.
void HttpHtmlEngine::loadLocalFile(const QUrl &url)
{
    const quint64 serial = m_loadSerial;
    QTimer::singleShot(0, this, [this, url, serial] {
        if (serial != m_loadSerial)
            return;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.isDir())
            return show(url, HtmlTree::parse(QByteArray(), "text/html"),
                        u"the address is a folder, which the browser shows as a list of its files"_s, {});
        QFile file(path);
        if (!info.exists())
            return fail(url, NetErrorReason(neterror::FileNotFound));
        if (!file.open(QIODevice::ReadOnly))
            return fail(url, NetErrorReason(neterror::AccessDenied));
        const QString notPage = isLocalHtml(path)
                                    ? QString()
                                    : u"the file is no HTML page by its name, and the browser shows it its own way"_s;
        fetchStyleSheets(url, file.readAll(), QByteArray(), notPage);
    });
}

// The page's style sheets, each fetched once for the engine's life: a sheet
// that sets what changes texts makes the page ineligible.
void HttpHtmlEngine::fetchStyleSheets(const QUrl &pageUrl, const QByteArray &bytes, const QByteArray &contentType,
                                      const QString &notPage)
{
    QList<QUrl> wanted;
    // Shared because the proceed lambda is copied into every sheet's callback. All the copies see
    // one tree, which show() moves out once.
    auto tree = std::make_shared<HtmlTree>(HtmlTree::parse(bytes, contentType));
    const QList<QUrl> links = StaticPage::styleSheetLinks(*tree, pageUrl);
    for (const QUrl &sheet : links) {
        // Sheets already in the cache are not fetched again, whether they were read or failed, and
        // a sheet this page links twice is wanted only once.
        if (!m_styleSheets.contains(sheet.toString()) && !wanted.contains(sheet))
            wanted.append(sheet);
    }
    const quint64 serial = m_loadSerial;
    // Counts the sheets still outstanding and is shared by their callbacks; the callback that
    // brings it to zero runs proceed.
    auto pending = std::make_shared<int>(int(wanted.size()));
    // Walks every link of the page in order, cached or new. A sheet that is absent or stored as
    // failed shows the page with a reason of its own, unless notPage already gives one. Otherwise
    // the sheets reach show() in link order.
    const auto proceed = [this, serial, pageUrl, tree, links, notPage] {
        if (serial != m_loadSerial)
            return;
        QStringList sheets;
        for (const QUrl &sheet : links) {
            const auto it = m_styleSheets.find(sheet.toString());
            if (it == m_styleSheets.end() || !it->second)
                return show(pageUrl, std::move(*tree),
                            notPage.isEmpty() ? u"a style sheet of the page could not be read"_s : notPage, {});
            sheets.append(*it->second);
        }
        show(pageUrl, std::move(*tree), notPage, sheets);
    };
    // With nothing to fetch, the page is shown at once, inside the caller's own event-loop
    // callback.
    if (wanted.isEmpty())
        return proceed();
    for (const QUrl &sheet : std::as_const(wanted)) {
        // Results are stored by address for the engine's life, failures included as nullopt, so a
        // failed sheet keeps every later page that links it ineligible.
        const auto store = [this, sheet, pending, proceed](std::optional<QString> text) {
            m_styleSheets[sheet.toString()] = std::move(text);
            if (--*pending == 0)
                proceed();
        };
        // A local sheet is read at once; if it is the last one wanted, proceed() runs inside this
        // loop.
        if (sheet.isLocalFile()) {
            QFile file(sheet.toLocalFile());
            store(file.open(QIODevice::ReadOnly) ? std::optional<QString>(QString::fromUtf8(file.readAll()))
                                                 : std::nullopt);
            continue;
        }
        QNetworkRequest request(sheet);
        request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
        // Unlike page loads, sheet requests follow redirects on their own, except from https to
        // http. These replies are not m_reply, so stop() and a new load leave them running. Their
        // results are still cached, and the serial check in proceed() keeps a stale page from
        // being shown.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        if (m_loadTimeoutMs > 0)
            request.setTransferTimeout(m_loadTimeoutMs);
        QNetworkReply *reply = m_network->get(request);
        connect(reply, &QNetworkReply::finished, this, [reply, store] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A network error or an HTTP status of 400 and above counts as a sheet that could not
            // be read.
            if (reply->error() != QNetworkReply::NoError || status >= 400)
                return store(std::nullopt);
            store(QString::fromUtf8(reply->readAll()));
        });
    }
}

void HttpHtmlEngine::show(const QUrl &url, HtmlTree tree, const QString &notPage, const QStringList &styleSheets)
{
    // allStyleSheets is true because every linked sheet was either read or named above as unread.
    m_page = std::make_unique<StaticPage>(std::move(tree), url, styleSheets, true);
    m_notPage = notPage;
    m_url = url;
    m_lastLoadUrl = url;
    // Adding a page after going back drops the forward entries. With [A, B, C] at position 0,
    // showing D resizes to [A] and appends, giving [A, D] at 1. Loads from goBack() and
    // goForward() leave history alone, because their position has already moved.
    if (m_addToHistory) {
        if (m_historyAt + 1 < int(m_history.size()))
            m_history.resize(std::size_t(m_historyAt + 1));
        m_history.push_back(url);
        m_historyAt = int(m_history.size()) - 1;
    }
    Q_EMIT navigateComplete(url);
    Q_EMIT progressChange(100, 100);
    // The first title element in document order gives the title, with its white space simplified;
    // a page without one emits no titleChanged.
    for (int i : m_page->tree().elements()) {
        if (m_page->tree().node(i).isHtml(u"title")) {
            Q_EMIT titleChanged(m_page->tree().textContent(i).simplified());
            break;
        }
    }
    finishLoad();
}

void HttpHtmlEngine::fail(const QUrl &url, const QString &reason)
{
    // The page shown stays. documentComplete names url(), the page still shown, while
    // lastLoadUrl() gives the address that failed. Unlike show(), this emits no navigateComplete
    // or progressChange.
    m_lastLoadUrl = url;
    m_loadError = reason;
    setLoading(false);
    Q_EMIT downloadComplete();
    Q_EMIT documentComplete(this->url());
    Q_EMIT loadFailed(reason);
}

void HttpHtmlEngine::finishLoad()
{
    // Ends a load that showed a page, or kept the old one for 204 and 205. loadFailed comes last,
    // and only when m_loadError holds a reason.
    setLoading(false);
    Q_EMIT downloadComplete();
    Q_EMIT documentComplete(url());
    if (!m_loadError.isEmpty())
        Q_EMIT loadFailed(m_loadError);
}

void HttpHtmlEngine::setLoading(bool loading)
{
    // readyStateChanged is emitted only when the state actually changes.
    const int before = readyState();
    m_loading = loading;
    if (readyState() != before)
        Q_EMIT readyStateChanged(readyState());
}

void HttpHtmlEngine::goBack()
{
    // The position moves before the load and stays moved, even if that load fails or is held.
    if (m_historyAt <= 0)
        return;
    --m_historyAt;
    load(m_history[std::size_t(m_historyAt)], false);
}

void HttpHtmlEngine::goForward()
{
    if (m_historyAt + 1 >= int(m_history.size()))
        return;
    ++m_historyAt;
    load(m_history[std::size_t(m_historyAt)], false);
}

void HttpHtmlEngine::setHtml(const QString &html, const QUrl &baseUrl)
{
    // Abandons any load as load() does, then shows the given markup at baseUrl from the event loop
    // and adds it to history. Unlike load(), it emits no beforeNavigate or downloadBegin, and
    // lastLoadUrl changes only when the page is shown.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    ++m_loadSerial;
    m_addToHistory = true;
    m_loadError.clear();
    setLoading(true);
    const quint64 serial = m_loadSerial;
    QTimer::singleShot(0, this, [this, html, baseUrl, serial] {
        if (serial == m_loadSerial)
            show(baseUrl, HtmlTree::parseText(html), QString(), {});
    });
}

void HttpHtmlEngine::stop()
{
    // An idle engine is left alone, while a held or refused load counts as busy and is released
    // here. The serial bump drops every deferred step, and no completion signal is emitted.
    if (!busy())
        return;
    ++m_loadSerial;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply = nullptr;
    }
    setLoading(false);
}

int HttpHtmlEngine::readyState() const
{
    return m_loading ? Loading : Complete;
}

bool HttpHtmlEngine::busy() const
{
    return m_loading;
}

QUrl HttpHtmlEngine::url() const
{
    return m_url;
}

QUrl HttpHtmlEngine::lastLoadUrl() const
{
    // Before any load or redirect sets it, this is the address of the page shown.
    return m_lastLoadUrl.isEmpty() ? url() : m_lastLoadUrl;
}

QString HttpHtmlEngine::servedBy() const
{
    return u"the HTTP engine served every page"_s;
}

QStringList HttpHtmlEngine::ineligibility() const
{
    // No page means no reasons. The reason why the answer is not an HTML page comes before the
    // page's own reasons.
    if (!m_page)
        return {};
    QStringList reasons = m_page->ineligibility();
    if (!m_notPage.isEmpty())
        reasons.prepend(m_notPage);
    return reasons;
}

// --- document calls ---------------------------------------------------------

template <typename T>
void HttpHtmlEngine::answer(Reply<T> done, std::function<T()> work)
{
    // From the event loop, as the browser's answers come, on the page shown then.
    QTimer::singleShot(0, this, [this, done = std::move(done), work = std::move(work)] {
        // Checked when the answer runs rather than when it is asked for, so a load that finishes
        // in between decides which page is read. work() reports failure by throwing EngineError,
        // whose message comes back with a default-constructed value.
        if (!m_page)
            return done(T(), u"Cannot read the page: no page is loaded."_s);
        try {
            done(work(), QString());
        } catch (const EngineError &e) {
            done(T(), e.message());
        }
    });
}

void HttpHtmlEngine::readPageText(Reply<QString> done)
{
    answer<QString>(std::move(done), [this] {
        // When warnings are enabled, the notice goes out on every read, before the text.
        // read(false) leaves out the list of elements too long to write.
        warnIfIneligible();
        return m_page->read(false).text;
    });
}

void HttpHtmlEngine::readPage(Reply<PageRead> done)
{
    answer<PageRead>(std::move(done), [this] {
        warnIfIneligible();
        // read(true) also reports the elements too long to write, with excerpts.
        return m_page->read(true);
    });
}

void HttpHtmlEngine::warnIfIneligible()
{
    // Only after setWarnIneligible(true); an eligible page says nothing.
    if (!m_warnIneligible)
        return;
    if (const QStringList reasons = ineligibility(); !reasons.isEmpty())
        Q_EMIT notice(u"%1 is not eligible for the HTTP engine (%2): its text may differ from the browser's."_s.arg(
            url().toDisplayString(), reasons.join(u"; "_s)));
}

void HttpHtmlEngine::readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done)
{
    answer<std::vector<ElementInfo>>(std::move(done), [this, tagNames] { return m_page->elements(tagNames); });
}

void HttpHtmlEngine::readLinks(Reply<std::vector<ElementInfo>> done)
{
    answer<std::vector<ElementInfo>>(std::move(done), [this] { return m_page->links(); });
}

void HttpHtmlEngine::readLinkText(int index, Reply<QString> done)
{
    answer<QString>(std::move(done), [this, index] {
        // The index counts the page's links, a and area elements with an href, in document order,
        // numbered as links() numbers them.
        const int node = m_page->linkNode(index);
        if (node < 0)
            throw EngineError(u"Cannot read a link's text: The page has no link at position %1."_s.arg(index));
        return m_page->innerText(node);
    });
}

void HttpHtmlEngine::startClickElement(int index, Done done)
{
    // Failures are reported from the event loop, like every answer. The index counts all elements
    // in document order, numbered as elements() numbers them when unfiltered.
    if (!m_page)
        return QTimer::singleShot(0, this, [done] { done(u"Cannot click the element: no page is loaded."_s); });
    const int node = m_page->elementNode(index);
    if (node < 0)
        return QTimer::singleShot(0, this, [done, index] {
            done(u"Cannot click the element: The page has no element at position %1."_s.arg(index));
        });
    follow(node, std::move(done));
}

void HttpHtmlEngine::startClickLink(int index, Done done)
{
    if (!m_page)
        return QTimer::singleShot(0, this, [done] { done(u"Cannot click the link: no page is loaded."_s); });
    const int node = m_page->linkNode(index);
    if (node < 0)
        return QTimer::singleShot(0, this, [done, index] {
            done(u"Cannot click the link: The page has no link at position %1."_s.arg(index));
        });
    follow(node, std::move(done));
}

void HttpHtmlEngine::follow(int node, Done done)
{
    // Checks run in this order, and the first refusal wins: no address, a download attribute, an
    // onclick handler on the element or any ancestor up to the root, a javascript: address, and
    // then a target off the web from a page not allowed to lead there. href() gives an address
    // already resolved and normalized, or nothing for an element that is no link.
    const HtmlNode &n = m_page->tree().node(node);
    const QString href = m_page->href(node);
    QString refusal;
    if (href.isEmpty())
        refusal = u"Cannot click the <%1> element: only a page's scripts or forms act on it, and the HTTP engine "
                  "runs neither (use the browser engine)."_s.arg(n.name);
    const QUrl target(href);
    if (refusal.isEmpty() && n.hasAttribute(u"download"))
        refusal = u"Cannot click the link: it asks for its address to be downloaded (a download attribute), which "
                  "the HTTP engine does not do (use the browser engine)."_s;
    // Follows parent links up to the root and stops at the first handler found.
    for (int a = node; refusal.isEmpty() && a >= 0; a = m_page->tree().node(a).parent) {
        if (m_page->tree().node(a).hasAttribute(u"onclick"))
            refusal = u"Cannot click the link: %1 has an onclick handler, a script the HTTP engine does not run "
                      "(use the browser engine)."_s.arg(a == node ? u"it"_s : u"an element around it"_s);
    }
    if (refusal.isEmpty() && target.scheme() == u"javascript")
        refusal = u"Cannot click the link: it runs a script, and the HTTP engine runs none (use the browser engine)."_s;
    // As the browser: a page from the web leads only to the web; only a local
    // page the capture may open leads elsewhere (and then through load()'s
    // local-file rule).
    const bool webTarget = target.scheme() == u"http" || target.scheme() == u"https";
    // True only for a local page that load() itself would open without refusal.
    const bool permittedLocalPage = m_url.isLocalFile() && refusedLoadReason(m_url).isEmpty();
    if (refusal.isEmpty() && !webTarget && !permittedLocalPage)
        refusal = u"Cannot click the link: it leads to a %1: address, which the browser does not open from a page "
                  "on the web."_s.arg(target.scheme().isEmpty() ? u"local"_s : target.scheme());
    if (!refusal.isEmpty())
        return QTimer::singleShot(0, this, [done, refusal] { done(refusal); });
    const QUrl here = url();
    // A target that differs from the page shown only by its fragment, such as #part2 on the same
    // page, moves m_url and emits navigateComplete, with no load and no history entry.
    if (target.hasFragment() && target.adjusted(QUrl::RemoveFragment) == here.adjusted(QUrl::RemoveFragment)) {
        // The same page at another place: only the address changes.
        m_url = target;
        Q_EMIT navigateComplete(target);
        return QTimer::singleShot(0, this, [done] { done(QString()); });
    }
    // done reports that the click started a load, not how the load ends; load() may still refuse
    // or hold the target.
    navigate(target);
    QTimer::singleShot(0, this, [done] { done(QString()); });
}

} // namespace harvexa
