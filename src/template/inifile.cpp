/*
 * Turns the bytes of an INI file into text, picking UTF-16 by its byte-order mark, else UTF-8
 * (with or without a mark), else Windows-1252. It then splits the text into lines typed as
 * section, key or other, and fromText folds them into a map of case-folded section and key names.
 * Only the first section of a name and the first key in it are kept, each value cut to
 * IniValueMax. Lookups fold their names the same way and fall back to the caller's default. The
 * encode helpers go the other way for a writer, and each UTF-16 result starts with a mark that
 * decodeAs recognises again.
 */
#include "template/inifile.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>
#include <limits>

namespace harvexa {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it leaves
// undefined map to the C1 control of the same value, as Windows itself does.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// One character per byte: bytes below 0x80 and from 0xA0 up keep their value, and 0x80-0x9F index
// the table, so byte 0x85 takes entry 5.
QString decodeCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// With bigEndian the first byte of a pair is the high one; the bytes 0x41 0x00 give U+0041 in
// little-endian order.
QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    // A stray last byte of an odd-sized file is dropped.
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < units; ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        out[i] = QChar(bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
    }
    return text;
}

// CR and LF are not blanks here, because lines() has already split on them.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

QStringView trimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

// Only a matching pair is removed: "'a'" gives a, while "'a\"" and a lone quote stay as they are.
QStringView unquotedValue(QStringView raw)
{
    QStringView value = trimBlanks(raw);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value;
}

QString nameKey(QStringView name)
{
    return name.toString().toCaseFolded();
}

} // namespace

IniFile::IniFile(const QString &fileName)
{
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly))
        *this = fromBytes(file.readAll());
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    return fromText(decode(bytes));
}

// Unchanged text survives a lookup as written. Otherwise the outer pair of double quotes is what
// the reader strips: " a" is written as "\" a\"" and read back as " a".
QString IniFile::valueText(const QString &value)
{
    if (unquotedValue(value) == QStringView(value))
        return value;
    return u'"' + value + u'"';
}

// An empty text gives no lines, and a final line break adds no empty line after it.
QList<IniLine> IniFile::lines(QStringView text)
{
    QList<IniLine> out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        IniLine line;
        line.start = pos;
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        line.end = end;
        pos = end;
        // CR then LF is one break, but "\n\r" counts as two.
        if (pos < text.size() && text[pos] == u'\r')
            ++pos;
        if (pos < text.size() && text[pos] == u'\n')
            ++pos;
        line.next = pos;

        const QStringView raw = text.sliced(line.start, line.end - line.start);
        const QStringView trimmed = trimBlanks(raw);
        if (trimmed.startsWith(u'[')) {
            // The last ']' closes the name, so "[a]b]" names "a]b". A '[' line with no ']' stays
            // Other even if it holds '='.
            const qsizetype close = trimmed.lastIndexOf(u']');
            if (close >= 0) {
                line.kind = IniLine::Kind::Section;
                line.name = trimBlanks(trimmed.sliced(1, close - 1));
            }
        } else if (const qsizetype equals = trimmed.indexOf(u'='); equals >= 0) {
            line.kind = IniLine::Kind::Key;
            line.name = trimBlanks(trimmed.first(equals));
            const QStringView value = trimBlanks(trimmed.sliced(equals + 1));
            // The offset of the trimmed value inside raw, added to the line's start, gives a
            // position in the whole text.
            line.valueStart = line.start + (value.data() - raw.data());
            line.valueEnd = line.valueStart + value.size();
        }
        out.append(line);
    }
    return out;
}

IniFile IniFile::fromText(const QString &text)
{
    IniFile ini;
    QHash<QString, Value> *section = nullptr; // null before the first header and in repeated sections
    const QStringView all(text);
    for (const IniLine &line : lines(all)) {
        if (line.kind == IniLine::Kind::Section) {
            const QString name = nameKey(line.name);
            // The Windows reader only ever looks in the first section of a name.
            section = ini.m_sections.contains(name) ? nullptr : &ini.m_sections[name];
            continue;
        }
        if (!section || line.kind != IniLine::Kind::Key)
            continue;
        const QString key = nameKey(line.name);
        // Only the first occurrence of a key counts; later ones are ignored.
        if (!section->contains(key)) {
            const QStringView value = unquotedValue(all.sliced(line.valueStart, line.valueEnd - line.valueStart));
            // The cut flag is judged after quotes are removed, so a value of exactly IniValueMax
            // characters inside quotes is not cut.
            section->insert(key, {value.left(IniValueMax).toString(), value.size() > IniValueMax});
        }
    }
    return ini;
}

