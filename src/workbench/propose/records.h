#pragma once
// The proposer's third stage, the records: where each block the boundary
// opens ends, and the label of field 0, which cuts the pages into records as
// the capture cuts them (SplitRecords).

#include "workbench/propose/boundary.h"
#include "workbench/propose/lines.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace harvexa::propose {

struct Records
{
    QList<int> start; // the first line of each record
    QList<int> end; // one past its last line
};

// The records, page by page. A page's last record runs to the end of its
// page in a capture; its block ends where lines begin that no other record
// has (a pager, a footer).
Records CutRecords(const Boundary &boundary, const Pages &pages);

// The label of field 0, with the texts of the records it cuts, field 0's
// lines and the lines no other field may take.
struct RecordLabel
{
    QString label;
    QStringList texts; // the records of every page, as the capture cuts them
    QList<int> valueLines; // field 0's line in each record
    QSet<int> taken;
};

// The first label, most readable first, that cuts each page into its records
// and finds each record's name; nothing when none does.
std::optional<RecordLabel> FindRecordLabel(const Boundary &boundary, const Records &records, const Pages &pages);

} // namespace harvexa::propose
