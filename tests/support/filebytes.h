#pragma once
// A file's bytes, read or written whole, for tests that make their inputs on
// disk and compare what a command wrote.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace harvexa::test {

// Empty when the file cannot be read.
inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file with `bytes`; false when that fails.
inline bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace harvexa::test
