#pragma once
// Picking a field's label from the page: the user points at a value the page
// shows (selects it in the browser), and the picker proposes the label that
// stands before that value in the page text, in the template language, so
// that the field finds the same kind of value in every record.
//
// The page text has one line per element, "TAGidclass: value" (a link gives
// "...OH: markup" and "...IT: text"; capture/pagelines.h reads it). The
// picker finds the line that holds the picked value, takes its head (tag, id
// and class) and, when the value is the end of the line after words ending
// in ": " ("Phone: 555 ..."), those words.
// Where the heads differ from record to record (numbered ids, alternating
// classes), the differing part becomes a wildcard. Of the labels it can make,
// it keeps the one that finds a value in the most records and still finds the
// picked value in the record it was picked from. When the picked value is
// an e-mail address, a web address or a phone number and the line holds more
// (a sentence around it), it sets the Emails, HTTPs or Phones flag that cuts
// such a value out of the line.
//
//   LabelProposal p = ProposeLabel(pageText, state, 2, u"info@bluecafe.test"_s);
//   if (p.ok())
//       show(p.field.Label, p.hits, p.records);   // "Pmail", 4 of 4, Emails set
//
// The next-page element is picked the same way from the link the user points
// at: NextPageRuleForLink.

#include "template/templatestate.h"

#include <QString>

namespace harvexa {

struct LabelHits
{
    int records = 0; // records of the page (for field 0: as this label cuts them)
    int hits = 0; // records in which the label finds a value
    QString error; // the label does not compile: the engine's words
};

// How many records of pageText `label` finds a value in, as field `field` of
// state (field 0 also cuts the page into records; a field past the last is a
// new one, cut by field 0's label).
LabelHits CountLabelHits(const QString &pageText, const TemplateState &state, int field, const QString &label);

struct LabelProposal
{
    FieldSpec field; // Label, and the flags that cut the picked value out of the line's
    QString value; // what the label finds in the record the value was picked from
    LabelHits hits;
    bool ok() const { return !value.isEmpty(); }
};

// The label for field `field` of state (state.FieldCount for a new field)
// that finds `picked` where the page shows it. An empty proposal when the
// page text does not hold the picked text on one line.
LabelProposal ProposeLabel(const QString &pageText, const TemplateState &state, int field, const QString &picked);

// What the user pointed at as the next-page element.
struct PickedLink
{
    QString text; // its rendered text
    QString title; // its title attribute
    QString imageName; // the file name of an image it shows, when it has no text
    QString tagName = QStringLiteral("A");
};

// The next-page rule that finds this element: by its text, else its title,
// else its image. Keeps rule's other settings; an empty rule when the element
// has nothing to be found by.
NextPageRule NextPageRuleForLink(const PickedLink &link, const NextPageRule &rule);

// `text` as part of a label that finds it literally: regular-expression
// characters escaped, and no "*", which a label reads as a wildcard.
QString LiteralLabelText(const QString &text);

} // namespace harvexa
