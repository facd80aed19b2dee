#pragma once
// The value cleaners a user turned on, applied to each captured record before
// the duplicate test sees it: phone numbers of fields with the Phones flag in
// their international form, e-mail addresses of fields with the Emails flag
// that are not valid emptied. So one business printed two ways is one row.
//
//   RecordCleaner cleaner(templateState, {QStringLiteral("US"), true});
//   cleaner.clean(record);

#include "base/record.h"

#include <QString>

#include <functional>
#include <memory>

namespace harvexa {

class PhoneNormalizer;
struct TemplateState;

struct CleanOptions
{
    QString phoneRegion; // empty: phone numbers stay as found
    bool validEmails = false; // empty the e-mail values that are not valid addresses
};

class RecordCleaner
{
public:
    // Throws UnknownRegionError for a region the phone data does not know.
    RecordCleaner(const TemplateState &state, const CleanOptions &options);
    ~RecordCleaner();
    RecordCleaner(const RecordCleaner &) = delete;
    RecordCleaner &operator=(const RecordCleaner &) = delete;

    // True when some cleaner is on.
    bool active() const;
    void clean(CapturedRecord &record);
    // The e-mail values emptied so far.
    int invalidEmails() const { return m_invalidEmails; }

    // The cleaner as a capture run's record filter (CaptureRun::setRecordFilter),
    // keeping it alive as long as the run keeps the filter; empty when no
    // cleaner is on, so the run has nothing to call.
    static std::function<void(CapturedRecord &)> recordFilter(const std::shared_ptr<RecordCleaner> &cleaner);

private:
    QList<bool> m_phones;
    QList<bool> m_emails;
    std::unique_ptr<PhoneNormalizer> m_normalizer;
    bool m_validEmails;
    int m_invalidEmails = 0;
};

} // namespace harvexa
