/*
 * Runs extraction straight into result rows and counts the outcome in a CaptureTally.
 */
#include "support/rowfill.h"

#include "results/resultrows.h"

namespace harvexa {

bool AddToGrid(RecordExtractor &extractor, ResultRows &rows, const QString &onedataentry, int recordNumber)
{
    return rows.addRecord(extractor.extract(onedataentry, recordNumber));
}

CaptureTally AnalyzeNewData(const QString &pageText, const TemplateState &state, ResultRows &rows, ExtractionHost &host)
{
    CaptureTally tally;
    FailureCountingHost counting(host, tally);
    for (const CapturedRecord &record : ExtractRecords(pageText, state, counting)) {
        // Every extracted record counts in records, but only the ones addRecord accepts count in
        // added. A duplicate therefore raises records and not added.
        ++tally.records;
        if (record.holdsValue())
            ++tally.withValue;
        if (rows.addRecord(record))
            ++tally.added;
    }
    return tally;
}

} // namespace harvexa
