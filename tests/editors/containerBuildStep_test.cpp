/*
 * Tests the build-step editor panel. A four-row navigation list (General, Targets, Prebuild,
 * Postbuild) switches the pages of a stacked view. The panel edits its BuildStep in place: every
 * name keystroke writes back and emits Changed. Browsing for a project file rereads the project's
 * type, clears the chosen targets and rebuilds the target list, unless the file cannot be used, in
 * which case nothing changes. Each test builds its panel through open(), which attaches a Changed
 * spy before showing it. The fixture writes project files through ProjectFiles and answers dialogs
 * through a scripted prompter.
 */
#include "StepEditorTestSupport.h"
#include "controls/VelvaneColors.h"
#include "core/BuildActionIDEScript.h"
#include "core/FileTypes.h"
#include "editors/containerBuildActions.h"
#include "editors/containerBuildStep.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace StepEditorTest;
using Target = BuildStep::BuildTargets;

namespace {

class StepPanelTest : public testing::Test {
protected:
    StepPanelTest() { InitFileTypes(); }

    // Wraps a path as a bookmarked item in native path mode, the form a BuildStep's project path
    // takes.
    BookmarkedFolderItemPtr item(const QString& path)
    {
        return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
    }
    // The spy is attached before show, so any Changed fired while the panel first appears is
    // counted. The tests expect zero.
    std::unique_ptr<containerBuildStep> open(const BuildStepPtr& edited)
    {
        auto panel = std::make_unique<containerBuildStep>(edited);
        changes = std::make_unique<QSignalSpy>(panel.get(), &containerBuildStep::Changed);
        panel->show();
        return panel;
    }

    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services{prompter};
    ProjectFiles files;
    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(StepPanelTest, ANewPanelShowsGeneralAndLeavesTheStepAlone)
{
    // files.write makes a project file whose second argument is its type line, here Desktop.
    auto step = std::make_shared<BuildStep>(item(files.write("a.zazo_project", "Desktop")));
    step->Name = QStringLiteral("Compile");
    step->TargetPlatforms = {Target::LinuxARM64};
    step->PrebuildSteps = {std::make_shared<BuildActionIDEScript>(QStringLiteral("Prepare"), QStringLiteral("x"))};
    // The dumped JSON is a snapshot. Comparing against it at the end proves that opening the panel
    // left the step untouched.
    const std::string before = step->toJSON().dump();
    auto panel = open(step);

    PanelListBox* nav = panel->listNav();
    ASSERT_EQ(nav->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(nav->cellText(row, 1), QStringList({"General", "Targets", "Prebuild", "Postbuild"})[row]);
        // Column 0 of each navigation row carries two images in its tag, and both must be
        // non-null.
        const QVariantList icons = nav->cellTag(row, 0).toList();
        ASSERT_EQ(icons.size(), 2) << row;
        EXPECT_FALSE(icons[0].value<QImage>().isNull() || icons[1].value<QImage>().isNull()) << row;
    }
    EXPECT_EQ(nav->selectedRow(), 0);
    EXPECT_EQ(panel->viewPanel()->currentIndex(), 0);
    // Value returns the very step object passed in, not a copy.
    EXPECT_EQ(panel->Value(), step);
    EXPECT_EQ(panel->textName()->text(), "Compile");
    EXPECT_EQ(panel->textProject()->text(), step->ProjectPath()->NativePath());
    EXPECT_EQ(panel->listPrebuild()->Actions(), step->PrebuildSteps);
    EXPECT_EQ(changes->count(), 0);
    EXPECT_EQ(step->toJSON().dump(), before);
}

TEST_F(StepPanelTest, NavigationRowsShowTheirPages)
{
    auto panel = open(std::make_shared<BuildStep>());
    PanelListBox* nav = panel->listNav();
    pressCell(nav, 2, 1);
    EXPECT_EQ(panel->viewPanel()->currentIndex(), 2);
    EXPECT_TRUE(panel->listPrebuild()->isVisible());
    // The Down key moves the selection from row 2 to row 3, and the page follows it.
    key(nav, Qt::Key_Down);
    EXPECT_EQ(nav->selectedRow(), 3);
    EXPECT_EQ(panel->viewPanel()->currentIndex(), 3);
    EXPECT_TRUE(panel->listPostbuild()->isVisible());
    // This presses in the empty area below the last row. The selection and the page stay as they
    // were.
    pressAt(nav, QPoint(60, nav->viewport()->height() - 5));
    EXPECT_EQ(nav->selectedRow(), 3) << "a row stays selected";
    EXPECT_EQ(panel->viewPanel()->currentIndex(), 3);
    pressCell(nav, 0, 0);
    EXPECT_EQ(panel->viewPanel()->currentIndex(), 0);
    // Navigating is not an edit, so none of it emits Changed.
    EXPECT_EQ(changes->count(), 0);
}

TEST_F(StepPanelTest, NavigationListColours)
{
    auto panel = open(std::make_shared<BuildStep>());
    PanelListBox* nav = panel->listNav();
    pressCell(nav, 1, 1);
    const QImage image = nav->viewport()->grab().toImage();
    const auto colourAt = [&](int row, int x) {
        const QRect cell = nav->visualRect(nav->model()->index(row, 1));
        // Masking with 0xFFFFFF drops the alpha byte, leaving only RGB to compare against the
        // palette constants.
        return VelvaneColors::fromQColor(image.pixelColor(x, cell.top() + 3)) & 0xFFFFFF;
    };
    // Column 2 has no icon or label, so a pixel there shows only the row's fill colour.
    const int fillX = nav->columnViewportPosition(2) + 2; // column 2 holds no icon
    EXPECT_EQ(colourAt(1, fillX), VelvaneColors::Blue);
    EXPECT_EQ(colourAt(0, fillX), VelvaneColors::Grey);
    EXPECT_EQ(colourAt(3, fillX), VelvaneColors::Grey);
    // 20 pixels below the last row, the list's own background is expected to be grey as well.
    const int below = nav->visualRect(nav->model()->index(3, 1)).bottom() + 20;
    EXPECT_EQ(VelvaneColors::fromQColor(image.pixelColor(fillX, below)) & 0xFFFFFF, VelvaneColors::Grey);

    // Icons and labels take the light tint on the selected row, the dark grey elsewhere.
    const auto hasPixel = [&](int row, int column, VelvaneColors::Color colour) {
        const QRect cell = nav->visualRect(nav->model()->index(row, column));
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            for (int x = cell.left() + 2; x < cell.right(); ++x)
                if ((VelvaneColors::fromQColor(image.pixelColor(x, y)) & 0xFFFFFF) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasPixel(1, 0, VelvaneColors::Light));
    EXPECT_TRUE(hasPixel(1, 1, VelvaneColors::Light));
    EXPECT_FALSE(hasPixel(1, 1, VelvaneColors::DarkGrey));
    EXPECT_TRUE(hasPixel(0, 0, VelvaneColors::DarkGrey));
    EXPECT_TRUE(hasPixel(2, 1, VelvaneColors::DarkGrey));
    EXPECT_FALSE(hasPixel(2, 1, VelvaneColors::Light));
}

TEST_F(StepPanelTest, EveryKeystrokeInTheNameWritesBack)
{
    auto step = std::make_shared<BuildStep>();
    auto panel = open(step);
    QStringList namesAtChange;
    // Reads step->Name each time Changed fires. This proves the name is written back before the
    // signal goes out.
    QObject::connect(panel.get(), &containerBuildStep::Changed, [&] { namesAtChange.append(step->Name); });
    QTest::keyClicks(panel->textName(), QStringLiteral("abc"));
    EXPECT_EQ(namesAtChange, QStringList({"a", "ab", "abc"}));
    EXPECT_EQ(changes->count(), 3);
}

TEST_F(StepPanelTest, AProjectFileThatCannotBeUsedChangesNothing)
{
    const QString blocked = files.write("blocked.zazo_project", "iOS");
    // With only the owner-write permission set, the owner can no longer read the file.
    QFile(blocked).setPermissions(QFileDevice::WriteOwner);
    struct Case {
        const char* name;
        std::optional<QString> answer;
    };
    std::vector<Case> cases = {
        {"dialog cancelled", std::nullopt},
        {"missing file", files.missing("gone.zazo_project")},
        {"a folder", files.folder("folder.zazo_project")},
    };
    if (geteuid() != 0) // the superuser reads every file
        cases.push_back({"unreadable file", blocked});

    auto step = std::make_shared<BuildStep>(item(files.write("a.zazo_project", "Desktop")));
    step->TargetPlatforms = {Target::LinuxARM64};
    auto panel = open(step);
    const std::string before = step->toJSON().dump();
    const QString shown = panel->textProject()->text();
    for (const Case& c : cases) {
        // Sets what the next open-file dialog returns. nullopt stands for the dialog being
        // cancelled.
        prompter->answerPath(c.answer);
        panel->buttonBrowse()->click();
        EXPECT_EQ(step->toJSON().dump(), before) << c.name;
        EXPECT_EQ(panel->textProject()->text(), shown) << c.name;
        EXPECT_EQ(changes->count(), 0) << c.name;
        // The target list keeps the Desktop project's 10 rows after each refused choice.
        EXPECT_EQ(panel->listTargets()->rowCount(), 10) << c.name;
    }
    // Each case raised exactly one dialog, so the first one recorded stands for them all.
    ASSERT_EQ(prompter->prompts().size(), qsizetype(cases.size()));
    const ScriptedPrompter::Prompt& dialog = prompter->prompts().first();
    EXPECT_EQ(dialog.kind, ScriptedPrompter::Kind::OpenFile);
    EXPECT_EQ(dialog.title, "Select Zazo Text Format Project");
    EXPECT_TRUE(dialog.filter.contains("*.zazo_project")) << dialog.filter.toStdString();
}

TEST_F(StepPanelTest, ChoosingAProjectFileRereadsItsTypeAndClearsTheTargets)
{
    const QString desktop = files.write("desktop.zazo_project", "Desktop");
    const QString ios = files.write("ios.zazo_project", "iOS");
    const QString untyped = files.write("untyped.zazo_project", QString());
    auto step = std::make_shared<BuildStep>(item(desktop));
    step->TargetPlatforms = {Target::macOSUniversal, Target::LinuxARM64};
    auto panel = open(step);
    PanelListBox* targets = panel->listTargets();
    // The step starts with two targets, so at least row 1 shows checked before any file is chosen.
    ASSERT_TRUE(panel->targetChecked(1));

    struct Case {
        const char* name;
        QString file;
        BuildStep::ProjectTypes type;
        int rows;
    };
    const Case cases[] = {
        {"the same file again", desktop, BuildStep::ProjectTypes::Desktop, 10},
        {"an iOS project", ios, BuildStep::ProjectTypes::iOS, 3},
        {"a file without a type line keeps the type", untyped, BuildStep::ProjectTypes::iOS, 3},
    };
    for (const Case& c : cases) {
        // Check everything first, so that the rebuilt list shows it dropped.
        for (int row = 0; row <= targets->LastRowIndex(); ++row)
            if (targets->rowTag(row).isValid() && !panel->targetChecked(row))
                pressCell(targets, row, 2);
        ASSERT_FALSE(step->TargetPlatforms.isEmpty()) << c.name;
        changes->clear();
        prompter->answerPath(c.file);
        panel->buttonBrowse()->click();
        // Each accepted choice emits Changed exactly once, even when the same file is chosen
        // again.
        EXPECT_EQ(changes->count(), 1) << c.name;
        EXPECT_EQ(panel->textProject()->text(), QFileInfo(c.file).absoluteFilePath()) << c.name;
        EXPECT_EQ(step->ProjectPath()->NativePath(), QFileInfo(c.file).absoluteFilePath()) << c.name;
        // The third case's file has no type line, so the type stays at iOS from the case before
        // it, along with iOS's 3 rows.
        EXPECT_EQ(step->ProjectType(), c.type) << c.name;
        EXPECT_TRUE(step->TargetPlatforms.isEmpty()) << c.name;
        ASSERT_EQ(targets->rowCount(), c.rows) << c.name;
        for (int row = 0; row < targets->rowCount(); ++row)
            EXPECT_FALSE(panel->targetChecked(row)) << c.name << " row " << row;
    }
    // After the last case the list holds the iOS rows: "iOS" in row 0, column 0, then Simulator
    // and Device in column 1 of rows 1 and 2.
    EXPECT_EQ(targets->cellText(0, 0), "iOS");
    EXPECT_EQ(targets->cellText(1, 1), "Simulator");
    EXPECT_EQ(targets->cellText(2, 1), "Device");
}

TEST_F(StepPanelTest, AStepMadeWithoutAProjectGetsTheChosenProjectsRows)
{
    auto step = std::make_shared<BuildStep>();
    step->Name = QStringLiteral("Untitled");
    auto panel = open(step);
    EXPECT_EQ(panel->listTargets()->rowCount(), 0);
    // The name is edited before a project is chosen, so the check below shows that choosing a
    // project keeps it.
    panel->textName()->setText(QStringLiteral("Untitled 2"));
    EXPECT_TRUE(step->TargetPlatforms.isEmpty());

    prompter->answerPath(files.write("phone.zazo_project", "iOS"));
    panel->buttonBrowse()->click();
    // Choosing a project updates the existing step in place; the panel still holds the same
    // object.
    EXPECT_EQ(panel->Value(), step);
    EXPECT_EQ(step->ProjectTypeName(), "iOS");
    EXPECT_EQ(panel->listTargets()->cellText(0, 0), "iOS");
    EXPECT_EQ(panel->listTargets()->rowCount(), 3);
    EXPECT_EQ(step->Name, "Untitled 2");
}

TEST_F(StepPanelTest, ControlsKeepTheirEdgesWhenThePanelIsResized)
{
    auto panel = open(std::make_shared<BuildStep>());
    // So the designed size is 600 by 426. The 184-pixel navigation list keeps its width, and the
    // page view takes the remaining 616.
    panel->resize(800, 600); // 200 wider, 174 taller than designed
    const struct {
        QWidget* control;
        // For example, the name field grows from 368 to 568 wide, so its right edge stays 20
        // pixels from the page's right edge at 596.
        QRect expected; // in the coordinates of the control's parent
    } cases[] = {
        {panel->listNav(), {0, 0, 184, 600}},
        {panel->viewPanel(), {184, 0, 616, 600}},
        {panel->textName(), {28, 52, 568, 22}},
        {panel->buttonBrowse(), {528, 52, 68, 22}},
        {panel->textProject(), {28, 52, 488, 22}},
        {panel->listTargets(), {28, 118, 568, 462}},
        {panel->listPrebuild(), {20, 20, 576, 560}},
        {panel->listPostbuild(), {20, 20, 576, 560}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.control->geometry(), c.expected) << c.control->objectName().toStdString();
}

// The target list gives its rows the height it has: natural rows while all fit, shorter rows
// (never shorter than the text) when the panel is lower, a scroll bar only below that.
TEST_F(StepPanelTest, TargetRowsShareTheListsHeight)
{
    auto panel = open(std::make_shared<BuildStep>(item(files.write("rows.zazo_project", "Desktop"))));
    panel->listNav()->setSelectedRow(1);
    PanelListBox* list = panel->listTargets();
    ASSERT_EQ(list->rowCount(), 10);
    // Natural rows are the font's height plus 6 pixels. The smallest rows allowed are the font's
    // height plus 2.
    const int natural = list->fontMetrics().height() + 6;
    const int smallest = list->fontMetrics().height() + 2;
    struct Case {
        int panelHeight;
        bool allShown;
        bool naturalRows;
    };
    // 426: as designed; 354: embedded in the project window at its design size; 250: too low.
    for (const Case& c : {Case{426, true, true}, Case{354, true, false}, Case{250, false, false}, Case{426, true, true}}) {
        SCOPED_TRACE(c.panelHeight);
        panel->resize(containerBuildStep::kWidth, c.panelHeight);
        // Lets any layout work deferred by the resize run before the rows are measured.
        QCoreApplication::processEvents();
        const int last = list->rowCount() - 1;
        // All rows count as shown when row 0 sits at the top and the bottom of the last row fits
        // inside the viewport.
        const bool shown = list->rowViewportPosition(0) == 0 &&
                           list->rowViewportPosition(last) + list->rowHeight(last) <= list->viewport()->height();
        EXPECT_EQ(shown, c.allShown);
        // A scroll bar appears only when the rows cannot all be shown.
        EXPECT_EQ(list->verticalScrollBar()->isVisible(), !c.allShown);
        for (int row = 0; row <= last; ++row) {
            // Every row has row 0's height, so the height is shared evenly.
            EXPECT_EQ(list->rowHeight(row), list->rowHeight(0)) << row;
            if (c.naturalRows)
                EXPECT_EQ(list->rowHeight(row), natural) << row;
            else
                EXPECT_LT(list->rowHeight(row), natural) << row;
            EXPECT_GE(list->rowHeight(row), smallest) << row;
        }
    }
}

TEST_F(StepPanelTest, APanelWithoutAStepRefusesToLoad)
{
    // A null step throws while the panel is being built.
    EXPECT_THROW(containerBuildStep(nullptr), NilObjectException);
}

TEST_F(StepPanelTest, ScreenshotOfEveryPage)
{
    auto step = std::make_shared<BuildStep>(item(files.write("shot.zazo_project", "Desktop")));
    step->Name = QStringLiteral("Build the library");
    step->TargetPlatforms = {Target::macOSUniversal, Target::LinuxIntel64};
    step->PrebuildSteps = {std::make_shared<BuildActionIDEScript>(QStringLiteral("Set version"), QStringLiteral("x"))};
    auto panel = open(step);
    const QStringList pages = {"General", "Targets", "Prebuild", "Postbuild"};
    for (int page = 0; page < pages.size(); ++page) {
        panel->listNav()->setSelectedRow(page);
        ASSERT_EQ(panel->viewPanel()->currentIndex(), page);
        const QImage image = panel->grab().toImage();
        // The panel is never resized in this test, so its grab has the designed size.
        EXPECT_EQ(image.size(), QSize(containerBuildStep::kWidth, containerBuildStep::kHeight));
        // Each page is saved to its own file, named after the page.
        ASSERT_TRUE(image.save(screenshotPath(QStringLiteral("containerBuildStep-%1.png").arg(pages[page]))));
    }
}

} // namespace
