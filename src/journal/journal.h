#pragma once
// The journal of a batch run: after every captured page, the rows that page
// added, the page's address and the page count are appended to a file beside
// the output and flushed to disk before the next page is turned. A run that is
// killed, crashes or loses power leaves every completed page in it; --resume
// reads it back and goes on from there. A finished run removes it.
//
// One JSON object per line: a first line naming the run, then one per page.
//   {"journal":1,"template":"/t.qxt","start":"http://..."}
//   {"page":1,"address":"http://...","records":[[["Acme"],["12","Main St"]]]}
// A last line cut short by a crash is ignored when the journal is read.
//
// A list of start addresses journals all its runs in one file: the header
// says how many, each page line names its run, and a run that ended normally
// gets a line of its own, so that a resumed list skips it. A journal without
// them is a list of one.
//   {"journal":1,"template":"/t.qxt","start":"http://...","runs":200}
//   {"run":11,"page":3,"address":"http://...","records":[...]}
//   {"finished":11}

#include "capture/record.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace harvexa {

// What a journal holds.
struct JournalContents
{
    QString templatePath;
    QUrl start;
    int pages = 0;                    // pages captured
    QList<QUrl> pageAddresses;        // in capture order
    QList<CapturedRecord> records;    // every row added, in capture order
    int runs = 1;                     // the length of the list
    QHash<int, int> runPages;         // per run of a list: pages captured
    QHash<int, QList<QUrl>> runPageAddresses;
    QSet<int> finishedRuns;           // runs of a list that ended normally
};

class Journal
{
public:
    // The journal's name for an output file: beside it, named after it.
    static QString pathFor(const QString &outputPath);
    // Reads a journal; nothing when it cannot be read or is not a journal.
    static std::optional<JournalContents> read(const QString &path);

    // Starts a new journal, replacing any; false with errorString() on failure.
    // `runs` is the length of a list of start addresses, 0 for a single run.
    bool create(const QString &path, const QString &templatePath, const QUrl &start, int runs = 0);
    // Goes on writing an existing journal.
    bool append(const QString &path);
    // One captured page; returns once the line is on disk.
    // `run` is its run's place in a list, -1 for a single run.
    bool addPage(int page, const QUrl &address, const QList<CapturedRecord> &records, int run = -1);
    // Run `run` of a list ended normally.
    bool addRunEnd(int run);
    // Closes and deletes the journal (after the output was written).
    bool remove();
    QString errorString() const { return m_file.errorString(); }
    QString path() const { return m_file.fileName(); }

private:
    bool writeLine(const QByteArray &line);

    QFile m_file;
};

} // namespace harvexa
