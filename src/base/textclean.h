#pragma once
// Stateless text functions applied to field values and record texts: the three
// recognisers that reduce a value to its first phone number, e-mail address or
// web address, word capitalisation, percent-decoding, markup removal, character
// references, and the two control-character replacements.

#include <QString>

namespace harvexa {

// The recognisers; with found, each also tells whether it found what it looks for.
// The first run of 8 to 20 phone characters (blank, digits, ( ) . - +); the text unchanged when none.
QString ExtractPhone(const QString &text);
QString ExtractPhone(const QString &text, bool *found);
// The first e-mail address; the text unchanged when none.
QString ExtractEmail(const QString &text);
QString ExtractEmail(const QString &text, bool *found);
// The first web address, percent-decoded, with anything before "http:" dropped.
QString ExtractWebAddress(const QString &text);
QString ExtractWebAddress(const QString &text, bool *found);
// %XX becomes one character (0-255), '+' a blank. A '%' without two hex digits
// after it is copied unchanged.
QString DecodeURL(const QString &text);
// Upper-cases an ASCII letter at the start and after every blank (U+0020).
QString CapitalizeWords(const QString &text);
// Lower-cases the ASCII letters only; every other character stays as it is.
QString AsciiLower(const QString &text);
// Removes style/script elements with their content, tags and comments.
QString StripTags(const QString &text);
// One pass over &amp; &lt; &gt; &nbsp; &quot; and numeric references.
QString DecodeEntities(const QString &text);
// CR -> U+00F4, LF -> blank, tab -> U+0178.
QString ReplaceControlChars(const QString &text);
// Every CR and every LF becomes a middle dot (U+00B7), one for one.
QString MarkLineBreaks(const QString &text);

} // namespace harvexa
