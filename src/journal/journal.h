#pragma once
// The journal of a batch run: after every captured page, the rows that page
// added, the page's address and the page count are appended to a file beside
// the output before the next page is turned. A run that is killed or crashes
// leaves every completed page in it (the system holds what was written);
// --resume reads it back and goes on from there. A finished run removes it.
//
// Flushing to disk is a group commit: at most once a second while pages come
// (SyncIntervalMs), then whenever sync() is called (the session calls it every
// second while the run waits, at its end and after a signal) and on close. A
// power cut loses at most the pages of the last second or so; syncing each
// page made the disk, not the pages, set the pace of a fast run.
//
// One JSON object per line: a first line naming the run and what decides its
// rows (RunIdentity), then one per page.
//   {"journal":2,"template":"/t.qxt","start":"http://...","identity":{...}}
//   {"page":1,"address":"http://...","records":[[["Acme"],["12","Main St"]]]}
// A last line cut short by a crash or a full disk is ignored when the journal
// is read, and cut off before the journal is written again.
//
// A list of start addresses journals all its runs in one file: the header
// says how many, each page line names its run, and a run that ended normally
// gets a line of its own, so that a resumed list skips it. A journal without
// them is a list of one.
//   {"journal":2,"template":"/t.qxt","start":"http://...","runs":200,"identity":{...}}
//   {"run":11,"page":3,"address":"http://...","records":[...]}
//   {"finished":11}
//
// A template that reads detail pages journals each detail page as it is read,
// before its page's line: a run killed among a page's detail pages reads
// none of them again.
//   {"detail":"http://.../entry/7","cells":[["info@acme.test"],["Mon-Fri"]]}

#include "base/record.h"
#include "journal/runidentity.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include <sys/types.h>

namespace harvexa {

// What a journal holds.
struct JournalContents
{
    QString templatePath;
    QUrl start;
    int pages = 0; // pages captured
    QList<QUrl> pageAddresses; // in capture order
    QList<CapturedRecord> records; // every row added, in capture order
    int runs = 1; // the length of the list
    QHash<int, int> runPages; // per run of a list: pages captured
    QHash<int, QList<QUrl>> runPageAddresses;
    QHash<int, QList<int>> runPageNumbers; // beside each address, its page's number
    QSet<int> finishedRuns; // runs of a list that ended normally
    std::optional<RunIdentity> identity; // none in a journal of an earlier version
    QHash<QUrl, QList<QStringList>> details; // each detail page read: its fields' cells
    // Per run of a list: the detail pages of its journaled pages that did not
    // load, and the first one's reason. A resume does not load them again.
    QHash<int, int> runDetailsFailed;
    QHash<int, QString> runFirstDetailFailure;
};

class Journal
{
public:
    // The journal's name for an output file: beside it, named after it.
    static QString pathFor(const QString &outputPath);
    // Reads a journal; nothing, and *error saying why, when it cannot be read,
    // is no journal or is damaged before its last line.
    static std::optional<JournalContents> read(const QString &path, QString *error = nullptr);
    // Whether the file at path starts as a journal does.
    static bool isJournal(const QString &path);

    // Starts a new journal, replacing any; false with errorString() on failure.
    // `runs` is the length of a list of start addresses, 0 for a single run.
    // `mode`: the permissions of the output it keeps the rows of.
    bool create(const QString &path, const QString &templatePath, const QUrl &start, int runs = 0,
                const std::optional<RunIdentity> &identity = std::nullopt, std::optional<mode_t> mode = std::nullopt);
    // Goes on writing an existing journal, after cutting off a last line that
    // was being written when the run that wrote it stopped.
    bool append(const QString &path);
    // One captured page; returns once the line is written (on disk by the
    // next sync). `run` is its run's place in a list, -1 for a single run.
    // `detailsFailed`: the page's detail pages that did not load, the first one's reason in `detailFailure`.
    bool addPage(int page, const QUrl &address, const QList<CapturedRecord> &records, int run = -1,
                 int detailsFailed = 0, const QString &detailFailure = QString());
    // The fields read from the detail page at `address`; returns once the line is on disk.
    bool addDetail(const QUrl &address, const QList<QStringList> &cells);
    // Run `run` of a list ended normally.
    bool addRunEnd(int run);
    // Lines written since the last flush go to disk; false with
    // errorString() on failure.
    static constexpr int SyncIntervalMs = 1000;
    bool sync();
    // Whether the journal written is still the file at its name (not removed
    // or moved away with its folder).
    bool stillAtPath() const;
    // Closes and deletes the journal (after the output was written).
    bool remove();
    // The system's reason for the last failure ("No space left on device").
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    Journal() = default;
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

private:
    bool open(const QString &path, int flags);
    bool fail();
    bool writeLine(const QByteArray &line);
    void close();

    QString m_path;
    int m_fd = -1;
    QString m_error;
    bool m_unsynced = false;
    QElapsedTimer m_sinceSync;
};

} // namespace harvexa
