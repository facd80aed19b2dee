#include "session/sessionlock.h"

#include "base/nativename.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harvexa {

namespace {

// More windows than anyone runs at once: past them, the folder is the trouble.
constexpr int MostWindows = 100;

// "/d/session.journal", 3 -> "/d/session-3.journal"
QString numbered(const QString &journal, int n)
{
    if (n == 1)
        return journal;
    const QFileInfo info(journal);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? journal : journal.left(journal.size() - suffix.size() - 1);
    return suffix.isEmpty() ? stem + QStringLiteral("-%1").arg(n) : stem + QStringLiteral("-%1.").arg(n) + suffix;
}

} // namespace

std::unique_ptr<SessionLock> SessionLock::claim(const QString &journal)
{
    for (int n = 1; n <= MostWindows; ++n) {
        if (auto lock = take(numbered(journal, n)))
            return lock;
    }
    return nullptr;
}

std::unique_ptr<SessionLock> SessionLock::take(const QString &journal)
{
    const QString path = journal + QStringLiteral(".lock");
    const QByteArray name = NativeFileName(path);
    // A lock file its window removed while this one opened it is no lock: the
    // file locked must still be the one at the name.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        struct stat held
        {};
        struct stat named
        {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino)
            return std::unique_ptr<SessionLock>(new SessionLock(journal, path, fd));
        ::close(fd);
    }
    return nullptr;
}

// Removed while still held, so a window opening it meanwhile finds a new file.
SessionLock::~SessionLock()
{
    ::unlink(NativeFileName(m_lockPath).constData());
    ::close(m_fd);
}

} // namespace harvexa
