/*
 * Drives the Targets page of a build step panel over a project file of a given type. The tests
 * check which platform header rows and target rows appear, how presses and keys in the Build
 * column toggle targets, and how a checked macOS Universal row greys and overrides the ARM and
 * Intel rows. They also check what ends up in the step's TargetPlatforms. Each test calls open,
 * which replaces step and changes, so the spy counts only Changed signals from the newest panel.
 * The helpers codes, rows and rowOf turn the step and the list into plain values to compare.
 */
#include "StepEditorTestSupport.h"
#include "core/FileTypes.h"
#include "editors/containerBuildStep.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace StepEditorTest;
using Target = BuildStep::BuildTargets;

namespace {

// Keeps the stored order, so expectations read as numbers such as {4, 6} and can show both
// ordering and duplicates.
QList<int> codes(const BuildStep& step)
{
    QList<int> values;
    for (Target target : step.TargetPlatforms)
        values.append(int(target));
    return values;
}

// Each row as "column 0|column 1|column 2|row tag" (tag empty for platform rows).
QStringList rows(PanelListBox* list)
{
    QStringList texts;
    // Rows run from 0 through LastRowIndex inclusive. Header rows have no valid tag, so they come
    // out like "Desktop macOS|||".
    for (int row = 0; row <= list->LastRowIndex(); ++row) {
        const QVariant tag = list->rowTag(row);
        texts.append(QStringLiteral("%1|%2|%3|%4")
                         .arg(list->cellText(row, 0), list->cellText(row, 1), list->cellText(row, 2),
                              tag.isValid() ? QString::number(tag.toLongLong()) : QString()));
    }
    return texts;
}

// Matches a row's tag against the target's integer value. Returns -1 when no row carries that
// target, for example an Android target in a Desktop list.
int rowOf(PanelListBox* list, Target target)
{
    for (int row = 0; row <= list->LastRowIndex(); ++row)
        if (list->rowTag(row).isValid() && list->rowTag(row).toLongLong() == qint64(target))
            return row;
    return -1;
}

class TargetListTest : public testing::Test {
protected:
    TargetListTest() { InitFileTypes(); }

    // A step over a project of the given type value, with stored targets, and its shown panel on
    // the Targets page.
    std::unique_ptr<containerBuildStep> open(const QString& typeValue, QList<Target> stored = {})
    {
        // The project file's name and its contents both come from typeValue, for example
        // "Android.zazo_project" holding "Android".
        step = std::make_shared<BuildStep>(std::make_shared<BookmarkedFolderItem>(
            files.write(typeValue + QStringLiteral(".zazo_project"), typeValue), FolderItem::PathMode::Native));
        step->Name = QStringLiteral("Step");
        step->TargetPlatforms = stored;
        auto panel = std::make_unique<containerBuildStep>(step);
        // The spy starts before show and setSelectedRow, and every test expects a count of 0 right
        // after open. So neither showing the panel nor choosing the page emits Changed.
        changes = std::make_unique<QSignalSpy>(panel.get(), &containerBuildStep::Changed);
        panel->show();
        panel->listNav()->setSelectedRow(1);
        return panel;
    }

