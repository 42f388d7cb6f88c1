/*
 * Tests the build-actions panel: a two-column list of actions with Name and Type, a "+"/"-"
 * segmented button below it, a context menu of add and remove choices, and drag-to-reorder rows.
 * Each test gets a fresh fixture in which the services are overridden with a scripted prompter and
 * a fake clock. The panel is shown at 376 by 386, and a signal spy counts its Changed signal.
 * Adding a row never counts as a change. Removing a row or finishing a drag counts once, and for a
 * drag the count arrives only some time after the drop.
 */
#include "StepEditorTestSupport.h"
#include "controls/ColoredSegmentButton.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "core/BuildActionZip.h"
#include "core/FileTypes.h"
#include "editors/containerBuildActions.h"
#include "editors/containerBuildStep.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace StepEditorTest;

namespace {

// Joins each row's column 0 and column 1 text with '|', walking rows up to LastRowIndex inclusive,
// so "Stamp" of type IDEScript reads "Stamp|IDEScript". An empty panel reports -1 there and gives
// an empty list.
QStringList rowTexts(const containerBuildActions& panel)
{
    QStringList texts;
    for (int row = 0; row <= panel.LastRowIndex(); ++row)
        texts.append(panel.list()->cellText(row, 0) + QLatin1Char('|') + panel.list()->cellText(row, 1));
    return texts;
}

BuildActionPtr script(const QString& name)
{
    // Makes an IDE script action whose source prints its own name, so script("a") holds
    // Print("a").
    return std::make_shared<BuildActionIDEScript>(name, QStringLiteral("Print(\"%1\")").arg(name));
}

class ActionListTest : public testing::Test {
protected:
    ActionListTest()
    {
        // This runs in the constructor body, so it comes after every member below has been built,
        // including the panel.
        InitFileTypes();
        // 376 is the first width checked in the button-centring test.
        panel.resize(376, 386);
        panel.show();
    }

