#include "run/capturerun.h"

#include "base/regex.h"
#include "browser/waits.h"
#include "results/resultrows.h"
#include "template/alternatives.h"
#include "template/templatestate.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>

namespace harvexa {

// Extraction reports through the run's signals.
class CaptureRun::Host : public ExtractionHost
{
public:
    explicit Host(CaptureRun &run) : m_run(run) {}
    void templateError(int record, const QString &cause) override { Q_EMIT m_run.templateError(record, cause); }
    void recordTrace(const QString &recordText) override { Q_EMIT m_run.recordTrace(recordText); }

private:
    CaptureRun &m_run;
};

CaptureRun::CaptureRun(HtmlEngine &engine, std::shared_ptr<const TemplateState> snapshot, ResultRows &rows,
                       const RunOptions &options, QObject *parent)
    : QObject(parent)
    , m_engine(&engine)
    , m_template(std::move(snapshot))
    , m_rows(rows)
    , m_options(options)
    , m_host(std::make_unique<Host>(*this))
{
    if (!m_template)
        m_template = std::make_shared<const TemplateState>();
    m_timer.setSingleShot(true);
    m_timeout.setSingleShot(true);
    connect(&engine, &QObject::destroyed, this, [this] {
        if (isRunning())
            finish(RunEnd::Error, QStringLiteral("The browser is gone."));
    });
}

CaptureRun::~CaptureRun()
{
    if (isRunning() && m_engine)
        m_engine->setLocalFileFolder(m_folderBefore);
}

template <typename F>
auto CaptureRun::guarded(F f)
{
    return [self = QPointer<CaptureRun>(this), generation = m_generation, f = std::move(f)](auto &&...args) {
        if (self && self->m_generation == generation && self->isRunning())
            f(std::forward<decltype(args)>(args)...);
    };
}

void CaptureRun::enter(State state)
{
    ++m_generation;
    m_timer.stop();
    m_timer.disconnect(this);
    m_timeout.stop();
    m_timeout.disconnect(this);
    m_timeoutArmed = false;
    QObject::disconnect(m_readyConnection);
    m_state = state;
    Q_EMIT stateChanged(state);
}

void CaptureRun::proceed(const Step &next)
{
    if (m_stopRequested)
        return finish(RunEnd::Stopped);
    next();
}

void CaptureRun::holdFor(State state, int ms, const Step &next)
{
    enter(state);
    // A handler of stateChanged may have stopped the run.
    if (m_state != state)
        return;
    connect(&m_timer, &QTimer::timeout, this, [this, next] { proceed(next); });
    m_timer.start(std::max(ms, 0));
}

void CaptureRun::waitForComplete(State state, const QString &message, const Step &next)
{
    enter(state);
    if (m_state != state)
        return;
    if (!m_engine)
        return finish(RunEnd::Error, QStringLiteral("The browser is gone."));
    const auto done = [this, next, shown = !message.isEmpty()] {
        m_timer.stop();
        m_timeout.stop();
        QObject::disconnect(m_readyConnection);
        if (shown)
            Q_EMIT waitEnded();
        // An error page is not a page of results.
        if (pageFailed())
            return;
        proceed(next);
    };
    // Done only from the event loop, never inside the engine's own signal:
    // the caller's step finishes first, and the engine tells whether the load
    // failed right after it reports the page complete. A state that is no
    // longer Complete then (a handler started another navigation) waits on.
    connect(&m_timer, &QTimer::timeout, this, [this, done] {
        if (m_engine->readyState() == HtmlEngine::Complete)
            done();
    });
    if (!message.isEmpty())
        Q_EMIT waitStarted(message);
    // A handler of waitStarted may have stopped the run.
    if (m_state != state)
        return;
    if (m_engine->readyState() == HtmlEngine::Complete)
        m_timer.start(0);
    m_readyConnection = connect(m_engine, &HtmlEngine::readyStateChanged, this, [this](int) {
        if (m_engine->readyState() == HtmlEngine::Complete)
            m_timer.start(0);
    });
    if (m_options.pageTimeoutMs > 0) {
        connect(&m_timeout, &QTimer::timeout, this, [this, shown = !message.isEmpty()] {
            if (shown)
                Q_EMIT waitEnded();
            // The page it waited for, which is not yet the page shown.
            finish(RunEnd::Timeout, PageTimeoutMessage(m_engine->lastLoadUrl(), m_options.pageTimeoutMs));
        });
        m_timeoutArmed = true;
        if (!m_timeoutHeld)
            m_timeout.start(m_options.pageTimeoutMs);
    }
}

void CaptureRun::holdPageTimeout(bool hold)
{
    m_timeoutHeld = hold;
    if (hold)
        m_timeout.stop();
    else if (m_timeoutArmed && !m_timeout.isActive())
        m_timeout.start(m_options.pageTimeoutMs);
}

int CaptureRun::pagePause() const
{
    // The pause is for the page's scripts; an engine that runs none has
    // its page complete when it says so.
    return m_engine && !m_engine->runsScripts() ? 0 : m_options.pagePauseMs;
}

void CaptureRun::finish(RunEnd end, const QString &error)
{
    if (m_state == State::Finished)
        return;
    enter(State::Finished);
    if (m_engine)
        m_engine->setLocalFileFolder(m_folderBefore);
    if (m_details)
        m_details->stop();
    m_result.end = end;
    m_result.error = error;
    Q_EMIT finished(m_result);
}

bool CaptureRun::pageFailed()
{
    const QString reason = m_engine ? m_engine->loadError() : QString();
    if (reason.isEmpty())
        return false;
    // A failed load does not always replace the page shown (a refused
    // address, a download): the address it failed to load is the one to name.
    m_result.failedPage = m_engine->lastLoadUrl();
    finish(RunEnd::PageFailed, reason);
    return true;
}

void CaptureRun::start(Start how)
{
    if (isRunning())
        return;
    m_result = RunResult();
    m_stopRequested = false;
    m_seenPages.clear();
    // Whatever the pages lead to, the run loads local files from its folder only.
    if (m_engine) {
        m_folderBefore = m_engine->localFileFolder();
        QString folder = m_options.localFileFolder;
        if (folder.isEmpty() && !m_template->FileName.isEmpty())
            folder = QFileInfo(m_template->FileName).absolutePath();
        m_engine->setLocalFileFolder(folder);
        m_detailFolder = folder;
    }
    // A record's detail cells come after its list cells and make no record new.
    m_rows.setKeyCells(m_template->Detail.enabled() ? m_template->FieldCount : 0);
    if (how == WaitForPage) {
        waitForComplete(
            State::WaitingForPage,
            QStringLiteral("The page is loading. CAPTURE will start after the page download is complete..."),
            [this] { beginCapture(); });
    } else {
        enter(State::WaitingForPage);
        if (m_state == State::WaitingForPage)
            beginCapture();
    }
}

void CaptureRun::stop()
{
    if (!isRunning())
        return;
    // A page being read is still captured; every other step is a wait or a
    // look-up that can end now.
    if (m_state == State::ReadingPage) {
        m_stopRequested = true;
    } else if (m_state == State::LoadingDetails) {
        // The records whose detail pages are done are kept; the others are
        // read again by the next run of this page.
        m_stopRequested = true;
        if (m_details)
            m_details->stop();
        addDetailedRecords(true);
    } else
        finish(RunEnd::Stopped);
}

RunResult CaptureRun::exec(Start how)
{
    QEventLoop loop;
    connect(this, &CaptureRun::finished, &loop, &QEventLoop::quit);
    start(how);
    if (isRunning())
        loop.exec();
    return m_result;
}

void CaptureRun::beginCapture()
{
    if (m_template->FileName.isEmpty()) {
        Q_EMIT message(NoTemplateMessage);
        return finish(RunEnd::NoTemplate);
    }
    if (pageFailed())
        return;
    startPage();
}

void CaptureRun::startPage()
{
    Q_EMIT pageStarted(m_result.pages + 1);
    if (m_template->PhoneTogglePattern.isEmpty())
        return announceRead();
    Q_EMIT caption(QStringLiteral("Harvexa toggling phone numbers..."), Caption::Scroll);
    holdFor(State::Announcing, m_options.captionMs, [this] { reveal(); });
}

void CaptureRun::reveal()
{
    enter(State::ReadingLinks);
    m_revealItems = SplitToggleList(m_template->PhoneTogglePattern);
    m_revealClicked = false;
    m_engine->readLinks(guarded([this](const std::vector<ElementInfo> &links, const QString &error) {
        if (!error.isEmpty())
            return finish(RunEnd::Error, error);
        m_revealPlan = RevealClicks(links, *m_template);
        m_revealLinks = int(links.size());
        revealFrom(0, 0);
    }));
}

// Clicks every link whose text equals an item of the toggle list, link by
// link, waiting after each click. Until a click has changed the page, the
// links as they were read decide; after one, each link's text is read afresh
// for every item it is compared with.
void CaptureRun::revealFrom(int link, int item)
{
    if (item >= m_revealItems.size()) {
        ++link;
        item = 0;
    }
    if (!m_revealClicked) {
        const auto next = std::find_if(m_revealPlan.cbegin(), m_revealPlan.cend(), [link, item](const RevealClick &c) {
            return c.link > link || (c.link == link && c.itemIndex >= item);
        });
        if (next == m_revealPlan.cend())
            return proceed([this] { announceRead(); });
        return clickReveal(next->link, next->itemIndex);
    }
    if (link >= m_revealLinks)
        return proceed([this] { announceRead(); });
    enter(State::ReadingLinks);
    m_engine->readLinkText(link, guarded([this, link, item](const QString &text, const QString &error) {
                               // A link that vanished or failed counts as not matching.
                               if (error.isEmpty() && RevealMatches(text, m_revealItems[item]))
                                   return clickReveal(link, item);
                               revealFrom(link, item + 1);
                           }));
}

void CaptureRun::clickReveal(int link, int item)
{
    enter(State::Revealing);
    m_engine->startClickLink(
        link, guarded([this, link, item](const QString &error) {
            if (!error.isEmpty())
                return revealFrom(link, item + 1);
            m_revealClicked = true;
            Q_EMIT caption(QStringLiteral("Phone number found at link %1").arg(link), Caption::Flash);
            holdFor(State::Revealing, pagePause(), [this, link, item] {
                waitForComplete(State::Revealing, QString(), [this, link, item] { revealFrom(link, item + 1); });
            });
        }));
}

void CaptureRun::announceRead()
{
    Q_EMIT caption(QStringLiteral("Harvexa collecting  D.A.T.A..."), Caption::Scroll);
    holdFor(State::Announcing, m_options.captionMs, [this] {
        Q_EMIT caption(QStringLiteral("Writing records to grid..."), Caption::Flash);
        holdFor(State::Settling, m_options.settleMs, [this] { readPage(); });
    });
}

void CaptureRun::readPage()
{
    enter(State::ReadingPage);
    const QUrl address = m_engine->url();
    m_engine->readPageText(guarded([this, address](const QString &pageText, const QString &error) {
        if (!error.isEmpty())
            return finish(RunEnd::Error, error);
        capturePage(address, pageText);
    }));
}

void CaptureRun::capturePage(const QUrl &address, const QString &pageText)
{
    m_lastPageText = pageText;
    if (m_options.stopOnRepeatedPage) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(address.toEncoded());
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(pageText.utf16()),
                                    pageText.size() * qsizetype(sizeof(char16_t))));
        if (m_seenPages.contains(hash.result()))
            return finish(RunEnd::RepeatedPage);
        m_seenPages.insert(hash.result());
    }

    std::vector<CapturedRecord> records;
    QStringList detailLinks;
    // The failures are counted, not reported one by one to whoever shows the
    // run: the page's tally says how many and the first cause.
    CaptureTally tally;
    try {
        const QDeadlineTimer deadline = m_options.pageTimeoutMs > 0 ? QDeadlineTimer(m_options.pageTimeoutMs)
                                                                    : QDeadlineTimer(QDeadlineTimer::Forever);
        FailureCountingHost counting(*m_host, tally);
        records = ExtractRecords(pageText, *m_template, counting, deadline, &detailLinks);
    } catch (const ExtractionTimeout &e) {
        return finish(RunEnd::Timeout, e.message());
    } catch (const UserError &e) {
        return finish(RunEnd::Error, e.message());
    } catch (const std::exception &e) {
        return finish(RunEnd::Error, QString::fromUtf8(e.what()));
    }
    if (m_template->Detail.enabled())
        return loadDetails(address, std::move(records), detailLinks, tally);
    QList<CapturedRecord> added;
    for (CapturedRecord &record : records) {
        ++tally.records;
        if (record.holdsValue())
            ++tally.withValue;
        record.page = address;
        if (m_recordFilter)
            m_recordFilter(record);
        if (m_rows.addRecord(record)) {
            ++tally.added;
            added.append(std::move(record));
        }
    }
    pageDone(address, added, tally);
}

