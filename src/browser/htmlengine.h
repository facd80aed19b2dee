#pragma once
// The embedded HTML engine as the rest of the program sees it: navigation,
// the ready state that every wait watches, the engine's events, and a few
// document operations that each read the page in one round trip.
//
//   engine.navigate(url);
//   WaitForReady(engine);                       // browser/waits.h
//   QString text = engine.pageText();           // "Key?\r\n..."
//   PageRead read = engine.pageRead();          // the same text, and what it left out
//   const auto all = engine.elements();         // every element, in source order
//   engine.clickElement(all.back().index);      // a real click; page handlers run
//   WaitForReady(engine);                       // sees the page the click opened
//
// Every document call comes in two forms. The asynchronous one (readPageText,
// startClickElement, ...) returns at once and calls `done` later, from the
// event loop, exactly once: with the answer, or with an error message. A
// capture run uses these, so that several runs on several engines proceed
// side by side. The synchronous one (pageText, clickElement, ...) runs the
// event loop until the answer arrives, so engine events and user commands are
// handled meanwhile (and may nest), and throws EngineError when there is no
// document, when the engine fails, or when no answer comes in time
// (setAnswerTimeout).
//
// A click returns only once any navigation it starts has been reported (or a
// short grace period has passed without one), so a wait right after a click
// never mistakes the page being left for the page being opened.

#include "base/usererror.h"
#include "capture/pageelements.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace harvexa {

// No document, a failing engine call, or an answer that did not come in time.
class EngineError : public UserError
{
public:
    using UserError::UserError;
};

// One reading of the page: its page text, and the elements whose texts the
// page text leaves out for their length (see LeftOutText).
struct PageRead
{
    QString text;
    std::vector<LeftOutText> leftOut;
};

class HtmlEngine : public QObject
{
    Q_OBJECT

public:
    enum ReadyState { Uninitialized = 0, Loading = 1, Loaded = 2, Interactive = 3, Complete = 4 };

    using QObject::QObject;
    ~HtmlEngine() override;

    // Starts loading and returns at once; the ready state leaves Complete at once.
    virtual void navigate(const QUrl &url) = 0;
    // Without history in that direction nothing happens.
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Replaces the page with the given markup; relative addresses resolve against baseUrl.
    virtual void setHtml(const QString &html, const QUrl &baseUrl) = 0;
    // Gives up the load under way, as a browser's Stop button does: the ready
    // state is Complete again, on whatever the page shows by then. Nothing
    // happens when nothing loads; an engine that cannot stop a load ignores it.
    virtual void stop() {}

    // 0 to 4 (ReadyState); Complete also while no page was ever loaded.
    virtual int readyState() const = 0;
    // True while the engine is working on a navigation.
    virtual bool busy() const = 0;
    virtual QUrl url() const = 0;
    // Why the last top-level load of the current page failed, in a few words
    // for the user ("connection refused", "HTTP status 404", "the page's
    // process crashed"); empty when it loaded, and while a new load is under
    // way. Set by the time a wait for the ready state returns. Engines that
    // cannot tell always give an empty reason.
    virtual QString loadError() const { return {}; }
    // The address of the latest top-level load: while one is under way, the
    // address being loaded (after its redirects, as far as they are known);
    // after it, the address that loaded or failed to. url() is the page
    // shown, which a load that failed without showing an error page (a
    // refused address, a download, a page whose process ended) leaves as it
    // was. Engines that cannot tell give url().
    virtual QUrl lastLoadUrl() const { return url(); }

    // From now on a top-level load of a local file outside `folder` (its
    // sub-folders included) is refused: it fails with RefusedRunFileReason,
    // leaving the page shown as it was, and stays loadError() until another
    // load is let through (a page whose script was refused while it loaded
    // has not loaded). Loads of web pages are not affected, nor what a local
    // page shows of its own (browser/localfileguard.h). An empty folder lifts
    // the limit. A capture run sets it for its duration.
    void setLocalFileFolder(const QString &folder) { m_localFileFolder = folder; }
    QString localFileFolder() const { return m_localFileFolder; }

    // Asked before the page goes to another address, whoever asks for it
    // (navigate(), a link, a script, a redirect): true lets it go. False
    // holds it: the page stays where it was, the engine stays Loading with
    // the address held as lastLoadUrl(), until the next navigate() (which
    // the holder makes once the address may be loaded). A list of runs
    // counts each run against the host its page loads from this way.
    using NavigationGate = std::function<bool(const QUrl &url)>;
    virtual void setNavigationGate(NavigationGate gate) { m_navigationGate = std::move(gate); }

    // Which engine served the pages, and why, for a run's summary: empty for
    // an engine that is one engine only.
    virtual QString servedBy() const { return {}; }

