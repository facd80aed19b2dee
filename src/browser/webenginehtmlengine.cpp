#include "browser/webenginehtmlengine.h"

#include "browser/loadfailure.h"
#include "browser/localfileguard.h"
#include "browser/scripts.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <memory>
#include <utility>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// Chromium reports the start of a requested navigation within milliseconds; a
// request that has not started after this long was refused or turned into a
// download and must not hold the ready state at Loading.
constexpr int RequestExpiryMs = 5000;

// Chromium reports a download a few milliseconds after the navigation it
// ended; a load that ended without a page is taken for a stopped one (or a
// "204 No Content") once this has passed without such a report.
constexpr int DownloadGraceMs = 2000;

QString operationName(const char *operation)
{
    return QString::fromLatin1(operation);
}

} // namespace

WebEngineHtmlEngine::WebEngineHtmlEngine(QWebEnginePage *page, QObject *parent)
    : HtmlEngine(parent)
    , m_page(page ? page : new QWebEnginePage(this))
{
    m_everLoaded = !m_page->url().isEmpty();
    m_requestExpiry.setSingleShot(true);
    m_requestExpiry.setInterval(RequestExpiryMs);
    connect(&m_requestExpiry, &QTimer::timeout, this, [this] {
        m_requested = false;
        updateState();
    });
    m_downloadGrace.setSingleShot(true);
    m_downloadGrace.setInterval(DownloadGraceMs);
    connect(&m_downloadGrace, &QTimer::timeout, this, [this] {
        m_awaitingDownload = false;
        updateState();
    });

    connect(m_page, &QWebEnginePage::navigationRequested, this, &WebEngineHtmlEngine::onNavigationRequested);
    connect(m_page, &QWebEnginePage::newWindowRequested, this, &WebEngineHtmlEngine::onNewWindowRequested);
    connect(m_page, &QWebEnginePage::loadStarted, this, &WebEngineHtmlEngine::onLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebEngineHtmlEngine::onLoadFinished);
    connect(m_page, &QWebEnginePage::urlChanged, this, &WebEngineHtmlEngine::onUrlChanged);
    connect(m_page, &QWebEnginePage::loadProgress, this,
            [this](int progress) { Q_EMIT progressChange(progress, 100); });
    connect(m_page, &QWebEnginePage::titleChanged, this, &HtmlEngine::titleChanged);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebEngineHtmlEngine::onLoadingChanged);
    // Every page of the profile reports its downloads here; a download that
    // is not accepted is cancelled, so nothing is saved.
    connect(m_page->profile(), &QWebEngineProfile::downloadRequested, this, &WebEngineHtmlEngine::onDownloadRequested);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
        if (const QString reason = processEndReason(status); !reason.isEmpty())
            onProcessEnded(reason);
    });

    // What a local page reads ends up in its text and so in the output. The
    // guard lives as long as the page, which may outlive this engine.
    m_page->setUrlRequestInterceptor(new LocalFileGuard(m_page));
}

WebEngineHtmlEngine::~WebEngineHtmlEngine() = default;

QWebEnginePage *WebEngineHtmlEngine::page() const
{
    return m_page;
}

void WebEngineHtmlEngine::setClickGracePeriod(int ms)
{
    m_clickGrace = ms;
}

// --- navigation -------------------------------------------------------------

void WebEngineHtmlEngine::navigate(const QUrl &url)
{
    if (!m_page)
        return;
    expectNavigation(url);
    m_page->load(url);
}

void WebEngineHtmlEngine::goBack()
{
    if (!m_page || !m_page->history()->canGoBack())
        return;
    expectNavigation();
    m_page->history()->back();
}

void WebEngineHtmlEngine::goForward()
{
    if (!m_page || !m_page->history()->canGoForward())
        return;
    expectNavigation();
    m_page->history()->forward();
}

void WebEngineHtmlEngine::setHtml(const QString &html, const QUrl &baseUrl)
{
    if (!m_page)
        return;
    expectNavigation(baseUrl);
    m_page->setHtml(html, baseUrl);
}

void WebEngineHtmlEngine::stop()
{
    if (!m_page || !busy())
        return;
    // A load Chromium has not started yet, or one the gate holds, ends here;
    // one under way ends when Chromium reports it stopped.
    m_stopped = true;
    m_requested = false;
    m_requestExpiry.stop();
    m_held = false;
    m_awaitingDownload = false;
    m_downloadGrace.stop();
    m_page->triggerAction(QWebEnginePage::Stop);
    updateState();
}

int WebEngineHtmlEngine::readyState() const
{
    return m_state;
}

