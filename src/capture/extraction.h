#pragma once
// Field extraction and record segmentation: the page text of one result page is
// cut into records wherever field 0's label matches, and each record's fields
// are found by their labels and shaped by their flags and formulas into a
// CapturedRecord. Extraction itself changes nothing: the result rows take the
// records they do not hold yet.
//
//   std::vector<CapturedRecord> records = ExtractRecords(pageText, state, host);

#include "base/record.h"
#include "base/usererror.h"
#include "template/templatestate.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace harvexa {

class Regex;

// Shown once for every record in which a label or formula fails, and for a
// capture with a template that has no fields.
inline const QString TemplateErrorMessage
    = QStringLiteral("Your QXT template does not work properly. Kindly revise it!");
// Inserted in front of every record in the page text; one already in the page counts too.
inline const QString RecordMarker = QStringLiteral("--+--");

// How extraction came by one field's value: what a preview tells the author
// about a value that is empty or not what the template shapes.
enum class FieldOutcome : quint8 {
    Found, // the label's value, shaped as the template says
    LabelEmpty, // an empty label: the field is skipped
    LabelNotFound,
    FirstFieldMissing, // field 0 was not found, so the whole row stays empty
    Rewritten, // the label was not found; the rewrite formula gave the value
    RewriteNoMatch, // ... its pattern did not match: the record's whole text
    RewriteFailed, // ... its pattern failed: the field stays empty
    FormulaNoMatch, // the formula did not match: the value is kept whole
    FormulaNoPart, // the formula matched and kept nothing
    RecogniserNoMatch, // Emails, HTTPs or Phones found nothing: the value is kept as found
    Failed, // the field's label or formula failed (reported to the host)
    NotReached, // an earlier field failed and the record's extraction stopped
};

// What extraction tells the window (message box, record trace) or a headless run (stderr).
class ExtractionHost
{
public:
    virtual ~ExtractionHost() = default;
    // A label or formula failed in record `record` (1-based, page order); the
    // fields before it were kept. `cause` is the engine's message.
    virtual void templateError(int /*record*/, const QString & /*cause*/) {}
    // The text of the record just handed to extraction.
    virtual void recordTrace(const QString & /*recordText*/) {}
    // How each field of that record came by its value (just before recordTrace).
    virtual void fieldOutcomes(const std::vector<FieldOutcome> & /*outcomes*/) {}
    // Asked after each record: true when the records are no longer wanted;
    // extraction then ends as it does at its deadline.
    virtual bool abandoned() const { return false; }
};

struct CaptureTally
{
    int records = 0; // records found in the page
    int added = 0; // rows appended (the others were duplicates)
    int withValue = 0; // records that hold a value in some field (holdsValue)
    int failed = 0; // records in which a label or formula failed
    int firstFailedRecord = 0; // the first of them (1-based, page order); 0 when none
    QString firstFailure; // what failed there
    // With detail pages: how many the page's new records led to, how many
    // of them failed, and the first failure's reason and address.
    int details = 0;
    int detailsFailed = 0;
    QString firstDetailFailure;
};

// Passes what extraction tells on to another host, and counts the records in
// which a label or formula failed into a page's tally, keeping the first
// cause: a page can then report its failures once, whatever their number.
class FailureCountingHost : public ExtractionHost
{
public:
    FailureCountingHost(ExtractionHost &host, CaptureTally &tally) : m_host(host), m_tally(tally) {}
    void templateError(int record, const QString &cause) override;
    void recordTrace(const QString &recordText) override { m_host.recordTrace(recordText); }
    void fieldOutcomes(const std::vector<FieldOutcome> &outcomes) override { m_host.fieldOutcomes(outcomes); }

private:
    ExtractionHost &m_host;
    CaptureTally &m_tally;
};

// Extracts records with one template. The field patterns are compiled once;
// a pattern that does not compile fails again in every record that reaches it.
class RecordExtractor
{
public:
    RecordExtractor(const TemplateState &state, ExtractionHost &host);
    // Fields that no label of theirs cuts into records (a detail page's, a
    // record's link): every one is read as fields after the first are, and
    // the record is never emptied for a missing first field.
    RecordExtractor(const QList<FieldSpec> &fields, ExtractionHost &host);
    ~RecordExtractor();
    RecordExtractor(const RecordExtractor &) = delete;
    RecordExtractor &operator=(const RecordExtractor &) = delete;