void CaptureRun::pageDone(const QUrl &address, const QList<CapturedRecord> &added, const CaptureTally &tally)
{
    ++m_result.pages;
    m_result.added += tally.added;
    m_result.lastPage = address;
    if (m_result.detailsFailed == 0 && tally.detailsFailed > 0)
        m_result.firstDetailFailure = tally.firstDetailFailure;
    m_result.detailsFailed += tally.detailsFailed;
    Q_EMIT recordsAdded(added);
    Q_EMIT pageCaptured(m_result.pages, address, tally);

    if (!m_options.autoMode)
        return finish(RunEnd::AutoModeOff);
    if (m_options.pageLimit > 0 && m_result.pages >= m_options.pageLimit)
        return finish(RunEnd::PageLimit);
    proceed([this] { turnPage(); });
}

QString DetailsProgressText(int done, int total)
{
    return QStringLiteral("Details %1/%2").arg(QString::number(done), QString::number(total));
}

void CaptureRun::setDetailEngines(EngineFactory engines, int parallel)
{
    m_detailEngines = std::move(engines);
    m_detailParallel = std::max(1, parallel);
    m_details.reset();
}

void CaptureRun::setDetailLoadGate(DetailPages::LoadGate gate, DetailPages::LoadDone done)
{
    m_detailGate = std::move(gate);
    m_detailDone = std::move(done);
    m_details.reset();
}

