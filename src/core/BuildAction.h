#pragma once
// A build action: one task a build step runs before or after its targets are built. The base class
// reads and writes the common part of the action object ("name", "type"); subclasses add their own
// members and their own way to run.

#include "core/BookmarkedFolderItem.h"
#include "platform/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class BuildAction {
public:
    // Reads "name" (absent: empty; another JSON type: its text form).
    explicit BuildAction(const Json& object);
    explicit BuildAction(const QString& name = {});
    virtual ~BuildAction();
    BuildAction(const BuildAction&) = delete;
    BuildAction& operator=(const BuildAction&) = delete;

    // Runs an action that needs nothing from its step. The base class cannot run: it throws
    // RuntimeException("Must override superclass function.", 0).
    virtual bool Execute();
    // The type string written as "type" and used to pick the class when reading.
    virtual QString GetType() const;
    // A new action object: "name", "type", then the subclass's own members.
    virtual Json toJSON() const;

    QString Name;
    // Free for the owner's use; never written to the project file.
    QVariant Tag;

    // Replaces "{CURRENTDATE}" (YYYY-MM-DD), "{CURRENTTIME}" (the locale's short time) and
    // "{CURRENTDATETIME}" (YYYY-MM-DD HH:MM:SS), in that order, all from the one instant given.
    static QString expandPlaceholders(const QString& text, const QDateTime& now);
};

using BuildActionPtr = std::shared_ptr<BuildAction>;

// Tolerant readers for the members of project-file objects. A member of an unexpected JSON type is
// read in its text form or converted; only the list readers refuse a wrong type.
namespace JsonMember {
// The member as text: a string as is, null or absent as fallback, another value as its JSON text.
QString text(const Json& object, const char* key, const QString& fallback = {});
// Any JSON value as text, by the rule above.
QString textOf(const Json& value);
// The member as a Boolean: true, a non-zero number, or the text "true" (any case) read as true.
bool boolean(const Json& object, const char* key, bool fallback);
bool booleanOf(const Json& value);
// The member as a 64-bit integer (absent: fallback; a fraction is cut toward zero). Throws
// InvalidJSONException when it is not a number or a Boolean, or is a number outside that range.
// Every integer the project reader takes from JSON goes through here.
qint64 integer(const Json& object, const char* key, qint64 fallback);
qint64 integerOf(const Json& value);
// True when the value is a list without elements: the empty object or the empty array.
bool isEmptyList(const Json& value);
// Reads a path string of an action object: a text that begins with "/" is a POSIX path; any other
// non-empty text is a bookmark string; the empty text is none.
BookmarkedFolderItemPtr pathItem(const QString& text);
// A list of bookmark strings, one per item (the empty text for none). A list without items is the
// empty object: a list starts as the empty object and its first element turns it into an array.
Json pathList(const QList<BookmarkedFolderItemPtr>& items);
} // namespace JsonMember
