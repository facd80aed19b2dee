#pragma once
// What the proposal says to the user, built apart from it: the records and
// the line that opens them, each field with its label, flags and formula and
// how many records it finds a value in, the lines left out, whether and how
// the labels were checked on the next result page, the links that reveal
// phone numbers and the next-page rule.

#include "workbench/proposer.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace harvexa::propose {

// What the explanation says besides the proposal itself.
struct ProposalNotes
{
    enum class NextPage {
        NotRead, // no next page was given
        Checked, // the labels were checked on it
        NotCut, // no record label cuts it as it cuts the page: the labels are the page's own
    };

    double spacing = 0; // the mean number of lines from one record's opening to the next's, on the page
    QStringList leftOut; // the line labels of kinds no label finds alone
    QString reveal; // the text of the links that show the phone numbers, or empty
    NextPage nextPage = NextPage::NotRead;
    QList<int> foundOnNextPage; // Checked: per field, the next page's records it finds a value in
};

QString Explanation(const Proposal &proposal, const ProposalNotes &notes);

// Why there is no proposal: no line label recurs; the lines of `lineKey`
// recur but no label cuts the page at them alone.
QString NoStructureExplanation();
QString NoRecordLabelExplanation(const QString &lineKey);

} // namespace harvexa::propose
