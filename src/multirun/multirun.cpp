/*
 * Runs the entries of a list of start addresses side by side, at most `jobs` at once, each on its
 * own engine and CaptureRun, all sharing one ResultRows and one HostPacer. launch turns a run's
 * signals into signals tagged with its index and sends its first load and page turns through
 * load(), which waits on the pacer; pageStarted ends the granted load. A navigation to another
 * host moves the run's count there, or holds the page in m_held until that host has room.
 * onRunFinished gives back the run's claims and starts more, and finished is emitted once.
 */
#include "multirun/multirun.h"

#include "browser/address.h"
#include "multirun/hostpacer.h"
#include "results/resultrows.h"
#include "template/templatestate.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace harvexa {

// Its flags let endLoad and onRunFinished give back only what the run holds, so a host's load or
// run count is not given back twice.
struct MultiRun::Active
{
    Queued entry;
    QString host;
    std::unique_ptr<HtmlEngine> engine;
    std::unique_ptr<CaptureRun> run;
    QList<CapturedRecord> pageRecords;
    bool holdsLoad = false; // the pacer granted this run a load not yet done
    bool countedOnHost = false; // the pacer counts this run among `host`'s
    QUrl held; // the address its page waits to load once `host` has room
};

MultiRun::MultiRun(EngineFactory engines, std::shared_ptr<const TemplateState> snapshot, ResultRows &rows,
                   const RunOptions &runOptions, const MultiRunOptions &options, QObject *parent)
    : QObject(parent)
    , m_engines(std::move(engines))
    , m_template(std::move(snapshot))
    , m_rows(rows)
    , m_runOptions(runOptions)
    , m_options(options)
    , m_pacer(std::make_unique<HostPacer>(options.runsPerHost, options.delayMs))
{
    // With jobs below one, startMore would launch nothing.
    m_options.jobs = std::max(1, m_options.jobs);
}

MultiRun::~MultiRun() = default;

void MultiRun::add(int index, const QUrl &start, const QUrl &resumeAt, int pagesBefore)
{
    // An empty resumeAt starts at the entry's own address. pagesBefore, the pages a resumed run
    // already captured, is added back to its page numbers and its result.
    m_queue.append({index, start, resumeAt.isEmpty() ? start : resumeAt, pagesBefore});
}

void MultiRun::start()
{
    m_started = true;
    startMore();
    checkDone();
}

// Connected before start(), but an event loop that is not yet running cannot be quit. So when
// start() already ended everything, the loop is skipped.
void MultiRun::exec()
{
    QEventLoop loop;
    connect(this, &MultiRun::finished, &loop, &QEventLoop::quit);
    start();
    if (isRunning())
        loop.exec();
}

void MultiRun::stop()
{
    m_stopping = true;
    // Entries that never launched are reported as stopped with their earlier page count.
    const QList<Queued> unstarted = std::exchange(m_queue, {});
    for (const Queued &entry : unstarted) {
        RunResult result;
        result.end = RunEnd::Stopped;
        result.pages = entry.pagesBefore;
        Q_EMIT runFinished(entry.index, result);
    }
    // Indexes are copied first because onRunFinished erases from m_active. A running run reports
    // later through its own finished signal; an Idle one is finished here.
    QList<int> indexes;
    for (const auto &[index, active] : m_active)
        indexes.append(index);
    for (int index : indexes) {
        const auto it = m_active.find(index);
        if (it == m_active.end())
            continue;
        if (it->second->run->isRunning())
            it->second->run->stop();
        else if (it->second->run->state() == CaptureRun::State::Idle)
            onRunFinished(index, StoppedRun());
    }
    checkDone();
}

void MultiRun::checkDone()
{
    if (m_started && !isRunning() && !std::exchange(m_done, true))
        Q_EMIT finished();
}

