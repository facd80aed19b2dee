#pragma once
// The rows in an order that depends on nothing but their contents. The grid
// keeps rows sorted by row text, but rows whose row texts are equal stand in
// the order they arrived, and runs side by side (or in separate processes)
// deliver them in any order. Written from here, the same captures give the
// same file byte for byte, however many jobs or shards made them.

#include "base/record.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace harvexa {

class ResultRows;

// A new ResultRows holding the records, each through the duplicate test, added
// in the order of their cells (code-unit order, part by part), with the captions.
std::unique_ptr<ResultRows> SettledRows(QList<QList<QStringList>> records, const QStringList &captions);
// The same for the rows of a grid.
std::unique_ptr<ResultRows> SettledRows(const ResultRows &rows);

} // namespace harvexa
