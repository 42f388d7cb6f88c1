#pragma once
// A build action that copies files and folders into a chosen folder or into the step's library root.

#include "core/BuildAction.h"

#include <QList>

class BuildActionCopyFiles : public BuildAction {
public:
    // Where the copies go. Values read from a file are kept even when they name no member.
    enum class DestinationTypes : qint64 {
        AbsolutePath = 0, // DestinationPath
        LibraryRoot = 1,  // the library root the step passes to Execute
    };

    // Reads "name", "sources", "destinationtype" and "destination". Throws InvalidJSONException when
    // "sources" is present but is not a list.
    explicit BuildActionCopyFiles(const Json& object);
    BuildActionCopyFiles(const QString& name, QList<BookmarkedFolderItemPtr> sources,
                         BookmarkedFolderItemPtr destination);
    BuildActionCopyFiles(const QString& name, QList<BookmarkedFolderItemPtr> sources, DestinationTypes type);

    using BuildAction::Execute;
    // Copies every source, in order, under its own name into the destination folder (DestinationPath
    // or libraryRoot, by DestinationType; any other type copies nothing) and returns true. The first
    // failure ends the run with an exception: NilObjectException for a missing source item or
    // destination, IOException for a destination that is not a folder or a copy that fails.
    bool Execute(const BookmarkedFolderItemPtr& libraryRoot);
    QString GetType() const override;
    // The base object plus "sources", "destinationtype" and, for an absolute destination that is set,
    // "destination" as a plain POSIX path. An empty list is written as the empty object.
    Json toJSON() const override;

    BookmarkedFolderItemPtr DestinationPath;
    DestinationTypes DestinationType = DestinationTypes::AbsolutePath;
    QList<BookmarkedFolderItemPtr> Sources;
};

// Copies item under its own name into folder, which must be an existing folder. Throws
// NilObjectException for a missing item or folder and IOException when the folder already holds
// an item of that name or the copy fails.
void copyIntoFolder(const BookmarkedFolderItemPtr& item, const FolderItem* folder, const QString& actionName);
