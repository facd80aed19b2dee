#pragma once
// Keeps captured text from running as a formula when a CSV file is opened in a
// spreadsheet. A page can hold "=HYPERLINK(...)" or "+cmd|' /C calc'!A0" in any
// field; a spreadsheet runs a cell that starts with "=", "+", "-" or "@" (and one
// that starts with a tab or a carriage return, which it strips first). A guarded
// value starts with an apostrophe, which spreadsheets show as text and hide.
//
//   QString cell = GuardFormula(value);   // "'=SUM(A1)", or value itself
//
// Numbers and phone numbers that start with a sign ("-3.5", "+7",
// "+1 555 123 4567", "+15551234567;ext=12") are left as they are: they run
// nothing, and an apostrophe in front of every phone number would spoil the
// column. Anything else after a sign is guarded, arithmetic included ("-2+3"
// would show 1, not what the page said).

#include <QString>
#include <QStringView>

namespace harvexa {

bool LooksLikeFormula(QStringView value);

// `value` with an apostrophe in front when LooksLikeFormula, otherwise unchanged.
QString GuardFormula(const QString &value);

} // namespace harvexa
