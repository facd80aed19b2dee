#pragma once
// A read-only INI file that answers lookups the way the Windows private-profile
// reader does, so a template behaves the same here as where it was written:
//
//   IniFile ini(path);                       // reads and parses the file once
//   int n = ini.readInteger(u"Fields"_s, u"FieldCount"_s, 0);
//   QString label = ini.readString(u"Fields"_s, u"0"_s, u"--"_s);
//
// Section and key names match without regard to letter case; the first section
// of a name and the first occurrence of a key in it count. A value loses its
// leading and trailing blanks and then one pair of enclosing quotes (single or
// double), and is cut to IniValueMax characters; wasCut tells which were. A
// file that is missing or unreadable is an empty file: every lookup gives its
// default.
//
// Accepted encodings: UTF-16 with a byte-order mark (either byte order), UTF-8
// with or without one, and Windows-1252 for bytes that are not valid UTF-8.
// lines() tells how the reader sees each line, for a writer that changes a
// file in place (template/templatewriter.h).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace harvexa {

// The longest value a lookup returns; the Windows reader fills a buffer of 2048 characters.
inline constexpr int IniValueMax = 2047;

// How the bytes of an INI file hold its text.
enum class IniEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Cp1252 };

// One line of an INI text as the reader sees it; positions index the text.
struct IniLine
{
    enum class Kind {
        Other, // blank, comment, or anything the reader skips
        Section, // "[name]"
        Key, // "name=value", also where the reader ignores it (before the first section)
    };
    Kind kind = Kind::Other;
    qsizetype start = 0; // the line's first character
    qsizetype end = 0; // the end of its text, before the line break
    qsizetype next = 0; // the start of the next line
    QStringView name; // a section's or key's name, blanks trimmed, as written
    // A key's value, blanks trimmed and quotes kept: the characters a new value replaces.
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
};

class IniFile
{
public:
    // An empty file.
    IniFile() = default;
    // Reads fileName at once; nothing is read later.
    explicit IniFile(const QString &fileName);

    static IniFile fromBytes(const QByteArray &bytes);
    static IniFile fromText(const QString &text);

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Decimal with an optional sign, or hexadecimal after "$" or "0x"; anything
    // else, or a number outside the 32-bit range, gives defaultValue.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // An integer; any value but 0 is true. Words such as "true" give defaultValue.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    bool hasSection(const QString &section) const;
    bool contains(const QString &section, const QString &key) const;
    // The value was longer than IniValueMax and lookups give only its start.
    bool wasCut(const QString &section, const QString &key) const;

    // The bytes of an INI file as text, after the encoding rules above.
    static QString decode(const QByteArray &bytes);
    static IniEncoding encodingOf(const QByteArray &bytes);
    // text as bytes in encoding, with its byte-order mark; nothing when a
    // character has no place in Windows-1252.
    static std::optional<QByteArray> encode(const QString &text, IniEncoding encoding);
    // The text to write after "key=" for a lookup to give value: in double
    // quotes when its outer blanks or its enclosing quotes would be lost.
    static QString valueText(const QString &value);
    // Every line of text; a line ends at CR LF, CR or LF.
    static QList<IniLine> lines(QStringView text);
    // One integer value in the syntax readInteger accepts; nullopt for anything else.
    static std::optional<int> parseInteger(QStringView text);

private:
    struct Value
    {
        QString text;
        bool cut = false;
    };

    const Value *find(const QString &section, const QString &key) const;

    // Case-folded section name -> case-folded key name -> final value.
    QHash<QString, QHash<QString, Value>> m_sections;
};

} // namespace harvexa
