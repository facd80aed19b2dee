#pragma once
// The extraction template currently open, and its loader.
//
// A QXT template is an INI file (see template/inifile.h) that lists the fields
// of one record, how each value is shaped, how the next result page is found
// and which links reveal hidden phone numbers. OpenCurrentQXTini reads one into
// the program-wide TemplateState and tells the window, through a
// TemplateLoadHost, what to show: the wait message, the grid column captions,
// the author line and the start address. It is LoadTemplate, which reads and
// checks without a window, then ApplyTemplate (both in template/templateloader.h).
//
//   TemplateState state;
//   state.FileName = path;
//   LoadResult r = OpenCurrentQXTini(path, state, window);   // throws TemplateError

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
    QString Label = MissingFieldText;     // field 0's label also cuts the page into records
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
    QString Pattern;      // alternatives separated by vertical bars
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

struct TemplateState
{
    int FieldCount = 0;
    QList<FieldSpec> Fields;   // FieldCount entries, in template order
    NextPageRule NextPage;
    QString PhoneTogglePattern;
    // The path of the open template; empty means none is open. The open command
    // and start-up write it, never the loader.
    QString FileName;

    friend bool operator==(const TemplateState &, const TemplateState &) = default;
};

// What a load reads but does not keep in TemplateState.
struct LoadResult
{
    QString StartAddress;   // [WebSource] URL, possibly empty
    QString Author;         // [Author] Name, "Unknown Author" when absent
    QString AuthorLine;     // "QXT extraction template created by " + Author
};

// The loader's calls into the window, in the order it makes them. Each does
// nothing by default, so a headless caller overrides only what it needs.
class TemplateLoadHost
{
public:
    virtual ~TemplateLoadHost() = default;
    // Shows message and returns when the page the engine holds is complete.
    virtual void waitForPageToLoad(const QString & /*message*/) {}
    // Every caption becomes "--"; columns captioned "--" are appended up to
    // fieldCount. Columns are never removed: the grid's rows keep their cells.
    virtual void resetColumns(int /*fieldCount*/) {}
    virtual void setColumnCaption(int /*column*/, const QString & /*caption*/) {}
    virtual void showAuthor(const QString & /*line*/) {}
    // Starts loading url, the start address of the template at templatePath,
    // without waiting for it; called even when url is empty.
    virtual void openStartAddress(const QString & /*url*/, const QString & /*templatePath*/) {}
};

// "Now opening QXT file: " CR LF <file name without folder> CR LF "Kindly wait for the page to load... "
QString OpeningMessage(const QString &fileName);

// Loads the template at fileName into state (all but state.FileName). A missing
// or unreadable file loads as one with every key at its default. Throws
// TemplateError for a negative FieldCount, one above FieldCountMax or a file
// over TemplateFileMax, before the host is asked to change anything and with
// state untouched; state is only ever replaced as a whole.
LoadResult OpenCurrentQXTini(const QString &fileName, TemplateState &state,
                             TemplateLoadHost &host);
// The same without a window.
LoadResult OpenCurrentQXTini(const QString &fileName, TemplateState &state);

// The user's documents folder. Throws TemplateError("Could not find MyDocuments
// folder location.") when the system names none.
QString GetMyDocumentsFolder();

} // namespace harvexa
