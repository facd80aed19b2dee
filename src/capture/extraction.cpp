/*
 * Cuts a page's text into records and fills each record's fields by regular expression.
 * SplitRecords puts a marker before each match of the first field's label and splits the text at
 * the markers. ExtractRecords then runs one RecordExtractor over every piece, numbering records
 * from one and reporting each record's field outcomes, trace and template errors to the
 * ExtractionHost. A RecordExtractor compiles every field's label once and keeps values and
 * outcomes between calls, so extract() resets them first and can be called for record after
 * record. Detail pages and detail links use the same extractor, with the whole text as one record.
 */
#include "capture/extraction.h"

#include "base/regex.h"
#include "base/textclean.h"
#include "template/formulas.h"
#include "template/templatestate.h"

#include <QStringMatcher>

#include <algorithm>
#include <optional>

namespace harvexa {

// settings points into m_specs, which the extractor owns and does not resize after construction,
// so the pointer stays valid for the extractor's life; pattern is also null when the label is
// empty.
struct RecordExtractor::Field
{
    const FieldSpec *settings = nullptr;
    std::unique_ptr<Regex> pattern; // null when compiling failed
    QString compileError;
    std::optional<RewriteFormula> rewrite;
    int columns = 1; // the parts a value of this field always has, unless Multiple
};

// Template form: takes the first FieldCount fields, clamped to the list, so FieldCount 5 with
// three fields gives three and a negative count gives none; field 0 then decides whether a piece
// is a record at all.
RecordExtractor::RecordExtractor(const TemplateState &state, ExtractionHost &host)
    : RecordExtractor(state.Fields.mid(0, std::clamp(state.FieldCount, 0, int(state.Fields.size()))), host)
{
    m_firstCutsRecords = true;
    // Field 0 is read as one plain value, since extractFields runs no formula on it, so its row
    // takes one column whatever its formula counts.
    if (!m_fields.empty())
        m_fields.front().columns = 1;
}

// List form: every field is read on its own, and none decides whether the record exists.
RecordExtractor::RecordExtractor(const QList<FieldSpec> &fields, ExtractionHost &host)
    : m_host(host)
    , m_firstCutsRecords(false)
    , m_specs(fields)
{
    const int count = int(m_specs.size());
    m_fields.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Field &field = m_fields[static_cast<std::size_t>(i)];
        field.settings = &m_specs[i];
        field.rewrite = ParseRewriteFormula(field.settings->Formula);
        field.columns = FormulaColumns(field.settings->Formula);
        // An empty label gets neither a pattern nor an error; extractField reports such a field as
        // LabelEmpty instead of throwing.
        if (field.settings->Label.isEmpty())
            continue;
        // A label that does not compile keeps its message, which is thrown as a RegexError only
        // when the field is read, so one bad field does not stop the others from being built.
        try {
            field.pattern = std::make_unique<Regex>(LabelToPattern(field.settings->Label));
        } catch (const RegexError &e) {
            field.compileError = e.message();
        }
    }
    // Only sized here; extract() puts one empty part in every cell before each record.
    m_values.resize(count);
    m_outcomes.resize(std::size_t(count));
}

RecordExtractor::~RecordExtractor() = default;

namespace {

// Capitalisation of a value cut into parts, as if the parts still stood
// joined by the group separator: a part's first letter follows a quote, not a
// blank, so only the first part's is raised. The case change keeps lengths.
QStringList capitalizeParts(const QStringList &parts)
{
    if (parts.size() == 1)
        return {CapitalizeWords(parts.front())};
    // Example: parts of 4 and 3 characters are cut back out of the capitalised join at offset 0
    // and at 4 plus the separator's length, which works only because capitalising keeps every
    // length.
    const QString joined = CapitalizeWords(parts.join(GroupSeparator));
    QStringList out;
    qsizetype from = 0;
    for (const QString &part : parts) {
        out.append(joined.sliced(from, part.size()));
        from += part.size() + GroupSeparator.size();
    }
    return out;
}

} // namespace

// Matches from the start of the record and returns the last group's capture; an uncompiled pattern
// throws its stored message, which extract() reports under this record's number.
QString RecordExtractor::singleValue(const Field &field, const QString &record, bool *found) const
{
    if (!field.pattern)
        throw RegexError(field.compileError);
    RegexMatch m;
    *found = field.pattern->match(record, 0, m);
    if (!*found)
        return QString();
    return m.captured(m.lastGroup());
}

