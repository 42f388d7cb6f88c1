/*
 * Packs a folder tree into a zip archive and unpacks one into a folder, using libzip. zipFolder
 * walks the tree in name order and records each entry's Unix mode, with optional AES-256
 * encryption. unzip first checks every entry name, target path and claimed size against the
 * bounds, before anything is written. It then creates all folders on the calling thread and
 * extracts the files. The files go either on that thread or across workers run by
 * ParallelWork::forEachIndex, and each worker opens its own handle on the archive.
 */
#include "core/ZipArchive.h"

#include "core/ParallelWork.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <zip.h>

namespace {

// An archive with no entries: libzip removes such a file instead of writing it, so it is written by
// hand as a lone end-of-central-directory record.
const QByteArray kEmptyArchive = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

// Each extraction reads and writes at most this many bytes at a time, through one buffer per
// worker.
constexpr qint64 kChunkSize = 64 * 1024;
// Below this many files per worker, starting another worker (and its own read of the archive's
// directory) costs more than it saves.
constexpr size_t kFilesPerWorker = 64;

// The IOException always carries code 1; a null libzip error leaves the reason after the colon
// empty.
IOException zipFailure(const QString& what, const QString& path, zip_error_t* error)
{
    const QString reason = error ? QString::fromUtf8(zip_error_strerror(error)) : QString();
    return IOException(QStringLiteral("%1 \"%2\": %3").arg(what, path, reason), 1);
}

// Discarding drops an open archive without writing it, so an archive that was never closed
// successfully leaves nothing written by libzip.
struct ZipCloser {
    void operator()(zip_t* archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

ZipHandle openArchive(const QString& path, int flags)
{
    int code = 0;
    // On failure libzip reports only an int code; it is wrapped into a zip_error_t to get its
    // message, and that error is released before the throw.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        IOException failure = zipFailure(QStringLiteral("Unable to open the archive"), path, &error);
        zip_error_fini(&error);
        throw failure;
    }
    return ZipHandle(archive);
}

class ArchiveWriter {
public:
    ArchiveWriter(zip_t* archive, QString archivePath, const QString& password)
        : mArchive(archive), mArchivePath(std::move(archivePath)), mPassword(password.toUtf8())
    {
    }

    // Adds the folder's children below prefix ("" or "name/"), in name order.
    void addChildren(const QString& folder, const QString& prefix)
    {
        const QFileInfoList children = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& child : children) {
            const QString name = prefix + child.fileName();
            // A symbolic link to a folder gets its own folder entry but is not descended into, so
            // a link pointing back up the tree cannot recurse without end.
            if (child.isDir()) {
                addFolder(name + QLatin1Char('/'), child.absoluteFilePath());
                if (!child.isSymLink())
                    addChildren(child.absoluteFilePath(), name + QLatin1Char('/'));
            } else {
                addFile(name, child.absoluteFilePath());
            }
        }
    }