// Takes queued runs in list order; a run whose host is busy waits without
// holding up the runs behind it.
void MultiRun::startMore()
{
    // Held runs whose run has ended are dropped. The rest, once their new host has room, are
    // counted on it and navigate through load(), with the page timeout running again.
    if (!m_started || m_stopping)
        return;
    // Runs whose page waits for its new host are under way: they go first.
    for (qsizetype i = 0; i < m_held.size();) {
        const int index = m_held[i];
        const auto it = m_active.find(index);
        if (it == m_active.end()) {
            m_held.removeAt(i);
            continue;
        }
        Active &active = *it->second;
        if (!m_pacer->canStartRun(active.host)) {
            ++i;
            continue;
        }
        m_held.removeAt(i);
        m_pacer->runStarted(active.host);
        active.countedOnHost = true;
        load(index, [this, index] {
            Active &resumed = *m_active.at(index);
            resumed.run->holdPageTimeout(false);
            resumed.engine->navigate(std::exchange(resumed.held, QUrl()));
        });
    }
    // i moves on only when an entry is skipped, because takeAt shifts the rest down. With jobs 2
    // and a queue A (busy host), B, C, both B and C launch while A waits.
    for (qsizetype i = 0; i < m_queue.size() && int(m_active.size()) < m_options.jobs;) {
        if (!m_pacer->canStartRun(m_queue[i].start.host().toLower())) {
            ++i;
            continue;
        }
        launch(m_queue.takeAt(i));
    }
}

void MultiRun::launch(const Queued &entry)
{
    auto active = std::make_unique<Active>();
    active->entry = entry;
    active->host = entry.start.host().toLower();
    active->engine = m_engines();
    // A page script that never returns is a page that never finishes.
    if (m_runOptions.pageTimeoutMs > 0)
        active->engine->setAnswerTimeout(m_runOptions.pageTimeoutMs);
    RunOptions options = m_runOptions;
    // A resumed run's limit counts only the pages still owed, at least one: a limit of 10 with 7
    // before gives 3, with 12 before gives 1.
    if (options.pageLimit > 0)
        options.pageLimit = std::max(1, options.pageLimit - entry.pagesBefore);
    options.localFileFolder = RunFileFolder(entry.start, m_template ? m_template->FileName : QString());
    active->run = std::make_unique<CaptureRun>(*active->engine, m_template, m_rows, options);
    CaptureRun *run = active->run.get();
    const int index = entry.index;
    if (m_recordFilter)
        run->setRecordFilter(m_recordFilter);
    // Page turns wait on the pacer like the first load. Detail loads are paced by the detail
    // page's own host.
    run->setPageTurnGate([this, index](std::function<void()> turn) { load(index, turn); });
    run->setDetailEngines(m_engines, m_options.runsPerHost);
    run->setDetailCache(m_detailCache);
    run->setDetailLoadGate(
        [this](const QUrl &url, std::function<void()> go) { m_pacer->beforeLoad(url.host().toLower(), std::move(go)); },
        [this](const QUrl &url) { m_pacer->loadDone(url.host().toLower()); });
    connect(run, &CaptureRun::detailsProgress, this,
            [this, index](int done, int total) { Q_EMIT detailsProgress(index, done, total); });
    connect(run, &CaptureRun::detailLoaded, this, [this, index](const QUrl &address, const QList<QStringList> &cells) {
        Q_EMIT detailLoaded(index, address, cells);
    });
    connect(run, &CaptureRun::message, this, [this, index](const QString &text) { Q_EMIT message(index, text); });
    connect(active->engine.get(), &HtmlEngine::notice, this,
            [this, index](const QString &text) { Q_EMIT message(index, text); });
    connect(run, &CaptureRun::templateError, this,
            [this, index](int record, const QString &cause) { Q_EMIT templateError(index, record, cause); });
    // The page has started, so the host's granted load ends and its rest begins.
    connect(run, &CaptureRun::pageStarted, this, [this, index] {
        if (const auto it = m_active.find(index); it != m_active.end())
            endLoad(*it->second);
    });
    // Kept until pageCaptured, which hands them on with the page number offset by pagesBefore and
    // empties them.
    connect(run, &CaptureRun::recordsAdded, this, [this, index](const QList<CapturedRecord> &records) {
        if (const auto it = m_active.find(index); it != m_active.end())
            it->second->pageRecords = records;
    });
    connect(run, &CaptureRun::pageCaptured, this,
            [this, index](int page, const QUrl &address, const CaptureTally &tally) {
        const auto it = m_active.find(index);
        if (it == m_active.end())
            return;
        Q_EMIT pageCaptured(index, it->second->entry.pagesBefore + page, address, tally,
                            std::exchange(it->second->pageRecords, {}));
    });
    connect(run, &CaptureRun::finished, this, [this, index](const RunResult &result) { onRunFinished(index, result); });
    active->engine->setNavigationGate([this, index](const QUrl &url) { return allowNavigation(index, url); });
    m_pacer->runStarted(active->host);
    active->countedOnHost = true;
    m_active.emplace(index, std::move(active));
    load(index, [this, index] {
        Active &a = *m_active.at(index);
        a.engine->navigate(a.entry.resumeAt);
        a.run->start(CaptureRun::WaitForPage);
    });
}

