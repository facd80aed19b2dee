#include "template/formulas.h"

#include "base/record.h"
#include "base/regex.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

namespace harvexa {

std::optional<RewriteFormula> ParseRewriteFormula(const QString &formula)
{
    const qsizetype sign = formula.indexOf(QChar(RewriteSign));
    if (sign < 0)
        return std::nullopt;
    return RewriteFormula{formula.left(sign), formula.mid(sign + 1).left(RewriteReplacementMax)};
}

namespace {

// One step of turning a label or formula into a pattern: the units of the text
// it takes and the pattern it gives for them. Both conversions are a string of
// such steps, which is what lets a pattern offset be led back to the text.
struct Step
{
    qsizetype textLength;
    QStringView pattern;
};

using StepRule = Step (*)(QStringView rest);

Step labelStep(QStringView rest)
{
    if (rest.front() == u'*')
        return {1, u"(.+)"};
    return {1, rest.first(1)};
}

// "{*}" is a step of its own, so it becomes a group before its braces could
// become parentheses; the "A" of "[A-Z]" is output, never read again.
Step formulaStep(QStringView rest)
{
    if (rest.startsWith(u"{*}"))
        return {3, u"(.+)"};
    switch (rest.front().unicode()) {
    case u'A':
        return {1, u"[A-Z]"};
    case u'0':
        return {1, u"\\d"};
    case u'{':
        return {1, u"("};
    case u'}':
        return {1, u")"};
    default:
        return {1, rest.first(1)};
    }
}

QString convert(const QString &text, StepRule rule)
{
    QString pattern;
    pattern.reserve(text.size() + 8);
    for (qsizetype at = 0; at < text.size();) {
        const Step step = rule(QStringView(text).sliced(at));
        pattern.append(step.pattern);
        at += step.textLength;
    }
    return pattern;
}

qsizetype textOffset(const QString &text, qsizetype patternOffset, StepRule rule)
{
    qsizetype given = 0;
    for (qsizetype at = 0; at < text.size();) {
        const Step step = rule(QStringView(text).sliced(at));
        given += step.pattern.size();
        if (patternOffset < given)
            return at;
        at += step.textLength;
    }
    return text.size();
}

} // namespace

QString WildcardToPattern(const QString &label)
{
    return convert(label, labelStep);
}

QString LabelToPattern(const QString &label)
{
    return WildcardToPattern(label) + QStringLiteral(": (.+)");
}

namespace {

// How long the tag name is that a page text label starts with: the longest
// tag name that the upper-case letters at its start begin with ("SPANtel",
// "SPANPhone", "H3name", "Pmail"); 0 for "Name" or "HTTP".
qsizetype tagNameLength(const QString &head)
{
    static const QSet<QString> tags = {
        QStringLiteral("A"),       QStringLiteral("ABBR"),    QStringLiteral("ADDRESS"), QStringLiteral("ARTICLE"),
        QStringLiteral("ASIDE"),   QStringLiteral("B"),       QStringLiteral("BIG"),     QStringLiteral("BLOCKQUOTE"),
        QStringLiteral("BUTTON"),  QStringLiteral("CAPTION"), QStringLiteral("CENTER"),  QStringLiteral("CITE"),
        QStringLiteral("CODE"),    QStringLiteral("DD"),      QStringLiteral("DETAILS"), QStringLiteral("DIV"),
        QStringLiteral("DL"),      QStringLiteral("DT"),      QStringLiteral("EM"),      QStringLiteral("FIGCAPTION"),
        QStringLiteral("FIGURE"),  QStringLiteral("FONT"),    QStringLiteral("FOOTER"),  QStringLiteral("FORM"),
        QStringLiteral("H1"),      QStringLiteral("H2"),      QStringLiteral("H3"),      QStringLiteral("H4"),
        QStringLiteral("H5"),      QStringLiteral("H6"),      QStringLiteral("HEADER"),  QStringLiteral("I"),
        QStringLiteral("INPUT"),   QStringLiteral("LABEL"),   QStringLiteral("LI"),      QStringLiteral("MAIN"),
        QStringLiteral("MARK"),    QStringLiteral("NAV"),     QStringLiteral("OL"),      QStringLiteral("OPTION"),
        QStringLiteral("P"),       QStringLiteral("PRE"),     QStringLiteral("Q"),       QStringLiteral("S"),
        QStringLiteral("SECTION"), QStringLiteral("SELECT"),  QStringLiteral("SMALL"),   QStringLiteral("SPAN"),
        QStringLiteral("STRONG"),  QStringLiteral("SUB"),     QStringLiteral("SUMMARY"), QStringLiteral("SUP"),
        QStringLiteral("TABLE"),   QStringLiteral("TBODY"),   QStringLiteral("TD"),      QStringLiteral("TH"),
        QStringLiteral("THEAD"),   QStringLiteral("TIME"),    QStringLiteral("TR"),      QStringLiteral("TT"),
        QStringLiteral("U"),       QStringLiteral("UL"),
    };
    qsizetype run = 0;
    while (run < head.size() && ((head[run] >= u'A' && head[run] <= u'Z') || (run > 0 && head[run].isDigit())))
        ++run;
    for (qsizetype length = run; length > 0; --length) {
        if (tags.contains(head.left(length)))
            return length;
    }
    return 0;
}

} // namespace

namespace {

// Walks a pattern from `from` past escapes and character classes, and
// returns the first place at which stop(i, depth) holds, -1 when none does;
// depth counts the groups open at i, a "(" and a ")" counting as inside
// their group.
template <typename Stop>
qsizetype findInGroups(const QString &t, qsizetype from, Stop stop)
{
    qsizetype depth = 0;
    bool inClass = false;
    for (qsizetype i = from; i < t.size(); ++i) {
        if (t[i] == u'\\') {
            ++i;
            continue;
        }
        if (inClass) {
            inClass = t[i] != u']';
            continue;
        }
        if (t[i] == u'[') {
            inClass = true;
            continue;
        }
        if (t[i] == u'(')
            ++depth;
        else if (t[i] == u')')
            --depth;
        if (stop(i, depth))
            return i;
    }
    return -1;
}

// Where the group that opens at `open` ends (past its ")"), skipping escapes
// and character classes; the text's end when it does not.
qsizetype groupEnd(const QString &t, qsizetype open)
{
    const qsizetype close
        = findInGroups(t, open, [&t](qsizetype i, qsizetype depth) { return t[i] == u')' && depth == 0; });
    return close < 0 ? t.size() : close + 1;
}

// The label without its lookaheads and lookbehinds: what they look at is
// around the label, not the label ("AwebIT(?=: www\.)" is "AwebIT").
QString withoutLookarounds(const QString &t)
{
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'\\') {
            out += t.mid(i, 2);
            ++i;
            continue;
        }
        if (inClass)
            inClass = t[i] != u']';
        else if (t[i] == u'[')
            inClass = true;
        else if (t[i] == u'('
                 && (t.mid(i, 3) == QLatin1String("(?=") || t.mid(i, 3) == QLatin1String("(?!")
                     || t.mid(i, 4) == QLatin1String("(?<=") || t.mid(i, 4) == QLatin1String("(?<!"))) {
            i = groupEnd(t, i) - 1;
            continue;
        }
        out += t[i];
    }
    return out;
}

