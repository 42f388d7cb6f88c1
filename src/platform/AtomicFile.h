#pragma once
// Every document the system writes goes through here: the new content replaces the old file only
// once it is completely on disk, so a failed write leaves the old file as it was.

#include <QByteArray>
#include <QString>

// Writes data to path atomically. Throws IOException when the file cannot be written.
void writeFileAtomically(const QString& path, const QByteArray& data);
// Same, reporting failure as false instead of throwing.
bool tryWriteFileAtomically(const QString& path, const QByteArray& data) noexcept;
// Reads a whole file. Throws IOException when it cannot be opened or read.
QByteArray readWholeFile(const QString& path);
// Reads a whole regular file of at most maxBytes, without ever waiting on the file: a pipe, a
// device, a socket or a folder (also behind a link) is refused before a byte is read, and so is a
// larger file. Throws IOException for those and when the file cannot be opened or read.
QByteArray readRegularFile(const QString& path, qint64 maxBytes);
// Writes data to a new file at path: completely on disk under a temporary name first, then given
// its name only when no item of that name exists, so an existing file is never replaced and no
// reader ever sees half a file. Returns false, changing nothing, when the name is taken. Throws
// IOException when the file cannot be written.
bool createFileAtomically(const QString& path, const QByteArray& data);
