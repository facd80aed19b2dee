#include "template/templateloader.h"

#include "base/regex.h"
#include "template/formulas.h"
#include "template/inifile.h"
#include "template/templatekeys.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <optional>

namespace harvexa {

namespace {

using Severity = TemplateDiagnostic::Severity;

const QString FileMissing = QStringLiteral("file-missing");
const QString FileUnreadable = QStringLiteral("file-unreadable");
const QString FileTooLarge = QStringLiteral("file-too-large");
const QString NotATemplate = QStringLiteral("not-a-template");
const QString FieldCountNotANumber = QStringLiteral("field-count-not-a-number");
const QString FieldCountNegative = QStringLiteral("field-count-negative");
const QString FieldCountTooLarge = QStringLiteral("field-count-too-large");
const QString PatternError = QStringLiteral("pattern-error");
const QString ValueTruncated = QStringLiteral("value-truncated");
const QString UnknownNextPageType = QStringLiteral("unknown-next-page-type");
const QString Utf16WithoutMark = QStringLiteral("utf16-without-bom");
const QString DetailFieldCount = QStringLiteral("detail-field-count");
const QString DetailLinkField = QStringLiteral("detail-link-field");
const QString DetailWithoutLink = QStringLiteral("detail-without-link");

const QString &FieldsSection = TemplateKeys::Fields;
const QString &FormulasSection = TemplateKeys::Formulas;
const QString &FieldCountKey = TemplateKeys::FieldCount;

// How capture compiles the record pattern and a rewrite formula's pattern.
constexpr Regex::Options WholeRecordOptions = Regex::CaseInsensitive | Regex::SingleLine;

// Where a diagnostic points, as its message names it.
QString place(int field, const QString &section, const QString &key)
{
    const QString where = QStringLiteral("[%1] %2").arg(section, key);
    return field < 0 ? where : QStringLiteral("Field %1 (%2)").arg(QString::number(field), where);
}

TemplateDiagnostic fileError(const QString &code, const QString &message)
{
    return {Severity::Error, code, -1, {}, {}, -1, message};
}

TemplateDiagnostic fieldCountError(const QString &code, const QString &message)
{
    return {Severity::Error, code, -1, FieldsSection, FieldCountKey, -1, message};
}

// The file's bytes, or nothing when they cannot be had.
std::optional<QByteArray> readTemplateFile(const QString &fileName, QList<TemplateDiagnostic> &diagnostics)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        diagnostics.append(fileError(FileMissing, QStringLiteral("the file does not exist.")));
        return std::nullopt;
    }
    if (info.isDir()) {
        diagnostics.append(fileError(FileUnreadable, QStringLiteral("it is a folder, not a file.")));
        return std::nullopt;
    }
    const TemplateDiagnostic tooLarge
        = fileError(FileTooLarge, QStringLiteral("the file is larger than %1 MB, the most a template may be.")
                                      .arg(TemplateFileMax / (1024 * 1024)));
    if (info.size() > TemplateFileMax) {
        diagnostics.append(tooLarge);
        return std::nullopt;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        diagnostics.append(
            fileError(FileUnreadable, QStringLiteral("the file cannot be read (%1).").arg(file.errorString())));
        return std::nullopt;
    }
    // In pieces and never past the limit: a pipe or a device reports no size,
    // and a file may grow after its size was taken.
    constexpr qint64 Piece = 64 * 1024;
    QByteArray bytes;
    bytes.reserve(qMin(info.size(), TemplateFileMax));
    while (bytes.size() <= TemplateFileMax) {
        const QByteArray piece = file.read(qMin(Piece, TemplateFileMax + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        diagnostics.append(
            fileError(FileUnreadable, QStringLiteral("the file cannot be read (%1).").arg(file.errorString())));
        return std::nullopt;
    }
    if (bytes.size() > TemplateFileMax) {
        diagnostics.append(tooLarge);
        return std::nullopt;
    }
    return bytes;
}

// Reads the keys a template is made of and warns of every value the INI reader
// cut: a cut label or formula still loads, yet no longer means what was written.
class KeyReader
{
public:
    KeyReader(const IniFile &ini, QList<TemplateDiagnostic> &diagnostics) : m_ini(ini), m_diagnostics(diagnostics) {}

    QString text(const QString &section, const QString &key, const QString &defaultValue = {}, int field = -1)
    {
        warnIfCut(section, key, field);
        return m_ini.readString(section, key, defaultValue);
    }

    bool flag(const QString &section, const QString &key, int field = -1)
    {
        warnIfCut(section, key, field);
        return m_ini.readBool(section, key, false);
    }

private:
    void warnIfCut(const QString &section, const QString &key, int field)
    {
        if (!m_ini.wasCut(section, key))
            return;
        m_diagnostics.append({Severity::Warning, ValueTruncated, field, section, key, -1,
                              QStringLiteral("%1: the value is longer than %2 characters; only the first %2 are "
                                             "read.")
                                  .arg(place(field, section, key), QString::number(IniValueMax))});
    }

    const IniFile &m_ini;
    QList<TemplateDiagnostic> &m_diagnostics;
};

// The byte order of UTF-16 text that has no byte-order mark, told by its NUL
// bytes: the reader takes such a file for 8-bit text, in which every other
// character is a NUL and no section name is what it should be. In a
// template's mostly ASCII text the high byte of nearly every character is 0,
// while 8-bit text holds no NUL at all; a run of NULs (a sparse file) has them
// in both places.
std::optional<QString> utf16ByteOrderWithoutMark(const QByteArray &bytes)
{
    constexpr qsizetype Looked = 64 * 1024;
    const qsizetype pairs = qMin(bytes.size(), Looked) / 2;
    qsizetype zeroFirst = 0;
    qsizetype zeroSecond = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        zeroFirst += bytes[2 * i] == 0;
        zeroSecond += bytes[2 * i + 1] == 0;
    }
    const auto alternate
        = [pairs](qsizetype many, qsizetype few) { return many >= 2 && many >= pairs / 4 && few * 16 <= many; };
    if (alternate(zeroSecond, zeroFirst))
        return QStringLiteral("little-endian");
    if (alternate(zeroFirst, zeroSecond))
        return QStringLiteral("big-endian");
    return std::nullopt;
}

// Nothing when the count leaves no template to load. A missing count or one
// that is no number gives 0, as the window has always read it.
std::optional<int> readFieldCount(const QByteArray &bytes, const IniFile &ini, KeyReader &read,
                                  QList<TemplateDiagnostic> &diagnostics)
{
    if (!ini.hasSection(FieldsSection)) {
        if (const std::optional<QString> order = utf16ByteOrderWithoutMark(bytes)) {
            diagnostics.append(fileError(
                Utf16WithoutMark,
                QStringLiteral("the file is UTF-16 text (%1) without a byte-order mark, so it is read as 8-bit "
                               "text, in which every other byte is a NUL and no [Fields] section can be found. "
                               "Save it as UTF-16 with a byte-order mark, or as UTF-8.")
                    .arg(*order)));
            return 0;
        }
        diagnostics.append(fileError(NotATemplate, QStringLiteral("there is no [Fields] section, so "
                                                                  "the file is no QXT template.")));
        return 0;
    }
    if (!ini.contains(FieldsSection, FieldCountKey)) {
        diagnostics.append(fieldCountError(FieldCountNotANumber, QStringLiteral("[Fields] has no FieldCount.")));
        return 0;
    }
    const QString text = read.text(FieldsSection, FieldCountKey);
    const std::optional<int> count = IniFile::parseInteger(text);
    if (!count) {
        constexpr qsizetype Shown = 40;
        const QString shown = text.size() > Shown ? text.left(Shown) + QStringLiteral("...") : text;
        diagnostics.append(fieldCountError(FieldCountNotANumber,
                                           QStringLiteral("the field count \"%1\" is not a number.").arg(shown)));
        return 0;
    }
    // Worded as the window has always worded them, since it shows them as they are.
    if (*count < 0) {
        diagnostics.append(
            fieldCountError(FieldCountNegative, QStringLiteral("the field count %1 is negative.").arg(*count)));
        return std::nullopt;
    }
    // Not left to a failing allocation: with memory overcommitted it does not
    // fail, and the load runs for minutes instead.
    if (*count > FieldCountMax) {
        diagnostics.append(
            fieldCountError(FieldCountTooLarge, QStringLiteral("the field count %1 is too large.").arg(*count)));
        return std::nullopt;
    }
    return count;
}

// PCRE2's verdict on a pattern made from a key's value, its offset led back to
// the value as written by toText.
std::optional<RegexCompileError> compileErrorInText(const QString &pattern, Regex::Options options,
                                                    const std::function<qsizetype(qsizetype)> &toText)
{
    std::optional<RegexCompileError> error = Regex::compileError(pattern, options);
    if (error)
        error->offset = toText(error->offset);
    return error;
}

qsizetype asWritten(qsizetype offset)
{
    return offset;
}

TemplateDiagnostic patternDiagnostic(int field, const QString &section, const QString &what,
                                     const RegexCompileError &error)
{
    const QString key = QString::number(field);
    return {Severity::Error,
            PatternError,
            field,
            section,
            key,
            static_cast<int>(error.offset),
            QStringLiteral("%1: %2 does not compile at offset %3: %4")
                .arg(place(field, section, key), what, QString::number(error.offset), error.message)};
}

// The regex wrapper refuses an empty pattern before PCRE2 sees it.
TemplateDiagnostic emptyPatternDiagnostic(int field, const QString &section, const QString &message)
{
    const QString key = QString::number(field);
    return {Severity::Error,
            PatternError,
            field,
            section,
            key,
            -1,
            place(field, section, key) + QStringLiteral(": ") + message};
}

// Capture skips a field without a label, but for field 0's, which also finds
// the records and is compiled a second way for that.
void checkLabel(int field, const QString &label, QList<TemplateDiagnostic> &diagnostics,
                const QString &section = FieldsSection, bool cutsRecords = true)
{
    std::optional<RegexCompileError> labelError;
    if (!label.isEmpty()) {
        labelError = compileErrorInText(LabelToPattern(label), Regex::NoOptions,
                                        [&label](qsizetype o) { return LabelOffset(label, o); });
        if (labelError) {
            diagnostics.append(patternDiagnostic(field, section, QStringLiteral("the pattern"), *labelError));
        }
    }
    if (field != 0 || !cutsRecords)
        return;
    if (label.isEmpty()) {
        diagnostics.append(emptyPatternDiagnostic(
            0, FieldsSection,
            QStringLiteral("the label is empty, yet field 0's label is also the pattern that finds "
                           "each record.")));
        return;
    }
    // The same fault found both ways is told once.
    const auto recordError = compileErrorInText(label, WholeRecordOptions, asWritten);
    if (recordError && recordError != labelError) {
        diagnostics.append(patternDiagnostic(0, FieldsSection, QStringLiteral("the record pattern"), *recordError));
    }
}

void checkFormula(int field, const QString &formula, QList<TemplateDiagnostic> &diagnostics,
                  const QString &section = FormulasSection)
{
    if (formula.isEmpty())
        return;
    const std::optional<RewriteFormula> rewrite = ParseRewriteFormula(formula);
    if (!rewrite) {
        const auto error = compileErrorInText(FormulaToPattern(formula), Regex::NoOptions,
                                              [&formula](qsizetype o) { return FormulaOffset(formula, o); });
        if (error) {
            diagnostics.append(patternDiagnostic(field, section, QStringLiteral("the pattern"), *error));
        }
        return;
    }
    if (rewrite->pattern.isEmpty()) {
        diagnostics.append(emptyPatternDiagnostic(
            field, section, QStringLiteral("the rewrite pattern before %1 is empty.").arg(QChar(RewriteSign))));
    } else if (const auto error = compileErrorInText(rewrite->pattern, WholeRecordOptions, asWritten)) {
        diagnostics.append(patternDiagnostic(field, section, QStringLiteral("the rewrite pattern"), *error));
    }
}

// A diagnostic about a key of [DetailPage].
TemplateDiagnostic detailDiagnostic(Severity severity, const QString &code, const QString &key, const QString &problem)
{
    return {severity,
            code,
            -1,
            TemplateKeys::DetailPage,
            key,
            -1,
            QStringLiteral("%1: %2").arg(place(-1, TemplateKeys::DetailPage, key), problem)};
}

// The detail page's rule and fields, when the template has a [DetailPage]
// section; a template without one keeps the rule's defaults (no detail pages).
void readDetailPage(const IniFile &ini, KeyReader &read, TemplateState &state, QList<TemplateDiagnostic> &diagnostics)
{
    namespace Keys = TemplateKeys;
    if (!ini.hasSection(Keys::DetailPage)) {
        const QString fieldsSection = Keys::DetailSection(Keys::FieldTexts[0].section);
        if (ini.hasSection(fieldsSection))
            diagnostics.append({Severity::Warning, DetailWithoutLink, -1, fieldsSection, QString(), -1,
                                QStringLiteral("[%1]: without a [DetailPage] section no detail page is opened, so "
                                               "these fields stay unread.")
                                    .arg(fieldsSection)});
        return;
    }
    DetailPageRule &detail = state.Detail;
    detail.Link = read.text(Keys::DetailPage, Keys::Link);
    detail.LinkFormula = read.text(Keys::DetailPage, Keys::LinkFormula);
    const QString linkField = read.text(Keys::DetailPage, Keys::LinkField);
    if (!linkField.isEmpty()) {
        const std::optional<int> index = IniFile::parseInteger(linkField);
        if (index && *index >= 0 && *index < state.FieldCount)
            detail.LinkField = *index;
        else
            diagnostics.append(detailDiagnostic(Severity::Error, DetailLinkField, Keys::LinkField,
                                                QStringLiteral("\"%1\" is no list field's number (0 to %2).")
                                                    .arg(linkField.left(40), QString::number(state.FieldCount - 1))));
    }
    int count = 0;
    const QString countText = read.text(Keys::DetailPage, Keys::FieldCount);
    if (!countText.isEmpty()) {
        const std::optional<int> parsed = IniFile::parseInteger(countText);
        if (parsed && *parsed >= 0 && *parsed <= FieldCountMax)
            count = *parsed;
        else
            diagnostics.append(detailDiagnostic(Severity::Error, DetailFieldCount, Keys::FieldCount,
                                                QStringLiteral("the detail field count \"%1\" is not a number from 0 "
                                                               "to %2.")
                                                    .arg(countText.left(40), QString::number(FieldCountMax))));
    }
    // A detail field past the count would be dropped without a word: the
    // count must cover every field [DetailFields] names.
    const QString fieldsSection = Keys::DetailSection(Keys::FieldTexts[0].section);
    if (ini.contains(fieldsSection, QString::number(count)))
        diagnostics.append(detailDiagnostic(
            Severity::Error, DetailFieldCount, Keys::FieldCount,
            countText.isEmpty()
                ? QStringLiteral("[%1] names detail fields, but FieldCount does not say how many.").arg(fieldsSection)
                : QStringLiteral("[%1] names field %2, but FieldCount is %3.")
                      .arg(fieldsSection, QString::number(count), QString::number(count))));
    detail.Fields.resize(count);
    for (const Keys::FieldText &key : Keys::FieldTexts) {
        for (int i = 0; i < count; ++i)
            detail.Fields[i].*key.member
                = read.text(Keys::DetailSection(key.section), QString::number(i), MissingFieldText, i);
    }
    for (const Keys::FieldFlag &key : Keys::FieldFlags) {
        for (int i = 0; i < count; ++i)
            detail.Fields[i].*key.member = read.flag(Keys::DetailSection(key.section), QString::number(i), i);
    }
    if (!detail.Link.isEmpty() && detail.LinkField >= 0)
        diagnostics.append(detailDiagnostic(Severity::Warning, DetailLinkField, Keys::LinkField,
                                            QStringLiteral("both Link and LinkField name the detail link; LinkField "
                                                           "is the one used.")));
    if (!detail.enabled() && linkField.isEmpty())
        diagnostics.append(detailDiagnostic(Severity::Warning, DetailWithoutLink, Keys::Link,
                                            QStringLiteral("neither Link nor LinkField says which link of a record "
                                                           "leads to its detail page, so none is opened.")));
}

} // namespace

