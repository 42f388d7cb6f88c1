#pragma once
// Reading archives back with libzip itself, so tests check what any zip reader would see.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <zip.h>

// Reads one entry (up to 4096 bytes); nothing when it cannot be read (a missing or wrong password).
inline std::optional<QByteArray> readZipEntry(const QString& archivePath, const char* name,
                                              const char* password = nullptr)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return std::nullopt;
    zip_file_t* file = password ? zip_fopen_encrypted(archive, name, 0, password) : zip_fopen(archive, name, 0);
    std::optional<QByteArray> result;
    if (file) {
        QByteArray data(4096, '\0');
        const zip_int64_t read = zip_fread(file, data.data(), zip_uint64_t(data.size()));
        if (read >= 0) {
            data.resize(read);
            result = data;
        }
        zip_fclose(file);
    }
    zip_discard(archive);
    return result;
}
