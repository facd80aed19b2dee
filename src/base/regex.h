#pragma once
// Regular expressions for templates, on PCRE2's 16-bit library so that QString's
// UTF-16 data is matched in place.
//
// Every pattern is compiled in UTF mode with the any-line-break newline
// convention; an empty match is never accepted. Only two options exist:
// case-insensitive, and single-line (the dot also matches line breaks).
//
//   Regex re(QStringLiteral("TD(\\w+): (.+)"));
//   RegexMatch m;
//   if (re.match(text, 0, m))
//       use(m.captured(m.lastGroup()));
//   QString out = Regex(p, Regex::CaseInsensitive | Regex::SingleLine)
//                     .replaceAll(text, QStringLiteral("\\U1-$2"));
//
// Templates come from anywhere, so matching runs under PCRE2's match and depth
// limits: a pattern that backtracks without end raises RegexError instead of
// hanging. Compiled patterns are cached per (pattern, options); a Regex object
// shares its compiled code and is cheap to construct again.

#include "base/usererror.h"

#include <QFlags>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace harvexa {

// A pattern that does not compile, an empty pattern, or a match that hit the
// engine's limits.
class RegexError : public UserError
{
public:
    using UserError::UserError;
};

struct CompiledPattern;

// Why a pattern does not compile: where, in UTF-16 code units of the pattern,
// and PCRE2's words for it.
struct RegexCompileError
{
    qsizetype offset = 0;
    QString message;

    friend bool operator==(const RegexCompileError &, const RegexCompileError &) = default;
};

// The offsets of one match; -1 marks a group that took no part.
class RegexMatch
{
public:
    bool hasGroup(int n) const; // the group took part in the match
    QString captured(int n) const; // empty for a group that took no part
    qsizetype start(int n = 0) const;
    qsizetype end(int n = 0) const;
    // The highest-numbered group that took part (0 when no group took part).
    int lastGroup() const;

private:
    friend class Regex;
    QString m_subject;
    std::vector<qsizetype> m_offsets; // 2 per group, group 0 first
    int m_lastGroup = 0;
};

class Regex
{
public:
    enum Option { NoOptions = 0, CaseInsensitive = 1, SingleLine = 2 };
    Q_DECLARE_FLAGS(Options, Option)

    // Throws RegexError("A regular expression specified in RegEx is required")
    // for an empty pattern and "Error in regular expression at offset %d: %s"
    // for one that does not compile.
    explicit Regex(const QString &pattern, Options options = NoOptions);
    ~Regex();
    Regex(const Regex &) = delete;
    Regex &operator=(const Regex &) = delete;

    // Searches from code unit `from`; fills `match` and returns true on a match.
    // Throws RegexError when the match or depth limit is hit.
    bool match(const QString &subject, qsizetype from, RegexMatch &match) const;
    bool contains(const QString &subject) const;

    int captureCount() const;
    int groupNumber(QStringView name) const; // -1 when no group has that name

    // Every non-overlapping match, left to right, replaced by `replacement`
    // expanded for that match (see expandReplacement).
    QString replaceAll(const QString &subject, const QString &replacement) const;

    // Expands the replacement syntax for one match:
    //   \0..\99 $0..$99   group n (a second digit only when that group exists)
    //   ${n} ${name} \g<name>   group n or the named group
    //   $& \&   whole match;  $+ \+  highest group that took part
    //   $` \`   text before the match;  $' \'  text after it;  $_  whole subject
    //   \Un \Ln  group n upper-/lower-cased;  \Fn \In  lower-cased, first upper
    //   $$ \$ \\  literal dollar, dollar, backslash
    // Anything else after $ or \ is copied with it; a trailing $ or \ is copied.
    QString expandReplacement(const QString &replacement, const RegexMatch &match) const;

    // What the constructor would refuse pattern for, found without preparing it
    // for matching or caching it, so that a template's every pattern can be
    // checked at once. An empty pattern gives the constructor's message at offset 0.
    static std::optional<RegexCompileError> compileError(const QString &pattern, Options options = NoOptions);

    // Drops every cached compiled pattern (tests use it to compare with fresh compiles).
    static void clearCache();

private:
    std::shared_ptr<const CompiledPattern> m_code;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Regex::Options)

} // namespace harvexa
