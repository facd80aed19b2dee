#pragma once
// The proposer's fifth stage, the fields: which kinds of line become fields
// and the label that finds each. A kind becomes a field unless it is a
// container (also an element that only wraps its children's texts), the same
// text everywhere, a link's markup without an address or a number, or the
// same values as another field (a link's text and its target give one
// field). Every label is tried, most readable form first, on the records of
// every page as the capture cuts them; a label that takes another line's
// value in any record is no answer. A phone number or an address that
// stands in no line of its own is read from the line that opens the record.

#include "workbench/propose/kinds.h"
#include "workbench/propose/records.h"

#include "template/templatestate.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace harvexa::propose {

struct FoundField
{
    FieldSpec spec;
    QString name; // what the lines say the value is; empty when nothing does
    QString lineKey; // the line label it stands under in the first record that has it
};

struct FoundFields
{
    QList<FoundField> fields; // field 0, whose label cuts the records, first
    QStringList leftOut; // the line labels of kinds that no label finds alone
    QString reveal; // the text of the links that show the phone numbers, or empty
};

FoundFields FindFields(const Pages &pages, const Records &records, const RecordLabel &cut, LineKinds kinds);

} // namespace harvexa::propose
