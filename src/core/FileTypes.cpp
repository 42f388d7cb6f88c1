/*
 * Keeps three fixed lists of file kinds, filled in order by InitFileTypes, and a name-keyed
 * registry that dialogs and drop targets query with the text of a filter. Each kind is owned by
 * its TypeSet and is registered by name when TypeSet::add calls its toString. find, qtNameFilter,
 * isExecutableFilter and matchesFilter all look names up in that registry, so before InitFileTypes
 * runs they find nothing and the per-set accessors return null.
 */
#include "core/FileTypes.h"

#include <QFileInfo>
#include <QMap>
#include <memory>
#include <vector>

namespace {
// The application's own identifiers for its document type.
const QString kProjectTypeIdentifier = QStringLiteral("com.vovura.quillstack.project");
const QString kProjectDynamicIdentifier = QStringLiteral("dyn.quillstack");

// Maps each name to the first FileType registered under it. registrations counts only first
// registrations, so a repeated name neither replaces the pointer nor raises the count.
struct Registry {
    QMap<QString, const FileType*> byName;
    int registrations = 0;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Owns the types through unique_ptr so that the raw pointers in all, and those held by the
// registry, stay valid while storage grows and reallocates.
struct TypeSet {
    std::vector<std::unique_ptr<FileType>> storage;
    QList<const FileType*> all;

