#pragma once
// The two small languages of a template field: labels with "*" wildcards, and
// formulas. A group formula ("{000}-{*}") cuts a value into parts joined by the
// group separator; a rewrite formula ("pattern§replacement") pulls a value out
// of a whole record when the field's label is missing.

#include <QString>
#include <QStringList>

#include <optional>

namespace harvexa {

// Marks a rewrite formula; the text before it is the pattern, after it the replacement.
inline constexpr char16_t RewriteSign = u'\u00A7';
// A rewrite formula's replacement is cut to this many characters.
inline constexpr int RewriteReplacementMax = 254;

// A rewrite formula cut at its first RewriteSign.
struct RewriteFormula
{
    QString pattern;
    QString replacement; // at most RewriteReplacementMax characters
};

// The pattern and replacement of a rewrite formula; nothing when the formula
// holds no RewriteSign (it is then a group formula).
std::optional<RewriteFormula> ParseRewriteFormula(const QString &formula);

QString WildcardToPattern(const QString &label);
// A field's pattern: its label, a colon and a blank, then the value up to the end of its line.
QString LabelToPattern(const QString &label);
QString FormulaToPattern(const QString &formula);
// A label as a column caption reads it: the page's caption words the label is
// anchored to ("TD: Fax" gives "Fax"), else the last word of its id and class
// after the tag name, without wildcards and pattern marks ("TDrec\d+name"
// gives "Name", "SPANtel*" "Tel", "H3company-name" "Company name"); the label
// itself when no word is left ("--", "TD"). Only a ": " outside groups
// anchors; lookaheads are left out ("AwebIT(?=: www\.)" gives "Web"), and a
// label over several lines is read from its last line.
QString ReadableLabel(const QString &label);
// Where an offset in the pattern made from a label (WildcardToPattern or
// LabelToPattern) or a formula falls in the text as written, so that PCRE2's
// error offset can point into the template: at the start of the character or
// "{*}" that gave it, and at the end for an offset past what the text gave.
qsizetype LabelOffset(const QString &label, qsizetype patternOffset);
qsizetype FormulaOffset(const QString &formula, qsizetype patternOffset);
// The parts a group formula cuts value into (its groups in order); the value
// whole when the formula is empty or does not match.
QStringList ApplyFormulaParts(const QString &value, const QString &formula);
// The same, telling whether the formula matched (false also for an empty formula).
QStringList ApplyFormulaParts(const QString &value, const QString &formula, bool *matched);
// The same parts joined with the group separator.
QString ApplyFormula(const QString &value, const QString &formula);
// How many columns a field with this formula spans: the capturing groups of a
// group formula's pattern, at least one; one for no formula, a rewrite
// formula or a pattern that does not compile.
int FormulaColumns(const QString &formula);
// The empty parts that stand for a missing value: one more than the formula's groups.
QStringList EmptyFormulaParts(const QString &formula);
QString EmptyFormulaColumns(const QString &formula);
QString ReplaceAllMatches(const QString &text, const QString &pattern, const QString &replacement);

} // namespace harvexa
