/*
 * Turns a page's bytes into a flat array of nodes and writes subtrees back as HTML.
 * DecodeHtmlBytes picks an encoding (byte order mark, Content-Type charset, a meta prescan, then
 * windows-1252) and keeps the first reason the browser might decode the page otherwise.
 * HtmlTree::parse decodes, re-encodes to UTF-8 for Gumbo, and build() copies Gumbo's tree into
 * m_nodes in document order with parent, first-child, next-sibling and subtree-end indexes before
 * freeing Gumbo's output. Because each subtree is the index range from a node to its end,
 * textContent and outerHtml walk ranges instead of recursing. findParserDoubt notes page features
 * on which the two parsers may build different trees.
 */
#include "http/htmltree.h"

#include <QStringDecoder>

#include <gumbo.h>

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// --- decoding ---------------------------------------------------------------

enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be, Windows1252, Other };

// A label's result: the decoder to use and the name passed to the converter. The default, Unknown
// with an empty name, means no usable label.
struct Label
{
    Encoding encoding = Encoding::Unknown;
    QByteArray name; // for Other: the name the converter knows it by
};

// The labels of the Encoding Standard that pages use; the rest go to the
// converter under their own name.
Label encodingOfLabel(QByteArray label)
{
    // Trimmed and lowered first, so " UTF-8 " matches "utf-8".
    label = label.trimmed().toLower();
    // These four tables pick the decoders DecodeHtmlBytes handles itself; the ascii and latin1
    // labels are among the windows-1252 ones, so they all decode as windows-1252.
    static const char *const utf8[]
        = {"unicode-1-1-utf-8", "utf-8", "utf8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
    static const char *const windows1252[]
        = {"ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
           "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
           "us-ascii",       "windows-1252", "x-cp1252"};
    static const char *const utf16le[]
        = {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"};
    static const char *const utf16be[] = {"unicodefffe", "utf-16be"};
    for (const char *l : utf8)
        if (label == l)
            return {Encoding::Utf8, "UTF-8"};
    for (const char *l : windows1252)
        if (label == l)
            return {Encoding::Windows1252, "windows-1252"};
    for (const char *l : utf16le)
        if (label == l)
            return {Encoding::Utf16Le, "UTF-16LE"};
    for (const char *l : utf16be)
        if (label == l)
            return {Encoding::Utf16Be, "UTF-16BE"};
    // A label outside the tables is usable only if QStringDecoder knows the name; otherwise, or
    // when empty, the result is Unknown.
    if (label.isEmpty() || !QStringDecoder(label.constData()).isValid())
        return {};
    return {Encoding::Other, label};
}

// Every label of the Encoding Standard: a label outside it the browser does
// not know, and it decodes the page by what comes next in the order.
bool isStandardLabel(const QByteArray &label)
{
    static const char *const labels[] = {"unicode-1-1-utf-8",
                                         "unicode11utf8",
                                         "unicode20utf8",
                                         "utf-8",
                                         "utf8",
                                         "x-unicode20utf8",
                                         "866",
                                         "cp866",
                                         "csibm866",
                                         "ibm866",
                                         "csisolatin2",
                                         "iso-8859-2",
                                         "iso-ir-101",
                                         "iso8859-2",
                                         "iso88592",
                                         "iso_8859-2",
                                         "iso_8859-2:1987",
                                         "l2",
                                         "latin2",
                                         "csisolatin3",
                                         "iso-8859-3",
                                         "iso-ir-109",
                                         "iso8859-3",
                                         "iso88593",
                                         "iso_8859-3",
                                         "iso_8859-3:1988",
                                         "l3",
                                         "latin3",
                                         "csisolatin4",
                                         "iso-8859-4",
                                         "iso-ir-110",
                                         "iso8859-4",
                                         "iso88594",
                                         "iso_8859-4",
                                         "iso_8859-4:1988",
                                         "l4",
                                         "latin4",
                                         "csisolatincyrillic",
                                         "cyrillic",
                                         "iso-8859-5",
                                         "iso-ir-144",
                                         "iso8859-5",
                                         "iso88595",
                                         "iso_8859-5",
                                         "iso_8859-5:1988",
                                         "arabic",
                                         "asmo-708",
                                         "csiso88596e",
                                         "csiso88596i",
                                         "csisolatinarabic",
                                         "ecma-114",
                                         "iso-8859-6",
                                         "iso-8859-6-e",
                                         "iso-8859-6-i",
                                         "iso-ir-127",
                                         "iso8859-6",
                                         "iso88596",
                                         "iso_8859-6",
                                         "iso_8859-6:1987",
                                         "csisolatingreek",
                                         "ecma-118",
                                         "elot_928",
                                         "greek",
                                         "greek8",
                                         "iso-8859-7",
                                         "iso-ir-126",
                                         "iso8859-7",
                                         "iso88597",
                                         "iso_8859-7",
                                         "iso_8859-7:1987",
                                         "sun_eu_greek",
                                         "csiso88598e",
                                         "csisolatinhebrew",
                                         "hebrew",
                                         "iso-8859-8",
                                         "iso-8859-8-e",
                                         "iso-ir-138",
                                         "iso8859-8",
                                         "iso88598",
                                         "iso_8859-8",
                                         "iso_8859-8:1988",
                                         "visual",
                                         "csiso88598i",
                                         "iso-8859-8-i",
                                         "logical",
                                         "csisolatin6",
                                         "iso-8859-10",
                                         "iso-ir-157",
                                         "iso8859-10",
                                         "iso885910",
                                         "l6",
                                         "latin6",
                                         "iso-8859-13",
                                         "iso8859-13",
                                         "iso885913",
                                         "iso-8859-14",
                                         "iso8859-14",
                                         "iso885914",
                                         "csisolatin9",
                                         "iso-8859-15",
                                         "iso8859-15",
                                         "iso885915",
                                         "iso_8859-15",
                                         "l9",
                                         "iso-8859-16",
                                         "cskoi8r",
                                         "koi",
                                         "koi8",
                                         "koi8-r",
                                         "koi8_r",
                                         "koi8-ru",
                                         "koi8-u",
                                         "csmacintosh",
                                         "mac",
                                         "macintosh",
                                         "x-mac-roman",
                                         "dos-874",
                                         "iso-8859-11",
                                         "iso8859-11",
                                         "iso885911",
                                         "tis-620",
                                         "windows-874",
                                         "cp1250",
                                         "windows-1250",
                                         "x-cp1250",
                                         "cp1251",
                                         "windows-1251",
                                         "x-cp1251",
                                         "ansi_x3.4-1968",
                                         "ascii",
                                         "cp1252",
                                         "cp819",
                                         "csisolatin1",
                                         "ibm819",
                                         "iso-8859-1",
                                         "iso-ir-100",
                                         "iso8859-1",
                                         "iso88591",
                                         "iso_8859-1",
                                         "iso_8859-1:1987",
                                         "l1",
                                         "latin1",
                                         "us-ascii",
                                         "windows-1252",
                                         "x-cp1252",
                                         "cp1253",
                                         "windows-1253",
                                         "x-cp1253",
                                         "cp1254",
                                         "csisolatin5",
                                         "iso-8859-9",
                                         "iso-ir-148",
                                         "iso8859-9",
                                         "iso88599",
                                         "iso_8859-9",
                                         "iso_8859-9:1989",
                                         "l5",
                                         "latin5",
                                         "windows-1254",
                                         "x-cp1254",
                                         "cp1255",
                                         "windows-1255",
                                         "x-cp1255",
                                         "cp1256",
                                         "windows-1256",
                                         "x-cp1256",
                                         "cp1257",
                                         "windows-1257",
                                         "x-cp1257",
                                         "cp1258",
                                         "windows-1258",
                                         "x-cp1258",
                                         "x-mac-cyrillic",
                                         "x-mac-ukrainian",
                                         "chinese",
                                         "csgb2312",
                                         "csiso58gb231280",
                                         "gb2312",
                                         "gb_2312",
                                         "gb_2312-80",
                                         "gbk",
                                         "iso-ir-58",
                                         "x-gbk",
                                         "gb18030",
                                         "big5",
                                         "big5-hkscs",
                                         "cn-big5",
                                         "csbig5",
                                         "x-x-big5",
                                         "cseucpkdfmtjapanese",
                                         "euc-jp",
                                         "x-euc-jp",
                                         "csiso2022jp",
                                         "iso-2022-jp",
                                         "csshiftjis",
                                         "ms932",
                                         "ms_kanji",
                                         "shift-jis",
                                         "shift_jis",
                                         "sjis",
                                         "windows-31j",
                                         "x-sjis",
                                         "cseuckr",
                                         "csksc56011987",
                                         "euc-kr",
                                         "iso-ir-149",
                                         "korean",
                                         "ks_c_5601-1987",
                                         "ks_c_5601-1989",
                                         "ksc5601",
                                         "ksc_5601",
                                         "windows-949",
                                         "csiso2022kr",
                                         "hz-gb-2312",
                                         "iso-2022-cn",
                                         "iso-2022-cn-ext",
                                         "iso-2022-kr",
                                         "replacement",
                                         "unicodefffe",
                                         "utf-16be",
                                         "csunicode",
                                         "iso-10646-ucs-2",
                                         "ucs-2",
                                         "unicode",
                                         "unicodefeff",
                                         "utf-16",
                                         "utf-16le",
                                         "x-user-defined"};
    // Normalised as in encodingOfLabel, so both agree on which label is meant.
    const QByteArray l = label.trimmed().toLower();
    return std::find_if(std::begin(labels), std::end(labels), [&l](const char *s) { return l == s; })
           != std::end(labels);
}

// The single-byte Windows code pages with bytes they leave undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D), which decoders map each their own way.
bool hasUndefinedWindowsBytes(const QByteArray &label, const QByteArray &bytes)
{
    // The labels of windows-1252 with its aliases, of windows-1258 and of windows-874.
    static const char *const labels[]
        = {"ansi_x3.4-1968", "ascii",        "cp1252",    "cp819",      "csisolatin1",     "ibm819",   "iso-8859-1",
           "iso-ir-100",     "iso8859-1",    "iso88591",  "iso_8859-1", "iso_8859-1:1987", "l1",       "latin1",
           "us-ascii",       "windows-1252", "x-cp1252",  "cp1258",     "windows-1258",    "x-cp1258", "dos-874",
           "iso-8859-11",    "iso8859-11",   "iso885911", "tis-620",    "windows-874"};
    const QByteArray l = label.trimmed().toLower();
    // A label of any other encoding never reports undefined bytes.
    if (std::find_if(std::begin(labels), std::end(labels), [&l](const char *s) { return l == s; }) == std::end(labels))
        return false;
    // A single one of the five bytes anywhere in the page is enough.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    });
}

// Legacy encodings of more than one byte a character: converters disagree on
// their tables and on what they make of bytes they do not know.
bool isMultiByteLegacy(const QByteArray &name)
{
    // Compared as given: the caller passes label.name, which for Other is already trimmed and
    // lowered by encodingOfLabel.
    static const char *const names[]
        = {"shift_jis", "sjis",           "ms_kanji",    "windows-31j", "csshiftjis", "euc-jp",  "iso-2022-jp",
           "euc-kr",    "ks_c_5601-1987", "windows-949", "gbk",         "gb2312",     "gb18030", "x-gbk",
           "chinese",   "big5",           "big5-hkscs",  "cn-big5",     "x-x-big5"};
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

// Takes the value after the first "charset", matched case-insensitively, and an '=' with optional
// spaces or tabs around it. A quoted value runs to the same quote; a bare one runs to ';' or
// whitespace. Example: text/html; charset="utf-8" gives utf-8.
QByteArray charsetParameter(const QByteArray &contentType)
{
    // The position found in the lowered copy fits the original, since lowering keeps byte
    // positions.
    const qsizetype at = contentType.toLower().indexOf("charset");
    if (at < 0)
        return {};
    // 7 is the length of "charset".
    qsizetype i = at + 7;
    while (i < contentType.size() && (contentType[i] == ' ' || contentType[i] == '\t'))
        ++i;
    // A "charset" not followed by '=' yields nothing; a later occurrence is not searched.
    if (i >= contentType.size() || contentType[i] != '=')
        return {};
    ++i;
    while (i < contentType.size() && (contentType[i] == ' ' || contentType[i] == '\t'))
        ++i;
    if (i < contentType.size() && (contentType[i] == '"' || contentType[i] == '\'')) {
        const char quote = contentType[i];
        const qsizetype close = contentType.indexOf(quote, i + 1);
        // An unclosed quote yields an empty label.
        return close < 0 ? QByteArray() : contentType.mid(i + 1, close - i - 1);
    }
    qsizetype e = i;
    while (e < contentType.size() && contentType[e] != ';' && contentType[e] != ' ' && contentType[e] != '\t')
        ++e;
    return contentType.mid(i, e - i);
}

// HTML's ASCII whitespace: space, tab, LF, FF, CR.
bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The prescan of the standard, shortened: <meta charset> and <meta
// http-equiv="content-type" content="...charset=..."> among the first 1024
// bytes, comments skipped.
QByteArray metaCharset(const QByteArray &bytes)
{
    // Only the first 1024 bytes are searched, so a meta after them is not seen.
    const QByteArray head = bytes.left(1024);
    // Matching runs on the lowered copy, while values are cut from `head` with their case kept;
    // encodingOfLabel lowers them later.
    const QByteArray lower = head.toLower();
    qsizetype i = 0;
    while (i < lower.size()) {
        // The search for "-->" starts at i + 2, so "<!-->" closes itself. An unclosed comment ends
        // the prescan with no label.
        if (lower.mid(i, 4) == "<!--") {
            const qsizetype close = lower.indexOf("-->", i + 2);
            if (close < 0)
                return {};
            i = close + 3;
            continue;
        }
        // "<meta" must be followed by whitespace or '/', so "<metadata" is not taken for a meta.
        if (lower.mid(i, 5) == "<meta" && i + 5 < lower.size() && (isSpaceByte(lower[i + 5]) || lower[i + 5] == '/')) {
            qsizetype j = i + 5;
            QByteArray charset;
            QByteArray content;
            bool httpEquiv = false;
            // Attributes are read until the tag's '>' or the end of the head.
            while (j < lower.size() && lower[j] != '>') {
                while (j < lower.size() && (isSpaceByte(lower[j]) || lower[j] == '/'))
                    ++j;
                const qsizetype nameStart = j;
                // A name runs to whitespace, '=' or '>'.
                while (j < lower.size() && !isSpaceByte(lower[j]) && lower[j] != '=' && lower[j] != '>')
                    ++j;
                const QByteArray name = lower.mid(nameStart, j - nameStart);
                while (j < lower.size() && isSpaceByte(lower[j]))
                    ++j;
                QByteArray value;
                if (j < lower.size() && lower[j] == '=') {
                    ++j;
                    while (j < lower.size() && isSpaceByte(lower[j]))
                        ++j;
                    // A quoted value runs to the same quote; an unclosed one ends the prescan with
                    // no label.
                    if (j < lower.size() && (lower[j] == '"' || lower[j] == '\'')) {
                        const char quote = lower[j];
                        const qsizetype close = lower.indexOf(quote, j + 1);
                        if (close < 0)
                            return {};
                        value = head.mid(j + 1, close - j - 1);
                        j = close + 1;
                    } else {
                        const qsizetype start = j;
                        while (j < lower.size() && !isSpaceByte(lower[j]) && lower[j] != '>')
                            ++j;
                        value = head.mid(start, j - start);
                    }
                }
                // The first charset and the first content are kept, while http-equiv is taken from
                // its last occurrence.
                if (name == "charset" && charset.isEmpty())
                    charset = value;
                else if (name == "http-equiv")
                    httpEquiv = value.trimmed().toLower() == "content-type";
                else if (name == "content" && content.isEmpty())
                    content = value;
                // A nameless attribute still moves on by one byte when the tag has not ended, so
                // the loop cannot stall on one position.
                if (name.isEmpty() && j < lower.size() && lower[j] != '>')
                    ++j;
            }
            // A charset attribute beats http-equiv content within the same meta.
            if (!charset.isEmpty())
                return charset;
            // content counts only with http-equiv="content-type"; for example content="text/html;
            // charset=koi8-r" gives koi8-r.
            if (httpEquiv && !content.isEmpty()) {
                if (const QByteArray fromContent = charsetParameter(content); !fromContent.isEmpty())
                    return fromContent;
            }
            // A meta with no label ends the search of that tag; the scan goes on from its '>'.
            i = j;
            continue;
        }
        ++i;
    }
    return {};
}

// windows-1252 as the Encoding Standard has it: the five bytes the code page
// leaves undefined stay the C1 control characters of the same number.
QString decodeWindows1252(const QByteArray &bytes)
{
    // Bytes from 0x80 to 0x9F are mapped through this table; every other byte becomes the code
    // point of the same number.
    static constexpr std::array<char16_t, 32> high
        = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
           0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // One character per byte, so the text is exactly as long as the bytes.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *d++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return out;
}

// Any byte of 0x80 or above counts; a page that names no encoding is then flagged, since the
// browser may guess another.
bool hasHighBytes(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// --- the tree ---------------------------------------------------------------

// Whether the document's doctype may put it in quirks or limited-quirks mode.
// Gumbo tells some of them apart otherwise than the browser (HTML 4.01
// Transitional without a system identifier), so only doctypes known to ask
// for no quirks count as safe.
bool doctypeMayAskForQuirks(const GumboDocument &doc)
{
    if (!doc.has_doctype)
        return false;
    // Any mode Gumbo gives other than no-quirks counts as a possible quirks page.
    if (doc.doc_type_quirks_mode != GUMBO_DOCTYPE_NO_QUIRKS)
        return true;
    const QByteArray name = QByteArray(doc.name ? doc.name : "").toLower();
    const QByteArray publicId = QByteArray(doc.public_identifier ? doc.public_identifier : "").toLower();
    // A doctype named other than html counts even when Gumbo reports no quirks.
    if (name != "html")
        return true;
    // Only these public identifiers count as no-quirks; the empty one is <!DOCTYPE html>. Any
    // other, such as an HTML 4.01 Transitional identifier, returns true.
    static const char *const noQuirks[] = {"", "-//w3c//dtd html 4.01//en", "-//w3c//dtd html 4.0//en",
                                           "-//w3c//dtd xhtml 1.0 strict//en", "-//w3c//dtd xhtml 1.1//en"};
    return std::find_if(std::begin(noQuirks), std::end(noQuirks), [&publicId](const char *s) { return publicId == s; })
           == std::end(noQuirks);
}

// A void element is written as a start tag only. The test holds in the HTML namespace alone, so an
// svg element with one of these names is written with its children and an end tag.
bool isVoid(const HtmlNode &n)
{
    if (n.space != HtmlNode::Space::Html)
        return false;
    static const QStringView names[]
        = {u"area", u"base",  u"basefont", u"bgsound", u"br",   u"col",   u"embed",  u"frame", u"hr",
           u"img",  u"input", u"keygen",   u"link",    u"meta", u"param", u"source", u"track", u"wbr"};
    for (QStringView v : names)
        if (n.name == v)
            return true;
    return false;
}

// Whose text the serialiser writes as it is.
bool holdsRawText(const HtmlNode &n)
{
    if (n.space != HtmlNode::Space::Html)
        return false;
    static const QStringView names[]
        = {u"style", u"script", u"xmp", u"iframe", u"noembed", u"noframes", u"plaintext", u"noscript"};
    for (QStringView v : names)
        if (n.name == v)
            return true;
    return false;
}

// & and U+00A0 are always escaped; '"' only inside an attribute; < and > only in text. Example:
// the text a<b & "c" becomes a&lt;b &amp; "c", and as an attribute a<b &amp; &quot;c&quot;.
void escapeInto(QString &out, QStringView text, bool attribute)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case 0x00A0:
            out += u"&nbsp;"_s;
            break;
        case u'"':
            if (attribute)
                out += u"&quot;"_s;
            else
                out += c;
            break;
        case u'<':
            if (!attribute)
                out += u"&lt;"_s;
            else
                out += c;
            break;
        case u'>':
            if (!attribute)
                out += u"&gt;"_s;
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

// A known tag takes Gumbo's lowercase name, except in SVG, where the mixed-case name is recovered
// from the source text when one applies. An unknown tag takes its name from the source text with
// ASCII letters lowered, or "unknown" when no source text can be found.
QString elementName(const GumboElement &e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
            GumboStringPiece piece = e.original_tag;
            // The piece is cut down to the tag name; null data means there is no source text to
            // take a name from.
            gumbo_tag_from_original_text(&piece);
            if (piece.data) {
                // A null result means the name needs no case fix, and Gumbo's normalised name is
                // used.
                if (const char *fixed = gumbo_normalize_svg_tagname(&piece))
                    return QString::fromLatin1(fixed);
            }
        }
        return QString::fromLatin1(gumbo_normalized_tagname(e.tag));
    }
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    if (!piece.data)
        return u"unknown"_s;
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
        if (const char *fixed = gumbo_normalize_svg_tagname(&piece))
            return QString::fromLatin1(fixed);
    }
    // The tokenizer lowers ASCII letters only.
    QByteArray name(piece.data, qsizetype(piece.length));
    // Only A to Z are lowered; any other byte stays, and the name is read as UTF-8.
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return QString::fromUtf8(name);
}

// Every namespace other than SVG and MathML maps to Html.
HtmlNode::Space spaceOf(GumboNamespaceEnum ns)
{
    switch (ns) {
    case GUMBO_NAMESPACE_SVG:
        return HtmlNode::Space::Svg;
    case GUMBO_NAMESPACE_MATHML:
        return HtmlNode::Space::MathMl;
    default:
        return HtmlNode::Space::Html;
    }
}

} // namespace