// A label over several lines of the page text ("...: [^\r\n]+\RSPANtel")
// names the field by its last line.
QString lastLineOf(const QString &t)
{
    qsizetype start = 0;
    qsizetype depth = 0;
    bool inClass = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'\\') {
            if (depth == 0 && !inClass && i + 1 < t.size() && (t[i + 1] == u'R' || t[i + 1] == u'n'))
                start = i + 2;
            ++i;
        } else if (inClass) {
            inClass = t[i] != u']';
        } else if (t[i] == u'[') {
            inClass = true;
        } else if (t[i] == u'(') {
            ++depth;
        } else if (t[i] == u')') {
            // A repeated group of whole lines ends a line too.
            if (--depth == 0 && t.mid(i - 2, 2) == QLatin1String("\\R"))
                start = i + 1;
        } else if (t[i] == u'\n' && depth == 0) {
            start = i + 1;
        }
    }
    QString line = t.mid(start);
    // What repeats the group of lines before it ("{0,2}?").
    static const QRegularExpression repeat(QStringLiteral(R"(^(?:\{[0-9,]*\}|[*+?])\??)"));
    return line.remove(repeat);
}

// Where the caption the label is anchored to starts: a ": " outside groups
// and character classes; -1 when there is none.
qsizetype topLevelAnchor(const QString &t)
{
    return findInGroups(t, 0, [&t](qsizetype i, qsizetype depth) {
        return depth == 0 && t[i] == u':' && i + 1 < t.size() && t[i + 1] == u' ';
    });
}

} // namespace

