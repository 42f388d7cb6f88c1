#include "core/LibraryMerger.h"

#include "core/BuildAction.h"
#include "core/ZipArchive.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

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


struct ArchiveEntry {
    QString name;     // entry name inside the archive ("MyLib/", "MyLib/LibraryInfo.json")
    QString diskPath; // the item on disk
    bool isFolder = false;
    int part = -1;    // for a file: the part archive that compressed it
    zip_int64_t partIndex = -1;
};

struct ZipDiscard {
    void operator()(zip_t* archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

IOException zipError(const QString& what, const QString& path, zip_t* archive)
{
    const QString reason = archive ? QString::fromUtf8(zip_strerror(archive)) : QString();
    return IOException(QStringLiteral("%1 \"%2\": %3").arg(what, path, reason), 1);
}

ZipPtr openZip(const QString& path, int flags)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!archive)
        throw IOException(QStringLiteral("Unable to open the archive \"%1\" (libzip error %2).").arg(path).arg(code), 1);
    return ZipPtr(archive);
}

// The folder itself, then its items in name order, folders before what they hold. A link to a
// folder is stored as an empty folder, never followed.
void collectEntries(const QString& diskPath, const QString& name, std::vector<ArchiveEntry>& entries)
{
    entries.push_back(ArchiveEntry{name + QLatin1Char('/'), diskPath, true});
    if (QFileInfo(diskPath).isSymLink())
        return;
    const QFileInfoList children = QDir(diskPath).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& child : children) {
        const QString childName = name + QLatin1Char('/') + child.fileName();
        if (child.isDir())
            collectEntries(child.absoluteFilePath(), childName, entries);
        else
            entries.push_back(ArchiveEntry{childName, child.absoluteFilePath(), false});
    }
}

void setUnixMode(zip_t* archive, zip_uint64_t index, const QString& diskPath, mode_t fallback)
{
    struct stat info {};
    mode_t mode = fallback;
    if (::stat(QFile::encodeName(diskPath).constData(), &info) == 0)
        mode = (fallback & S_IFMT) | (info.st_mode & 07777);
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16);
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
    // The folder may already hold other libraries delivered for this target, which the build still
    // needs: only this library's own folder (an earlier delivery of it) may be written over.
    const FolderItem unpacked = targetFolder.Child(nameUpToFirstDot(copy.Name()));
    ZipArchive::UnpackBounds bounds;
    for (const FolderItem& child : targetFolder.Children()) {
        if (child.Name() != unpacked.Name())
            bounds.protectedPaths.append(child.NativePath());
    }
    ZipArchive::unzip(copy.NativePath(), targetFolder.NativePath(), QString(), bounds);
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