// Collects every match from left to right, each search starting where the previous match ended,
// and passes each capture through the formula, so a value may have any number of parts; one
// failing formula makes the whole outcome FormulaNoMatch.
QStringList RecordExtractor::multipleValue(const Field &field, const QString &record, FieldOutcome *outcome) const
{
    QStringList parts;
    RegexMatch m;
    qsizetype from = 0;
    bool allShaped = true;
    while (from <= record.size() && field.pattern->match(record, from, m)) {
        bool matched = false;
        parts.append(ApplyFormulaParts(m.captured(m.lastGroup()), field.settings->Formula, &matched));
        allShaped = allShaped && (matched || field.settings->Formula.isEmpty());
        from = m.end();
    }
    *outcome = allShaped ? FieldOutcome::Found : FieldOutcome::FormulaNoMatch;
    if (parts.isEmpty()) {
        *outcome = FieldOutcome::LabelNotFound;
        // With no match at all the cell is one empty part, or the empty parts the formula yields.
        return field.settings->Formula.isEmpty() ? QStringList{QString()} : EmptyFormulaParts(field.settings->Formula);
    }
    return parts;
}

// Value of a single field whose label did not match: without a formula, or with a formula that is
// not a rewrite formula, the cell is one empty part; a rewrite formula is run over the whole
// record instead.
QStringList RecordExtractor::missingValue(const Field &field, const QString &record, FieldOutcome *outcome) const
{
    *outcome = FieldOutcome::LabelNotFound;
    const QString &formula = field.settings->Formula;
    if (formula.isEmpty())
        return {QString()};
    if (field.rewrite) {
        // A failing rewrite formula leaves the field empty without a report.
        try {
            bool matched = false;
            // When nothing matches, ApplyRewriteFormula returns the record's text with its tags
            // stripped, so the field holds that text and the outcome is RewriteNoMatch.
            QString value = ApplyRewriteFormula(DecodeEntities(record), field.rewrite->pattern,
                                                field.rewrite->replacement, &matched);
            *outcome = matched ? FieldOutcome::Rewritten : FieldOutcome::RewriteNoMatch;
            return {value};
        } catch (const std::exception &) {
            *outcome = FieldOutcome::RewriteFailed;
            return {QString()};
        }
    }
    return {QString()};
}

// With m_firstCutsRecords set, field 0 must match first: its value gets capitalisation only, with
// no control-character replacement, recogniser or formula, and a miss leaves every cell empty.
void RecordExtractor::extractFields(const QString &record)
{
    if (m_fields.empty())
        return;
    if (!m_firstCutsRecords) {
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            extractField(i, record);
        return;
    }

    const Field &first = m_fields.front();
    // Set before reading, so a thrown compile error leaves field 0 marked Failed and the later
    // fields NotReached.
    m_outcomes[0] = FieldOutcome::Failed;
    bool found = false;
    QString value = singleValue(first, record, &found);
    if (!found) {
        // No field 0: the row stays empty.
        std::fill(m_outcomes.begin(), m_outcomes.end(), FieldOutcome::FirstFieldMissing);
        m_outcomes[0] = FieldOutcome::LabelNotFound;
        return;
    }
    m_values[0] = {first.settings->Capitalized ? CapitalizeWords(value) : value};
    m_outcomes[0] = FieldOutcome::Found;

    for (std::size_t i = 1; i < m_fields.size(); ++i)
        extractField(i, record);
}

// The cell is assigned only once its value is complete, so a throw leaves the empty part that
// extract() put there.
void RecordExtractor::extractField(std::size_t i, const QString &record)
{
    const Field &field = m_fields[i];
    const FieldSpec &settings = *field.settings;
    QStringList &cell = m_values[static_cast<qsizetype>(i)];
    FieldOutcome &outcome = m_outcomes[i];
    if (settings.Label.isEmpty()) {
        outcome = FieldOutcome::LabelEmpty;
        return;
    }
    // Until the field is done: an exception leaves it so.
    outcome = FieldOutcome::Failed;
    if (settings.Multiple) {
        if (!field.pattern)
            throw RegexError(field.compileError);
        cell = multipleValue(field, record, &outcome);
        return;
    }
    bool found = false;
    QString value = singleValue(field, record, &found);
    if (!found) {
        cell = missingValue(field, record, &outcome);
        return;
    }
    value = ReplaceControlChars(value);
    bool shaped = true;
    // At most one recogniser applies, in this order: emails, then web addresses, then phones; only
    // when none is set does the formula cut the value into parts.
    if (settings.Emails) {
        cell = {ExtractEmail(value, &shaped)};
    } else if (settings.HTTPs) {
        cell = {ExtractWebAddress(value, &shaped)};
    } else if (settings.Phones) {
        cell = {ExtractPhone(value, &shaped)};
    } else {
        cell = ApplyFormulaParts(value, settings.Formula, &shaped);
        // A field without a formula counts as shaped, so a plain value is never reported as
        // FormulaNoMatch.
        shaped = shaped || settings.Formula.isEmpty();
    }
    if (settings.Capitalized)
        cell = capitalizeParts(cell);
    const bool recogniser = settings.Emails || settings.HTTPs || settings.Phones;
    // A recogniser's result that is empty but shaped still counts as Found; only formula results
    // whose parts are all empty become FormulaNoPart.
    if (!shaped)
        outcome = recogniser ? FieldOutcome::RecogniserNoMatch : FieldOutcome::FormulaNoMatch;
    else if (!recogniser && std::all_of(cell.cbegin(), cell.cend(), [](const QString &p) { return p.isEmpty(); }))
        outcome = FieldOutcome::FormulaNoPart;
    else
        outcome = FieldOutcome::Found;
}