QString AuthorLineOf(const QString &author)
{
    return QStringLiteral("QXT extraction template created by ") + author;
}

bool LoadedTemplate::ok() const
{
    return std::none_of(diagnostics.cbegin(), diagnostics.cend(),
                        [](const TemplateDiagnostic &d) { return d.severity == Severity::Error; });
}

QList<TemplateDiagnostic> CheckTemplatePatterns(const TemplateState &state)
{
    // Every pattern capture will compile from the fields, each as capture compiles it.
    QList<TemplateDiagnostic> diagnostics;
    for (int i = 0; i < state.Fields.size(); ++i) {
        checkLabel(i, state.Fields[i].Label, diagnostics);
        checkFormula(i, state.Fields[i].Formula, diagnostics);
    }
    // The detail page's patterns: the link's as a field after the first, and
    // every detail field's, none of which cuts a page into records.
    namespace Keys = TemplateKeys;
    const DetailPageRule &detail = state.Detail;
    const auto linkDiagnostics = [&diagnostics](QList<TemplateDiagnostic> found, const QString &key) {
        for (TemplateDiagnostic &d : found) {
            d.field = -1;
            d.section = Keys::DetailPage;
            d.key = key;
            d.message = place(-1, Keys::DetailPage, key) + d.message.mid(d.message.indexOf(QStringLiteral(": ")));
            diagnostics.append(d);
        }
    };
    QList<TemplateDiagnostic> link;
    if (!detail.Link.isEmpty())
        checkLabel(0, detail.Link, link, Keys::DetailPage, false);
    linkDiagnostics(link, Keys::Link);
    link.clear();
    checkFormula(0, detail.LinkFormula, link, Keys::DetailPage);
    linkDiagnostics(link, Keys::LinkFormula);
    for (int i = 0; i < detail.Fields.size(); ++i) {
        if (!detail.Fields[i].Label.isEmpty())
            checkLabel(i, detail.Fields[i].Label, diagnostics, Keys::DetailSection(FieldsSection), false);
        checkFormula(i, detail.Fields[i].Formula, diagnostics, Keys::DetailSection(FormulasSection));
    }
    return diagnostics;
}

