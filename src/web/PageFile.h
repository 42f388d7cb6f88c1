#pragma once
// Where a web-hosted control keeps its page file: a folder of its own in the temporary folder that
// nobody else can read or write into, and that goes away with the control.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class PrivatePageFolder {
public:
    // Creates a new, empty folder (mode 0700) inside parent, which must be an absolute path.
    // isValid() tells whether that worked.
    explicit PrivatePageFolder(const QString& parent);
    // Removes the folder with everything in it.
    ~PrivatePageFolder();
    PrivatePageFolder(const PrivatePageFolder&) = delete;
    PrivatePageFolder& operator=(const PrivatePageFolder&) = delete;

    bool isValid() const;
    QString path() const;

private:
    std::unique_ptr<QTemporaryDir> mFolder;
};

// Creates the file at path, which must not exist yet, readable and writable by the owner only, and
// writes data in one write. Throws IOException when the file exists already or cannot be written;
// an existing file is left untouched.
void writeNewPrivateFile(const QString& path, const QByteArray& data);
// The same with the data given as pieces that follow one another in the file, so that a caller
// need not join megabytes first.
void writeNewPrivateFile(const QString& path, const QList<QByteArrayView>& pieces);

// Waits, checking every 10 ms, until a file exists at path; returns false once timeoutMs have gone
// by without one.
bool waitForFile(const QString& path, int timeoutMs);