// The reset at the top keeps the values and outcomes of the previous record out of this one.
CapturedRecord RecordExtractor::extract(const QString &onedataentry, int recordNumber)
{
    for (QStringList &cell : m_values)
        cell = QStringList{QString()};
    std::fill(m_outcomes.begin(), m_outcomes.end(), FieldOutcome::NotReached);

    // A thrown error ends the record: the failing field stays Failed, the later ones stay
    // NotReached, and the host gets the message under this record's number.
    try {
        extractFields(onedataentry);
    } catch (const UserError &e) {
        // The fields before the failing one are kept; it and the later ones stay empty.
        m_host.templateError(recordNumber, e.message());
    } catch (const std::exception &e) {
        // Any other standard exception is reported with its what() text, read as UTF-8.
        m_host.templateError(recordNumber, QString::fromUtf8(e.what()));
    }

    CapturedRecord out;
    out.number = recordNumber;
    out.cells = m_values;
    // Every row of a template has the same columns: a field cut by a group
    // formula spans as many as the formula has groups, whatever the value.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const Field &field = m_fields[i];
        QStringList &cell = out.cells[qsizetype(i)];
        if (field.settings->Multiple)
            continue;
        // Example: a formula counting three columns whose value gave one part gets two empty parts
        // appended; Multiple fields keep however many parts they found.
        while (cell.size() < field.columns)
            cell.append(QString());
    }
    // The further fields' character references are decoded; the first field
    // of records keeps its text as read.
    for (qsizetype i = m_firstCutsRecords ? 1 : 0; i < out.cells.size(); ++i) {
        for (QString &part : out.cells[i])
            part = DecodeEntities(part);
    }
    return out;
}

// Joins each cell's parts with the group separator, taken from the extractor's own values, which
// are neither padded to the field's columns nor entity-decoded as the row extract() returns is.
QStringList RecordExtractor::recordValues() const
{
    QStringList texts;
    for (const QStringList &cell : m_values)
        texts.append(cell.join(GroupSeparator));
    return texts;
}

// Decodes entities and strips tags, then rewrites the text of the first case-insensitive match
// only, so anything outside that match is dropped.
QString ApplyRewriteFormula(const QString &recordText, const QString &pattern, const QString &replacement,
                            bool *matched)
{
    if (matched)
        *matched = false;
    if (recordText.isEmpty())
        return QString();
    const QString subject = StripTags(DecodeEntities(recordText));
    // Compile and search errors are left to the caller on purpose: it leaves
    // the field empty rather than filling it with the whole record.
    const Regex re(pattern, Regex::CaseInsensitive | Regex::SingleLine);
    RegexMatch m;
    // No match returns the whole stripped text, with matched left false.
    if (!re.match(subject, 0, m))
        return subject;
    if (matched)
        *matched = true;
    try {
        return ReplaceAllMatches(m.captured(0), pattern, replacement);
    } catch (const RegexError &) {
        // A replacement that fails after the match still returns text: the stripped subject after
        // an "R--" mark, with matched already true.
        return QStringLiteral("R--") + subject;
    }
}

// Inserts RecordMarker before every match of the record pattern, then returns the text from each
// marker to the next; text before the first marker belongs to no record.
QStringList SplitRecords(const QString &pageText, const QString &recordPattern)
{
    const Regex pattern(recordPattern, Regex::CaseInsensitive | Regex::SingleLine);
    const QString marked = pattern.replaceAll(pageText, RecordMarker + QStringLiteral("\\0"));

    // One matcher for the whole page: QString::indexOf hashes its way through a
    // five-character needle one unit at a time, while the matcher's skip table,
    // built once, moves up to five.
    const QStringMatcher marker(RecordMarker);
    QStringList records;
    // indexIn gives -1 when the pattern never matched, which the check below also takes as no
    // record.
    const qsizetype first = marker.indexIn(marked);
    // A first marker within the opening five characters means no record.
    if (first < RecordMarker.size())
        return records;
    qsizetype start = first + RecordMarker.size();
    for (;;) {
        const qsizetype next = marker.indexIn(marked, start);
        if (next < 0) {
            records.append(marked.mid(start));
            break;
        }
        records.append(marked.mid(start, next - start));
        start = next + RecordMarker.size();
    }
    return records;
}

