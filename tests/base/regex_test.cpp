/*
 * Exercises the Regex wrapper through its public calls. It covers replaceAll with its dollar and
 * backslash replacement syntax, match and contains under their options, and group queries on
 * RegexMatch. It also covers compile errors, both thrown by the constructor and returned by
 * compileError, a backtracking limit that surfaces as RegexError, and a pattern cache that must
 * tell apart one pattern compiled with different options. Most tests are tables run in a loop, so
 * a failure message names the case. The cache test calls clearCache between runs, because other
 * tests fill the same cache.
 */
#include "base/regex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace harvexa;

namespace {

// One replaceAll case: the pattern is compiled with no options and applied to subject, every match
// is replaced by replacement, and expected is the whole resulting string.
struct ReplaceCase
{
    const char16_t *pattern;
    const char16_t *subject;
    const char16_t *replacement;
    const char16_t *expected;
};

// Converts a null-terminated UTF-16 literal to QString, so the case table can hold plain char16_t
// pointers instead of QString objects.
QString q(const char16_t *s)
{
    return QString::fromUtf16(s);
}

} // namespace

TEST(Regex, ReplacementSyntax)
{
    // Worked cases: with only groups 1 and 2 in "(a)(b)", "\\12" reads as group 1 followed by a
    // literal 2, giving "a2", while twelve groups let "$12" name group 12 ("l"). "$+" is the last
    // group that took part, so "b(x)?" on "b" gives an empty "[]". "\\7" names a group the pattern
    // lacks and yields nothing.
    static const ReplaceCase cases[] = {
        {u"(\\d+)-(\\d+)", u"tel 555-1234", u"\\1 \\2", u"tel 555 1234"},
        {u"(\\d+)-(\\d+)", u"tel 555-1234", u"$2/$1", u"tel 1234/555"},
        {u"(\\d+)-(\\d+)", u"555-1234", u"$0|\\0", u"555-1234|555-1234"},
        // A second digit counts only when that group exists.
        {u"(a)(b)", u"ab", u"\\12", u"a2"},
        {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", u"abcdefghijkl", u"$12-$1", u"l-a"},
        {u"(?<area>\\d+)-(\\d+)", u"555-1234", u"${area}:${2}", u"555:1234"},
        {u"(?<area>\\d+)-(\\d+)", u"555-1234", u"\\g<area>", u"555"},
        {u"(?<area>\\d+)-(\\d+)", u"555-1234", u"${nosuch}x", u"x"},
        {u"b+", u"abbc", u"[$&\\&]", u"a[bbbb]c"},
        {u"(a)|(b)", u"b", u"$+", u"b"},
        {u"b(x)?", u"b", u"[$+]", u"[]"},
        {u"(x)?(b)", u"b", u"\\+", u"b"},
        {u"b", u"abc", u"[$`|\\`]", u"a[a|a]c"},
        {u"b", u"abc", u"[$'|\\']", u"a[c|c]c"},
        {u"b", u"abc", u"[$_]", u"a[abc]c"},
        {u"(\\w+) (\\w+)", u"jOhn sMITH", u"\\U1 \\L2", u"JOHN smith"},
        {u"(\\w+) (\\w+)", u"jOhn sMITH", u"\\F1 \\I2", u"John Smith"},
        {u"b", u"abc", u"$$\\$\\\\", u"a$$\\c"},
        // Anything else after $ or \ stands as written, as does a trailing one.
        {u"b", u"abc", u"\\q$q\\U$", u"a\\q$q\\U$c"},
        {u"b", u"abc", u"x\\", u"ax\\c"},
        {u"(b)", u"abc", u"\\7", u"ac"},
        // Every non-overlapping match, left to right; case-insensitive when asked.
        {u"o", u"foo boo", u"0", u"f00 b00"},
    };
    for (const auto &c : cases) {
        Regex re(q(c.pattern));
        // Printing pattern and replacement matters because a table failure otherwise shows only
        // the two strings compared, not which row produced them.
        EXPECT_EQ(re.replaceAll(q(c.subject), q(c.replacement)), q(c.expected))
            << "pattern " << QString::fromUtf16(c.pattern).toStdString() << " replacement "
            << QString::fromUtf16(c.replacement).toStdString();
    }
}

TEST(Regex, OptionsAndConventions)
{
    // One RegexMatch is reused across calls; each successful match overwrites it, so every
    // captured() or start() check refers to the match just above it.
    RegexMatch m;
    // Any line break ends the dot without single-line; single-line crosses it.
    EXPECT_TRUE(Regex(QStringLiteral("a: (.+)")).match(QStringLiteral("a: x\r\ny"), 0, m));
    // Without SingleLine the dot stops at the CR, so group 1 is just "x" even though a LF follows
    // as well.
    EXPECT_EQ(m.captured(1), QStringLiteral("x"));
    EXPECT_TRUE(Regex(QStringLiteral("a: (.+)"), Regex::SingleLine).match(QStringLiteral("a: x\r\ny"), 0, m));
    EXPECT_EQ(m.captured(1), QStringLiteral("x\r\ny"));
    // U+2028 counts as a line break for $, so "x$" matches the x just before it.
    EXPECT_TRUE(Regex(QStringLiteral("x$")).contains(QStringLiteral("ax\u2028")));
    // Case.
    EXPECT_FALSE(Regex(QStringLiteral("tdname")).contains(QStringLiteral("TDname")));
    EXPECT_TRUE(Regex(QStringLiteral("tdname"), Regex::CaseInsensitive).contains(QStringLiteral("TDname")));
    EXPECT_TRUE(
        Regex(QStringLiteral("\u00e9t\u00e9"), Regex::CaseInsensitive).contains(QStringLiteral("\u00c9T\u00c9")));
    // An empty match is never accepted.
    EXPECT_TRUE(Regex(QStringLiteral("a*")).match(QStringLiteral("baa"), 0, m));
    // At offset 0 "a*" could match empty before the "b"; because empty matches are rejected, the
    // first accepted match is the "aa" starting at 1.
    EXPECT_EQ(m.start(), 1);
    EXPECT_EQ(m.captured(0), QStringLiteral("aa"));
    EXPECT_FALSE(Regex(QStringLiteral("x*")).contains(QStringLiteral("abc")));
    // Offsets are in UTF-16 code units, also past characters outside the BMP.
    EXPECT_TRUE(Regex(QStringLiteral("b")).match(QStringLiteral("\U0001F600b"), 0, m));
    // The emoji is a surrogate pair, two UTF-16 units, so "b" starts at 2 and not at 1.
    EXPECT_EQ(m.start(), 2);
    // A lone surrogate in the subject does not stop the match.
    QString broken = QStringLiteral("x: ");
    // A high surrogate with no low surrogate after it, which makes the subject ill-formed UTF-16.
    broken.append(QChar(0xD800));
    broken.append(QStringLiteral(" y: 7"));
    EXPECT_TRUE(Regex(QStringLiteral("y: (\\d)")).match(broken, 0, m));
    EXPECT_EQ(m.captured(1), QStringLiteral("7"));
}

TEST(Regex, Groups)
{
    RegexMatch m;
    Regex re(QStringLiteral("(a)?(b)(c)?"));
    ASSERT_TRUE(re.match(QStringLiteral("b"), 0, m));
    EXPECT_EQ(re.captureCount(), 3);
    // Optional group 1 did not take part: it reports no group, a null captured text and start -1.
    // lastGroup is 2 because group 3 did not take part either.
    EXPECT_FALSE(m.hasGroup(1));
    EXPECT_EQ(m.captured(1), QString());
    EXPECT_EQ(m.lastGroup(), 2);
    EXPECT_EQ(m.start(1), -1);
    // An unknown group name gives -1 rather than throwing.
    EXPECT_EQ(re.groupNumber(u"none"), -1);
}

TEST(Regex, CompileErrorsCarryAMessage)
{
    struct Case
    {
        QString pattern;
        QString expectedStart;
    };
    // The empty pattern gets its own message with no offset. "ab(c" fails at offset 4, its end,
    // where the closing parenthesis should be.
    const Case cases[] = {
        {QString(), QStringLiteral("A regular expression specified in RegEx is required")},
        {QStringLiteral("ab(c"), QStringLiteral("Error in regular expression at offset 4: ")},
        {QStringLiteral("a[b"), QStringLiteral("Error in regular expression at offset 3: ")},
    };
    for (const auto &c : cases) {
        try {
            Regex re(c.pattern);
            ADD_FAILURE() << "no error for " << c.pattern.toStdString();
        } catch (const RegexError &e) {
            EXPECT_TRUE(e.message().startsWith(c.expectedStart)) << e.message().toStdString();
            // what() must carry the same text as message(), encoded as UTF-8, so code catching
            // std::exception sees the full message.
            EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
        }
    }
}

// The check the template loader runs must refuse exactly what the constructor
// refuses, at the same offset.
TEST(Regex, CompileErrorAgreesWithTheConstructor)
{
    struct Case
    {
        QString pattern;
        Regex::Options options;
        std::optional<RegexCompileError> expected;
    };
    // Offsets are UTF-16 units: the emoji takes two units, so "[b" ends at unit 4, where the class
    // is found unterminated.
    const Case cases[] = {
        {QStringLiteral("TD(\\w+): (.+)"), Regex::NoOptions, std::nullopt},
        {QStringLiteral("a(b"), Regex::CaseInsensitive | Regex::SingleLine,
         RegexCompileError{3, QStringLiteral("missing closing parenthesis")}},
        {QStringLiteral("*a"), Regex::NoOptions,
         RegexCompileError{0, QStringLiteral("quantifier does not follow a repeatable item")}},
        {QStringLiteral("\U0001F600[b"), Regex::NoOptions,
         RegexCompileError{4, QStringLiteral("missing terminating ] for character class")}},
        {QString(), Regex::NoOptions,
         RegexCompileError{0, QStringLiteral("A regular expression specified in RegEx is required")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        // compileError must give nullopt for a valid pattern, and otherwise the same offset and
        // message text that the constructor puts in its exception.
        EXPECT_EQ(Regex::compileError(c.pattern, c.options), c.expected);
        try {
            Regex re(c.pattern, c.options);
            EXPECT_FALSE(c.expected.has_value());
        } catch (const RegexError &e) {
            ASSERT_TRUE(c.expected.has_value());
            EXPECT_TRUE(e.message().endsWith(c.expected->message)) << e.message().toStdString();
            // The empty-pattern message has no "offset" wording, so the offset check runs only for
            // non-empty patterns.
            if (!c.pattern.isEmpty()) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("offset %1:").arg(c.expected->offset)));
            }
        }
    }
}

