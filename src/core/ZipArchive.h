#pragma once
// Zip archives of folders, read and written with libzip. Used for the zip build action and for the
// built library; unpacking refuses entries that would land outside the target folder.

#include <QString>
#include <QStringList>

namespace ZipArchive {

enum class Layout {
    FolderAsTopEntry, // the archive holds the folder itself as its one top-level entry
    ContentsOnly,     // the archive holds the folder's children at its top level
};

// Zips folder into a new archive at archivePath (replacing any file there) at the default
// compression level. A non-empty password encrypts every file entry with AES-256. Symbolic links to
// folders are stored as empty folders, never followed. Throws IOException on any failure and leaves
// no partial archive behind.
void zipFolder(const QString& folder, const QString& archivePath, Layout layout, const QString& password = {});

// Unpacks the archive into destinationFolder (created when missing), keeping the entries' relative
// paths and their executable bits. Throws IOException when the archive cannot be read, when an entry
// has an absolute path or a ".." component (before anything is written), or when a file cannot be
// written.
void unzip(const QString& archivePath, const QString& destinationFolder, const QString& password = {});

// The entry names of an archive, in archive order. Throws IOException when it cannot be opened.
QStringList entryNames(const QString& archivePath);

} // namespace ZipArchive
