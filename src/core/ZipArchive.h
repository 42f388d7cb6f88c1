#pragma once
// Zip archives of folders, read and written with libzip. Used for the zip build action and for the
// built library; unpacking refuses entries that would land outside the target folder.

#include <QString>
#include <QStringList>
#include <atomic>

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

// The most one archive may unpack to. Libraries are megabytes; these stop an archive that inflates
// to fill the disk (a few kilobytes can claim gigabytes) long before it does.
inline constexpr qint64 kMaxUnpackedBytes = qint64(4) << 30;
inline constexpr qint64 kMaxUnpackedEntries = 1'000'000;

// What an unpacking may not touch, beyond the archive itself, and how much it may write.
struct UnpackBounds {
    // Files and folders no entry may write to or below (absolute paths).
    QStringList protectedPaths;
    qint64 maxBytes = kMaxUnpackedBytes;
    qint64 maxEntries = kMaxUnpackedEntries;
    // Once this is set, no further file is begun: the unpacking ends early with IOException, leaving
    // what it wrote so far (for a build that no longer needs the library).
    const std::atomic_bool* stop = nullptr;
};

// Unpacks the archive into destinationFolder (created when missing), keeping the entries' relative
// paths and their executable bits. Throws IOException, before anything is written, when the
// archive cannot be read, when an entry has an absolute path or a ".." component, when an entry
// would write to the archive itself or to a protected path, or when the archive holds more entries
// or claims more bytes than bounds allow; and while writing, when an entry turns out larger than
// it claimed or all of them together larger than bounds allow, when a file cannot be written, or
// when bounds.stop is set.
void unzip(const QString& archivePath, const QString& destinationFolder, const QString& password = {},
           const UnpackBounds& bounds = {});

// The entry names of an archive, in archive order. Throws IOException when it cannot be opened.
QStringList entryNames(const QString& archivePath);

} // namespace ZipArchive
