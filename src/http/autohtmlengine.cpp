/*
 * Puts a browser engine and an HTTP engine behind one HtmlEngine and sends each call to one or
 * both according to a mode that starts at Both. On page 1 both engines load the address. compare()
 * reads the browser's page, then checks the HTTP engine's load error, URL, eligibility and text
 * against it. At the page turn, startClickElement moves to Http only when the next-page element is
 * a plain link and the texts agreed, and it returns to Both on every m_recheckEvery-th page. Any
 * mismatch switches to Browser, through fallBack() when the browser must first reach the HTTP
 * engine's page. Signals pass on only from the active engine, and the ready state of both is
 * merged in updateState().
 */
#include "http/autohtmlengine.h"

#include "http/httphtmlengine.h"

#include <QTimer>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// A link the HTTP engine follows as the browser would: an anchor or an area
// with a web or file address, no handler of its own that a click would run,
// and nothing that makes the click a download.
bool plainLink(const StaticPage &page, int node)
{
    // A node below zero stands for no element: startClickElement passes -1 when the HTTP engine
    // has no page.
    if (node < 0)
        return false;
    const HtmlNode &n = page.tree().node(node);
    // Only an a or area in the HTML namespace passes. It needs an href and must not carry
    // download, so an svg a or a download link is refused.
    if (n.space != HtmlNode::Space::Html || (n.name != u"a" && n.name != u"area") || !n.hasAttribute(u"href")
        || n.hasAttribute(u"download"))
        return false;
    // The test matches the name prefix, so an attribute such as onclick or onmouseover counts as a
    // handler and refuses the link.
    for (const auto &attribute : n.attributes) {
        if (attribute.first.startsWith(u"on"_s))
            return false;
    }
    // The target's scheme decides: http and https always pass, and a local file passes only when
    // the page itself is a local file.
    const QUrl target(page.href(node));
    // A local file only from a local page: a page from the web may not open one.
    return target.scheme() == u"http" || target.scheme() == u"https"
           || (target.isLocalFile() && page.url().isLocalFile());
}

} // namespace

// recheckEvery is clamped to at least 1, so the modulo in startClickElement never divides by zero;
// 0 becomes 1, which puts every later page in Both.
AutoHtmlEngine::AutoHtmlEngine(std::unique_ptr<HtmlEngine> browser, std::unique_ptr<HttpHtmlEngine> http,
                               int recheckEvery, QStringList revealItems, QObject *parent)
    : HtmlEngine(parent)
    , m_browser(std::move(browser))
    , m_http(std::move(http))
    , m_recheckEvery(std::max(1, recheckEvery))
    , m_revealItems(std::move(revealItems))
{
    // Both engines are watched in every mode, because the mode decides only at emission time which
    // of them speaks.
    watch(*m_browser);
    watch(*m_http);
}

AutoHtmlEngine::~AutoHtmlEngine() = default;

// Connects one signal of an engine to the same signal of this object. The lambda re-emits it only
// while that engine is active(), so in Both and Browser the HTTP engine's copies are dropped.
template <typename... Args>
void AutoHtmlEngine::forward(HtmlEngine &source, void (HtmlEngine::*signal)(Args...))
{
    // The engine the user follows speaks for both.
    connect(&source, signal, this, [this, source = &source, signal](Args... args) {
        // The check runs at each emission, not at connect time, so a mode change at once moves
        // which engine's signals get through.
        if (source == &active())
            (this->*signal)(args...);
    });
}

// readyStateChanged is not forwarded as it comes; it is recomputed in updateState so that in Both
// the HTTP engine can hold the state back.
void AutoHtmlEngine::watch(HtmlEngine &engine)
{
    // The state is both's.
    connect(&engine, &HtmlEngine::readyStateChanged, this, [this] { updateState(); });
    forward(engine, &HtmlEngine::beforeNavigate);
    forward(engine, &HtmlEngine::navigateComplete);
    forward(engine, &HtmlEngine::documentComplete);
    forward(engine, &HtmlEngine::loadFailed);
    forward(engine, &HtmlEngine::downloadBegin);
    forward(engine, &HtmlEngine::downloadComplete);
    forward(engine, &HtmlEngine::progressChange);
    forward(engine, &HtmlEngine::titleChanged);
}