// Throws TemplateError when there are no fields, and ExtractionTimeout carrying the rows made so
// far when the deadline passes or the host gives up; both are checked only after a record is
// finished, so a record under way is never cut short.
std::vector<CapturedRecord> ExtractRecords(const QString &pageText, const TemplateState &state, ExtractionHost &host,
                                           QDeadlineTimer deadline, QStringList *detailLinks)
{
    if (state.FieldCount <= 0 || state.Fields.isEmpty())
        throw TemplateError(TemplateErrorMessage);

    const QStringList records = SplitRecords(pageText, state.Fields.front().Label);
    RecordExtractor extractor(state, host);
    std::vector<CapturedRecord> out;
    out.reserve(std::size_t(records.size()));
    const bool details = detailLinks && state.Detail.enabled();
    for (const QString &record : records) {
        // Records are numbered from one in page order: the row count before the push, plus one.
        out.push_back(extractor.extract(record, int(out.size()) + 1));
        if (details)
            detailLinks->append(DetailLinkOf(out.back(), record, state.Detail));
        host.fieldOutcomes(extractor.outcomes());
        host.recordTrace(record);
        if (deadline.hasExpired() || host.abandoned()) {
            const QString message = QStringLiteral("Extracting the records of the page took longer than the page "
                                                   "timeout (stopped after record %1 of %2).")
                                        .arg(QString::number(out.size()), QString::number(records.size()));
            throw ExtractionTimeout(message, std::move(out));
        }
    }
    return out;
}

// Reads a detail page as one record numbered 1 with the list-form extractor, so no field decides
// whether the page holds a record; the outcomes, when asked for, are those of that one record.
QList<QStringList> ExtractDetailFields(const QString &pageText, const DetailPageRule &rule, ExtractionHost &host,
                                       std::vector<FieldOutcome> *outcomes)
{
    RecordExtractor extractor(rule.Fields, host);
    CapturedRecord fields = extractor.extract(pageText, 1);
    if (outcomes)
        *outcomes = extractor.outcomes();
    return fields.cells;
}

// LinkField names a cell of the row already made, and that cell's first part is taken, empty if
// the cell does not exist; otherwise the Link label is run as a one-field extraction over the
// record text and its parts are joined.
QString DetailLinkOf(const CapturedRecord &record, const QString &recordText, const DetailPageRule &rule)
{
    QString link;
    if (rule.LinkField >= 0) {
        link = record.cells.value(rule.LinkField).value(0);
    } else if (!rule.Link.isEmpty()) {
        // A link that does not compile is the loader's to report; here it finds no link.
        ExtractionHost silent;
        RecordExtractor extractor(QList<FieldSpec>{FieldSpec{rule.Link, rule.LinkFormula}}, silent);
        link = extractor.extract(recordText).cells.value(0).join(QString());
    }
    link = link.trimmed();
    // A link's markup ("OH: <a href=...>") leads where its href does.
    const Regex href(QStringLiteral("\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"), Regex::CaseInsensitive);
    RegexMatch m;
    if (link.contains(u'<') && href.match(link, 0, m))
        link = DecodeEntities(m.captured(m.lastGroup()));
    return link;
}

// Returns an empty address for an empty link, an invalid result, a missing scheme, or a javascript
// or mailto link; otherwise the link is resolved against the list page and its fragment dropped,
// so "item?id=4#top" comes back without "#top".
QUrl DetailAddress(const QString &link, const QUrl &page)
{
    if (link.isEmpty())
        return {};
    const QUrl url = page.resolved(QUrl(link));
    if (!url.isValid() || url.scheme().isEmpty() || url.scheme() == u"javascript" || url.scheme() == u"mailto")
        return {};
    return url.adjusted(QUrl::RemoveFragment);
}

void FailureCountingHost::templateError(int record, const QString &cause)
{
    // The post-increment sees zero only on the first call, so only the first error's record and
    // cause are kept; every error is counted and passed on to the wrapped host.
    if (m_tally.failed++ == 0) {
        m_tally.firstFailedRecord = record;
        m_tally.firstFailure = cause;
    }
    m_host.templateError(record, cause);
}

} // namespace harvexa
