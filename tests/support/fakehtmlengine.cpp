/*
 * Plays scripted pages behind the engine interface. navigate(), goBack() and goForward() go
 * through openAddress(), which picks a refused load, a navigation the gate holds, the scripted
 * page or a 404 page. load() numbers each load, sets Loading and posts finishLoad(), which drops a
 * load a later one has overtaken and puts the page in place before Complete. Every document call
 * goes through reply(), which counts it and takes its answer from the page shown at once but hands
 * it over later from the event loop; a click's effect may start a load or edit the shown page in
 * place.
 */
#include "support/fakehtmlengine.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace harvexa::test {

namespace {

bool isAnchor(const ElementInfo &element)
{
    return element.tagName.compare(u"A"_s, Qt::CaseInsensitive) == 0;
}

std::vector<ElementInfo> infos(const std::vector<FakeElement> &elements)
{
    std::vector<ElementInfo> out;
    out.reserve(elements.size());
    for (const FakeElement &element : elements)
        out.push_back(element.info);
    return out;
}

// Posted rather than timed when there is no delay: answers, loads and whatever
// a test posts then arrive in the order they were posted.
void later(QObject *context, int ms, std::function<void()> f)
{
    // load() and reply() return before reaching here for their never-values, so any other delay of
    // zero or less is posted.
    if (ms > 0)
        QTimer::singleShot(ms, context, std::move(f));
    else
        QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

} // namespace

ElementInfo Anchor(const QString &text, const QUrl &href)
{
    ElementInfo info;
    info.tagName = u"A"_s;
    info.innerText = text;
    info.href = href.toString();
    info.outerHTML = u"<a href=\"%1\">%2</a>"_s.arg(info.href, text);
    return info;
}

FakeHtmlEngine::FakeHtmlEngine(QObject *parent) : HtmlEngine(parent) {}

FakeHtmlEngine::~FakeHtmlEngine() = default;

void FakeHtmlEngine::addPage(FakePage page)
{
    // The positions are what the run hands back to clicks, so they must be
    // the ones a real document would give.
    for (std::size_t i = 0; i < page.elements.size(); ++i)
        page.elements[i].info.index = int(i);
    // Links are numbered in their own collection, apart from the elements, and every one is marked
    // as a link.
    for (std::size_t i = 0; i < page.links.size(); ++i) {
        page.links[i].info.index = int(i);
        page.links[i].info.isLink = true;
    }
    // The key is copied first because the page it comes from is moved into the hash in the same
    // call.
    const QUrl url = page.url;
    m_pages.insert(url, std::move(page));
}

void FakeHtmlEngine::setFailure(Call call, const QString &error)
{
    if (error.isEmpty())
        m_failures.remove(call);
    else
        m_failures.insert(call, error);
}

int FakeHtmlEngine::calls(Call call) const
{
    return m_calls.value(call);
}

// --- loading ----------------------------------------------------------------

void FakeHtmlEngine::navigate(const QUrl &url)
{
    // Drops the entries ahead of the current one before appending: with history one, two, three at
    // position 0 after two goBack() calls, navigate(four) leaves one, four at position 1. From the
    // starting position -1 it empties the history.
    m_history.resize(m_historyPos + 1);
    m_history.append(url);
    m_historyPos = m_history.size() - 1;
    openAddress(url);
}

void FakeHtmlEngine::goBack()
{
    if (m_historyPos <= 0)
        return;
    openAddress(m_history.at(--m_historyPos));
}

void FakeHtmlEngine::goForward()
{
    if (m_historyPos + 1 >= m_history.size())
        return;
    openAddress(m_history.at(++m_historyPos));
}

void FakeHtmlEngine::setHtml(const QString &html, const QUrl &baseUrl)
{
    // The markup becomes the page text of a page with no elements or links and goes to load()
    // directly, so it is neither in the history nor in navigations(), and passes neither the
    // refusal check nor the gate.
    FakePage page;
    page.url = baseUrl;
    page.pageText = html;
    load(std::move(page));
}

void FakeHtmlEngine::openAddress(const QUrl &url)
{
    m_navigations.append(url);
    // Clears any hold; it is set again below if the gate still holds this address.
    m_held = false;
    if (const QString refused = refusedLoadReason(url); !refused.isEmpty()) {
        FakePage page;
        page.url = url;
        page.loadError = refused;
        page.failureKeepsPage = true;
        return load(std::move(page));
    }
    if (!navigationAllowed(url)) {
        // The load under way, if any, is given up for the one held.
        ++m_load;
        m_held = true;
        m_loadError.clear();
        m_lastLoadUrl = url;
        // No finish is posted, so the engine stays Loading until the next address opens;
        // beforeNavigate is not emitted for a held address.
        return setReadyState(Loading);
    }
    const auto it = m_pages.constFind(url);
    // A copy of the scripted page is loaded, so a reveal on the shown page never reaches m_pages.
    if (it != m_pages.cend())
        return load(*it);
    FakePage missing;
    missing.url = url;
    missing.loadError = u"HTTP status 404"_s;
    load(std::move(missing));
}

void FakeHtmlEngine::load(FakePage page)
{
    // This load's number; finishLoad() compares it with m_load to see whether a later load
    // overtook it.
    const quint64 current = ++m_load;
    m_loadError.clear();
    m_lastLoadUrl = page.url;
    Q_EMIT beforeNavigate(page.url);
    setReadyState(Loading);
    if (page.loadDelayMs == FakePage::NeverCompletes)
        return;
    // The posted finish has this engine as its context, so it is dropped if the engine is
    // destroyed first.
    later(this, page.loadDelayMs, [this, current, page = std::move(page)] { finishLoad(current, page); });
}

void FakeHtmlEngine::finishLoad(quint64 load, const FakePage &page)
{
    if (load != m_load)
        return;
    // A failure that keeps the page leaves m_page as it was, so url() below is still the old
    // page's address.
    if (page.loadError.isEmpty() || !page.failureKeepsPage)
        m_page = page;
    // In place before the state changes: a wait that returns on Complete reads it.
    m_loadError = page.loadError;
    Q_EMIT navigateComplete(url());
    setReadyState(Complete);
    Q_EMIT documentComplete(url());
    if (!page.loadError.isEmpty())
        Q_EMIT loadFailed(page.loadError);
}

void FakeHtmlEngine::setReadyState(int state)
{
    // Only a change is emitted: a held navigation made while already Loading emits no state.
    if (m_readyState == state)
        return;
    m_readyState = state;
    Q_EMIT readyStateChanged(state);
}

// --- document calls ---------------------------------------------------------

// The answer is taken from the page as it is when the call is made, the way a
// script reads the document it runs in, and handed over later.
template <typename T>
void FakeHtmlEngine::reply(Call call, Reply<T> done, std::function<std::pair<T, QString>(FakePage &page)> answer)
{
    ++m_calls[call];
    if (m_readyState != Complete)
        ++m_callsWhileLoading;
    std::pair<T, QString> result;
    // A failure set with setFailure() wins over the missing page and over the page's own answer.
    if (const QString failure = m_failures.value(call); !failure.isEmpty())
        result.second = failure;
    else if (!m_page)
        result.second = u"Cannot reach the document: no page is loaded."_s;
    else
        result = answer(*m_page);
    // The answer, and with it a click's effect, has been worked out already; only the callback is
    // never called.
    if (m_answerDelayMs == NeverAnswers)
        return;
    // Not tied to this engine: a real one answers even once it is gone.
    later(QCoreApplication::instance(), m_answerDelayMs,
          [done = std::move(done), result = std::move(result)] { done(result.first, result.second); });
}

void FakeHtmlEngine::readPage(Reply<PageRead> done)
{
    reply<PageRead>(Call::PageText, std::move(done), [](FakePage &page) {
        return std::pair{PageRead{page.pageText, page.leftOut}, QString()};
    });
}

void FakeHtmlEngine::readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done)
{
    // tagNames is captured by reference, which holds because reply() runs answer before it
    // returns. An empty list gives every element; otherwise anchors always pass and other tags
    // must match exactly: {"A"} over A, BUTTON, A gives positions 0 and 2.
    reply<std::vector<ElementInfo>>(Call::Elements, std::move(done), [&tagNames](FakePage &page) {
        std::vector<ElementInfo> out;
        for (const FakeElement &element : page.elements) {
            if (tagNames.isEmpty() || isAnchor(element.info) || tagNames.contains(element.info.tagName))
                out.push_back(element.info);
        }
        return std::pair{std::move(out), QString()};
    });
}

