// The INI reader on arbitrary file bytes, then the template loader on the same
// bytes written to a file.

#include "fuzzinput.h"

#include "template/inifile.h"
#include "template/templateloader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace harvexa;
using namespace harvexa::fuzz;

namespace {

// Created once in LLVMFuzzerInitialize. Every input overwrites the same file inside it.
std::unique_ptr<QTemporaryDir> workDir;

// The letter-case check below is applied only to names made wholly of ASCII.
bool isAscii(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// A lookup of (section, key) must agree with itself across the typed readers.
void checkLookup(const IniFile &ini, const QString &section, const QString &key)
{
    const QString a = ini.readString(section, key, QStringLiteral("\x01"));
    const QString b = ini.readString(section, key, QStringLiteral("\x02"));
    // Reading with two different defaults tells a missing key from a present one. A missing key
    // returns each default, so a and b differ; a present key returns its value both times.
    const bool present = a == b;
    // The length limit is checked only when a value was actually read.
    check(a.size() <= IniValueMax || !present, "a value is longer than IniValueMax", a);

    const int integer = ini.readInteger(section, key, -7);
    // An absent key, or a value parseInteger rejects, must give the default -7.
    const int expected = present ? IniFile::parseInteger(a).value_or(-7) : -7;
    check(integer == expected, "readInteger disagrees with parseInteger", a);
    // Defaulting readInteger to 1 mirrors readBool's default of true.
    check(ini.readBool(section, key, true) == (ini.readInteger(section, key, 1) != 0),
          "readBool disagrees with readInteger", a);

    if (isAscii(section) && isAscii(key)) {
        check(ini.readString(section.toUpper(), key.toLower(), QStringLiteral("\x01")) == a,
              "names do not match regardless of letter case", section + u'/' + key);
    }
}

// The section and key names the text itself uses (its first lines only).
void checkNamesInText(const IniFile &ini, const QString &text)
{
    QString section;
    int lines = 0;
    // Only the first 64 lines are scanned. trimmed removes the CR left by CRLF line ends.
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (++lines > 64)
            break;
        line = line.trimmed();
        if (line.startsWith(u'[') && line.contains(u']')) {
            // The name runs from after '[' to the last ']' on the line. For example, "[Fields]"
            // gives "Fields".
            section = line.mid(1, line.lastIndexOf(u']') - 1).trimmed().toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Keys before any section header are looked up under an empty section. A line starting
        // with '=' names no key.
        if (equals > 0)
            checkLookup(ini, section, line.first(equals).trimmed().toString());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    workDir = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const IniFile ini = IniFile::fromBytes(bytes);
    const QString text = IniFile::decode(bytes);
    checkNamesInText(ini, text);
    // These names are probed whether or not the text uses them, so absent keys are exercised too.
    for (const char16_t *section : {u"Fields", u"Formulas", u"Multiple", u"NextPage"}) {
        for (const char16_t *key : {u"FieldCount", u"0", u"1", u"Pattern", u"Delay"})
            checkLookup(ini, QString::fromUtf16(section), QString::fromUtf16(key));
    }

    const QString path = workDir->filePath(QStringLiteral("fuzz.qxt"));
    {
        QFile file(path);
        // An input that cannot be written to the file is skipped.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    // By now the inner block has closed the file, so the written bytes are on disk.
    const LoadedTemplate loaded = LoadTemplate(path);
    const TemplateState &state = loaded.state;
    check(state.FieldCount >= 0 && state.Fields.size() == state.FieldCount,
          "the loaded fields do not match the field count", text);
    // A count that no template may have leaves every key at its default.
    const bool countRefused = std::any_of(loaded.diagnostics.cbegin(), loaded.diagnostics.cend(), [](const auto &d) {
        return d.code == u"field-count-negative" || d.code == u"field-count-too-large" || d.code == u"file-too-large";
    });
    // A refused count must leave a default state. Otherwise, the loader must agree with the
    // reader's FieldCount, which defaults to 0.
    if (countRefused)
        check(state == TemplateState(), "a refused template kept what it read", text);
    else
        check(state.FieldCount == ini.readInteger(QStringLiteral("Fields"), QStringLiteral("FieldCount"), 0),
              "the loader and the reader disagree on the field count", text);
    check(state.FileName.isEmpty(), "the loader wrote the file name", text);
    // An empty Author passes trivially.
    check(loaded.AuthorLine.endsWith(loaded.Author), "the author line lacks the author", text);
    return 0;
}
