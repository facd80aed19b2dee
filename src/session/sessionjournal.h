#pragma once
// The window's session journal: every change of the grid's rows (rows added,
// ticked or unticked, deleted) and the template open meanwhile, appended to a
// file as it happens and synced to disk when the event loop next turns. A window
// that is killed or crashes leaves the file behind, and the next start gives
// back the grid exactly as it was: its rows, their ticks, none of the rows
// deleted. A window that closes removes it.
//
// The journal follows the rows model itself, not the commands that change
// it, so whatever changes the rows (a capture, Undo, a click on a check box,
// Space, the selection commands) is recorded alike.
//
// One JSON object per line, read in order:
//   {"session":1}
//   {"template":"/t/a.qxt"}                     the template open from here on
//   {"add":[[["Acme"],["12","Main St"]]]}       rows added: each its cells, each cell its parts
//   {"tick":[[["Acme"],["12","Main St"]]],"on":true}   rows ticked (or unticked)
//   {"all":"on"}                                every row ticked ("off": unticked, "invert": flipped)
//   {"remove":[[["Acme"],["12","Main St"]]]}    rows deleted
// A row is named by its cells, which no two rows of the grid share. A last
// line cut short by a kill is left out when the journal is read.
//
//   SessionJournal session(rows, path);        // journals from the first row on
//   session.setTemplate(state.FileName);
//   ...
//   const auto left = SessionJournal::read(path);   // at the next start
//   session.restore(*left);                    // the rows and ticks, and a journal of them

#include "base/record.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace harvexa {

class ResultRows;

// What a session journal holds: the grid as it was when it was last written.
struct SessionContents
{
    struct Row
    {
        QList<QStringList> cells;
        bool ticked = false;
        QString templatePath; // the template open when the row came; empty: none
    };
    QList<Row> rows; // in the order they came
    QString openTemplate; // the template open last

    int tickedCount() const;
    // The templates open when the rows came, each once, in the order they first came.
    QStringList templates() const;
};

class SessionJournal : public QObject
{
    Q_OBJECT

public:
    // Follows `rows` from now on. Nothing is written before the first row comes.
    SessionJournal(ResultRows &rows, const QString &path, QObject *parent = nullptr);
    // Without closing: a window destroyed without being closed leaves its
    // journal as a crash would, with what was written by then.
    ~SessionJournal() override;
    SessionJournal(const SessionJournal &) = delete;
    SessionJournal &operator=(const SessionJournal &) = delete;

    // Reads a journal; nothing, and *error saying why, when it cannot be read
    // or a line before its last is damaged.
    static std::optional<SessionContents> read(const QString &path, QString *error = nullptr);

    // The template open from now on; the rows that come are its rows.
    void setTemplate(const QString &path);
    // Puts `contents` into the rows (which hold none of them yet) with their
    // ticks, and replaces the journal with one of exactly these rows, at once.
    // False, with failed(), when that journal could not be written.
    bool restore(const SessionContents &contents);
    // Syncs what has happened so far to disk now, rather than when the event loop next turns.
    bool flush();
    // Deletes the journal: the window closed, nothing is left to restore.
    void remove();
    QString path() const { return m_path; }

Q_SIGNALS:
    // The journal could not be written (the system's reason); it is given up
    // and removed, since one that missed a change would restore another grid.
    void failed(const QString &reason);

private:
    // Rows first to last of the grid, each its cells.
    QJsonArray rowsJson(int first, int last) const;
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void checksChanged(int first, int last);
    // Writes one line; the file is started with the first row.
    void append(const QByteArray &line);
    void start();
    bool writePending();
    void fail(const QString &reason);
    void close();

    ResultRows &m_rows;
    QString m_path;
    QString m_template;
    QString m_templateWritten; // the template the journal names last
    bool m_started = false; // the file holds this session's first line
    bool m_broken = false;
    bool m_following = true; // false while restore() fills the rows
    int m_fd = -1;
    QByteArray m_pending;
    QTimer m_flushTimer;
};

} // namespace harvexa