// The first attribute of that name wins. A present attribute never returns a null string, while an
// absent one returns a null QString, so isNull() tells "absent" from "empty".
QString HtmlNode::attribute(QStringView attributeName) const
{
    for (const auto &[name, value] : attributes) {
        if (name == attributeName)
            return value.isNull() ? u""_s : value;
    }
    return {};
}

// The match is exact and case-sensitive, against the names as build() stored them, which carry
// prefixes such as xlink:.
bool HtmlNode::hasAttribute(QStringView attributeName) const
{
    for (const auto &a : attributes) {
        if (a.first == attributeName)
            return true;
    }
    return false;
}

// The first source that names a usable encoding decides: a byte order mark, then the Content-Type
// charset, then the meta prescan, then windows-1252. `encoding` gets the converter's name, and
// `doubt` gets the first reason the browser may decode otherwise, or an empty string; either
// pointer may be null.
QString DecodeHtmlBytes(const QByteArray &bytes, const QByteArray &contentType, QString *encoding, QString *doubt)
{
    Label label;
    qsizetype skip = 0;
    // A byte order mark beats any label and is cut off before decoding: three bytes for UTF-8, two
    // for UTF-16.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        label = {Encoding::Utf8, "UTF-8"};
        skip = 3;
    } else if (bytes.startsWith("\xFE\xFF")) {
        label = {Encoding::Utf16Be, "UTF-16BE"};
        skip = 2;
    } else if (bytes.startsWith("\xFF\xFE")) {
        label = {Encoding::Utf16Le, "UTF-16LE"};
        skip = 2;
    }
    // The first reason found stands.
    QString firstDoubt;
    // Only the first reason is kept, so the checks below run in their order of importance.
    const auto noteDoubt = [&firstDoubt](const QString &reason) {
        if (firstDoubt.isEmpty())
            firstDoubt = reason;
    };
    // A label the browser does not know, or one this program cannot decode.
    QByteArray named;
    // A blank label gives Unknown with no doubt. A label the browser does not know is noted even
    // when this program can decode it. `named` is set only for a label that decodes, and the
    // undefined-byte check uses it.
    const auto take = [&](const QByteArray &raw) {
        if (raw.trimmed().isEmpty())
            return Label{};
        if (!isStandardLabel(raw))
            noteDoubt(u"the page names the character encoding \"%1\", which the browser does not know"_s.arg(
                QString::fromLatin1(raw.trimmed())));
        const Label l = encodingOfLabel(raw);
        // A standard label that neither the tables nor the converter can decode.
        if (l.encoding == Encoding::Unknown && isStandardLabel(raw))
            noteDoubt(u"the page's character encoding %1 is one this program cannot decode"_s.arg(
                QString::fromLatin1(raw.trimmed())));
        if (l.encoding != Encoding::Unknown)
            named = raw;
        return l;
    };
    // The Content-Type is consulted only when no byte order mark decided.
    if (label.encoding == Encoding::Unknown)
        label = take(charsetParameter(contentType));
    if (label.encoding == Encoding::Unknown) {
        // The meta is consulted only when the header gave nothing usable; a header label that
        // cannot be decoded falls through to it.
        label = take(metaCharset(bytes));
        // A page that names UTF-16 in its own bytes is not UTF-16 (it could
        // not be read so far); the standard takes UTF-8 then.
        if (label.encoding == Encoding::Utf16Le || label.encoding == Encoding::Utf16Be)
            label = {Encoding::Utf8, "UTF-8"};
    }
    // No usable label anywhere. Example: bytes holding 0xE9 and no label decode as windows-1252,
    // with the doubt that the browser may guess another encoding.
    if (label.encoding == Encoding::Unknown) {
        label = {Encoding::Windows1252, "windows-1252"};
        named = "windows-1252";
        // 0x1B is the escape byte.
        if (bytes.contains('\x1B'))
            noteDoubt(u"the page names no character encoding and holds escape bytes, by which the browser may "
                      "take it for ISO-2022-JP"_s);
        if (hasHighBytes(bytes))
            noteDoubt(u"the page names no character encoding and holds bytes above ASCII, which the browser may "
                      "decode by a guess"_s);
    }
    // Checked against the label that decided, or windows-1252 by default. When a byte order mark
    // decided, `named` is empty and no check is made.
    if (hasUndefinedWindowsBytes(named, bytes))
        noteDoubt(u"the page holds bytes that its encoding %1 leaves undefined (0x81, 0x8D, 0x8F, 0x90 or 0x9D)"_s.arg(
            QString::fromLatin1(named.trimmed().toLower())));
    if (doubt)
        *doubt = firstDoubt;
    // The converter's name ("UTF-8", "windows-1252" or the lowered label), not the page's own
    // spelling.
    if (encoding)
        *encoding = QString::fromLatin1(label.name);
    // The byte order mark, when there is one, is left out of the decoded text.
    const QByteArray body = bytes.mid(skip);
    switch (label.encoding) {
    case Encoding::Utf8:
        // Stateless decodes the whole body in one call, with no state carried to another.
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)(body);
    case Encoding::Utf16Le:
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless)(body);
    case Encoding::Utf16Be:
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless)(body);
    case Encoding::Windows1252:
    case Encoding::Unknown:
        return decodeWindows1252(body);
    case Encoding::Other:
        break;
    }
    // Set only when no earlier reason was found, and before decoding, so it stands even if the
    // text decodes without visible errors.
    if (doubt && doubt->isEmpty() && isMultiByteLegacy(label.name))
        *doubt = u"the page's encoding %1 has tables that differ between converters"_s.arg(
            QString::fromLatin1(label.name));
    QString text = QStringDecoder(label.name.constData(), QStringDecoder::Flag::Stateless)(body);
    // A U+FFFD in the result, or a U+001A the body did not hold as a 0x1A byte, marks bytes the
    // converter could not map.
    if (doubt && doubt->isEmpty()
        && (text.contains(QChar(0xFFFD)) || (text.contains(QChar(0x1A)) && !body.contains('\x1A'))))
        *doubt = u"the page holds bytes that its encoding %1 does not define"_s.arg(QString::fromLatin1(label.name));
    return text;
}

