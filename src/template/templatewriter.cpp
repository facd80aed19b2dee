/*
 * Writes a template's content back into QXT text by changing only the keys whose values differ
 * from what the existing text reads, so every other line, its comments, order and line ends, is
 * kept. IniDocument holds the text as editable lines; writeContent compares the wanted values
 * against an IniFile read of that same text and calls set or remove. UpdatedTemplateText first
 * checks the content with TemplateWriteProblem, TemplateFileBytes then chooses the byte encoding,
 * and SaveTemplate reads the file it overwrites, or the basedOn file, as the base before writing.
 */
#include "template/templatewriter.h"

#include "base/filereplace.h"
#include "template/inifile.h"
#include "template/templatekeys.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace harvexa {

namespace {

namespace Keys = TemplateKeys;

// An INI text as lines that can be changed one by one, every other line kept
// as it was. Lookups follow the reader: the first section of a name, the
// first occurrence of a key in it.
class IniDocument
{
public:
    // Each IniLine gives offsets into text; the line is split into its own text and its
    // terminator, and value offsets are made relative to the line's start so a later in-place edit
    // touches that line alone.
    explicit IniDocument(const QString &text)
    {
        for (const IniLine &l : IniFile::lines(text)) {
            Line line;
            line.text = text.mid(l.start, l.end - l.start);
            line.lineEnd = text.mid(l.end, l.next - l.end);
            line.kind = l.kind;
            // Section and key names are case-folded here and in header and find, so "Fields" and
            // "FIELDS" are the same section.
            line.name = l.name.toString().toCaseFolded();
            line.valueStart = l.valueStart - l.start;
            line.valueEnd = l.valueEnd - l.start;
            // The first line end met, such as "\r\n", is reused for every line added, keeping one
            // style per file.
            if (m_newline.isEmpty())
                m_newline = line.lineEnd;
            m_lines.append(line);
        }
        // An empty text, or one line without a terminator, falls back to "\n".
        if (m_newline.isEmpty())
            m_newline = QStringLiteral("\n");
    }

    bool hasSection(const QString &section) const { return header(section) >= 0; }

    // Gives key the written value: in place, at the end of its section, or in
    // a new section at the end of the text.
    void set(const QString &section, const QString &key, const QString &written)
    {
        const qsizetype head = header(section);
        if (head < 0) {
            // A last line without a terminator gets one first, or the new header would be glued
            // onto it.
            if (!m_lines.isEmpty() && m_lines.back().lineEnd.isEmpty())
                m_lines.back().lineEnd = m_newline;
            m_lines.append(newLine(IniLine::Kind::Section, section, QLatin1Char('[') + section + QLatin1Char(']')));
            m_lines.append(keyLine(key, written));
            return;
        }
        // Only the value's span is replaced: for line "0=abc" with valueStart 2 and valueEnd 5,
        // writing "xy" gives "0=xy" and valueEnd 4; text around the value stays.
        if (const qsizetype at = find(head, key); at >= 0) {
            Line &line = m_lines[at];
            line.text.replace(line.valueStart, line.valueEnd - line.valueStart, written);
            line.valueEnd = line.valueStart + written.size();
            return;
        }
        // A new key follows the section's last key line, not trailing blank or comment lines; with
        // no key yet it follows the header.
        qsizetype after = head;
        for (qsizetype i = head + 1; i < sectionEnd(head); ++i) {
            if (m_lines[i].kind == IniLine::Kind::Key)
                after = i;
        }
        // That line may be the file's last and lack a terminator.
        if (m_lines[after].lineEnd.isEmpty())
            m_lines[after].lineEnd = m_newline;
        m_lines.insert(after + 1, keyLine(key, written));
    }

    // Only the first occurrence goes; a missing section or key changes nothing.
    void remove(const QString &section, const QString &key)
    {
        const qsizetype head = header(section);
        if (head < 0)
            return;
        if (const qsizetype at = find(head, key); at >= 0)
            m_lines.removeAt(at);
    }

    // The text is rebuilt from the kept slices and their own terminators, so untouched lines come
    // out as they were read.
    QString text() const
    {
        QString out;
        for (const Line &line : m_lines)
            out += line.text + line.lineEnd;
        return out;
    }

private:
    struct Line
    {
        QString text;
        QString lineEnd;
        IniLine::Kind kind = IniLine::Kind::Other;
        QString name; // case-folded
        qsizetype valueStart = 0;
        qsizetype valueEnd = 0;
    };

    Line newLine(IniLine::Kind kind, const QString &name, const QString &text) const
    {
        Line line;
        line.text = text;
        line.lineEnd = m_newline;
        line.kind = kind;
        line.name = name.toCaseFolded();
        return line;
    }

