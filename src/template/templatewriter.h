#pragma once
// Saving a template: the other direction of the loader.
//
// A TemplateContent is everything a QXT file says: the fields, the next-page
// rule, the phone-reveal pattern, the start address and the author. Written
// out, it loads back (LoadTemplate) as the same content.
//
// Saving over an existing file changes only the keys whose value the loader
// would read differently: every other line, comment and blank stays where it
// was, byte for byte, and the file keeps its encoding (UTF-16 in its byte
// order, UTF-8 with or without its byte-order mark, Windows-1252) and its line
// ends. A key that is missing is added to the end of its section, a section
// that is missing to the end of the file; the keys of fields that the new
// content no longer has are removed. A new file gets one section after the
// other in the loader's order, UTF-8, LF line ends, without the keys that
// would only repeat a default.
//
//   LoadedTemplate loaded = LoadTemplate(path);
//   TemplateContent content = ContentOf(loaded);
//   content.state.Fields[1].Formula = u"{000}-{*}"_s;
//   if (auto failure = SaveTemplate(path, content))
//       show(*failure);
//
// The file is written beside the target and renamed over it once complete,
// so a failed save leaves the previous file as it was.

#include "template/templateloader.h"
#include "template/templatestate.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace harvexa {

struct TemplateContent
{
    TemplateState state; // state.FileName is no part of the file and is not written
    QString StartAddress; // [WebSource] URL
    QString Author = UnknownAuthor;

    friend bool operator==(const TemplateContent &, const TemplateContent &) = default;
};

// The content of a loaded template (FileName left empty).
TemplateContent ContentOf(const LoadedTemplate &loaded);

// Why no file can hold content, for the user; nothing when one can. A value
// with a line break or longer than IniValueMax would load as another value; a
// field count must lie in 0..FieldCountMax and equal the number of fields.
std::optional<QString> TemplateWriteProblem(const TemplateContent &content);

// The text of a new template file holding content. Throws TemplateError with
// TemplateWriteProblem's message.
QString NewTemplateText(const TemplateContent &content);

// The text of an existing template file (decoded, IniFile::decode) changed to
// hold content, as described above. Throws as NewTemplateText.
QString UpdatedTemplateText(const QString &existing, const TemplateContent &content);

// The bytes of the file that holds content, made from the bytes of the file
// it replaces (empty for a new file), in that file's encoding: existing itself
// when content is what it already holds. When a character of content has no
// place in a Windows-1252 file (or would make its bytes read as UTF-8), the
// file becomes UTF-8 with a byte-order mark. Throws as NewTemplateText.
QByteArray TemplateFileBytes(const QByteArray &existing, const TemplateContent &content);

// Saves content to fileName, over the file that is there or as a new one.
// With basedOn, the file the content was opened from (Save As), the new file
// keeps that file's comments, line order and encoding instead, as a save over
// it would. Returns the message to show when it cannot, nothing when saved.
std::optional<QString> SaveTemplate(const QString &fileName, const TemplateContent &content,
                                    const QString &basedOn = QString());

} // namespace harvexa
