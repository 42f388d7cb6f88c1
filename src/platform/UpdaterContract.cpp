/*
 * Holds the one registered updater in a function-local shared pointer and chooses the feed
 * address.
 */
#include "platform/UpdaterContract.h"

namespace {
std::shared_ptr<UpdaterContract>& registered()
{
    static std::shared_ptr<UpdaterContract> updater;
    return updater;
}
} // namespace

UpdaterContract::~UpdaterContract() = default;

QString Updater::feedAddress()
{
    // The value is trimmed first, so a blank value also means the default.
    const QString configured = qEnvironmentVariable(kFeedAddressVariable).trimmed();
    return configured.isEmpty() ? kFeedAddress : configured;
}

UpdaterContract* Updater::installed()
{
    return registered().get();
}

void Updater::install(std::shared_ptr<UpdaterContract> updater)
{
    registered() = std::move(updater);
}
