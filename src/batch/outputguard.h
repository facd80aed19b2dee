#pragma once
// The one check every file a command writes goes through (a batch or list
// output, a shard, a page text, a proposed template, a merge, and the journal
// and lock beside them), before anything is loaded:
//
// - the name is a regular file or a new name in a folder that exists and can
//   be written; a folder, a device, a FIFO or a socket is refused, also
//   behind a symbolic link;
// - links are followed to the file that is written, so two spellings of one
//   file are one output: one lock, one journal, and an output that is one of
//   the command's inputs (the template, the address list, a merged file) or
//   the journal of another run is refused;
// - a name that can never be written (longer than a file name may be, a
//   link into a folder that does not exist) is refused now, not after the
//   last page.
//
//   const GuardedOutput out = GuardOutput(path, {{templatePath, u"the template itself"_s}});
//   const auto lock = OutputLock::take(out);   // while it lives, no other run writes out
//
// Refusals are UsageErrors with the message for the user.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace harvexa {

class OutputWriter;
class ResultRows;
struct OutputOptions;

struct NamedInput
{
    QString path;
    QString role; // what it is, as the refusal says it: "the template itself", "the address list"
};

struct GuardedOutput
{
    QString given; // as the user wrote it; "-" is standard output
    QString target; // the file that is written: every link followed, in its real folder

    bool isStream() const { return given == u"-"; }
    // The journal, the lock: beside the file that is written, named after it.
    QString sideFile(const QString &suffix) const;
};

GuardedOutput GuardOutput(const QString &output, const QList<NamedInput> &inputs = {});

// Refuses an existing output that the format cannot write into: a database
// output that is no SQLite database.
void CheckOutputFormat(const GuardedOutput &output, const QString &format);

// Why the output at `path` is not finished: a run is writing it, or the
// journal of an interrupted run lies beside it. Nothing when neither.
std::optional<QString> UnfinishedOutput(const QString &path);

// Writes bytes whole to the output, or to standard output; why it could not,
// as "FILE cannot be written: why" in the system's words.
std::optional<QString> WriteWholeOutput(const GuardedOutput &output, const QByteArray &bytes);
// Writes the rows in `format` (empty: the extension's) with `writer` when one
// was made before the run (a database takes pages), else with a new one; the
// message to show when that fails.
std::optional<QString> WriteRows(const ResultRows &rows, const GuardedOutput &output, const QString &format,
                                 const OutputOptions &options, OutputWriter *writer = nullptr);

// One run per output at a time. The kernel holds the lock for the process
// (flock on a file beside the output), so a killed run, a crashed one or one
// in another container with the same PID leaves nothing that blocks the next.
// Taking it removes the temporaries that killed saves of the output left.
// An output that exists is locked too, so that a run writing it under another
// name (a hard link, which has no lock file of its own) is kept out.
class OutputLock
{
public:
    // The lock of `output`; throws UsageError when another run holds it or it
    // cannot be made. None for standard output.
    static std::unique_ptr<OutputLock> take(const GuardedOutput &output);
    ~OutputLock();
    OutputLock(const OutputLock &) = delete;
    OutputLock &operator=(const OutputLock &) = delete;

private:
    OutputLock(QString path, int fd, int outputFd) : m_path(std::move(path)), m_fd(fd), m_outputFd(outputFd) {}

    QString m_path;
    int m_fd = -1;
    int m_outputFd = -1; // the output itself, held too: a hard link is another name beside it
};

} // namespace harvexa
