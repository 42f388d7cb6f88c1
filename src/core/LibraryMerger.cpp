#include "core/LibraryMerger.h"

#include "core/BuildAction.h"
#include "core/ZipArchive.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace {

const QString kLibraryExtension = QStringLiteral(".zazo_library");

// A library folder is named like its archive up to the first ".".
QString nameUpToFirstDot(const QString& name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void throwIfCancelled(const std::atomic_bool& cancelled)
{
    if (cancelled.load())
        throw FinalPhaseCancelled();
}

// Everything here happens inside the build folder, so a rename is the cheap way to move a folder
// whose old place clean-up would remove anyway; a copy stands in where a rename cannot be done.
void moveOrCopy(const QString& from, const QString& to)
{
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        throw IOException(QStringLiteral("Unable to move \"%1\": \"%2\" exists.").arg(from, to), 1);
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    copyFileOrFolder(from, to);
}

} // namespace

namespace LibraryMerger {

const QStringList& projectTypeFolders()
{
    static const QStringList folders{QStringLiteral("Desktop"), QStringLiteral("iOS"), QStringLiteral("Web"),
                                     QStringLiteral("Android"), QStringLiteral("Console")};
    return folders;
}

FolderItem unpackDelivered(const FolderItem& buildFolder, const QString& folderName, const FolderItem& library)
{
    if (buildFolder.IsNull() || library.IsNull() || !library.Exists() || library.IsFolder())
        throw IOException(QStringLiteral("Unable to read the library \"%1\".").arg(library.NativePath()), 1);
    const FolderItem targetFolder = buildFolder.Child(folderName);
    if (!targetFolder.IsFolder())
        targetFolder.CreateFolder();
    const FolderItem copy = targetFolder.Child(library.Name());
    if (copy.Exists() || QFileInfo(copy.NativePath()).isSymLink())
        copy.Remove();
    library.CopyTo(copy);
    ZipArchive::unzip(copy.NativePath(), targetFolder.NativePath());
    const FolderItem unpacked = targetFolder.Child(nameUpToFirstDot(copy.Name()));
    if (!unpacked.IsFolder())
        throw IOException(QStringLiteral("The library \"%1\" does not hold the folder \"%2\".")
                              .arg(library.NativePath(), unpacked.Name()),
                          1);
    return unpacked;
}

void copyTargetFolders(const FolderItem& from, const FolderItem& to, const std::atomic_bool& cancelled)
{
    if (from.IsNull() || !from.Exists() || to.IsNull() || !to.Exists())
        throw IOException(QStringLiteral("fromPath or toPath inaccessible in BuildProcessor.copyTargetFolders"), 0);
    // The list is complete before the first item moves, so moving never changes what is listed.
    QList<FolderItem> kept;
    for (const FolderItem& child : from.Children()) {
        const QString name = child.Name();
        if (name.compare(QStringLiteral("API"), Qt::CaseInsensitive) == 0
            || name.compare(QStringLiteral("Resources"), Qt::CaseInsensitive) == 0)
            continue;
        kept.append(child);
    }
    for (const FolderItem& child : std::as_const(kept)) {
        throwIfCancelled(cancelled);
        const FolderItem target = to.Child(child.Name());
        if (target.Exists())
            continue; // the library delivered first wins
        moveOrCopy(child.NativePath(), target.NativePath());
    }
}

void setLibraryMetadata(const FolderItem& file, const Json& metadata, const QDate& today)
{
    if (file.IsNull())
        throw IOException(QStringLiteral("Unable to locate metadata file."), 0);
    Json info;
    try {
        info = parseJson(readWholeFile(file.NativePath()));
    } catch (const RuntimeException&) {
        throw;
    } catch (const std::exception& error) {
        throw InvalidJSONException(QStringLiteral("LibraryInfo.json is not valid JSON: %1")
                                       .arg(QString::fromLocal8Bit(error.what())),
                                   0);
    }
    if (!info.is_object())
        throw InvalidJSONException(QStringLiteral("LibraryInfo.json does not hold a JSON object."), 0);

    if (metadata.is_object()) {
        static const QRegularExpression year(QStringLiteral("\\{YEAR\\}"), QRegularExpression::CaseInsensitiveOption);
        const QString yearText = QStringLiteral("%1").arg(today.year(), 4, 10, QLatin1Char('0'));
        for (auto it = metadata.begin(); it != metadata.end(); ++it) {
            const QString name = QString::fromStdString(it.key());
            Json value = it.value();
            if (name.compare(QStringLiteral("Copyright"), Qt::CaseInsensitive) == 0)
                value = JsonMember::textOf(value).replace(year, yearText).toStdString();
            info[it.key()] = value;
        }
    }
    writeFileAtomically(file.NativePath(), QByteArray::fromStdString(toIndentedJson(info, 4)));
}

void cleanup(QList<FolderItem>& paths)
{
    QStringList failures;
    for (const FolderItem& item : std::as_const(paths)) {
        if (item.IsNull() || !(item.Exists() || QFileInfo(item.NativePath()).isSymLink()))
            continue;
        try {
            item.Remove();
        } catch (const RuntimeException&) {
            failures.append(item.NativePath());
        }
    }
    paths.clear();
    if (!failures.isEmpty())
        throw IOException(QStringLiteral("Unable to remove \"%1\".").arg(failures.join(QStringLiteral("\", \""))), 1);
}

FolderItem runFinalPhase(Job job, const std::atomic_bool& cancelled, const std::function<void()>& merged)
{
    FolderItem result;
    try {
        if (job.libraries.isEmpty())
            throw RuntimeException(QStringLiteral("No library was built."), 0);
        FolderItem mergedFolder;
        for (const FolderItem& entry : std::as_const(job.libraries)) {
            throwIfCancelled(cancelled);
            const FolderItem library = entry.Parent().Child(nameUpToFirstDot(entry.Name()));
            if (mergedFolder.IsNull()) {
                mergedFolder = job.buildFolder.Child(library.Name());
                job.cleanupPaths.append(mergedFolder);
                if (!library.IsFolder())
                    throw IOException(QStringLiteral("Unable to read the library \"%1\".").arg(library.NativePath()), 1);
                moveOrCopy(library.NativePath(), mergedFolder.NativePath());
                job.cleanupPaths.append(entry);
                continue;
            }
            FolderItem source;
            for (const QString& type : projectTypeFolders()) {
                if (library.Child(type).IsFolder()) {
                    source = library.Child(type);
                    break;
                }
            }
            if (source.IsNull())
                throw RuntimeException(
                    QStringLiteral("The library \"%1\" holds no project-type folder.").arg(library.NativePath()), 0);
            const FolderItem target = mergedFolder.Child(source.Name());
            if (target.Exists())
                copyTargetFolders(source, target, cancelled);
            else
                moveOrCopy(source.NativePath(), target.NativePath());
            job.cleanupPaths.append(entry);
            job.cleanupPaths.append(source);
        }

        throwIfCancelled(cancelled);
        const FolderItem infoFile = mergedFolder.Child(QStringLiteral("LibraryInfo.json"));
        if (!mergedFolder.IsFolder())
            throw IOException(QStringLiteral("Unable to locate metadata file."), 0);
        setLibraryMetadata(infoFile, job.metadata, job.today);

        throwIfCancelled(cancelled);
        result = job.buildFolder.Child(mergedFolder.Name() + kLibraryExtension);
        ZipArchive::zipFolder(mergedFolder.NativePath(), result.NativePath(), ZipArchive::Layout::FolderAsTopEntry);
        throwIfCancelled(cancelled);
        if (merged)
            merged();
        cleanup(job.cleanupPaths);
        throwIfCancelled(cancelled);
        return result;
    } catch (...) {
        // Nothing partial is handed on: what was made goes, with what was left to clean.
        try {
            if (!result.IsNull())
                job.cleanupPaths.append(result);
            cleanup(job.cleanupPaths);
        } catch (const RuntimeException&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

} // namespace LibraryMerger