    ProjectFiles files;
    // Replaced on every open, so inside a loop over cases codes(*step) always reads the step of
    // the panel just opened.
    BuildStepPtr step;
    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(TargetListTest, RowsFollowTheProjectType)
{
    // Three headers, each followed by its architectures. Row order is macOS, Windows, Linux, while
    // the tag codes run 5,4,3 then 2,1 then 7,6, so row order is not code order.
    const QStringList desktopLike = {
        "%1 macOS|||",  "|Universal|False|5", "|ARM|False|4",   "|Intel|False|3", "%1 Windows|||",
        "|ARM|False|2", "|Intel|False|1",     "%1 Linux|||",    "|ARM|False|7",   "|Intel|False|6",
    };
    // Puts the product name only into header rows. The Web2 type value shows as "Web macOS", not
    // "Web2 macOS".
    const auto named = [&](const QString& name) {
        QStringList expected;
        for (const QString& row : desktopLike)
            expected.append(row.contains(QLatin1String("%1")) ? row.arg(name) : row);
        return expected;
    };
    struct Case {
        QString typeValue;
        QStringList expected;
    };
    const Case cases[] = {
        {"Desktop", named("Desktop")},
        {"Web2", named("Web")},
        {"Console", named("Console")},
        {"Android", {"Android|||", "|Emulator|False|8", "|Device|False|9"}},
        {"iOS", {"iOS|||", "|Simulator|False|10", "|Device|False|11"}},
    };
    // Each case opens a fresh panel. Building the rows must raise no Changed.
    for (const Case& c : cases) {
        auto panel = open(c.typeValue);
        EXPECT_EQ(rows(panel->listTargets()), c.expected) << c.typeValue.toStdString();
        EXPECT_EQ(changes->count(), 0) << c.typeValue.toStdString();
    }
}

TEST_F(TargetListTest, PressesInTheBuildColumnWriteTheCheckedTargetsInRowOrder)
{
    // Each press toggles one target's Build cell; after each the step holds exactly these codes.
    struct Press {
        Target target;
        QList<int> stored;
    };
    struct Case {
        const char* name;
        QString typeValue;
        QList<Press> presses;
    };
    const Case cases[] = {
        {"desktop: row order, not click order",
         "Desktop",
         {{Target::LinuxIntel64, {6}}, {Target::macOSARM64, {4, 6}}, {Target::WindowsIntel64, {4, 1, 6}},
          {Target::macOSARM64, {1, 6}}}},
        {"universal on hides ARM and Intel, off shows them again",
         "Desktop",
         {{Target::macOSARM64, {4}}, {Target::macOSIntel64, {4, 3}}, {Target::macOSUniversal, {5}},
          {Target::LinuxARM64, {5, 7}}, {Target::macOSUniversal, {4, 3, 7}}, {Target::macOSARM64, {3, 7}}}},
        {"console universal alone", "Console", {{Target::macOSUniversal, {5}}, {Target::macOSUniversal, {}}}},
        {"web", "Web2", {{Target::WindowsARM64, {2}}, {Target::LinuxARM64, {2, 7}}}},
        {"android", "Android", {{Target::AndroidDevice, {9}}, {Target::AndroidEmulator, {8, 9}}, {Target::AndroidDevice, {8}}}},
        {"ios", "iOS", {{Target::iOSDevice, {11}}, {Target::iOSSimulator, {10, 11}}}},
    };
    for (const Case& c : cases) {
        auto panel = open(c.typeValue);
        int expectedChanges = 0;
        for (const Press& press : c.presses) {
            const int row = rowOf(panel->listTargets(), press.target);
            ASSERT_GE(row, 0) << c.name;
            pressCell(panel->listTargets(), row, 2);
            EXPECT_EQ(codes(*step), press.stored) << c.name << " after pressing " << int(press.target);
            // Each press raises exactly one Changed, whether it checks or unchecks.
            EXPECT_EQ(changes->count(), ++expectedChanges) << c.name;
            // The Build cell's text mirrors the checked state as "True" or "False".
            EXPECT_EQ(panel->listTargets()->cellText(row, 2), panel->targetChecked(row) ? "True" : "False") << c.name;
            EXPECT_EQ(panel->listTargets()->selectedRow(), row) << c.name << ": the press also selects";
        }
    }
}

TEST_F(TargetListTest, TwoQuickPressesToggleTwice)
{
    auto panel = open(QStringLiteral("Android"));
    PanelListBox* list = panel->listTargets();
    // Row 2 on an Android project is the Device target.
    const QPoint pos = cellCentre(list, 2, 2);
    // The double-click event counts as a second press, so the target is checked and then
    // unchecked.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease})
        mouse(list->viewport(), type, pos);
    EXPECT_EQ(changes->count(), 2);
    EXPECT_FALSE(panel->targetChecked(2));
    EXPECT_TRUE(step->TargetPlatforms.isEmpty());
}

TEST_F(TargetListTest, UniversalGreysTheMacArchitecturesExactlyWhileChecked)
{
    auto panel = open(QStringLiteral("Desktop"));
    PanelListBox* list = panel->listTargets();
    const int universal = rowOf(list, Target::macOSUniversal);
    const int arm = rowOf(list, Target::macOSARM64);
    const int intel = rowOf(list, Target::macOSIntel64);
    const int windows = rowOf(list, Target::WindowsARM64);
    EXPECT_TRUE(panel->targetEnabled(arm) && panel->targetEnabled(intel));

    pressCell(list, universal, 2);
    EXPECT_FALSE(panel->targetEnabled(arm));
    EXPECT_FALSE(panel->targetEnabled(intel));
    EXPECT_TRUE(panel->targetEnabled(universal) && panel->targetEnabled(windows));
    // A greyed row is drawn in a text colour of its own; other rows keep the list's.
    ASSERT_TRUE(list->onPaintCellText);
    const std::optional<QColor> grey = list->onPaintCellText(arm, 1);
    ASSERT_TRUE(grey.has_value());
    EXPECT_NE(*grey, list->palette().color(QPalette::Text));
    EXPECT_FALSE(list->onPaintCellText(windows, 1).has_value());

    // A greyed row still toggles; its mark counts again once Universal is off.
    list->setSelectedRow(arm);
    key(list, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(panel->targetChecked(arm));
    EXPECT_EQ(codes(*step), QList<int>{5});
    pressCell(list, universal, 2);
    EXPECT_TRUE(panel->targetEnabled(arm) && panel->targetEnabled(intel));
    EXPECT_EQ(codes(*step), QList<int>{4});
}

TEST_F(TargetListTest, LoadingShowsStoredTargetsAndWritesNothing)
{
    // Stored targets include AndroidDevice, which has no row on Desktop, and LinuxARM64 twice.
    auto panel = open(QStringLiteral("Desktop"), {Target::macOSUniversal, Target::macOSARM64, Target::macOSIntel64,
                                                  Target::LinuxARM64, Target::AndroidDevice, Target::LinuxARM64});
    PanelListBox* list = panel->listTargets();
    EXPECT_EQ(changes->count(), 0);
    // Loading rewrites nothing, so the duplicate and the rowless target survive until the first
    // edit.
    EXPECT_EQ(codes(*step), (QList<int>{5, 4, 3, 7, 9, 7})) << "opening leaves the step alone";
    for (Target target : {Target::macOSUniversal, Target::macOSARM64, Target::macOSIntel64, Target::LinuxARM64}) {
        const int row = rowOf(list, target);
        EXPECT_TRUE(panel->targetChecked(row)) << int(target);
        EXPECT_EQ(list->cellText(row, 2), "True") << int(target);
    }
    EXPECT_FALSE(panel->targetChecked(rowOf(list, Target::LinuxIntel64)));
    EXPECT_FALSE(panel->targetEnabled(rowOf(list, Target::macOSARM64)));
    EXPECT_FALSE(panel->targetEnabled(rowOf(list, Target::macOSIntel64)));

    // The first write-back keeps Universal alone, drops the target without a row and the repeat.
    panel->textName()->setText(QStringLiteral("Renamed"));
    EXPECT_EQ(changes->count(), 1);
    EXPECT_EQ(codes(*step), (QList<int>{5, 7}));
    EXPECT_EQ(step->Name, QStringLiteral("Renamed"));
}

TEST_F(TargetListTest, AStepWithoutTargetsOpensUncheckedAndStoresNone)
{
    auto panel = open(QStringLiteral("iOS"));
    // Rows 1 and 2 of the iOS list are Simulator and Device.
    EXPECT_EQ(panel->listTargets()->cellText(1, 2), "False");
    EXPECT_EQ(panel->listTargets()->cellText(2, 2), "False");
    panel->textName()->setText(QStringLiteral("x"));
    EXPECT_TRUE(step->TargetPlatforms.isEmpty());
}

TEST_F(TargetListTest, PlatformRowsToggleNothingButTheKeyIsConsumed)
{
    auto panel = open(QStringLiteral("Desktop"));
    PanelListBox* list = panel->listTargets();
    // Pressing a header's Build cell selects the row, toggles nothing and leaves the cell empty.
    pressCell(list, 0, 2);
    EXPECT_EQ(list->selectedRow(), 0);
    EXPECT_EQ(changes->count(), 0);
    ASSERT_TRUE(list->onKeyDown);
    EXPECT_TRUE(list->onKeyDown(QStringLiteral("\r"))) << "Return is consumed on a platform row";
    EXPECT_EQ(changes->count(), 0);
    EXPECT_EQ(list->cellText(0, 2), QString());

    // Keys toggle the selected target row; other keys, or no selection, are left to the list.
    const int linux = rowOf(list, Target::LinuxARM64);
    list->setSelectedRow(linux);
    key(list, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(codes(*step), QList<int>{7});
    key(list, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(step->TargetPlatforms.isEmpty());
    EXPECT_EQ(changes->count(), 2);
    // onKeyDown returns false when a key is not consumed, here a letter or a Space with no row
    // selected.
    EXPECT_FALSE(list->onKeyDown(QStringLiteral("a")));
    list->setSelectedRow(-1);
    EXPECT_FALSE(list->onKeyDown(QStringLiteral(" ")));
    EXPECT_EQ(changes->count(), 2);
}

TEST_F(TargetListTest, PressesOutsideTheBuildColumnOrBelowTheRowsOnlySelect)
{
    auto panel = open(QStringLiteral("Android"));
    PanelListBox* list = panel->listTargets();
    pressCell(list, 1, 1);
    EXPECT_EQ(list->selectedRow(), 1);
    EXPECT_EQ(changes->count(), 0);
    const QRect last = list->visualRect(list->model()->index(list->LastRowIndex(), 2));
    // A point 30 pixels under the last row's Build cell hits no row.
    pressAt(list, QPoint(last.center().x(), last.bottom() + 30));
    EXPECT_EQ(list->selectedRow(), 1) << "a press below the last row keeps the selection";
    EXPECT_EQ(changes->count(), 0);
}

} // namespace
