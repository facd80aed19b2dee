/*
 * Keeps an append-only file of compact JSON lines that mirrors a ResultRows model: a "session"
 * line first, then "template", "add", "remove", "tick" and "all" lines as the model's rows are
 * inserted, removed and checked. Each line reaches the file descriptor at once, and a
 * zero-interval timer runs one fdatasync when the event loop next turns. read replays such a file
 * into SessionContents, naming each row by the JSON text of its cells. restore puts contents back
 * into the model without journaling them row by row, then saves the whole file atomically and
 * reopens it for appending. A write or sync failure deletes the file and emits failed; appends are
 * then dropped until restore or remove resets the journal.
 */
#include "session/sessionjournal.h"

#include "base/filereplace.h"
#include "base/nativename.h"
#include "results/resultrows.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// read accepts a file only when its first line's "session" value equals this.
constexpr int Version = 1;

// The name of a row in the journal: its cells as the journal writes them.
QByteArray rowKey(const QList<QStringList> &cells)
{
    // Rows with equal cells get equal keys, so read and restore treat them as one row; the key
    // does not depend on which kind of line held the row.
    return QJsonDocument(CellsToJson(cells)).toJson(QJsonDocument::Compact);
}

QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray templateLine(const QString &path)
{
    return line({{u"template"_s, path}});
}

QString systemError()
{
    // Reads errno, so it must be called right after the failing system call, before anything else
    // can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

int SessionContents::tickedCount() const
{
    // Counts the rows that read left ticked.
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const Row &row) { return row.ticked; }));
}

QStringList SessionContents::templates() const
{
    // Gives each non-empty template path once, in the order the rows first use it.
    QStringList out;
    for (const Row &row : rows) {
        if (!row.templatePath.isEmpty() && !out.contains(row.templatePath))
            out.append(row.templatePath);
    }
    return out;
}

SessionJournal::SessionJournal(ResultRows &rows, const QString &path, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_path(path)
{
    // Single-shot with no interval: however many appends happen in one pass of the event loop,
    // flush runs once after it.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &SessionJournal::flush);
    connect(&rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
    // Connected to the about-to-be-removed signal so that the rows' cells can still be read to
    // name them in the "remove" line.
    connect(&rows, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsAboutToBeRemoved(first, last); });
    connect(&rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
        // An empty role list means any role may have changed, so it is treated as a change of
        // ticks.
        if (roles.isEmpty() || roles.contains(Qt::CheckStateRole))
            checksChanged(topLeft.row(), bottomRight.row());
    });
}

SessionJournal::~SessionJournal()
{
    close();
}

void SessionJournal::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<SessionContents> SessionJournal::read(const QString &path, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<SessionContents> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile file;
    if (!OpenForReading(file, path))
        return fail(file.errorString());

    SessionContents contents;
    // Removal only marks a row dead here, so the indexes kept in held stay valid; the dead rows
    // are dropped at the end.
    QList<bool> alive; // beside contents.rows
    // Only living rows are held, so once a row is removed an "add" with the same cells appends it
    // again as a new row.
    QHash<QByteArray, qsizetype> held; // row key -> its place in contents.rows, while alive
    const auto rowsOf = [](const QJsonObject &object, const QString &key) {
        QList<QList<QStringList>> rows;
        for (const QJsonValue &row : object.value(key).toArray())
            rows.append(CellsFromJson(row.toArray()));
        return rows;
    };
    const auto setTick = [&](qsizetype at, bool on) { contents.rows[at].ticked = on; };
    QString currentTemplate;
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray text = file.readLine();
        ++number;
        // A line without its end was being written when the window stopped.
        if (!text.endsWith('\n'))
            break;
        // A line that is not a JSON object gives an empty object, which below counts as damage.
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        if (number == 1) {
            if (object.value(u"session"_s).toInt() != Version)
                return fail(u"its first line does not start a session"_s);
            continue;
        }
        if (object.isEmpty())
            return fail(u"line %1 is damaged"_s.arg(number));
        // Rows added after a template line belong to that template; the last one read becomes the
        // template that was open.
        if (const QJsonValue path = object.value(u"template"_s); path.isString()) {
            currentTemplate = path.toString();
            contents.openTemplate = currentTemplate;
        } else if (object.contains(u"add"_s)) {
            for (const QList<QStringList> &cells : rowsOf(object, u"add"_s)) {
                const QByteArray key = rowKey(cells);
                // An "add" for cells already held is skipped, so a row appears at most once.
                if (held.contains(key))
                    continue;
                held.insert(key, contents.rows.size());
                contents.rows.append({cells, false, currentTemplate});
                alive.append(true);
            }
        } else if (object.contains(u"tick"_s)) {
            const bool on = object.value(u"on"_s).toBool();
            for (const QList<QStringList> &cells : rowsOf(object, u"tick"_s)) {
                // A tick for a row not held (removed or never added) is ignored.
                if (const auto at = held.constFind(rowKey(cells)); at != held.cend())
                    setTick(*at, on);
            }
        } else if (const QString all = object.value(u"all"_s).toString(); !all.isEmpty()) {
            for (qsizetype at = 0; at < contents.rows.size(); ++at)
                setTick(at, all == u"invert" ? !contents.rows[at].ticked : all == u"on");
        } else if (object.contains(u"remove"_s)) {
            for (const QList<QStringList> &cells : rowsOf(object, u"remove"_s)) {
                if (const auto at = held.constFind(rowKey(cells)); at != held.cend()) {
                    alive[*at] = false;
                    held.erase(at);
                }
            }
        } else {
            return fail(u"line %1 is damaged"_s.arg(number));
        }
    }
    // Reached only when the file has no bytes at all.
    if (number == 0)
        return fail(u"it is empty"_s);
    QList<SessionContents::Row> left;
    for (qsizetype at = 0; at < contents.rows.size(); ++at) {
        if (alive[at])
            left.append(contents.rows[at]);
    }
    contents.rows = std::move(left);
    return contents;
}

