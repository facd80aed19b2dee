#pragma once
// Tells an e-mail address that a mail program can use from text that only looks
// like one ("name at example dot com", "info@", "a@b@c"). The rule is the one
// browsers apply to an e-mail input field (the HTML standard's "valid e-mail
// address"): a local part, "@", then dot-separated labels of letters, digits
// and hyphens, 1 to 63 characters each, that neither start nor end with a
// hyphen. Internationalised addresses pass too: a domain in another script is
// judged in its ASCII (punycode) form, so "info@bücher.de" passes, and the
// local part may hold letters, marks and digits of any script besides the
// rule's ASCII characters ("müller@example.de").
//
//   if (!IsValidEmail(value)) ...   // the value is not an address

#include <QString>

namespace harvexa {

bool IsValidEmail(const QString &value);

} // namespace harvexa