TEST(Regex, CatastrophicBacktrackingFailsFast)
{
    // Forty a's and then a b: "(a+)+$" must fail at the b, and its nested quantifiers let a plain
    // backtracker try exponentially many ways of splitting the a's first.
    const QString subject = QString(40, u'a') + u'b';
    const auto start = std::chrono::steady_clock::now();
    // The call must throw rather than return false, so hitting the limit is reported as an error
    // and not taken for "no match".
    EXPECT_THROW(Regex(QStringLiteral("(a+)+$")).contains(subject), RegexError);
    // Not a timing test: a hang would never get here; this only names the failure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(Regex, CachedPatternsBehaveLikeFreshOnes)
{
    const QString subject = QStringLiteral("TDname: Blue\r\ntdNAME: Red");
    const QString pattern = QStringLiteral("tdname: (.+)");
    // This first run fills the cache with the case-insensitive compilation, which both replaces
    // the "TDname" line and the "tdNAME" line.
    const QString cachedResult = Regex(pattern, Regex::CaseInsensitive).replaceAll(subject, QStringLiteral("<\\1>"));
    // Same text, other options: the cache must not hand back the case-sensitive code.
    EXPECT_EQ(Regex(pattern).replaceAll(subject, QStringLiteral("<\\1>")), subject);
    // Clearing forces a fresh compile, so the next result shows whether the cached code behaved
    // like newly compiled code.
    Regex::clearCache();
    EXPECT_EQ(Regex(pattern, Regex::CaseInsensitive).replaceAll(subject, QStringLiteral("<\\1>")), cachedResult);
    EXPECT_EQ(cachedResult, QStringLiteral("<Blue>\r\n<Red>"));
}
