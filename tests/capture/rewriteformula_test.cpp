#include "capture/extraction.h"

#include "base/regex.h"

#include <gtest/gtest.h>

namespace harvexa {
namespace {

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(RewriteFormulaTest, ApplyRewriteFormula)
{
    static const struct
    {
        const char *record, *pattern, *replacement, *value;
    } cases[] = {
        {"tel. 555-1234", "Tel\\.? (\\d+)-(\\d+)", "\\1 \\2", "555 1234"},
        // Only the matched text is rewritten, not the record around it.
        {"Name: Joe\ntel. 555-1234 (home)", "Tel\\.? (\\d+)-(\\d+)", "$2/$1", "1234/555"},
        // No match: the whole record, decoded once more and without tags.
        {"&lt;b&gt;Joe&lt;/b&gt; &amp;amp; Co", "Tel (\\d+)", "\\1", "Joe &amp; Co"},
        // Single-line: the dot runs over the line break.
        {"from A\nto B", "from (.+)", "\\1", "A\nto B"},
        {"", "x", "y", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApplyRewriteFormula(S(c.record), S(c.pattern), S(c.replacement)), S(c.value)) << c.record;
}

TEST(RewriteFormulaTest, ApplyRewriteFormulaFailedRewriteKeepsRecord)
{
    // The lookahead finds the match in the record, but the matched text alone
    // no longer has the "z", so the rewrite falls into the backtracking branch
    // and hits the engine's limit.
    const QString record = QString(30, u'x') + u'z';
    EXPECT_EQ(ApplyRewriteFormula(record, QStringLiteral("x{30}(?=z)|(?:x+x+)+y"), QStringLiteral("-")),
              QStringLiteral("R--") + record);
}

TEST(RewriteFormulaTest, ApplyRewriteFormulaPatternErrorsLeave)
{
    EXPECT_THROW(ApplyRewriteFormula(QStringLiteral("text"), QStringLiteral("(x"), QStringLiteral("y")), RegexError);
    EXPECT_THROW(ApplyRewriteFormula(QStringLiteral("text"), QString(), QStringLiteral("y")), RegexError);
}

} // namespace
} // namespace harvexa
