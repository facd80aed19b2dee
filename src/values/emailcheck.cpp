#include "values/emailcheck.h"

#include <QUrl>

#include <string_view>

namespace harvexa {

namespace {

constexpr qsizetype MaxLabelLength = 63;

bool IsAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool IsLocalPartChar(char16_t c)
{
    static constexpr std::u16string_view Punctuation = u".!#$%&'*+/=?^_`{|}~-";
    return IsAsciiAlnum(c) || Punctuation.find(c) != std::u16string_view::npos;
}

// Internationalised mail takes letters of any script in the local part
// ("müller@example.de"); of what is not ASCII, only letters, marks and digits
// belong to an address, not spaces, symbols or punctuation.
bool IsLocalPartLetter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}

bool IsLocalPart(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (char32_t c : s.toUcs4()) {
        if (c <= 0x7f ? !IsLocalPartChar(char16_t(c)) : !IsLocalPartLetter(c))
            return false;
    }
    return true;
}

bool IsLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > MaxLabelLength || label.front() == u'-' || label.back() == u'-')
        return false;
    for (QChar c : label) {
        if (!IsAsciiAlnum(c.unicode()) && c != u'-')
            return false;
    }
    return true;
}

bool IsAsciiDomain(QStringView domain)
{
    for (QStringView label : domain.tokenize(u'.')) {
        if (!IsLabel(label))
            return false;
    }
    return !domain.isEmpty();
}

bool IsAscii(QStringView s)
{
    for (QChar c : s) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}

} // namespace

bool IsValidEmail(const QString &value)
{
    const qsizetype at = value.indexOf(u'@');
    if (at < 0)
        return false;
    const QStringView local = QStringView(value).left(at);
    const QStringView domain = QStringView(value).mid(at + 1);
    if (!IsLocalPart(local))
        return false;
    // ASCII domains are judged as written; only one with other characters goes
    // through IDNA, which also folds case and width and may refuse it (empty).
    if (IsAscii(domain))
        return IsAsciiDomain(domain);
    const QByteArray ace = QUrl::toAce(domain.toString());
    return !ace.isEmpty() && IsAsciiDomain(QString::fromLatin1(ace));
}

} // namespace harvexa
