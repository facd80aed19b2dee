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

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

namespace harvexa {

// The longest value a lookup returns; the Windows reader fills a buffer of 2048 characters.
inline constexpr int IniValueMax = 2047;

class IniFile
{
public:
    // An empty file.
    IniFile() = default;
    // Reads fileName at once; nothing is read later.
    explicit IniFile(const QString &fileName);

    static IniFile fromBytes(const QByteArray &bytes);
    static IniFile fromText(const QString &text);

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = {}) const;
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
