/*
 * Keeps one JSON object mirrored from settings.json. read() reloads it from disk and falls back to
 * an empty object when the file is missing, blank, unreadable or not JSON. write() saves the whole
 * object through an atomic file write. Lookup and SetValue read again before acting, so changes
 * made to the file meanwhile are seen, while Value uses only what the last read left. After a
 * fallback caused by an unreadable or non-JSON file, the next write() first moves that file aside.
 */
#include "core/SettingsProvider.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kSettingsFileName = QStringLiteral("settings.json");
const QString kUnreadableSuffix = QStringLiteral(".corrupt");
} // namespace

SettingsProvider::SettingsProvider(const QString& folderName)
    : SettingsProvider(FolderPath{AppPaths::applicationData() + QLatin1Char('/') + folderName})
{
}

SettingsProvider SettingsProvider::inFolder(const QString& folderPath)
{
    return SettingsProvider(FolderPath{folderPath});
}

SettingsProvider::SettingsProvider(FolderPath folder)
{
    // mkpath also succeeds for a folder that already exists, so only a folder that cannot be made
    // throws.
    if (!QDir().mkpath(folder.path))
        throw IOException(QStringLiteral("Unable to create the settings folder \"%1\".").arg(folder.path), 1);
    mPath = QDir(folder.path).filePath(kSettingsFileName);
    read();
}

void SettingsProvider::read()
{
    if (mPath.isEmpty())
        throw RuntimeException(QStringLiteral("Settings file inaccessible"), 0);

    // Cleared first, so a file that has since been removed or become readable is no longer moved
    // aside.
    mKeepUnreadableFile = false;
    if (!QFileInfo::exists(mPath)) {
        mContent = Json::object();
        return;
    }
    QByteArray text;
    try {
        text = readWholeFile(mPath);
    } catch (const IOException& e) {
        qWarning().noquote() << "Settings file unreadable, using empty settings:" << e.Message();
        mKeepUnreadableFile = true;
        mContent = Json::object();
        return;
    }
    // A file holding only whitespace counts as empty settings and, unlike bad JSON, is not kept
    // aside.
    if (text.trimmed().isEmpty()) {
        mContent = Json::object();
        return;
    }
    try {
        mContent = parseJson(text);
    } catch (const InvalidJSONException& e) {
        qWarning().noquote() << "Settings file is not JSON, using empty settings:" << e.Message();
        mKeepUnreadableFile = true;
        mContent = Json::object();
    }
}

void SettingsProvider::write()
{
    if (mKeepUnreadableFile) {
        // The unreadable file is the user's only copy of the old settings: move it aside rather
        // than overwrite it.
        const QString keep = mPath + kUnreadableSuffix;
        // An older kept copy is dropped so the rename can take its name; if the rename still
        // fails, the write below goes ahead all the same.
        QFile::remove(keep);
        if (!QFile::rename(mPath, keep))
            qWarning().noquote() << "Unable to keep the unreadable settings file as" << keep;
        mKeepUnreadableFile = false;
    }
    if (!tryWriteFileAtomically(mPath, QByteArray::fromStdString(toIndentedJson(mContent, 2))))
        qWarning().noquote() << "Unable to write the settings file" << mPath;
}

// Strings come back without their JSON quotes; any other member comes back as compact JSON text,
// e.g. the number 5 as "5" and true as "true".
static QString memberText(const Json& member)
{
    if (member.is_string())
        return toQt(member.get<std::string>());
    return toQt(toCompactJson(member));
}

static void requireObject(const Json& content)
{
    if (!content.is_object())
        throw InvalidJSONException(QStringLiteral("The settings file does not hold a JSON object."), 0);
}

// read() may replace mContent with parsed JSON that is not an object, e.g. [1]; requireObject
// rejects that before find() is used.
QString SettingsProvider::Lookup(const QString& key, const QString& defaultValue)
{
    read();
    requireObject(mContent);
    const auto it = mContent.find(toStd(key));
    return it == mContent.end() ? defaultValue : memberText(*it);
}

QString SettingsProvider::Value(const QString& key) const
{
    requireObject(mContent);
    const auto it = mContent.find(toStd(key));
    if (it == mContent.end())
        throw KeyNotFoundException(QStringLiteral("Key not found: %1").arg(key), 0);
    return memberText(*it);
}

void SettingsProvider::SetValue(const QString& key, const QString& value)
{
    read();
    requireObject(mContent);
    mContent[toStd(key)] = toStd(value);
    write();
}
