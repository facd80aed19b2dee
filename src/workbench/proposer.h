#pragma once
// A first template for a result page, proposed from the page itself.
//
// A directory's result page repeats one block per record, so its page text
// (browser/pagetext.h) repeats the same few line labels again and again. The
// proposer finds the label that opens each block with the most regular
// spacing, takes every further kind of line that recurs within the blocks as
// a field, sets the Phones, Emails and HTTPs flags where the program's
// recognisers find such values, and picks from the page's elements the link or
// button that reads like "next" for the next-page rule. Given the page that
// link opens too, it proposes for the records of both pages, so that labels
// whose ids and classes differ from record to record and page to page become
// wildcards. Before it answers it runs the proposed template over the pages
// with the capture's own extraction, so every label it proposes finds what it
// was chosen for, and no value from outside its record (a pager, a footer).
//
// The caller reads the next page by clicking the element ProposeNextPage
// chooses (Proposal::nextPageElement is the same) and waiting for it, as a
// capture turns pages; without it the explanation says that the labels were
// checked on one page only.
//
//   Proposal p = ProposeTemplate(engine.pageText(), engine.elements(ProposalElementTags()),
//                                nextPageText);   // the page the next-page element opens, or empty
//   if (!p.found())
//       show(p.explanation);          // no repeating structure
//   else
//       edit(p.state);                // FieldCount, Fields, NextPage
//
// Pure: nothing but its arguments is read, nothing is changed. The work is
// done in stages, one file each in workbench/propose/: lines, boundary,
// records, kinds, fields, nextpage, and the explanation apart.

#include "capture/pageelements.h"
#include "template/templatestate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace harvexa {

// One proposed field, beside its FieldSpec in Proposal::state.
struct ProposedField
{
    QString caption; // what the lines say the value is: "name", "phone", "E-mail", ...
    QString lineKey; // the line label (tag, id and class) the value stands under in the first record
    QString example; // the value, as a capture gives it, in the first record that has one
    int found = 0; // records in which the field has a value
};

struct Proposal
{
    // The proposed template: FieldCount, Fields and NextPage; the rest at its
    // defaults, FileName empty.
    TemplateState state;
    QList<ProposedField> fields; // one per field of state, in the same order
    int records = 0; // the records the template cuts the page into
    QString recordKey; // the line label that opens every record
    // The element (ElementInfo::index) the next-page rule matches, and its
    // text as a user sees it; -1 and empty when no element reads like "next".
    int nextPageElement = -1;
    QString nextPageText;
    // The records the template gives on the next result page it was checked
    // on; -1 when no next page was given.
    int nextPageRecords = -1;
    // A few lines for the user: what was found, or why nothing was.
    QString explanation;

    bool found() const { return records > 0; }
};

// The tag names, besides anchors, whose elements may lead to the next page;
// the elements to read for ProposeTemplate (HtmlEngine::elements).
QStringList ProposalElementTags();

// Proposes a template for the page whose page text is pageText. elements are
// the page's links and buttons (any elements; those that are no anchor and not
// of ProposalElementTags are passed over). nextPageText, when given, is the
// page text of the result page the next-page element leads to: the records
// are looked for on both, and every label must find its values in the
// records of both, so that ids and classes that differ from page to page
// become wildcards. A page without a repeating structure gives a Proposal
// that found nothing (records 0, no fields).
Proposal ProposeTemplate(const QString &pageText, const std::vector<ElementInfo> &elements = {},
                         const QString &nextPageText = QString());

// The next-page rule for elements alone: the bottom-most link or button whose
// text, title or another attribute reads like "next" (Next, Next page, ›, »,
// More results, Weiter, Suivant, Siguiente, ...). An empty Pattern when none
// does; chosen, when given, receives the element's index or -1.
NextPageRule ProposeNextPage(const std::vector<ElementInfo> &elements, int *chosen = nullptr);

} // namespace harvexa
