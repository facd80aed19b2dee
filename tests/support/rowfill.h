#pragma once
// Extraction straight into result rows, for the tests, the benchmark and the
// fuzz targets. A capture run takes the same steps itself (ExtractRecords, then
// ResultRows::addRecord for each record), with the page and the record filter
// between them.
//
//   CaptureTally t = AnalyzeNewData(pageText, state, rows, host);   // extract and add

#include "capture/extraction.h"

namespace harvexa {

class ResultRows;

// Extracts a record and appends it to rows unless it is a duplicate; returns
// true when a row was appended.
bool AddToGrid(RecordExtractor &extractor, ResultRows &rows, const QString &onedataentry, int recordNumber = 0);

// Extracts the records of pageText and adds the new ones to rows, in page order.
// Throws as ExtractRecords does.
CaptureTally AnalyzeNewData(const QString &pageText, const TemplateState &state, ResultRows &rows,
                            ExtractionHost &host);

} // namespace harvexa