HtmlEngine &AutoHtmlEngine::active() const
{
    // The HTTP engine only in Http mode; in Both and Browser the browser answers.
    return m_mode == Mode::Http ? static_cast<HtmlEngine &>(*m_http) : *m_browser;
}

void AutoHtmlEngine::updateState()
{
    // In Both the merged state stays Loading until the HTTP engine is Complete too. For example,
    // browser Complete and HTTP engine Loading gives Loading, so a caller waiting for Complete
    // waits for both.
    int state = active().readyState();
    if (m_mode == Mode::Both && m_http->readyState() != Complete)
        state = Loading;
    // Emits only on a change; m_state starts as Complete.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT readyStateChanged(state);
}

// --- navigation -------------------------------------------------------------

void AutoHtmlEngine::navigate(const QUrl &url)
{
    // The browser loads unless the mode is Http, and the HTTP engine loads unless it is Browser,
    // so in Both each loads the address.
    if (m_mode != Mode::Http)
        m_browser->navigate(url);
    if (m_mode != Mode::Browser)
        m_http->navigate(url);
    // Runs after both loads have started, so the merged state reflects them at once.
    updateState();
}

void AutoHtmlEngine::goBack()
{
    // Only the active engine moves through its history; the other stays where it was.
    active().goBack();
}

void AutoHtmlEngine::goForward()
{
    active().goForward();
}

// Follows the same routing as navigate().
void AutoHtmlEngine::setHtml(const QString &html, const QUrl &baseUrl)
{
    if (m_mode != Mode::Http)
        m_browser->setHtml(html, baseUrl);
    if (m_mode != Mode::Browser)
        m_http->setHtml(html, baseUrl);
}

// Stops both engines in every mode, since either may still be loading after a mode change.
void AutoHtmlEngine::stop()
{
    m_browser->stop();
    m_http->stop();
}

// The gate is copied into both engines before it is moved into the base, so the move must come
// last.
void AutoHtmlEngine::setNavigationGate(NavigationGate gate)
{
    m_browser->setNavigationGate(gate);
    m_http->setNavigationGate(gate);
    HtmlEngine::setNavigationGate(std::move(gate));
}

// Both engines get the same timeout in every mode, so a later mode switch keeps it.
void AutoHtmlEngine::setAnswerTimeout(int ms)
{
    m_browser->setAnswerTimeout(ms);
    m_http->setAnswerTimeout(ms);
    HtmlEngine::setAnswerTimeout(ms);
}

// The cached value from updateState(), not a live query of either engine.
int AutoHtmlEngine::readyState() const
{
    return m_state;
}

bool AutoHtmlEngine::busy() const
{
    // In Both, the wrapper is busy while either engine is; otherwise only the active one counts.
    return active().busy() || (m_mode == Mode::Both && m_http->busy());
}

QUrl AutoHtmlEngine::url() const
{
    return active().url();
}

QString AutoHtmlEngine::loadError() const
{
    return active().loadError();
}

QUrl AutoHtmlEngine::lastLoadUrl() const
{
    return active().lastLoadUrl();
}

