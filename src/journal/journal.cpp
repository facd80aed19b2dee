/*
 * Writes and reads a journal, a file beside an output file that holds one compact JSON object per
 * line: a header, then page lines, detail lines and run-end lines. create truncates the file and
 * writes the header, while append cuts an existing journal back to its last whole line. The add
 * methods then each pass one line to writeLine, which takes back a partly written line and syncs
 * at most once per interval. The destructor syncs and closes, and remove deletes the file by the
 * path last opened. read parses such a file back; it stops quietly at an unfinished last line but
 * fails on a damaged whole one.
 */
#include "journal/journal.h"

#include "base/filereplace.h"
#include "base/nativename.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harvexa {

namespace {

// number is the row's 1-based position within its page line's records array.
CapturedRecord recordFromJson(const QJsonArray &cells, const QUrl &page, int number)
{
    CapturedRecord record;
    record.page = page;
    record.number = number;
    record.cells = CellsFromJson(cells);
    return record;
}

} // namespace

QString Journal::pathFor(const QString &outputPath)
{
    return SideFileName(outputPath, QStringLiteral(".journal"));
}

namespace {

std::optional<int> headerVersion(const QJsonObject &object)
{
    // A missing or non-integer key reads as 0, so it is rejected like any version other than 1 or
    // 2.
    const int version = object.value(QStringLiteral("journal")).toInt();
    if (version != 1 && version != 2)
        return std::nullopt;
    return version;
}

} // namespace

bool Journal::isJournal(const QString &path)
{
    QFile file;
    if (!OpenForReading(file, path))
        return false;
    // Only the first line is read, capped at 1 MiB, so a large file that is no journal is not read
    // whole.
    const QByteArray line = file.readLine(1 << 20);
    return headerVersion(QJsonDocument::fromJson(line).object()).has_value();
}

std::optional<JournalContents> Journal::read(const QString &path, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<JournalContents> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile file;
    if (!OpenForReading(file, path))
        return fail(file.errorString());
    JournalContents contents;
    bool headerSeen = false;
    // Counts every line, the header included, so a damage message names the line as it stands in
    // the file.
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        ++number;
        // A line without its end was being written when the run stopped.
        if (!line.endsWith('\n'))
            break;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!headerSeen) {
            if (!headerVersion(object))
                return fail(QStringLiteral("its first line does not name a run"));
            // The identity key is optional. When it is present as an object but cannot be read,
            // the whole file is refused.
            if (const QJsonValue identity = object.value(QStringLiteral("identity")); identity.isObject()) {
                contents.identity = RunIdentity::fromJson(identity.toObject());
                if (!contents.identity)
                    return fail(QStringLiteral("its first line does not name a run"));
            }
            contents.templatePath = object.value(QStringLiteral("template")).toString();
            contents.start = QUrl(object.value(QStringLiteral("start")).toString());
            // A missing runs key gives 1, and values below 1 are raised to it: 0 becomes 1.
            contents.runs = std::max(1, object.value(QStringLiteral("runs")).toInt(1));
            headerSeen = true;
            continue;
        }
        // A whole line that is no page is damage, not a page being written:
        // the pages after it would be lost without a word.
        if (object.isEmpty())
            return fail(QStringLiteral("line %1 is damaged").arg(number));
        // The keys are tried in order: finished, then detail, then anything else is a page. A line
        // carrying both finished and detail counts only as a run end.
        if (const QJsonValue finished = object.value(QStringLiteral("finished")); !finished.isUndefined()) {
            contents.finishedRuns.insert(finished.toInt());
            continue;
        }
        if (const QJsonValue detail = object.value(QStringLiteral("detail")); !detail.isUndefined()) {
            contents.details.insert(QUrl(detail.toString()),
                                    CellsFromJson(object.value(QStringLiteral("cells")).toArray()));
            continue;
        }
        const QUrl address(object.value(QStringLiteral("address")).toString());
        // A page line without run, written when addPage got a negative run, is filed under run 0.
        const int run = object.value(QStringLiteral("run")).toInt(0);
        // Holds the last page line's number, not the largest one seen.
        contents.pages = object.value(QStringLiteral("page")).toInt();
        contents.pageAddresses.append(address);
        contents.runPages[run] = contents.pages;
        contents.runPageAddresses[run].append(address);
        contents.runPageNumbers[run].append(contents.pages);
        if (const int failed = object.value(QStringLiteral("detailsFailed")).toInt(0); failed > 0) {
            // Only the first failure message of each run is kept, stored while that run's count is
            // still zero.
            if (contents.runDetailsFailed.value(run) == 0)
                contents.runFirstDetailFailure[run] = object.value(QStringLiteral("detailFailure")).toString();
            contents.runDetailsFailed[run] += failed;
        }
        // Restarts at 1 for every page line.
        int recordNumber = 0;
        for (const QJsonValue &record : object.value(QStringLiteral("records")).toArray())
            contents.records.append(recordFromJson(record.toArray(), address, ++recordNumber));
    }
    if (!headerSeen)
        return fail(QStringLiteral("it holds no whole first line"));
    return contents;
}

Journal::~Journal()
{
    sync();
    close();
}

