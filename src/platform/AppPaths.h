#pragma once
// Special folders of the user, as the rest of the system names them.

#include <QString>

namespace AppPaths {
// The user's application-data folder (the parent of the application's own data folder).
QString applicationData();
// The user's caches folder.
QString caches();
// The user's downloads folder.
QString downloads();
// The temporary folder.
QString temporary();
// The home folder.
QString home();
} // namespace AppPaths
