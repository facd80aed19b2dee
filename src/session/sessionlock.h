#pragma once
// Which window owns a session journal. A window holds its journal's lock for
// as long as it runs: the kernel holds it for the process (flock on a file
// beside the journal), so a window that is killed or crashes lets go of it at
// once, and its journal is then one the next start may offer back. A journal
// whose lock is held belongs to a window that is running: no other window
// offers its rows or removes it.
//
//   std::unique_ptr<SessionLock> lock = SessionLock::claim(u"/d/session.journal"_s);
//   lock->journalPath();   // "/d/session.journal", or "/d/session-2.journal" when a window runs on that one

#include <QString>

#include <memory>

namespace harvexa {

class SessionLock
{
public:
    // The lock of the first journal no running window holds: `journal`
    // itself, else the same name with "-2", "-3"... before its extension.
    // Nothing when none can be locked (the folder cannot be written).
    static std::unique_ptr<SessionLock> claim(const QString &journal);
    // The lock of exactly `journal`; nothing when another holds it or it cannot be made.
    static std::unique_ptr<SessionLock> take(const QString &journal);
    ~SessionLock();
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

    QString journalPath() const { return m_journal; }

private:
    SessionLock(QString journal, QString lockPath, int fd)
        : m_journal(std::move(journal))
        , m_lockPath(std::move(lockPath))
        , m_fd(fd)
    {}

    QString m_journal;
    QString m_lockPath;
    int m_fd = -1;
};

} // namespace harvexa
