#pragma once
// Paths of entries inside a folder, built so that the entry's name is taken as it stands. Qt reads
// a path that begins with ":" as a resource path: QDir::filePath and QDir::absoluteFilePath return
// such a name unchanged instead of joining it to the folder, so a file named ":Setup.dmg" would be
// looked for among the program's resources. childPath joins the texts itself.

#include <QString>

// The path of the entry name directly inside folder: folder (cleaned; "." when empty), one "/",
// then name exactly as given. A name beginning with ":" stays an ordinary file name.
QString childPath(const QString& folder, const QString& name);
