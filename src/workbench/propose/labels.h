#pragma once
// Labels in the template language for the lines the proposer chose, and
// their check with the capture's own patterns (LabelToPattern) on the
// records as the capture cuts them.

#include "workbench/propose/lines.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace harvexa::propose {

// Text that stands for itself in a label (the picker's escaping; the digit
// run marker passes through it unchanged).
QString LiteralLabel(QStringView text);
// The label for lines whose labels were generalised: each digit run becomes
// `digits`.
QString WithDigitRuns(const QString &label, QStringView digits);
// Ends a record label where the line label ends: a generalised record label
// would otherwise also open a record at any longer label, or inside a value.
QString AtLabelEnd(const QString &label);
// Anchors a label at the start of a line, for labels that also occur inside
// other lines.
QString AtLineStart(const QString &label);

// The ways of writing one label that matches each of lines' labels (lines of
// one tag), most exact first: the label itself; its digit runs as wildcards;
// the start and end the labels share with a wildcard between them (ids and
// classes that vary from record to record, a class some records add); the
// parts that differ spelt out. Record labels are used as a regular
// expression as written, where "*" is no wildcard: they get a character
// class instead, and end where the line label ends.
QStringList GeneralLabels(const QList<PageLine> &lines, bool recordLabel);

// A label, and how many characters of its line's value it takes as its own
// (a caption it ends in: "Pinfo: Phone" leaves the value after "Phone: ").
struct LabelForm
{
    QString label;
    qsizetype skip = 0;
};

// How many records a label gives its line's own value in, and in how many it
// gives another or none.
struct LabelCheck
{
    int right = 0;
    int wrong = 0;
};

// The label checked on recordTexts, where lineOf holds each record's line
// that should give its value (-1 where none should).
LabelCheck CheckLabel(const LabelForm &form, const QList<int> &lineOf, const QList<Line> &lines,
                      const QStringList &recordTexts);

// The first of forms that gives the value of lineOf's line in every record
// that has one and nothing elsewhere: a label that takes another line's
// value where there is none (another field's, the footer's, a pager's) is no
// answer.
std::optional<LabelForm> BestLabel(const QList<LabelForm> &forms, const QList<int> &lineOf, const QList<Line> &lines,
                                   const QStringList &recordTexts);

} // namespace harvexa::propose
