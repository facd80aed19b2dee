#include "batch/harvest.h"

#include "base/nativename.h"
#include "batch/console.h"
#include "batch/usageerror.h"
#include "journal/journal.h"
#include "multirun/multirun.h"
#include "multirun/settledrows.h"
#include "multirun/shards.h"
#include "results/resultrows.h"
#include "run/capturerun.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace harvexa {

namespace {

QString stopReason(const RunResult &r, const BatchOptions &o)
{
    switch (r.end) {
    case RunEnd::NoNextPage:
        return QStringLiteral("Stopped: no next page matched after page %1.").arg(r.pages);
    case RunEnd::AutoModeOff:
        return QStringLiteral("Stopped: one page captured (--no-auto).");
    case RunEnd::PageLimit:
        return QStringLiteral("Stopped: the page limit of %1 pages was reached.").arg(o.maxPages);
    case RunEnd::RepeatedPage:
        return QStringLiteral("Stopped: the next page repeats a page already captured in this run (after page %1).")
            .arg(r.pages);
    case RunEnd::Timeout:
        return QStringLiteral("Stopped: a page timed out. %1").arg(r.error);
    case RunEnd::PageFailed:
        return QStringLiteral("Stopped: page %1 did not load: %2 (%3)")
            .arg(QString::number(r.pages + 1), r.error, describe(r.failedPage));
    case RunEnd::Stopped:
        return QStringLiteral("Stopped: the run was stopped after page %1.").arg(r.pages);
    case RunEnd::NoTemplate:
    case RunEnd::Error:
        break;
    }
    return QStringLiteral("Stopped: error: %1").arg(r.error);
}

bool runFailed(RunEnd end)
{
    return end == RunEnd::Timeout || end == RunEnd::PageFailed || end == RunEnd::Error || end == RunEnd::NoTemplate;
}

// A run that ended normally is done; one that failed or was stopped is gone
// on with by --resume.
bool runDone(RunEnd end)
{
    return !runFailed(end) && end != RunEnd::Stopped;
}

RunOptions batchRunOptions(const BatchOptions &o)
{
    RunOptions options;
    options.pageTimeoutMs = o.timeoutMs;
    options.pageLimit = o.maxPages;
    options.stopOnRepeatedPage = true;
    options.settleMs = o.settleMs;
    options.pagePauseMs = o.pagePauseMs;
    options.autoMode = !o.noAuto;
    return options;
}

// The grid's captions, for formats that name their columns.
void captionColumns(ResultRows &rows, const TemplateState &state)
{
    if (!state.Detail.enabled()) {
        rows.resetColumns(state.FieldCount);
        for (int i = 0; i < state.FieldCount && i < state.Fields.size(); ++i)
            rows.setColumnCaption(i, state.Fields[i].Label);
        return;
    }
    // The detail page's fields are the columns after the list's.
    const QList<FieldSpec> &detail = state.Detail.Fields;
    rows.resetColumns(state.FieldCount + int(detail.size()));
    for (int i = 0; i < state.FieldCount && i < state.Fields.size(); ++i)
        rows.setColumnCaption(i, state.Fields[i].Label);
    for (int i = 0; i < detail.size(); ++i)
        rows.setColumnCaption(state.FieldCount + i, detail[i].Label);
    rows.setKeyCells(state.FieldCount);
}

// What a page's detail pages gave, for its progress line: empty without them.
QString detailsText(const TemplateState &state, const CaptureTally &tally)
{
    if (!state.Detail.enabled())
        return {};
    QString text = QStringLiteral("; detail pages: %1 read").arg(tally.details - tally.detailsFailed);
    if (tally.detailsFailed > 0)
        text += QStringLiteral(", %1 failed (first: %2)")
                    .arg(QString::number(tally.detailsFailed), tally.firstDetailFailure);
    return text;
}

// Where run `index` of a journal goes on, and how many pages stand before
// that place. The last page journaled is read again when its address brings
// it back (its rows are refused as duplicates, and it keeps its number);
// a directory that turns pages by script keeps one address, so its run starts
// again at the first page (the duplicate test keeps the rows right, it only
// costs time).
struct ResumePoint
{
    QUrl address;
    int pagesBefore = 0;
};

ResumePoint resumePoint(const QList<QUrl> &journaled, const QList<int> &numbers, const QUrl &start)
{
    if (journaled.isEmpty() || numbers.size() != journaled.size())
        return {start, 0};
    // A page read again after an earlier resume is journaled again under its
    // own number: one address under one number is still one page.
    const QUrl last = journaled.last();
    const int number = numbers.last();
    for (qsizetype i = 0; i < journaled.size(); ++i) {
        if (journaled[i] == last && numbers[i] != number)
            return {start, 0};
    }
    return {last, std::max(0, number - 1)};
}

} // namespace

