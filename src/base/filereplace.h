#pragma once
// Replacing a file all at once. The new content goes to a temporary beside
// the target, reaches the disk, takes over the old file's permissions and,
// where the system allows, its owner and group, and is then renamed over the
// target, so a reader sees either the old file or the whole new one, and a
// failure leaves the old one as it was.
//
// The temporary's name is short (".harvexa-", a hash of the target's name,
// six random characters), so a target whose name already uses the 255 bytes a
// file system allows still saves, and the temporaries a killed save left of
// one target can be told from those of another (RemoveStaleTemporaries).
// Symbolic links are followed to the end of their chain: the file at its end
// is replaced, and every link stays a link.
//
//   FileReplacement file(path);
//   if (!file.open() || !file.write(bytes) || !file.commit())
//       show(file.errorString());
//
// or, with the whole content at hand, SaveFileAtomically(path, bytes).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace harvexa {

class FileReplacement
{
public:
    explicit FileReplacement(const QString &target);
    ~FileReplacement(); // removes the temporary unless committed
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Creates the temporary. A writer that writes files by name (a library)
    // writes to temporaryPath() after open() and then calls commit().
    bool open();
    QString temporaryPath() const { return m_temporary; }
    bool write(QByteArrayView bytes);
    bool commit();
    // The system's reason for the last failure, e.g. "No space left on device".
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &what);

    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    bool m_committed = false;
    QString m_error;
};

// Writes content to fileName through a FileReplacement. Returns why it could
// not (the system's words), nothing when written; the previous file is then
// untouched. Every file the program writes whole goes this way.
std::optional<QString> SaveFileAtomically(const QString &fileName, const QByteArray &content);

// A file named after `path` with `suffix` added (a journal, a lock), kept
// within the 255 bytes a file name may have: a name too long for the suffix
// is cut and given a short hash of the whole, so two outputs never share one.
QString SideFileName(const QString &path, const QString &suffix);

// Removes the temporaries that saves of `outputPath` left behind when they
// were killed (a link is followed as a save follows it); those of other files
// in the folder stay. Call it only while no other save of that output can run
// (while holding the output's lock). Gives how many it removed.
int RemoveStaleTemporaries(const QString &outputPath);

} // namespace harvexa
