#include "results/savefile.h"

#include <QSaveFile>

namespace harvexa {

std::optional<QString> SaveFileAtomically(const QString &fileName, const QByteArray &content)
{
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a short write (a full disk) shows in write()'s count:
    // through Qt's write buffer it goes unreported and commit() would rename a
    // truncated file over the previous one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    if (file.write(content) != content.size()) {
        const QString why = file.errorString();
        file.cancelWriting();   // the temporary is removed, the target untouched
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace harvexa