// Sums up the decisions in three forms. Example: a fallback on page 5 gives "pages 2 to 4". A
// fallback on page 2 counts as the browser serving every page, since page 2 was read again by the
// browser.
QString AutoHtmlEngine::servedBy() const
{
    // A page the browser had to read again is the browser's.
    if (!m_everHttp || (m_mode == Mode::Browser && m_fallbackPage <= 2)) {
        // No reason was recorded and the HTTP engine never took over, so the run stopped at page 1
        // before any page turn.
        if (m_fallbackReason.isEmpty())
            return u"the browser served every page: the run went no further than page 1, which the browser "
                   "always reads"_s;
        return u"the browser served every page: %1"_s.arg(m_fallbackReason);
    }
    if (m_mode == Mode::Browser)
        return u"the HTTP engine served pages 2 to %1, the browser the rest: %2"_s.arg(m_fallbackPage - 1)
            .arg(m_fallbackReason);
    return u"the HTTP engine served every page after page 1"_s;
}

// --- decisions --------------------------------------------------------------

void AutoHtmlEngine::fallBack(const QString &reason, const std::function<void()> &then)
{
    // wasHttp is true when the HTTP engine had already served a page (Http mode or past page 1);
    // it only picks the wording of the notice.
    const bool wasHttp = m_mode != Mode::Both || m_pageNumber > 1;
    m_mode = Mode::Browser;
    m_fallbackReason = reason;
    // servedBy() reads this page number to tell which pages the HTTP engine served.
    m_fallbackPage = m_pageNumber;
    Q_EMIT notice(wasHttp ? u"Page %1: the browser reads the rest of this address: %2."_s.arg(m_pageNumber).arg(reason)
                          : u"The browser reads every page of this address: %1."_s.arg(reason));
    updateState();
    // The browser must show this same page before `then` runs.
    const QUrl page = m_http->url();
    // Even when the browser is already there and idle, `then` runs on the next event-loop turn, so
    // the callback is asynchronous on both paths.
    if (m_browser->url() == page && !m_browser->busy())
        return QTimer::singleShot(0, this, then);
    // The browser still shows an earlier page: it opens the one the HTTP
    // engine showed first.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_browser.get(), &HtmlEngine::readyStateChanged, this, [this, connection, then](int state) {
        // States before Complete are ignored; only the finished load lets `then` run.
        if (state != Complete)
            return;
        // The connection lives in a shared_ptr the lambda holds, so the lambda can disconnect
        // itself and `then` runs once.
        QObject::disconnect(*connection);
        then();
    });
    // Navigation starts only after the connection exists, so a Complete emitted during navigate()
    // is not missed.
    m_browser->navigate(page);
}

