#include "values/formulaguard.h"

#include "qstringprinter.h"

#include <gtest/gtest.h>

namespace harvexa {
namespace {

struct Case
{
    const char16_t *value;
    bool guarded;
};

const Case Cases[] = {
    // What a spreadsheet would run.
    {u"=SUM(A1)", true},
    {u"=1", true},
    {u"@cmd", true},
    {u"@SUM(A1)", true},
    {u"+cmd|' /C calc'!A0", true},
    {u"-cmd|' /C calc'!A0", true},
    {u"=HYPERLINK(\"http://example.com\",\"x\")", true},
    {u"\t=1", true},
    {u"\r=1", true},
    {u"\tplain", true},
    // Arithmetic would show its result instead of what the page said.
    {u"-2+3", true},
    {u"+2-3", true},
    {u"-1*5", true},
    {u"+A1", true},
    {u"- Closed -", true},
    {u"--", true},
    {u"+-", true},
    {u"+1 555 123 4567 or +1 555 765 4321", true},
    {u"+1 555 123 4567 x", true},
    {u"+12 34", true}, // too few digits for a phone
    {u"-555 123 4567", true}, // phone numbers start with "+"
    {u"+(30)-(1)", true},
    // Numbers and phone numbers run nothing.
    {u"-12", false},
    {u"-3.5", false},
    {u"+7", false},
    {u"+123", false},
    {u"-0,5", false},
    {u"-1,234.50", false},
    {u"-.5", false},
    {u"+2e10", false},
    {u"-1E-5", false},
    {u"-15%", false},
    {u"-12 ", false},
    {u"+1 555 123 4567", false},
    {u"+15551234567", false},
    {u"+15551234567;ext=123", false},
    {u"+1 (555) 123-4567 x123", false},
    {u"+1 555 123 4567 ext. 12", false},
    {u"+49 (30) 1234-56", false},
    {u"+49 (30) 1234-56\r\n", false},
    {u"+49 30/1234567", false},
    {u"+33 1 23 45 67 89", false},
    {u"+44\u00a020\u00a07946\u00a00958", false},
    {u"+(49) 30 123456", false},
    // A sign alone, signs inside, and everything else.
    {u"-", false},
    {u"+", false},
    {u"- ", false},
    {u"-\t=1", true},
    {u"+1 555 123 4567\n=1", true},
    {u"", false},
    {u"plain text", false},
    {u"a=b", false},
    {u" =1", false},
    {u"555-1234", false},
    {u"'=1", false},
    {u"\n=1", false},
};

TEST(FormulaGuard, GuardsWhatASpreadsheetRuns)
{
    for (const Case &c : Cases) {
        const QString value = QString::fromUtf16(c.value);
        EXPECT_EQ(LooksLikeFormula(value), c.guarded) << value.toStdString();
        EXPECT_EQ(GuardFormula(value), c.guarded ? QLatin1Char('\'') + value : value);
    }
}

} // namespace
} // namespace harvexa
