#include "core/LibraryMerger.h"

#include "core/BuildAction.h"
#include "core/ParallelWork.h"
#include "core/ZipArchive.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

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
    int part = -1;    // for a file: the part file that holds its data
    // Where its data lies in the part file, and what it is.
    qint64 offset = 0;
    qint64 dataSize = 0;
    qint64 size = 0;
    quint32 crc = 0;
    time_t modified = 0;
    bool stored = false; // kept as it is: compressing it would not make it smaller
};

// Deflate's standard level, as zip and zlib use by default: the best trade of time for size.
constexpr int kCompressionLevel = 6;
constexpr size_t kIoChunk = 256 * 1024;

// Compresses files one after another into one part file with a single compression state, reset
// between files instead of made anew.
class PartWriter {
public:
    explicit PartWriter(const QString& path) : mPath(path), mFile(path), mIn(kIoChunk), mOut(kIoChunk)
    {
        if (!mFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw IOException(QStringLiteral("Unable to write \"%1\": %2").arg(path, mFile.errorString()), 1);
        // Raw deflate data, as zip entries hold it.
        if (deflateInit2(&mStream, kCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw IOException(QStringLiteral("Unable to start compressing into \"%1\".").arg(path), 1);
    }
    ~PartWriter() { deflateEnd(&mStream); }
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    void add(ArchiveEntry& entry)
    {
        QFile input(entry.diskPath);
        if (!input.open(QIODevice::ReadOnly))
            throw IOException(QStringLiteral("Unable to read \"%1\": %2").arg(entry.diskPath, input.errorString()), 1);
        struct stat info {};
        if (::fstat(input.handle(), &info) == 0)
            entry.modified = info.st_mtime;
        entry.offset = mFile.pos();
        deflateReset(&mStream);
        uLong crc = crc32(0, nullptr, 0);
        qint64 size = 0;
        int flush = Z_NO_FLUSH;
        while (flush != Z_FINISH) {
            const qint64 got = input.read(mIn.data(), qint64(mIn.size()));
            if (got < 0)
                throw IOException(QStringLiteral("Unable to read \"%1\": %2").arg(entry.diskPath, input.errorString()), 1);
            flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(mIn.data()), uInt(got));
            size += got;
            mStream.next_in = reinterpret_cast<Bytef*>(mIn.data());
            mStream.avail_in = uInt(got);
            do {
                mStream.next_out = reinterpret_cast<Bytef*>(mOut.data());
                mStream.avail_out = uInt(mOut.size());
                if (deflate(&mStream, flush) == Z_STREAM_ERROR)
                    throw IOException(QStringLiteral("Unable to compress \"%1\".").arg(entry.diskPath), 1);
                write(mOut.data(), qint64(mOut.size() - mStream.avail_out));
            } while (mStream.avail_out == 0);
        }
        entry.size = size;
        entry.crc = quint32(crc);
        entry.dataSize = mFile.pos() - entry.offset;
        if (entry.dataSize < size)
            return;
        // Data that does not compress (an empty file included) is kept as it is, in place of its
        // deflated form.
        entry.stored = true;
        if (!mFile.flush() || !mFile.seek(entry.offset) || !mFile.resize(entry.offset) || !input.seek(0))
            throw IOException(QStringLiteral("Unable to write \"%1\": %2").arg(mPath, mFile.errorString()), 1);
        for (qint64 got; (got = input.read(mIn.data(), qint64(mIn.size()))) > 0;)
            write(mIn.data(), got);
        entry.dataSize = mFile.pos() - entry.offset;
        if (entry.dataSize != size)
            throw IOException(QStringLiteral("Unable to read \"%1\" completely.").arg(entry.diskPath), 1);
    }

    void finish()
    {
        if (!mFile.flush())
            throw IOException(QStringLiteral("Unable to write \"%1\": %2").arg(mPath, mFile.errorString()), 1);
        mFile.close();
    }

private:
    void write(const char* data, qint64 length)
    {
        if (length > 0 && mFile.write(data, length) != length)
            throw IOException(QStringLiteral("Unable to write \"%1\": %2").arg(mPath, mFile.errorString()), 1);
    }

    QString mPath;
    QFile mFile;
    std::vector<char> mIn;
    std::vector<char> mOut;
    z_stream mStream{};
};

// A part file opened for reading by the entries whose data it holds.
struct PartFile {
    explicit PartFile(const QString& path) : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        if (fd < 0)
            throw IOException(QStringLiteral("Unable to read \"%1\".").arg(path), 1);
    }
    ~PartFile() { ::close(fd); }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    int fd;
};

// The archive's source of one file's data as its part file holds it, already compressed (or
// stored), with the size and checksum of the file, so that the archive copies it as it is.
struct CompressedData {
    std::shared_ptr<PartFile> file;
    ArchiveEntry entry;
    qint64 position = 0;
    zip_error_t error;
};

zip_int64_t compressedDataCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<CompressedData*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 left = source->entry.dataSize - source->position;
        const size_t wanted = size_t(std::min<zip_uint64_t>(length, zip_uint64_t(left)));
        if (wanted == 0)
            return 0;
        const ssize_t got = ::pread(source->file->fd, data, wanted, off_t(source->entry.offset + source->position));
        if (got <= 0) {
            zip_error_set(&source->error, ZIP_ER_READ, got < 0 ? errno : 0);
            return -1;
        }
        source->position += got;
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
        if (!stat)
            return -1;
        zip_stat_init(stat);
        stat->size = zip_uint64_t(source->entry.size);
        stat->comp_size = zip_uint64_t(source->entry.dataSize);
        stat->crc = source->entry.crc;
        stat->mtime = source->entry.modified;
        stat->comp_method = source->entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_source_t* compressedSource(zip_t* archive, const std::shared_ptr<PartFile>& file, const ArchiveEntry& entry)
{
    auto* state = new CompressedData{file, entry, 0, {}};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, compressedDataCallback, state);
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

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

// A post-build action that writes into the library root writes into the folder of the step's last
// built library; when that library is not the first, only its type folder would reach the merged
// library. Items that were not in the library as delivered (nor its metadata file or a type folder)
// are carried into the merged folder, unless it holds an item of that name already.
void mergeAddedItems(const FolderItem& library, const QStringList& delivered, const FolderItem& mergedFolder,
                     const std::atomic_bool& cancelled)
{
    if (delivered.isEmpty())
        return; // not known what it held: only its type folder is merged
    const QStringList& types = LibraryMerger::projectTypeFolders();
    for (const QString& name : LibraryMerger::itemNames(library)) {
        if (delivered.contains(name) || types.contains(name) || name == QLatin1String("LibraryInfo.json"))
            continue;
        throwIfCancelled(cancelled);
        const FolderItem target = mergedFolder.Child(name);
        if (target.Exists() || QFileInfo(target.NativePath()).isSymLink())
            continue; // what the merged folder holds already wins, as in the type folders
        moveOrCopy(library.Child(name).NativePath(), target.NativePath());
    }
}

} // namespace

