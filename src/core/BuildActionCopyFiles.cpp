/*
 * Copies files and folders into one folder: either a fixed path or the library root a build step
 * passes in at run time. The JSON constructor reads the sources and the destination, and toJSON
 * writes them back. Execute picks the folder by DestinationType and hands each source to
 * copyIntoFolder, which the zip action also uses. copyIntoFolder checks the item and the folder
 * before every copy and never writes over an existing name.
 */
#include "core/BuildActionCopyFiles.h"

#include "platform/Errors.h"

#include <QFileInfo>

void copyIntoFolder(const BookmarkedFolderItemPtr& item, const FolderItem* folder, const QString& actionName)
{
    if (!item)
        throw NilObjectException(
            QStringLiteral("\"%1\": a file to copy could not be found.").arg(actionName), 0);
    if (!folder || folder->IsNull())
        throw NilObjectException(QStringLiteral("\"%1\" has no destination folder.").arg(actionName), 0);
    if (!folder->IsFolder())
        throw IOException(
            QStringLiteral("\"%1\": the destination \"%2\" is not a folder.").arg(actionName, folder->NativePath()), 1);
    // Copying onto an existing folder would put the copy inside it, one level too deep.
    const FolderItem target = folder->Child(item->Name());
    // QFileInfo::isSymLink also sees a link whose target is gone, so a dangling link at the name
    // counts as taken.
    if (target.Exists() || QFileInfo(target.NativePath()).isSymLink())
        throw IOException(
            QStringLiteral("\"%1\": \"%2\" exists already.").arg(actionName, target.NativePath()), 1);
    item->CopyTo(target);
}

BuildActionCopyFiles::BuildActionCopyFiles(const Json& object) : BuildAction(object)
{
    if (const auto sources = object.find("sources"); sources != object.end()) {
        // An object, the form pathList gives an empty list, adds no sources; a text, number,
        // Boolean or null is refused.
        if (!sources->is_array() && !sources->is_object())
            throw InvalidJSONException(QStringLiteral("\"sources\" must be a list."), 0);
        if (sources->is_array()) {
            for (const Json& element : *sources)
                Sources.append(JsonMember::pathItem(JsonMember::textOf(element)));
        }
    }
    // An absent member reads as AbsolutePath; a number that names no member is kept, and Execute
    // then copies nothing.
    DestinationType = DestinationTypes(JsonMember::integer(object, "destinationtype", 0));
    if (object.contains("destination"))
        DestinationPath = JsonMember::pathItem(JsonMember::text(object, "destination"));
}

BuildActionCopyFiles::BuildActionCopyFiles(const QString& name, QList<BookmarkedFolderItemPtr> sources,
                                           BookmarkedFolderItemPtr destination)
    : BuildAction(name), DestinationPath(std::move(destination)), Sources(std::move(sources))
{
}

BuildActionCopyFiles::BuildActionCopyFiles(const QString& name, QList<BookmarkedFolderItemPtr> sources,
                                           DestinationTypes type)
    : BuildAction(name), DestinationType(type), Sources(std::move(sources))
{
}

QString BuildActionCopyFiles::GetType() const
{
    return QStringLiteral("CopyFiles");
}

Json BuildActionCopyFiles::toJSON() const
{
    Json object = BuildAction::toJSON();
    object["sources"] = JsonMember::pathList(Sources);
    object["destinationtype"] = qint64(DestinationType);
    // Only an absolute destination writes its path; with LibraryRoot the member is left out of the
    // object.
    if (DestinationType == DestinationTypes::AbsolutePath && DestinationPath)
        object["destination"] = toStd(DestinationPath->ShellPath());
    return object;
}

bool BuildActionCopyFiles::Execute(const BookmarkedFolderItemPtr& libraryRoot)
{
    const FolderItem* destination = nullptr;
    if (DestinationType == DestinationTypes::AbsolutePath)
        destination = DestinationPath.get();
    else if (DestinationType == DestinationTypes::LibraryRoot)
        destination = libraryRoot.get();
    else
        return true;

    // Sources are copied in order, and a failure stops the loop, leaving the earlier copies in
    // place; with no sources the destination is never checked.
    for (const BookmarkedFolderItemPtr& source : Sources)
        copyIntoFolder(source, destination, Name);
    return true;
}
