/*
 * Converts file names between the system's bytes and QString without loss. Valid UTF-8 characters
 * decode as usual, and any other byte b becomes the lone surrogate 0xDC00 + b, which
 * NativeFileName turns back into b. The helpers that open, test or make a name absolute pass its
 * bytes straight to the POSIX calls, so a name read from the system reaches them unchanged.
 */
#include "base/nativename.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harvexa {

namespace {

// Bytes below 0x80 always start a valid character, so only 0xDC80..0xDCFF ever stand for a byte.
constexpr char16_t EscapeBase = 0xDC00;

// The length of the UTF-8 character at bytes[at], 0 when there is none.
int characterLength(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return uchar(bytes[i]); };
    const uchar lead = byte(at);
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes is no character. Its lead then escapes, and so
    // does each continuation byte after it, since none of them can lead.
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and what lies beyond Unicode are no characters.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

bool isEscape(char16_t unit)
{
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

} // namespace

QString FileNameFromNative(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = characterLength(bytes, at);
        if (length == 0) {
            // For example, the Latin-1 é (byte 0xE9) followed by 'x': 0xE9 leads a three-byte
            // form, but 'x' is no continuation, so 0xE9 becomes U+DCE9 and 'x' is read next.
            name.append(QChar(char16_t(EscapeBase + uchar(bytes[at]))));
            ++at;
            continue;
        }
        name.append(QString::fromUtf8(bytes.constData() + at, length));
        at += length;
    }
    return name;
}

QByteArray NativeFileName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype plainFrom = 0;
    const auto flush = [&](qsizetype to) {
        if (to > plainFrom)
            bytes.append(QStringView(name).mid(plainFrom, to - plainFrom).toUtf8());
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // A low surrogate after a high one is half of a character, not an escape.
        if (!isEscape(unit) || (i > 0 && QChar::isHighSurrogate(name[i - 1].unicode())))
            continue;
        flush(i);
        // unit - EscapeBase is 0x80..0xFF, the byte the escape stands for. The plain run before it
        // was flushed first, so the bytes keep their order.
        bytes.append(char(unit - EscapeBase));
        plainFrom = i + 1;
    }
    flush(name.size());
    return bytes;
}

bool OpenForReading(QFile &file, const QString &name)
{
    const int fd = ::open(NativeFileName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.setFileName(name);
        return file.open(QIODevice::ReadOnly); // fails too, and says why
    }
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

QString AbsoluteName(const QString &name)
{
    if (name.startsWith(u'/'))
        return QDir::cleanPath(name);
    // getcwd gives the working folder's own bytes. On ERANGE the buffer doubles from 4096 until
    // the folder fits, and any other failure falls back to Qt's current path.
    QByteArray folder(4096, Qt::Uninitialized);
    while (!::getcwd(folder.data(), std::size_t(folder.size()))) {
        if (errno != ERANGE)
            return QDir::cleanPath(QDir::currentPath() + u'/' + name);
        folder.resize(folder.size() * 2);
    }
    folder.truncate(qsizetype(std::strlen(folder.constData())));
    return QDir::cleanPath(FileNameFromNative(folder) + u'/' + name);
}

QString FolderOfName(const QString &absolute)
{
    const qsizetype slash = absolute.lastIndexOf(u'/');
    // A name with no slash, or with its only slash at 0, gives the root: "/a" gives "/", and
    // "/a/b" gives "/a".
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString LastPartOfName(const QString &absolute)
{
    return absolute.mid(absolute.lastIndexOf(u'/') + 1);
}

bool OpenInput(QFile &file, const QString &name)
{
    return name == u"-" ? file.open(stdin, QIODevice::ReadOnly) : OpenForReading(file, name);
}

bool NameTaken(const QString &name)
{
    struct stat st
    {};
    // lstat does not follow a link, so a dangling link still counts as taken.
    return ::lstat(NativeFileName(name).constData(), &st) == 0;
}

} // namespace harvexa
