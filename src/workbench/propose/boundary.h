#pragma once
// The proposer's second stage, the record boundary: the lines that open the
// records. Of the ways of grouping lines (lines.h), the group whose lines
// recur down each page most regularly, over most of it, in blocks alike in
// their labels' shapes; of groups that cut the same records, one that is no
// container of the lines after it, constant text or link wins, and the
// record opens at the container before it when lines of the record stand
// between them (the link around a name).

#include "workbench/propose/lines.h"

#include <QList>
#include <QString>

#include <optional>

namespace harvexa::propose {

struct Boundary
{
    QList<int> positions; // the lines that open the records, on every page
    QList<int> values; // the lines that give field 0's value, one a record
    double score = 0;
    int demerits = 0; // a container, a constant text, a link's line
};

// Nothing when no group recurs on the page proposed for.
std::optional<Boundary> FindBoundary(const Pages &pages);

// The mean number of lines from one position to the next.
double Mean(const QList<int> &positions);
// The widest block between two positions on one page.
int WidestBlock(const QList<int> &positions, const QList<PageSpan> &pages);
// One past the last line of the block that opens at p, one of positions:
// the next position on its page, or for a page's last as far as the widest
// block.
int UnitEnd(const QList<int> &positions, int p, const QList<PageSpan> &pages, int widest);

} // namespace harvexa::propose