RunIdentity IdentityOfRun(const BatchOptions &o, const QByteArray &templateBytes, const TemplateState &state,
                          const QList<QUrl> &allAddresses, bool single)
{
    RunIdentity identity;
    identity.templateHash = RunIdentity::hashOfTemplate(templateBytes);
    for (int i = 0; i < state.FieldCount && i < state.Fields.size(); ++i)
        identity.fields.append(state.Fields[i].Label);
    if (state.Detail.enabled()) {
        for (const FieldSpec &field : state.Detail.Fields)
            identity.fields.append(field.Label);
    }
    identity.addresses = single && !allAddresses.isEmpty() ? allAddresses.first().toString(QUrl::FullyEncoded)
                                                           : RunIdentity::hashOfList(allAddresses);
    if (o.shard) {
        identity.shardIndex = o.shard->index;
        identity.shardCount = o.shard->count;
        identity.shardBy = o.shard->by == Shard::By::Line ? QStringLiteral("line") : QStringLiteral("host");
    }
    identity.options = QJsonObject{{QStringLiteral("max-pages"), o.maxPages},
                                   {QStringLiteral("no-auto"), o.noAuto},
                                   {QStringLiteral("phone-region"), o.clean.phoneRegion.toUpper()},
                                   {QStringLiteral("valid-emails"), o.clean.validEmails},
                                   {QStringLiteral("csv-safe"), o.writing.csvSafe}};
    return identity;
}

HarvestSession::HarvestSession(const BatchOptions &options, TemplateState state, QList<ListedAddress> addresses,
                               bool single, RunIdentity identity, GuardedOutput output, EngineFactory engines)
    : m_options(options)
    , m_state(std::move(state))
    , m_addresses(std::move(addresses))
    , m_single(single)
    , m_identity(std::move(identity))
    , m_output(std::move(output))
    , m_engines(std::move(engines))
{}

