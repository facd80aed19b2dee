#include "run/detailpages.h"

#include "browser/waits.h"
#include "capture/extraction.h"
#include "template/formulas.h"

#include <QPointer>
#include <QTimer>

namespace harvexa {

QList<QStringList> EmptyDetailCells(const DetailPageRule &rule)
{
    QList<QStringList> cells;
    for (const FieldSpec &field : rule.Fields)
        cells.append(QStringList(field.Multiple ? 1 : FormulaColumns(field.Formula), QString()));
    return cells;
}

struct DetailPages::Slot
{
    std::unique_ptr<HtmlEngine> engine;
    QUrl url;
    bool busy = false;
    bool granted = false; // the gate let its load go, and it has not ended
    quint64 generation = 0; // moves on with every load; stale answers see it
    QTimer timeout;
    QTimer step;
    QMetaObject::Connection ready;
};

DetailPages::DetailPages(DetailPageRule rule, EngineFactory engines, int parallel, const RunOptions &options,
                         QString localFileFolder, QObject *parent)
    : QObject(parent)
    , m_rule(std::move(rule))
    , m_engines(std::move(engines))
    , m_options(options)
    , m_localFileFolder(std::move(localFileFolder))
{
    for (int i = 0; i < std::max(1, parallel); ++i) {
        auto slot = std::make_unique<Slot>();
        slot->timeout.setSingleShot(true);
        slot->step.setSingleShot(true);
        m_slots.push_back(std::move(slot));
    }
}

DetailPages::~DetailPages()
{
    stop();
}

void DetailPages::setLoadGate(LoadGate gate, LoadDone done)
{
    m_gate = std::move(gate);
    m_done = std::move(done);
}

void DetailPages::load(const QList<QUrl> &addresses)
{
    m_queue += addresses;
    m_running = true;
    for (const auto &slot : m_slots) {
        if (!slot->busy)
            startNext(*slot);
    }
    // Nothing to load: finished all the same, from the event loop as any answer.
    QTimer::singleShot(0, this, [self = QPointer<DetailPages>(this)] {
        if (self)
            self->checkFinished();
    });
}

void DetailPages::stop()
{
    m_queue.clear();
    for (const auto &slot : m_slots) {
        if (!slot->busy)
            continue;
        ++slot->generation;
        slot->timeout.stop();
        slot->step.stop();
        QObject::disconnect(slot->ready);
        slot->busy = false;
        if (slot->engine)
            slot->engine->stop();
        if (std::exchange(slot->granted, false) && m_done)
            m_done(slot->url);
    }
    m_running = false;
}

void DetailPages::startNext(Slot &slot)
{
    if (m_queue.isEmpty())
        return;
    slot.url = m_queue.takeFirst();
    slot.busy = true;
    const quint64 generation = ++slot.generation;
    const auto go = [this, &slot, generation, url = slot.url, self = QPointer<DetailPages>(this)] {
        if (!self)
            return;
        // Granted after it was given up: the load is not made, and is over.
        if (slot.generation != generation || !slot.busy) {
            if (m_done)
                m_done(url);
            return;
        }
        slot.granted = true;
        navigate(slot);
    };
    if (m_gate)
        m_gate(slot.url, go);
    else
        go();
}

void DetailPages::navigate(Slot &slot)
{
    if (!slot.engine) {
        slot.engine = m_engines();
        // A page script that never returns is a page that never finishes.
        if (m_options.pageTimeoutMs > 0)
            slot.engine->setAnswerTimeout(m_options.pageTimeoutMs);
        slot.engine->setLocalFileFolder(m_localFileFolder);
    }
    const quint64 generation = slot.generation;
    slot.timeout.disconnect(this);
    slot.step.disconnect(this);
    if (m_options.pageTimeoutMs > 0) {
        connect(&slot.timeout, &QTimer::timeout, this, [this, &slot] {
            // The engine may still be loading: a fresh one takes the next page.
            end(slot, {{}, PageTimeoutMessage(slot.url, m_options.pageTimeoutMs)}, true);
        });
        slot.timeout.start(m_options.pageTimeoutMs);
    }
    // Done only from the event loop: the engine tells whether the load
    // failed right after it reports the page complete.
    connect(&slot.step, &QTimer::timeout, this, [this, &slot, generation] { completed(slot, generation); });
    slot.ready = connect(slot.engine.get(), &HtmlEngine::readyStateChanged, this, [&slot](int state) {
        if (state == HtmlEngine::Complete && !slot.step.isActive())
            slot.step.start(0);
    });
    slot.engine->navigate(slot.url);
}

void DetailPages::completed(Slot &slot, quint64 generation)
{
    if (slot.generation != generation || !slot.busy || !slot.engine
        || slot.engine->readyState() != HtmlEngine::Complete)
        return;
    QObject::disconnect(slot.ready);
    if (const QString reason = slot.engine->loadError(); !reason.isEmpty())
        return end(slot, {{}, reason}, reason.contains(QStringLiteral("crash")));
    // The pause a page turn keeps: script-driven pages fill a moment later.
    slot.step.disconnect(this);
    connect(&slot.step, &QTimer::timeout, this, [this, &slot, generation] { read(slot, generation); });
    slot.step.start(std::max(0, m_options.pagePauseMs));
}

void DetailPages::read(Slot &slot, quint64 generation)
{
    if (slot.generation != generation || !slot.busy)
        return;
    slot.engine->readPageText(
        [this, &slot, generation, self = QPointer<DetailPages>(this)](const QString &text, const QString &error) {
        if (!self || slot.generation != generation || !slot.busy)
            return;
        if (!error.isEmpty())
            return end(slot, {{}, error}, true);
        DetailResult result;
        ExtractionHost quiet;
        result.cells = ExtractDetailFields(text, m_rule, quiet);
        end(slot, result);
    });
}

void DetailPages::end(Slot &slot, const DetailResult &result, bool dropEngine)
{
    ++slot.generation;
    slot.timeout.stop();
    slot.step.stop();
    QObject::disconnect(slot.ready);
    slot.busy = false;
    const QUrl url = slot.url;
    if (dropEngine && slot.engine) {
        slot.engine->stop();
        // Possibly inside its own signal: it goes from the event loop.
        slot.engine.release()->deleteLater();
    }
    if (std::exchange(slot.granted, false) && m_done)
        m_done(url);
    QPointer<DetailPages> self(this);
    Q_EMIT loaded(url, result);
    if (!self || !m_running)
        return;
    startNext(slot);
    checkFinished();
}

void DetailPages::checkFinished()
{
    if (!m_running || !m_queue.isEmpty())
        return;
    for (const auto &slot : m_slots) {
        if (slot->busy)
            return;
    }
    m_running = false;
    Q_EMIT finished();
}

} // namespace harvexa
