#pragma once
// The writers WriterFor chooses from, one per file format.

#include "output/outputwriter.h"

namespace harvexa {

// What one spreadsheet sheet holds; tests give smaller limits.
struct XlsxLimits
{
    qsizetype rowsPerSheet = 1'048'576; // the row of captions included
    qsizetype columns = 16'384;
    qsizetype cellLength = 32'767; // characters (UTF-16 code units) in one cell
};

// Rows beyond a sheet's limit continue on further sheets, each with the
// captions; a value too long for a cell, or more columns than a sheet has,
// is refused (refusal() says so before anything is written).
std::unique_ptr<OutputWriter> MakeXlsxWriter(const XlsxLimits &limits = {});
std::unique_ptr<OutputWriter> MakeSqliteWriter(const OutputOptions &options);

} // namespace harvexa
