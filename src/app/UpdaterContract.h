#pragma once
// What the shell needs of the updater: the update check behind Help > Check for Updates. The
// updater implements the interface and registers itself at start-up; until one is registered the
// menu item is disabled, so the program never pretends to check.

#include <QPixmap>
#include <QString>
#include <memory>

class UpdaterContract {
public:
    virtual ~UpdaterContract();
    // Checks the feed at feedAddress for a newer version of the application identifier and, when
    // the feed answers, opens the one update window showing logo. Does nothing while an update
    // window exists. A feed that cannot be reached is reported to the user unless silent.
    virtual void Check(const QString& identifier, const QString& feedAddress, bool silent, const QPixmap& logo) = 0;
};

namespace Updater {
// The update feed of this application.
inline const QString kFeedAddress = QStringLiteral("https://updates.vovura.com/updater/quillstack/versions.json");

// The registered updater, or null when none is registered.
UpdaterContract* installed();
// Registers the updater (null removes it).
void install(std::shared_ptr<UpdaterContract> updater);
} // namespace Updater
