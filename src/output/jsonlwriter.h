#pragma once
// JSON Lines: one object per row, in grid order, for programs rather than
// spreadsheets. The keys are the column captions in column order (a caption
// that repeats gets " 2", " 3", ...); a cell of one part is a string, a cell a
// group formula cut into parts an array of its parts. UTF-8 without a BOM,
// "\n" after every object; no rows, an empty file.
//
//   {"Name":"Acme","Address":["12","Main St"],"Phone":"+1 555 0100"}

#include "output/outputwriter.h"

#include <QByteArray>
#include <QStringList>

namespace harvexa {

// The captions as keys: each unique, in column order.
QStringList JsonlKeys(const QStringList &captions);
// The whole file content for the rows, after the options' preamble.
QByteArray JsonlContent(const ResultRows &rows, const OutputOptions &options = {});
std::unique_ptr<OutputWriter> MakeJsonlWriter(const OutputOptions &options = {});

} // namespace harvexa
