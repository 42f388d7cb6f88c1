#pragma once
// One project document in memory: the IDE application, the destination of the built library, the
// metadata rows stamped into it, the show-result flag and the ordered build steps; read from and
// saved to a .quillstack file.

#include "core/BookmarkedFolderItem.h"
#include "core/BuildStep.h"
#include "platform/Json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// One metadata row. Rows read from a file hold each entry as the file gave it (usually a Boolean
// and two texts); the accessors read them the way the project window does.
struct MetadataRow {
    Json set = false;
    Json type = "String";
    Json value = "";

    // "set" as a Boolean (false unless true, a non-zero number or the text "true").
    bool IsSet() const;
    QString TypeText() const;
    QString ValueText() const;
};

// Metadata rows by name, enumerated in insertion order; replacing a row keeps its place and the
// spelling of its name. Names ignore letter case: "version" is the row "Version". Finding,
// replacing and adding a row take constant time; removing one takes time in the number of rows.
class MetadataRows {
public:
    bool HasKey(const QString& name) const { return find(name) != nullptr; }
    // The row of that name, or null.
    MetadataRow* find(const QString& name);
    const MetadataRow* find(const QString& name) const;
    // Stores the row under name: replaces a row of that name in place, else appends.
    void insert(const QString& name, MetadataRow row);
    // Drops the row of that name; false when there is none.
    bool remove(const QString& name);
    // The row of that name (in any letter case) takes this spelling and keeps its place; false
    // when there is none.
    bool respell(const QString& name);
    QStringList Keys() const;
    int Count() const { return int(mRows.size()); }

    auto begin() const { return mRows.cbegin(); }
    auto end() const { return mRows.cend(); }

private:
    std::vector<std::pair<QString, MetadataRow>> mRows;
    // The position of each name in mRows, by its case-folded form.
    QHash<QString, size_t> mPositions;
    static QString keyOf(const QString& name);
};

class LibraryProject {
public:
    // A new, untitled project: the three default rows, nothing else.
    LibraryProject();
    // The project of file (none: untitled, as the default constructor). Reading never throws: a
    // failure keeps the defaults and what was applied before it, and is recorded in LoadFailed.
    // Steps whose project file is missing ask the user for a replacement through the prompter.
    // Reading takes time and memory in proportion to the file's size: a file beyond one of the
    // bounds below is refused as unreadable, before the objects it would need are made.
    explicit LibraryProject(const BookmarkedFolderItemPtr& file);

    // The bounds of a readable project file. Each is far beyond what a project made with the
    // project window holds.
    // The file's size: projects are a few kilobytes.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
    // JSON values (objects, arrays, texts, numbers, ...) in the file: each costs up to about 100
    // bytes once parsed, so the parsed document stays within about 50 MB.
    static constexpr qint64 kMaxJsonValues = 500'000;
    // Members of one JSON object: the reader's objects have a handful, and the parser's ordered
    // objects find each member among those before it.
    static constexpr qint64 kMaxObjectMembers = 256;
    // Nesting of JSON arrays and objects: the reader's deepest list is six levels down.
    static constexpr int kMaxNesting = 64;
    // Metadata row objects: every applied row becomes a member of the built library's metadata.
    static constexpr qint64 kMaxMetadataRows = 10'000;
    // Build steps: each is an object of its own, and each opens its project in the IDE.
    static constexpr qint64 kMaxSteps = 1'000;
    // Pre-build and post-build actions of all steps together.
    static constexpr qint64 kMaxActions = 10'000;

    // Writes the project to Path, replacing the file only once the new text is completely on disk.
    // Returns false without writing for an untitled project, for a project beyond the bounds below
    // (its file would not read back), and on any failure; the earlier file then stays as it was.
    bool Save();
    // Changes the row of that name in place, or adds it when the project has no such row.
    void UpdateMetadata(const QString& name, bool apply, const QString& type, const QString& value);
    // Drops the row of that name, so that it is neither saved nor stamped into a library. The three
    // default rows are always kept. Returns whether a row was dropped.
    bool RemoveMetadata(const QString& name);

    // The whole root object as Save writes it.
    Json toJSON() const;
    // The text Save writes: the root object indented by two spaces, ended by a line end.
    QByteArray toText() const;

    // True when the file could not be read completely; the project then holds only part of it and
    // must not silently overwrite it.
    bool LoadFailed() const { return mLoadFailed; }
    // Why reading stopped; empty when it did not.
    QString LoadFailureReason() const { return mLoadFailureReason; }

    BookmarkedFolderItemPtr DestinationPath;
    BookmarkedFolderItemPtr ZazoPath;
    BookmarkedFolderItemPtr Path;
    MetadataRows Metadata;
    bool ShowResult = false;
    QList<BuildStepPtr> Steps;

    static const QStringList& defaultRowNames();

private:
    // Applies a parsed root object; failures propagate with what was applied so far kept.
    void applyRoot(const Json& root);
    void resetMetadata();

    bool mLoadFailed = false;
    QString mLoadFailureReason;
};
