#pragma once
// A capture over a list of start addresses: one CaptureRun per address, each
// on an engine of its own that `engines` makes, up to `jobs` of them at a time
// in this one thread, all adding to one ResultRows. The runs share the politeness of a HostPacer: a
// limit of runs per host and a rest between two page loads from a host.
//
// A run counts against the host its page actually loads from: when its page
// goes to another host (a redirect, a link to another site), the run moves
// to that host, and when that host is full the page waits for it, without
// the wait counting against the page timeout. A run's local files stay in
// the folder RunFileFolder gives for its start address.
//
//   MultiRun list(engines, snapshot, rows, runOptions, {.jobs = 4});
//   list.add(0, QUrl(u"https://a.test/"_s));
//   connect(&list, &MultiRun::runFinished, ...);
//   list.exec();
//
// A page's detail pages load on further engines of `engines`, up to
// runsPerHost at a time, each load paced as a page load of its host is.
//
// Runs start in list order as jobs and hosts allow; their pages arrive in any
// order, so whoever needs an order that does not depend on timing sorts the
// rows afterwards (SettledRows).

#include "base/record.h"
#include "browser/htmlengine.h"
#include "run/capturerun.h"
#include "run/runoptions.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>

namespace harvexa {

class HostPacer;
class ResultRows;
struct TemplateState;

struct MultiRunOptions
{
    int jobs = 1;
    int runsPerHost = 2;
    int delayMs = 0; // the least rest between two page loads from one host
};

class MultiRun : public QObject
{
    Q_OBJECT

public:
    // Each engine gets the page timeout as its answer timeout (a page script
    // that never returns is a page that never finishes) and the list's
    // navigation gate; whatever else it needs, `engines` gives it.
    MultiRun(EngineFactory engines, std::shared_ptr<const TemplateState> snapshot, ResultRows &rows,
             const RunOptions &runOptions, const MultiRunOptions &options, QObject *parent = nullptr);
    ~MultiRun() override;

    // Queues the run `index` (the caller's number for it, reported back in
    // every signal). A resumed run opens `resumeAt` instead of `start` and has
    // `pagesBefore` pages behind it, which count against the page limit.
    void add(int index, const QUrl &start, const QUrl &resumeAt = QUrl(), int pagesBefore = 0);
    void setRecordFilter(std::function<void(CapturedRecord &)> filter) { m_recordFilter = std::move(filter); }
    // The detail pages read before (a journal's); the runs add theirs to it.
    void setDetailCache(std::shared_ptr<DetailCache> cache) { m_detailCache = std::move(cache); }

    void start();
    // Ends every run after its step in progress; queued runs end unstarted.
    void stop();
    bool isRunning() const { return !m_queue.empty() || !m_active.empty(); }
    // Starts and runs the event loop until every run has finished.
    void exec();

Q_SIGNALS:
    void message(int index, const QString &text);
    void templateError(int index, int record, const QString &cause);
    // Run `index`'s page has `done` of its `total` detail pages read.
    void detailsProgress(int index, int done, int total);
    // Run `index` read the detail page at `address` (before its page's pageCaptured).
    void detailLoaded(int index, const QUrl &address, const QList<QStringList> &cells);
    // A page of run `index`; pageNumber counts its resumed pages too.
    void pageCaptured(int index, int pageNumber, const QUrl &address, const harvexa::CaptureTally &tally,
                      const QList<harvexa::CapturedRecord> &added);
    // result.pages counts the resumed pages too.
    void runFinished(int index, const harvexa::RunResult &result);
    void finished();

private:
    struct Queued
    {
        int index;
        QUrl start;
        QUrl resumeAt;
        int pagesBefore;
    };
    struct Active;

    void startMore();
    void launch(const Queued &entry);
    // The navigation gate of run `index`'s engine: moves the run to the host
    // `url` goes to, and holds the navigation while that host is full.
    bool allowNavigation(int index, const QUrl &url);
    void load(int index, const std::function<void()> &step);
    void endLoad(Active &active);
    void onRunFinished(int index, RunResult result);
    void checkDone();

    EngineFactory m_engines;
    std::shared_ptr<const TemplateState> m_template;
    ResultRows &m_rows;
    RunOptions m_runOptions;
    MultiRunOptions m_options;
    std::unique_ptr<HostPacer> m_pacer;
    std::function<void(CapturedRecord &)> m_recordFilter;
    std::shared_ptr<DetailCache> m_detailCache = std::make_shared<DetailCache>();
    QList<Queued> m_queue;
    std::map<int, std::unique_ptr<Active>> m_active;
    QList<int> m_held; // runs whose page waits for its new host, in the order they came
    bool m_started = false;
    bool m_stopping = false;
    bool m_done = false;
};

} // namespace harvexa
