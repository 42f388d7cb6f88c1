#pragma once
// What the shell needs of the updater: the update check behind Help > Check for Updates. The
// updater implements the interface and registers itself at start-up; until one is registered the
// menu item is disabled, so the program never pretends to check. The contract lives here, below
// both the shell and the updater, so that neither has to include the other.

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
// The update feed of this application on the maker's update host.
inline const QString kFeedAddress = QStringLiteral("https://updates.vovura.com/updater/quillstack/versions.json");
// Names another feed address (a staging server, a local test server); empty or unset means
// kFeedAddress. The updater itself refuses any address that is neither https nor loopback.
inline constexpr char kFeedAddressVariable[] = "QUILLSTACK_UPDATE_FEED";

// The feed address to check: the environment's kFeedAddressVariable when set, else kFeedAddress.
QString feedAddress();

// The registered updater, or null when none is registered.
UpdaterContract* installed();
// Registers the updater (null removes it).
void install(std::shared_ptr<UpdaterContract> updater);
} // namespace Updater
