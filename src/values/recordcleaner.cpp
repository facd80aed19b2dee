/*
 * Builds one phone flag and one e-mail flag per cell from the template's fields, then rewrites
 * captured records in place. For a flagged phone cell, the first value goes through the
 * PhoneNormalizer. For a flagged e-mail cell, a first value that fails IsValidEmail is emptied and
 * counted. recordFilter hands a shared cleaner to a run only when some cleaner is on.
 */
#include "values/recordcleaner.h"

#include "template/templatestate.h"
#include "values/emailcheck.h"
#include "values/phonenumbers.h"

namespace harvexa {

RecordCleaner::RecordCleaner(const TemplateState &state, const CleanOptions &options)
    : m_validEmails(options.validEmails)
{
    if (!options.phoneRegion.isEmpty())
        m_normalizer = std::make_unique<PhoneNormalizer>(options.phoneRegion);
    // A detail page's fields are the cells after the list fields.
    const QList<FieldSpec> fields
        = state.Detail.enabled() ? state.Fields.mid(0, state.FieldCount) + state.Detail.Fields : state.Fields;
    for (const FieldSpec &field : fields) {
        // A field marked Multiple gets false in both lists, so clean never changes its cells.
        m_phones.append(field.Phones && !field.Multiple);
        m_emails.append(field.Emails && !field.Multiple);
    }
}

RecordCleaner::~RecordCleaner() = default;

bool RecordCleaner::active() const
{
    return m_normalizer || m_validEmails;
}

std::function<void(CapturedRecord &)> RecordCleaner::recordFilter(const std::shared_ptr<RecordCleaner> &cleaner)
{
    if (!cleaner || !cleaner->active())
        return {};
    return [cleaner](CapturedRecord &record) { cleaner->clean(record); };
}

void RecordCleaner::clean(CapturedRecord &record)
{
    // A record with more cells than the template has fields keeps its extra cells unchanged;
    // m_phones and m_emails always have the same length.
    for (qsizetype i = 0; i < record.cells.size() && i < m_phones.size(); ++i) {
        QStringList &cell = record.cells[i];
        if (cell.isEmpty())
            continue;
        if (m_normalizer && m_phones[i])
            cell.front() = m_normalizer->normalize(cell.front());
        if (m_validEmails && m_emails[i] && !cell.front().isEmpty() && !IsValidEmail(cell.front())) {
            cell.front().clear();
            ++m_invalidEmails;
        }
    }
}

} // namespace harvexa
