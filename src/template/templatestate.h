#pragma once
// The extraction template's state: what a capture reads of a template.
//
// A QXT template is an INI file (see template/inifile.h) that lists the fields
// of one record, how each value is shaped, how the next result page is found
// and which links reveal hidden phone numbers. LoadTemplate
// (template/templateloader.h) reads one into a TemplateState; a capture run
// holds its own snapshot of one.
//
//   TemplateState state = LoadTemplate(path).state;
//   state.FileName = path;

#include "base/usererror.h"

#include <QList>
#include <QString>

namespace harvexa {

// A template that cannot be loaded, or no documents folder.
class TemplateError : public UserError
{
public:
    using UserError::UserError;
};

// The most fields a template may declare. Every field costs a grid column and
// seven key lookups at load, so a count of millions would hold the program for
// minutes and gigabytes before any error could show.
inline constexpr int FieldCountMax = 10'000;

// What a field's key gives when the template has none, for labels and formulas alike.
inline const QString MissingFieldText = QStringLiteral("--");
inline const QString UnknownAuthor = QStringLiteral("Unknown Author");

struct FieldSpec
{
    QString Label = MissingFieldText; // field 0's label also cuts the page into records
    QString Formula = MissingFieldText;
    bool Multiple = false;
    bool Emails = false;
    bool HTTPs = false;
    bool Phones = false;
    bool Capitalized = false;

    friend bool operator==(const FieldSpec &, const FieldSpec &) = default;
};

struct NextPageRule
{
    QString Pattern; // alternatives separated by vertical bars
    QString Type;
    bool Delay = false;
    QString LinkType;
    QString TagName = QStringLiteral("A");

    friend bool operator==(const NextPageRule &, const NextPageRule &) = default;
};

// What a next-page rule's Type names: the element property its alternatives
// equal, or (ByImage) the element's markup they are contained in.
enum class NextPageType { Unknown, ByText, ByTitle, ById, ByClass, ByImage };
// The keyword type names (nextpagebytext, ...bytitle, ...byid, ...byclass,
// ...byimage, ASCII letters in any case); Unknown for any other type, with
// which no element ever matches.
NextPageType NextPageTypeOf(const QString &type);
bool IsNextPageType(const QString &type);
// For telling an author about a type that is none of those keywords:
// "\"type\" is none of nextpagebytext, ... and nextpagebyimage".
QString NotANextPageType(const QString &type);

// Where a record's own page (its detail page) is found, and the fields read
// from it. A record's link is either the value of one of its list fields (an
// address) or the first line of its text that Link matches, shaped by
// LinkFormula as a field's formula shapes its value; a link given as markup
// leads to its href. Detail fields are read from the detail page's whole page
// text as fields after the first are read from a record: no label cuts it.
struct DetailPageRule
{
    int LinkField = -1; // the list field whose value is the address; -1: none
    QString Link; // a label in the label language; empty: none
    QString LinkFormula;
    QList<FieldSpec> Fields;

    // Records lead to detail pages: a link is named.
    bool enabled() const { return LinkField >= 0 || !Link.isEmpty(); }
    friend bool operator==(const DetailPageRule &, const DetailPageRule &) = default;
};

struct TemplateState
{
    int FieldCount = 0;
    QList<FieldSpec> Fields; // FieldCount entries, in template order
    NextPageRule NextPage;
    QString PhoneTogglePattern;
    DetailPageRule Detail;
    // The path of the template; empty means there is none (a capture then
    // says so). The loader leaves it empty.
    QString FileName;

    friend bool operator==(const TemplateState &, const TemplateState &) = default;
};

// The user's documents folder. Throws TemplateError("Could not find MyDocuments
// folder location.") when the system names none.
QString DocumentsFolder();

} // namespace harvexa
