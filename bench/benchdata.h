#pragma once
// Generated inputs for the core benchmark: a six-field template with flags and
// a group formula, page texts of any number of distinct records in the
// line-oriented page-text format, and the row values such records give.
//
// Record numbers come from a fixed shuffle, so the row texts arrive in random
// order (the grid keeps its rows sorted and pays for that) yet every run sees
// the same input.

#include "template/templatestate.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace harvexa::bench {

// name (Capitalized), address, phone (Phones), city (group formula "{*}, {*}"),
// e-mail (Emails), web (HTTPs).
TemplateState benchTemplate();

// The field patterns extraction builds from benchTemplate(): label, ": (.+)".
QStringList fieldPatterns(const TemplateState &state);

// "Key?" and `records` records of nine lines each, every line ending CR LF.
QString pageText(int records);

// The values the records of pageText(records) give, in the same order: row
// text first, then the five sub-texts.
struct RowValues
{
    QString rowText;
    QStringList subTexts;
    QStringList all; // rowText followed by subTexts, for the duplicate test
};
std::vector<RowValues> rowValues(int records);

} // namespace harvexa::bench