void Journal::close()
{
    // Clears the unsynced flag without flushing; only the destructor syncs before closing.
    m_unsynced = false;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool Journal::fail()
{
    // errno is read at once, before other calls can change it. Because it always returns false,
    // callers can write `return ok || fail()`.
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool Journal::open(const QString &path, int flags)
{
    close();
    m_path = path;
    // The 0644 mode applies only when the file is created, and the umask still lowers it.
    m_fd = ::open(NativeFileName(path).constData(), flags | O_WRONLY | O_CLOEXEC, 0644);
    return m_fd >= 0 || fail();
}

bool Journal::create(const QString &path, const QString &templatePath, const QUrl &start, int runs,
                     const std::optional<RunIdentity> &identity, std::optional<mode_t> mode)
{
    if (!open(path, O_CREAT | O_TRUNC))
        return false;
    // It holds the rows: no more readers than the output has.
    if (mode && ::fchmod(m_fd, *mode & 0666) != 0)
        return fail();
    QJsonObject header{{QStringLiteral("journal"), 2},
                       {QStringLiteral("template"), templatePath},
                       {QStringLiteral("start"), start.toString(QUrl::FullyEncoded)}};
    // runs is left out unless it is positive, and read then takes it as 1.
    if (runs > 0)
        header.insert(QStringLiteral("runs"), runs);
    if (identity)
        header.insert(QStringLiteral("identity"), identity->toJson());
    return writeLine(QJsonDocument(header).toJson(QJsonDocument::Compact));
}

// A line cut short (a kill while it was written, a full disk) would swallow
// the next line written after it: the journal is cut back to its last whole
// line first.
bool Journal::append(const QString &path)
{
    if (!open(path, 0))
        return false;
    QFile reader;
    if (!OpenForReading(reader, path)) {
        m_error = reader.errorString();
        return false;
    }
    const QByteArray bytes = reader.readAll();
    // Length through the last line feed: for "abc\nde" it is 4. A file with no line feed gives 0
    // and is emptied, header included.
    const qsizetype whole = bytes.lastIndexOf('\n') + 1;
    if (whole < bytes.size() && ::ftruncate(m_fd, whole) != 0)
        return fail();
    // The descriptor was opened without O_APPEND, so it is moved to the end of the whole lines
    // where the next write goes.
    return ::lseek(m_fd, whole, SEEK_SET) >= 0 || fail();
}

// True only while the open descriptor and the name are the same device and inode. It becomes false
// once the file is removed or another file is renamed over it.
bool Journal::stillAtPath() const
{
    struct stat open
    {};
    struct stat named
    {};
    return m_fd >= 0 && ::fstat(m_fd, &open) == 0 && ::stat(NativeFileName(m_path).constData(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool Journal::addPage(int page, const QUrl &address, const QList<CapturedRecord> &records, int run, int detailsFailed,
                      const QString &detailFailure)
{
    QJsonArray rows;
    for (const CapturedRecord &record : records)
        rows.append(CellsToJson(record.cells));
    QJsonObject line{{QStringLiteral("page"), page},
                     {QStringLiteral("address"), address.toString(QUrl::FullyEncoded)},
                     {QStringLiteral("records"), rows}};
    if (run >= 0)
        line.insert(QStringLiteral("run"), run);
    // The failure text is stored only alongside a positive count.
    if (detailsFailed > 0) {
        line.insert(QStringLiteral("detailsFailed"), detailsFailed);
        line.insert(QStringLiteral("detailFailure"), detailFailure);
    }
    return writeLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

bool Journal::addDetail(const QUrl &address, const QList<QStringList> &cells)
{
    const QJsonObject line{{QStringLiteral("detail"), address.toString(QUrl::FullyEncoded)},
                           {QStringLiteral("cells"), CellsToJson(cells)}};
    return writeLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

bool Journal::addRunEnd(int run)
{
    return writeLine(QJsonDocument(QJsonObject{{QStringLiteral("finished"), run}}).toJson(QJsonDocument::Compact));
}

// The whole line or none of it: a line that did not fit is taken back, so the
// journal stays readable and can be written on once there is room.
bool Journal::writeLine(const QByteArray &line)
{
    if (m_fd < 0) {
        m_error = QStringLiteral("the journal is not open");
        return false;
    }
    const QByteArray bytes = line + '\n';
    // Offset where this line starts. If lseek fails, giving -1, a partial line cannot be taken
    // back.
    const off_t before = ::lseek(m_fd, 0, SEEK_CUR);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes is reported as a full disk so that the message names a cause.
            if (written == 0)
                errno = ENOSPC;
            // ftruncate and lseek may overwrite errno, so it is saved and restored for the
            // message.
            const int cause = errno;
            if (before >= 0 && ::ftruncate(m_fd, before) == 0)
                ::lseek(m_fd, before, SEEK_SET);
            errno = cause;
            return fail();
        }
        done += written;
    }
    m_unsynced = true;
    // The header at once; pages at most once a second (see journal.h).
    if (!m_sinceSync.isValid() || m_sinceSync.hasExpired(SyncIntervalMs))
        return sync();
    return true;
}

bool Journal::sync()
{
    if (m_fd < 0 || !m_unsynced)
        return true;
    // The timer and flag are reset before fdatasync. After a failed sync, a later sync does
    // nothing until more is written.
    m_sinceSync.start();
    m_unsynced = false;
    return ::fdatasync(m_fd) == 0 || fail();
}

bool Journal::remove()
{
    close();
    if (m_path.isEmpty())
        return true;
    // A file that is already gone counts as removed, and with no path ever opened there is nothing
    // to do.
    return ::unlink(NativeFileName(m_path).constData()) == 0 || errno == ENOENT || fail();
}

} // namespace harvexa
