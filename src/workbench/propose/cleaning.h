#pragma once
// Formulas that give a field's values clean, in place of its recogniser:
// a phone number without the blanks and marks the recogniser takes along
// from the text around it ("Tel. 555 ..." gives ". 555 ..."), a value
// without the blanks at its ends.

#include "workbench/propose/recognisers.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace harvexa::propose {

// A value's text without the blanks at its ends, no-break spaces too (\h).
extern const QString TrimFormula;

// The formula that gives a field's values clean where its recogniser would
// take blanks or marks along (a phone number after "Tel.") or where they
// have blanks at their ends; nothing where they are clean as they are or no
// formula cuts them so. raw: the values as the field's label finds them.
std::optional<QString> CleaningFormula(Recogniser recogniser, const QStringList &raw);

} // namespace harvexa::propose
