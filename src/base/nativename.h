#pragma once
// File names as the system keeps them: bytes. Most are UTF-8; a name in an
// older encoding is not, and Qt's own conversion would turn its bytes into
// replacement characters, so that a file would be written under another
// name. Here each byte that is no part of a UTF-8 character becomes a lone
// surrogate U+DC80..U+DCFF and turns back into that byte, so a name comes
// back byte for byte.
//
//   const QString name = FileNameFromNative(argv[1]);
//   ::open(NativeFileName(name).constData(), O_RDONLY);

#include <QByteArray>
#include <QString>

class QFile;

namespace harvexa {

QString FileNameFromNative(const QByteArray &bytes);
QByteArray NativeFileName(const QString &name);

// Opens `file` for reading by the name's own bytes; errorString() says why not.
bool OpenForReading(QFile &file, const QString &name);
// The same for an input a command line names, where "-" is standard input.
bool OpenInput(QFile &file, const QString &name);
// Whether something (a link too) stands at the name.
bool NameTaken(const QString &name);

// The name made absolute (against the working folder) and cleaned, its bytes
// kept: QFileInfo goes through Qt's own conversion, which loses them.
QString AbsoluteName(const QString &name);
// The folder part and the last part of an absolute name.
QString FolderOfName(const QString &absolute);
QString LastPartOfName(const QString &absolute);

} // namespace harvexa