// Runs `step`, a page load of run `index`, once its host may take it.
void MultiRun::load(int index, const std::function<void()> &step)
{
    const auto it = m_active.find(index);
    if (it == m_active.end())
        return;
    // If a stop came while the load waited, the grant is handed straight back, so the host's queue
    // moves on.
    m_pacer->beforeLoad(it->second->host, [this, index, step] {
        const auto found = m_active.find(index);
        if (found == m_active.end())
            return;
        Active &active = *found->second;
        // Granted after the run was stopped: the load is not made.
        if (m_stopping && !active.run->isRunning())
            return m_pacer->loadDone(active.host);
        active.holdsLoad = true;
        step();
    });
}

// Gates every navigation of the run's engine. A move to another host ends the old host's load and
// run count. It then either takes the new host at once or holds the address and returns false,
// with the page timeout paused until startMore takes it up.
bool MultiRun::allowNavigation(int index, const QUrl &url)
{
    const auto it = m_active.find(index);
    if (it == m_active.end())
        return true;
    Active &active = *it->second;
    const QString host = url.host().toLower();
    // Local files and addresses without a host are no host's load.
    if (host.isEmpty() || host == active.host)
        return true;
    // The host left behind answered its last load (a redirect, the page the
    // run leaves) and has a run less.
    endLoad(active);
    if (std::exchange(active.countedOnHost, false))
        m_pacer->runEnded(active.host);
    active.host = host;
    // Another run may take the room this one left, once this signal is over.
    QMetaObject::invokeMethod(this, &MultiRun::startMore, Qt::QueuedConnection);
    // canStartRun is checked first, so when the host is full loadNow is not called and changes
    // nothing. A true loadNow has already marked the load under way, and holdsLoad lets endLoad
    // end it later.
    if (m_pacer->canStartRun(host) && m_pacer->loadNow(host)) {
        m_pacer->runStarted(host);
        active.countedOnHost = true;
        active.holdsLoad = true;
        return true;
    }
    active.held = url;
    active.run->holdPageTimeout(true);
    m_held.append(index);
    return false;
}

// Ends the granted load only once, whichever path comes first: pageStarted, a move to another
// host, or the run's end.
void MultiRun::endLoad(Active &active)
{
    if (!std::exchange(active.holdsLoad, false))
        return;
    m_pacer->loadDone(active.host);
}

void MultiRun::onRunFinished(int index, RunResult result)
{
    const auto it = m_active.find(index);
    if (it == m_active.end())
        return;
    // The run leaves m_active first, so callbacks still queued for this index find nothing.
    std::unique_ptr<Active> active = std::move(it->second);
    m_active.erase(it);
    m_held.removeOne(index);
    // The engine goes later and may still navigate: not through this list.
    active->engine->setNavigationGate({});
    endLoad(*active);
    if (active->countedOnHost)
        m_pacer->runEnded(active->host);
    result.pages += active->entry.pagesBefore;
    result.engine = active->engine->servedBy();
    // The run is still inside its own signal: engine and run go later.
    active->run.release()->deleteLater();
    active->engine.release()->deleteLater();
    Q_EMIT runFinished(index, result);
    startMore();
    checkDone();
}

} // namespace harvexa