namespace LibraryMerger {

const QStringList& projectTypeFolders()
{
    static const QStringList folders{QStringLiteral("Desktop"), QStringLiteral("iOS"), QStringLiteral("Web"),
                                     QStringLiteral("Android"), QStringLiteral("Console")};
    return folders;
}

DeliveredLibrary::DeliveredLibrary(const FolderItem& library) : mItem(library)
{
    if (!library.IsNull() && !library.IsFolder())
        mFd = ::open(QFile::encodeName(library.NativePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (mFd < 0)
        throw IOException(QStringLiteral("Unable to read the library \"%1\".").arg(library.NativePath()), 1);
}

DeliveredLibrary::~DeliveredLibrary()
{
    if (mFd >= 0)
        ::close(mFd);
}

void DeliveredLibrary::copyTo(const QString& path) const
{
    const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        throw IOException(QStringLiteral("Unable to copy \"%1\" to \"%2\".").arg(mItem.NativePath(), path), 1);
    // Read by offset, never through the shared file position, so that copies may run side by side.
    std::int64_t offset = 0;
    bool copied = true;
    std::vector<char> buffer;
#if defined(__linux__)
    bool plain = false;
#else
    // Only Linux copies between files in the kernel.
    bool plain = true;
    buffer.resize(kIoChunk);
#endif
    for (;;) {
        ssize_t got = -1;
        if (!plain) {
#if defined(__linux__)
            off64_t from = offset;
            got = ::copy_file_range(mFd, &from, out, nullptr, 1 << 30, 0);
            if (got < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                plain = true; // not between these file systems: copy through a buffer
                buffer.resize(kIoChunk);
                continue;
            }
#endif
        } else {
            got = ::pread(mFd, buffer.data(), buffer.size(), offset);
            for (ssize_t written = 0; got > 0 && written < got;) {
                const ssize_t step = ::write(out, buffer.data() + written, size_t(got - written));
                if (step <= 0) {
                    got = -1;
                    break;
                }
                written += step;
            }
        }
        if (got < 0)
            copied = false;
        if (got <= 0)
            break;
        offset += got;
    }
    if (::close(out) != 0)
        copied = false;
    if (!copied) {
        ::unlink(QFile::encodeName(path).constData());
        throw IOException(QStringLiteral("Unable to copy \"%1\" to \"%2\".").arg(mItem.NativePath(), path), 1);
    }
}

FolderItem unpackedFolderFor(const FolderItem& buildFolder, const QString& folderName, const FolderItem& library)
{
    return buildFolder.Child(folderName).Child(nameUpToFirstDot(library.Name()));
}

QStringList itemNames(const FolderItem& folder)
{
    return QDir(folder.NativePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

FolderItem unpackDelivered(const FolderItem& buildFolder, const QString& folderName, const FolderItem& library)
{
    if (buildFolder.IsNull() || library.IsNull() || !library.Exists() || library.IsFolder())
        throw IOException(QStringLiteral("Unable to read the library \"%1\".").arg(library.NativePath()), 1);
    return unpackDelivered(buildFolder, folderName, DeliveredLibrary(library));
}

FolderItem unpackDelivered(const FolderItem& buildFolder, const QString& folderName, const DeliveredLibrary& library,
                           const std::atomic_bool* stop)
{
    if (buildFolder.IsNull())
        throw IOException(QStringLiteral("Unable to read the library \"%1\".").arg(library.item().NativePath()), 1);
    const FolderItem targetFolder = buildFolder.Child(folderName);
    if (!targetFolder.IsFolder())
        targetFolder.CreateFolder();
    const FolderItem copy = targetFolder.Child(library.item().Name());
    if (copy.Exists() || QFileInfo(copy.NativePath()).isSymLink())
        copy.Remove();
    library.copyTo(copy.NativePath());
    // The folder may already hold other libraries delivered for this target, which the build still
    // needs: only this library's own folder (an earlier delivery of it) may be written over.
    const FolderItem unpacked = targetFolder.Child(nameUpToFirstDot(copy.Name()));
    ZipArchive::UnpackBounds bounds;
    bounds.stop = stop;
    for (const FolderItem& child : targetFolder.Children()) {
        if (child.Name() != unpacked.Name())
            bounds.protectedPaths.append(child.NativePath());
    }
    ZipArchive::unzip(copy.NativePath(), targetFolder.NativePath(), QString(), bounds);
    if (!unpacked.IsFolder())
        throw IOException(QStringLiteral("The library \"%1\" does not hold the folder \"%2\".")
                              .arg(library.item().NativePath(), unpacked.Name()),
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

    // Compression is the slow part: the files are compressed on every core, each worker keeping
    // one compression state for all its files and appending their data to a part file of its
    // own; the archive then takes each file's compressed data from its part, in order.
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

    std::vector<QString> failures(parts.size());
    ParallelWork::forEachIndex(parts.size(), [&](size_t part) {
        if (parts[part].empty())
            return;
        try {
            PartWriter writer(partPath(part));
            for (ArchiveEntry* entry : parts[part]) {
                if (cancelled.load())
                    return;
                writer.add(*entry);
            }
            writer.finish();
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
        std::vector<std::shared_ptr<PartFile>> partFiles(parts.size());
        for (size_t part = 0; part < parts.size(); ++part) {
            if (!parts[part].empty())
                partFiles[part] = std::make_shared<PartFile>(partPath(part));
        }
        ZipPtr archive = openZip(archivePath, ZIP_CREATE | ZIP_TRUNCATE);
        for (const ArchiveEntry& entry : entries) {
            const QByteArray name = entry.name.toUtf8();
            zip_int64_t index = -1;
            if (entry.isFolder) {
                index = zip_dir_add(archive.get(), name.constData(), ZIP_FL_ENC_UTF_8);
            } else if (zip_source_t* data = compressedSource(archive.get(), partFiles[size_t(entry.part)], entry)) {
                index = zip_file_add(archive.get(), name.constData(), data, ZIP_FL_ENC_UTF_8);
                if (index < 0)
                    zip_source_free(data);
                else if (entry.stored && zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_STORE, 0) < 0)
                    index = -1;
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
    // Removing many files is mostly waiting on the file system, one file at a time: the files of
    // every folder are removed on every core first, then the emptied folders, deepest first. What
    // is left after that (an item that would not go) is tried once more one by one below, which
    // names it.
    std::vector<std::string> files;
    std::vector<std::string> folders;
    for (const FolderItem& item : std::as_const(paths)) {
        if (item.IsNull())
            continue;
        std::error_code error;
        const std::filesystem::path root(QFile::encodeName(item.NativePath()).toStdString());
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(root, error)))
            continue;
        folders.push_back(root.native());
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error))
                folders.push_back(it->path().native());
            else
                files.push_back(it->path().native());
        }
    }
    constexpr size_t kFilesPerTask = 64;
    std::vector<size_t> starts;
    for (size_t start = 0; start < files.size(); start += kFilesPerTask)
        starts.push_back(start);
    ParallelWork::forEachIndex(starts.size(), [&](size_t task) {
        const size_t start = starts[task];
        for (size_t i = start; i < std::min(start + kFilesPerTask, files.size()); ++i)
            ::unlink(files[i].c_str());
    });
    // Discovery lists a folder before what it holds; in reverse, every folder comes after its own.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        ::rmdir(it->c_str());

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
        if (job.awaitDeliveries)
            job.awaitDeliveries(job);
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
            mergeAddedItems(library, job.deliveredItems.value(entry.NativePath()), mergedFolder, cancelled);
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