void CaptureRun::loadDetails(const QUrl &address, std::vector<CapturedRecord> records, const QStringList &links,
                             CaptureTally tally)
{
    m_pending = PendingPage();
    m_pending.address = address;
    QList<QUrl> toLoad;
    QSet<ResultRows::RecordKey> onThisPage;
    for (std::size_t i = 0; i < records.size(); ++i) {
        CapturedRecord &record = records[i];
        ++tally.records;
        if (record.holdsValue())
            ++tally.withValue;
        record.page = address;
        // A duplicate costs no request. The value cleaners run once the
        // detail cells are in; a record they make a duplicate is refused then.
        if (m_rows.holdsRecord(record))
            continue;
        // Nor does the repeat of a record earlier on this page.
        if (m_template->Detail.enabled()) {
            const ResultRows::RecordKey key = ResultRows::recordKey(record);
            if (onThisPage.contains(key))
                continue;
            onThisPage.insert(key);
        }
        const QUrl url = DetailAddress(links.value(qsizetype(i)), address);
        m_pending.records.push_back(std::move(record));
        m_pending.detailAddresses.append(url);
        if (!url.isEmpty() && !m_detailCache->contains(url) && !m_pending.loading.contains(url)) {
            m_pending.loading.insert(url);
            toLoad.append(url);
        }
    }
    m_pending.tally = tally;
    m_pending.total = int(toLoad.size());
    if (toLoad.isEmpty() || m_stopRequested)
        return addDetailedRecords(m_stopRequested);
    enter(State::LoadingDetails);
    if (m_state != State::LoadingDetails)
        return;
    Q_EMIT detailsProgress(0, m_pending.total);
    if (!m_detailEngines) {
        for (const QUrl &url : std::as_const(toLoad))
            m_pending.failures.insert(url, QStringLiteral("no engine for detail pages"));
        m_pending.loading.clear();
        return addDetailedRecords(false);
    }
    if (!m_details) {
        m_details = std::make_unique<DetailPages>(m_template->Detail, m_detailEngines, m_detailParallel, m_options,
                                                  m_detailFolder);
        m_details->setLoadGate(m_detailGate, m_detailDone);
        connect(m_details.get(), &DetailPages::loaded, this, &CaptureRun::detailLoadedAt);
        connect(m_details.get(), &DetailPages::finished, this, [this] {
            if (m_state == State::LoadingDetails)
                addDetailedRecords(false);
        });
    }
    m_details->load(toLoad);
}

