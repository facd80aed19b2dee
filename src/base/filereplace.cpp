#include "base/filereplace.h"
#include "base/nativename.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harvexa {

namespace {

constexpr qsizetype NameMax = 255;
// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int LinkHopsMax = 40;
// mkstemp's six random characters.
constexpr qsizetype RandomPartLength = 6;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file at the end of a chain of symbolic links starting at `path` (the
// path itself when it is no link, also when nothing is there yet). Each link
// is read relative to its own folder. Empty, with *error set, for a chain
// that does not end.
QString endOfLinks(const QString &path, int *error)
{
    QString current = AbsoluteName(path);
    for (int hops = 0;; ++hops) {
        const QByteArray native = NativeFileName(current);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (hops == LinkHopsMax) {
            *error = ELOOP;
            return {};
        }
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, Qt::Uninitialized);
        ssize_t n;
        while ((n = ::readlink(native.constData(), target.data(), std::size_t(target.size()))) == target.size())
            target.resize(target.size() * 2);
        if (n < 0) {
            *error = errno;
            return {};
        }
        target.truncate(n);
        const QString next = FileNameFromNative(target);
        // The link's folder as written, not cleaned: ".." after a linked folder is the kernel's to resolve.
        current = next.startsWith(u'/') ? next : current.left(current.lastIndexOf(u'/') + 1) + next;
    }
}

// The beginning of the names of the temporaries that replace `target` (the
// end of its links): its folder, then ".harvexa-" and a hash of its name.
// The hash keeps the name short whatever the target's length.
QString temporaryPrefix(const QString &target)
{
    const qsizetype slash = target.lastIndexOf(u'/');
    const QByteArray name = NativeFileName(target.mid(slash + 1));
    const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(12);
    return target.left(slash + 1) + QStringLiteral(".harvexa-") + QString::fromLatin1(hash) + u'-';
}

} // namespace

FileReplacement::FileReplacement(const QString &target)
{
    // The file at the end of the links is the one replaced; every link stays a link.
    int error = 0;
    m_target = endOfLinks(target, &error);
    if (m_target.isEmpty())
        m_error = systemReason(error);
}

FileReplacement::~FileReplacement()
{
    if (m_fd >= 0)
        ::close(m_fd);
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
    if (m_target.isEmpty())
        return false;
    QByteArray pattern = NativeFileName(temporaryPrefix(m_target) + QString(RandomPartLength, u'X'));
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0)
        return fail(systemReason(errno));
    m_temporary = FileNameFromNative(pattern);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);

    struct stat old;
    if (::stat(NativeFileName(m_target).constData(), &old) == 0) {
        // Owner first: a change of owner may clear the set-id bits.
        if (::fchown(m_fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(m_fd, uid_t(-1), old.st_gid); // at least the group, where allowed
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
    if (::fsync(m_fd) != 0)
        return fail(systemReason(errno));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(systemReason(errno));
    if (std::rename(NativeFileName(m_temporary).constData(), NativeFileName(m_target).constData()) != 0)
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
    const QString absolute = AbsoluteName(path);
    const QByteArray name = NativeFileName(LastPartOfName(absolute));
    const QByteArray tail = NativeFileName(suffix);
    if (name.size() + tail.size() <= NameMax)
        return absolute + suffix;
    const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(12);
    QByteArray cut = name.left(NameMax - tail.size() - hash.size() - 1);
    // Cut on a character's boundary, not inside a UTF-8 sequence.
    while (!cut.isEmpty() && (uchar(cut.back()) & 0xC0) == 0x80)
        cut.chop(1);
    if (!cut.isEmpty() && uchar(cut.back()) >= 0xC0)
        cut.chop(1);
    return FolderOfName(absolute) + u'/' + FileNameFromNative(cut + '~' + hash + tail);
}

int RemoveStaleTemporaries(const QString &outputPath)
{
    int error = 0;
    const QString target = endOfLinks(outputPath, &error);
    if (target.isEmpty())
        return 0;
    const QString prefix = temporaryPrefix(target);
    const qsizetype slash = prefix.lastIndexOf(u'/');
    const QString folder = prefix.left(slash + 1); // with its slash: "/" for the root
    const QString namePrefix = prefix.mid(slash + 1);
    int removed = 0;
    const QStringList names
        = QDir(folder).entryList({namePrefix + QString(RandomPartLength, u'?')},
                                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::CaseSensitive);
    for (const QString &name : names) {
        const QString random = name.mid(namePrefix.size());
        const bool fromMkstemp = std::all_of(random.cbegin(), random.cend(),
                                             [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
        if (fromMkstemp && QFile::remove(folder + name))
            ++removed;
    }
    return removed;
}

} // namespace harvexa
