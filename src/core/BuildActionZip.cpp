/*
 * Builds a zip archive from a list of files and folders and delivers it either over a chosen file
 * or, under a plain name, into the library root a build step passes in. Execute first refuses a
 * bad destination. It then makes a private work folder, named by a fresh UUID, under the
 * application's temporary folder, copies every target into a subfolder of the same name with
 * copyIntoFolder, and zips that subfolder into an archive beside it. The archive reaches the
 * library root through a rename and copyIntoFolder, or a file path through replaceFile; WorkFolder
 * removes the work folder on every way out.
 */
#include "core/BuildActionZip.h"

#include "core/BuildActionCopyFiles.h"
#include "core/ZipArchive.h"
#include "platform/AppPaths.h"
#include "platform/ChildPath.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <cstdio>

namespace {
// Read, write and search for the owner only (mode 0700), so other users cannot look into the work
// folder while it holds the copies.
const QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Removes the work folder however the run ends.
class WorkFolder {
public:
    explicit WorkFolder(QString path) : mPath(std::move(path)) {}
    ~WorkFolder() { QDir(mPath).removeRecursively(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const QString& path() const { return mPath; }

private:
    QString mPath;
};

// Puts a copy of archive at target in one step: the copy is made beside target and renamed over it,
// so an existing file is replaced only by a complete archive.
void replaceFile(const QString& archive, const FolderItem& target)
{
    const FolderItem folder = target.Parent();
    if (!folder.IsFolder())
        throw IOException(QStringLiteral("The folder of \"%1\" does not exist.").arg(target.NativePath()), 1);
    // The partial copy is hidden and lies in the target's own folder, so the rename stays on one
    // file system; for the target "out.zip" it is ".out.zip.<uuid>.part".
    const QString partial = folder.Child(QStringLiteral(".%1.%2.part").arg(target.Name(), newUuid())).NativePath();
    if (!QFile::copy(archive, partial))
        throw IOException(QStringLiteral("Unable to write \"%1\".").arg(partial), 1);
    // On POSIX, rename replaces an existing target in one step; when it fails, the partial copy is
    // removed and the target is left as it was.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target.NativePath()).constData()) != 0) {
        QFile::remove(partial);
        throw IOException(QStringLiteral("Unable to replace \"%1\".").arg(target.NativePath()), 1);
    }
}
} // namespace

BuildActionZip::BuildActionZip(const Json& object) : BuildAction(object)
{
    Password = JsonMember::text(object, "password");
    DestinationType = DestinationTypes(JsonMember::integer(object, "destinationType", 0));
    DestinationFilename = JsonMember::text(object, "destinationFilename");
    if (object.contains("destination"))
        DestinationPath = JsonMember::pathItem(JsonMember::text(object, "destination"));
    if (const auto targets = object.find("targets"); targets != object.end()) {
        // Unlike in the copy action, null and an object both read as no targets; only a text,
        // number or Boolean is refused.
        if (targets->is_string() || targets->is_number() || targets->is_boolean())
            throw InvalidJSONException(QStringLiteral("\"targets\" must be a list."), 0);
        if (targets->is_array()) {
            for (const Json& element : *targets)
                Targets.append(JsonMember::pathItem(JsonMember::textOf(element)));
        }
    }
}

BuildActionZip::BuildActionZip(const QString& name, QList<BookmarkedFolderItemPtr> targets,
                               BookmarkedFolderItemPtr destination)
    : BuildAction(name), DestinationPath(std::move(destination)), Targets(std::move(targets))
{
}

BuildActionZip::BuildActionZip(const QString& name, QList<BookmarkedFolderItemPtr> targets, DestinationTypes type)
    : BuildAction(name), DestinationType(type), Targets(std::move(targets))
{
}

QString BuildActionZip::GetType() const
{
    return QStringLiteral("Zip");
}

Json BuildActionZip::toJSON() const
{
    Json object = BuildAction::toJSON();
    object["password"] = toStd(Password);
    object["targets"] = JsonMember::pathList(Targets);
    object["destinationType"] = qint64(DestinationType);
    object["destinationFilename"] = toStd(DestinationFilename);
    if (DestinationPath)
        object["destination"] = toStd(DestinationPath->SaveInfo());
    return object;
}

bool BuildActionZip::isPlainFileName(const QString& name)
{
    // For example, "app.zip" passes, while "", ".", "dist/app.zip" and "app..zip" are refused, the
    // last because any ".." is.
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

void BuildActionZip::createPrivateFolder(const QString& path)
{
    if (!QDir().mkdir(path, kPrivateFolder))
        throw IOException(QStringLiteral("Unable to create the folder \"%1\".").arg(path), 1);
}

bool BuildActionZip::Execute(const BookmarkedFolderItemPtr& libraryRoot)
{
    // Everything that can be refused is refused before anything is copied.
    const bool toLibraryRoot = DestinationType == DestinationTypes::LibraryRoot;
    if (toLibraryRoot) {
        if (!isPlainFileName(DestinationFilename))
            throw RuntimeException(
                QStringLiteral("\"%1\": the archive name \"%2\" must be a plain file name.").arg(Name, DestinationFilename),
                0);
        if (!libraryRoot || libraryRoot->IsNull())
            throw NilObjectException(QStringLiteral("\"%1\" has no library folder to put the archive in.").arg(Name), 0);
    } else {
        if (!DestinationPath || DestinationPath->IsNull())
            throw NilObjectException(QStringLiteral("\"%1\" has no destination file.").arg(Name), 0);
        if (DestinationPath->IsFolder())
            throw IOException(
                QStringLiteral("\"%1\": the destination \"%2\" is a folder.").arg(Name, DestinationPath->NativePath()), 1);
    }

    const QString temporary = AppPaths::temporary();
    // mkpath also succeeds when the folder exists already, so every run shares the one temporary
    // folder.
    if (!QDir().mkpath(temporary))
        throw IOException(QStringLiteral("Unable to create the folder \"%1\".").arg(temporary), 1);

    const QString uuid = newUuid();
    const QString workPath = childPath(temporary, uuid);
    // Creation fails when the path exists, so this run never works in a folder that something else
    // made.
    createPrivateFolder(workPath);
    // Bound only after the folder was made, so a failed creation removes nothing.
    const WorkFolder work(workPath);

    const FolderItem contents(childPath(workPath, uuid), FolderItem::PathMode::Native);
    contents.CreateFolder();
    for (const BookmarkedFolderItemPtr& target : Targets)
        copyIntoFolder(target, &contents, Name);

    // The archive lies beside the contents folder, not inside it, so zipping never takes in its
    // own output.
    const QString archive = contents.NativePath() + QStringLiteral(".zip");
    ZipArchive::zipFolder(contents.NativePath(), archive, ZipArchive::Layout::ContentsOnly, Password);

    if (toLibraryRoot) {
        // Renamed inside the work folder first, so copyIntoFolder delivers it under
        // DestinationFilename and refuses a file of that name already in the library root.
        const QString renamed = childPath(workPath, DestinationFilename);
        if (!QFile::rename(archive, renamed))
            throw IOException(QStringLiteral("Unable to name the archive \"%1\".").arg(DestinationFilename), 1);
        const auto named = std::make_shared<BookmarkedFolderItem>(renamed, FolderItem::PathMode::Native);
        copyIntoFolder(named, libraryRoot.get(), Name);
    } else {
        replaceFile(archive, *DestinationPath);
    }
    return true;
}