bool WebEngineHtmlEngine::busy() const
{
    return m_loading || m_requested || m_held || m_outcomePending || m_awaitingDownload;
}

QUrl WebEngineHtmlEngine::url() const
{
    return m_page ? m_page->url() : QUrl();
}

QUrl WebEngineHtmlEngine::lastLoadUrl() const
{
    return m_lastLoadUrl.isEmpty() ? url() : m_lastLoadUrl;
}

void WebEngineHtmlEngine::expectNavigation(const QUrl &url)
{
    m_everLoaded = true;
    m_requested = true;
    m_requestedUrl = url;
    if (!url.isEmpty())
        m_lastLoadUrl = url;
    m_refusedUrl.clear();
    m_held = false;
    m_stopped = false;
    m_awaitingDownload = false;
    m_downloadGrace.stop();
    ++m_navigationSerial;
    m_requestExpiry.start();
    updateState();
}

void WebEngineHtmlEngine::updateState()
{
    const int state = busy() ? Loading : Complete;
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT readyStateChanged(state);
}

void WebEngineHtmlEngine::onNavigationRequested(QWebEngineNavigationRequest &request)
{
    const QUrl url = request.url();
    if (request.isMainFrame()) {
        if (const QString reason = refusedLoadReason(url); !reason.isEmpty()) {
            request.reject();
            return refuse(url, reason);
        }
        if (!navigationAllowed(url)) {
            request.reject();
            return hold(url);
        }
    }
    Q_EMIT beforeNavigate(url);
    if (request.isMainFrame())
        expectNavigation(url);
}

void WebEngineHtmlEngine::refuse(const QUrl &url, const QString &reason)
{
    // Chromium still reports the refused load as started and aborted; that
    // report must not clear the reason.
    m_refusedUrl = url;
    m_requested = false;
    m_requestExpiry.stop();
    // A click that asked for it has its answer.
    ++m_navigationSerial;
    failLoad(url, reason);
    updateState();
}

void WebEngineHtmlEngine::hold(const QUrl &url)
{
    m_held = true;
    m_lastLoadUrl = url;
    m_requested = false;
    m_requestExpiry.stop();
    ++m_navigationSerial;
    updateState();
}

void WebEngineHtmlEngine::failLoad(const QUrl &url, const QString &reason)
{
    m_lastLoadUrl = url;
    m_loadError = reason;
    Q_EMIT loadFailed(reason);
}

void WebEngineHtmlEngine::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // Only windows that a click asks for: pop-ups a page opens on its own
    // must not take the page away.
    if (m_page && (m_clicksRunning > 0 || request.isUserInitiated()))
        navigate(request.requestedUrl());
}

void WebEngineHtmlEngine::onLoadStarted()
{
    m_everLoaded = true;
    m_loading = true;
    m_requested = false;
    m_requestExpiry.stop();
    m_awaitingDownload = false;
    m_downloadGrace.stop();
    ++m_navigationSerial;
    updateState();
    Q_EMIT downloadBegin();
}

void WebEngineHtmlEngine::onLoadFinished(bool ok)
{
    m_loading = false;
    m_requested = false;
    m_requestExpiry.stop();
    // Why it failed comes next, in the same event (onLoadingChanged); until
    // then the page is not complete. Should that report not come, the
    // event loop's next turn ends the wait for it.
    if (!ok) {
        m_outcomePending = true;
        QTimer::singleShot(0, this, [this] {
            if (std::exchange(m_outcomePending, false))
                updateState();
        });
    }
    updateState();
    Q_EMIT downloadComplete();
    Q_EMIT documentComplete(url());
}

void WebEngineHtmlEngine::onUrlChanged(const QUrl &url)
{
    // A same-document navigation changes the address without a load; it ends
    // a request for that address (or for an unknown one: history steps).
    ++m_navigationSerial;
    if (!m_loading && (m_requestedUrl.isEmpty() || m_requestedUrl == url)) {
        m_requested = false;
        m_requestExpiry.stop();
        updateState();
    }
    Q_EMIT navigateComplete(url);
}

// --- load failures ----------------------------------------------------------

QString WebEngineHtmlEngine::loadError() const
{
    return m_loadError;
}

// Qt reports the outcome right after loadFinished, in the same event, so the
// reason is in place before any wait for the ready state returns.
void WebEngineHtmlEngine::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // A refused or held navigation is still reported as started and aborted;
    // it keeps what refuse() and hold() made of it. A refusal is the last word
    // until another navigation is let through: a page whose script was
    // refused while it loaded does not complete as a page that loaded.
    const bool settled = !m_refusedUrl.isEmpty() || (m_held && info.url() == m_lastLoadUrl);
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        if (!settled) {
            m_lastLoadUrl = info.url();
            m_loadError.clear();
            m_processEnded = false;
        }
        return;
    }
    m_outcomePending = false;
    if (!settled)
        takeOutcome(info);
    updateState();
}

