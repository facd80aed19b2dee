#pragma once
// An HtmlEngine that plays scripted pages instead of running Chromium, so that
// what drives an engine (a capture run) is tested fast and the same way every
// time. A page is its address, its page text, its elements and links, what
// clicking each of them does, how long it takes to load and whether its load
// fails.
//
//   FakeHtmlEngine engine;
//   engine.addPage({.url = one, .pageText = u"Key?\r\nH3name: Acme\r\n"_s,
//                   .elements = {{.info = Anchor(u"Next"_s, two)}}});   // clicking it opens `two`
//   engine.addPage({.url = two, .loadDelayMs = FakePage::NeverCompletes});
//   engine.navigate(one);
//
// The fake keeps the interface's promises: navigate() and a click that
// navigates leave Complete at once; a load finishes from the event loop after
// its page's delay; every asynchronous call answers later from the event loop
// (after answerDelayMs), exactly once, even after the engine is gone. A page
// stays as it was until its successor has finished loading: the address, the
// text and the elements a call sees during a load are the old page's. Each
// load starts from the scripted page, so a reveal lasts until the page is
// loaded again.
//
// The fake renders no markup: setHtml() shows the markup given as the page text.
// A local file outside the folder set with setLocalFileFolder() is refused
// as the real engine refuses it: the load fails, the page shown stays. A
// navigation the navigation gate holds leaves the page shown and the engine
// Loading until the next navigate(), as the real engine does.

#include "browser/htmlengine.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace harvexa::test {

// What clicking an element or a link does.
struct FakeClick
{
    enum Effect {
        FollowHref, // opens the element's href when it has one, else nothing
        Navigate, // opens `target`
        Reveal, // changes the page in place
        Nothing,
    };
    Effect effect = FollowHref;
    QUrl target{};
    // Reveal: every `hidden` in the page text becomes `shown`, and the clicked
    // element's text becomes `text` (null: unchanged).
    QString hidden{};
    QString shown{};
    QString text{};

    static FakeClick opens(const QUrl &target) { return {Navigate, target, {}, {}, {}}; }
    static FakeClick reveals(const QString &hidden, const QString &shown, const QString &text = QString())
    {
        return {Reveal, {}, hidden, shown, text};
    }
    static FakeClick nothing() { return {Nothing, {}, {}, {}, {}}; }
};

struct FakeElement
{
    ElementInfo info{}; // index and isLink are set by the page's position
    FakeClick click{};
};

struct FakePage
{
    static constexpr int NeverCompletes = -1;

    QUrl url{};
    QString pageText = QStringLiteral("Key?\r\n");
    // The texts the page text leaves out for their length, as readPage gives them.
    std::vector<LeftOutText> leftOut{};
    std::vector<FakeElement> elements{}; // the element collection, in source order
    std::vector<FakeElement> links{}; // the link collection, in source order
    // From the start of a load to its end, in ms; NeverCompletes keeps it loading.
    int loadDelayMs = 0;
    // Non-empty: the load fails for this reason (after the delay, like a load
    // that succeeds), and the page shown is this page, unless
    QString loadError{};
    // the failure shows no page of its own (a download): the page shown
    // stays the one before.
    bool failureKeepsPage = false;
};

// An anchor as readElements() and readLinks() give it.
ElementInfo Anchor(const QString &text, const QUrl &href = QUrl());

class FakeHtmlEngine : public HtmlEngine
{
    Q_OBJECT

public:
    // The asynchronous calls, for counting and for failing them; PageText
    // counts readPage and readPageText alike.
    enum class Call { PageText, Elements, Links, LinkText, ClickElement, ClickLink };
    Q_ENUM(Call)

    explicit FakeHtmlEngine(QObject *parent = nullptr);
    ~FakeHtmlEngine() override;

    // Adds or replaces the page at page.url. An address without a page loads
    // an empty page that failed with "HTTP status 404".
    void addPage(FakePage page);
    // How long each asynchronous call takes to answer, in ms (0 by default);
    // NeverAnswers: the answer never comes (a page whose script never ends).
    static constexpr int NeverAnswers = -1;
    void setAnswerDelayMs(int ms) { m_answerDelayMs = ms; }
    // Every later call of this kind answers with `error`; an empty one undoes it.
    void setFailure(Call call, const QString &error);

    // How many calls of this kind were made.
    int calls(Call call) const;
    // Document calls made while a load was under way: the old page answered them.
    int callsWhileLoading() const { return m_callsWhileLoading; }
    // The positions clicked, in click order, across pages.
    const QList<int> &clickedElements() const { return m_clickedElements; }
    const QList<int> &clickedLinks() const { return m_clickedLinks; }
    // The addresses navigated to, in order, whoever asked (a click or a caller).
    const QList<QUrl> &navigations() const { return m_navigations; }
    // The page shown; null before the first load has finished.
    const FakePage *currentPage() const { return m_page ? &*m_page : nullptr; }
    // Whether a navigation waits for the navigation gate (its address is lastLoadUrl()).
    bool holdsNavigation() const { return m_held; }

    void navigate(const QUrl &url) override;
    void goBack() override;
    void goForward() override;
    void setHtml(const QString &html, const QUrl &baseUrl) override;

    int readyState() const override { return m_readyState; }
    bool busy() const override { return m_readyState != Complete; }
    QUrl url() const override { return m_page ? m_page->url : QUrl(); }
    QString loadError() const override { return m_loadError; }
    QUrl lastLoadUrl() const override { return m_lastLoadUrl; }

    void readPage(Reply<PageRead> done) override;
    void readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done) override;
    void readLinks(Reply<std::vector<ElementInfo>> done) override;
    void readLinkText(int index, Reply<QString> done) override;
    void startClickElement(int index, Done done) override;
    void startClickLink(int index, Done done) override;

private:
    // Starts loading `page`; a load already under way is abandoned.
    void load(FakePage page);
    void finishLoad(quint64 load, const FakePage &page);
    void setReadyState(int state);
    // Counts the call and answers it later: with the error set for its kind,
    // with "no page" before the first load, or with what `answer` gives.
    template <typename T>
    void reply(Call call, Reply<T> done, std::function<std::pair<T, QString>(FakePage &page)> answer);
    void click(Call call, std::vector<FakeElement> FakePage::*collection, int index, Done done);
    void perform(FakePage &page, FakeElement &element);
    void openAddress(const QUrl &url);

    QHash<QUrl, FakePage> m_pages;
    std::optional<FakePage> m_page;
    int m_readyState = Complete;
    QString m_loadError;
    QUrl m_lastLoadUrl;
    bool m_held = false;
    quint64 m_load = 0; // moves on with every load; an abandoned one sees it
    int m_answerDelayMs = 0;
    QHash<Call, QString> m_failures;
    QHash<Call, int> m_calls;
    int m_callsWhileLoading = 0;
    QList<int> m_clickedElements;
    QList<int> m_clickedLinks;
    QList<QUrl> m_navigations;
    QList<QUrl> m_history;
    qsizetype m_historyPos = -1;
};

} // namespace harvexa::test