void CaptureRun::detailLoadedAt(const QUrl &url, const DetailResult &result)
{
    if (m_state != State::LoadingDetails || !m_pending.loading.remove(url))
        return;
    if (result.error.isEmpty()) {
        m_detailCache->insert(url, result.cells);
        Q_EMIT detailLoaded(url, result.cells);
    } else {
        m_pending.failures.insert(url, result.error);
    }
    Q_EMIT detailsProgress(m_pending.total - int(m_pending.loading.size()), m_pending.total);
}

void CaptureRun::addDetailedRecords(bool stopped)
{
    PendingPage page = std::exchange(m_pending, PendingPage());
    CaptureTally &tally = page.tally;
    tally.details = page.total;
    const QList<QStringList> empty = EmptyDetailCells(m_template->Detail);
    QList<CapturedRecord> added;
    for (std::size_t i = 0; i < page.records.size(); ++i) {
        CapturedRecord &record = page.records[i];
        const QUrl &url = page.detailAddresses[qsizetype(i)];
        // Unfinished when stopped: left for the page's next reading.
        if (stopped && page.loading.contains(url))
            continue;
        record.cells += m_detailCache->value(url, empty);
        if (m_recordFilter)
            m_recordFilter(record);
        if (m_rows.addRecord(record)) {
            ++tally.added;
            added.append(std::move(record));
        }
    }
    // Counted once per address, the first in page order named.
    QSet<QUrl> counted;
    for (const QUrl &url : std::as_const(page.detailAddresses)) {
        const auto failure = page.failures.constFind(url);
        if (failure == page.failures.cend() || counted.contains(url))
            continue;
        counted.insert(url);
        if (tally.detailsFailed++ == 0)
            tally.firstDetailFailure = QStringLiteral("%1 (%2)").arg(failure.value(), url.toString());
    }
    pageDone(page.address, added, tally);
}