    void addFolder(const QString& entryName, const QString& diskPath)
    {
        const zip_int64_t index = zip_dir_add(mArchive, entryName.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw failure(entryName);
        setMode(index, diskPath, S_IFDIR | 0755);
        ++mEntries;
    }

    void addFile(const QString& entryName, const QString& diskPath)
    {
        // The source is handed to the archive only when zip_file_add succeeds; otherwise it is
        // freed here, since nothing else owns it.
        zip_source_t* source = zip_source_file(mArchive, QFile::encodeName(diskPath).constData(), 0, 0);
        if (!source)
            throw failure(entryName);
        // ZIP_FL_OVERWRITE replaces an existing entry of the same name instead of failing.
        const zip_int64_t index =
            zip_file_add(mArchive, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            throw failure(entryName);
        }
        setMode(index, diskPath, S_IFREG | 0644);
        // Encryption is set per entry, so with a password every file is encrypted and folder
        // entries are not.
        if (!mPassword.isEmpty()
            && zip_file_set_encryption(mArchive, zip_uint64_t(index), ZIP_EM_AES_256, mPassword.constData()) < 0)
            throw failure(entryName);
        ++mEntries;
    }

    int entries() const { return mEntries; }

private:
    // The type bits come from fallback and the permission bits from the disk item. For example, a
    // file stat'ed at 0755 is stored as S_IFREG|0755 in the upper 16 bits of its external
    // attributes. If stat fails, the fallback mode (0644 for files, 0755 for folders) is used.
    void setMode(zip_int64_t index, const QString& diskPath, mode_t fallback)
    {
        struct stat info {};
        const mode_t type = fallback & S_IFMT;
        mode_t mode = fallback;
        if (::stat(QFile::encodeName(diskPath).constData(), &info) == 0)
            mode = type | (info.st_mode & 07777);
        zip_file_set_external_attributes(mArchive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16);
    }

    IOException failure(const QString& entryName)
    {
        return zipFailure(QStringLiteral("Unable to add \"%1\" to the archive").arg(entryName), mArchivePath,
                          zip_get_error(mArchive));
    }

    zip_t* mArchive;
    QString mArchivePath;
    QByteArray mPassword;
    int mEntries = 0;
};

// A relative entry name that stays inside the target folder.
bool isSafeEntryName(const QString& name)
{
    // Rejects names that are empty, start with a slash or backslash, or start with a drive letter
    // such as "C:".
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false; // a drive letter
    // Backslashes count as separators, so "a\..\b" is rejected like "a/../b", while "a/..b" is
    // allowed.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return !name.contains(QChar(0));
}

// The path an existing item is known by (links resolved), or the cleaned absolute path of one that
// does not exist yet.
QString identityPath(const QString& path)
{
    const QFileInfo info(path);
    // canonicalFilePath is empty for an item that does not exist, which is why the cleaned
    // absolute path is used instead.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isSameOrInside(const QString& path, const QString& item)
{
    // The added slash keeps "/out/ab" from counting as inside "/out/a".
    return path == item || path.startsWith(item + QLatin1Char('/'));
}

} // namespace

namespace ZipArchive {

void zipFolder(const QString& folder, const QString& archivePath, Layout layout, const QString& password)
{
    const QFileInfo source(folder);
    if (!source.isDir())
        throw IOException(QStringLiteral("Unable to zip \"%1\": it is not a folder.").arg(folder), 1);
    // Checked before the archive is opened, so an unsupported password leaves the target untouched
    // by this call.
    if (!password.isEmpty() && !zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        throw IOException(QStringLiteral("This system cannot write password-protected archives."), 1);

    ZipHandle archive = openArchive(archivePath, ZIP_CREATE | ZIP_TRUNCATE);
    ArchiveWriter writer(archive.get(), archivePath, password);
    const QString root = source.absoluteFilePath();
    // For folder "/a/proj", this layout stores "proj/" and "proj/x.txt"; the other layout stores
    // "x.txt" at the top.
    if (layout == Layout::FolderAsTopEntry) {
        const QString top = source.fileName() + QLatin1Char('/');
        writer.addFolder(top, root);
        writer.addChildren(root, top);
    } else {
        writer.addChildren(root, QString());
    }

    // Here the handle is discarded on return and writes nothing, so the hand-written empty archive
    // is what remains.
    if (writer.entries() == 0) {
        writeFileAtomically(archivePath, kEmptyArchive);
        return;
    }
    if (zip_close(archive.get()) < 0)
        throw zipFailure(QStringLiteral("Unable to write the archive"), archivePath, zip_get_error(archive.get()));
    archive.release(); // closed successfully: libzip has freed it
}

void unzip(const QString& archivePath, const QString& destinationFolder, const QString& password,
           const UnpackBounds& bounds)
{
    ZipHandle archive = openArchive(archivePath, ZIP_RDONLY);
    if (!password.isEmpty())
        zip_set_default_password(archive.get(), password.toUtf8().constData());

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > bounds.maxEntries)
        throw IOException(QStringLiteral("The archive \"%1\" holds more than %2 entries.")
                              .arg(archivePath)
                              .arg(bounds.maxEntries),
                          1);
    // The archive itself is always protected, so no entry can overwrite the file being read.
    QStringList untouchable{identityPath(archivePath)};
    for (const QString& path : bounds.protectedPaths)
        untouchable.append(identityPath(path));
    const QString destination = identityPath(destinationFolder);
    QStringList names;
    std::vector<zip_uint64_t> sizes;
    qint64 claimed = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!isSafeEntryName(name))
            throw IOException(
                QStringLiteral("The archive \"%1\" holds an unsafe entry \"%2\".").arg(archivePath, name), 1);
        const QString path = QDir::cleanPath(destination + QLatin1Char('/') + name);
        for (const QString& item : std::as_const(untouchable)) {
            if (isSameOrInside(path, item))
                throw IOException(QStringLiteral("The archive \"%1\" holds an entry \"%2\" that would overwrite \"%3\".")
                                      .arg(archivePath, name, item),
                                  1);
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE))
            throw zipFailure(QStringLiteral("Unable to read \"%1\" from the archive").arg(name), archivePath,
                             zip_get_error(archive.get()));
        // Each claim is capped at maxBytes + 1, so one entry whose claim is enormous still trips
        // the check below. The running total, at most maxBytes before each addition, never passes
        // 2 * maxBytes + 1.
        claimed += qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(bounds.maxBytes) + 1));
        if (claimed > bounds.maxBytes)
            throw IOException(QStringLiteral("The archive \"%1\" unpacks to more than %2 bytes.")
                                  .arg(archivePath)
                                  .arg(bounds.maxBytes),
                              1);
        names.append(name);
        sizes.push_back(stat.size);
    }

    // Entry paths are joined as text: QDir would take a name that begins with ":" for a Qt resource.
    const auto entryPath = [&destinationFolder](const QString& name) {
        return QDir::cleanPath(destinationFolder + QLatin1Char('/') + name);
    };
    // The destination is created only after every entry has passed the checks, so a rejected
    // archive writes nothing.
    if (!QDir().mkpath(destinationFolder))
        throw IOException(QStringLiteral("Unable to create the folder \"%1\".").arg(destinationFolder), 1);

    // The folders first, on this thread: every folder entry and the folder of every file.
    QSet<QString> folders;
    std::vector<zip_int64_t> files;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString& name = names.at(i);
        const QString path = entryPath(name);
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        const QString folder = isFolder ? path : QFileInfo(path).absolutePath();
        // Each distinct folder is created once; a file's folder is made even when the archive has
        // no entry for it.
        if (!folders.contains(folder)) {
            if (!QDir().mkpath(folder))
                throw IOException(QStringLiteral("Unable to create the folder \"%1\".").arg(folder), 1);
            folders.insert(folder);
        }
        if (!isFolder)
            files.push_back(i);
    }

    // Then the files, on every core, each worker with a handle on the archive of its own. An entry
    // that names the same file as an earlier one goes to the same worker, after it.
    const auto extract = [&](zip_t* handle, zip_int64_t i, QByteArray& buffer) {
        const QString& name = names.at(i);
        const QString path = entryPath(name);
        // The stop flag is checked before each file, so a stop ends the work between files, not
        // within one.
        if (bounds.stop && bounds.stop->load())
            throw IOException(QStringLiteral("The unpacking of \"%1\" was stopped.").arg(archivePath), 1);
        zip_file_t* entry = zip_fopen_index(handle, zip_uint64_t(i), 0);
        if (!entry)
            throw zipFailure(QStringLiteral("Unable to read \"%1\" from the archive").arg(name), archivePath,
                             zip_get_error(handle));
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entryCloser(entry, zip_fclose);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw IOException(QStringLiteral("Unable to write \"%1\".").arg(path), 1);
        zip_uint64_t entryBytes = 0;
        for (;;) {
            const zip_int64_t read = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
            if (read < 0)
                throw zipFailure(QStringLiteral("Unable to read \"%1\" from the archive").arg(name), archivePath,
                                 zip_file_get_error(entry));
            if (read == 0)
                break;
            // The claimed sizes were checked against the bound; an entry may not inflate past its claim.
            entryBytes += zip_uint64_t(read);
            // For example, an entry claiming 100 bytes that inflates to 65 536 fails on its first
            // chunk, instead of writing past the size that was checked.
            if (entryBytes > sizes[size_t(i)])
                throw IOException(QStringLiteral("The entry \"%1\" of \"%2\" is larger than it claims.")
                                      .arg(name, archivePath),
                                  1);
            if (out.write(buffer.constData(), read) != read)
                throw IOException(QStringLiteral("Unable to write \"%1\".").arg(path), 1);
        }
        out.close();

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Any execute bit in a Unix mode gives the file all three execute bits. Other stored
        // permission bits are not restored, and entries from other systems keep the default
        // permissions.
        if (zip_file_get_external_attributes(handle, zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111) != 0)
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    };

    // Files divided by kFilesPerWorker, between 1 and the ideal thread count. For example, 200
    // files give 3 workers and 100 files give 1, which runs on this thread with the archive
    // already open.
    const size_t workers = std::clamp<size_t>(files.size() / kFilesPerWorker, 1, size_t(std::max(1, QThread::idealThreadCount())));
    if (workers == 1) {
        QByteArray buffer(kChunkSize, Qt::Uninitialized);
        for (const zip_int64_t i : files)
            extract(archive.get(), i, buffer);
        return;
    }
    // The share follows a hash of the name, so entries with the same name land in one share in
    // ascending index order, and the last one is written last, as on one thread.
    std::vector<std::vector<zip_int64_t>> shares(workers);
    for (const zip_int64_t i : files)
        shares[size_t(qHash(names.at(i))) % workers].push_back(i);
    const QByteArray passwordBytes = password.toUtf8();
    std::vector<QString> failures(workers);
    // An error caught inside a worker ends only that worker's share, and the other workers finish
    // theirs. The messages are kept per worker, and the first non-empty one in worker order is
    // thrown after all workers have returned.
    ParallelWork::forEachIndex(workers, [&](size_t worker) {
        const std::vector<zip_int64_t>& share = shares[worker];
        try {
            ZipHandle handle = openArchive(archivePath, ZIP_RDONLY);
            if (!password.isEmpty())
                zip_set_default_password(handle.get(), passwordBytes.constData());
            QByteArray buffer(kChunkSize, Qt::Uninitialized);
            for (const zip_int64_t i : share)
                extract(handle.get(), i, buffer);
        } catch (const RuntimeException& error) {
            failures[worker] = error.Message();
        }
    });
    for (const QString& failure : failures) {
        if (!failure.isEmpty())
            throw IOException(failure, 1);
    }
}

// An entry whose name libzip cannot give appears as an empty string, so the list keeps one item
// per entry index.
QStringList entryNames(const QString& archivePath)
{
    ZipHandle archive = openArchive(archivePath, ZIP_RDONLY);
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        names.append(raw ? QString::fromUtf8(raw) : QString());
    }
    return names;
}

} // namespace ZipArchive
