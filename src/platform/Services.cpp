/*
 * Holds one process-wide slot per seam and hands out whatever object fills it, building the real
 * implementation on first use when the slot is empty. The setters replace a slot outright, and
 * reset empties all four so the next access builds fresh real objects. ServicesOverride puts in
 * only the non-null doubles it is given, and its destructor restores exactly those slots.
 */
#include "platform/Services.h"

#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/Launcher.h"
#include "platform/Prompter.h"

#include <utility>

namespace {
struct Registry {
    std::shared_ptr<Prompter> prompter;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<DesktopServices> desktop;
    std::shared_ptr<Launcher> launcher;
};

Registry& registry()
{
    // A function-local static is built on its first call, so the registry exists whenever a seam
    // is first reached, whatever the order of static initialisation.
    static Registry instance;
    return instance;
}

template <typename T, typename Real>
T& current(std::shared_ptr<T>& slot)
{
    // An empty slot, never set or emptied by reset, is filled lazily: prompter() with no
    // setPrompter builds a QtPrompter.
    if (!slot)
        slot = std::make_shared<Real>();
    return *slot;
}
} // namespace

namespace Services {
Prompter& prompter() { return current<Prompter, QtPrompter>(registry().prompter); }
Clock& clock() { return current<Clock, SystemClock>(registry().clock); }
DesktopServices& desktop() { return current<DesktopServices, QtDesktopServices>(registry().desktop); }
Launcher& launcher() { return current<Launcher, ProcessLauncher>(registry().launcher); }

void setPrompter(std::shared_ptr<Prompter> prompter) { registry().prompter = std::move(prompter); }
void setClock(std::shared_ptr<Clock> clock) { registry().clock = std::move(clock); }
void setDesktop(std::shared_ptr<DesktopServices> desktop) { registry().desktop = std::move(desktop); }
void setLauncher(std::shared_ptr<Launcher> launcher) { registry().launcher = std::move(launcher); }

void reset()
{
    // Dropping all four shares makes each accessor build its real implementation again on next
    // use.
    registry() = Registry{};
}
} // namespace Services

ServicesOverride::ServicesOverride(std::shared_ptr<Prompter> prompter, std::shared_ptr<Clock> clock,
                                   std::shared_ptr<DesktopServices> desktop, std::shared_ptr<Launcher> launcher)
{
    Registry& r = registry();
    // Kept apart from the saved pointers, because a saved null cannot tell an empty slot that was
    // replaced from a seam left alone.
    mReplaced = {bool(prompter), bool(clock), bool(desktop), bool(launcher)};
    if (prompter)
        mPrompter = std::exchange(r.prompter, std::move(prompter));
    if (clock)
        mClock = std::exchange(r.clock, std::move(clock));
    if (desktop)
        mDesktop = std::exchange(r.desktop, std::move(desktop));
    if (launcher)
        mLauncher = std::exchange(r.launcher, std::move(launcher));
}

ServicesOverride::~ServicesOverride()
{
    Registry& r = registry();
    // Restoring a null occupant empties the slot again, so the real implementation is rebuilt on
    // next access.
    if (mReplaced[0])
        r.prompter = std::move(mPrompter);
    if (mReplaced[1])
        r.clock = std::move(mClock);
    if (mReplaced[2])
        r.desktop = std::move(mDesktop);
    if (mReplaced[3])
        r.launcher = std::move(mLauncher);
}
