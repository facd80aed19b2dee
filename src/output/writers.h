#pragma once
// The writers WriterFor chooses from, one per file format.

#include "output/outputwriter.h"

namespace harvexa {

std::unique_ptr<OutputWriter> MakeXlsxWriter();
std::unique_ptr<OutputWriter> MakeSqliteWriter(const OutputOptions &options);

} // namespace harvexa
