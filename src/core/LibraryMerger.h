#pragma once
// Turns the per-target libraries of one build into the one .zazo_library the project asks for:
// unpacks each delivered library into the build folder, merges them into one library folder,
// stamps the applied metadata rows into its LibraryInfo.json, zips it and removes what is left over.
// Nothing here touches the user interface: the final phase runs on a worker thread.

#include "platform/FolderItem.h"
#include "platform/Json.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>

// Thrown by the final phase when it noticed a cancel request; what it made is already removed.
class FinalPhaseCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The final phase was cancelled."; }
};

namespace LibraryMerger {

// The project-type folders a library may hold, in the order the merge looks for them.
const QStringList& projectTypeFolders();

// Copies library into buildFolder/<folderName> (created when missing; an earlier copy of the same
// name is replaced) and unpacks it there. Returns the unpacked library folder, named like the
// archive up to its first ".". Throws IOException when copying or unpacking fails, when the archive
// holds an entry with an absolute path or a ".." component, an entry that would write over the
// archive or over another item already in that folder (an earlier delivery of the same library
// excepted), or more than ZipArchive's bounds, and when it does not hold that folder.
FolderItem unpackDelivered(const FolderItem& buildFolder, const QString& folderName, const FolderItem& library);

// A delivered library, opened where the IDE left it. Its copy reads the file that was delivered,
// also when the IDE replaces it (building the same target again) while the copy runs.
class DeliveredLibrary {
public:
    // Throws IOException when the library cannot be opened as a file.
    explicit DeliveredLibrary(const FolderItem& library);
    ~DeliveredLibrary();
    DeliveredLibrary(const DeliveredLibrary&) = delete;
    DeliveredLibrary& operator=(const DeliveredLibrary&) = delete;
    const FolderItem& item() const { return mItem; }
    // Copies the opened file to path (which must not exist). Throws IOException.
    void copyTo(const QString& path) const;

private:
    FolderItem mItem;
    int mFd = -1;
};

// The same as above for a library that is already open; safe to run off the event loop. Once stop
// is set, no further file of the library is unpacked and it throws IOException.
FolderItem unpackDelivered(const FolderItem& buildFolder, const QString& folderName, const DeliveredLibrary& library,
                           const std::atomic_bool* stop = nullptr);

// The folder that unpacking library into folderName gives: named like the archive up to its first ".".
FolderItem unpackedFolderFor(const FolderItem& buildFolder, const QString& folderName, const FolderItem& library);

// The names of the items directly inside folder (empty when it cannot be listed).
QStringList itemNames(const FolderItem& folder);

// Merges every item of the from folder except "API" and "Resources" (any letter case) into the to
// folder; an item already present in the to folder is kept. Throws IOException when either folder is
// missing or an item cannot be merged, FinalPhaseCancelled when cancelled is set between items.
void copyTargetFolders(const FolderItem& from, const FolderItem& to, const std::atomic_bool& cancelled);

// Rewrites the JSON object in file with one member per metadata entry (text, number or Boolean as
// given), "{YEAR}" in a "Copyright" value replaced by today's year, indented by four spaces. Other
// members keep their values. Throws IOException when the file cannot be read or written and
// InvalidJSONException when it does not hold a JSON object; the file is then left as it was.
void setLibraryMetadata(const FolderItem& file, const Json& metadata, const QDate& today);

// Zips folder into a new archive at archivePath (replacing any file there) with the folder itself as
// the single top-level entry, at the default compression level, the files compressed on every core.
// Throws IOException on any failure and FinalPhaseCancelled when cancelled is set before the
// archive is assembled; neither leaves a partial archive behind.
void zipLibraryFolder(const QString& folder, const QString& archivePath, const std::atomic_bool& cancelled);

// Removes every existing item of paths (folders with their contents), then empties paths. Throws
// IOException naming what could not be removed, after trying every item.
void cleanup(QList<FolderItem>& paths);

// The work of one final phase, handed to the worker as a copy.
struct Job {
    QList<FolderItem> libraries;    // unpacked libraries, in delivery order
    QList<FolderItem> cleanupPaths; // per-target folders (and leftovers of earlier builds)
    FolderItem buildFolder;         // the build's temporary folder
    Json metadata;                  // applied rows (object) or null when not set
    QDate today;
    // The names of each unpacked library's own items as it was delivered (keyed by the library's
    // path). Items that the build's actions added to the library folder of a later library are
    // carried into the merged folder; a library without an entry brings only its type folder.
    QHash<QString, QStringList> deliveredItems;
    // Runs first: waits for libraries still being unpacked, fills in deliveredItems, and throws the
    // failure of an unpacking that failed.
    std::function<void(Job&)> awaitDeliveries;
};

// Merges job.libraries into buildFolder/<first library's name> (the first library whole; of every
// later one its first project-type folder, and the items added to its folder after delivery that
// the merged folder does not hold yet), stamps the metadata, zips the folder
// (as the archive's single top-level entry) into buildFolder/<name>.zazo_library and returns it.
// merged is called once the archive is complete, before clean-up. On any failure, or when cancelled
// is set, everything it made or was given to clean is removed, no archive is left, and it throws
// (RuntimeException or a subtype, or FinalPhaseCancelled).
FolderItem runFinalPhase(Job job, const std::atomic_bool& cancelled, const std::function<void()>& merged = {});

} // namespace LibraryMerger