void SessionJournal::setTemplate(const QString &path)
{
    m_template = path;
    // Before start only the path is kept, as start writes it; the same path twice writes one line.
    if (m_started && path != m_templateWritten) {
        append(templateLine(path));
        m_templateWritten = path;
    }
}

void SessionJournal::start()
{
    if (m_started)
        return;
    m_started = true;
    // Only queued here; nothing reaches the disk until writePending runs.
    m_pending = line({{u"session"_s, Version}}) + '\n';
    m_templateWritten.clear();
    if (!m_template.isEmpty()) {
        m_pending += templateLine(m_template) + '\n';
        m_templateWritten = m_template;
    }
}

// Written at once, so that a kill loses nothing; on disk (which a power cut
// needs) when the event loop next turns, once for all the rows of a page.
void SessionJournal::append(const QByteArray &text)
{
    // A broken journal drops everything until restore or remove resets it.
    if (m_broken)
        return;
    start();
    m_pending += text + '\n';
    // The sync is scheduled only when the write succeeded; a failed write has already broken the
    // journal.
    if (writePending() && !m_flushTimer.isActive())
        m_flushTimer.start();
}

QJsonArray SessionJournal::rowsJson(int first, int last) const
{
    QJsonArray rows;
    for (int i = first; i <= last; ++i)
        rows.append(CellsToJson(m_rows.cells(i)));
    return rows;
}

void SessionJournal::rowsInserted(int first, int last)
{
    // m_following is false while restore refills the model, so those rows are not journaled one by
    // one.
    if (m_following)
        append(line({{u"add"_s, rowsJson(first, last)}}));
}

void SessionJournal::rowsAboutToBeRemoved(int first, int last)
{
    if (m_following)
        append(line({{u"remove"_s, rowsJson(first, last)}}));
}

void SessionJournal::checksChanged(int first, int last)
{
    if (!m_following || first < 0 || last < first)
        return;
    const int count = m_rows.rowCount();
    // A change over the whole model of more than one row is written as one "all" line; for
    // example, 5 rows with 2 ticked afterwards give "invert". A one-row model goes through "tick"
    // lines.
    if (first == 0 && last == count - 1 && count > 1) {
        // Only the selection commands change every row at once, and what they
        // leave is what counts: every row ticked, none, or (Inverse Selection,
        // which alone leaves some of each) every tick flipped.
        int ticked = 0;
        for (int i = 0; i < count; ++i)
            ticked += m_rows.isChecked(i) ? 1 : 0;
        const QString all = ticked == count ? u"on"_s : ticked == 0 ? u"off"_s : u"invert"_s;
        append(line({{u"all"_s, all}}));
        return;
    }
    QJsonArray on;
    QJsonArray off;
    for (int i = first; i <= last; ++i)
        (m_rows.isChecked(i) ? on : off).append(CellsToJson(m_rows.cells(i)));
    if (!on.isEmpty())
        append(line({{u"tick"_s, on}, {u"on"_s, true}}));
    if (!off.isEmpty())
        append(line({{u"tick"_s, off}, {u"on"_s, false}}));
}