// In Browser the browser reads alone. In Http the HTTP engine reads unless it finds the page
// ineligible, in which case the browser takes over and reads. In Both the browser reads and its
// result goes to `done`.
void AutoHtmlEngine::compare(bool report, Reply<PageRead> done)
{
    if (m_mode == Mode::Browser)
        return m_browser->readPage(std::move(done));
    if (m_mode == Mode::Http) {
        // An empty list means eligible; each entry is one reason, and they are joined with "; "
        // into the fallback reason.
        const QStringList ineligible = m_http->ineligibility();
        if (ineligible.isEmpty())
            return m_http->readPage(std::move(done));
        return fallBack(u"it is not eligible for the HTTP engine (%1)"_s.arg(ineligible.join(u"; "_s)),
                        [this, done] { m_browser->readPage(done); });
    }
    // Both show this page: the browser's text is the page's; the HTTP
    // engine's decides whether it goes on.
    QPointer<AutoHtmlEngine> self(this);
    // If this wrapper is gone when the browser answers, `self` is null and `done` gets the
    // browser's result without any member being touched.
    m_browser->readPage([this, self, report, done](PageRead browser, const QString &error) {
        if (!self)
            return done(std::move(browser), error);
        // A browser error goes through as it is, and no decision is made; the mode stays Both.
        if (!error.isEmpty())
            return done(std::move(browser), error);
        // `differs` holds the first failing check in this order: HTTP load error, another URL,
        // ineligibility, no page, different text. For example, a page that loaded alike but reads
        // otherwise gets only the last reason.
        QString differs;
        const QStringList ineligible = m_http->ineligibility();
        if (!m_http->loadError().isEmpty())
            differs = u"the HTTP engine could not load page %1 (%2)"_s.arg(m_pageNumber).arg(m_http->loadError());
        else if (m_http->url() != m_browser->url())
            differs = u"page %1 is at %2 for the browser, at %3 without it"_s.arg(m_pageNumber)
                          .arg(m_browser->url().toDisplayString(), m_http->url().toDisplayString());
        else if (!ineligible.isEmpty())
            differs
                = u"page %1 is not eligible for the HTTP engine (%2)"_s.arg(m_pageNumber).arg(ineligible.join(u"; "_s));
        else if (!m_http->page())
            differs = u"the HTTP engine shows no page"_s;
        else if (m_http->page()->read(false).text != browser.text)
            differs = u"page %1 reads otherwise without the browser"_s.arg(m_pageNumber);
        // Read by startClickElement at the next page turn. On page 1 an agreement does not change
        // the mode; the switch to Http waits for the click.
        m_textsAgree = differs.isEmpty();
        if (!m_textsAgree) {
            // On a recheck page the HTTP engine had been serving, so fallBack() brings the browser
            // to the HTTP engine's page. Then `done` gets the browser read taken above.
            if (m_pageNumber > 1)
                return fallBack(differs, [done, browser] { done(browser, QString()); });
            // On page 1 the browser already shows the page and the HTTP engine never served, so
            // the mode switches directly and `done` is called synchronously below.
            m_mode = Mode::Browser;
            m_fallbackReason = differs;
            m_fallbackPage = m_pageNumber;
            Q_EMIT notice(u"The browser reads every page of this address: %1."_s.arg(differs));
            updateState();
        } else if (m_pageNumber > 1) {
            // A page read alike in both: the HTTP engine goes on.
            m_mode = Mode::Http;
            updateState();
        }
        Q_UNUSED(report);
        // In every path that does not fall back, the browser's read is the page's read.
        done(std::move(browser), QString());
    });
}

// Goes through compare() like readPage(), so reading only the text still makes the decision.
void AutoHtmlEngine::readPageText(Reply<QString> done)
{
    compare(false, [done](PageRead read, const QString &error) { done(std::move(read.text), error); });
}

void AutoHtmlEngine::readPage(Reply<PageRead> done)
{
    compare(true, std::move(done));
}

// The elements are kept in m_snapshot so that startClickElement can compare the chosen element
// with the HTTP engine's node at that index.
void AutoHtmlEngine::readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done)
{
    active().readElements(tagNames, [this, done](std::vector<ElementInfo> elements, const QString &error) {
        m_snapshot = elements;
        done(std::move(elements), error);
    });
}

// Only in Http mode are links checked against the reveal texts; in Both the browser reads them and
// no check is made here.
void AutoHtmlEngine::readLinks(Reply<std::vector<ElementInfo>> done)
{
    if (m_mode != Mode::Http)
        return active().readLinks(std::move(done));
    m_http->readLinks([this, done](std::vector<ElementInfo> links, const QString &error) {
        if (error.isEmpty()) {
            for (const ElementInfo &link : links) {
                // An exact, case-sensitive match of a link's text with one reveal text is enough.
                // The HTTP engine's list is dropped, and the browser reads the links again after
                // reaching the page.
                if (m_revealItems.contains(link.innerText))
                    return fallBack(u"page %1 has phone numbers to reveal"_s.arg(m_pageNumber),
                                    [this, done] { m_browser->readLinks(done); });
            }
        }
        // Reached on an error or when no link matches; the HTTP engine's links go out as read.
        done(std::move(links), error);
    });
}

// The index refers to the list the active engine last returned.
void AutoHtmlEngine::readLinkText(int index, Reply<QString> done)
{
    active().readLinkText(index, std::move(done));
}