void FakeHtmlEngine::readLinks(Reply<std::vector<ElementInfo>> done)
{
    reply<std::vector<ElementInfo>>(Call::Links, std::move(done), [](FakePage &page) {
        return std::pair{infos(page.links), QString()};
    });
}

void FakeHtmlEngine::readLinkText(int index, Reply<QString> done)
{
    reply<QString>(Call::LinkText, std::move(done), [index](FakePage &page) {
        if (index < 0 || std::size_t(index) >= page.links.size())
            return std::pair{QString(), u"Cannot read a link's text: there is no link %1."_s.arg(index)};
        return std::pair{page.links[std::size_t(index)].info.innerText, QString()};
    });
}

void FakeHtmlEngine::startClickElement(int index, Done done)
{
    click(Call::ClickElement, &FakePage::elements, index, std::move(done));
}

void FakeHtmlEngine::startClickLink(int index, Done done)
{
    click(Call::ClickLink, &FakePage::links, index, std::move(done));
}

// A click takes effect when it is made; a navigation it starts is under way
// by the time `done` runs, as the interface promises.
void FakeHtmlEngine::click(Call call, std::vector<FakeElement> FakePage::*collection, int index, Done done)
{
    reply<bool>(
        call, [done = std::move(done)](bool, const QString &error) { done(error); },
        [this, call, collection, index](FakePage &page) {
        // The collection of the page shown itself, so a reveal edits m_page and lasts until the
        // next load.
        auto &elements = page.*collection;
        if (index < 0 || std::size_t(index) >= elements.size())
            return std::pair{false, u"Cannot click: there is no element %1."_s.arg(index)};
        (call == Call::ClickLink ? m_clickedLinks : m_clickedElements).append(index);
        // A navigating effect calls navigate() here, so the engine is already Loading when the
        // answer is posted; page stays valid because m_page is replaced only when that load
        // finishes.
        perform(page, elements[std::size_t(index)]);
        return std::pair{true, QString()};
        });
}

void FakeHtmlEngine::perform(FakePage &page, FakeElement &element)
{
    const FakeClick &click = element.click;
    switch (click.effect) {
    case FakeClick::FollowHref:
        if (!element.info.href.isEmpty())
            navigate(QUrl(element.info.href));
        break;
    case FakeClick::Navigate:
        navigate(click.target);
        break;
    case FakeClick::Reveal:
        // Every occurrence of hidden is replaced; an empty hidden leaves the text alone.
        if (!click.hidden.isEmpty())
            page.pageText.replace(click.hidden, click.shown);
        // A null text leaves the element's text as it was; an empty but non-null one clears it.
        if (!click.text.isNull())
            element.info.innerText = click.text;
        break;
    case FakeClick::Nothing:
        break;
    }
}

} // namespace harvexa::test