    // For key "3" and written "x": text "3=x", valueStart 2, valueEnd 3.
    Line keyLine(const QString &key, const QString &written) const
    {
        Line line = newLine(IniLine::Kind::Key, key, key + QLatin1Char('=') + written);
        line.valueStart = key.size() + 1;
        line.valueEnd = line.text.size();
        return line;
    }

    // The first section of that name, as the reader takes it; later sections of the same name are
    // never written to.
    qsizetype header(const QString &section) const
    {
        const QString name = section.toCaseFolded();
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].kind == IniLine::Kind::Section && m_lines[i].name == name)
                return i;
        }
        return -1;
    }

    // The index of the next header, or the line count; the lines between belong to head's section.
    qsizetype sectionEnd(qsizetype head) const
    {
        qsizetype i = head + 1;
        while (i < m_lines.size() && m_lines[i].kind != IniLine::Kind::Section)
            ++i;
        return i;
    }

    qsizetype find(qsizetype head, const QString &key) const
    {
        const QString name = key.toCaseFolded();
        for (qsizetype i = head + 1; i < sectionEnd(head); ++i) {
            if (m_lines[i].kind == IniLine::Kind::Key && m_lines[i].name == name)
                return i;
        }
        return -1;
    }

    QList<Line> m_lines;
    QString m_newline;
};

// Writes into doc every value of content that ini (the same text, read) gives
// otherwise, in the loader's order of sections and keys.
void writeContent(IniDocument &doc, const IniFile &ini, const TemplateContent &content)
{
    const TemplateState &state = content.state;
    // Writes only when the reader's value, defaultValue for an absent key, differs: an absent
    // label wanted as "--" stays absent.
    const auto text
        = [&](const QString &section, const QString &key, const QString &wanted, const QString &defaultValue) {
        if (ini.readString(section, key, defaultValue) != wanted)
            doc.set(section, key, IniFile::valueText(wanted));
    };
    // An absent flag reads as false, so a false flag is never added, only changed where written.
    const auto flag = [&](const QString &section, const QString &key, bool wanted) {
        if (ini.readBool(section, key, false) != wanted)
            doc.set(section, key, wanted ? QStringLiteral("1") : QStringLiteral("0"));
    };

    // oldCount is nullopt when FieldCount is absent or no integer; nullopt never equals an int, so
    // the count is then written.
    const std::optional<int> oldCount = IniFile::parseInteger(ini.readString(Keys::Fields, Keys::FieldCount));
    if (oldCount != state.FieldCount)
        doc.set(Keys::Fields, Keys::FieldCount, QString::number(state.FieldCount));
    // Sections outer, fields inner: keys added to a section come in field order.
    for (const Keys::FieldText &key : Keys::FieldTexts) {
        for (int i = 0; i < state.FieldCount; ++i)
            text(key.section, QString::number(i), state.Fields[i].*key.member, MissingFieldText);
    }
    for (const Keys::FieldFlag &key : Keys::FieldFlags) {
        for (int i = 0; i < state.FieldCount; ++i)
            flag(key.section, QString::number(i), state.Fields[i].*key.member);
    }
    // The keys of the fields the template had and has no more; keys beyond
    // the old count were there for nothing and stay so.
    const int removedUpTo = std::clamp(oldCount.value_or(0), 0, FieldCountMax);
    // Old count 5 and new count 3 removes keys 3 and 4 from every field section; the clamp above
    // keeps a huge or negative old count from driving this loop.
    for (int i = state.FieldCount; i < removedUpTo; ++i) {
        for (const Keys::FieldText &key : Keys::FieldTexts)
            doc.remove(key.section, QString::number(i));
        for (const Keys::FieldFlag &key : Keys::FieldFlags)
            doc.remove(key.section, QString::number(i));
    }

    // Each default is the value the reader gives an absent key, so a content loaded from a file
    // with the key absent leaves it absent.
    text(Keys::WebSource, Keys::Url, content.StartAddress, {});
    text(Keys::Author, Keys::Name, content.Author, UnknownAuthor);
    const NextPageRule &next = state.NextPage;
    text(Keys::NextPage, Keys::Pattern, next.Pattern, {});
    text(Keys::NextPage, Keys::Type, next.Type, {});
    flag(Keys::NextPage, Keys::Delay, next.Delay);
    text(Keys::NextPage, Keys::LinkType, next.LinkType, {});
    text(Keys::NextPage, Keys::TagName, next.TagName, Keys::DefaultTagName);
    text(Keys::PhoneToggles, Keys::Pattern, state.PhoneTogglePattern, {});

    // The detail page's keys: a template that has none and is given none
    // stays without the section.
    const DetailPageRule &detail = state.Detail;
    if (!ini.hasSection(Keys::DetailPage) && detail == DetailPageRule())
        return;
    // Any negative LinkField is written as an empty value, the same as an absent key.
    text(Keys::DetailPage, Keys::LinkField, detail.LinkField < 0 ? QString() : QString::number(detail.LinkField), {});
    text(Keys::DetailPage, Keys::Link, detail.Link, {});
    text(Keys::DetailPage, Keys::LinkFormula, detail.LinkFormula, {});
    const int detailCount = int(detail.Fields.size());
    // Clamped like the list count, bounding the removal loop below.
    const int oldDetailCount = std::clamp(
        IniFile::parseInteger(ini.readString(Keys::DetailPage, Keys::FieldCount)).value_or(0), 0, FieldCountMax);
    // Once the section is written its count is made explicit: an absent key and zero detail fields
    // still writes "0".
    if (!ini.contains(Keys::DetailPage, Keys::FieldCount) || oldDetailCount != detailCount)
        doc.set(Keys::DetailPage, Keys::FieldCount, QString::number(detailCount));
    for (const Keys::FieldText &key : Keys::FieldTexts) {
        for (int i = 0; i < detailCount; ++i)
            text(Keys::DetailSection(key.section), QString::number(i), detail.Fields[i].*key.member, MissingFieldText);
    }
    for (const Keys::FieldFlag &key : Keys::FieldFlags) {
        for (int i = 0; i < detailCount; ++i)
            flag(Keys::DetailSection(key.section), QString::number(i), detail.Fields[i].*key.member);
    }
    for (int i = detailCount; i < oldDetailCount; ++i) {
        for (const Keys::FieldText &key : Keys::FieldTexts)
            doc.remove(Keys::DetailSection(key.section), QString::number(i));
        for (const Keys::FieldFlag &key : Keys::FieldFlags)
            doc.remove(Keys::DetailSection(key.section), QString::number(i));
    }
}

