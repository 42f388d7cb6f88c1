/*
 * Tests the process-wide kill list of launched processes, where an entry is known by its process
 * id together with its start time. add refuses an empty identity or one that names no running
 * process, and remove takes an entry off again. contains and count report what is listed, and
 * killAll signals the listed launches. Each test launches /bin/sleep 60, then takes its entries
 * off and ends the sleeper, so the count is back where it started.
 */
#include "TestSupport.h"
#include "platform/LaunchedProcess.h"
#include "platform/LaunchedProcessKillList.h"
#include "platform/Launcher.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The mark is taken before launching so that identify can tie the id to a process that started
// after it.
LaunchedProcess launchSleeper()
{
    ProcessLauncher launcher;
    const LaunchedProcess::Mark mark = LaunchedProcess::markNow();
    LaunchRequest request;
    request.program = QStringLiteral("/bin/sleep");
    request.arguments = {QStringLiteral("60")};
    return LaunchedProcess::identify(launcher.launch(request), mark);
}

// A row gives the identity to add, whether it is removed again before the checks, and whether the
// launch should then be listed.
struct KillListCase {
    const char* name;
    // What goes to add() for the running launch; applied after add (remove, ...) by then.
    std::function<LaunchedProcess(const LaunchedProcess&)> identity;
    bool takenOffAgain;
    bool listed;
};

[[maybe_unused]] void PrintTo(const KillListCase& c, std::ostream* out)
{
    *out << c.name;
}

class LaunchedProcessKillListTest : public testing::TestWithParam<KillListCase> {};

TEST_P(LaunchedProcessKillListTest, KillAllReachesExactlyTheListedLaunches)
{
    const KillListCase& c = GetParam();
    const LaunchedProcess launch = launchSleeper();
    ASSERT_TRUE(launch.isRunning());
    const LaunchedProcess identity = c.identity(launch);
    const int before = LaunchedProcessKillList::count();

    const bool added = LaunchedProcessKillList::add(identity);
    // add returns true for every identity that names the running launch, including one that is
    // removed right after.
    EXPECT_EQ(added, c.listed || c.takenOffAgain);
    if (c.takenOffAgain)
        LaunchedProcessKillList::remove(identity);
    EXPECT_EQ(LaunchedProcessKillList::contains(launch), c.listed);
    EXPECT_EQ(LaunchedProcessKillList::count(), before + (c.listed ? 1 : 0));

    // killAll returns a number equal to the list's count.
    EXPECT_EQ(LaunchedProcessKillList::killAll(), LaunchedProcessKillList::count());
    if (c.listed) {
        EXPECT_TRUE(waitUntil([&] { return !launch.isRunning(); })) << "the listed launch runs on";
    } else {
        // An unlisted launch gets 200 ms in which a wrongful kill would show.
        waitUntil([] { return false; }, 200);
        EXPECT_TRUE(launch.isRunning()) << "a launch that was not on the list was killed";
    }
    // Every row removes its identity and ends the sleeper by hand, so neither outlives the test.
    LaunchedProcessKillList::remove(identity);
    LaunchedProcess::endAll({launch}, 2000);
    EXPECT_EQ(LaunchedProcessKillList::count(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchedProcessKillListTest,
    testing::Values(
        KillListCase{"TheLaunch", [](const LaunchedProcess& p) { return p; }, false, true},
        // The same id with another start time: a process that took over the id of one that ended.
        KillListCase{"ItsIdAtAnotherStart",
                     [](const LaunchedProcess& p) { return LaunchedProcess(p.pid(), p.startTime() - 1); }, false, false},
        KillListCase{"TakenOffAgain", [](const LaunchedProcess& p) { return p; }, true, false},
        KillListCase{"EmptyIdentity", [](const LaunchedProcess&) { return LaunchedProcess(); }, false, false}),
    [](const testing::TestParamInfo<KillListCase>& info) { return std::string(info.param.name); });

// A launch that has gone is not put on the list, and one that goes while listed leaves room.
TEST(LaunchedProcessKillList, ALaunchThatHasGoneTakesNoRoom)
{
    const LaunchedProcess launch = launchSleeper();
    ASSERT_TRUE(launch.isRunning());
    const int before = LaunchedProcessKillList::count();
    ASSERT_TRUE(LaunchedProcessKillList::add(launch));
    LaunchedProcess::endAll({launch}, 2000);
    ASSERT_FALSE(launch.isRunning());
    // Once the process has ended, add refuses it, and count shows the earlier entry no longer
    // takes a slot.
    EXPECT_FALSE(LaunchedProcessKillList::add(launch));
    EXPECT_EQ(LaunchedProcessKillList::count(), before);

    // Far more launches over a run than the list has room for, each gone before the next.
    for (int i = 0; i < LaunchedProcessKillList::kCapacity + 2; ++i) {
        const LaunchedProcess next = launchSleeper();
        ASSERT_TRUE(LaunchedProcessKillList::add(next)) << "launch " << i;
        ::kill(static_cast<pid_t>(next.pid()), SIGKILL);
        ASSERT_TRUE(waitUntil([&] { return !next.isRunning(); }));
    }
    const LaunchedProcess last = launchSleeper();
    // After kCapacity + 2 launches a new one still fits, and count grows by exactly one, so none
    // of the gone launches is counted.
    EXPECT_TRUE(LaunchedProcessKillList::add(last));
    EXPECT_EQ(LaunchedProcessKillList::count(), before + 1);
    LaunchedProcessKillList::remove(last);
    LaunchedProcess::endAll({last}, 2000);
}

} // namespace