    // An index past the end gives null, which is what the accessors below return before
    // InitFileTypes has filled the set.
    const FileType* at(int index) const { return index < all.size() ? all.at(index) : nullptr; }
    void add(FileType type)
    {
        storage.push_back(std::make_unique<FileType>(std::move(type)));
        all.append(storage.back().get());
        // Called for its side effect: toString registers the new type by name, and that is what
        // makes it findable through FileTypeRegistry.
        all.constLast()->toString();
    }
};

TypeSet& readable()
{
    static TypeSet set;
    return set;
}
TypeSet& images()
{
    static TypeSet set;
    return set;
}
TypeSet& executables()
{
    static TypeSet set;
    return set;
}

// macCreator and mimeType are left empty for every type made here.
FileType makeType(const char* name, const char* extensions, const char* macType, bool imported, QString conformsTo,
                  QString identifier)
{
    FileType type;
    type.name = QString::fromUtf8(name);
    type.extensions = QString::fromUtf8(extensions);
    type.macType = QString::fromUtf8(macType);
    type.imported = imported;
    type.conformsTo = std::move(conformsTo);
    type.identifier = std::move(identifier);
    return type;
}
} // namespace

QString FileType::toString() const
{
    Registry& r = registry();
    if (!r.byName.contains(name)) {
        r.byName.insert(name, this);
        ++r.registrations;
    }
    return name;
}

// Example: ".jfif;.jpe;.jpeg;.jpg" gives jfif, jpe, jpeg and jpg. Empty pieces between semicolons
// are dropped, and a piece without a leading dot is kept as it is.
QStringList FileType::extensionList() const
{
    QStringList result;
    for (const QString& extension : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString bare = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
        result.append(bare);
    }
    return result;
}

bool FileType::isApplication() const
{
    return identifier == QLatin1String("com.apple.application-bundle");
}

// An application type matches only a regular file with execute permission, so a bundle directory
// does not match. Other types compare the text after the last dot without regard to case, so
// Photo.JPG matches jpg, and the any type's "*" matches every path.
bool FileType::matches(const QString& path) const
{
    const QFileInfo info(path);
    if (isApplication())
        return info.isFile() && info.isExecutable();
    const QString suffix = info.suffix();
    for (const QString& extension : extensionList()) {
        if (extension == QLatin1String("*"))
            return true;
        if (suffix.compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace filesReadable {
// Indexes follow the order of the add calls in InitFileTypes; reordering those calls changes what
// each accessor returns.
const FileType* ZazoProject() { return readable().at(0); }
const FileType* ZazoQuillstack() { return readable().at(1); }
const FileType* Any() { return readable().at(2); }
const FileType* Zazolibrary() { return readable().at(3); }
const FileType* ZIParchive() { return readable().at(4); }
const QList<const FileType*>& AllFileTypes() { return readable().all; }
} // namespace filesReadable

namespace filesImages {
const FileType* Jpeg() { return images().at(0); }
const FileType* Png() { return images().at(1); }
const FileType* ImageGif() { return images().at(2); }
const QList<const FileType*>& AllFileTypes() { return images().all; }
} // namespace filesImages

namespace filesExecutable {
const FileType* Application() { return executables().at(0); }
const FileType* WindowsExecutable() { return executables().at(1); }
// These two names are the names registered by the executables set, so this filter resolves to both
// types.
QString All() { return QStringLiteral("Application;Executable"); }
const QList<const FileType*>& AllFileTypes() { return executables().all; }
} // namespace filesExecutable

void InitFileTypes()
{
    // A filled readable set stands for a completed run, so a second call adds no duplicates.
    if (!readable().all.isEmpty())
        return;

    TypeSet& r = readable();
    r.add(makeType("ZazoProject", ".zazo_project", "", true,
                   QStringLiteral("public.text, public.data, public.item, public.content, com.zazo.project"),
                   QStringLiteral("com.zazo.project.text")));
    r.add(makeType("ZazoQuillstackProject", ".quillstack", "", false,
                   QStringLiteral("public.item, %1, public.data").arg(kProjectDynamicIdentifier), kProjectTypeIdentifier));
    r.add(makeType("special/any", ".*", "????", true, QStringLiteral(", public.data"), QStringLiteral("public.data")));
    r.add(makeType("Zazolibrary", ".zazo_library", "", true, QStringLiteral("public.content, public.data, public.item"),
                   QStringLiteral("com.zazo.library")));
    r.add(makeType("ZIParchive", ".zip", "", true,
                   QStringLiteral("com.pkware.zip-archive, public.data, public.item, public.archive"),
                   QStringLiteral("public.zip-archive")));

    TypeSet& i = images();
    i.add(makeType("image/jpeg", ".jfif;.jpe;.jpeg;.jpg", "JPEG", true, QStringLiteral("public.image, public.data"),
                   QStringLiteral("public.jpeg")));
    i.add(makeType("image/png", ".png", "PNGf", true, QStringLiteral("public.image, public.data"),
                   QStringLiteral("public.png")));
    i.add(makeType("image/gif", ".gif", "GIFf", true, QStringLiteral(", public.data"), QStringLiteral("com.compuserve.gif")));

    TypeSet& e = executables();
    e.add(makeType("Application", ".app", "", true,
                   QStringLiteral("com.apple.application, public.executable, com.apple.localizable-name-bundle, "
                                  "com.apple.bundle, public.directory, public.item, com.apple.package, public.data"),
                   QStringLiteral("com.apple.application-bundle")));
    e.add(makeType("Executable", ".exe", "", true, QStringLiteral("public.data, public.item, public.executable"),
                   QStringLiteral("com.microsoft.windows-executable")));
}

namespace FileTypeRegistry {
const FileType* find(const QString& name)
{
    return registry().byName.value(name, nullptr);
}

int registrationCount()
{
    return registry().registrations;
}

// Unknown names are dropped without notice. Example: "Application;Executable" gives "Application
// (*);;Executable (*.exe)", and the any type gives "special/any (*)".
QString qtNameFilter(const QString& filterText)
{
    QStringList filters;
    for (const QString& name : filterText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const FileType* type = find(name);
        if (!type)
            continue;
        QStringList patterns;
        if (type->isApplication()) {
            patterns.append(QStringLiteral("*")); // any executable file; the dialog checks the mode
        } else {
            for (const QString& extension : type->extensionList())
                patterns.append(extension == QLatin1String("*") ? QStringLiteral("*") : QStringLiteral("*.") + extension);
        }
        filters.append(QStringLiteral("%1 (%2)").arg(type->name, patterns.join(QLatin1Char(' '))));
    }
    return filters.join(QStringLiteral(";;"));
}

// True as soon as any named type is the application type; the other names in the filter do not
// change the result.
bool isExecutableFilter(const QString& filterText)
{
    bool any = false;
    for (const QString& name : filterText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const FileType* type = find(name);
        if (type && type->isApplication())
            any = true;
    }
    return any;
}

// Stops at the first named type that matches; an empty filter, or one with only unknown names,
// matches nothing.
bool matchesFilter(const QString& filterText, const QString& path)
{
    for (const QString& name : filterText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const FileType* type = find(name);
        if (type && type->matches(path))
            return true;
    }
    return false;
}
} // namespace FileTypeRegistry
