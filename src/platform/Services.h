#pragma once
// Where the seams are reached. The program runs with the real implementations; a test swaps in its
// doubles with the setters and ServicesOverride puts the previous ones back when it goes.

#include <array>
#include <memory>

class Clock;
class DesktopServices;
class Launcher;
class Prompter;

namespace Services {
Prompter& prompter();
Clock& clock();
DesktopServices& desktop();
Launcher& launcher();

void setPrompter(std::shared_ptr<Prompter> prompter);
void setClock(std::shared_ptr<Clock> clock);
void setDesktop(std::shared_ptr<DesktopServices> desktop);
void setLauncher(std::shared_ptr<Launcher> launcher);
// Puts the real implementations back.
void reset();
} // namespace Services

// Installs the given doubles for the lifetime of the object (null leaves that seam alone).
class ServicesOverride {
public:
    ServicesOverride(std::shared_ptr<Prompter> prompter, std::shared_ptr<Clock> clock = {},
                     std::shared_ptr<DesktopServices> desktop = {}, std::shared_ptr<Launcher> launcher = {});
    ~ServicesOverride();
    ServicesOverride(const ServicesOverride&) = delete;
    ServicesOverride& operator=(const ServicesOverride&) = delete;

private:
    std::shared_ptr<Prompter> mPrompter;
    std::shared_ptr<Clock> mClock;
    std::shared_ptr<DesktopServices> mDesktop;
    std::shared_ptr<Launcher> mLauncher;
    std::array<bool, 4> mReplaced{};
};
