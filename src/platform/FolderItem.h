#pragma once
// The platform's file-system reference: an absolute path with its native, shell and URL texts.
// On Linux the native and the shell path are the same text.

#include <QList>
#include <QString>

class FolderItem {
public:
    enum class PathMode { Native, Shell, URL };

    FolderItem() = default;
    // Makes an item from a path text of the given kind; a relative path is taken from the current
    // folder. An empty text or a URL that is not a local file gives a null item.
    FolderItem(const QString& path, PathMode mode, bool followAliases = true);
    FolderItem(const FolderItem&) = default;
    FolderItem& operator=(const FolderItem&) = default;
    virtual ~FolderItem();

    bool IsNull() const { return mPath.isEmpty(); }
    QString NativePath() const { return mPath; }
    QString ShellPath() const { return mPath; }
    // The file URL of the item ("file:///…"), empty for a null item.
    QString URLPath() const;
    // The path with symbolic links and "." / ".." resolved; the absolute path when it does not exist.
    QString CanonicalPath() const;
    QString Name() const;
    // The file name without its last extension.
    QString DisplayNameWithoutExtension() const;

    bool Exists() const;
    bool IsFolder() const;
    bool IsReadable() const;
    bool IsWriteable() const;
    bool IsExecutable() const;
    qint64 Length() const;

    FolderItem Parent() const;
    FolderItem Child(const QString& name) const;
    // The items directly inside this folder, sorted by name; empty for a file.
    QList<FolderItem> Children() const;

    // Creates this item as a folder (with missing parents). Throws IOException on failure.
    void CreateFolder() const;
    // Copies this file or folder (recursively) into the folder destination, keeping its name, or to
    // destination itself when destination is not an existing folder. Throws IOException on failure.
    void CopyTo(const FolderItem& destination) const;
    // Deletes the file, or the folder with everything in it. Throws IOException on failure.
    void Remove() const;

    bool operator==(const FolderItem& other) const { return mPath == other.mPath; }

private:
    QString mPath;
};

// Copies the file or folder at source to target (which must not exist yet). Throws IOException.
void copyFileOrFolder(const QString& source, const QString& target);
