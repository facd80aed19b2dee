/*
 * Checks IsValidEmail against a table of addresses, each marked valid or not, and reports the
 * failing address through its QString text. The accepted cases show the rule: any of the listed
 * punctuation and dots anywhere before the single "@", a domain of one or more labels that need no
 * dot, labels of letters, digits and inner hyphens up to 63 characters, and letters, combining
 * marks and digits of any script on either side. Spaces, quotes, comments, symbols, fractions,
 * lone surrogates, a "mailto:" prefix and bracketed address literals are refused.
 */
#include "values/emailcheck.h"

#include <gtest/gtest.h>

#include <string>

namespace harvexa {
namespace {

// One row of the table: a NUL-terminated UTF-16 address and whether IsValidEmail must accept it.
struct Case
{
    const char16_t *value;
    bool valid;
};

// 63 characters is the longest domain label the table expects to pass; the 64-character label just
// past it must fail.
const std::u16string Label63(63, u'a');
const std::u16string Label64(64, u'a');

TEST(EmailCheck, HtmlRule)
{
    // Kept in named strings because the table stores only their c_str() pointers, which must stay
    // valid for the whole loop.
    const std::u16string longLabel = u"user@" + Label63 + u".com";
    const std::u16string tooLongLabel = u"user@" + Label64 + u".com";
    const Case Cases[] = {
        {u"jane.roe@example.com", true},
        {u"Jane.Roe@Mail.Example.COM", true},
        {u"a@b", true}, // no dot needed in the domain
        {u"user@localhost", true},
        {u"first.last+tag@sub.example.co.uk", true},
        {u"!#$%&'*+/=?^_`{|}~-@example.com", true},
        {u".leading.dot.@example.com", true}, // the rule allows dots anywhere before "@"
        {u"user@a-b.c-d.e", true},
        {u"user@123.example", true},
        {u"user@192.168.0.1", true},
        {longLabel.c_str(), true},
        {u"user@bücher.de", true},
        {u"user@BÜCHER.de", true},
        {u"user@xn--bcher-kva.de", true},
        {u"info@例え.jp", true},
        {u"", false},
        {u"example.com", false},
        {u"@example.com", false},
        {u"user@", false},
        {u"user@@example.com", false},
        {u"a@b@example.com", false},
        {u"user@example..com", false},
        {u"user@.example.com", false},
        {u"user@example.com.", false},
        {u"user@-example.com", false},
        {u"user@example-.com", false},
        {u"user@ex_ample.com", false},
        {tooLongLabel.c_str(), false},
        {u"user name@example.com", false},
        {u" user@example.com", false},
        {u"user@example.com ", false},
        {u"user@exa mple.com", false},
        {u"user@bü cher.de", false},
        {u"\"quoted\"@example.com", false},
        {u"user(comment)@example.com", false},
        // Internationalised addresses: letters, marks and digits of any script.
        {u"müller@bücher.de", true},
        {u"müller@example.com", true},
        {u"müller@example.de", true},
        {u"info@bücher.de", true},
        {u"josé.garcía@correo.es", true},
        {u"mu\u0308ller@example.de", true}, // a combining mark
        {u"иван@пример.рф", true},
        {u"用户@例子.中国", true},
        {u"\U0001D49C@example.com", true}, // a letter beyond the first plane
        {u"m\u00A0ller@example.de", false}, // a no-break space
        {u"m\u00ABller\u00BB@example.de", false}, // quotation marks
        {u"\U0001F600@example.com", false}, // a symbol
        {u"\u00BD@example.com", false}, // a number that is no digit
        {u"m\xD800ller@example.de", false}, // a lone surrogate
        {u"müller @example.de", false},
        {u"mailto:user@example.com", false},
        {u"user@[192.168.0.1]", false},
    };
    for (const Case &c : Cases) {
        // fromUtf16 reads up to the terminating NUL, so the empty-string case becomes an empty
        // QString.
        const QString value = QString::fromUtf16(c.value);
        // The streamed address names the failing row, since the table has no case names.
        EXPECT_EQ(IsValidEmail(value), c.valid) << value.toStdString();
    }
}

} // namespace
} // namespace harvexa
