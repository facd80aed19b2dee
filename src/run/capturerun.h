#pragma once
// One capture, and in auto mode the run of captures page after page: reveal
// hidden phone numbers, read the page text, cut it into records, add the new
// ones to the result rows, then find and click the next-page element and go on.
//
// A run is a state machine driven by the engine's answers and signals and by
// its own timers: every wait (the page completing, a reveal click, the pause
// after a page turn, the settle time) is a state it leaves on a signal or a
// timer, never a nested event loop. So several runs, each on its own engine,
// proceed side by side in one thread.
//
// A run owns what it runs on: a snapshot of the template that no later open
// can change, and its options. Whoever shows it (the window, batch mode) only
// observes its signals; it decides nothing about the run but auto mode and stop.
//
//   CaptureRun run(engine, snapshot, rows, options);
//   connect(&run, &CaptureRun::pageCaptured, ...);
//   connect(&run, &CaptureRun::finished, ...);
//   run.start(CaptureRun::WaitForPage);

#include "browser/htmlengine.h"
#include "capture/extraction.h"
#include "run/detailpages.h"
#include "run/runoptions.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace harvexa {

class ResultRows;
struct TemplateState;

// Why a run ended.
enum class RunEnd { NoTemplate, NoNextPage, AutoModeOff, PageLimit, RepeatedPage, Timeout, PageFailed, Stopped, Error };

inline const QString NoTemplateMessage = QStringLiteral("Open a QXT extraction template first!");

struct RunResult
{
    RunEnd end = RunEnd::NoNextPage;
    int pages = 0;
    int added = 0;
    QString error; // the message when end is Timeout or Error; the reason when PageFailed
    QUrl lastPage; // the address of the last page captured
    QUrl failedPage; // the address that did not load when end is PageFailed
    int detailsFailed = 0; // detail pages that gave no fields
    QString firstDetailFailure; // the first one's reason and address
    QString engine; // which engine served the pages and why (HtmlEngine::servedBy); empty: the one engine
};

// The result of a run that was stopped before it captured a page.
inline RunResult StoppedRun()
{
    RunResult result;
    result.end = RunEnd::Stopped;
    return result;
}

// What a window shows while a page's detail pages load: "Details 7/20".
QString DetailsProgressText(int done, int total);

// The fields read from each detail page, by its address: shared by the runs
// of a list, and filled from a journal on resume, so that no detail page is
// read twice.
using DetailCache = QHash<QUrl, QList<QStringList>>;

class CaptureRun : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Idle,
        WaitingForPage, // the page shown when Capture was pressed is still loading
        Announcing, // a scrolling caption holds the run (the window's title effect)
        ReadingLinks, // the reveal reads the page's links
        Revealing, // a reveal link was clicked; its page settles
        Settling, // the pause before the page is read
        ReadingPage, // the page text is being read
        LoadingDetails, // the new records' detail pages are being read
        FindingNextPage, // the next-page element is being looked for
        TurningPage, // it was clicked; the next page loads
        AfterPageTurn, // the pause after a page turn
        Finished,
    };
    Q_ENUM(State)

    enum Start { WaitForPage, CaptureNow };
    enum class Caption { Scroll, Flash };
    Q_ENUM(Caption)

    CaptureRun(HtmlEngine &engine, std::shared_ptr<const TemplateState> snapshot, ResultRows &rows,
               const RunOptions &options, QObject *parent = nullptr);
    ~CaptureRun() override;

    // Starts the run and returns at once. WaitForPage first waits for the
    // page shown to complete (the Capture button); CaptureNow reads it as it is.
    void start(Start how = CaptureNow);
    // Ends the run after the step in progress; the rows captured stay.
    void stop();
    // Called with every record before the duplicate test sees it (the value
    // cleaners a user turned on).
    void setRecordFilter(std::function<void(CapturedRecord &)> filter) { m_recordFilter = std::move(filter); }
    // Asked before every next-page click, with the step that clicks: the run
    // turns the page once `turn` is called, and drops it when it was stopped
    // meanwhile. Lets several runs share one host politely.
    using PageTurnGate = std::function<void(std::function<void()> turn)>;
    void setPageTurnGate(PageTurnGate gate) { m_pageTurnGate = std::move(gate); }
    // Where a template's detail pages are loaded: on engines `engines`
    // makes, `parallel` at a time, each load through `gate` and `done`
    // (politeness; none: at once). Without engines a detail page fails.
    void setDetailEngines(EngineFactory engines, int parallel = 1);
    void setDetailLoadGate(DetailPages::LoadGate gate, DetailPages::LoadDone done);
    // The detail pages already read (a journal's, another run's): not loaded again.
    void setDetailCache(std::shared_ptr<DetailCache> cache) { m_detailCache = std::move(cache); }
    // The auto-mode switch: read again after every page.
    void setAutoMode(bool on) { m_options.autoMode = on; }
    // While held, the page the run waits for does not count against its page
    // timeout: its load waits for its host to take it (politeness). Released,
    // the page has the whole page timeout again.
    void holdPageTimeout(bool hold);

    State state() const { return m_state; }
    bool isRunning() const { return m_state != State::Idle && m_state != State::Finished; }
    const RunResult &result() const { return m_result; }
    const RunOptions &options() const { return m_options; }
    const TemplateState &snapshot() const { return *m_template; }
    // The page text of the page captured last: what a window reads to tell
    // why a page gave no record.
    const QString &lastPageText() const { return m_lastPageText; }
    HtmlEngine &engine() const { return *m_engine; }

    // Starts the run and runs the event loop until it finishes: for callers
    // that have nothing else to do meanwhile.
    RunResult exec(Start how = CaptureNow);

