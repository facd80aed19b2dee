// The formula and replacement languages: a pattern, a subject, a replacement
// text and a formula, cut from the input at NUL bytes after one byte of regex
// options. Patterns that do not compile or hit the match limits raise
// RegexError, which is expected; anything else that goes wrong is a finding.

#include "fuzzinput.h"

#include "base/record.h"
#include "base/regex.h"
#include "capture/extraction.h"
#include "template/formulas.h"

using namespace harvexa;
using namespace harvexa::fuzz;

namespace {

void fuzzRegex(const QString &pattern, Regex::Options options, const QString &subject, const QString &replacement)
{
    try {
        const Regex re(pattern, options);
        re.replaceAll(subject, replacement);
        // The match loop must walk the subject in order, without overlap or
        // empty matches; replacing each match by itself then gives the subject back.
        check(re.replaceAll(subject, QStringLiteral("$&")) == subject,
              "replacing every match by itself changed the text", pattern);
        check(re.replaceAll(subject, QString()).size() <= subject.size(), "removing the matches made the text longer",
              pattern);

        RegexMatch m;
        qsizetype from = 0;
        while (from <= subject.size() && re.match(subject, from, m)) {
            check(m.start() >= from && m.end() > m.start() && m.end() <= subject.size(),
                  "a match outside the searched part, or an empty one", pattern);
            check(m.lastGroup() >= 0 && m.lastGroup() <= re.captureCount(),
                  "the last group is not a group of the pattern", pattern);
            for (int g = 0; g <= re.captureCount(); ++g) {
                check(!m.hasGroup(g) || (m.start(g) >= 0 && m.end(g) <= subject.size()), "a group outside the subject",
                      pattern);
            }
            from = m.end();
        }
    } catch (const RegexError &) {}
}

void fuzzFormula(const QString &formula, const QString &subject)
{
    FormulaToPattern(formula);
    check(EmptyFormulaColumns(formula) == GroupSeparator.repeated(formula.count(u'{')), "one empty column per brace",
          formula);
    try {
        ApplyFormula(subject, formula);
    } catch (const RegexError &) {}
    if (const auto rewrite = ParseRewriteFormula(formula)) {
        check(rewrite->replacement.size() <= RewriteReplacementMax, "a replacement past its limit", formula);
        check(!rewrite->pattern.contains(QChar(RewriteSign)), "the pattern runs past the first sign", formula);
        try {
            ApplyRewriteFormula(subject, rewrite->pattern, rewrite->replacement);
        } catch (const RegexError &) {}
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    const Regex::Options options = Regex::Options::fromInt(in.nextByte() & 3);
    const QString pattern = in.nextText();
    const QString subject = in.nextText();
    const QString replacement = in.nextText();
    const QString formula = in.restText();

    fuzzRegex(pattern, options, subject, replacement);
    try {
        ReplaceAllMatches(subject, pattern, replacement);
    } catch (const RegexError &) {}
    try {
        ApplyRewriteFormula(subject, pattern, replacement);
    } catch (const RegexError &) {}
    fuzzFormula(formula, subject);
    try {
        Regex field(WildcardToPattern(pattern) + QStringLiteral(": (.+)"));
        RegexMatch m;
        if (field.match(subject, 0, m))
            m.captured(m.lastGroup());
    } catch (const RegexError &) {}
    return 0;
}