int HarvestSession::run()
{
    const BatchOptions &o = m_options;
    const bool toFile = !m_output.isStream();
    const int total = int(m_addresses.size());
    const std::unique_ptr<OutputLock> lock = OutputLock::take(m_output);

    // The journal of an interrupted run of this output: gone on with when the
    // user asks to and it is the same run, never overwritten unasked.
    const QString journalPath = toFile ? m_output.sideFile(QStringLiteral(".journal")) : QString();
    std::optional<JournalContents> resumed;
    if (toFile && NameTaken(journalPath)) {
        // Only a journal is discarded or gone on with: a file of the user's
        // that happens to have its name is neither.
        if (!Journal::isJournal(journalPath))
            throw UsageError(QStringLiteral("%1 stands where the journal of %2 goes, but it is no journal; move it "
                                            "away first.")
                                 .arg(journalPath, o.output));
        if (!o.resume && !o.restart)
            throw UsageError(QStringLiteral("%1 holds the rows of an interrupted run for %2: give --resume to go on "
                                            "with it, or --restart to discard it.")
                                 .arg(journalPath, o.output));
        if (o.resume) {
            QString why;
            resumed = Journal::read(journalPath, &why);
            if (!resumed)
                throw UsageError(QStringLiteral("%1 is not a journal that can be read (%2); give --restart to discard "
                                                "it.")
                                     .arg(journalPath, why));
            if (resumed->identity) {
                const QStringList differ = m_identity.differences(*resumed->identity);
                if (!differ.isEmpty())
                    throw UsageError(QStringLiteral("%1 is the journal of another run: %2. Give the options of that "
                                                    "run to go on with it, or --restart to discard it.")
                                         .arg(journalPath, differ.join(QStringLiteral("; "))));
            } else {
                say(QStringLiteral("%1 was written by an earlier version and does not say which run made it.")
                        .arg(journalPath));
            }
            if (resumed->runs != std::max(total, 1))
                throw UsageError(QStringLiteral("%1 journals a list of %2 addresses, not of %3; give --restart to "
                                                "discard it.")
                                     .arg(journalPath, QString::number(resumed->runs), QString::number(total)));
        }
    } else if (toFile && o.resume) {
        say(QStringLiteral("No journal of an interrupted run beside %1: the run starts afresh.").arg(o.output));
    }

    ResultRows rows;
    captionColumns(rows, m_state);
    if (resumed) {
        for (const CapturedRecord &record : resumed->records)
            rows.addRecord(record);
    }
    Journal journal;
    if (toFile) {
        std::optional<mode_t> mode;
        if (struct stat st{}; ::stat(NativeFileName(m_output.target).constData(), &st) == 0)
            mode = st.st_mode;
        const bool opened = resumed ? journal.append(journalPath)
                                    : journal.create(journalPath, m_state.FileName,
                                                     m_addresses.isEmpty() ? QUrl() : m_addresses.first().url,
                                                     std::max(total, 1), m_identity, mode);
        if (!opened)
            throw UsageError(
                QStringLiteral("The journal %1 cannot be written: %2").arg(journalPath, journal.errorString()));
    }

    MultiRunOptions multi;
    multi.jobs = o.jobs;
    multi.runsPerHost = o.perHost;
    multi.delayMs = o.delayMs;
    MultiRun runs(m_engines, std::make_shared<const TemplateState>(m_state), rows, batchRunOptions(o), multi);
    const auto cleaner = std::make_shared<RecordCleaner>(m_state, o.clean);
    runs.setRecordFilter(RecordCleaner::recordFilter(cleaner));
    if (resumed)
        runs.setDetailCache(std::make_shared<DetailCache>(resumed->details));

    const auto tag = [this, total](int index) {
        return m_single ? QString()
                        : QStringLiteral("[%1/%2] ").arg(QString::number(index + 1), QString::number(total));
    };
    QList<std::optional<RunResult>> results(total);
    QList<bool> doneBefore(total, false);
    for (int i = 0; i < total; ++i) {
        if (resumed && resumed->finishedRuns.contains(i)) {
            RunResult done;
            done.pages = resumed->runPages.value(i);
            results[i] = done;
            doneBefore[i] = true;
            continue;
        }
        const ResumePoint at = resumed ? resumePoint(resumed->runPageAddresses.value(i),
                                                     resumed->runPageNumbers.value(i), m_addresses[i].url)
                                       : ResumePoint{m_addresses[i].url, 0};
        runs.add(i, m_addresses[i].url, at.address, at.pagesBefore);
        if (resumed && m_single)
            say(QStringLiteral("Resuming after page %1 with %2 rows, at %3")
                    .arg(QString::number(resumed->runPages.value(i)), QString::number(rows.rowCount()),
                         describe(at.address)));
    }
    if (resumed && !m_single)
        say(QStringLiteral("Resuming the list with %1 of %2 addresses done and %3 rows")
                .arg(QString::number(resumed->finishedRuns.size()), QString::number(total),
                     QString::number(rows.rowCount())));

    SignalWatch interrupts;
    interrupts.onSignal([&runs] { runs.stop(); });
    const std::unique_ptr<OutputWriter> writer = toFile ? WriterFor(m_output.target, o.format, o.writing) : nullptr;
    QString journalFailure;
    std::optional<QString> pageWriteFailure;
    QList<QUrl> localPages;
    if (resumed) {
        for (const QUrl &page : std::as_const(resumed->pageAddresses)) {
            if (page.isLocalFile())
                localPages.append(page);
        }
    }
    QObject::connect(&runs, &MultiRun::message, &runs,
                     [&tag](int index, const QString &text) { say(tag(index) + text); });
    QObject::connect(&runs, &MultiRun::templateError, &runs, [&tag](int index, int record, const QString &cause) {
        say(tag(index) + QStringLiteral("Record %1: %2 (%3)").arg(record).arg(TemplateErrorMessage, cause));
    });
    // Each detail page on disk as soon as it is read: a run killed among a
    // page's detail pages reads none of them again.
    QObject::connect(&runs, &MultiRun::detailLoaded, &runs,
                     [&](int, const QUrl &address, const QList<QStringList> &cells) {
        if (toFile && journalFailure.isEmpty() && !journal.addDetail(address, cells)) {
            journalFailure = journal.errorString();
            runs.stop();
        }
    });
    QObject::connect(
        &runs, &MultiRun::pageCaptured, &runs,
        [&](int index, int page, const QUrl &address, const CaptureTally &tally, const QList<CapturedRecord> &added) {
        if (address.isLocalFile())
            localPages.append(address);
        // In the journal before the next page is turned, and
        // before the progress line says the page is done.
        if (toFile && journalFailure.isEmpty()
            && !journal.addPage(page, address, added, index, tally.detailsFailed, tally.firstDetailFailure)) {
            journalFailure = journal.errorString();
            runs.stop();
        }
        // A journal whose folder was removed or moved takes
        // every line and keeps none.
        if (toFile && journalFailure.isEmpty() && !journal.stillAtPath()) {
            journalFailure = QStringLiteral("it was removed or moved away while the run wrote it");
            runs.stop();
        }
        if (writer && writer->writesPages() && !added.isEmpty() && !pageWriteFailure) {
            if (const auto failure = writer->writePage(rows.columnCaptions(), added, m_output.target)) {
                pageWriteFailure = QStringLiteral("Stopped: %1").arg(failure->simplified());
                runs.stop();
            }
        }
        say(tag(index)
            + QStringLiteral("Page %1: %2: %3 records found, %4 rows added, %5 rows in all")
                  .arg(QString::number(page), describe(address), QString::number(tally.records),
                       QString::number(tally.added), QString::number(rows.rowCount()))
            + detailsText(m_state, tally));
        });
    QObject::connect(&runs, &MultiRun::runFinished, &runs, [&](int index, const RunResult &result) {
        results[index] = result;
        if (toFile && journalFailure.isEmpty() && runDone(result.end) && !journal.addRunEnd(index)) {
            journalFailure = journal.errorString();
            runs.stop();
        }
    });
    // The journal's lines reach the disk once a second while the runs wait
    // for pages, and all of them once the runs have ended, however they ended.
    const auto syncJournal = [&] {
        if (toFile && journalFailure.isEmpty() && !journal.sync())
            journalFailure = journal.errorString();
    };
    QTimer journalSync;
    journalSync.setInterval(Journal::SyncIntervalMs);
    QObject::connect(&journalSync, &QTimer::timeout, &runs, [&] {
        syncJournal();
        if (!journalFailure.isEmpty())
            runs.stop();
    });
    if (toFile)
        journalSync.start();
    runs.exec();
    journalSync.stop();
    syncJournal();

    // A shard's part of the list is done once each of its addresses ended,
    // normally or failing: the failures go into its output with their
    // reasons, for the merge to report, and the part exits 0 so that a
    // scheduler does not run a dead address again and again.
    const bool shard = m_identity.isShard();
    // A run that never reported (stopped before it started) was stopped.
    const auto resultOf = [&results](int i) { return results[i].value_or(StoppedRun()); };
    int status = ExitOk;
    bool allDone = journalFailure.isEmpty() && !pageWriteFailure;
    QJsonArray failedAddresses;
    for (int i = 0; i < total; ++i) {
        const RunResult result = resultOf(i);
        const bool ended = shard ? result.end != RunEnd::Stopped : runDone(result.end);
        if (runFailed(result.end)) {
            if (!shard)
                status = ExitFailed;
            failedAddresses.append(QJsonObject{{QStringLiteral("line"), m_addresses[i].line},
                                               {QStringLiteral("address"), m_addresses[i].url.toString()},
                                               {QStringLiteral("reason"), stopReason(result, o)}});
        }
        if (!doneBefore[i] && !ended)
            allDone = false;
    }
    // A detail page that failed leaves its row with empty detail cells: the
    // rows are all written, and the run says it is not whole.
    // Those of the pages a resumed run read before count as much: a resume
    // does not load them again.
    int detailsFailed = 0;
    QString firstDetailFailure;
    for (int i = 0; i < total; ++i) {
        const RunResult result = resultOf(i);
        const int before = resumed ? resumed->runDetailsFailed.value(i) : 0;
        const int failed = before + result.detailsFailed;
        const QString first = before > 0 ? resumed->runFirstDetailFailure.value(i) : result.firstDetailFailure;
        if (detailsFailed == 0 && failed > 0)
            firstDetailFailure = first;
        detailsFailed += failed;
        if (failed > 0 && shard)
            failedAddresses.append(QJsonObject{
                {QStringLiteral("line"), m_addresses[i].line},
                {QStringLiteral("address"), m_addresses[i].url.toString()},
                {QStringLiteral("details"), failed},
                {QStringLiteral("reason"),
                 QStringLiteral("%1 detail pages did not load; their rows have empty detail cells (first: %2)")
                     .arg(QString::number(failed), first)}});
    }
    if (detailsFailed > 0 && !shard)
        status = ExitFailed;
    if (!m_single) {
        say(QStringLiteral("Summary:"));
        for (int i = 0; i < total; ++i) {
            const RunResult result = resultOf(i);
            say(tag(i)
                + QStringLiteral("%1: %2 pages, %3 rows added. %4")
                      .arg(describe(m_addresses[i].url), QString::number(result.pages), QString::number(result.added),
                           doneBefore[i] ? QStringLiteral("Finished before the resume.") : stopReason(result, o))
                + (result.engine.isEmpty() ? QString() : QStringLiteral(" Engine: %1.").arg(result.engine)));
        }
    }
    // Whatever stopped the runs, the rows captured so far are written, in an
    // order that depends on their contents only. A run that captured nothing
    // and did not finish leaves the output as it was: an empty file would say
    // "done, nothing found".
    const std::unique_ptr<ResultRows> settled = SettledRows(rows);
    // A page the run read is an input, however the output named it.
    std::optional<QString> pageIsOutput;
    if (toFile) {
        struct stat out
        {};
        if (::stat(NativeFileName(m_output.target).constData(), &out) == 0) {
            for (const QUrl &page : std::as_const(localPages)) {
                struct stat in
                {};
                if (::stat(NativeFileName(page.toLocalFile()).constData(), &in) == 0 && in.st_dev == out.st_dev
                    && in.st_ino == out.st_ino)
                    pageIsOutput = QStringLiteral("%1 cannot be written: it is a page this run read (%2).")
                                       .arg(o.output, describe(page));
            }
        }
    }
    std::unique_ptr<OutputWriter> finalWriter;
    OutputWriter *finalOutput = writer.get();
    OutputOptions writing = o.writing;
    if (shard && toFile) {
        // The part names its run, whether it is done, how many rows it holds
        // and the addresses it could not capture: a merge takes only whole
        // parts of one run and reports what failed.
        writing.preamble = ShardLine(QJsonObject{{QStringLiteral("identity"), m_identity.toJson()},
                                                 {QStringLiteral("table"), o.writing.tableName},
                                                 {QStringLiteral("complete"), allDone},
                                                 {QStringLiteral("rows"), int(settled->rowCount())},
                                                 {QStringLiteral("failed"), failedAddresses}});
        if (!writer || !writer->writesPages()) {
            finalWriter = WriterFor(m_output.target, o.format, writing);
            finalOutput = finalWriter.get();
        }
    }
    const QString name = toFile ? o.output : QStringLiteral("standard output");
    std::optional<QString> saveFailure;
    bool written = false;
    if (settled->rowCount() == 0 && !allDone) {
        say(QStringLiteral("No rows captured; %1 was not written.").arg(name));
    } else if (pageIsOutput) {
        saveFailure = pageIsOutput;
        status = ExitFailed;
    } else if (const auto failure = WriteRows(*settled, m_output, o.format, writing, finalOutput)) {
        saveFailure = failure->simplified();
        status = ExitFailed;
    } else {
        written = true;
        if (settled->rowCount() == 0)
            say(QStringLiteral("No rows captured; %1 holds none.").arg(name));
        else if (toFile)
            say(QStringLiteral("Wrote %1 rows to %2.").arg(QString::number(settled->rowCount()), o.output));
        if (finalOutput && !finalOutput->summary().isEmpty())
            say(finalOutput->summary());
    }
    const bool journalKept = toFile && !(written && allDone) && journalFailure.isEmpty();
    if (toFile && written && allDone)
        journal.remove();
    if (journalKept)
        say(QStringLiteral("%1 keeps the run's pages; run again with --resume to %2.")
                .arg(journalPath,
                     written ? QStringLiteral("go on (what failed is tried again)") : QStringLiteral("write them")));
    if (detailsFailed > 0)
        say(QStringLiteral("Detail pages that did not load: %1; their rows have empty detail cells (first: %2).")
                .arg(QString::number(detailsFailed), firstDetailFailure));
    if (o.clean.validEmails)
        say(QStringLiteral("%1 e-mail values were not valid addresses and were left empty.")
                .arg(QString::number(cleaner->invalidEmails())));

    // The last line says why the run stopped: what went wrong with the files
    // first, then a signal, then the runs' own ends.
    if (pageWriteFailure) {
        say(*pageWriteFailure);
        return ExitFailed;
    }
    if (saveFailure && (pageWriteFailure || !journalFailure.isEmpty()))
        say(*saveFailure);
    if (!journalFailure.isEmpty()) {
        say(QStringLiteral("Stopped: the journal %1 cannot be written: %2. It keeps the pages before it; make room "
                           "and run again with --resume to go on.")
                .arg(journalPath, journalFailure));
        return ExitFailed;
    }
    if (saveFailure) {
        say(QStringLiteral("Stopped: %1").arg(*saveFailure));
        return ExitFailed;
    }
    if (const int number = interrupts.signal(); number != 0) {
        if (m_single)
            say(QStringLiteral("Stopped: interrupted by %1 after page %2")
                    .arg(SignalWatch::name(number), QString::number(resultOf(0).pages)));
        else
            say(QStringLiteral("Stopped: interrupted by %1").arg(SignalWatch::name(number)));
        return 128 + number;
    }
    if (m_single && total == 1) {
        if (!resultOf(0).engine.isEmpty())
            say(QStringLiteral("Engine: %1.").arg(resultOf(0).engine));
        say(stopReason(resultOf(0), o));
    } else if (!failedAddresses.isEmpty()) {
        say(shard ? QStringLiteral("Stopped: %1 of the shard's %2 addresses failed; the output names them for the "
                                   "merge.")
                        .arg(QString::number(failedAddresses.size()), QString::number(total))
                  : QStringLiteral("Stopped: %1 of %2 addresses failed (see the summary).")
                        .arg(QString::number(failedAddresses.size()), QString::number(total)));
    }
    return status;
}

} // namespace harvexa
