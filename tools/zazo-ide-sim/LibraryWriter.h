#pragma once
// Writes the .zazo_library archives the stand-in's builds produce: one top folder named after the
// project holding LibraryInfo.json and a project-type folder with API, Resources and a per-target file.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct LibraryContent {
    QString libraryName;  // the top folder, the project's name
    QString typeFolder;   // "Desktop", "iOS", "Web", "Android" or "Console"
    QString targetFile;   // the per-target file inside the type folder
    QByteArray libraryInfo; // the text of LibraryInfo.json (may be deliberately broken)
    int extraFiles = 0;     // further files <type>/Data/file<n>.txt
    int extraFileBytes = 0; // ... of this many bytes each
};

// The archive entries for content, as (path inside the archive, data); folders end with "/".
QList<QPair<QString, QByteArray>> libraryEntries(const LibraryContent& content);

// Writes the entries as a zip archive at path, replacing a file there. Throws std::runtime_error.
void writeZipArchive(const QString& path, const QList<QPair<QString, QByteArray>>& entries);
