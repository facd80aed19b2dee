/*
 * Checks IniFile, the reader of template files, against tables of cases. Each case builds an
 * IniFile from text with fromText, from a fixture path or from nothing, then reads one value back
 * and compares it with what the table expects. The string cases pin down the following rules:
 * matching of sections and keys ignores letter case, the first occurrence of a section or key
 * wins, blanks are trimmed, one pair of surrounding quotes is removed and values are cut at 2047
 * characters. The integer table also drives the boolean checks, and the encoding cases feed raw
 * bytes to decode and read fixtures saved in four encodings.
 */
#include "template/inifile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <limits>
#include <optional>

using namespace harvexa;
using namespace Qt::StringLiterals;

namespace {

// Joins the compile-time HARVEXA_FIXTURES folder, "/templates/" and the name. The file need not
// exist, which MissingFileGivesDefaults relies on.
QString fixture(const char *name)
{
    return QStringLiteral(HARVEXA_FIXTURES "/templates/") + QLatin1String(name);
}

} // namespace

TEST(IniFile, ReadsStringsLikeTheWindowsReader)
{
    // 3000 characters is well past the cut, so "cut at 2047" can compare the read value against
    // its first 2047.
    const QString longValue(3000, u'x');
    struct Case
    {
        const char *name;
        QString text;
        const char *section;
        const char *key;
        QString expected; // the default is "<none>"
    };
    const Case cases[] = {
        {"plain", u"[Fields]\n0=TDname\n"_s, "Fields", "0", u"TDname"_s},
        {"section case", u"[fIeLdS]\n0=a\n"_s, "Fields", "0", u"a"_s},
        {"key case", u"[NextPage]\npattern=Next\n"_s, "NEXTPAGE", "PATTERN", u"Next"_s},
        {"non-ASCII case", u"[Ñame]\nKÉY=v\n"_s, "ñame", "kéy", u"v"_s},
        {"first key wins", u"[F]\nk=first\nK=second\n"_s, "F", "k", u"first"_s},
        {"first section wins", u"[F]\na=1\n[G]\n[f]\na=2\nb=3\n"_s, "F", "b", u"<none>"_s},
        {"first section value", u"[F]\na=1\n[f]\na=2\n"_s, "F", "a", u"1"_s},
        {"blanks trimmed", u"[F]\n \t k \t=  a b \t \n"_s, "F", "k", u"a b"_s},
        {"header blanks", u"  [ F ]  \nk=v\n"_s, "F", "k", u"v"_s},
        {"double quotes", u"[F]\nk= \" a \" \n"_s, "F", "k", u" a "_s},
        {"single quotes", u"[F]\nk='a'\n"_s, "F", "k", u"a"_s},
        {"one pair only", u"[F]\nk=\"\"a\"\"\n"_s, "F", "k", u"\"a\""_s},
        {"unmatched quotes", u"[F]\nk='a\"\n"_s, "F", "k", u"'a\""_s},
        {"lone quote", u"[F]\nk=\"\n"_s, "F", "k", u"\""_s},
        {"empty value", u"[F]\nk=\n"_s, "F", "k", QString()},
        {"equals in value", u"[F]\nk=a=b\n"_s, "F", "k", u"a=b"_s},
        {"cut at 2047", u"[F]\nk="_s + longValue + u"\n"_s, "F", "k", longValue.left(2047)},
        {"CR line ends", u"[F]\rk=v\r"_s, "F", "k", u"v"_s},
        {"CR LF line ends", u"[F]\r\nk=v\r\n"_s, "F", "k", u"v"_s},
        {"missing key", u"[F]\nk=v\n"_s, "F", "j", u"<none>"_s},
        {"missing section", u"[F]\nk=v\n"_s, "G", "k", u"<none>"_s},
        {"key before any section", u"k=v\n[F]\n"_s, "F", "k", u"<none>"_s},
        {"line without equals", u"[F]\nk\n"_s, "F", "k", u"<none>"_s},
        {"other section", u"[F]\n[G]\nk=v\n"_s, "F", "k", u"<none>"_s},
    };
    for (const Case &c : cases) {
        const IniFile ini = IniFile::fromText(c.text);
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), u"<none>"_s), c.expected)
            << c.name;
    }
}

// A value counts as an integer in decimal, 0x hexadecimal or $ hexadecimal, with an optional sign
// and surrounding blanks, and only while it fits in an int.
TEST(IniFile, ReadsIntegersAndBooleans)
{
    struct Case
    {
        QString value;
        std::optional<int> integer; // nullopt: not an integer
    };
    // "$80000000" is refused although its bits fit 32 bits, so hexadecimal values are
    // range-checked as numbers, not reinterpreted as negative. "-$10" shows that the sign comes
    // before the $.
    const Case cases[] = {
        {u"3"_s, 3},
        {u"-3"_s, -3},
        {u"+12"_s, 12},
        {u"0"_s, 0},
        {u"007"_s, 7},
        {u"0x10"_s, 16},
        {u"0X1f"_s, 31},
        {u"$10"_s, 16},
        {u"$Ff"_s, 255},
        {u"-$10"_s, -16},
        {u" 42 "_s, 42},
        {u"2147483647"_s, 2147483647},
        {u"-2147483648"_s, std::numeric_limits<int>::min()},
        {u"2147483648"_s, std::nullopt},
        {u"$80000000"_s, std::nullopt},
        {u"true"_s, std::nullopt},
        {u"1.5"_s, std::nullopt},
        {u"12abc"_s, std::nullopt},
        {u"0x"_s, std::nullopt},
        {u"$"_s, std::nullopt},
        {u"-"_s, std::nullopt},
        {u"1 2"_s, std::nullopt},
        {u"$1G"_s, std::nullopt},
        {u"١"_s, std::nullopt}, // a non-ASCII digit
        {QString(), std::nullopt},
    };
    // Each value becomes the only key of [S]. readBool follows the same table: an integer other
    // than 0 is true, 0 is false, and a non-integer such as "true" or "1.5" gives whatever default
    // is passed. That is why readBool is checked once with false and once with true as its
    // default.
    for (const Case &c : cases) {
        const IniFile ini = IniFile::fromText(u"[S]\nk="_s + c.value + u"\n"_s);
        EXPECT_EQ(ini.readInteger(u"S"_s, u"k"_s, -99), c.integer.value_or(-99)) << c.value.toStdString();
        EXPECT_EQ(ini.readBool(u"S"_s, u"k"_s, false), c.integer.value_or(0) != 0) << c.value.toStdString();
        EXPECT_EQ(ini.readBool(u"S"_s, u"k"_s, true), c.integer.value_or(1) != 0) << c.value.toStdString();
    }
    // A default-constructed IniFile holds no sections, so every read returns the default it is
    // given.
    const IniFile empty;
    EXPECT_EQ(empty.readInteger(u"S"_s, u"k"_s, 5), 5);
    EXPECT_TRUE(empty.readBool(u"S"_s, u"k"_s, true));
}

