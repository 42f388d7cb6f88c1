#include "LibraryWriter.h"

#include <QFile>
#include <stdexcept>
#include <zip.h>

QList<QPair<QString, QByteArray>> libraryEntries(const LibraryContent& content)
{
    const QString top = content.libraryName + QLatin1Char('/');
    const QString type = top + content.typeFolder + QLatin1Char('/');
    return {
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
}

void writeZipArchive(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    QFile::remove(path);
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive)
        throw std::runtime_error("cannot create " + path.toStdString());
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
        // The archive copies the bytes when the source is made with freep = 1 from a malloc'd copy.
        void* copy = std::malloc(static_cast<size_t>(std::max<qsizetype>(data.size(), 1)));
        if (!copy)
            fail("out of memory");
        std::memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
        zip_source_t* source = zip_source_buffer(archive, copy, static_cast<zip_uint64_t>(data.size()), 1);
        if (!source) {
            std::free(copy);
            fail("cannot add " + entryName.toStdString());
        }
        if (zip_file_add(archive, entryName.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            fail("cannot add " + entryName.toStdString());
        }
    }
    if (zip_close(archive) < 0)
        fail("cannot write " + path.toStdString());
}
