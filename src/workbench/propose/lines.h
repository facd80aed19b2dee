#pragma once
// The proposer's first stage: the page texts proposed for (the page, and the
// next result page when the caller read it) as one list of lines, what each
// line is beside the lines around it, and the ways lines are grouped, from
// their exact label to their tag alone.

#include "capture/pagelines.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace harvexa::propose {

// A line of one of the pages.
struct Line : PageLine
{
    int page = 0; // 0 for the page proposed for, 1 for its next page
};

// The lines of one page: [from, to).
struct PageSpan
{
    int from = 0;
    int to = 0;
};

// What a line is beside the lines after it, and what it holds.
struct LineFacts
{
    bool container = false; // holds the text of the lines after it
    bool part = false; // a part of the value of a line before it
    bool aroundLink = false; // holds a link's text and nothing else
    bool phone = false; // holds a phone number
    bool email = false; // holds an e-mail address
    bool contact() const { return phone || email; }
};

// The pages proposed for, read.
struct Pages
{
    QStringList texts; // the page proposed for, then its next page when it has lines
    QList<Line> lines; // the lines of every page, one page after the other
    QList<PageSpan> spans; // where each page's lines are
    QList<LineFacts> facts; // per line
};

// The next page is left out when it is the same text or holds no line.
Pages ReadPages(const QString &pageText, const QString &nextPageText);

// The page whose lines hold `line`.
const PageSpan &PageOfLine(const QList<PageSpan> &pages, int line);
// The positions (line numbers) on `page`.
QList<int> OnPage(const QList<int> &positions, const PageSpan &page);

// A line of each record, as a list of line numbers, one a record, -1 where
// a record has none: its line in the first record that has one; the values
// of its lines in the records that have one; one line of each label among
// them, in page order.
int FirstLine(const QList<int> &lineOf);
QStringList ValuesOf(const QList<int> &lineOf, const QList<Line> &lines);
QList<PageLine> LabelsOf(const QList<int> &lineOf, const QList<Line> &lines);
// Appends line to lines unless a line of its label is there already.
void AppendLabel(QList<PageLine> &lines, const PageLine &line);

// Ways of grouping lines, finest first: by their exact label; with the digit
// runs of their ids and classes generalised (a record number); up to their
// label's first blank as well (a class some records add); by their tag alone
// (classes that alternate).
enum Level { Exact, Digits, Stem, TagOnly, LevelCount };

QString LevelKey(Level level, const PageLine &line);

// Stands for a run of digits in a generalised line label.
constexpr char16_t DigitRun = u'\uE000';

// The line label with every run of digits in its id and class replaced by
// DigitRun: lines that differ only in a record number (id="item-17").
QString DigitKey(const PageLine &line);

// The shape of each line's label, by which record blocks are alike: each
// record's own numbers in its ids make no block unlike the others, nor do
// ids made of its name (a label of a shape no other line of its page has
// counts by its tag).
QStringList LineShapes(const QList<Line> &lines);

} // namespace harvexa::propose
