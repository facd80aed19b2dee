#pragma once
// Phone numbers in one international form. Directories print numbers the way
// their country writes them ("(555) 123-4567", "030 1234567", "01 23 45 67 89");
// a record set that mixes countries, or is fed to a dialler or a CRM, needs them
// all as E.164 ("+15551234567"). The region says which country a number without
// a "+" belongs to.
//
//   PhoneNormalizer phones(QStringLiteral("DE"));   // throws on an unknown region
//   QString out = phones.normalize(value);           // "+4930123456" or value
//
// A value that is not a complete number (text, a local number without its area
// code, too few or too many digits, a number spelt in letters such as
// "1-800-FLOWERS", digits that no number of the region has, such as "030 1234567"
// with US) comes back exactly as it was, so that nothing a page showed is lost.
// An extension ("x123", "ext. 123", "#123") is kept as ";ext=123".
// normalize() is const and may run in many threads at once.

#include "base/usererror.h"

#include <QString>

#include <string>

namespace harvexa {

// A region code that the phone-number data does not know.
class UnknownRegionError : public UserError
{
public:
    using UserError::UserError;
};

class PhoneNormalizer
{
public:
    // `region` is a two-letter ISO 3166 country code, in either case.
    explicit PhoneNormalizer(const QString &region);

    // Whether the constructor accepts `region`, for a command line to check
    // before it starts a run.
    static bool isKnownRegion(const QString &region);

    QString region() const;

    // E.164, with an extension appended as ";ext=123"; otherwise `value` unchanged.
    QString normalize(const QString &value) const;

private:
    std::string m_region; // upper case, as the phone-number data names regions
};

} // namespace harvexa
