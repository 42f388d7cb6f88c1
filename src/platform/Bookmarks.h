#pragma once
// Security-scoped bookmarks. Only macOS has them; elsewhere making one always fails and resolving
// always fails, so callers fall back to plain native paths.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace Bookmarks {
// Access to a resolved bookmark's file; ends when the last reference goes.
class Access {
public:
    virtual ~Access();
    virtual QString urlText() const = 0;
};

// Bookmark data for the file named by a URL text, or nothing when none can be made.
std::optional<QByteArray> create(const QString& urlText);
// Resolves bookmark data and starts security-scoped access; nothing when it does not resolve or
// access is refused.
std::shared_ptr<Access> resolve(const QByteArray& data);
} // namespace Bookmarks