QString ReadableLabel(const QString &label)
{
    // The marks of the label language and of regular expressions: what is
    // left between them is text the page shows.
    static const QRegularExpression marks(
        QStringLiteral(R"(\\x[0-9A-Fa-f]{2}|\\[dDwWsSbB]|\\.|\[[^\]]*\]|\{[0-9,]*\}|[.*+?()^$|])"));
    static const QRegularExpression words(QStringLiteral(R"(\p{L}[\p{L}_-]*\p{L})"));
    static const QRegularExpression linkLine(QStringLiteral(R"((?<=\p{Ll})(?:IT|OH)$)"));

    // The first alternative of several.
    QString text = label.trimmed();
    const auto alternatives = [](const QString &t) {
        qsizetype depth = 0;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == u'\\')
                ++i;
            else if (t[i] == u'(' || t[i] == u'[')
                ++depth;
            else if (t[i] == u')' || t[i] == u']')
                --depth;
            else if (t[i] == u'|' && depth == 0)
                return t.left(i);
        }
        return t;
    };
    text = alternatives(text);
    text = lastLineOf(withoutLookarounds(text));

    // The caption the label is anchored to ("TD: Fax") names the field.
    const qsizetype anchor = topLevelAnchor(text);
    if (anchor >= 0) {
        const QString caption = QString(text.mid(anchor + 2)).replace(marks, QStringLiteral(" ")).simplified();
        if (caption.contains(words))
            return caption.at(0).toUpper() + caption.mid(1);
    }
    // Else the id and class words after the tag name, the last of them: "rec1name" is a name.
    QString head = anchor >= 0 ? text.left(anchor) : text;
    head.remove(0, tagNameLength(head));
    head.remove(linkLine);
    head.replace(marks, QStringLiteral(" "));
    QString last;
    for (const QRegularExpressionMatch &m : words.globalMatch(head))
        last = m.captured();
    if (last.isEmpty())
        return label;
    last.replace(u'_', u' ').replace(u'-', u' ');
    return last.at(0).toUpper() + last.mid(1);
}

QString FormulaToPattern(const QString &formula)
{
    return convert(formula, formulaStep);
}

qsizetype LabelOffset(const QString &label, qsizetype patternOffset)
{
    return textOffset(label, patternOffset, labelStep);
}

qsizetype FormulaOffset(const QString &formula, qsizetype patternOffset)
{
    return textOffset(formula, patternOffset, formulaStep);
}

namespace {

// Extraction applies the same few formulas to every record of every page:
// converting and looking each up again per value cost more than its match.
const Regex &formulaRegex(const QString &formula)
{
    constexpr qsizetype MaxFormulas = 64;
    thread_local QHash<QString, std::shared_ptr<const Regex>> compiled;
    if (const auto it = compiled.constFind(formula); it != compiled.cend())
        return *it.value();
    // Compiling first: a formula that does not compile throws and stays out.
    auto re = std::make_shared<const Regex>(FormulaToPattern(formula));
    if (compiled.size() >= MaxFormulas)
        compiled.clear();
    return *compiled.insert(formula, std::move(re)).value();
}

} // namespace

QStringList ApplyFormulaParts(const QString &value, const QString &formula)
{
    return ApplyFormulaParts(value, formula, nullptr);
}

QStringList ApplyFormulaParts(const QString &value, const QString &formula, bool *matched)
{
    if (matched)
        *matched = false;
    if (formula.isEmpty())
        return {value};
    const Regex &re = formulaRegex(formula);
    RegexMatch m;
    if (!re.match(value, 0, m))
        return {value};
    if (matched)
        *matched = true;
    QStringList parts;
    for (int group = 1; group <= m.lastGroup(); ++group)
        parts.append(m.captured(group));
    if (parts.isEmpty())
        parts.append(QString());
    return parts;
}

QString ApplyFormula(const QString &value, const QString &formula)
{
    return ApplyFormulaParts(value, formula).join(GroupSeparator);
}

int FormulaColumns(const QString &formula)
{
    if (formula.isEmpty() || ParseRewriteFormula(formula))
        return 1;
    try {
        return std::max(1, formulaRegex(formula).captureCount());
    } catch (const RegexError &) {
        return 1;
    }
}

QStringList EmptyFormulaParts(const QString &formula)
{
    QStringList parts;
    for (qsizetype i = formula.count(u'{'); i >= 0; --i)
        parts.append(QString());
    return parts;
}

QString EmptyFormulaColumns(const QString &formula)
{
    return EmptyFormulaParts(formula).join(GroupSeparator);
}

QString ReplaceAllMatches(const QString &text, const QString &pattern, const QString &replacement)
{
    return Regex(pattern, Regex::CaseInsensitive | Regex::SingleLine).replaceAll(text, replacement);
}

} // namespace harvexa