// Throws TemplateError carrying the first problem's message.
void requireWritable(const TemplateContent &content)
{
    if (const std::optional<QString> problem = TemplateWriteProblem(content))
        throw TemplateError(*problem);
}

// Why one value cannot be written, named by what.
std::optional<QString> valueProblem(const QString &what, const QString &value)
{
    // A line break would end the INI line, leaving the rest read as another line.
    if (value.contains(u'\r') || value.contains(u'\n'))
        return QStringLiteral("%1 holds a line break, which a QXT file cannot hold.").arg(what);
    if (value.size() > IniValueMax)
        return QStringLiteral("%1 is longer than %2 characters, the most a QXT file holds.")
            .arg(what, QString::number(IniValueMax));
    return std::nullopt;
}

} // namespace

// The path is cleared, as the loader leaves it: it is where content goes, not part of it.
TemplateContent ContentOf(const LoadedTemplate &loaded)
{
    TemplateContent content;
    content.state = loaded.state;
    content.state.FileName.clear();
    content.StartAddress = loaded.StartAddress;
    content.Author = loaded.Author;
    return content;
}

// Returns the first problem found, in this order: field count range, count against the list,
// detail count, link field, then each value in list order; nullopt means UpdatedTemplateText will
// not throw.
std::optional<QString> TemplateWriteProblem(const TemplateContent &content)
{
    const TemplateState &state = content.state;
    if (state.FieldCount < 0 || state.FieldCount > FieldCountMax)
        return QStringLiteral("The field count %1 is outside 0 to %2.")
            .arg(QString::number(state.FieldCount), QString::number(FieldCountMax));
    if (state.FieldCount != state.Fields.size())
        return QStringLiteral("The field count %1 is not the number of fields, %2.")
            .arg(QString::number(state.FieldCount), QString::number(state.Fields.size()));
    QList<std::pair<QString, QString>> values;
    for (int i = 0; i < state.FieldCount; ++i) {
        values.append({QStringLiteral("Field %1's label").arg(i), state.Fields[i].Label});
        values.append({QStringLiteral("Field %1's formula").arg(i), state.Fields[i].Formula});
    }
    const DetailPageRule &detail = state.Detail;
    if (detail.Fields.size() > FieldCountMax)
        return QStringLiteral("The detail field count %1 is more than %2.")
            .arg(QString::number(detail.Fields.size()), QString::number(FieldCountMax));
    // Only the upper bound is checked; any negative link field means none and is written empty.
    if (detail.LinkField >= state.FieldCount)
        return QStringLiteral("The detail page's link field %1 is no field of the template.")
            .arg(QString::number(detail.LinkField));
    for (int i = 0; i < detail.Fields.size(); ++i) {
        values.append({QStringLiteral("Detail field %1's label").arg(i), detail.Fields[i].Label});
        values.append({QStringLiteral("Detail field %1's formula").arg(i), detail.Fields[i].Formula});
    }
    values += {
        {QStringLiteral("The detail page's link"), detail.Link},
        {QStringLiteral("The detail page's link formula"), detail.LinkFormula},
        {QStringLiteral("The start address"), content.StartAddress},
        {QStringLiteral("The author"), content.Author},
        {QStringLiteral("The next-page pattern"), state.NextPage.Pattern},
        {QStringLiteral("The next-page type"), state.NextPage.Type},
        {QStringLiteral("The next-page link type"), state.NextPage.LinkType},
        {QStringLiteral("The next-page tag name"), state.NextPage.TagName},
        {QStringLiteral("The phone-reveal pattern"), state.PhoneTogglePattern},
    };
    for (const auto &[what, value] : values) {
        if (auto problem = valueProblem(what, value))
            return problem;
    }
    return std::nullopt;
}