void zipLibraryFolder(const QString& folder, const QString& archivePath, const std::atomic_bool& cancelled)
{
    const QFileInfo source(folder);
    if (!source.isDir())
        throw IOException(QStringLiteral("Unable to zip \"%1\": it is not a folder.").arg(folder), 1);
    std::vector<ArchiveEntry> entries;
    collectEntries(source.absoluteFilePath(), source.fileName(), entries);

    // Compression is the slow part: the files are compressed into part archives on every core,
    // then their compressed data is copied into the one archive, in order, without recompressing.
    std::vector<std::vector<ArchiveEntry*>> parts(size_t(std::clamp(QThread::idealThreadCount(), 1, 16)));
    std::vector<qint64> partBytes(parts.size(), 0);
    for (ArchiveEntry& entry : entries) {
        if (entry.isFolder)
            continue;
        const size_t lightest = size_t(std::min_element(partBytes.begin(), partBytes.end()) - partBytes.begin());
        entry.part = int(lightest);
        parts[lightest].push_back(&entry);
        partBytes[lightest] += std::max<qint64>(QFileInfo(entry.diskPath).size(), 1);
    }
    const auto partPath = [&archivePath](size_t part) { return archivePath + QStringLiteral(".part%1").arg(part); };
    const auto removeParts = [&] {
        for (size_t part = 0; part < parts.size(); ++part)
            QFile::remove(partPath(part));
    };

    std::vector<size_t> partNumbers(parts.size());
    std::iota(partNumbers.begin(), partNumbers.end(), size_t(0));
    std::vector<QString> failures(parts.size());
    QtConcurrent::blockingMap(partNumbers, [&](size_t part) {
        if (parts[part].empty())
            return;
        try {
            ZipPtr archive = openZip(partPath(part), ZIP_CREATE | ZIP_TRUNCATE);
            int counter = 0;
            for (ArchiveEntry* entry : parts[part]) {
                const QByteArray partName = QByteArray::number(counter++);
                zip_source_t* data = zip_source_file(archive.get(), QFile::encodeName(entry->diskPath).constData(), 0, 0);
                if (!data)
                    throw zipError(QStringLiteral("Unable to add \"%1\" to the archive").arg(entry->name), archivePath, archive.get());
                entry->partIndex = zip_file_add(archive.get(), partName.constData(), data, ZIP_FL_ENC_UTF_8);
                if (entry->partIndex < 0) {
                    zip_source_free(data);
                    throw zipError(QStringLiteral("Unable to add \"%1\" to the archive").arg(entry->name), archivePath, archive.get());
                }
            }
            if (cancelled.load())
                return;
            if (zip_close(archive.get()) < 0)
                throw zipError(QStringLiteral("Unable to write the archive"), archivePath, archive.get());
            archive.release();
        } catch (const RuntimeException& error) {
            failures[part] = error.Message();
        }
    });
    for (const QString& failure : failures) {
        if (!failure.isEmpty()) {
            removeParts();
            throw IOException(failure, 1);
        }
    }
    if (cancelled.load()) {
        removeParts();
        throw FinalPhaseCancelled();
    }

    try {
        std::vector<ZipPtr> partArchives(parts.size());
        for (size_t part = 0; part < parts.size(); ++part) {
            if (!parts[part].empty())
                partArchives[part] = openZip(partPath(part), ZIP_RDONLY);
        }
        ZipPtr archive = openZip(archivePath, ZIP_CREATE | ZIP_TRUNCATE);
        for (const ArchiveEntry& entry : entries) {
            const QByteArray name = entry.name.toUtf8();
            zip_int64_t index = -1;
            if (entry.isFolder) {
                index = zip_dir_add(archive.get(), name.constData(), ZIP_FL_ENC_UTF_8);
            } else {
                zip_source_t* data = zip_source_zip(archive.get(), partArchives[size_t(entry.part)].get(),
                                                    zip_uint64_t(entry.partIndex), 0, 0, -1);
                if (data) {
                    index = zip_file_add(archive.get(), name.constData(), data, ZIP_FL_ENC_UTF_8);
                    if (index < 0)
                        zip_source_free(data);
                }
            }
            if (index < 0)
                throw zipError(QStringLiteral("Unable to add \"%1\" to the archive").arg(entry.name), archivePath, archive.get());
            setUnixMode(archive.get(), zip_uint64_t(index), entry.diskPath, entry.isFolder ? S_IFDIR | 0755 : S_IFREG | 0644);
        }
        if (zip_close(archive.get()) < 0)
            throw zipError(QStringLiteral("Unable to write the archive"), archivePath, archive.get());
        archive.release();
    } catch (...) {
        removeParts();
        QFile::remove(archivePath);
        throw;
    }
    removeParts();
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
        QStringList mergedLibraries;
        for (const FolderItem& entry : std::as_const(job.libraries)) {
            throwIfCancelled(cancelled);
            const FolderItem library = entry.Parent().Child(nameUpToFirstDot(entry.Name()));
            // A second delivery of the same library for the same target was unpacked over the first
            // one, which is already merged (and moved away).
            if (mergedLibraries.contains(library.NativePath()))
                continue;
            mergedLibraries.append(library.NativePath());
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
        const FolderItem archive = job.buildFolder.Child(mergedFolder.Name() + kLibraryExtension);
        zipLibraryFolder(mergedFolder.NativePath(), archive.NativePath(), cancelled);
        result = archive; // from here on, ours to remove should anything fail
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