void AutoHtmlEngine::startClickElement(int index, Done done)
{
    if (m_mode == Mode::Browser)
        return m_browser->startClickElement(index, std::move(done));
    // The element the run chose, as it read it, and the HTTP engine's element
    // at that place: the same link, and a plain one?
    const StaticPage *page = m_http->page();
    // The node the HTTP engine holds for the element index; -1 when it has no page.
    const int node = page ? page->elementNode(index) : -1;
    const ElementInfo *chosen = nullptr;
    // The loop has no break, so when several snapshot entries share the index, the last one is the
    // one compared.
    for (const ElementInfo &e : m_snapshot) {
        if (e.index == index)
            chosen = &e;
    }
    QString why;
    // With no snapshot entry for the index, the href and outerHTML comparison is skipped and only
    // the plain-link test applies.
    if (!page || !plainLink(*page, node))
        why = u"the next-page element of page %1 is no plain link"_s.arg(m_pageNumber);
    else if (chosen && (chosen->href != page->href(node) || chosen->outerHTML != page->tree().outerHtml(node)))
        why = u"the next-page link of page %1 is another without the browser"_s.arg(m_pageNumber);
    if (m_mode == Mode::Both && why.isEmpty() && !m_textsAgree)
        why = m_fallbackReason;
    if (!why.isEmpty()) {
        // In Both the browser already shows this page, so it clicks there directly without
        // fallBack()'s navigation.
        if (m_mode == Mode::Both) {
            m_mode = Mode::Browser;
            m_fallbackReason = why;
            m_fallbackPage = m_pageNumber;
            Q_EMIT notice(u"The browser reads every page of this address: %1."_s.arg(why));
            updateState();
            return m_browser->startClickElement(index, std::move(done));
        }
        // In Http the browser first goes to the HTTP engine's page and then clicks the same index
        // there.
        return fallBack(why, [this, index, done] { m_browser->startClickElement(index, done); });
    }
    // The first handover to the HTTP engine is announced once per engine.
    if (!m_everHttp) {
        m_everHttp = true;
        Q_EMIT notice(u"Page 1 reads alike with and without the browser: the HTTP engine reads the next pages, "
                      "and one page in every %1 again in both."_s.arg(m_recheckEvery));
    }
    ++m_pageNumber;
    // Example with recheckEvery 10: pages 2 to 10 give 1..9 modulo 10 and run in Http; page 11
    // gives 10 % 10 == 0 and runs in Both, as do 21, 31 and so on.
    const bool recheck = (m_pageNumber - 1) % m_recheckEvery == 0;
    m_mode = recheck ? Mode::Both : Mode::Http;
    // Reset so that the new page must agree again before the next page turn.
    m_textsAgree = false;
    // On a recheck the browser opens the link's address directly while the HTTP engine clicks;
    // `page` is non-null here because plainLink() needed it.
    if (recheck)
        m_browser->navigate(QUrl(page->href(node)));
    m_http->startClickElement(index, std::move(done));
    // Called after both loads start, so in Both the state is Loading until both finish.
    updateState();
}

// Any link click here is a reveal, and every one ends HTTP serving for the address. On page 1 in
// Both the browser already shows the page, so it clicks directly; otherwise fallBack() first
// brings the browser to the HTTP engine's page.
void AutoHtmlEngine::startClickLink(int index, Done done)
{
    if (m_mode == Mode::Browser)
        return m_browser->startClickLink(index, std::move(done));
    const QString why = u"page %1 has phone numbers to reveal"_s.arg(m_pageNumber);
    if (m_mode == Mode::Both && m_pageNumber == 1) {
        m_mode = Mode::Browser;
        m_fallbackReason = why;
        m_fallbackPage = m_pageNumber;
        Q_EMIT notice(u"The browser reads every page of this address: %1."_s.arg(why));
        updateState();
        return m_browser->startClickLink(index, std::move(done));
    }
    fallBack(why, [this, index, done] { m_browser->startClickLink(index, done); });
}

} // namespace harvexa
