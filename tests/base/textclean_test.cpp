/*
 * Runs the text cleaners through one table. Each row names a cleaning function, an input and the
 * exact expected output, and the single test calls the function through a plain function pointer
 * and compares. Inputs and outputs are UTF-16 string views with explicit lengths, so rows can hold
 * NUL characters and unpaired surrogates. For DecodeEntities the test also checks that decoding
 * never makes the text longer.
 */
#include "base/textclean.h"

#include <gtest/gtest.h>

#include <string_view>

namespace harvexa {
namespace {

using TextFunction = QString (*)(const QString &);

// name labels a failing row; function is also compared by address in the test, to pick out the
// DecodeEntities rows.
struct Case
{
    const char *name;
    TextFunction function;
    std::u16string_view input;
    std::u16string_view expected;
};

using namespace std::literals;

// Written in UTF-16 with their length, so that NUL characters and lone
// surrogates can be stated exactly.
QString Text(std::u16string_view s)
{
    // Passing the size keeps an embedded U+0000 as part of the string instead of ending it there.
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

const Case Cases[] = {
    // Recognisers: the whole first match, or the text itself.
    {"phone keeps the leading blank", ExtractPhone, u"Tel: +1 (555) 123-4567"sv, u" +1 (555) 123-4567"sv},
    {"phone too short", ExtractPhone, u"Tel: 555"sv, u"Tel: 555"sv},
    {"phone longest run cut at 20", ExtractPhone, u"x1234567890123456789012345"sv, u"12345678901234567890"sv},
    {"phone leftmost run wins", ExtractPhone, u"a 12345678 b 99999999999"sv, u" 12345678 "sv},
    {"phone slash between digits", ExtractPhone, u"030/1234567-0"sv, u"030/1234567-0"sv},
    {"phone slash keeps the area code", ExtractPhone, u"Tel: 030/1234567-0, Zentrale"sv, u" 030/1234567-0"sv},
    {"phone slash with blanks", ExtractPhone, u"Tel.: 030 / 123 45 67"sv, u" 030 / 123 45 67"sv},
    {"phone slash before a word ends it", ExtractPhone, u"Tel: 030 1234567 / Fax 030 7654321"sv, u" 030 1234567 "sv},
    {"phone slash after a word", ExtractPhone, u"Mo/Fr 030 1234567"sv, u" 030 1234567"sv},
    {"phone cut at 20 never ends on a slash", ExtractPhone, u"1234567890123456789/01"sv, u"1234567890123456789"sv},
    {"phone cut at 20 never ends on slash and blank", ExtractPhone, u"123456789012345678/ 01"sv,
     u"123456789012345678"sv},
    {"phone slashes alone", ExtractPhone, u"a / b / c / d / e"sv, u"a / b / c / d / e"sv},
    {"email alone", ExtractEmail, u"Jane jane.roe@Mail.Example.com (work)"sv, u"jane.roe@Mail.Example.com"sv},
    {"email none", ExtractEmail, u"no address here"sv, u"no address here"sv},
    {"email sentence end", ExtractEmail, u"Write to info@example.co.uk."sv, u"info@example.co.uk"sv},
    {"email every ascii character", ExtractEmail, u"<a_b-c%d+e.f@sub-1.example.museum>"sv,
     u"a_b-c%d+e.f@sub-1.example.museum"sv},
    {"email after a caption", ExtractEmail, u"E-Mail:info@example.de"sv, u"info@example.de"sv},
    {"email non-ascii local part whole", ExtractEmail, u"m\u00FCller@example.de"sv, u"m\u00FCller@example.de"sv},
    {"email non-ascii letters whole", ExtractEmail, u"Kontakt: J\u00FCrgen.Gro\u00DF@b\u00FCcher.de (B\u00FCro)"sv,
     u"J\u00FCrgen.Gro\u00DF@b\u00FCcher.de"sv},
    {"email combining mark whole", ExtractEmail, u"mu\u0308ller@example.de"sv, u"mu\u0308ller@example.de"sv},
    {"email cyrillic", ExtractEmail,
     u"\u043F\u043E\u0447\u0442\u0430: \u0438\u0432\u0430\u043D@\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444"sv,
     u"\u0438\u0432\u0430\u043D@\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444"sv},
    {"email straight after chinese text", ExtractEmail, u"\u90AE\u7BB1info@example.cn\u8054\u7CFB"sv,
     u"info@example.cn"sv},
    {"email straight after japanese text", ExtractEmail, u"\u30E1\u30FC\u30EBinfo@example.jp"sv, u"info@example.jp"sv},
    {"email top-level domain not cut", ExtractEmail, u"Mail info@example.company"sv, u"Mail info@example.company"sv},
    {"email word after the dot", ExtractEmail, u"info@example.de.Weitere Infos"sv, u"info@example.de"sv},
    {"email digits after the domain", ExtractEmail, u"info@example.de2"sv, u"info@example.de2"sv},
    {"web www with %20", ExtractWebAddress, u"Visit www.example.com/a%20b.html"sv, u"www.example.com/a b.html"sv},
    {"web encoded scheme", ExtractWebAddress, u"go?u%3Dhttp%3A%2F%2Fexample.com%2Fx&y"sv, u"http://example.com/x"sv},
    {"web plain http", ExtractWebAddress, u"see HTTP://Example.com/p. Next"sv, u"HTTP://Example.com/p"sv},
    {"web bare percent", ExtractWebAddress, u"100% sure"sv, u"100% sure"sv},
    {"web no match still decoded", ExtractWebAddress, u"a+b %41"sv, u"a b A"sv},
    // Percent-decoding: a "%" that starts no escape is ordinary text.
    {"url plus and escape", DecodeURL, u"a+b%41"sv, u"a bA"sv},
    {"url one digit", DecodeURL, u"%4"sv, u"%4"sv},
    {"url bare percent", DecodeURL, u"100% sure"sv, u"100% sure"sv},
    {"url trailing percent", DecodeURL, u"50%"sv, u"50%"sv},
    {"url non-hex then escape", DecodeURL, u"%zz%41"sv, u"%zzA"sv},
    {"url percent before escape", DecodeURL, u"%%41"sv, u"%A"sv},
    {"url lower-case hex", DecodeURL, u"%e9t%E9"sv, u"\u00E9t\u00E9"sv},
    {"url bytes not combined", DecodeURL, u"%C3%A9"sv, u"\u00C3\u00A9"sv},
    {"url nul byte", DecodeURL, u"a%00b"sv, u"a\u0000b"sv},
    // Capitalisation: ASCII a-z at the start and after U+0020 only.
    {"cap words", CapitalizeWords, u"jane roe-smith"sv, u"Jane Roe-smith"sv},
    {"cap leading blank", CapitalizeWords, u" jane"sv, u" Jane"sv},
    {"cap never lowers", CapitalizeWords, u"JOHN mcDONALD"sv, u"JOHN McDONALD"sv},
    {"cap other white space", CapitalizeWords, u"a\tb\u00A0c d"sv, u"A\tb\u00A0c D"sv},
    {"cap non-ascii", CapitalizeWords, u"\u00E9lan vital"sv, u"\u00E9lan Vital"sv},
    {"cap empty", CapitalizeWords, u""sv, u""sv},
    // Markup removal.
    {"strip script tag comment", StripTags, u"a<script>x<y</script>b<br/>c<!-- n -->"sv, u"abc"sv},
    {"strip lone less-than", StripTags, u"1 < 2"sv, u"1 < 2"sv},
    {"strip style any case", StripTags, u"<STYLE type=\"t\">p{}</style>t"sv, u"t"sv},
    {"strip over lines", StripTags, u"a<!--\r\nx\n-->b<P\nclass=x>c</p>"sv, u"abc"sv},
    {"strip keeps entities", StripTags, u"<b>&amp;</b>"sv, u"&amp;"sv},
    // Character references: one pass.
    {"entities one pass", DecodeEntities, u"&lt;b&gt; &amp;amp; &#65;&#x42;"sv, u"<b> &amp; AB"sv},
    {"entities nbsp", DecodeEntities, u"a&nbsp;b"sv, u"a b"sv},
    {"entities quot", DecodeEntities, u"&quot;x&quot;"sv, u"\"x\""sv},
    {"entities capitals not names", DecodeEntities, u"&AMP;&Lt;"sv, u"&AMP;&Lt;"sv},
    {"entities partial name", DecodeEntities, u"&am &l &"sv, u"&am &l &"sv},
    {"entities unknown then known", DecodeEntities, u"&&amp;&copy;"sv, u"&&&copy;"sv},
    {"entities hex markers", DecodeEntities, u"&#X41;&#$61;&#x7a;"sv, u"Aaz"sv},
    {"entities empty number", DecodeEntities, u"a&#;b"sv, u"a\u0000b"sv},
    {"entities digits then junk", DecodeEntities, u"&#12ab;x"sv, u"\u000Cx"sv},
    {"entities hex stops at non-hex", DecodeEntities, u"&#x4g1;"sv, u"\u0004"sv},
    {"entities modulo 65536", DecodeEntities, u"&#65601;&#65536;"sv, u"A\u0000"sv},
    {"entities number runs to next semicolon", DecodeEntities, u"a&#66 &amp; c"sv, u"aB c"sv},
    {"entities unterminated ends decoding", DecodeEntities, u"a&#66 &lt b"sv, u"aB"sv},
    {"entities bare hash at end", DecodeEntities, u"x&#"sv, u"x\u0000"sv},
    {"entities lone surrogate", DecodeEntities, u"&#xD800;"sv, u"\xD800"sv},
    {"entities long overflow", DecodeEntities, u"&#99999999999999999999999;"sv, u"\uFFFF"sv},
    // Control characters.
    {"controls", ReplaceControlChars, u"a\r\nb\tc"sv, u"a\u00F4 b\u0178c"sv},
    {"line breaks", MarkLineBreaks, u"a\r\nb"sv, u"a\u00B7\u00B7b"sv},
};

// DecodeURL rows: "%C3%A9" gives U+00C3 and U+00A9, two characters, because each escape becomes
// one code unit and bytes are not joined as UTF-8. "%%41" keeps the first % and decodes %41 to A.
// "%4" has one hex digit only and stays as written.
TEST(TextCleanTest, Table)
{
    for (const Case &c : Cases) {
        const QString input = Text(c.input);
        // Every cleaner has the TextFunction shape, so one call through the pointer covers them
        // all.
        const QString result = c.function(input);
        EXPECT_EQ(result, Text(c.expected)) << c.name;
        // DecodeEntities rows: "&#65601;" gives "A" because 65601 - 65536 = 65, and "&#65536;"
        // gives U+0000. A number missing its semicolon runs to the next one, so "a&#66 &amp; c"
        // gives "aB c".
        if (c.function == DecodeEntities) {
            // Every reference it replaces becomes one character, for example "&amp;" (5 units to
            // 1) or "&#65601;" (8 units to 1). Unknown names stay as written, so the result can
            // never be longer than the input.
            EXPECT_LE(result.size(), input.size()) << c.name;
        }
    }
}

} // namespace
} // namespace harvexa
