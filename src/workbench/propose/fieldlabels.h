#pragma once
// The labels that may find a kind of line's value in each record, most
// readable first: by the caption line before it, by the caption its value
// starts with, by its label alone, by what its value holds or where its link
// leads, as the ordinal-th line of its label; each also anchored at the
// start of a line. The fields stage keeps the first that checks out.

#include "workbench/propose/kinds.h"
#include "workbench/propose/labels.h"

#include <QList>

namespace harvexa::propose {

QList<LabelForm> CandidateLabels(const LineKind &kind, const QList<Line> &lines, const QList<CaptionLine> &captions);

} // namespace harvexa::propose
