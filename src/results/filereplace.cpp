/*
 * Replaces a file's content in one step. FileReplacement resolves a symbolic link to the file it
 * points at and creates a temporary file in that file's directory. It gives the temporary the old
 * file's owner and mode, writes the bytes, flushes them to disk and renames the temporary over the
 * target. The calls go open, write, commit: each step returns false after storing the system's
 * reason, and SaveFileAtomically stops at the first failure and returns the file's error string.
 * The destructor closes a descriptor still open and removes the temporary unless commit succeeded.
 * SideFileName builds a name next to a path, kept within NameMax bytes.
 */
#include "results/filereplace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harvexa {

namespace {

// The longest single file name, in bytes, that SideFileName returns without shortening it.
constexpr qsizetype NameMax = 255;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FileReplacement::FileReplacement(const QString &target)
{
    const QFileInfo info(target);
    // The file a link points at is the one replaced; the link stays a link.
    m_target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

FileReplacement::~FileReplacement()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // After a successful rename the temporary's name is the target's, so removing it then would
    // delete the saved file.
    if (!m_committed && !m_temporary.isEmpty())
        QFile::remove(m_temporary);
}

bool FileReplacement::fail(const QString &what)
{
    m_error = what;
    return false;
}

bool FileReplacement::open()
{
    // The temporary sits in the target's directory so that the rename stays within one file
    // system; mkstemp overwrites the six X in pattern, which is why the name is read back from
    // pattern afterwards.
    QByteArray pattern = QFile::encodeName(QFileInfo(m_target).absolutePath() + QStringLiteral("/.harvexa-XXXXXX"));
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0)
        return fail(systemReason(errno));
    m_temporary = QFile::decodeName(pattern);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);

    struct stat old;
    if (::stat(QFile::encodeName(m_target).constData(), &old) == 0) {
        // Owner first: a change of owner may clear the set-id bits.
        if (::fchown(m_fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(m_fd, uid_t(-1), old.st_gid);   // at least the group, where allowed
        ::fchmod(m_fd, old.st_mode & 07777);
    } else {
        // A new file gets what the user's umask grants, as any new file does.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
    return true;
}

bool FileReplacement::write(QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    // A write may take fewer bytes than asked, so the loop resumes from where it stopped; an
    // interrupted call is retried.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemReason(errno));
        }
        p += n;
        left -= n;
    }
    return true;
}

bool FileReplacement::commit()
{
    if (m_fd < 0)
        return fail(m_error.isEmpty() ? QStringLiteral("the file was not opened") : m_error);
    // The data reaches the disk before the name points at it.
    if (::fsync(m_fd) != 0)
        return fail(systemReason(errno));
    const int fd = m_fd;
    // Cleared before close so the destructor never closes this descriptor again, even when close
    // fails.
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(systemReason(errno));
    // On failure the target keeps its old content and the destructor removes the temporary.
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(systemReason(errno));
    m_committed = true;
    return true;
}

std::optional<QString> SaveFileAtomically(const QString &fileName, const QByteArray &content)
{
    FileReplacement file(fileName);
    if (!file.open() || !file.write(content) || !file.commit())
        return file.errorString();
    return std::nullopt;
}

QString SideFileName(const QString &path, const QString &suffix)
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const QByteArray tail = QFile::encodeName(suffix);
    if (name.size() + tail.size() <= NameMax)
        return info.absoluteFilePath() + suffix;
    // A 260-byte name with the suffix ".bak" keeps 255 - 4 - 12 - 1 = 238 bytes, then '~', 12 hex
    // digits of the full name's hash and the suffix: 255 bytes. The hash keeps long names that
    // share a beginning apart.
    const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(12);
    QByteArray cut = name.left(NameMax - tail.size() - hash.size() - 1);
    // Cut on a character's boundary, not inside a UTF-8 sequence.
    while (!cut.isEmpty() && (uchar(cut.back()) & 0xC0) == 0x80)
        cut.chop(1);
    // After the loop drops continuation bytes (10xxxxxx), a byte of 0xC0 or more is the lead of a
    // sequence whose tail was cut, and it goes too.
    if (!cut.isEmpty() && uchar(cut.back()) >= 0xC0)
        cut.chop(1);
    return info.absolutePath() + u'/' + QFile::decodeName(cut + '~' + hash + tail);
}

} // namespace harvexa
