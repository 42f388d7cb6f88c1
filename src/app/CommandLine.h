#pragma once
// The command line: the tokenizer for an arguments text and the option "-b" that names a project
// to open and build.

#include "core/BookmarkedFolderItem.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace CommandLine {
// The extension of a project document, without the dot.
inline const QString kProjectExtension = QStringLiteral("quillstack");

// Splits an arguments text into tokens at spaces outside double quotes. A quoted run becomes one
// token that keeps its quotes; a quote that is never closed is dropped. Tabs do not split.
QStringList parseArguments(const QString& text);

// Shows the "Quoted: " notice for a quoted project token; the application passes its prompter.
using QuotedNotice = std::function<void(const QString& message)>;

// The project named by "-b" (any letter case) as the first token: an unquoted second token of at
// least two characters is a shell path, a quoted one a native path (after the notice). A relative
// path is taken from the current folder. Returns none when there is no such project; never throws.
BookmarkedFolderItemPtr buildProject(const QStringList& tokens, const QuotedNotice& notice = {});

// True when a token names a project document by its extension ("quillstack", any letter case).
bool isProjectDocument(const QString& path);

// The files that the system (or the user) hands over on a command line that does not start with
// "-b": every argument that is not an option (an option starts with "-"), project document or not,
// so that the program can tell about a file it cannot open.
QStringList handedFiles(const QStringList& tokens);
} // namespace CommandLine
