#pragma once
// What a field is called in the proposal: what its caption line or the
// caption its values start with says, the header of the table column it
// stands in, the words its ids and classes share, or what its recogniser
// finds.

#include "workbench/propose/kinds.h"

#include <QList>
#include <QString>

namespace harvexa::propose {

// The caption of the table column the lines stand in (the header row's
// cell), or empty.
QString ColumnCaption(const QList<int> &lineOf, const QList<Line> &lines, const Records &records);

// What lines' labels say: the words of their ids and classes that all of
// them carry, without record numbers and names (an element's part after
// "__" where it has one: "listing__phone"); a heading without id and class
// holds a name.
QString CaptionFromLabels(const QList<PageLine> &lines);

// The name of a field whose values the kind's lines give, cut out by
// `recogniser` (None when a formula cuts them) and holding what `holds`
// finds; empty when nothing tells.
QString KindName(const LineKind &kind, Recogniser recogniser, Recogniser holds, const QList<Line> &lines,
                 const Records &records, const QList<CaptionLine> &captions);

} // namespace harvexa::propose
