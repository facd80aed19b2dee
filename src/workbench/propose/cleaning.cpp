#include "workbench/propose/cleaning.h"

#include "workbench/labelpicker.h"

#include "base/textclean.h"
#include "template/formulas.h"
#include "base/regex.h"

#include <algorithm>

namespace harvexa::propose {

const QString TrimFormula = QStringLiteral("{[^\\s\\h\\v].*[^\\s\\h\\v]|[^\\s\\h\\v]}");

namespace {

// A phone number as it should stand in a cell: without the blanks and marks
// the recogniser takes along from the text around it ("Tel. 555 ..." gives
// ". 555 ...").
QString CleanPhone(const QString &phone)
{
    qsizetype from = 0;
    qsizetype to = phone.size();
    while (from < to && QStringView(u" \u00a0\u202f.-/").contains(phone.at(from)))
        ++from;
    while (to > from && QStringView(u" \u00a0\u202f.-/(").contains(phone.at(to - 1)))
        --to;
    return phone.mid(from, to - from);
}

// The template's own language for a phone number inside a value: a
// formula part for the digits, blanks, brackets and marks a number is
// written with.
const QString PhoneFormulaPart = QStringLiteral("{[+(]?\\d[\\d\\h()./-]+\\d}");

// Text that a formula matches literally: regular-expression characters
// escaped; a formula would read the braces as its parts.
std::optional<QString> LiteralFormulaText(const QString &text)
{
    if (text.contains(u'{') || text.contains(u'}'))
        return std::nullopt;
    return LiteralLabelText(text);
}

// Whether formula turns each raw value into the value wanted of it.
bool FormulaGives(const QString &formula, const QStringList &raw, const QStringList &wanted)
{
    try {
        for (qsizetype i = 0; i < raw.size(); ++i) {
            bool matched = false;
            const QStringList parts = ApplyFormulaParts(raw[i], formula, &matched);
            if (!matched || parts.size() != 1 || parts.front() != wanted[i])
                return false;
        }
    } catch (const RegexError &) {
        return false;
    }
    return true;
}

// The formula that gives a phone field its numbers clean, in place of the
// recogniser, when the recogniser takes blanks or marks along: the words the
// number follows in every value, and the number.
std::optional<QString> CleanPhoneFormula(const QStringList &raw)
{
    QStringList wanted;
    QStringList before;
    bool atEnd = true;
    for (const QString &value : raw) {
        const QString phone = CleanPhone(PhoneIn(value));
        const qsizetype at = value.indexOf(phone);
        if (phone.isEmpty() || at < 0)
            return std::nullopt;
        wanted.append(phone);
        before.append(value.left(at));
        atEnd = atEnd && at + phone.size() == value.size();
    }
    // The end all the texts before the numbers share, from a word's start.
    QString words = before.front();
    for (const QString &b : before) {
        qsizetype i = 0;
        while (i < words.size() && i < b.size() && words.at(words.size() - 1 - i) == b.at(b.size() - 1 - i))
            ++i;
        words = words.right(i);
    }
    const qsizetype cut = words.lastIndexOf(QChar(0x00B7));
    if (cut >= 0)
        words = words.mid(cut + 1);
    while (!words.isEmpty() && !words.front().isLetter())
        words.remove(0, 1);
    QStringList formulas;
    if (const auto literal = LiteralFormulaText(words); literal && !words.isEmpty()) {
        if (atEnd)
            formulas.append(*literal + QStringLiteral("{*}"));
        formulas.append(*literal + PhoneFormulaPart);
    }
    formulas.append(PhoneFormulaPart);
    for (const QString &formula : formulas) {
        if (FormulaGives(formula, raw, wanted))
            return formula;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> CleaningFormula(Recogniser recogniser, const QStringList &raw)
{
    if (recogniser == Recogniser::Phones) {
        QStringList numbers;
        for (const QString &value : raw) {
            if (HasPhone(value))
                numbers.append(value);
        }
        // The recogniser cuts a number written with no-break spaces short.
        const bool clean = std::all_of(numbers.begin(), numbers.end(), [](const QString &v) {
            const QString phone = ExtractPhone(v);
            return phone == CleanPhone(phone) && phone == PhoneIn(v);
        });
        return clean || numbers.isEmpty() ? std::nullopt : CleanPhoneFormula(numbers);
    }
    if (recogniser != Recogniser::None
        || std::all_of(raw.begin(), raw.end(), [](const QString &v) { return v == v.trimmed(); }))
        return std::nullopt;
    QStringList trimmed;
    for (const QString &v : raw)
        trimmed.append(v.trimmed());
    return FormulaGives(TrimFormula, raw, trimmed) ? std::optional<QString>(TrimFormula) : std::nullopt;
}

} // namespace harvexa::propose
