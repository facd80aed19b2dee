#include "template/inifile.h"

#include <QFile>
#include <QStringDecoder>

#include <limits>

namespace harvexa {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it leaves
// undefined map to the C1 control of the same value, as Windows itself does.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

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

QStringView unquotedValue(QStringView raw)
{
    QStringView value = trimBlanks(raw);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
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

IniFile IniFile::fromText(const QString &text)
{
    IniFile ini;
    QHash<QString, Value> *section = nullptr;   // null before the first header and in repeated sections

    const QStringView all(text);
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype end = pos;
        while (end < all.size() && all[end] != u'\r' && all[end] != u'\n')
            ++end;
        const QStringView line = trimBlanks(all.sliced(pos, end - pos));
        pos = end;
        if (pos < all.size() && all[pos] == u'\r')
            ++pos;
        if (pos < all.size() && all[pos] == u'\n')
            ++pos;

        if (line.startsWith(u'[')) {
            const qsizetype close = line.lastIndexOf(u']');
            if (close < 0)
                continue;
            const QString name = nameKey(trimBlanks(line.sliced(1, close - 1)));
            // The Windows reader only ever looks in the first section of a name.
            section = ini.m_sections.contains(name) ? nullptr : &ini.m_sections[name];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!section || equals < 0)
            continue;
        const QString key = nameKey(trimBlanks(line.first(equals)));
        if (!section->contains(key)) {
            const QStringView value = unquotedValue(line.sliced(equals + 1));
            section->insert(key, {value.left(IniValueMax).toString(), value.size() > IniValueMax});
        }
    }
    return ini;
}

QString IniFile::decode(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE"))
        return decodeUtf16(view.sliced(2), false);
    if (view.startsWith("\xFE\xFF"))
        return decodeUtf16(view.sliced(2), true);
    const bool utf8Bom = view.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = utf8Bom ? view.sliced(3) : view;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError() || utf8Bom)
        return text;
    return decodeCp1252(body);
}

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
        const char16_t u = c.unicode() | 0x20;   // lower-cases ASCII letters, keeps digits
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
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

const IniFile::Value *IniFile::find(const QString &section, const QString &key) const
{
    const auto s = m_sections.constFind(section.toCaseFolded());
    if (s == m_sections.cend())
        return nullptr;
    const auto k = s->constFind(key.toCaseFolded());
    return k == s->cend() ? nullptr : &*k;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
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
