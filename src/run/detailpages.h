#pragma once
// The detail pages of one result page: each record's own page, loaded on
// engines of their own (the run's engine keeps the result page, whose
// next-page element it still has to click), up to `parallel` at a time, and
// the template's detail fields read from each page text.
//
// Every load waits for the load gate first (a host's rest, its share of
// loads) and reports its end to it, failed or not; after a load completes
// the page pause is kept, as after a page turn, before its text is read.
// A load that fails (refused, an HTTP error, the renderer gone) or does not
// complete within the page timeout gives its reason instead of fields.
//
//   DetailPages details(rule, engines, 4, options, folder);
//   connect(&details, &DetailPages::loaded, ...);   // one per address
//   connect(&details, &DetailPages::finished, ...);
//   details.load({a, b, c});

#include "browser/htmlengine.h"
#include "run/runoptions.h"
#include "template/templatestate.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace harvexa {

// What one detail page gave: its fields' cells, or why it gave none.
struct DetailResult
{
    QList<QStringList> cells;
    QString error; // empty when it loaded and was read
};

// The empty cells of a detail page that gave nothing: as many parts per field
// as its values always have.
QList<QStringList> EmptyDetailCells(const DetailPageRule &rule);

class DetailPages : public QObject
{
    Q_OBJECT

public:
    // Asked before each load with the step that makes it; `done` is called
    // once that load has ended, whatever its end.
    using LoadGate = std::function<void(const QUrl &url, std::function<void()> load)>;
    using LoadDone = std::function<void(const QUrl &url)>;

    // `localFileFolder`: what the detail engines may load of local files (HtmlEngine::setLocalFileFolder).
    DetailPages(DetailPageRule rule, EngineFactory engines, int parallel, const RunOptions &options,
                QString localFileFolder, QObject *parent = nullptr);
    ~DetailPages() override;

    void setLoadGate(LoadGate gate, LoadDone done);
    // Loads every address, in order as engines come free; `finished` once all
    // have reported. An empty list finishes from the event loop.
    void load(const QList<QUrl> &addresses);
    // Gives up the loads under way and the ones not started; they report nothing.
    void stop();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void loaded(const QUrl &url, const harvexa::DetailResult &result);
    void finished();

private:
    struct Slot;
    void startNext(Slot &slot);
    void navigate(Slot &slot);
    void completed(Slot &slot, quint64 generation);
    void read(Slot &slot, quint64 generation);
    void end(Slot &slot, const DetailResult &result, bool dropEngine = false);
    void checkFinished();

    DetailPageRule m_rule;
    EngineFactory m_engines;
    RunOptions m_options;
    QString m_localFileFolder;
    LoadGate m_gate;
    LoadDone m_done;
    std::vector<std::unique_ptr<Slot>> m_slots;
    QList<QUrl> m_queue;
    bool m_running = false;
};

} // namespace harvexa
