#pragma once
// The proposer's fourth stage, the kinds of line within the records: each
// recurring kind of line (its label and its place among the lines of that
// label, or the caption line before it) and the values a capture would give
// from it, record by record.

#include "workbench/propose/lines.h"
#include "workbench/propose/recognisers.h"
#include "workbench/propose/records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace harvexa::propose {

// A line that says what the next one holds ("Phone:", "E-mail"): the same
// short text in many records, with no value of its own.
struct CaptionLine
{
    QString label;
    QString value;
    friend bool operator==(const CaptionLine &, const CaptionLine &) = default;
};

struct LineKind
{
    Level level = Exact;
    int ordinal = 1; // the ordinal-th line of its group within the record
    QList<int> lineOf; // per record: its line, or -1
    int present = 0; // records with a line of the kind

    int caption = -1; // the caption line right before each of its lines (an index into captions), or -1
    QString inlineCaption; // the words before ": " that start each of its values ("Phone"), or empty
    QString type; // what its values are ("email", "link:tel", ...), when all are alike
    bool told = false; // its lines were told from others of their label by caption and type
    int plainOrdinal = 1; // its line is the plainOrdinal-th of its label in every record; 0 when not

    Recogniser recogniser = Recogniser::None; // the one that finds its values
    QStringList values; // per record: the value a capture gives, empty when absent
    double meanOffset = 0; // its mean line offset from the record's start
};

struct LineKinds
{
    QList<CaptionLine> captions;
    std::vector<LineKind> kinds; // those in at least a fifth of the records, two at least
};

// The kinds of line of the records. Lines are first grouped by their exact
// label; those left over by their label with digit runs generalised, then up
// to its first blank, then by their tag alone. A line right after a caption
// is grouped by that caption too, so a value keeps its kind when the record
// leaves out the lines before it; so is a line whose label recurs within a
// record, by the caption its text starts with, by what it holds or where it
// leads (the e-mail link apart from the web link) and by the last line
// before it of another label (the listing's links apart from an
// advertisement's). Caption lines, containers, parts of another line's value
// and the lines in `taken` are no kind's.
LineKinds FindLineKinds(const Pages &pages, const Records &records, const QSet<int> &taken);

bool AllEqual(const QStringList &values);

} // namespace harvexa::propose
