/*
 * Builds the list of archive entries for one library in memory and writes such a list to disk as a
 * zip archive through libzip. libraryEntries only puts together paths and bytes. writeZipArchive
 * turns each entry ending in "/" into a folder and each other entry into a file whose bytes are
 * read in place when the archive closes.
 */
#include "LibraryWriter.h"

#include <QFile>
#include <stdexcept>
#include <zip.h>

QList<QPair<QString, QByteArray>> libraryEntries(const LibraryContent& content)
{
    // Every path sits under top, and the type folder's paths under type: name "Calc" with type
    // "Desktop" gives "Calc/" and "Calc/Desktop/". Each folder entry comes before the files inside
    // it.
    const QString top = content.libraryName + QLatin1Char('/');
    const QString type = top + content.typeFolder + QLatin1Char('/');
    QList<QPair<QString, QByteArray>> entries{
        {top, {}},
        {top + QStringLiteral("LibraryInfo.json"), content.libraryInfo},
        {type, {}},
        {type + QStringLiteral("API/"), {}},
        {type + QStringLiteral("API/") + content.libraryName + QStringLiteral(".api"),
         QByteArray("Module ") + content.libraryName.toUtf8() + "\n"},
        {type + QStringLiteral("Resources/"), {}},
        {type + QStringLiteral("Resources/readme.txt"), QByteArray("Resources of ") + content.libraryName.toUtf8() + "\n"},
        {type + content.targetFile, QByteArray("compiled for ") + content.targetFile.toUtf8() + "\n"},
    };
    if (content.extraFiles > 0) {
        entries.append({type + QStringLiteral("Data/"), {}});
        // One shared text of numbered lines: about as compressible as source files.
        QByteArray text;
        // Lines are added until the text reaches extraFileBytes, then truncate cuts the last line
        // so every file has exactly that size; with extraFileBytes 0 the loop never runs and the
        // files are empty.
        for (int line = 0; text.size() < content.extraFileBytes; ++line)
            text += "line " + QByteArray::number(line * 7919 % 100003) + " of the library's data\n";
        text.truncate(content.extraFileBytes);
        for (int i = 0; i < content.extraFiles; ++i)
            entries.append({type + QStringLiteral("Data/file%1.txt").arg(i), text});
    }
    return entries;
}

void writeZipArchive(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    QFile::remove(path);
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive)
        throw std::runtime_error("cannot create " + path.toStdString());
    // The message is taken while the archive still exists, since zip_strerror reads it, and the
    // unfinished archive is then discarded.
    auto fail = [&](const std::string& what) {
        const std::string message = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(message);
    };
    for (const auto& [name, data] : entries) {
        const QByteArray entryName = name.toUtf8();
        if (name.endsWith(QLatin1Char('/'))) {
            if (zip_dir_add(archive, entryName.constData(), ZIP_FL_ENC_UTF_8) < 0)
                fail("cannot add folder " + entryName.toStdString());
            continue;
        }
        // The entries outlive zip_close, so the archive reads their bytes where they are.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        if (!source)
            fail("cannot add " + entryName.toStdString());
        if (zip_file_add(archive, entryName.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // libzip takes over a source only when zip_file_add succeeds, so on failure it is
            // freed here before throwing.
            zip_source_free(source);
            fail("cannot add " + entryName.toStdString());
        }
    }
    // Entries are read and compressed only now; a failure here also goes through fail, which
    // discards the archive.
    if (zip_close(archive) < 0)
        fail("cannot write " + path.toStdString());
}
