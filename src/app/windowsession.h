#pragma once
// The window's session journal and what it gives back. Every change of the
// grid's rows, and the template open meanwhile, goes to a SessionJournal as
// it happens (session/sessionjournal.h); at the next start, the rows a
// window that did not close left are offered back, with the template that
// was open then.
//
//   WindowSession session(rows, document, path);   // path, or path-2... when another window runs on it
//   session.restore(ask, openTemplate);   // at start-up, after the command line's template
//   ...
//   session.remove();                     // the window closes: nothing is left to restore

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace harvexa {

class ResultRows;
class SessionJournal;
class SessionLock;
class TemplateDocument;
struct SessionContents;

// What the restore question names: how many rows, how many of them ticked,
// the templates that captured them, and the template that opens with them.
QString RestoreQuestion(const SessionContents &contents, bool templateOpens);

class WindowSession : public QObject
{
    Q_OBJECT

public:
    // Asks whether to restore `rows` rows with `question`; true for yes.
    using Ask = std::function<bool(int rows, const QString &question)>;
    // Opens the template at `path` (and says so when it cannot).
    using OpenTemplate = std::function<void(const QString &path)>;

    // Journals `rows` and the file of the template `document` holds at `path`,
    // or, when another running window holds that journal, at the first name
    // beside it no window holds ("session-2.journal"...). The journal is this
    // window's as long as it lives.
    WindowSession(ResultRows &rows, const TemplateDocument &document, const QString &path, QObject *parent = nullptr);
    ~WindowSession() override;

    // Offers the rows a window that did not close left at the journal's path,
    // and restores them (and opens the template open last) when the user wants
    // them; otherwise they are gone.
    void restore(const Ask &ask, const OpenTemplate &openTemplate);
    // Removes the journal: the rows were saved or let go.
    void remove();
    // The journal this window keeps.
    QString path() const { return m_path; }

Q_SIGNALS:
    // The journal cannot be written: the rows will not survive a crash.
    void failed(const QString &reason);

private:
    // The journal learns the template open now.
    void followTemplate();

    const TemplateDocument &m_document;
    std::unique_ptr<SessionLock> m_lock; // none: the folder takes no lock, and nothing is offered back
    QString m_path;
    SessionJournal *m_journal = nullptr;
};

} // namespace harvexa
