/*
 * Checks the template formula helpers against tables of inputs and expected outputs. They turn
 * wildcard labels and formulas into regex patterns, map pattern offsets back to the written text,
 * apply a formula to a value, give the empty columns a formula stands for, split a rewrite formula
 * at its sign, and replace every match of a pattern.
 */
#include "template/formulas.h"

#include "base/regex.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace harvexa {
namespace {

// Expectations write the group separator as `","`, exactly as it is stored.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct Conversion
{
    const char *input;
    const char *output;
};

template <std::size_t N>
void ExpectConversions(QString (*convert)(const QString &), const Conversion (&cases)[N])
{
    // Streams the failing input, so a failure names its table row.
    for (const Conversion &c : cases)
        EXPECT_EQ(convert(S(c.input)), S(c.output)) << c.input;
}

TEST(FormulasTest, WildcardToPattern)
{
    static const Conversion cases[] = {
        {"TD*name", "TD(.+)name"},
        {"a*b*", "a(.+)b(.+)"},
        {"Phone", "Phone"},
        {"", ""},
    };
    ExpectConversions(WildcardToPattern, cases);
}

TEST(FormulasTest, FormulaToPattern)
{
    // Each braced code becomes one group: {000} gives a single group of three \d, and {*} gives
    // (.+). Outside braces, capital A still becomes [A-Z].
    static const Conversion cases[] = {
        {"{000}-{*}", "(\\d\\d\\d)-(.+)"},
        {"{AA0}", "([A-Z][A-Z]\\d)"},
        {"--", "--"},
        {"Area", "[A-Z]rea"}, // a literal capital A still becomes a class
        {"a19", "a19"}, // lower-case a and 1-9 are plain
        {"{*}.{A}", "(.+).([A-Z])"},
        {"{*", "(*"}, // "{*}" only as a whole
    };
    ExpectConversions(FormulaToPattern, cases);
}

TEST(FormulasTest, PatternOffsetsLeadBackToTheText)
{
    // "a*b" gives "a(.+)b"; "{*}A0x" gives "(.+)[A-Z]\dx".
    static const struct
    {
        const char *text;
        bool formula;
        qsizetype patternOffset;
        qsizetype textOffset;
    } cases[] = {
        {"a*b", false, 0, 0},    {"a*b", false, 1, 1},    {"a*b", false, 4, 1},   {"a*b", false, 5, 2},
        {"a*b", false, 6, 3},    {"a(", false, 8, 2}, // inside the ": (.+)" that LabelToPattern adds
        {"{*}A0x", true, 3, 0},  {"{*}A0x", true, 4, 3},  {"{*}A0x", true, 8, 3}, {"{*}A0x", true, 9, 4},
        {"{*}A0x", true, 11, 5}, {"{*}A0x", true, 12, 6}, {"{*", true, 1, 1},     {"", true, 0, 0},
    };
    // Offsets inside a group map back to where its code starts. In "a(.+)b", offsets 1 to 4 lead
    // to text offset 1 (the star), 5 leads to 2, and the end, 6, leads to 3.
    for (const auto &c : cases) {
        const QString text = S(c.text);
        EXPECT_EQ(c.formula ? FormulaOffset(text, c.patternOffset) : LabelOffset(text, c.patternOffset), c.textOffset)
            << c.text << " at " << c.patternOffset;
    }
    EXPECT_EQ(LabelToPattern(S("TD*")), S("TD(.+): (.+)"));
}

TEST(FormulasTest, ApplyFormula)
{
    static const struct
    {
        const char *value, *formula, *result;
    } cases[] = {
        {"555-1234 ext 9", "{000}-{*}", "555\",\"1234 ext 9"},
        {"John Smith", "{*} {*}", "John\",\"Smith"},
        {"abc", "{0}", "abc"},
        {"Fax 555", "Fax", ""},
        {"a--b", "--", ""},
        {"ab", "--", "ab"},
        {"any value", "", "any value"},
        {"john smith", "{A}{*}", "john smith"}, // case-sensitive
        {"ab\ncd", "{*}", "ab"}, // "." stops at a line break
        {"Zip 12345", "{00000}", "12345"}, // anywhere in the value
        {"5", "{A}|{0}", "\",\"5"}, // group 1 took no part
        {"Q", "{A}|{0}", "Q"}, // groups after the last one used are left out
    };
    // In this table, a formula that does not match leaves the value as it is. A match gives its
    // captured groups joined by the stored separator, so a matching formula with no groups, like
    // "Fax", gives an empty result.
    for (const auto &c : cases)
        EXPECT_EQ(ApplyFormula(S(c.value), S(c.formula)), S(c.result)) << c.value << " / " << c.formula;
}

TEST(FormulasTest, ApplyFormulaBadPatternRaises)
{
    // An open "{0" reaches the regex engine as an invalid pattern, and ApplyFormula throws
    // RegexError for it.
    EXPECT_THROW(ApplyFormula(QStringLiteral("x"), QStringLiteral("{0")), RegexError);
}

TEST(FormulasTest, EmptyFormulaColumns)
{
    // Each braced group yields one separator: "{*} {*}" has two groups and gives two, and "--" has
    // none and gives an empty result.
    static const Conversion cases[] = {
        {"{*} {*}", "\",\"\",\""},
        {"--", ""},
        {"", ""},
        {"{000}-{000}-{0}", "\",\"\",\"\",\""},
    };
    ExpectConversions(EmptyFormulaColumns, cases);
}

TEST(FormulasTest, ParseRewriteFormula)
{
    const auto rewrite = ParseRewriteFormula(S("Tel\\.? (\\d+)-(\\d+)\u00A7\\1 \\2\u00A7x"));
    ASSERT_TRUE(rewrite.has_value());
    EXPECT_EQ(rewrite->pattern, S("Tel\\.? (\\d+)-(\\d+)"));
    EXPECT_EQ(rewrite->replacement, S("\\1 \\2\u00A7x"));

    // A formula without the rewrite sign is no rewrite, so nothing is returned.
    EXPECT_FALSE(ParseRewriteFormula(QStringLiteral("{000}-{*}")).has_value());

    const QString longReplacement(300, u'r');
    // The pattern is cut off at the first sign, and everything after it, later signs included, is
    // the replacement. A 300-character replacement is cut to 254.
    const auto cut = ParseRewriteFormula(QStringLiteral("p") + QChar(RewriteSign) + longReplacement);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->replacement, longReplacement.left(254));
}

TEST(FormulasTest, ReplaceAllMatches)
{
    // Every match is replaced, on each line, with $1 and $2 naming the groups. "C3" after the line
    // break becomes "3C" too, and a text with no match comes back unchanged.
    EXPECT_EQ(ReplaceAllMatches(QStringLiteral("A1 b2\nC3"), QStringLiteral("([a-c])(\\d)"), QStringLiteral("$2$1")),
              QStringLiteral("1A 2b\n3C"));
    EXPECT_EQ(ReplaceAllMatches(QStringLiteral("none"), QStringLiteral("\\d"), QStringLiteral("#")),
              QStringLiteral("none"));
}

} // namespace
} // namespace harvexa