    // False for an engine that runs no page scripts: nothing changes its
    // page after it is complete, so there is nothing to pause for.
    virtual bool runsScripts() const { return true; }

    // How long one document call may take to answer, in ms; 0: no limit.
    // An engine that can tell fails an asynchronous call that runs past it
    // (the Chromium one does, with its own message). The waiting calls below
    // throw EngineError once it has passed without an answer (and a short
    // allowance for a click's navigation), whatever the engine does, so that
    // a page or an engine that never answers cannot hold a command for ever.
    static constexpr int DefaultAnswerTimeoutMs = 30'000;
    virtual void setAnswerTimeout(int ms) { m_answerTimeoutMs = std::max(0, ms); }
    int answerTimeout() const { return m_answerTimeoutMs; }

    // The answer to an asynchronous call: the value, or a non-empty error.
    template <typename T>
    using Reply = std::function<void(T value, const QString &error)>;
    using Done = std::function<void(const QString &error)>;

    // The page text of the top-level document's body: the line "Key?", then
    // one line per element with a short visible text, labelled with tag name,
    // id and class; every line ends with CR LF. By default readPage's text;
    // an engine may read the text alone, for less work.
    virtual void readPageText(Reply<QString> done);
    // The same page text, read in the same round trip with the elements whose
    // texts it leaves out for their length, in page order. The text is the
    // one readPageText gives, to the byte; a capture, which needs no more,
    // reads that.
    virtual void readPage(Reply<PageRead> done) = 0;
    // All elements of the top-level document (head included), in source order,
    // parents before children. The snapshot is remembered for clickElement().
    // With tagNames, only anchors (tag name "A" in any letter case) and the
    // elements whose tag name equals one of tagNames exactly are returned,
    // still numbered by their position among all elements: reading every
    // element's markup costs much on large pages.
    virtual void readElements(const QStringList &tagNames, Reply<std::vector<ElementInfo>> done) = 0;
    // The top-level document's links (anchors with an address, image-map
    // areas), in source order.
    virtual void readLinks(Reply<std::vector<ElementInfo>> done) = 0;
    // The rendered text of link `index`, read now. Fails past the last link.
    virtual void readLinkText(int index, Reply<QString> done) = 0;
    // Clicks the element at `index` of the last elements() snapshot of the
    // current document (the very element that was read, even if the page has
    // changed since), or, without such a snapshot, the element at that
    // position of the document's element collection now. Fails when there is
    // no such element. `done` runs once any navigation the click starts has
    // been reported, or a short grace period has passed without one.
    virtual void startClickElement(int index, Done done) = 0;
    // Clicks link `index` of the document's link collection as it is now.
    virtual void startClickLink(int index, Done done) = 0;

    // The same calls, waiting for the answer; they throw EngineError.
    QString pageText();
    PageRead pageRead();
    std::vector<ElementInfo> elements(const QStringList &tagNames = {});
    std::vector<ElementInfo> links();
    QString linkText(int index);
    void clickElement(int index);
    void clickLink(int index);

protected:
    // Why a top-level load of `url` is refused (setLocalFileFolder); empty
    // when it may go ahead.
    QString refusedLoadReason(const QUrl &url) const;
    // Whether a top-level load of `url` may go now (setNavigationGate).
    bool navigationAllowed(const QUrl &url) const { return !m_navigationGate || m_navigationGate(url); }

Q_SIGNALS:
    void readyStateChanged(int state);
    // Every navigation the engine is about to make, of the page or of a frame.
    void beforeNavigate(const QUrl &url);
    // The top-level page has committed to a new address.
    void navigateComplete(const QUrl &url);
    // The top-level page has finished loading.
    void documentComplete(const QUrl &url);
    // The top-level page failed to load, or its process ended; `reason` is the
    // new loadError(). A failed load reports documentComplete just before.
    void loadFailed(const QString &reason);
    void downloadBegin();
    void downloadComplete();
    // Either value may be 0; progress may be -1 or exceed max.
    void progressChange(int progress, int max);
    void titleChanged(const QString &title);
    // Something the user should hear about how the pages are read: which
    // engine serves them, a change of engine and why.
    void notice(const QString &text);

private:
    QString m_localFileFolder;
    NavigationGate m_navigationGate;
    int m_answerTimeoutMs = DefaultAnswerTimeoutMs;
};

// Makes the engine one page is worked on with: a capture run of a list, a
// command that reads one page. Whoever runs captures without a window takes
// one, so that the engine is chosen in one place (Chromium's in the program,
// a scripted one in tests) and the runs work on whatever it makes.
using EngineFactory = std::function<std::unique_ptr<HtmlEngine>()>;

} // namespace harvexa