// The decoding results land in the tree's own fields; the text is re-encoded as UTF-8 because
// Gumbo reads UTF-8.
HtmlTree HtmlTree::parse(const QByteArray &bytes, const QByteArray &contentType)
{
    HtmlTree tree;
    const QString text = DecodeHtmlBytes(bytes, contentType, &tree.m_encoding, &tree.m_decodingDoubt);
    tree.build(text.toUtf8());
    return tree;
}

// The text is already decoded, so no decoding doubt is set and the encoding reads as UTF-16,
// QString's own.
HtmlTree HtmlTree::parseText(const QString &html)
{
    HtmlTree tree;
    tree.m_encoding = u"UTF-16"_s;
    tree.build(html.toUtf8());
    return tree;
}

void HtmlTree::build(const QByteArray &utf8)
{
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), std::size_t(utf8.size()));
    // The parser doubt is found before the tree is copied, from Gumbo's doctype data.
    findParserDoubt(utf8, doctypeMayAskForQuirks(output->document->v.document));
    // One pending node: its Gumbo node, its parent's index in m_nodes (-1 at the top), its depth
    // (1 at the top) and whether it sits inside template contents.
    struct Frame
    {
        const GumboNode *node;
        int parent;
        int depth;
        bool inTemplate;
    };
    // Depth first by hand: a page may nest far deeper than a stack holds.
    std::vector<Frame> stack;
    const GumboVector &top = output->document->v.document.children;
    // Children are pushed in reverse so the first pops first; indexes then follow document order,
    // and each subtree is one contiguous range.
    for (unsigned int i = top.length; i > 0; --i)
        stack.push_back({static_cast<const GumboNode *>(top.data[i - 1]), -1, 1, false});
    // Runs parallel to m_nodes and holds the last child appended to each node, so each new sibling
    // is linked without walking the chain.
    std::vector<int> lastChild;
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const GumboNode *g = f.node;
        HtmlNode n;
        n.parent = f.parent;
        n.inTemplate = f.inTemplate;
        const GumboVector *children = nullptr;
        switch (g->type) {
        case GUMBO_NODE_ELEMENT:
        // A template element is kept like any element; only its children are marked as template
        // contents, at the push below.
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &e = g->v.element;
            n.kind = HtmlNode::Kind::Element;
            n.space = spaceOf(e.tag_namespace);
            n.name = elementName(e);
            n.attributes.reserve(e.attributes.length);
            for (unsigned int a = 0; a < e.attributes.length; ++a) {
                const auto *attr = static_cast<const GumboAttribute *>(e.attributes.data[a]);
                QString name = QString::fromUtf8(attr->name);
                // A foreign element's attribute in a namespace keeps its
                // prefix, as the DOM's qualified name does.
                if (attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK)
                    name.prepend(u"xlink:"_s);
                else if (attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XML)
                    name.prepend(u"xml:"_s);
                else if (attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XMLNS && name != u"xmlns")
                    name.prepend(u"xmlns:"_s);
                n.attributes.emplace_back(name, QString::fromUtf8(attr->value));
            }
            children = &e.children;
            break;
        }
        // Whitespace and CDATA nodes become text nodes like plain text.
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            n.kind = HtmlNode::Kind::Text;
            n.data = QString::fromUtf8(g->v.text.text);
            break;
        case GUMBO_NODE_COMMENT:
            n.kind = HtmlNode::Kind::Comment;
            n.data = QString::fromUtf8(g->v.text.text);
            break;
        case GUMBO_NODE_DOCUMENT:
            continue;
        }
        // Parents pop before their children, so the parent is already in m_nodes when a child is
        // linked.
        const int index = int(m_nodes.size());
        if (f.parent >= 0) {
            // The first child sets firstChild; each later one is linked from the previous
            // sibling's nextSibling.
            HtmlNode &parent = m_nodes[std::size_t(f.parent)];
            if (parent.firstChild < 0)
                parent.firstChild = index;
            else
                m_nodes[std::size_t(lastChild[std::size_t(f.parent)])].nextSibling = index;
            lastChild[std::size_t(f.parent)] = index;
        }
        if (n.kind == HtmlNode::Kind::Element) {
            // m_depth is the deepest element's depth, counting a top-level element as 1.
            m_depth = std::max(m_depth, f.depth);
            // Template contents stay out of m_elements, so baseHref and any other walk over
            // m_elements skips them.
            if (!n.inTemplate)
                m_elements.push_back(index);
            // The body is the first HTML body or frameset at depth 2, a child of the top element,
            // outside any template.
            if (m_body < 0 && !n.inTemplate && n.space == HtmlNode::Space::Html
                && (n.name == u"body" || n.name == u"frameset") && f.depth == 2)
                m_body = index;
        }
        m_nodes.push_back(std::move(n));
        // Appended with the node, so the two arrays keep the same indexes.
        lastChild.push_back(-1);
        if (children) {
            // True for a template's children and everything below them, however deep.
            const bool contents = f.inTemplate || g->type == GUMBO_NODE_TEMPLATE;
            for (unsigned int c = children->length; c > 0; --c)
                stack.push_back({static_cast<const GumboNode *>(children->data[c - 1]), index, f.depth + 1, contents});
        }
    }
    // Every string was copied into a QString above, so the tree holds nothing of Gumbo's output
    // after this.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    // Subtree ends, from the last node back: a node's subtree ends where its
    // last descendant's does.
    for (std::size_t i = m_nodes.size(); i > 0; --i) {
        HtmlNode &n = m_nodes[i - 1];
        if (n.end == 0)
            n.end = int(i);
        if (n.parent >= 0) {
            HtmlNode &parent = m_nodes[std::size_t(n.parent)];
            parent.end = std::max(parent.end, n.end);
        }
    }
}

