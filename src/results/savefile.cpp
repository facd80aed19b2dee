#include "results/savefile.h"

#include "results/filereplace.h"

namespace harvexa {

std::optional<QString> SaveFileAtomically(const QString &fileName, const QByteArray &content)
{
    FileReplacement file(fileName);
    if (!file.open() || !file.write(content) || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace harvexa
