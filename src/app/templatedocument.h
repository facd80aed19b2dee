#pragma once
// The open template, owned in one place: its content, the file it belongs to
// and whether it has changes not yet saved. The window opens files into it,
// the Template tab edits it, the menus and the results tab read it, and a
// capture starts on its snapshot.
//
// Every change replaces the snapshot, an immutable TemplateState shared with
// whoever holds it: a run keeps the one it started with however the template
// is edited after, and nothing waits for a page or asks anything while the
// template changes.
//
//   TemplateDocument document;
//   const TemplateDocument::Reading reading = TemplateDocument::read(path);   // the file, read once
//   if (!reading.ok())
//       show(reading.refusal);
//   document.open(reading);
//   document.edit([](TemplateContent &content) { content.state.NextPage.Pattern = u"Next"_s; });
//   CaptureRun run(engine, document.snapshot(), rows, options);

#include "template/templatewriter.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace harvexa {

class TemplateDocument : public QObject
{
    Q_OBJECT

public:
    // What a template that has no file yet is called. The run takes an empty
    // name for "no template", so a snapshot of such a template carries this one.
    static inline const QString UntitledName = QStringLiteral("Untitled.qxt");

    // A file read as a template, not yet open.
    struct Reading
    {
        QString path;
        TemplateContent content;
        // Why the file is no template: "Invalid QXT file: " and the reasons.
        QString refusal;
        // Patterns that do not compile and values the reader cut or cannot
        // use: the template opens all the same, since it still captures what
        // its other fields find.
        QStringList warnings;

        bool ok() const { return refusal.isEmpty(); }
    };

    explicit TemplateDocument(QObject *parent = nullptr);
    ~TemplateDocument() override;

    // Reads the template at path; what the file holds never throws.
    static Reading read(const QString &path);
    // Makes a reading that is ok() the open template, unmodified.
    void open(const Reading &reading);
    // The file at path would not open at start-up: nothing is open, and the
    // problem report of a template that no longer works names that file.
    void failedToOpen(const QString &path);
    // A template that has no file yet: a blank one, or one proposed from a page
    // (modified, since it exists nowhere else).
    void openNew(const TemplateContent &content, bool modified);
    // Changes the content and counts it as not saved. Without an open
    // template, the edit starts a new one.
    void edit(const std::function<void(TemplateContent &)> &change);
    // Writes the content to path (a file's own comments, order and encoding
    // kept, see template/templatewriter.h), which becomes the template's file.
    // Why it could not, for the user; nothing when it was written.
    std::optional<QString> saveAs(const QString &path);

    bool isOpen() const { return m_open; }
    // The template's file: the one it was opened from or last saved to, or
    // the one failedToOpen named. Empty for a new template and before any.
    QString path() const { return m_path; }
    // The file's name without its folder, or UntitledName.
    QString displayName() const;
    bool isModified() const { return m_modified; }
    const TemplateContent &content() const { return m_content; }
    // The template a capture starts on, FileName its path (or UntitledName);
    // null while none is open.
    std::shared_ptr<const TemplateState> snapshot() const { return m_snapshot; }

Q_SIGNALS:
    // Another template is open: a file, a new one. The editor shows it anew.
    void opened();
    // The snapshot, the file or the modified flag changed (also after opened).
    void changed();

private:
    void replace(const TemplateContent &content, const QString &path, bool modified);
    void takeSnapshot();

    TemplateContent m_content;
    QString m_path;
    bool m_open = false;
    bool m_modified = false;
    std::shared_ptr<const TemplateState> m_snapshot;
};

} // namespace harvexa