// Keeps at most one reason, the first found: the doctype, then a vertical tab, then the tag scan.
void HtmlTree::findParserDoubt(const QByteArray &utf8, bool doctypeQuirks)
{
    // Chromium's parser and Gumbo agree on a page without a doctype (both
    // in quirks mode), not on every doctype that asks for another mode.
    if (doctypeQuirks) {
        m_parserDoubt = u"the page's doctype may put it in quirks mode, in which the browser builds some elements "
                        "otherwise (a table in a paragraph)"_s;
        return;
    }
    // 0x0B is the vertical tab.
    if (utf8.contains('\x0B')) {
        m_parserDoubt = u"the page holds a vertical tab (U+000B), which the browser's parser reads otherwise"_s;
        return;
    }
    // Elements the parser here handles by an older edition of the HTML
    // standard, and a form in a form, which the browser drops otherwise.
    static const QRegularExpression tags(u"<(/?)(form|isindex|menuitem|dialog)[\\s/>]"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    // The scan runs over the raw text, not the tree, so tags inside comments or scripts count as
    // well.
    const QString text = QString::fromUtf8(utf8);
    // Counts open form tags, minus closing ones with a floor at 0. Example: <form><form> reaches 2
    // and sets the doubt, while <form></form><form> stays at 1.
    int forms = 0;
    for (auto it = tags.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2).toLower();
        // Any isindex, menuitem or dialog tag, start or end, sets the doubt at once.
        if (name != u"form") {
            m_parserDoubt = u"the page has a <%1> element, which the parser here reads by an older edition of the "
                            "HTML standard than the browser's"_s.arg(name);
            return;
        }
        if (!m.captured(1).isEmpty()) {
            forms = std::max(0, forms - 1);
        } else if (++forms > 1) {
            m_parserDoubt = u"the page has a form in a form, which the browser's parser and the one here drop "
                            "otherwise"_s;
            return;
        }
    }
}

