#pragma once
// Reading a template apart from showing it.
//
// LoadTemplate reads and checks a QXT template and touches nothing else: no
// window, no engine, no open template. What it finds wrong comes back as
// diagnostics, so batch mode, a template check from the command line and a
// template editor can all ask the same question. Which diagnostics refuse a
// template is the caller's choice: batch mode refuses any error, the window
// opens a template whose patterns do not compile.
//
//   LoadedTemplate loaded = LoadTemplate(path);
//   for (const TemplateDiagnostic &d : loaded.diagnostics)
//       print(d.message);
//   if (loaded.ok())
//       use(loaded.state);

#include "template/templatestate.h"

#include <QList>
#include <QString>

namespace harvexa {

// Larger templates are refused unread: the whole file, its text and its parse
// are held at once, and a 1 GB file took 3 GB.
inline constexpr qint64 TemplateFileMax = 16 * 1024 * 1024;

// One thing wrong with a template. code is stable, for programs to act on:
//   file-missing, file-unreadable, file-too-large   the file itself
//   not-a-template              there is no [Fields] section
//   utf16-without-bom           ... because the file is UTF-16 without a
//                               byte-order mark, which is not read
//   field-count-not-a-number    FieldCount is missing or no integer
//   field-count-negative, field-count-too-large     outside 0..FieldCountMax
//   pattern-error               a label, formula or rewrite pattern that does
//                               not compile; offset is PCRE2's, in the key's
//                               value as written, or -1 for an empty pattern
//   value-truncated             a Warning: a value cut at IniValueMax
//   unknown-next-page-type      a Warning: [NextPage] has a pattern, and a
//                               Type that no element can match
//   detail-field-count          [DetailPage] FieldCount is no number in 0..FieldCountMax
//   detail-link-field           [DetailPage] LinkField names no list field
//   detail-without-link         a Warning: [DetailPage] names no link, so no
//                               detail page is opened
// Patterns of the detail page are pattern-errors too: [DetailPage] Link and
// LinkFormula (field -1), [DetailFields] and [DetailFormulas] (field i).
// message is for people: it names the field, section and key where there are
// some, and never starts with a verdict on the whole file, which callers add.
struct TemplateDiagnostic
{
    enum class Severity { Error, Warning };

    Severity severity;
    QString code;
    int field = -1;
    QString section;
    QString key;
    int offset = -1;
    QString message;

    friend bool operator==(const TemplateDiagnostic &, const TemplateDiagnostic &) = default;
};

struct LoadedTemplate
{
    // The template as the window loads it, FileName aside. Every key is at its
    // default when the file cannot be read or its field count is out of range;
    // otherwise it holds what was read even when a pattern does not compile,
    // since the window loads such a template and reports the field as it runs.
    TemplateState state;
    QString StartAddress; // [WebSource] URL, possibly empty
    QString Author; // [Author] Name, "Unknown Author" when absent
    QString AuthorLine; // "QXT extraction template created by " + Author
    QList<TemplateDiagnostic> diagnostics;

    bool ok() const; // no Error among the diagnostics
};

// The status bar's line for a template's author.
QString AuthorLineOf(const QString &author);

// Reads and checks the template at fileName. Never throws for what the file holds.
LoadedTemplate LoadTemplate(const QString &fileName);

// The pattern-error diagnostics of every label and formula of state, each
// compiled as capture compiles it: what LoadTemplate reports, for a template
// that was changed since it was loaded.
QList<TemplateDiagnostic> CheckTemplatePatterns(const TemplateState &state);

} // namespace harvexa