void WebEngineHtmlEngine::takeOutcome(const QWebEngineLoadingInfo &info)
{
    if (const QString reason = loadFailureReason(info); !reason.isEmpty()) {
        // A load that the page's process took down with it failed for that
        // reason already.
        if (!m_processEnded)
            failLoad(info.url(), reason);
        return;
    }
    const bool loaded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    if (loaded) {
        m_loadError.clear();
        m_processEnded = false;
    }
    // Replaced by another navigation, which is the last load now; a load
    // stopped or replaced leaves the reason as it was.
    if (m_loading || m_requested || m_held)
        return;
    m_lastLoadUrl = info.url();
    // Stopped, answered without content, or turned into a download: only a
    // download is reported, a moment later. A load stop() ended is none.
    if (!loaded && !std::exchange(m_stopped, false)) {
        m_awaitingDownload = true;
        m_downloadGrace.start();
    }
}

void WebEngineHtmlEngine::onProcessEnded(const QString &reason)
{
    m_processEnded = true;
    m_loadError = reason;
    // Chromium may never finish a load whose page process is gone: a wait for
    // the ready state must end now rather than at its timeout.
    m_loading = false;
    m_requested = false;
    m_outcomePending = false;
    m_awaitingDownload = false;
    m_requestExpiry.stop();
    m_downloadGrace.stop();
    updateState();
    Q_EMIT loadFailed(reason);
}

void WebEngineHtmlEngine::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    if (!m_page || download->page() != m_page)
        return;
    // Only a download that ended the page's last load is that load's failure:
    // one a page script starts (a link with a download attribute) is not.
    if (m_loading || m_requested || m_held || (!m_awaitingDownload && download->url() != m_lastLoadUrl))
        return;
    m_awaitingDownload = false;
    m_downloadGrace.stop();
    failLoad(download->url(), downloadReason(download->suggestedFileName()));
    updateState();
}

// --- document calls ---------------------------------------------------------

void WebEngineHtmlEngine::runScript(const QString &script, const char *operation, Reply<QVariant> done)
{
    const QString name = operationName(operation);
    const auto fail = [&done, &name](const QString &why) {
        QTimer::singleShot(0, [done, message = u"Cannot %1: %2"_s.arg(name, why)] { done(QVariant(), message); });
    };
    if (!m_page)
        return fail(u"the browser is gone."_s);
    if (!m_everLoaded)
        return fail(u"no page is loaded."_s);
    // A page without its process would never answer.
    if (m_processEnded)
        return fail(m_loadError + u'.');

    // The answer and the time limit race; whichever comes first answers, once.
    // Either may come after this engine is gone.
    struct Call
    {
        Reply<QVariant> done;
        QString name;
        bool answered = false;
        void answer(const QVariant &value, const QString &error)
        {
            if (answered)
                return;
            answered = true;
            done(value, error);
        }
    };
    auto call = std::make_shared<Call>(Call{std::move(done), name});
    auto *timeout = new QTimer(this);
    timeout->setSingleShot(true);
    QPointer<QTimer> timer(timeout);
    const int limitMs = answerTimeout();
    connect(timeout, &QTimer::timeout, this, [call, timeout, limitMs] {
        timeout->deleteLater();
        call->answer(QVariant(),
                     u"Cannot %1: the page did not answer within %2 seconds."_s.arg(call->name).arg(limitMs / 1000.0));
    });
    // A page that goes away never answers.
    connect(m_page, &QObject::destroyed, timeout, [call, timeout] {
        timeout->deleteLater();
        call->answer(QVariant(), u"Cannot %1: the browser is gone."_s.arg(call->name));
    });
    if (limitMs > 0)
        timeout->start(limitMs);

    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [call, timer](const QVariant &value) {
        if (timer)
            timer->deleteLater();
        const QVariantMap envelope = value.toMap();
        if (const auto error = envelope.constFind(u"error"_s); error != envelope.cend())
            return call->answer(QVariant(), u"Cannot %1: %2"_s.arg(call->name, error->toString()));
        if (const auto ok = envelope.constFind(u"ok"_s); ok != envelope.cend())
            return call->answer(*ok, QString());
        call->answer(QVariant(), u"Cannot %1: the page gave no answer."_s.arg(call->name));
    });
}

void WebEngineHtmlEngine::readPageText(Reply<QString> done)
{
    runScript(scripts::pageText(), "read the page text",
              [done](const QVariant &value, const QString &error) { done(value.toString(), error); });
}

