/*
 * Bookmarks where none exist: create never gives data, and resolve never gives access.
 */
#include "platform/Bookmarks.h"

namespace Bookmarks {
Access::~Access() = default;

std::optional<QByteArray> create(const QString&)
{
    return std::nullopt;
}

std::shared_ptr<Access> resolve(const QByteArray&)
{
    return nullptr;
}
} // namespace Bookmarks