    // The record in one record's text: a cell per field. A label or formula
    // that fails is reported to the host with `recordNumber`; the fields
    // before it are kept and the rest stay empty.
    CapturedRecord extract(const QString &onedataentry, int recordNumber = 0);
    // The cell texts of the last record extracted.
    QStringList recordValues() const;
    // How each field of the last record extracted came by its value.
    const std::vector<FieldOutcome> &outcomes() const { return m_outcomes; }

private:
    struct Field;
    void extractFields(const QString &record);
    void extractField(std::size_t i, const QString &record);
    QString singleValue(const Field &field, const QString &record, bool *found) const;
    QStringList multipleValue(const Field &field, const QString &record, FieldOutcome *outcome) const;
    QStringList missingValue(const Field &field, const QString &record, FieldOutcome *outcome) const;

    ExtractionHost &m_host;
    bool m_firstCutsRecords = true;
    QList<FieldSpec> m_specs; // what m_fields point at
    std::vector<Field> m_fields;
    QList<QStringList> m_values;
    std::vector<FieldOutcome> m_outcomes;
};

// Extraction that ran past its deadline.
class ExtractionTimeout : public UserError
{
public:
    ExtractionTimeout(const QString &message, std::vector<CapturedRecord> extracted)
        : UserError(message)
        , m_extracted(std::move(extracted))
    {}
    // The records extracted before the deadline, in page order.
    const std::vector<CapturedRecord> &extracted() const { return m_extracted; }

private:
    std::vector<CapturedRecord> m_extracted;
};

// The records of one page text, in page order, each reported to the host's
// record trace. Throws RegexError for a record pattern that does not compile,
// and TemplateError(TemplateErrorMessage) for a template without fields.
// With a deadline (a QDeadlineTimer that is not forever), throws
// ExtractionTimeout once it has passed, checked after each record: every
// pattern search is bounded on its own, but a template whose labels search
// long in every record would otherwise hold a page for minutes.
// detailLinks, when given, receives each record's link to its detail page
// (DetailLinkOf), in the same order, when the template reads detail pages.
std::vector<CapturedRecord> ExtractRecords(const QString &pageText, const TemplateState &state, ExtractionHost &host,
                                           QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever),
                                           QStringList *detailLinks = nullptr);

// The value a rewrite formula (ParseRewriteFormula) pulls out of a record
// whose field label is missing: the first match of pattern in the record's
// text, markup removed and references decoded, rewritten by replacement.
// matched, when given, tells whether the pattern matched (the value is the
// record's whole text when it did not). Throws RegexError for a pattern that
// does not compile or a search that hits its limits; a rewrite of the match
// that fails gives "R--" and the text.
QString ApplyRewriteFormula(const QString &recordText, const QString &pattern, const QString &replacement,
                            bool *matched = nullptr);

// The detail page's fields, read from the detail page's page text as the
// fields after the first are read from a record (RecordExtractor's fields
// mode); a failing label or formula is told to the host as record 1.
// outcomes, when given, says how each field came by its value.
QList<QStringList> ExtractDetailFields(const QString &pageText, const DetailPageRule &rule, ExtractionHost &host,
                                       std::vector<FieldOutcome> *outcomes = nullptr);

// The link to a record's detail page as the rule finds it: the value of the
// link field, or of the record text's first line that the link label
// matches, shaped by the link formula; an href when the value is a link's
// markup. Empty when the record has none.
QString DetailLinkOf(const CapturedRecord &record, const QString &recordText, const DetailPageRule &rule);
// The address a detail link leads to, read against the page the record came
// from; empty for an empty link or one that is no address.
QUrl DetailAddress(const QString &link, const QUrl &page);

// The records of a page text, in order (the text before the first record dropped).
QStringList SplitRecords(const QString &pageText, const QString &recordPattern);

} // namespace harvexa
