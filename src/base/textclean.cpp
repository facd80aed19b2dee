#include "base/textclean.h"

#include "base/regex.h"

#include <algorithm>

namespace harvexa {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Regex::Options RecogniserOptions = Regex::CaseInsensitive | Regex::SingleLine;

// The whole first match, or the text itself when the pattern finds nothing.
QString FirstMatchOr(const Regex &re, const QString &text, bool *found)
{
    RegexMatch m;
    const bool hit = re.match(text, 0, m);
    if (found)
        *found = hit;
    return hit ? m.captured(0) : text;
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QString ExtractPhone(const QString &text)
{
    return ExtractPhone(text, nullptr);
}

QString ExtractEmail(const QString &text)
{
    return ExtractEmail(text, nullptr);
}

QString ExtractWebAddress(const QString &text)
{
    return ExtractWebAddress(text, nullptr);
}

QString ExtractPhone(const QString &text, bool *found)
{
    // A slash between digits separates the area code in German numbers
    // ("030/1234567-0"); anywhere else it ends the number ("... / Fax"). The
    // run never ends on such a slash, even where the 20 characters cut it, so
    // the number found is found again in itself.
    static const Regex re(QStringLiteral("(?:[() 0-9.\\-+]|(?<=[0-9]|[0-9] )/(?= ?[0-9])){8,20}(?<!/|/ )"),
                          RecogniserOptions);
    return FirstMatchOr(re, text, found);
}

QString ExtractEmail(const QString &text, bool *found)
{
    // A letter of a word: any script's letters, marks and digits, except the
    // scripts written without blanks between words, where an address follows
    // the text before it directly ("邮箱info@example.cn"). The address takes
    // such letters whole (a cut "müller@" would be another address, "ller@"),
    // and is refused where its end would cut a word ("example.compan|y").
    static const QString Script = QStringLiteral("(?![\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Hangul}\\p{Bopomofo}"
                                                 "\\p{Thai}\\p{Lao}\\p{Khmer}\\p{Myanmar}])");
    static const QString Word = u"(?:"_s + Script + u"[\\p{L}\\p{M}\\p{Nd}])"_s;
    static const QString Letter = u"(?:"_s + Script + u"[\\p{L}\\p{M}])"_s;
    static const Regex re(u"(?:[._%+-]|"_s + Word + u")+@(?:(?:-|"_s + Word + u")+\\.)+"_s + Letter + u"{2,6}(?!"_s
                              + Word + u")"_s,
                          RecogniserOptions);
    return FirstMatchOr(re, text, found);
}

QString ExtractWebAddress(const QString &text, bool *found)
{
    static const Regex re(QStringLiteral("(%3Dhttp%3A%2F%2F|http://|http://www|www)"
                                         "([-A-Z0-9+@#/%=~_|$!:,.]*[A-Z0-9+@#/%=~_|$])"),
                          RecogniserOptions);
    const QString decoded = DecodeURL(FirstMatchOr(re, text, found));
    // Pages often hand the address on as an encoded "=http://..." parameter;
    // the scheme is where the address really starts.
    const qsizetype scheme = decoded.indexOf(QLatin1String("http:"));
    return scheme > 0 ? decoded.mid(scheme) : decoded;
}

QString DecodeURL(const QString &text)
{
    // Most addresses hold nothing to decode; they keep their shared buffer.
    if (!text.contains(u'%') && !text.contains(u'+'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'+') {
            out.append(u' ');
            continue;
        }
        const int high = c == u'%' && i + 2 < text.size() ? HexValue(text.at(i + 1)) : -1;
        const int low = high >= 0 ? HexValue(text.at(i + 2)) : -1;
        if (low >= 0) {
            // One byte, one character: "%C3%A9" stays two characters.
            out.append(QChar(char16_t(high * 16 + low)));
            i += 2;
        } else {
            // A bare "%" ("100% sure") is ordinary text, not a broken escape.
            out.append(c);
        }
    }
    return out;
}

QString CapitalizeWords(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        if (u >= u'a' && u <= u'z' && (i == 0 || out.at(i - 1) == u' '))
            out[i] = QChar(char16_t(u - u'a' + u'A'));
    }
    return out;
}

QString AsciiLower(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return out;
}

QString StripTags(const QString &text)
{
    static const Regex re(QStringLiteral("<(style|script)[^<>]*>.*?</\\1>"
                                         "|</?[a-z][a-z0-9]*[^<>]*>"
                                         "|<!--.*?-->"),
                          Regex::CaseInsensitive | Regex::SingleLine);
    return re.replaceAll(text, QString());
}

QString DecodeEntities(const QString &text)
{
    static const struct
    {
        QLatin1String name;
        QChar replacement;
    } named[] = {
        {QLatin1String("amp;"), u'&'},  {QLatin1String("lt;"), u'<'},   {QLatin1String("gt;"), u'>'},
        {QLatin1String("nbsp;"), u' '}, {QLatin1String("quot;"), u'"'},
    };

    // Every sub-text of every row comes through here, and few hold a reference:
    // copying them character by character was an eighth of a capture's time.
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const QStringView rest = QStringView(text).mid(i + 1);
        if (rest.startsWith(u'#')) {
            // Everything up to ";" belongs to the reference; the value is made of
            // the leading digits only. Without ";" the reference takes the rest.
            qsizetype j = i + 2;
            int base = 10;
            if (j < n && (text.at(j) == u'x' || text.at(j) == u'X' || text.at(j) == u'$')) {
                base = 16;
                ++j;
            }
            quint32 value = 0;
            for (; j < n; ++j) {
                const int digit = HexValue(text.at(j));
                if (digit < 0 || digit >= base)
                    break;
                value = (value * base + digit) % 65536;
            }
            // A lone surrogate is kept as the code unit it names.
            out.append(QChar(char16_t(value)));
            const qsizetype semicolon = text.indexOf(u';', j);
            if (semicolon < 0)
                break;
            i = semicolon + 1;
            continue;
        }
        bool replaced = false;
        for (const auto &entity : named) {
            if (rest.startsWith(entity.name)) {
                out.append(entity.replacement);
                i += 1 + entity.name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out.append(c);
            ++i;
        }
    }
    return out;
}

QString ReplaceControlChars(const QString &text)
{
    // Writing through a non-const QChar& copies the text even when nothing changes.
    const auto isControl = [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\t'; };
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString out = text;
    for (QChar &c : out) {
        if (c == u'\r')
            c = QChar(0x00F4);
        else if (c == u'\n')
            c = u' ';
        else if (c == u'\t')
            c = QChar(0x0178);
    }
    return out;
}

} // namespace harvexa
