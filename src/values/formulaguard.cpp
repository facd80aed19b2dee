#include "values/formulaguard.h"

namespace harvexa {

namespace {

// Fewer digits than this after a "+" is not a phone number anywhere: the
// shortest numbers in use (country code and subscriber number) have seven.
constexpr int MinPhoneDigits = 7;

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Moves `i` past a run of ASCII digits; returns how many there were.
int SkipDigits(QStringView s, qsizetype &i)
{
    const qsizetype start = i;
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    return int(i - start);
}

// What a spreadsheet reads as a plain number after the sign: digits grouped by
// single dots or commas (either may be the decimal mark), an optional exponent
// and an optional percent sign. "3.5", "1,234.50", ".5", "2e10", "15%".
bool IsUnsignedNumber(QStringView s)
{
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'.' || s[i] == u','))
        ++i;
    if (SkipDigits(s, i) == 0)
        return false;
    while (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
        ++i;
        if (SkipDigits(s, i) == 0)
            return false;
    }
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        if (SkipDigits(s, i) == 0)
            return false;
    }
    if (i < s.size() && s[i] == u'%')
        ++i;
    return i == s.size();
}

// The tail of a phone number that holds its extension: ";ext=12", " ext. 12",
// " x12", " #12". `s` starts right after the number's last digit.
bool IsExtension(QStringView s)
{
    static constexpr QStringView Markers[] = {u";ext=", u"ext.", u"ext", u"x", u"#"};
    s = s.trimmed();
    for (QStringView marker : Markers) {
        if (!s.startsWith(marker, Qt::CaseInsensitive))
            continue;
        const QStringView digits = s.mid(marker.size()).trimmed();
        qsizetype i = 0;
        return SkipDigits(digits, i) > 0 && i == digits.size();
    }
    return false;
}

// After the "+": digits with the separators that directories print between
// them (blanks, parentheses, dots, hyphens, slashes), then maybe an extension.
bool IsInternationalPhone(QStringView s)
{
    if (s.isEmpty() || !(IsDigit(s[0]) || s[0] == u'(' || s[0].isSpace()))
        return false;
    int digits = 0;
    qsizetype end = 0; // just past the last digit of the number itself
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsDigit(c)) {
            ++digits;
            end = i + 1;
        } else if (!(c.isSpace() || c == u'(' || c == u')' || c == u'.' || c == u'-' || c == u'/')) {
            break;
        }
    }
    if (digits < MinPhoneDigits)
        return false;
    return end == s.size() || IsExtension(s.mid(end));
}

} // namespace

bool LooksLikeFormula(QStringView value)
{
    if (value.isEmpty())
        return false;
    const QChar first = value[0];
    if (first == u'=' || first == u'@' || first == u'\t' || first == u'\r')
        return true;
    if (first != u'+' && first != u'-')
        return false;
    // Blanks at the end run nothing; a page often leaves one after a number.
    QStringView rest = value.mid(1);
    while (!rest.isEmpty() && rest.back().isSpace())
        rest.chop(1);
    // A sign alone holds nothing to run; directories print "-" for "none".
    if (rest.isEmpty() || IsUnsignedNumber(rest))
        return false;
    return first == u'-' || !IsInternationalPhone(rest);
}

QString GuardFormula(const QString &value)
{
    return LooksLikeFormula(value) ? QLatin1Char('\'') + value : value;
}

} // namespace harvexa
