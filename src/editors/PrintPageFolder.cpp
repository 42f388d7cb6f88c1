#include "editors/PrintPageFolder.h"

#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "web/PageFile.h"

#include <QCoreApplication>
#include <memory>

namespace {

// The folder of this run; its destructor removes it at the program's end if nothing did before.
std::unique_ptr<PrivatePageFolder>& folder()
{
    static std::unique_ptr<PrivatePageFolder> current;
    return current;
}

} // namespace

QString PrintPageFolder::path()
{
    std::unique_ptr<PrivatePageFolder>& current = folder();
    if (!current) {
        auto made = std::make_unique<PrivatePageFolder>(AppPaths::temporary());
        if (!made->isValid())
            throw IOException(QStringLiteral("The print folder cannot be made in ") + AppPaths::temporary());
        current = std::move(made);
        // Removed when the application object ends, ahead of static clean-up, whose order among
        // statics is not ours to choose; the static's own end covers a run without one.
        static const bool registered = [] {
            qAddPostRoutine(&PrintPageFolder::remove);
            return true;
        }();
        Q_UNUSED(registered);
    }
    return current->path();
}

void PrintPageFolder::remove()
{
    folder().reset();
}
