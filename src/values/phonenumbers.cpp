#include "values/phonenumbers.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <cctype>

namespace harvexa {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// The library's instance is created once, under its own lock, and its parsing
// and formatting functions are const and safe to call from several threads.
// Nothing here changes it (SetLogger would not be safe to call during a run).
const PhoneNumberUtil &Util()
{
    return *PhoneNumberUtil::GetInstance();
}

std::string RegionKey(const QString &region)
{
    return region.trimmed().toUpper().toStdString();
}

bool IsKnownKey(const std::string &key)
{
    // Two letters only: the data also answers for "001" (numbers of no country),
    // which no command line should have to accept as a region.
    if (key.size() != 2 || !std::isalpha(static_cast<unsigned char>(key[0]))
        || !std::isalpha(static_cast<unsigned char>(key[1])))
        return false;
    return Util().GetCountryCodeForRegion(key) != 0;
}

// Letters that spell the number ("1-800-FLOWERS"): the page printed words,
// and digits made from them would be a number it never showed. An extension's
// marker ("x", "ext.") does not count, nor a caption before the first digit.
bool SpellsNumber(const PhoneNumberUtil &util, const QString &value)
{
    const auto first = std::find_if(value.cbegin(), value.cend(),
                                    [](QChar c) { return c.isDigit() || c == u'+' || c == u'\uFF0B'; });
    return util.IsAlphaNumber(QStringView(value).sliced(first - value.cbegin()).toString().toStdString());
}

// Whether the number is one its country could have. The library's tables of
// valid numbers leave out reserved and fictional ranges ("(555) 123-4567",
// "07700 900123") and lag behind new area codes, so a number they do not know
// still counts when its country writes numbers of that shape: a format of the
// country fits it. A number that fits none ("030 1234567" read as a US number,
// which would become "+10301234567") is no number there.
bool FitsNumberingPlan(const PhoneNumberUtil &util, const PhoneNumber &number)
{
    if (util.IsValidNumber(number))
        return true;
    // The number without its extension, which would make any number look
    // formatted.
    PhoneNumber digits;
    digits.set_country_code(number.country_code());
    digits.set_national_number(number.national_number());
    if (number.has_italian_leading_zero())
        digits.set_italian_leading_zero(number.italian_leading_zero());
    if (number.has_number_of_leading_zeros())
        digits.set_number_of_leading_zeros(number.number_of_leading_zeros());
    std::string national;
    std::string significant;
    util.Format(digits, PhoneNumberUtil::NATIONAL, &national);
    util.GetNationalSignificantNumber(digits, &significant);
    return national != significant;
}

} // namespace

PhoneNormalizer::PhoneNormalizer(const QString &region) : m_region(RegionKey(region))
{
    if (!IsKnownKey(m_region))
        throw UnknownRegionError(QStringLiteral("Unknown phone region \"%1\": give a two-letter country code "
                                                "such as US, DE, GB or FR.")
                                     .arg(region));
}

bool PhoneNormalizer::isKnownRegion(const QString &region)
{
    return IsKnownKey(RegionKey(region));
}

QString PhoneNormalizer::region() const
{
    return QString::fromStdString(m_region);
}

QString PhoneNormalizer::normalize(const QString &value) const
{
    const PhoneNumberUtil &util = Util();
    if (SpellsNumber(util, value))
        return value;
    PhoneNumber number;
    if (util.Parse(value.toStdString(), m_region, &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return value;
    // Only a number complete with its area code: a local-only one ("555-1234")
    // would get the country code glued to a number that is missing digits, and
    // look dialable when it is not.
    if (util.IsPossibleNumberWithReason(number) != PhoneNumberUtil::IS_POSSIBLE)
        return value;
    if (!FitsNumberingPlan(util, number))
        return value;
    std::string e164;
    util.Format(number, PhoneNumberUtil::E164, &e164);
    // E.164 has no place for an extension; RFC 3966 writes it this way, and it
    // keeps the column one value per record.
    if (number.has_extension() && !number.extension().empty())
        e164 += ";ext=" + number.extension();
    return QString::fromStdString(e164);
}

} // namespace harvexa