void WebEngineHtmlEngine::readPage(Reply<PageRead> done)
{
    runScript(scripts::pageRead(), "read the page text", [done](const QVariant &value, const QString &error) {
        PageRead read;
        if (!error.isEmpty())
            return done(std::move(read), error);
        const QVariantMap answer = value.toMap();
        read.text = answer.value(u"text"_s).toString();
        for (const QVariant &row : answer.value(u"leftOut"_s).toList()) {
            const QVariantList f = row.toList();
            if (f.size() < 3)
                return done({}, u"Cannot read the page text: the page gave a malformed answer."_s);
            read.leftOut.push_back({f[0].toString(), f[1].toString(), f[2].toLongLong()});
        }
        done(std::move(read), QString());
    });
}

void WebEngineHtmlEngine::runRecords(const QString &script, const char *operation, Reply<std::vector<ElementInfo>> done)
{
    const QString name = operationName(operation);
    runScript(script, operation, [done, name](const QVariant &value, const QString &error) {
        std::vector<ElementInfo> out;
        if (!error.isEmpty())
            return done(std::move(out), error);
        const QVariantList rows = value.toList();
        out.reserve(rows.size());
        for (const QVariant &row : rows) {
            const QVariantList f = row.toList();
            if (f.size() < 9)
                return done({}, u"Cannot %1: the page gave a malformed answer."_s.arg(name));
            ElementInfo e;
            e.index = f[0].toInt();
            e.tagName = f[1].toString();
            e.id = f[2].toString();
            e.className = f[3].toString();
            e.title = f[4].toString();
            e.innerText = f[5].toString();
            e.outerHTML = f[6].toString();
            e.href = f[7].toString();
            e.isLink = f[8].toBool();
            out.push_back(std::move(e));
        }
        done(std::move(out), QString());
    });
}

void WebEngineHtmlEngine::readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done)
{
    runRecords(scripts::elements(tagNames), "read the page's elements", std::move(done));
}

void WebEngineHtmlEngine::readLinks(Reply<std::vector<ElementInfo>> done)
{
    runRecords(scripts::links(), "read the page's links", std::move(done));
}

void WebEngineHtmlEngine::readLinkText(int index, Reply<QString> done)
{
    runScript(scripts::linkText(index), "read a link's text",
              [done](const QVariant &value, const QString &error) { done(value.toString(), error); });
}

void WebEngineHtmlEngine::startClickElement(int index, Done done)
{
    click(scripts::elementClick(index), "click the element", std::move(done));
}

void WebEngineHtmlEngine::startClickLink(int index, Done done)
{
    click(scripts::linkClick(index), "click the link", std::move(done));
}

void WebEngineHtmlEngine::click(const QString &script, const char *operation, Done done)
{
    const quint64 before = m_navigationSerial;
    ++m_clicksRunning;
    QPointer<WebEngineHtmlEngine> self(this);
    runScript(script, operation, [this, self, before, done](const QVariant &, const QString &error) {
        if (!self)
            return done(error.isEmpty() ? u"The browser is gone."_s : error);
        if (!error.isEmpty() || m_navigationSerial != before || m_clickGrace <= 0 || !m_page) {
            --m_clicksRunning;
            return done(error);
        }
        awaitClickNavigation(before, done);
    });
}

void WebEngineHtmlEngine::awaitClickNavigation(quint64 before, const Done &done)
{
    // Waits for the navigation the click may have started; see the header. The
    // engine's own handlers were connected first, so the serial is current
    // when these run; a frame's navigation does not end the wait.
    auto *watch = new QObject(this);
    auto finished = std::make_shared<bool>(false);
    const auto finish = [this, watch, finished, done] {
        if (*finished)
            return;
        *finished = true;
        --m_clicksRunning;
        watch->deleteLater();
        done(QString());
    };
    const auto navigated = [this, before, finish] {
        if (m_navigationSerial != before)
            finish();
    };
    auto *grace = new QTimer(watch);
    grace->setSingleShot(true);
    connect(grace, &QTimer::timeout, watch, finish);
    connect(m_page, &QObject::destroyed, watch, finish);
    connect(m_page, &QWebEnginePage::navigationRequested, watch, navigated);
    connect(m_page, &QWebEnginePage::loadStarted, watch, navigated);
    connect(m_page, &QWebEnginePage::urlChanged, watch, navigated);
    connect(this, &HtmlEngine::readyStateChanged, watch, navigated);
    grace->start(m_clickGrace);
}

} // namespace harvexa

// Its own object file: a program built without the browser links none of it.
#include "moc_webenginehtmlengine.cpp"