Q_SIGNALS:
    void stateChanged(harvexa::CaptureRun::State state);
    // A caption the window shows in its title while the run holds for it.
    void caption(const QString &text, harvexa::CaptureRun::Caption effect);
    // The run waits for a page to complete (the window shows its wait window).
    void waitStarted(const QString &message);
    void waitEnded();
    // Something the user must read (a message box, a line on stderr).
    void message(const QString &text);
    void debugLine(const QString &line);
    // The address of the link that turned the page.
    void nextPageAddress(const QString &address);
    // A page is about to be worked on (revealed, read); pageNumber counts from 1.
    void pageStarted(int pageNumber);
    // A label or formula failed in record `record` of the page being read,
    // while it is read: for a log that lists every failure. The page's tally
    // (pageCaptured) counts them and keeps the first cause; a window shows
    // that, since a handler here holds up the page's extraction.
    void templateError(int record, const QString &cause);
    // The text of every record handed to extraction.
    void recordTrace(const QString &recordText);
    // While a page's detail pages load: `done` of `total` have.
    void detailsProgress(int done, int total);
    // A detail page was read (before its page's recordsAdded): for a journal.
    void detailLoaded(const QUrl &address, const QList<QStringList> &cells);
    // The records a page added to the rows, in page order (duplicates left out).
    void recordsAdded(const QList<harvexa::CapturedRecord> &records);
    void pageCaptured(int pageNumber, const QUrl &address, const harvexa::CaptureTally &tally);
    void finished(const harvexa::RunResult &result);

private:
    class Host;
    using Step = std::function<void()>;

    void enter(State state);
    // The next step, unless the run was stopped meanwhile.
    void proceed(const Step &next);
    void holdFor(State state, int ms, const Step &next);
    // Leaves `state` once the engine reports its page complete; ends the run
    // with Timeout when the page timeout passes first.
    void waitForComplete(State state, const QString &message, const Step &next);
    void finish(RunEnd end, const QString &error = QString());
    // The pause after a page turn or a reveal click (RunOptions::pagePauseMs).
    int pagePause() const;
    // Ends the run when the engine's page did not load; true then.
    bool pageFailed();
    // Wraps an engine callback so that it is dropped once the run has moved on.
    template <typename F>
    auto guarded(F f);

    void beginCapture();
    void startPage();
    void reveal();
    // Goes on with the reveal at link `link`, toggle item `item`.
    void revealFrom(int link, int item);
    void clickReveal(int link, int item);
    void announceRead();
    void readPage();
    void capturePage(const QUrl &address, const QString &pageText);
    // Loads the detail pages of the page's new records, then adds them.
    void loadDetails(const QUrl &address, std::vector<CapturedRecord> records, const QStringList &links,
                     CaptureTally tally);
    void detailLoadedAt(const QUrl &url, const DetailResult &result);
    // Adds the records whose detail pages are done (all of them unless stopped).
    void addDetailedRecords(bool stopped);
    void pageDone(const QUrl &address, const QList<CapturedRecord> &added, const CaptureTally &tally);
    void turnPage();
    void clickNext(const ElementInfo &element);

    QPointer<HtmlEngine> m_engine;
    std::shared_ptr<const TemplateState> m_template;
    ResultRows &m_rows;
    RunOptions m_options;
    std::unique_ptr<Host> m_host;
    State m_state = State::Idle;
    RunResult m_result;
    bool m_stopRequested = false;
    quint64 m_generation = 0; // moves on with every state; stale answers see it
    QTimer m_timer;
    QTimer m_timeout;
    bool m_timeoutArmed = false; // the wait in progress has a page timeout
    bool m_timeoutHeld = false;
    QString m_folderBefore; // the engine's local-file folder before the run
    QMetaObject::Connection m_readyConnection;
    QStringList m_revealItems;
    QList<RevealClick> m_revealPlan; // what the links as read give (RevealClicks)
    int m_revealLinks = 0; // how many links there were
    bool m_revealClicked = false;
    QSet<QByteArray> m_seenPages;
    QString m_lastPageText;
    std::function<void(CapturedRecord &)> m_recordFilter;
    PageTurnGate m_pageTurnGate;

    // Detail pages.
    EngineFactory m_detailEngines;
    int m_detailParallel = 1;
    DetailPages::LoadGate m_detailGate;
    DetailPages::LoadDone m_detailDone;
    std::shared_ptr<DetailCache> m_detailCache = std::make_shared<DetailCache>();
    std::unique_ptr<DetailPages> m_details;
    QString m_detailFolder; // the local files the detail engines may load
    struct PendingPage
    {
        QUrl address;
        CaptureTally tally;
        std::vector<CapturedRecord> records; // new ones, each with its detail address
        QList<QUrl> detailAddresses;
        QHash<QUrl, QString> failures;
        QSet<QUrl> loading;
        int total = 0;
    } m_pending;
};

} // namespace harvexa
