#pragma once
// The application's settings: text values under text keys in settings.json inside a folder of the
// user's application-data folder. The file is the single source of truth: it is read again
// before every lookup and every change and written after every change.

#include "platform/Json.h"

#include <QString>

class SettingsProvider {
public:
    // Uses <application data>/<folderName>/settings.json, creating the folder when missing.
    // Throws IOException when the folder cannot be had.
    explicit SettingsProvider(const QString& folderName);
    // Tests: keep the settings file in the given folder instead.
    static SettingsProvider inFolder(const QString& folderPath);

    // Re-reads the file and returns the value under key as text, or defaultValue when absent.
    // Throws InvalidJSONException when the file holds JSON that is not an object.
    QString Lookup(const QString& key, const QString& defaultValue);
    // The value as last read, without reading the file. Throws KeyNotFoundException when absent.
    QString Value(const QString& key) const;
    // Re-reads the file, sets the member and writes the file. A failed write is dropped.
    void SetValue(const QString& key, const QString& value);

    QString path() const { return mPath; }

private:
    struct FolderPath {
        QString path;
    };
    explicit SettingsProvider(FolderPath folder);
    void read();
    void write();

    Json mContent = Json::object();
    QString mPath;
    // The file on disk could not be read or parsed: keep it aside before it is overwritten.
    bool mKeepUnreadableFile = false;
};
