/*
 * Checks and writes a command's output file. GuardOutput follows the given name through its links
 * to a target in its real folder and throws a UsageError for any name that cannot or must not be
 * written. CheckOutputFormat and UnfinishedOutput look at an existing target. WriteWholeOutput and
 * WriteRows write to standard output or to the target; they return a message on failure rather
 * than throwing. OutputLock::take holds an flock on the ".lock" file beside the target, and on the
 * target itself, for as long as the returned object lives.
 */
#include "batch/outputguard.h"

#include "base/filereplace.h"
#include "base/nativename.h"
#include "batch/usageerror.h"
#include "journal/journal.h"
#include "output/outputwriter.h"
#include "results/resultrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harvexa {

namespace {

// A chain of up to 40 links is followed; a name that is still a link after 40 hops is refused as a
// loop.
constexpr int MostLinks = 40;
// Counted in the name's native encoding, so a non-ASCII character counts as all of its encoded
// bytes.
constexpr int MostNameBytes = 255;

QByteArray native(const QString &path)
{
    return NativeFileName(path);
}

// Reads errno at the moment of the call, so no other system call may come between the failure and
// this; take() saves and restores errno around close() for that reason.
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void refuse(const QString &output, const QString &why)
{
    throw UsageError(QStringLiteral("Refusing to write to %1: %2").arg(output, why));
}

// The file a write to `path` reaches: links followed one by one, also a last
// one that points at nothing yet. Refuses a loop of links and a path the
// system cannot look at.
QString followLinks(const QString &given, const QString &path)
{
    QString at = AbsoluteName(path);
    for (int hops = 0;; ++hops) {
        struct stat st
        {};
        // lstat, not stat, so a link is seen as a link and can be followed one hop at a time.
        if (::lstat(native(at).constData(), &st) != 0) {
            // A name that does not exist yet, or a link pointing at nothing, is the file to
            // create; the folder check in GuardOutput catches a missing folder.
            if (errno == ENOENT)
                return at;
            refuse(given, systemReason());
        }
        if (!S_ISLNK(st.st_mode))
            return at;
        if (hops == MostLinks)
            refuse(given, QStringLiteral("its symbolic links go round in a loop."));
        // readlink does not add a terminator, so the buffer is cut to the returned length.
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(native(at).constData(), link.data(), std::size_t(link.size()));
        if (length < 0)
            refuse(given, systemReason());
        link.truncate(length);
        const QString next = FileNameFromNative(link);
        // A relative link is read against the folder holding the link, not the working folder:
        // /a/out pointing at ../b/x reaches /b/x once cleanPath collapses the "..".
        at = QDir::cleanPath(next.startsWith(u'/') ? next : FolderOfName(at) + u'/' + next);
    }
}

// A missing side file is fine. An existing one must be a regular file; because lstat is used, a
// symbolic link in its place is refused too.
void checkSideFile(const QString &given, const QString &side)
{
    struct stat st
    {};
    if (::lstat(native(side).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        refuse(given, QStringLiteral("%1 beside it is not a regular file.").arg(side));
}

bool isHeldLock(const QString &path)
{
    // O_NOFOLLOW keeps a link at the name from being opened; a name that cannot be opened counts
    // as not held.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A shared non-blocking lock fails with EWOULDBLOCK only while another descriptor holds it
    // exclusively; closing the descriptor drops any lock taken here.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// A lock file of a run: held now, or holding a process number, as a killed
// run leaves it.
bool isLock(const QString &path)
{
    if (isHeldLock(path))
        return true;
    QFile file;
    if (!OpenForReading(file, path))
        return false;
    // Only the first 32 bytes are read. A file whose trimmed content is all digits counts, and so
    // does an empty one, since all_of is true on nothing.
    const QByteArray content = file.read(32).trimmed();
    return std::all_of(content.cbegin(), content.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void CheckOutputFormat(const GuardedOutput &output, const QString &format)
{
    if (output.isStream())
        return;
    // An empty format falls back to the target's extension, and a given format is lowercased
    // before the comparison.
    const QString kind = format.isEmpty() ? FormatOfFileName(output.target) : format.toLower();
    if (kind != u"sqlite")
        return;
    QFile file;
    // A missing or empty file passes, since a database output can start one there.
    if (!OpenForReading(file, output.target) || file.size() == 0)
        return;
    // The 16-byte header includes its terminating NUL byte, hence the explicit length.
    if (file.read(16) != QByteArray("SQLite format 3\0", 16))
        refuse(output.given, QStringLiteral("it is no SQLite database, and a database output adds to one."));
}

std::optional<QString> UnfinishedOutput(const QString &path)
{
    // realpath resolves only existing names, so an output that does not exist yet is never
    // unfinished.
    char *real = ::realpath(native(path).constData(), nullptr);
    if (!real)
        return std::nullopt;
    const QString target = FileNameFromNative(QByteArray(real));
    std::free(real);
    if (isHeldLock(SideFileName(target, QStringLiteral(".lock"))))
        return QStringLiteral("a run is writing it");
    if (const QString journal = SideFileName(target, QStringLiteral(".journal"));
        NameTaken(journal) && Journal::isJournal(journal))
        return QStringLiteral("the journal of an interrupted run lies beside it (%1)").arg(journal);
    return std::nullopt;
}

QString GuardedOutput::sideFile(const QString &suffix) const
{
    return SideFileName(target, suffix);
}

GuardedOutput GuardOutput(const QString &output, const QList<NamedInput> &inputs)
{
    GuardedOutput guarded;
    guarded.given = output;
    // Standard output skips every check and keeps an empty target.
    if (guarded.isStream())
        return guarded;
    if (output.isEmpty())
        throw UsageError(QStringLiteral("--output needs a file name."));
    // "sub/" names a folder, whatever is there.
    if (output.endsWith(u'/'))
        refuse(output, QStringLiteral("it names a folder."));
    // The last part is checked both as given and again after the links are followed, since a link
    // may reach a longer name.
    if (native(LastPartOfName(AbsoluteName(output))).size() > MostNameBytes)
        refuse(output, QStringLiteral("its name is longer than the %1 bytes a file name may have.").arg(MostNameBytes));
    const QString reached = followLinks(output, output);
    const QString name = LastPartOfName(reached);
    if (native(name).size() > MostNameBytes)
        refuse(output, QStringLiteral("its name is longer than the %1 bytes a file name may have.").arg(MostNameBytes));
    const QString folder = FolderOfName(reached);
    struct stat folderStat
    {};
    // Both messages refer to the folder of the name as given, unless a link led elsewhere, in
    // which case the reached file is named.
    if (::stat(native(folder).constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        if (reached != AbsoluteName(output))
            refuse(output, QStringLiteral("it is a link to %1, in a folder that does not exist.").arg(reached));
        refuse(output, QStringLiteral("the folder %1 does not exist.").arg(FolderOfName(AbsoluteName(output))));
    }
    QString realFolder;
    // Resolving the folder makes the lock, journal and inputs compare on one spelling; if realpath
    // fails, the cleaned folder is used as it is.
    if (char *real = ::realpath(native(folder).constData(), nullptr)) {
        realFolder = FileNameFromNative(QByteArray(real));
        std::free(real);
    }
    guarded.target = (realFolder.isEmpty() ? folder : realFolder) + u'/' + name;
    // The limit includes the terminating NUL, so a length equal to PATH_MAX is already too long.
    if (native(guarded.target).size() >= PATH_MAX)
        refuse(output, QStringLiteral("its path is longer than the system allows."));

    struct stat st
    {};
    const bool exists = ::stat(native(guarded.target).constData(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode))
            refuse(output, QStringLiteral("it is a folder."));
        if (!S_ISREG(st.st_mode))
            refuse(output, QStringLiteral("it is not a regular file (a device, FIFO or socket)."));
        for (const NamedInput &input : inputs) {
            struct stat in
            {};
            // Inputs are matched by device and inode, so another spelling or a hard link of the
            // template or list is caught. Empty names and "-" are skipped.
            if (!input.path.isEmpty() && input.path != u"-" && ::stat(native(input.path).constData(), &in) == 0
                && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
                refuse(output, QStringLiteral("it is %1.").arg(input.role));
        }
        if (Journal::isJournal(guarded.target))
            refuse(output, QStringLiteral("it is the journal of an interrupted run."));
        // Only names ending in ".lock" are checked, so an ordinary file of digits is not mistaken
        // for a lock.
        if (guarded.target.endsWith(u".lock") && isLock(guarded.target))
            refuse(output, QStringLiteral("it is the lock file of a run."));
        // Replaced by a rename, a file need not be writable: it must be.
        if (::access(native(guarded.target).constData(), W_OK) != 0)
            refuse(output, QStringLiteral("it is write-protected."));
    }
    // The folder must be writable even when the file exists, because a save creates the new file
    // and its temporaries beside it.
    if (::access(native(realFolder.isEmpty() ? folder : realFolder).constData(), W_OK) != 0)
        refuse(output, QStringLiteral("the folder %1 cannot be written.").arg(FolderOfName(AbsoluteName(output))));
    checkSideFile(output, guarded.sideFile(QStringLiteral(".journal")));
    // A run whose output is this one's journal would rename its file over it.
    if (isHeldLock(SideFileName(guarded.sideFile(QStringLiteral(".journal")), QStringLiteral(".lock"))))
        refuse(output, QStringLiteral("another run is writing %1, where its journal goes.")
                           .arg(guarded.sideFile(QStringLiteral(".journal"))));
    checkSideFile(output, guarded.sideFile(QStringLiteral(".lock")));
    return guarded;
}

std::optional<QString> WriteWholeOutput(const GuardedOutput &output, const QByteArray &bytes)
{
    if (!output.isStream()) {
        // A file is replaced through SaveFileAtomically; its reason is prefixed with the name as
        // given.
        if (const auto why = SaveFileAtomically(output.target, bytes))
            return QStringLiteral("%1 cannot be written: %2").arg(output.given, *why);
        return std::nullopt;
    }
    // A short write or a failed flush both count as failure.
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size())
        || std::fflush(stdout) != 0)
        return QStringLiteral("standard output cannot be written: %1").arg(systemReason());
    return std::nullopt;
}

std::optional<QString> WriteRows(const ResultRows &rows, const GuardedOutput &output, const QString &format,
                                 const OutputOptions &options, OutputWriter *writer)
{
    if (output.isStream()) {
        if (const auto why = WriteWholeOutput(output, StreamContent(rows, format, options)))
            return QStringLiteral("The rows cannot be written: %1").arg(*why);
        return std::nullopt;
    }
    // CSV and JSON Lines are written whole, also without rows (an empty file,
    // with --header its captions), where the window's save writes nothing.
    const QString kind = format.isEmpty() ? FormatOfFileName(output.target) : format.toLower();
    // Stream formats are written in one piece unless the writer given writes pages; an empty kind
    // is read as CSV.
    if (StreamFormats().contains(kind.isEmpty() ? QStringLiteral("csv") : kind) && !(writer && writer->writesPages()))
        return WriteWholeOutput(output, StreamContent(rows, kind, options));
    // own keeps a newly made writer alive until write has returned.
    std::unique_ptr<OutputWriter> own;
    if (!writer) {
        own = WriterFor(output.target, format, options);
        writer = own.get();
    }
    return writer->write(rows, output.target);
}

std::unique_ptr<OutputLock> OutputLock::take(const GuardedOutput &output)
{
    if (output.isStream())
        return nullptr;
    const QString path = output.sideFile(QStringLiteral(".lock"));
    // A lock file another run removed while this one opened it is no lock:
    // the file locked must still be the one at the name.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // O_NOFOLLOW refuses a link placed at the lock's name; O_CREAT makes the file on first
        // use.
        const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            refuse(output.given, QStringLiteral("its lock file %1 cannot be made: %2").arg(path, systemReason()));
        // Non-blocking, so a second run fails at once instead of waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int cause = errno;
            ::close(fd);
            if (cause == EWOULDBLOCK)
                throw UsageError(QStringLiteral("Another run is writing %1.").arg(output.given));
            // close() may have changed errno, so the saved cause is put back before systemReason
            // reads it.
            errno = cause;
            refuse(output.given, QStringLiteral("its lock file %1 cannot be locked: %2").arg(path, systemReason()));
        }
        struct stat held
        {};
        struct stat named
        {};
        // The name is compared with the open file by inode. If a finishing run unlinked the file
        // between open and flock, the lock is on an orphan and the loop opens the name again, up
        // to ten times.
        if (::fstat(fd, &held) == 0 && ::stat(native(path).constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            // For people who look: which process holds it.
            const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
            // The process number is written for people to read, and a failed write is ignored.
            if (::ftruncate(fd, 0) == 0) [[maybe_unused]]
                const auto written = ::pwrite(fd, pid.constData(), std::size_t(pid.size()), 0);
            const int outputFd = ::open(native(output.target).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            // When the output does not exist, outputFd is -1 and only the lock file guards it. A
            // run reaching the same file through a hard link has its own lock file, so only this
            // lock on the file itself keeps it out.
            if (outputFd >= 0 && ::flock(outputFd, LOCK_EX | LOCK_NB) != 0) {
                ::close(outputFd);
                ::close(fd);
                throw UsageError(QStringLiteral("Another run is writing %1 (under another name).").arg(output.given));
            }
            // No save of this output is under way now: a temporary of one is
            // what a killed run left.
            RemoveStaleTemporaries(output.target);
            return std::unique_ptr<OutputLock>(new OutputLock(path, fd, outputFd));
        }
        ::close(fd);
    }
    // Reached only when all ten attempts found the name replaced after it was locked.
    refuse(output.given, QStringLiteral("its lock file %1 keeps changing.").arg(path));
}

// Removed while still held, so a run waiting for it finds a new file.
OutputLock::~OutputLock()
{
    ::unlink(native(m_path).constData());
    ::close(m_fd);
    // The lock file is unlinked before its descriptor is closed, so that a run waiting on it finds
    // a fresh file; outputFd is -1 when there was no output to lock.
    if (m_outputFd >= 0)
        ::close(m_outputFd);
}

} // namespace harvexa