LoadedTemplate LoadTemplate(const QString &fileName)
{
    LoadedTemplate loaded;
    loaded.Author = UnknownAuthor;
    loaded.AuthorLine = AuthorLineOf(UnknownAuthor);

    const std::optional<QByteArray> bytes = readTemplateFile(fileName, loaded.diagnostics);
    if (!bytes)
        return loaded;
    const IniFile ini = IniFile::fromBytes(*bytes);
    KeyReader read(ini, loaded.diagnostics);
    const std::optional<int> count = readFieldCount(*bytes, ini, read, loaded.diagnostics);
    if (!count)
        return loaded;

    TemplateState &state = loaded.state;
    state.FieldCount = *count;
    state.Fields.resize(*count);
    for (const TemplateKeys::FieldText &key : TemplateKeys::FieldTexts) {
        for (int i = 0; i < state.FieldCount; ++i)
            state.Fields[i].*key.member = read.text(key.section, QString::number(i), MissingFieldText, i);
    }
    for (const TemplateKeys::FieldFlag &key : TemplateKeys::FieldFlags) {
        for (int i = 0; i < state.FieldCount; ++i)
            state.Fields[i].*key.member = read.flag(key.section, QString::number(i), i);
    }

    namespace Keys = TemplateKeys;
    loaded.StartAddress = read.text(Keys::WebSource, Keys::Url);
    loaded.Author = read.text(Keys::Author, Keys::Name, UnknownAuthor);
    loaded.AuthorLine = AuthorLineOf(loaded.Author);

    state.NextPage.Pattern = read.text(Keys::NextPage, Keys::Pattern);
    state.NextPage.Type = read.text(Keys::NextPage, Keys::Type);
    state.NextPage.Delay = read.flag(Keys::NextPage, Keys::Delay);
    state.NextPage.LinkType = read.text(Keys::NextPage, Keys::LinkType);
    state.NextPage.TagName = read.text(Keys::NextPage, Keys::TagName, Keys::DefaultTagName);
    state.PhoneTogglePattern = read.text(Keys::PhoneToggles, Keys::Pattern);
    readDetailPage(ini, read, state, loaded.diagnostics);
    // A capture with such a type turns no page and says nothing about it. A
    // file without fields captures nothing, and is told of that already.
    if (state.FieldCount > 0 && !state.NextPage.Pattern.isEmpty() && !IsNextPageType(state.NextPage.Type)) {
        const QString problem = state.NextPage.Type.isEmpty() ? QStringLiteral("the next-page type is empty")
                                                              : NotANextPageType(state.NextPage.Type);
        loaded.diagnostics.append(
            {Severity::Warning, UnknownNextPageType, -1, Keys::NextPage, Keys::Type, -1,
             QStringLiteral("%1: %2, so no element matches the next-page pattern and a capture turns no page.")
                 .arg(place(-1, Keys::NextPage, Keys::Type), problem)});
    }

    loaded.diagnostics += CheckTemplatePatterns(state);
    return loaded;
}

} // namespace harvexa
