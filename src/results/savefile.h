#pragma once
// Saving a file so that a failure never destroys the one it replaces: the
// bytes go to a temporary beside the target, which is renamed over it only
// once every byte is on disk. Every file the program writes goes this way.

#include <QByteArray>
#include <QString>

#include <optional>

namespace harvexa {

// Writes content to fileName. Returns why it could not (the system's words),
// nothing when written; the previous file is then untouched.
std::optional<QString> SaveFileAtomically(const QString &fileName, const QByteArray &content);

} // namespace harvexa