bool SessionJournal::restore(const SessionContents &contents)
{
    // The rows come back without being journaled one by one: the journal is
    // then written whole, at once.
    m_following = false;
    QSet<QByteArray> ticked;
    for (const SessionContents::Row &row : contents.rows) {
        CapturedRecord record;
        record.cells = row.cells;
        m_rows.addRecord(record);
        if (row.ticked)
            ticked.insert(rowKey(row.cells));
    }
    // Ticks are set after every row is added, each found by its cells key; the loop stops at once
    // when no row was ticked.
    for (int i = 0; i < m_rows.rowCount() && !ticked.isEmpty(); ++i) {
        if (ticked.contains(rowKey(m_rows.cells(i))))
            m_rows.setChecked(i, true);
    }
    m_following = true;

    m_flushTimer.stop();
    close();
    m_broken = false;
    m_started = false;
    start();
    // start has just queued the session line and any template line; they become the head of the
    // new file.
    QByteArray bytes = std::exchange(m_pending, {});
    // A template line is written only where a row's template differs from the one in force,
    // starting from the one start wrote.
    QString rowsTemplate = m_templateWritten;
    QJsonArray rows;
    QJsonArray tickedRows;
    // Each run of rows under one template becomes a single "add" line.
    const auto addRows = [&] {
        if (!rows.isEmpty())
            bytes += line({{u"add"_s, rows}}) + '\n';
        rows = QJsonArray();
    };
    for (const SessionContents::Row &row : contents.rows) {
        if (row.templatePath != rowsTemplate) {
            addRows();
            bytes += templateLine(row.templatePath) + '\n';
            rowsTemplate = row.templatePath;
        }
        rows.append(CellsToJson(row.cells));
        if (row.ticked)
            tickedRows.append(CellsToJson(row.cells));
    }
    addRows();
    if (!tickedRows.isEmpty())
        bytes += line({{u"tick"_s, tickedRows}, {u"on"_s, true}}) + '\n';
    // The last template line names the one open now, so read reports it as openTemplate.
    if (rowsTemplate != m_template)
        bytes += templateLine(m_template) + '\n';
    m_templateWritten = m_template;

    if (const std::optional<QString> failure = SaveFileAtomically(m_path, bytes)) {
        fail(*failure);
        return false;
    }
    // Opened without create or truncate, so later appends continue the file just saved.
    m_fd = ::open(NativeFileName(m_path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0) {
        fail(systemError());
        return false;
    }
    return true;
}

bool SessionJournal::flush()
{
    m_flushTimer.stop();
    // Returns false when the journal is broken or the pending bytes could not be written.
    if (m_broken || !writePending())
        return false;
    if (m_fd >= 0 && ::fdatasync(m_fd) != 0) {
        fail(systemError());
        return false;
    }
    return true;
}

bool SessionJournal::writePending()
{
    if (m_pending.isEmpty())
        return true;
    if (m_fd < 0) {
        // A new session replaces whatever an earlier window left.
        m_fd = ::open(NativeFileName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            fail(systemError());
            return false;
        }
    }
    qsizetype done = 0;
    // A partial write goes on from where it stopped; EINTR retries the same write.
    while (done < m_pending.size()) {
        const ssize_t written = ::write(m_fd, m_pending.constData() + done, std::size_t(m_pending.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that moves no bytes is reported as no space, so systemError has a reason to
            // give.
            if (written == 0)
                errno = ENOSPC;
            fail(systemError());
            return false;
        }
        done += written;
    }
    m_pending.clear();
    return true;
}

void SessionJournal::fail(const QString &reason)
{
    m_broken = true;
    m_pending.clear();
    m_flushTimer.stop();
    close();
    ::unlink(NativeFileName(m_path).constData());
    Q_EMIT failed(reason);
}

void SessionJournal::remove()
{
    m_flushTimer.stop();
    m_pending.clear();
    close();
    ::unlink(NativeFileName(m_path).constData());
    // The next append starts a fresh session line; m_template is kept, so start writes it again.
    m_started = false;
    m_broken = false;
    m_templateWritten.clear();
}

} // namespace harvexa