void CaptureRun::turnPage()
{
    // A load the page asked for meanwhile may have failed (a page script led
    // to a refused file): it ends the run rather than vanish in the page turn.
    if (pageFailed())
        return;
    if (m_template->NextPage.Pattern.isEmpty())
        return finish(RunEnd::NoNextPage);
    enter(State::FindingNextPage);
    m_engine->readElements(NextPageCandidateTags(*m_template),
                           guarded([this](const std::vector<ElementInfo> &elements, const QString &error) {
                               if (!error.isEmpty())
                                   return finish(RunEnd::Error, error);
                               QString alternative;
                               const ElementInfo *element = FindNextPageElement(elements, *m_template, &alternative);
                               if (!element)
                                   return finish(RunEnd::NoNextPage);
                               Q_EMIT debugLine(alternative + QStringLiteral(" = ") + element->title
                                                + QStringLiteral(" = ") + m_template->NextPage.Type);
                               if (!m_pageTurnGate)
                                   return clickNext(*element);
                               m_pageTurnGate(guarded([this, next = *element] { clickNext(next); }));
                           }));
}

void CaptureRun::clickNext(const ElementInfo &element)
{
    enter(State::TurningPage);
    const QString href = IsAnchor(element) ? element.href : QString();
    m_engine->startClickElement(element.index, guarded(
                                                   [this, href](const QString &error) {
        if (!error.isEmpty())
            return finish(RunEnd::Error, error);
        waitForComplete(State::TurningPage, QStringLiteral("Next page loading. Please be patient..."), [this, href] {
            if (!href.isEmpty())
                Q_EMIT nextPageAddress(href);
            Q_EMIT caption(QStringLiteral(" \u00a4\u00a4\u00a4 Next Page Found \u00a4\u00a4\u00a4"), Caption::Flash);
            holdFor(State::AfterPageTurn, pagePause(),
                    [this] { waitForComplete(State::AfterPageTurn, QString(), [this] { startPage(); }); });
        });
    }));
}

} // namespace harvexa