// Built from empty text, so each non-default key is added under new sections in writeContent's
// order.
QString NewTemplateText(const TemplateContent &content)
{
    return UpdatedTemplateText(QString(), content);
}

QString UpdatedTemplateText(const QString &existing, const TemplateContent &content)
{
    requireWritable(content);
    IniDocument doc(existing);
    // A file that is no template is replaced, not merged into.
    if (!doc.hasSection(Keys::Fields))
        doc = IniDocument(QString());
    // ini is read from doc's own text, which may have just been emptied, so the comparisons and
    // edits see the same lines.
    writeContent(doc, IniFile::fromText(doc.text()), content);
    return doc.text();
}

QByteArray TemplateFileBytes(const QByteArray &existing, const TemplateContent &content)
{
    const QString before = IniFile::decode(existing);
    const QString after = UpdatedTemplateText(before, content);
    // Text that comes out unchanged returns the original bytes, keeping encoding and any
    // byte-order mark byte for byte.
    if (!existing.isEmpty() && after == before)
        return existing;
    // A new file is UTF-8; an existing one keeps the encoding detected in it.
    const IniEncoding encoding = existing.isEmpty() ? IniEncoding::Utf8 : IniFile::encodingOf(existing);
    // encode gives nullopt when the encoding cannot hold a character; that, or text that reads
    // back differently, falls back to UTF-8 with a byte-order mark.
    std::optional<QByteArray> bytes = IniFile::encode(after, encoding);
    // Windows-1252 has no place for most characters, and its bytes can happen
    // to form UTF-8, which the reader tries first.
    if (!bytes || IniFile::decode(*bytes) != after)
        bytes = IniFile::encode(after, IniEncoding::Utf8Bom);
    return *bytes;
}

namespace {

// The whole of a template file that a save builds on; why it cannot be read.
std::optional<QString> readTemplateBytes(const QFileInfo &info, QByteArray &bytes)
{
    // Returns the end of a "cannot be saved: " sentence, or nullopt with bytes filled.
    if (info.isDir())
        return QStringLiteral("it is a folder.");
    // Size is checked before opening, so an oversized file is never read into memory.
    if (info.size() > TemplateFileMax)
        return QStringLiteral("the file there is larger than any template.");
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file there cannot be read (%1).").arg(file.errorString());
    bytes = file.readAll();
    return std::nullopt;
}

} // namespace

std::optional<QString> SaveTemplate(const QString &fileName, const TemplateContent &content, const QString &basedOn)
{
    // Gives messages such as "a.qxt cannot be saved: it is a folder."
    const auto failure
        = [&fileName](const QString &why) { return QStringLiteral("%1 cannot be saved: %2").arg(fileName, why); };
    // Content is checked before any file is read or touched.
    if (const std::optional<QString> problem = TemplateWriteProblem(content))
        return failure(*problem);

    // The file saved over gives its encoding, comments and line order, so it
    // must be read whole; one that cannot be is not overwritten blind.
    const QFileInfo info(fileName);
    QByteArray existing;
    if (info.exists()) {
        if (const std::optional<QString> why = readTemplateBytes(info, existing))
            return failure(*why);
    }
    // Saved under another name, the template keeps what its own file held.
    QByteArray base = existing;
    const QFileInfo source(basedOn);
    // A basedOn naming the target itself uses existing; a source that cannot be read is passed
    // over, and the save then builds on the target's own bytes, empty when it does not exist.
    if (!basedOn.isEmpty() && source.exists() && source != info) {
        QByteArray sourceBytes;
        // readTemplateBytes returns nullopt on success, so this branch is the successful read.
        if (!readTemplateBytes(source, sourceBytes))
            base = sourceBytes;
    }
    const QByteArray bytes = TemplateFileBytes(base, content);
    // When the file already holds these bytes nothing is written; a file that does not exist is
    // always written.
    if (info.exists() && bytes == existing)
        return std::nullopt;
    // A failed write's reason is worded like the other failures.
    if (const std::optional<QString> why = SaveFileAtomically(fileName, bytes))
        return failure(*why);
    return std::nullopt;
}

} // namespace harvexa
