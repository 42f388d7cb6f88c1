#pragma once
// A build action that zips files and folders into an archive and delivers it to a chosen file or,
// under a chosen name, into the step's library root.

#include "core/BuildAction.h"

#include <QList>

class BuildActionZip : public BuildAction {
public:
    // Where the archive goes. Values read from a file are kept even when they name no member; any
    // value but LibraryRoot delivers to DestinationPath.
    enum class DestinationTypes : qint64 {
        AbsolutePath = 0, // DestinationPath, replaced when it exists
        LibraryRoot = 1,  // DestinationFilename inside the library root the step passes to Execute
    };

    // Reads "name", "password", "destinationType", "destinationFilename", "destination" and
    // "targets". Throws InvalidJSONException when "targets" is a text, number or Boolean.
    explicit BuildActionZip(const Json& object);
    BuildActionZip(const QString& name, QList<BookmarkedFolderItemPtr> targets, BookmarkedFolderItemPtr destination);
    BuildActionZip(const QString& name, QList<BookmarkedFolderItemPtr> targets, DestinationTypes type);

    using BuildAction::Execute;
    // Copies every target into a private work folder, zips the folder's contents (AES-256 when
    // Password is set) and delivers the archive; the work folder is removed afterwards. Returns true;
    // throws NilObjectException for a missing item or destination, RuntimeException for a
    // DestinationFilename that is not a plain file name, IOException for any file failure. An
    // existing file at DestinationPath is replaced only by a complete new archive; a folder there is
    // refused.
    bool Execute(const BookmarkedFolderItemPtr& libraryRoot);
    QString GetType() const override;
    // The base object plus "password", "targets", "destinationType", "destinationFilename" and, when
    // DestinationPath is set, "destination" as a bookmark string.
    Json toJSON() const override;

    QString DestinationFilename;
    BookmarkedFolderItemPtr DestinationPath;
    DestinationTypes DestinationType = DestinationTypes::AbsolutePath;
    // Kept in clear in the project file, which needs it; never logged.
    QString Password;
    QList<BookmarkedFolderItemPtr> Targets;

    // True when name can only name a file directly inside a folder: not empty, no "/", no "..".
    static bool isPlainFileName(const QString& name);
    // Creates a new folder at path that only its owner can enter (mode 0700). Throws IOException when
    // it cannot be made, also when something exists there already.
    static void createPrivateFolder(const QString& path);
};
