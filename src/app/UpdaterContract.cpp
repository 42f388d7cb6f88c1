/*
 * Keeps the one registered updater in a function-local static pointer, which install replaces and
 * installed reads; it is null until something registers.
 */
#include "app/UpdaterContract.h"

namespace {
std::shared_ptr<UpdaterContract>& registered()
{
    static std::shared_ptr<UpdaterContract> updater;
    return updater;
}
} // namespace

UpdaterContract::~UpdaterContract() = default;

UpdaterContract* Updater::installed()
{
    return registered().get();
}

void Updater::install(std::shared_ptr<UpdaterContract> updater)
{
    registered() = std::move(updater);
}
