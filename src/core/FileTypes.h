#pragma once
// The named kinds of files that dialogs offer and drop targets accept, in three sets filled once
// at start-up by InitFileTypes(). A dialog filter is a type's name, or several names joined by ";".

#include <QList>
#include <QString>
#include <QStringList>

struct FileType {
    QString name;
    QString extensions; // each with its leading ".", joined by ";"
    QString macType;
    QString macCreator;
    QString mimeType;
    bool imported = true;
    QString conformsTo;
    QString identifier;

    // The text form: registers the type (once) and returns its name.
    QString toString() const;
    // The extensions without dots ("zazo_project"); "*" for the any-file type.
    QStringList extensionList() const;
    // True when a file at path is of this type. On Linux an application is an executable file.
    bool matches(const QString& path) const;
    bool isApplication() const;
};

namespace filesReadable {
const FileType* ZazoProject();
const FileType* ZazoQuillstack();
const FileType* Any();
const FileType* Zazolibrary();
const FileType* ZIParchive();
const QList<const FileType*>& AllFileTypes();
} // namespace filesReadable

namespace filesImages {
const FileType* Jpeg();
const FileType* Png();
const FileType* ImageGif();
const QList<const FileType*>& AllFileTypes();
} // namespace filesImages

namespace filesExecutable {
const FileType* Application();
const FileType* WindowsExecutable();
// "Application;Executable": both types, as one dialog filter.
QString All();
const QList<const FileType*>& AllFileTypes();
} // namespace filesExecutable

// Fills the three sets, in order; called once by the early start-up. Calling it again does nothing.
void InitFileTypes();

namespace FileTypeRegistry {
// The registered type of that name, or null.
const FileType* find(const QString& name);
// How many times types were registered (each type counts once).
int registrationCount();
// Turns a filter text ("ZazoProject" or "Application;Executable") into a Qt name filter such as
// "ZazoProject (*.zazo_project)"; unknown names are skipped.
QString qtNameFilter(const QString& filterText);
// True when the filter picks applications only (its dialog must accept executable files only).
bool isExecutableFilter(const QString& filterText);
// True when a file at path matches one of the filter's types.
bool matchesFilter(const QString& filterText, const QString& path);
} // namespace FileTypeRegistry