    // A short press on a segment of the "+"/"-" button, as the pointer delivers it.
    void pressSegment(int index) { StepEditorTest::pressSegment(panel.buttons(), index, *clock); }
    // The event is sent synchronously with a mouse reason at (10, 10) in the viewport. The
    // prompter answer queued before this call is therefore used before it returns.
    void contextMenu()
    {
        const QPoint pos(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, panel.list()->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(panel.list()->viewport(), &event);
    }
    void fill(const QStringList& names)
    {
        for (const QString& name : names)
            panel.Add(script(name));
    }

    // The prompter, clock and override are declared before the panel, so by member order they are
    // built before it and outlive it; the spy comes after the panel so it can connect to the built
    // object.
    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ServicesOverride services{prompter, clock};
    containerBuildActions panel;
    QSignalSpy changes{&panel, &containerBuildActions::Changed};
};

TEST_F(ActionListTest, AnEmptyPanel)
{
    EXPECT_TRUE(panel.Actions().isEmpty());
    EXPECT_EQ(panel.LastRowIndex(), -1);
    EXPECT_FALSE(panel.buttons()->SegmentAt(1)->Enabled());
    EXPECT_TRUE(panel.buttons()->SegmentAt(0)->Enabled());
    EXPECT_EQ(panel.list()->horizontalHeaderItem(0)->text(), "Name");
    EXPECT_EQ(panel.list()->horizontalHeaderItem(1)->text(), "Type");

    // An answer of -1 dismisses the menu without choosing anything.
    prompter->answerButton(-1);
    contextMenu();
    ASSERT_EQ(prompter->prompts().size(), 1);
    // The menu lists the four action kinds, a "-" separator, then Remove. A leading "!" marks an
    // entry as disabled.
    EXPECT_EQ(prompter->prompts()[0].buttons,
              QStringList({"IDE Script", "Shell Script", "Copy Files", "Zip Files", "-", "!Remove"}))
        << "Remove is disabled without a selected row";
    // Pressing "-" with no row selected must leave the model alone and emit nothing.
    pressSegment(1);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ActionListTest, AddShowsNameAndTypeAndKeepsTheObject)
{
    const QList<BuildActionPtr> actions = {
        script(QStringLiteral("Stamp")),
        std::make_shared<BuildActionShellScript>(QStringLiteral("Sign"), QStringLiteral("true")),
        std::make_shared<BuildActionCopyFiles>(QStringLiteral("Docs"), QList<BookmarkedFolderItemPtr>{},
                                               BuildActionCopyFiles::DestinationTypes::LibraryRoot),
        std::make_shared<BuildActionZip>(QStringLiteral("Pack"), QList<BookmarkedFolderItemPtr>{},
                                         BuildActionZip::DestinationTypes::LibraryRoot),
        std::make_shared<BuildAction>(QStringLiteral("Odd")),
    };
    for (const BuildActionPtr& action : actions)
        panel.Add(action);
    // The base BuildAction class has no specific kind of its own, so its row shows "Unknown" in
    // the Type column.
    EXPECT_EQ(rowTexts(panel), QStringList({"Stamp|IDEScript", "Sign|ShellScript", "Docs|CopyFiles", "Pack|Zip",
                                            "Odd|Unknown"}));
    // Comparing shared pointers compares addresses, so this proves the panel keeps the added
    // objects rather than copies.
    EXPECT_EQ(panel.Actions(), actions) << "the rows hold the very objects";
    EXPECT_EQ(panel.LastRowIndex(), 4);
    EXPECT_EQ(panel.list()->selectedRow(), -1);
    // Add is treated as loading the panel, not as an edit, so Changed is not counted.
    EXPECT_EQ(changes.count(), 0);

    // A null action throws, and no row is added for it.
    EXPECT_THROW(panel.Add(nullptr), NilObjectException);
    EXPECT_EQ(panel.LastRowIndex(), 4);
}

TEST_F(ActionListTest, RemovingTheSelectedRow)
{
    fill({"a", "b", "c"});
    const QList<BuildActionPtr> before = panel.Actions();
    // Selects row 1 ("b"), which is what enables the "-" segment.
    pressCell(panel.list(), 1, 0);
    EXPECT_TRUE(panel.buttons()->SegmentAt(1)->Enabled());
    pressSegment(1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(panel.Actions(), (QList<BuildActionPtr>{before[0], before[2]}));

    // The contextual "Remove" removes the selected row the same way; dismissing changes nothing.
    pressCell(panel.list(), 0, 1);
    prompter->answerButton(-1);
    contextMenu();
    EXPECT_EQ(changes.count(), 1);
    // Index 5 is "Remove" in the six-entry menu. Row 0 ("a") is selected here, so only "c" remains
    // afterwards.
    prompter->answerButton(5);
    contextMenu();
    // With a row selected, the Remove entry appears without the "!" prefix.
    EXPECT_EQ(prompter->prompts().last().buttons.last(), "Remove");
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(panel.Actions(), QList<BuildActionPtr>{before[2]});
    EXPECT_FALSE(panel.buttons()->SegmentAt(1)->Enabled()) << "nothing is selected after the removal";
}

TEST_F(ActionListTest, DraggingARowReordersAndAnnouncesItAfterwards)
{
    fill({"a", "b", "c"});
    const QList<BuildActionPtr> before = panel.Actions();
    PanelListBox* list = panel.list();
    // The drag starts at the centre of row 2 ("c").
    const QPoint from = cellCentre(list, 2, 0);
    const QRect first = list->visualRect(list->model()->index(0, 0));
    mouse(list->viewport(), QEvent::MouseButtonPress, from);
    // A first move 15 pixels up starts the drag. The second move and the release then land 2
    // pixels inside the top of row 0, which puts "c" first.
    mouse(list->viewport(), QEvent::MouseMove, from - QPoint(0, 15));
    mouse(list->viewport(), QEvent::MouseMove, QPoint(from.x(), first.top() + 2));
    mouse(list->viewport(), QEvent::MouseButtonRelease, QPoint(from.x(), first.top() + 2));

    // The rows are already reordered at the release, but the Changed signal comes later, from a
    // deferred call.
    EXPECT_EQ(changes.count(), 0) << "Changed follows the drop a moment later";
    EXPECT_EQ(rowTexts(panel), QStringList({"c|IDEScript", "a|IDEScript", "b|IDEScript"}));
    // Polls until the deferred signal arrives, and fails if it never does.
    ASSERT_TRUE(waitUntil([&] { return changes.count() > 0; }));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(panel.Actions(), (QList<BuildActionPtr>{before[2], before[0], before[1]}));

    // Dropping a row back onto its own place moves nothing and announces nothing.
    const QPoint middle = cellCentre(list, 1, 0);
    mouse(list->viewport(), QEvent::MouseButtonPress, middle);
    mouse(list->viewport(), QEvent::MouseMove, middle + QPoint(20, 0));
    mouse(list->viewport(), QEvent::MouseButtonRelease, middle + QPoint(20, 0));
    QTest::qWait(20);
    EXPECT_EQ(changes.count(), 1);
}

// Rows cannot be dragged out of the list: a release anywhere off the rows' area keeps the order.
TEST_F(ActionListTest, ARowReleasedOutsideTheListStaysWhereItWas)
{
    fill({"a", "b", "c"});
    const QList<BuildActionPtr> before = panel.Actions();
    PanelListBox* list = panel.list();
    QWidget* viewport = list->viewport();
    // The point lies 2 pixels below the list's top edge. Mapped into the viewport, it falls above
    // the first row, in the header band.
    const QPoint header = viewport->mapFrom(list, QPoint(20, 2));
    const struct {
        const char* title;
        int row;
        QPoint release; // in the viewport's coordinates
    } cases[] = {
        {"the heading band above the rows", 2, header},
        {"left of the list, where the step's panel is", 1, QPoint(-40, cellCentre(list, 0, 0).y())},
        {"right of the list", 0, QPoint(viewport->width() + 5, cellCentre(list, 2, 0).y())},
        {"below the list, by the buttons", 0, QPoint(20, viewport->height() + 12)},
        {"far away above", 2, QPoint(20, -400)},
    };
    // Each case presses on a row, moves 12 pixels down to start the drag, then moves to and
    // releases at the off-list point.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QPoint from = cellCentre(list, c.row, 0);
        mouse(viewport, QEvent::MouseButtonPress, from);
        mouse(viewport, QEvent::MouseMove, from + QPoint(0, 12));
        mouse(viewport, QEvent::MouseMove, c.release);
        mouse(viewport, QEvent::MouseButtonRelease, c.release);
        EXPECT_EQ(panel.Actions(), before);
        EXPECT_EQ(rowTexts(panel), QStringList({"a|IDEScript", "b|IDEScript", "c|IDEScript"}));
    }
    // After this wait, any deferred Changed from the releases above would have arrived.
    QTest::qWait(30);
    EXPECT_EQ(changes.count(), 0);

    // Released on a row, a drag still moves the row there.
    const QPoint from = cellCentre(list, 0, 0);
    const QRect last = list->visualRect(list->model()->index(2, 0));
    mouse(viewport, QEvent::MouseButtonPress, from);
    mouse(viewport, QEvent::MouseMove, from + QPoint(0, 12));
    mouse(viewport, QEvent::MouseButtonRelease, QPoint(from.x(), last.bottom() - 2));
    EXPECT_EQ(rowTexts(panel), QStringList({"b|IDEScript", "c|IDEScript", "a|IDEScript"}));
    ASSERT_TRUE(waitUntil([&] { return changes.count() > 0; }));
    EXPECT_EQ(changes.count(), 1);
}

// The left edge moves by about half of any added width: from 376 to 464 wide, it moves from 153 to
// 197.
TEST_F(ActionListTest, TheButtonsStayCentredOnTheBottomEdge)
{
    const struct {
        int width;
        int left;
    } cases[] = {{376, 153}, {464, 197}, {501, 216}};
    for (const auto& c : cases) {
        panel.resize(c.width, 300);
        EXPECT_EQ(panel.buttons()->x(), c.left) << c.width;
        // geometry().bottom() is inclusive, so adding 1 gives the edge itself, which sits flush
        // with the panel's height of 300.
        EXPECT_EQ(panel.buttons()->geometry().bottom() + 1, 300) << c.width;
        // The list takes the full width. At height 300 it is 264 tall, leaving 36 pixels below it
        // for the buttons.
        EXPECT_EQ(panel.list()->geometry(), QRect(0, 0, c.width, 264)) << c.width;
    }
}

} // namespace