// The first HTML base with an href, outside template contents; a null QString when there is none.
QString HtmlTree::baseHref() const
{
    for (int i : m_elements) {
        const HtmlNode &n = node(i);
        if (n.isHtml(u"base") && n.hasAttribute(u"href"))
            return n.attribute(u"href");
    }
    return {};
}

// A text or comment node returns its own data. An element joins the text of every descendant in
// its range, whatever the depth, and skips comments. Text whose template state differs from the
// element's is left out, so a template outside any template contributes none of its contents.
QString HtmlTree::textContent(int index) const
{
    const HtmlNode &n = node(index);
    if (n.kind != HtmlNode::Kind::Element)
        return n.data;
    QString out;
    for (int i = index + 1; i < n.end; ++i) {
        const HtmlNode &d = node(i);
        if (d.kind == HtmlNode::Kind::Text && d.inTemplate == n.inTemplate)
            out += d.data;
    }
    return out;
}

// A positive limit returns an empty string once the output grows past it, checked before each node
// and at the end, so an oversized subtree gives nothing rather than a cut. A limit of 0 or less
// means no limit.
QString HtmlTree::outerHtml(int index, qsizetype limit) const
{
    QString out;
    // Open tags are written going down; each end tag when the walk leaves
    // the element's subtree.
    std::vector<int> open;
    const int end = node(index).end;
    // Pops every open element whose subtree ended at or before upTo, writing the end tags
    // innermost first.
    const auto close = [&](int upTo) {
        while (!open.empty() && node(open.back()).end <= upTo) {
            out += u"</"_s + node(open.back()).name + u'>';
            open.pop_back();
        }
    };
    for (int i = index; i < end; ++i) {
        // The elements that end before node i are closed before i is written.
        close(i);
        if (limit > 0 && out.size() > limit)
            return {};
        const HtmlNode &n = node(i);
        switch (n.kind) {
        case HtmlNode::Kind::Element:
            out += u'<' + n.name;
            // Every attribute is written as name="value", an empty one as name="".
            for (const auto &[name, value] : n.attributes) {
                out += u' ' + name + u"=\""_s;
                escapeInto(out, value, true);
                out += u'"';
            }
            out += u'>';
            // A void element gets no end tag and is never pushed on `open`.
            if (isVoid(n))
                i = n.end - 1; // a void element written with children has them dropped
            else
                open.push_back(i);
            break;
        case HtmlNode::Kind::Text:
            // The text of script, style and the other raw-text parents is written unescaped, so
            // script source comes out as it went in.
            if (n.parent >= 0 && holdsRawText(node(n.parent)))
                out += n.data;
            else
                escapeInto(out, n.data, false);
            break;
        case HtmlNode::Kind::Comment:
            // Comment data is written as it is, without escaping.
            out += u"<!--"_s + n.data + u"-->"_s;
            break;
        }
    }
    // end + 1 lies past every end in the subtree, so all elements still open are closed.
    close(end + 1);
    if (limit > 0 && out.size() > limit)
        return {};
    return out;
}

} // namespace harvexa