TEST(IniFile, DecodesEveryEncoding)
{
    // The four fixtures, named for their encodings, must decode to the same field count and the
    // same non-ASCII values.
    const char *files[] = {"utf16le.qxt", "utf16be.qxt", "utf8.qxt", "cp1252.qxt"};
    for (const char *file : files) {
        ASSERT_TRUE(QFile::exists(fixture(file))) << file;
        const IniFile ini(fixture(file));
        EXPECT_EQ(ini.readInteger(u"Fields"_s, u"FieldCount"_s, 0), 2) << file;
        EXPECT_EQ(ini.readString(u"Fields"_s, u"0"_s), u"Téléphone"_s) << file;
        EXPECT_EQ(ini.readString(u"Fields"_s, u"1"_s), u"Prix €"_s) << file;
        EXPECT_EQ(ini.readString(u"Author"_s, u"Name"_s), u"Zoë"_s) << file;
    }

    struct Case
    {
        QByteArray bytes;
        QString text;
    };
    // Each row feeds raw bytes to decode directly. A leading byte-order mark selects UTF-8 or a
    // UTF-16 byte order and is not part of the text. Bytes that are not valid UTF-8 fall back to
    // Windows-1252, and no bytes decode to a null QString.
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF"
                    "a\xC3\xA9"),
         u"aé"_s},
        {QByteArray("\xE2\x82\xAC"), u"€"_s},
        // Not UTF-8, so Windows-1252; its undefined 0x81 stays U+0081.
        {QByteArray("\x80\x81\x9F\xA0\xFF"), u"€\u0081Ÿ\u00A0ÿ"_s},
        {QByteArray("\xFF\xFE"
                    "a\0",
                    4),
         u"a"_s},
        {QByteArray("\xFE\xFF\0a\x20\xAC", 6), u"a€"_s},
        {QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         u"a"_s}, // odd last byte dropped
        {QByteArray(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IniFile::decode(c.bytes), c.text) << c.bytes.toHex().constData();
}

// A path that does not exist gives an IniFile that behaves as empty, so every read falls back to
// its default and no error is raised.
TEST(IniFile, MissingFileGivesDefaults)
{
    const IniFile ini(fixture("no-such-template.qxt"));
    EXPECT_EQ(ini.readString(u"Author"_s, u"Name"_s, u"Unknown Author"_s), u"Unknown Author"_s);
    EXPECT_EQ(ini.readInteger(u"Fields"_s, u"FieldCount"_s, 0), 0);
}

// hasSection, contains and wasCut follow the same first-section and first-key rules as readString.
TEST(IniFile, TellsWhichSectionsKeysAndCutValuesItHolds)
{
    // Exactly IniValueMax characters, so "at the limit" is not cut and one more character is.
    const QString atLimit(IniValueMax, u'x');
    struct Case
    {
        const char *name;
        QString text;
        bool hasSection;
        bool contains;
        bool cut;
    };
    // "empty value" shows that contains is true for a key whose value is empty, and that [f] and K
    // match F and k. "key in a repeated section" gives hasSection true but contains false, because
    // the key sits only in the second [F]. "only the first key counts" shows that wasCut reports
    // on the first occurrence and ignores a later overlong one.
    const Case cases[] = {
        {"empty section", u"[F]\n"_s, true, false, false},
        {"empty value", u"[f]\nK=\n"_s, true, true, false},
        {"no such section", u"[G]\nk=v\n"_s, false, false, false},
        {"key in a repeated section", u"[F]\n[G]\n[F]\nk=v\n"_s, true, false, false},
        {"at the limit", u"[F]\nk="_s + atLimit + u"\n"_s, true, true, false},
        {"one past the limit", u"[F]\nk="_s + atLimit + u"y\n"_s, true, true, true},
        // Blanks and quotes go before the value is measured.
        {"quoted at the limit", u"[F]\nk= \""_s + atLimit + u"\" \n"_s, true, true, false},
        {"only the first key counts", u"[F]\nk=v\nk="_s + atLimit + u"y\n"_s, true, true, false},
    };
    for (const Case &c : cases) {
        const IniFile ini = IniFile::fromText(c.text);
        EXPECT_EQ(ini.hasSection(u"F"_s), c.hasSection) << c.name;
        EXPECT_EQ(ini.contains(u"F"_s, u"k"_s), c.contains) << c.name;
        EXPECT_EQ(ini.wasCut(u"F"_s, u"k"_s), c.cut) << c.name;
    }
}