namespace {

// The UTF-16 marks are tested before the UTF-8 mark. Text with a UTF-8 mark keeps its decoding
// errors, while text without a mark that fails as UTF-8 is read again as Windows-1252 from the
// start.
QString decodeAs(const QByteArray &bytes, IniEncoding *encoding)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE")) {
        *encoding = IniEncoding::Utf16LE;
        return decodeUtf16(view.sliced(2), false);
    }
    if (view.startsWith("\xFE\xFF")) {
        *encoding = IniEncoding::Utf16BE;
        return decodeUtf16(view.sliced(2), true);
    }
    const bool utf8Bom = view.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = utf8Bom ? view.sliced(3) : view;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    *encoding = utf8Bom ? IniEncoding::Utf8Bom : IniEncoding::Utf8;
    if (!utf8.hasError() || utf8Bom)
        return text;
    *encoding = IniEncoding::Cp1252;
    return decodeCp1252(body);
}

std::optional<QByteArray> encodeCp1252(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int byte = -1;
        // A code point below 0x100 maps to itself unless it lies in 0x80-0x9F, where only the
        // table entries equal to their own byte do. Any other character is searched for in the
        // table, and one that is not found makes the whole text fail.
        if (u < 0x100 && (u < 0x80 || u >= 0xA0 || Cp1252High[u - 0x80] == u)) {
            byte = u;
        } else {
            const auto *hit = std::find(std::begin(Cp1252High), std::end(Cp1252High), u);
            if (hit != std::end(Cp1252High))
                byte = 0x80 + int(hit - std::begin(Cp1252High));
        }
        if (byte < 0)
            return std::nullopt;
        *out++ = char(byte);
    }
    return bytes;
}

QByteArray encodeUtf16(const QString &text, bool bigEndian)
{
    QByteArray bytes;
    // Room for the mark plus one pair per UTF-16 unit.
    bytes.reserve(2 * (text.size() + 1));
    const auto put = [&](char16_t u) {
        const char high = char(u >> 8);
        const char low = char(u & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    };
    put(0xFEFF);
    for (QChar c : text)
        put(c.unicode());
    return bytes;
}

} // namespace

QString IniFile::decode(const QByteArray &bytes)
{
    IniEncoding encoding;
    return decodeAs(bytes, &encoding);
}

IniEncoding IniFile::encodingOf(const QByteArray &bytes)
{
    IniEncoding encoding;
    decodeAs(bytes, &encoding);
    return encoding;
}

std::optional<QByteArray> IniFile::encode(const QString &text, IniEncoding encoding)
{
    switch (encoding) {
    case IniEncoding::Utf8:
        return text.toUtf8();
    case IniEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case IniEncoding::Utf16LE:
        return encodeUtf16(text, false);
    case IniEncoding::Utf16BE:
        return encodeUtf16(text, true);
    case IniEncoding::Cp1252:
        return encodeCp1252(text);
    }
    // Reached only for a value outside the enum's cases.
    return std::nullopt;
}

// The sign comes before the prefix, so "-$10" gives -16 while "$-10" fails. Blanks are not
// trimmed, and a sign or prefix alone fails. "0x1F" gives 31.
std::optional<int> IniFile::parseInteger(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.sliced(1);
    } else if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    }
    if (text.isEmpty())
        return std::nullopt;

    // One past INT_MAX so that INT_MIN itself can be written.
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode() | 0x20; // lower-cases ASCII letters, keeps digits
        // Any character that is not a hexadecimal digit keeps digit at 16, which no base accepts.
        int digit = 16;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // "2147483648" passes the loop at the limit and fails here, while "-2147483648" fits after
    // negation.
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

// Both names are folded the way fromText stored them.
const IniFile::Value *IniFile::find(const QString &section, const QString &key) const
{
    const auto s = m_sections.constFind(section.toCaseFolded());
    if (s == m_sections.cend())
        return nullptr;
    const auto k = s->constFind(key.toCaseFolded());
    return k == s->cend() ? nullptr : &*k;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Value *value = find(section, key);
    return value ? value->text : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const Value *value = find(section, key);
    if (!value)
        return defaultValue;
    return parseInteger(value->text).value_or(defaultValue);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // The default goes in as 1 or 0, so a value that is not a number gives it back unchanged.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::hasSection(const QString &section) const
{
    return m_sections.contains(section.toCaseFolded());
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return find(section, key) != nullptr;
}

bool IniFile::wasCut(const QString &section, const QString &key) const
{
    const Value *value = find(section, key);
    return value && value->cut;
}

} // namespace harvexa
