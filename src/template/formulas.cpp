#include "template/formulas.h"

#include "capture/textclean.h"
#include "template/regex.h"

#include <QHash>

#include <memory>

namespace harvexa {

std::optional<RewriteFormula> ParseRewriteFormula(const QString &formula)
{
    const qsizetype sign = formula.indexOf(QChar(RewriteSign));
    if (sign < 0)
        return std::nullopt;
    return RewriteFormula{formula.left(sign),
                          formula.mid(sign + 1).left(RewriteReplacementMax)};
}

QString WildcardToPattern(const QString &label)
{
    QString pattern = label;
    return pattern.replace(u'*', QLatin1String("(.+)"));
}

QString FormulaToPattern(const QString &formula)
{
    // The order matters: "{*}" must become a group before "{" and "}" do, and
    // "A" must be replaced before "[A-Z]" brings in an A of its own.
    QString pattern = formula;
    pattern.replace(QLatin1String("{*}"), QLatin1String("(.+)"));
    pattern.replace(u'A', QLatin1String("[A-Z]"));
    pattern.replace(u'0', QLatin1String("\\d"));
    pattern.replace(u'{', u'(');
    pattern.replace(u'}', u')');
    return pattern;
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
    if (formula.isEmpty())
        return {value};
    const Regex &re = formulaRegex(formula);
    RegexMatch m;
    if (!re.match(value, 0, m))
        return {value};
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

QString ApplyRewriteFormula(const QString &recordText, const QString &pattern,
                            const QString &replacement)
{
    if (recordText.isEmpty())
        return QString();
    const QString subject = StripTags(DecodeEntities(recordText));
    // Compile and search errors are left to the caller on purpose: it leaves
    // the field empty rather than filling it with the whole record.
    const Regex re(pattern, Regex::CaseInsensitive | Regex::SingleLine);
    RegexMatch m;
    if (!re.match(subject, 0, m))
        return subject;
    try {
        return ReplaceAllMatches(m.captured(0), pattern, replacement);
    } catch (const RegexError &) {
        return QStringLiteral("R--") + subject;
    }
}

QString ReplaceAllMatches(const QString &text, const QString &pattern,
                          const QString &replacement)
{
    return Regex(pattern, Regex::CaseInsensitive | Regex::SingleLine)
        .replaceAll(text, replacement);
}

} // namespace harvexa
