// The project window without a build: opening, the questions of an opened project, saving and
// closing, the navigation list, the settings page, the metadata editor and the layout.

#include "ProjectWindowTestSupport.h"
#include "WindowSystemInput.h"

#include "app/MainMenuBar.h"
#include "app/windowRecent.h"
#include "controls/ColoredSegmentButton.h"
#include "controls/TitleBarButton.h"
#include "core/IDESocket.h"
#include "controls/VelvaneColors.h"
#include "editors/PanelListBox.h"
#include "editors/containerBuildStep.h"

#include <QAction>
#include <QClipboard>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <ostream>

// Readable failure messages for colours.
inline void PrintTo(const QColor& colour, std::ostream* os)
{
    *os << colour.name(QColor::HexArgb).toStdString();
}

namespace {

// Reads the window's metadata table into one line per row: column 0's tick becomes "x" or "-", and
// columns 1 to 3 give name, type and value, joined by "|". An unticked default Version row reads
// "-|Version|String|1.0". Every row must have an item in each of the four columns.
QStringList metadataRows(windowProject& window)
{
    QStringList rows;
    QTableWidget* list = window.metadataList();
    for (int row = 0; row < list->rowCount(); ++row) {
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(list->item(row, 0)->checkState() == Qt::Checked ? QStringLiteral("x") : QStringLiteral("-"),
                         list->item(row, 1)->text(), list->item(row, 2)->text(), list->item(row, 3)->text());
    }
    return rows;
}

// Builds the same "x|name|type|value" lines from the project's Metadata model rather than from the
// table. A test can then check that what the list shows and what the project holds agree, row for
// row. Lines come in the iteration order of Metadata.
QStringList projectRows(windowProject& window)
{
    QStringList rows;
    for (const auto& [name, row] : window.project().Metadata)
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(row.IsSet() ? QStringLiteral("x") : QStringLiteral("-"), name, row.TypeText(), row.ValueText());
    return rows;
}

// Gives the text of column 1 of each navigation row. Step rows carry four leading spaces, so a new
// step reads "    Untitled".
QStringList navRows(windowProject& window)
{
    QStringList rows;
    for (int row = 0; row < window.navList()->rowCount(); ++row)
        rows << window.navList()->item(row, 1)->text();
    return rows;
}

// Types text into the open inline editor of the metadata list and presses Return.
void finishEdit(windowProject& window, int row, int column, const QString& text)
{
    // Takes the last visible line edit found in the table's viewport as the open inline editor. It
    // first checks that the table's current cell is the one meant, so typed text cannot land in
    // another cell.
    QLineEdit* editor = nullptr;
    for (QLineEdit* candidate : window.metadataList()->viewport()->findChildren<QLineEdit*>()) {
        if (candidate->isVisible())
            editor = candidate;
    }
    // An ASSERT in this void helper leaves only the helper; the calling test goes on and fails on
    // its own later checks.
    ASSERT_NE(editor, nullptr) << "no inline editor is open";
    EXPECT_EQ(window.metadataList()->currentRow(), row);
    EXPECT_EQ(window.metadataList()->currentColumn(), column);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The predicate is never true, so this only runs the event loop for 10 ms. That lets the
    // committed edit reach the project before the caller checks it.
    waitUntil([] { return false; }, 10);
}

// The double-press handler takes no cell. The press before it is what tells the window which cell
// the double press acts on, so the two calls must come in this order.
void doublePress(windowProject& window, int row, int column)
{
    window.listMetadata_CellPressed(row, column);
    window.listMetadata_DoublePressed();
}

TEST_F(ProjectWindowTest, NewProjectShowsDefaultsAndAsksNothing)
{
    // An empty path becomes a null item in open, which gives an untitled new project.
    windowProject* window = open({});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Zazo Quillstack - New Project"));
    EXPECT_EQ(window->titleLabel()->text(), window->title());
    EXPECT_EQ(metadataRows(*window), QStringList({"-|Version|String|1.0", "-|Copyright|String|Copyright 2026 MyCorp",
                                                  "-|Description|String|My Awesome Library"}));
    EXPECT_EQ(navRows(*window), QStringList({"General", "Metadata", "Build Processes"}));
    EXPECT_EQ(window->selectedNavRow(), 0);
    EXPECT_EQ(window->viewPage(), 0);
    EXPECT_FALSE(window->showResultCheck()->isChecked());
    EXPECT_FALSE(window->buildButton()->isEnabled());
    EXPECT_EQ(window->socket(), nullptr);
    EXPECT_FALSE(window->isChanged());
    EXPECT_TRUE(prompter->prompts().isEmpty());
    // An untitled project has no file, so nothing reaches the recent list.
    EXPECT_TRUE(recents->GetRecents().isEmpty());
    // Segment 1 of the metadata buttons is the one that removes a row. It stays off while only
    // default rows exist.
    EXPECT_FALSE(window->metadataButtons()->SegmentAt(1)->Enabled());

    // File > Save is offered only once the window is changed; Save As always.
    MainMenuBar& bar = MainMenuBar::instance();
    // Both calls are made so that the application treats this window as active at once.
    // updateEnabling then reads its state without waiting for the window system.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    bar.updateEnabling();
    EXPECT_FALSE(bar.item(QStringLiteral("FileSave"))->isEnabled());
    EXPECT_TRUE(bar.item(QStringLiteral("FileSaveAs"))->isEnabled());
    // Ticking the box is the change that marks the window changed and so turns File > Save on.
    window->showResultCheck()->setChecked(true);
    bar.updateEnabling();
    EXPECT_TRUE(bar.item(QStringLiteral("FileSave"))->isEnabled());
    EXPECT_EQ(app->frontmostWindow(), window);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-general.png"))));
}

TEST_F(ProjectWindowTest, LayoutRecentresTheShowResultBoxAndTheMetadataButtons)
{
    windowProject* window = open({});
    // The area is the parent of the "viewPanel" widget. Positions below are measured from the
    // title bar's left edge, so they do not depend on window margins.
    QWidget* area = window->showResultCheck()->window()->findChild<QWidget*>(QStringLiteral("viewPanel"))->parentWidget();
    ASSERT_NE(area, nullptr);
    auto leftInWindow = [&](QWidget* control) { return control->mapTo(window, QPoint()).x(); };
    const int areaLeft = window->findChild<QWidget*>(QStringLiteral("rectTitlebar"))->mapTo(window, QPoint()).x();
    EXPECT_EQ(leftInWindow(window->showResultCheck()) - areaLeft, 455);
    EXPECT_EQ(leftInWindow(window->metadataButtons()) - areaLeft, 475);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("rectTitlebar"))->width(), windowProject::kWidth);

    // The window grows by 101 points across. The centred controls move right by 51 points, 455 to
    // 506 and 475 to 526: half of 101, rounded up.
    window->resize(window->width() + 101, window->height() + 40);
    // Layouts apply a resize through events, so the test waits for the panel's new width before
    // measuring.
    waitUntil([&] { return window->findChild<QWidget*>(QStringLiteral("viewPanel"))->width() == 701; }, 1000);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("viewPanel"))->width(), 701);
    EXPECT_EQ(leftInWindow(window->showResultCheck()) - areaLeft, 506);
    EXPECT_EQ(leftInWindow(window->metadataButtons()) - areaLeft, 526);
    // The title stays centred; the Build button keeps its distance to the right edge.
    const QLabel* label = window->titleLabel();
    EXPECT_EQ(label->x(), 102);
    EXPECT_EQ(label->parentWidget()->width() - label->geometry().right() - 1, 102);
    // 810 - 722 = 88 points from the Build button's left edge to the right edge of its parent. It
    // is the same distance before and after the resize.
    EXPECT_EQ(window->buildButton()->parentWidget()->width() - window->buildButton()->x(), 810 - 722);
}

// The title band keeps its height at every window size, and the title stays in it where the
// layout puts it: 102 points from either side, 7 from the band's top, 20 high, its text drawn.
TEST_F(ProjectWindowTest, TitleStaysInsideTheBandAtEveryHeight)
{
    windowProject* window = open({});
    QWidget* band = window->findChild<QWidget*>(QStringLiteral("rectTitlebar"));
    ASSERT_NE(band, nullptr);
    const QLabel* label = window->titleLabel();
    const QSize designed = window->size();
    const QColor light = VelvaneColors::toQColor(VelvaneColors::Light);
    // Some of these heights may be below the window's minimum. The window then stays at its
    // minimum height, which is why the expected height is the larger of the two.
    for (const int height : {400, 460, 520, 700}) {
        SCOPED_TRACE(height);
        window->resize(designed.width(), height);
        waitUntil([&] { return window->height() == std::max(height, window->minimumHeight()); }, 1000);
        ASSERT_EQ(window->height(), std::max(height, window->minimumHeight()));
        EXPECT_EQ(band->height(), 34);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->geometry(), QRect(102, 7, band->width() - 204, 20));
        EXPECT_TRUE(band->rect().contains(label->geometry()));
        EXPECT_LE(label->fontMetrics().height(), label->height());
        // The text is drawn: light pixels on the band's dark ground, all within the label.
        const QImage image = band->grab().toImage().scaled(band->size());
        int lightPixels = 0;
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // A pixel counts as text when it is bright (lightness over 200) and its red is
                // within 40 of the palette's Light colour.
                if (pixel.lightness() > 200 && std::abs(pixel.red() - light.red()) < 40) {
                    ++lightPixels;
                    // Light pixels inside the Build button are allowed, since its caption is drawn
                    // in the band too. Any other light pixel outside the label counts against the
                    // layout.
                    if (!label->geometry().contains(x, y) && !window->buildButton()->geometry().contains(x, y))
                        ++outside;
                }
            }
        }
        // More than 50 light pixels shows that the title's text was really drawn, not merely laid
        // out.
        EXPECT_GT(lightPixels, 50);
        EXPECT_EQ(outside, 0);
    }
}

// The window cannot be made smaller than its design size: the controls keep their designed places
// and widths there, and grow with a larger window.
TEST_F(ProjectWindowTest, SmallestSizeIsTheDesignSize)
{
    windowProject* window = open({});
    QWidget* area = window->findChild<QWidget*>(QStringLiteral("rectTitlebar"))->parentWidget();
    const QSize designed = window->size();
    EXPECT_EQ(area->size(), QSize(windowProject::kWidth, windowProject::kHeight));
    EXPECT_EQ(window->minimumSize(), designed);
    // 64 by 64 is far below the minimum size, so the window stays at its design size. The brief
    // wait lets any resize events arrive first.
    window->resize(64, 64);
    waitUntil([] { return false; }, 20);
    EXPECT_EQ(window->size(), designed);
    EXPECT_EQ(area->size(), QSize(windowProject::kWidth, windowProject::kHeight));
    const auto inArea = [&](QWidget* control) { return QRect(control->mapTo(area, QPoint()), control->size()); };
    EXPECT_EQ(inArea(window->resultField()), QRect(238, 149, 472, 22));
    EXPECT_EQ(inArea(window->browseButton()), QRect(722, 149, 68, 22));
    EXPECT_EQ(inArea(window->idePathField()), QRect(238, 215, 472, 22));
    EXPECT_EQ(inArea(window->browseIDEButton()), QRect(722, 215, 68, 22));
    EXPECT_EQ(inArea(window->navList()), QRect(0, 33, 210, 426));
    // The step column gets the list's 210 points less 30 and 24, that is 156 points.
    EXPECT_EQ(window->navList()->columnWidth(1), 210 - 30 - 24);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-smallest.png"))));

    window->resize(1200, 800);
    waitUntil([&] { return window->size() == QSize(1200, 800); }, 1000);
    ASSERT_EQ(window->size(), QSize(1200, 800));
    // Whatever the window adds beyond the design width goes to the area. Text fields grow by that
    // amount, and the "..." buttons shift right by the same amount.
    const int wider = area->width() - windowProject::kWidth;
    EXPECT_EQ(inArea(window->resultField()), QRect(238, 149, 472 + wider, 22));
    EXPECT_EQ(inArea(window->browseIDEButton()), QRect(722 + wider, 215, 68, 22));
    // Extra window height goes to the navigation list, on top of its designed 426 points.
    EXPECT_EQ(inArea(window->navList()).height(), 426 + area->height() - windowProject::kHeight);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-1200x800.png"))));
}

// Tab leaves the navigation list for the page's controls in reading order and keeps the page;
// the arrow keys move the selection, stepping over "Build Processes".
TEST_F(ProjectWindowTest, KeyboardMovesThroughTheGeneralPageAndTheNavigationList)
{
    windowProject* window = open({});
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTableWidget* nav = window->navList();
    nav->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), nav);
    // Each key goes to whichever widget has the focus at that moment, so a run of presses follows
    // the focus as it moves.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };

    QStringList reached;
    // Five Tabs visit the General page's five controls in reading order. The navigation selection
    // and the page must not change while the focus leaves the list.
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Tab);
        reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("<none>"));
        EXPECT_EQ(window->selectedNavRow(), 0);
        EXPECT_EQ(window->viewPage(), 0);
    }
    EXPECT_EQ(reached,
              QStringList({"textResult", "buttonBrowse", "textIDEPath", "buttonBrowseIDE", "checkShowResult"}));
    // Back again to the list.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), nav);

    // A "..." button reached by Tab answers the space bar.
    nav->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->browseButton());
    // A cancelled path is queued so that the file dialog opened by the space bar returns at once
    // and is recorded as one prompt.
    prompter->answerPath(std::nullopt);
    press(Qt::Key_Space);
    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("Select Zazo Library Destination"));
    prompter->clear();

    // Arrow keys: without steps Down stops on "Metadata"; with a step it reaches the step's row.
    nav->setFocus(Qt::OtherFocusReason);
    // One key press and the navigation row and page expected after it.
    struct Move {
        Qt::Key key;
        int row;
        int page;
    };
    const auto run = [&](const QList<Move>& moves) {
        for (const Move& move : moves) {
            press(move.key);
            EXPECT_EQ(window->selectedNavRow(), move.row) << move.key;
            EXPECT_EQ(window->viewPage(), move.page) << move.key;
            EXPECT_EQ(QApplication::focusWidget(), nav);
        }
    };
    // With no steps the rows are General, Metadata and Build Processes. Down from Metadata stays
    // on row 1 because row 2 is refused, and End also stops on Metadata.
    run({{Qt::Key_Down, 1, 1}, {Qt::Key_Down, 1, 1}, {Qt::Key_Up, 0, 0}, {Qt::Key_End, 1, 1}, {Qt::Key_Home, 0, 0}});
    // Pressing column 2 of "Build Processes" adds a step. The step takes row 3 and is selected.
    window->handleCellPressed(2, 2);
    ASSERT_EQ(window->selectedNavRow(), 3);
    nav->setFocus(Qt::OtherFocusReason);
    // With a step at row 3, Down from Metadata skips row 2 and lands on the step's page (page 2).
    // Up from the step comes back to Metadata.
    run({{Qt::Key_Up, 1, 1}, {Qt::Key_Down, 3, 2}, {Qt::Key_Up, 1, 1}, {Qt::Key_End, 3, 2}, {Qt::Key_Home, 0, 0}});
    // On the metadata page Tab reaches the metadata list.
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->metadataList())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "<none>");
}

// The navigation list, reached by Tab wrapping round, shows that it has the keyboard focus as the
// window's text fields do: the same focus frame runs along its edge. Without the focus the edge is
// the list's ground.
TEST_F(ProjectWindowTest, TheNavigationListShowsItsFocusAsTheFieldsDo)
{
    windowProject* window = open({});
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTableWidget* nav = window->navList();
    QLineEdit* field = window->resultField();
    // Focus changes arrive through events, so each check waits up to 5 s for the focus to land.
    const auto focusOn = [](QWidget* widget) {
        return waitUntil([widget] { return QApplication::focusWidget() == widget; }, 5000);
    };
    // Reads the colour at x = 0 and the given height of a fresh grab of the widget.
    const auto leftEdge = [](QWidget* widget, int y) { return widget->grab().toImage().pixelColor(0, y); };

    // The fields' own mark: the focus frame's colour at the middle of a focused field's left edge.
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focusOn(field));
    // The focus mark's colour is taken from the focused field itself, so the list is held to the
    // very colour the fields use.
    const QColor focusColour = leftEdge(field, field->height() / 2);
    window->showResultCheck()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focusOn(window->showResultCheck()));
    // Once the focus moves on, the field's edge must differ. That shows the colour is a focus mark
    // and not the field's plain border.
    ASSERT_NE(leftEdge(field, field->height() / 2), focusColour) << "the field shows its focus";

    // Tab from the last control of the page wraps round to the list.
    QTest::keyClick(window->showResultCheck(), Qt::Key_Tab);
    ASSERT_TRUE(focusOn(nav));
    const QImage focused = nav->grab().toImage();
    ASSERT_TRUE(focused.save(screenshotPath(QStringLiteral("windowProject-navFocus.png"))));
    const QColor ground = VelvaneColors::toQColor(VelvaneColors::DarkBlue);
    struct Point {
        const char* where;
        QPoint at;
    };
    // 40 pixels above the list's bottom lies below the last row, where the list shows its own
    // ground rather than a row.
    const int below = focused.height() - 40; // under the last row, on the list's own ground
    // Left, right and bottom edges are checked. The top edge is not.
    const Point edges[] = {
        {"left edge", {0, below}},
        {"right edge", {focused.width() - 1, below}},
        {"bottom edge", {focused.width() / 2, focused.height() - 1}},
    };
    for (const Point& p : edges) {
        SCOPED_TRACE(p.where);
        EXPECT_EQ(focused.pixelColor(p.at), focusColour);
    }
    // Inside the frame the ground shows as before.
    EXPECT_EQ(focused.pixelColor(focused.width() / 2, below), ground);

    // Tab on to the page: the mark goes with the focus.
    QTest::keyClick(nav, Qt::Key_Tab);
    ASSERT_TRUE(focusOn(field));
    const QImage unfocused = nav->grab().toImage();
    for (const Point& p : edges) {
        SCOPED_TRACE(p.where);
        EXPECT_EQ(unfocused.pixelColor(p.at), ground);
    }
}

// At the design size the step page shows every target row of a desktop project without
// scrolling; a taller window gives the list the extra height.
TEST_F(ProjectWindowTest, StepPageShowsEveryTargetRowAtTheDesignSize)
{
    windowProject* window = open({});
    // Adds a step, which shows the step panel for it.
    window->handleCellPressed(2, 2);
    auto* panel = qobject_cast<containerBuildStep*>(window->stepView());
    ASSERT_NE(panel, nullptr);
    // The step's "..." dialog is answered with a Desktop project, so the panel gets a project
    // whose targets it can list.
    prompter->answerPath(zazoProject(QStringLiteral("Desktop")));
    panel->buttonBrowse()->click();
    // Selecting row 1 of the panel's own list brings up the target list, which the next line
    // requires to be visible.
    panel->listNav()->setSelectedRow(1);
    waitUntil([] { return false; }, 20);
    PanelListBox* targets = panel->listTargets();
    ASSERT_TRUE(targets->isVisible());
    ASSERT_EQ(targets->rowCount(), 10);
    EXPECT_EQ(targets->cellText(9, 1), QStringLiteral("Intel"));
    const auto expectAllShown = [&] {
        // A scroll bar maximum of 0 means there is nothing to scroll. Each row is also checked to
        // lie fully inside the viewport.
        EXPECT_EQ(targets->verticalScrollBar()->maximum(), 0);
        for (int row = 0; row < targets->rowCount(); ++row) {
            EXPECT_GE(targets->rowViewportPosition(row), 0) << row;
            EXPECT_LE(targets->rowViewportPosition(row) + targets->rowHeight(row), targets->viewport()->height()) << row;
        }
    };
    expectAllShown();
    // The list reaches down to 20 points above the panel's bottom edge.
    const QRect list(targets->mapTo(panel, QPoint()), targets->size());
    // QRect::bottom() is inclusive, hence the -1 when counting the 20-point gap under the list.
    EXPECT_EQ(panel->height() - list.bottom() - 1, 20);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-targets.png"))));

    const int before = targets->height();
    window->resize(window->width(), window->height() + 100);
    waitUntil([&] { return targets->height() == before + 100; }, 1000);
    EXPECT_EQ(targets->height(), before + 100);
    expectAllShown();
}

TEST_F(ProjectWindowTest, OpeningQuestionsOfAnOpenedProject)
{
    const QString ide = simulator();
    const QString movedDestination = path(QStringLiteral("gone/Lib.zazo_library"));
    const QString newDestination = path(QStringLiteral("Lib.zazo_library"));
    // One opening: the paths written into the project and the queued answers. Then the prompts
    // expected, the fields shown, whether the window counts as changed, and whether an IDE socket
    // was requested.
    struct Case {
        const char* name;
        QString destination;
        QString ide;
        QList<ScriptedPrompter::Answer> answers;
        QStringList prompts;
        QString shownDestination;
        QString shownIDE;
        bool changed;
        bool socketRequested;
    };
    const QString destinationQuestion = QStringLiteral("Destination Not Found|Destination path appears to have been "
                                                       "moved or deleted. Do you wish to select a new destination path?");
    const QString ideQuestion = QStringLiteral("Zazo Not Found|It appears that you have not yet selected your Zazo "
                                               "installation path. Do you wish to set one now?");
    const QString ideGoneQuestion = QStringLiteral("Zazo Not Found|The Zazo IDE application '%1' named in this project "
                                                   "does not exist. Do you wish to choose another one now?")
                                        .arg(path("gone/Zazo"));
    const QString pickDestination = QStringLiteral("Select Zazo Library Destination|");
    const QString pickIDE = QStringLiteral("Select Zazo Installation|");
    // An int answer is a button index (0 Yes, 1 No) and a path answer feeds a file dialog. For
    // example, "destination folder gone, No" answers the single question with No. The old path
    // stays, yet the window counts as changed.
    const std::vector<Case> cases = {
        {"everything in place", newDestination, ide, {}, {}, newDestination, ide, false, true},
        {"destination folder gone, No", movedDestination, ide, {1}, {destinationQuestion}, movedDestination, ide, true, true},
        {"destination folder gone, Yes and a new file", movedDestination, ide,
         {0, std::optional<QString>(newDestination)}, {destinationQuestion, pickDestination}, newDestination, ide, true, true},
        {"no destination, no question", QString(), ide, {}, {}, QString(), ide, false, true},
        {"no IDE, No", newDestination, QString(), {1}, {ideQuestion}, newDestination, QString(), false, false},
        {"IDE gone, Yes and the stand-in: its socket is requested at once", newDestination, path("gone/Zazo"),
         {0, std::optional<QString>(ide)}, {ideGoneQuestion, pickIDE}, newDestination, ide, true, true},
        {"IDE gone, No: the path stays", newDestination, path("gone/Zazo"), {1}, {ideGoneQuestion}, newDestination,
         path("gone/Zazo"), false, false},
        {"no IDE, Yes then cancelled", newDestination, QString(), {0, std::optional<QString>()}, {ideQuestion, pickIDE},
         newDestination, QString(), false, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, case1 to case8. ++index keeps the file name and the
        // expected title in step.
        const QString file = writeProject(QStringLiteral("case%1.quillstack").arg(++index), c.destination, c.ide, Json::object());
        // The answers are queued before open because the questions are asked while the window
        // opens.
        for (const auto& answer : c.answers) {
            if (std::holds_alternative<int>(answer))
                prompter->answerButton(std::get<int>(answer));
            else
                prompter->answerPath(std::get<std::optional<QString>>(answer));
        }
        windowProject* window = open(file);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(takePrompts(), c.prompts);
        EXPECT_EQ(window->resultField()->text(), c.shownDestination);
        EXPECT_EQ(window->idePathField()->text(), c.shownIDE);
        EXPECT_EQ(window->isChanged(), c.changed);
        EXPECT_EQ(window->socket() != nullptr, c.socketRequested);
        if (window->socket()) {
            // A requested socket's IDE name is "Zazo" followed by four to six digits.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Zazo\\d{4,6}$")).match(window->socket()->IDEName).hasMatch());
        }
        EXPECT_EQ(window->title(), QStringLiteral("Zazo Quillstack - case%1.quillstack").arg(index));
        ASSERT_FALSE(recents->GetRecents().isEmpty());
        // Opening puts the file at the front of the recent list, whatever the questions were
        // answered.
        EXPECT_EQ(recents->GetRecents().first()->NativePath(), file);
        // Clearing the modified flag keeps close from asking the unsaved-changes question, for
        // which no answer is queued.
        window->setWindowModified(false);
        window->close();
    }
}

// The questions a window asks as it opens (a step's missing project, the destination, the IDE) are
// real modal boxes that stay above the window, which is on top but not yet active, and not above
// the window the user came from; none is attached to the window as its child.
TEST_F(ProjectWindowTest, TheOpeningQuestionsStayAboveTheWindowThatOpens)
{
    // This window is active first, so the project window opens while another window has the focus.
    QWidget cameFrom;
    cameFrom.resize(320, 200);
    cameFrom.show();
    ASSERT_TRUE(windowinput::activate(&cameFrom));
    // The step's project, the destination and the IDE are all missing. The opening therefore asks
    // all three questions, in the order checked below.
    const QString file = writeProject(QStringLiteral("Questions.quillstack"), path("gone/Lib.zazo_library"), QString(),
                                      Json::array({step(QStringLiteral("Core"), path("gone/Core.zazo_project"), {1})}));
    struct Shown {
        QString title;
        QWindow* tiedTo;
        QWidget* parent;
    };
    QList<Shown> shown;
    QPointer<QWidget> seen;
    // Every 10 ms the timer looks for an active modal dialog. It records the dialog's title,
    // transient parent and parent widget, then rejects it. "seen" keeps a dialog that is still
    // open from being recorded twice.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == seen)
            return;
        seen = dialog;
        shown.append({dialog->windowTitle(), dialog->windowHandle()->transientParent(), dialog->parentWidget()});
        dialog->reject(); // "No"
    });
    poll.start(10);
    windowProject* window = nullptr;
    {
        // Real Qt message boxes are used only while this block lasts. The dialogs are real windows
        // the poll can find and reject.
        const ServicesOverride real(std::make_shared<QtPrompter>());
        window = open(file);
    }
    poll.stop();
    ASSERT_NE(window, nullptr);
    QStringList titles;
    for (const Shown& box : shown) {
        SCOPED_TRACE(box.title.toStdString());
        titles << box.title;
        // The box's window is tied to the project window's native window as its transient parent.
        // It has no parent widget.
        EXPECT_EQ(box.tiedTo, window->windowHandle());
        EXPECT_EQ(box.parent, nullptr);
    }
    EXPECT_EQ(titles, QStringList({QStringLiteral("Project File Missing"), QStringLiteral("Destination Not Found"),
                                   QStringLiteral("Zazo Not Found")}));
    window->setWindowModified(false);
}

TEST_F(ProjectWindowTest, ProjectFileThatCannotBeReadIsNeverOverwritten)
{
    const QString file = path(QStringLiteral("broken.quillstack"));
    // The JSON ends in the middle of a step, so the file cannot be parsed.
    const QByteArray bytes = "{ \"destination\": \"/x.zazo_library\", \"steps\": [ {\"name\": ";
    writeTextFile(file, bytes);
    windowProject* window = open(file);
    ASSERT_NE(window, nullptr);
    const QList<ScriptedPrompter::Prompt> prompts = prompter->prompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].message.contains(file)) << prompts[0].message.toStdString();
    // Unreadable, the file is not adopted: the window shows an untitled new project with no file.
    // A later save therefore cannot write over the file.
    EXPECT_EQ(window->title(), QStringLiteral("Zazo Quillstack - New Project"));
    EXPECT_EQ(window->projectFile(), nullptr);

    // A save asks for a new file; cancelled, nothing is written anywhere.
    prompter->answerPath(std::nullopt);
    // Saving an untitled project asks for a file. The cancel queued above means nothing is
    // written, and the broken bytes stay as they were.
    window->_FileSave_Action();
    EXPECT_EQ(readTextFile(file), bytes);
    EXPECT_TRUE(window->isChanged());
}

// The opening's message boxes keep their texts for the user at the window, and carry a statement
// for a run that nobody watches: what is wrong, with the file or folder named, and no question.
TEST_F(ProjectWindowTest, OpeningDialogsStateWhatIsWrongForARunThatNobodyWatches)
{
    const QString ide = simulator();
    const QString here = path(QStringLiteral("Lib.zazo_library"));
    const QStringList yesNo{QStringLiteral("Yes"), QStringLiteral("No")};
    const QString destinationQuestion = QStringLiteral("Destination path appears to have been moved or deleted. Do you "
                                                       "wish to select a new destination path?");
    const QString ideQuestion = QStringLiteral("It appears that you have not yet selected your Zazo installation path. "
                                               "Do you wish to set one now?");
    Json rows = Json::array();
    // i runs from 0 to 10000 inclusive, 10001 rows, one more than the 10000 rows the message
    // allows.
    for (int i = 0; i <= 10000; ++i)
        rows.push_back(metadataRow(QStringLiteral("Row%1").arg(i), false, QStringLiteral("String"), QString()));
    struct Case {
        const char* name;
        QString destination;
        QString ide;
        Json metadata;
        QString title;
        QString message;
        QString explanation;
        QStringList buttons;
        QString statement; // "%" stands for the project file
    };
    const std::vector<Case> cases = {
        {"destination folder gone", path(QStringLiteral("gone/Lib.zazo_library")), ide, Json::array(),
         QStringLiteral("Destination Not Found"), destinationQuestion, QString(), yesNo,
         QStringLiteral("The destination folder '%1' of the project file '%' does not exist.").arg(path(QStringLiteral("gone")))},
        {"IDE application gone", here, path(QStringLiteral("gone/Zazo")), Json::array(), QStringLiteral("Zazo Not Found"),
         QStringLiteral("The Zazo IDE application '%1' named in this project does not exist. Do you wish to choose "
                        "another one now?")
             .arg(path(QStringLiteral("gone/Zazo"))),
         QString(), yesNo,
         QStringLiteral("The Zazo IDE application '%1' named in the project file '%' does not exist.")
             .arg(path(QStringLiteral("gone/Zazo")))},
        {"no IDE application", here, QString(), Json::array(), QStringLiteral("Zazo Not Found"), ideQuestion, QString(),
         yesNo, QStringLiteral("The project file '%' names no Zazo IDE application.")},
        {"more metadata rows than a project holds", here, ide, rows, QStringLiteral("Project Not Read"),
         QStringLiteral("The project file '%' could not be read."),
         QStringLiteral("The project file lists more than 10000 metadata rows. It was left as it is; the window shows a "
                        "new, untitled project."),
         {QStringLiteral("OK")},
         QStringLiteral("The project file '%' could not be read. The project file lists more than 10000 metadata rows.")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file =
            writeProject(QStringLiteral("said%1.quillstack").arg(++index), c.destination, c.ide, Json::array(), c.metadata);
        // With Yes and No that is index 1, No; with OK alone it is index 0.
        prompter->answerButton(c.buttons.size() - 1); // "No", or the one OK
        windowProject* window = open(file);
        ASSERT_NE(window, nullptr);
        const QList<ScriptedPrompter::Prompt> prompts = prompter->prompts();
        ASSERT_EQ(prompts.size(), 1);
        const ScriptedPrompter::Prompt& shown = prompts.first();
        EXPECT_EQ(shown.title, c.title);
        // "%" in the expected text becomes the case's own project file path.
        EXPECT_EQ(shown.message, QString(c.message).replace(QLatin1Char('%'), file));
        EXPECT_EQ(shown.explanation, c.explanation);
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(shown.statement, QString(c.statement).replace(QLatin1Char('%'), file));
        // The statement is meant for an unwatched run: no question mark and no mention of a
        // window.
        EXPECT_FALSE(shown.statement.contains(QLatin1Char('?')));
        EXPECT_FALSE(shown.statement.contains(QStringLiteral("window"), Qt::CaseInsensitive));
        // Only the last case, the unread project, is photographed.
        if (index == int(cases.size())) {
            EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-project-not-read.png"))));
        }
        prompter->clear();
        window->setWindowModified(false);
        window->close();
    }
}

TEST_F(ProjectWindowTest, SavingWritesTheWholeProjectByteForByte)
{
    windowProject* window = open({});
    const QString destination = path(QStringLiteral("out/My Lib.zazo_library"));
    // The destination's folder is created so the chosen path lies in an existing folder.
    QDir().mkpath(path(QStringLiteral("out")));
    prompter->answerPath(destination);
    window->buttonBrowse_Pressed();
    prompter->answerPath(simulator());
    window->buttonBrowseIDE_Pressed();
    EXPECT_NE(window->socket(), nullptr);
    window->showResultCheck()->setChecked(true);
    // Version applied with a new value; one custom Integer row.
    window->navList()->selectRow(1);
    window->metadataList()->item(0, 0)->setCheckState(Qt::Checked);
    doublePress(*window, 0, 3);
    finishEdit(*window, 0, 3, QStringLiteral("2.1"));
    // The type menu is answered like a button prompt; index 2 picks "Integer". The new row comes
    // at index 3 with its name editor open.
    prompter->answerButton(2); // "Integer" from the type menu
    window->buttonsMetadata_Pressed(0);
    finishEdit(*window, 3, 1, QStringLiteral("Build"));
    doublePress(*window, 3, 3);
    finishEdit(*window, 3, 3, QStringLiteral("42"));
    window->handleCellPressed(2, 2); // a new step "Untitled"

    // Save on an untitled project asks for the file; cancelling keeps it untitled and changed.
    prompter->answerPath(std::nullopt);
    // _FileSave_Action reports true for a cancelled dialog too. The project stays untitled and
    // changed.
    EXPECT_TRUE(window->_FileSave_Action());
    EXPECT_EQ(window->projectFile(), nullptr);
    EXPECT_TRUE(window->isChanged());

    const QString file = path(QStringLiteral("My Lib.quillstack"));
    prompter->answerPath(file);
    EXPECT_TRUE(window->_FileSave_Action());
    EXPECT_FALSE(window->isChanged());
    EXPECT_EQ(window->title(), QStringLiteral("Zazo Quillstack - My Lib.quillstack"));
    EXPECT_EQ(window->titleLabel()->text(), window->title());
    EXPECT_EQ(recents->GetRecents().first()->NativePath(), file);
    QByteArray expected = readTextFile(sourceDir() + QStringLiteral("/tests/windows/fixtures/saved.quillstack"));
    expected.replace("@DIR@", dir.path().toUtf8());
    expected.replace("@SIM@", simulator().toUtf8());
    EXPECT_EQ(readTextFile(file), expected);

    // Save As cancelled: the old file again, the window as unchanged as it was; Save As elsewhere
    // leaves the old file.
    prompter->answerPath(std::nullopt);
    window->_FileSaveAs_Action();
    EXPECT_EQ(window->projectFile()->NativePath(), file);
    EXPECT_FALSE(window->isChanged());
    const QString copy = path(QStringLiteral("Copy.quillstack"));
    prompter->answerPath(copy);
    window->_FileSaveAs_Action();
    EXPECT_EQ(window->title(), QStringLiteral("Zazo Quillstack - Copy.quillstack"));
    EXPECT_EQ(recents->GetRecents().first()->NativePath(), copy);
    EXPECT_EQ(readTextFile(copy), expected);

    // A file that cannot be written: the message names it, the title stays, the path is the new one.
    const QString unwritable = path(QStringLiteral("missing-folder/Lib.quillstack"));
    prompter->clear();
    prompter->answerPath(unwritable);
    window->_FileSaveAs_Action();
    EXPECT_EQ(takePrompts(), QStringList({QStringLiteral("Save Zazo Quillstack Project|"),
                                          QStringLiteral("|Failed to save file to path: '") + unwritable + "'."}));
    EXPECT_EQ(window->title(), QStringLiteral("Zazo Quillstack - Copy.quillstack"));
    // After the failed write the window holds the new path but keeps the old title, and stays
    // changed.
    EXPECT_EQ(window->projectFile()->NativePath(), unwritable);
    EXPECT_TRUE(window->isChanged());
}

// A Save As whose dialog was cancelled wrote nothing: the window keeps its file and its changed
// flag as it was, and with the flag what hangs on it (File > Save, the question on closing).
TEST_F(ProjectWindowTest, CancelledSaveAsLeavesTheChangedFlagAsItWas)
{
    struct Case {
        const char* name;
        bool changed;
    };
    for (const Case& c : {Case{"saved window", false}, Case{"changed window", true}}) {
        SCOPED_TRACE(c.name);
        // A separate file for each case keeps the first case's save from touching the second
        // case's file.
        const QString file = writeProject(c.changed ? QStringLiteral("Changed.quillstack") : QStringLiteral("Saved.quillstack"),
                                          QString(), QString(), Json::array());
        // The project names no IDE, so opening asks "Zazo Not Found"; No lets the window open
        // without an IDE.
        prompter->answerButton(1); // "Zazo Not Found": No
        QPointer<windowProject> window = open(file);
        ASSERT_TRUE(window);
        // Discards that opening question so only the Save As prompts are compared.
        takePrompts();
        if (c.changed)
            window->showResultCheck()->setChecked(true);
        ASSERT_EQ(window->isChanged(), c.changed);
        const QByteArray before = readTextFile(file);

        // A cancelled path answers the Save As dialog.
        prompter->answerPath(std::nullopt);
        EXPECT_TRUE(window->_FileSaveAs_Action());
        EXPECT_EQ(takePrompts(), QStringList{QStringLiteral("Save Zazo Quillstack Project|")});
        EXPECT_EQ(window->isChanged(), c.changed);
        EXPECT_EQ(window->isWindowModified(), c.changed);
        EXPECT_EQ(window->projectFile()->NativePath(), file);
        EXPECT_EQ(window->title(), QStringLiteral("Zazo Quillstack - ") + QFileInfo(file).fileName());
        EXPECT_EQ(readTextFile(file), before);
        MainMenuBar& bar = MainMenuBar::instance();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        bar.updateEnabling();
        EXPECT_EQ(bar.item(QStringLiteral("FileSave"))->isEnabled(), c.changed);
        if (!c.changed) {
            EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-save-as-cancelled.png"))));
        }

        // Closing asks about unsaved changes only when there are some ("No" closes without saving).
        if (c.changed)
            prompter->answerButton(1);
        window->close();
        // The window deletes itself once closed, so the QPointer turns null; the wait gives the
        // deletion its events.
        waitUntil([&] { return window.isNull(); }, 1000);
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(takePrompts(), c.changed ? QStringList{QStringLiteral("Save Changes|You have unsaved changes.")}
                                           : QStringList());
        EXPECT_EQ(readTextFile(file), before);
    }
}

TEST_F(ProjectWindowTest, ClosingAsksAboutUnsavedChanges)
{
    struct Case {
        const char* name;
        QList<ScriptedPrompter::Answer> answers;
        bool closed;
    };
    // Save Changes buttons are 0 Yes, 1 No, 2 Cancel. Yes then needs a file, which the path answer
    // gives or cancels.
    const std::vector<Case> cases = {
        {"Cancel keeps the window", {2}, false},
        {"No closes without saving", {1}, true},
        {"Yes and a cancelled save dialog keeps the window", {0, std::optional<QString>()}, false},
        {"Yes and a file closes after saving", {0, std::optional<QString>(QStringLiteral("saved"))}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<windowProject> window = open({});
        // A ticked box makes the window changed, so closing asks.
        window->showResultCheck()->setChecked(true);
        QString saved;
        for (const auto& answer : c.answers) {
            if (std::holds_alternative<int>(answer)) {
                prompter->answerButton(std::get<int>(answer));
            } else {
                const auto name = std::get<std::optional<QString>>(answer);
                // A name becomes a full path in the test folder with ".quillstack" added, so the
                // test can look for the saved file.
                saved = name ? path(*name + QStringLiteral(".quillstack")) : QString();
                prompter->answerPath(name ? std::optional<QString>(saved) : std::nullopt);
            }
        }
        window->close();
        waitUntil([&] { return window.isNull(); }, 200);
        EXPECT_EQ(window.isNull(), c.closed);
        // value(0) gives an empty string when no prompt was shown, so the check fails rather than
        // reading past the list.
        EXPECT_EQ(takePrompts().value(0),
                  QStringLiteral("Save Changes|You have unsaved changes."));
        if (!saved.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(saved));
        }
        // A window kept open by Cancel is closed quietly so the next case starts alone.
        if (window) {
            window->setWindowModified(false);
            window->close();
        }
    }
}

TEST_F(ProjectWindowTest, NavigationAddsSelectsAndRemovesSteps)
{
    windowProject* window = open({});
    // Column 1 of "Build Processes" cannot be selected. The call reports true, and the selection
    // stays on General.
    EXPECT_TRUE(window->handleCellPressed(2, 1));
    EXPECT_EQ(window->selectedNavRow(), 0);
    // Each press of column 2 on row 2 adds an "Untitled" step. The newest is selected, so two
    // presses end on row 4.
    window->handleCellPressed(2, 2);
    window->handleCellPressed(2, 2);
    EXPECT_EQ(navRows(*window), QStringList({"General", "Metadata", "Build Processes", "    Untitled", "    Untitled"}));
    ASSERT_EQ(window->project().Steps.size(), 2);
    EXPECT_EQ(window->selectedNavRow(), 4);
    EXPECT_EQ(window->viewPage(), 2);
    // The view holds the project's own step object, not a copy, so edits in the panel change the
    // project directly.
    EXPECT_EQ(window->stepViewStep(), window->project().Steps[1]);
    EXPECT_TRUE(window->isChanged());
    // The step editor edits the very step; a rename reaches the step's row.
    auto* panel = qobject_cast<containerBuildStep*>(window->stepView());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Value(), window->project().Steps[1]);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), window->findChild<QWidget*>(QStringLiteral("viewPanel"))->width());
    // Clearing the flag first shows that the rename alone marks the window changed.
    window->setWindowModified(false);
    panel->textName()->setText(QStringLiteral("Core"));
    EXPECT_EQ(window->navList()->item(4, 1)->text(), QStringLiteral("    Core"));
    EXPECT_EQ(window->project().Steps[1]->Name, QStringLiteral("Core"));
    EXPECT_TRUE(window->isChanged());
    // Choosing the shown step's row again makes no new panel.
    window->handleCellPressed(4, 1);
    EXPECT_EQ(window->stepView(), panel);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-step.png"))));

    // Keyboard moves onto "Build Processes" are refused; "Metadata" shows its page.
    window->navList()->selectRow(2);
    EXPECT_EQ(window->selectedNavRow(), 4);
    window->navList()->selectRow(1);
    EXPECT_EQ(window->viewPage(), 1);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-metadata.png"))));
    window->navList()->selectRow(4);

    // Removing: "No" changes nothing; "Yes" on an unselected step keeps the selection.
    window->setWindowModified(false);
    // Column 2 of a step row asks to remove it; answer 1 is No.
    prompter->answerButton(1);
    EXPECT_TRUE(window->handleCellPressed(3, 2));
    EXPECT_EQ(window->project().Steps.size(), 2);
    EXPECT_FALSE(window->isChanged());
    // The step at row 4 is remembered so its survival can be checked after row 3 is removed.
    const BuildStepPtr kept = window->project().Steps[1];
    prompter->answerButton(0);
    window->handleCellPressed(3, 2);
    EXPECT_EQ(takePrompts().last(), QStringLiteral("Remove Build Step|Are you sure you wish to remove this build step?"));
    ASSERT_EQ(window->project().Steps.size(), 1);
    EXPECT_EQ(window->project().Steps[0], kept);
    // The selection moves from row 4 to row 3 with its step, and the step page stays.
    EXPECT_EQ(window->selectedNavRow(), 3);
    EXPECT_EQ(window->viewPage(), 2);
    // Removing the selected step whose panel is shown goes back to "General".
    prompter->answerButton(0);
    // Removing the last, selected step drops its panel and goes back to General.
    window->handleCellPressed(3, 2);
    EXPECT_TRUE(window->project().Steps.isEmpty());
    EXPECT_EQ(window->selectedNavRow(), 0);
    EXPECT_EQ(window->viewPage(), 0);
    EXPECT_EQ(window->stepViewStep(), nullptr);
    EXPECT_EQ(navRows(*window).size(), 3);
    EXPECT_EQ(window->stepView(), nullptr);
    EXPECT_TRUE(window->isChanged());
}

TEST_F(ProjectWindowTest, SettingsPageChoosesDestinationIDEAndShowResult)
{
    windowProject* window = open({});
    // No destination: cancelling changes nothing.
    prompter->answerPath(std::nullopt);
    // A cancelled dialog with no destination set leaves the window unchanged.
    window->buttonBrowse_Pressed();
    EXPECT_FALSE(window->isChanged());
    const QString destination = path(QStringLiteral("Lib.zazo_library"));
    prompter->answerPath(destination);
    window->buttonBrowse_Pressed();
    EXPECT_EQ(window->resultField()->text(), destination);
    EXPECT_TRUE(window->isChanged());
    // With a destination, even a cancelled dialog marks the window changed.
    window->setWindowModified(false);
    prompter->answerPath(std::nullopt);
    window->buttonBrowse_Pressed();
    EXPECT_TRUE(window->isChanged());

    // A first IDE requests a socket; the same one again (other letter case) requests none.
    window->setWindowModified(false);
    prompter->answerPath(simulator());
    window->buttonBrowseIDE_Pressed();
    IDESocket* first = window->socket();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(window->isChanged());
    window->setWindowModified(false);
    // The same path in capitals counts as the same IDE: no new socket and no change.
    prompter->answerPath(simulator().toUpper());
    window->buttonBrowseIDE_Pressed();
    EXPECT_EQ(window->socket(), first);
    EXPECT_FALSE(window->isChanged());
    prompter->answerPath(std::nullopt);
    window->buttonBrowseIDE_Pressed();
    EXPECT_EQ(window->socket(), first);
    EXPECT_FALSE(window->isChanged());

    // The box writes straight into the project's ShowResult.
    window->showResultCheck()->setChecked(true);
    EXPECT_TRUE(window->project().ShowResult);
    EXPECT_TRUE(window->isChanged());
}

TEST_F(ProjectWindowTest, MetadataRowsAreAddedEditedToggledRenamedAndRemoved)
{
    // The file gives Version as Integer "3". As a default row it is shown as String with the value
    // 3, and Beta comes after the three default rows.
    const QString file = writeProject(QStringLiteral("meta.quillstack"), QString(), QString(), Json::object(),
                                      Json::array({metadataRow("Version", false, "Integer", "3"),
                                                   metadataRow("Beta", true, "Boolean", "True")}));
    prompter->answerButton(1); // no IDE: "No"
    windowProject* window = open(file);
    prompter->clear();
    window->navList()->selectRow(1);
    EXPECT_EQ(metadataRows(*window), QStringList({"-|Version|String|3", "-|Copyright|String|Copyright 2026 MyCorp",
                                                  "-|Description|String|My Awesome Library", "x|Beta|Boolean|True"}));

    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList project; // the project's rows afterwards
    };
    // The rows of the defaults, joined by commas so the rows helper can split a whole expected
    // list from one string.
    const QString defaults = QStringLiteral("-|Copyright|String|Copyright 2026 MyCorp,-|Description|String|My Awesome Library");
    auto rows = [&](const QString& text) { return text.split(QLatin1Char(',')); };
    const std::vector<Step> steps = {
        {"tick Version with a click on its box",
         [&] {
             QTableWidget* list = window->metadataList();
             // A mouse click at the centre of the check cell, as a user ticks it.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 0)).center());
             EXPECT_EQ(list->item(0, 0)->checkState(), Qt::Checked);
         },
         rows("x|Version|String|3," + defaults + ",x|Beta|Boolean|True")},
        {"toggle Beta",
         [&] { doublePress(*window, 3, 3); },
         rows("x|Version|String|3," + defaults + ",x|Beta|Boolean|False")},
        {"add an Integer row named Edition with 42",
         [&] {
             // The type menu answered with 2, "Integer". The new row comes at index 4.
             prompter->answerButton(2);
             window->buttonsMetadata_Pressed(0);
             finishEdit(*window, 4, 1, QStringLiteral("Edition"));
             doublePress(*window, 4, 3);
             finishEdit(*window, 4, 3, QStringLiteral("42"));
         },
         rows("x|Version|String|3," + defaults + ",x|Beta|Boolean|False,-|Edition|Integer|42")},
        {"rename Edition to Release",
         [&] {
             doublePress(*window, 4, 1);
             finishEdit(*window, 4, 1, QStringLiteral("Release"));
         },
         rows("x|Version|String|3," + defaults + ",x|Beta|Boolean|False,-|Release|Integer|42")},
        {"retype Release to Boolean keeps its value",
         [&] {
             // A double press on the type cell opens the type menu; 3 picks Boolean, and the value
             // 42 is kept as it was.
             prompter->answerButton(3);
             doublePress(*window, 4, 2);
         },
         rows("x|Version|String|3," + defaults + ",x|Beta|Boolean|False,-|Release|Boolean|42")},
        {"remove Beta",
         [&] {
             window->metadataList()->selectRow(3);
             // Beta is a custom row, so the remove segment is on once it is selected.
             EXPECT_TRUE(window->metadataButtons()->SegmentAt(1)->Enabled());
             window->buttonsMetadata_Pressed(1);
         },
         rows("x|Version|String|3," + defaults + ",-|Release|Boolean|42")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step starts unmodified, so each must mark the window changed by itself.
        window->setWindowModified(false);
        step.act();
        EXPECT_EQ(projectRows(*window), step.project);
        EXPECT_TRUE(window->isChanged());
    }
    // Default rows keep their name and type; "-" is off for them.
    prompter->clear();
    // Double presses on a default row's name and type open no editor and no menu, so no prompt is
    // recorded.
    doublePress(*window, 0, 1);
    doublePress(*window, 0, 2);
    EXPECT_TRUE(prompter->prompts().isEmpty());
    window->metadataList()->selectRow(1);
    EXPECT_FALSE(window->metadataButtons()->SegmentAt(1)->Enabled());
    // A dismissed type menu adds nothing.
    prompter->answerButton(-1);
    window->buttonsMetadata_Pressed(0);
    EXPECT_EQ(window->metadataList()->rowCount(), 4);

    // What was saved is what the list shows.
    prompter->answerPath(file);
    window->_FileSave_Action();
    // The saved file is read back into a LibraryProject. Its rows, in the same line form, must
    // equal the window's.
    LibraryProject reread(item(file));
    QStringList saved;
    for (const auto& [name, row] : reread.Metadata)
        saved << QStringLiteral("%1|%2|%3|%4")
                     .arg(row.IsSet() ? QStringLiteral("x") : QStringLiteral("-"), name, row.TypeText(), row.ValueText());
    EXPECT_EQ(saved, projectRows(*window));
}

TEST_F(ProjectWindowTest, ForwardedLoadAndCommandLineFileOpenOneWindowEach)
{
    const QString file = writeProject(QStringLiteral("one.quillstack"), QString(), QString(), Json::object());
    // No to the IDE question; the file names no IDE.
    prompter->answerButton(1);
    windowProject* first = open(file);
    ASSERT_NE(first, nullptr);
    // Opening a file that is already open returns its window rather than a second one.
    EXPECT_EQ(open(file), first);
    EXPECT_EQ(app->projectWindows().size(), 1);

    // A forwarded "load" of the same file finds the same window; another file gets its own.
    const QString other = writeProject(QStringLiteral("two.quillstack"), QString(), QString(), Json::object());
    // Queued for the IDE question that the second file's opening asks.
    prompter->answerButton(1);
    QLocalSocket socket;
    socket.connectToServer(app->socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // Two requests in one write, each "key=value" ended by a NUL byte. The first names the open
    // file and the second a new one.
    socket.write("load=" + file.toUtf8() + '\0' + "load=" + other.toUtf8() + '\0');
    socket.flush();
    ASSERT_TRUE(waitUntil([&] { return app->projectWindows().size() == 2; }));
    socket.disconnectFromServer();
    EXPECT_EQ(app->projectWindows().first(), first);
    EXPECT_EQ(app->projectWindows().last()->projectFile()->NativePath(), other);

    // A file handed over by the system.
    app->Event_DocumentOpened(other);
    EXPECT_EQ(app->projectWindows().size(), 2);
}

} // namespace

// Also a name whose socket file is there already: another program's IDE listens there (programs and
// tests running side by side share the folder), or one that ended left it.
TEST(ProjectWindowInstanceNames, ANameTheFactoryKeepsIsDrawnAgain)
{
    QTemporaryDir sockets;
    SocketFactory::Options options;
    options.launcher = std::make_shared<FakeLauncher>();
    options.socketOptions.socketFolders = {sockets.path()};
    SocketFactory factory(options);
    // Requesting a socket named Zazo4711 makes the factory keep that name.
    factory.RequestSocket(FolderItem(sockets.filePath("ide"), FolderItem::PathMode::Native), "Zazo4711");
    EXPECT_EQ(factory.socketPathFor("Zazo4800"), sockets.filePath("Zazo4800"));
    // An empty file at Zazo4800's socket path makes that name look taken on disk, though the
    // factory does not keep it.
    writeTextFile(factory.socketPathFor("Zazo4800"), QByteArray());

    struct Case {
        const char* name;
        const SocketFactory* factory;
        QStringList draws;
        QString chosen;
        int drawn;
    };
    const std::vector<Case> cases{
        {"free at once", &factory, {"Zazo5000", "Zazo6000"}, "Zazo5000", 1},
        {"taken once", &factory, {"Zazo4711", "Zazo5000"}, "Zazo5000", 2},
        {"taken twice", &factory, {"Zazo4711", "Zazo4711", "Zazo6000"}, "Zazo6000", 3},
        {"socket file there", &factory, {"Zazo4800", "Zazo5000"}, "Zazo5000", 2},
        {"kept, then socket file there", &factory, {"Zazo4711", "Zazo4800", "Zazo6000"}, "Zazo6000", 3},
        {"no factory", nullptr, {"Zazo4711"}, "Zazo4711", 1},
    };
    for (const Case& c : cases) {
        int drawn = 0;
        // The draw function returns the case's names in turn and counts the calls. In "kept, then
        // socket file there", Zazo4711 is kept and Zazo4800 has a file, so the third draw,
        // Zazo6000, is chosen. Without a factory the first draw is taken even when it is a kept
        // name.
        const QString name = windowProject::newInstanceName(c.factory, [&] { return c.draws.value(drawn++); });
        EXPECT_EQ(name, c.chosen) << c.name;
        EXPECT_EQ(drawn, c.drawn) << c.name;
    }
    // The program's own draw gives a name of the factory's form.
    EXPECT_TRUE(windowProject::newInstanceName(&factory).startsWith("Zazo"));
}

namespace {

TEST_F(ProjectWindowTest, TheIDEIsChosenAmongFoldersAndExecutablesUnderItsLinuxName)
{
    // The "..." button of the settings page, and the "Zazo Not Found" question of an opened project.
    windowProject* window = open({});
    // The settings page's "..." button, cancelled.
    prompter->answerPath(std::nullopt);
    window->buttonBrowseIDE_Pressed();
    const QString file = writeProject(QStringLiteral("noide.quillstack"), QString(), QString(), Json::object());
    // Yes to the question, then the file dialog cancelled; that is the second file dialog.
    prompter->answerButton(0); // "Zazo Not Found": Yes
    prompter->answerPath(std::nullopt);
    windowProject* opened = open(file);
    ASSERT_NE(opened, nullptr);

    QList<ScriptedPrompter::Prompt> dialogs;
    for (const ScriptedPrompter::Prompt& prompt : prompter->prompts()) {
        // Message prompts are left out, so only the file dialogs remain.
        if (prompt.kind != ScriptedPrompter::Kind::Message)
            dialogs << prompt;
    }
    ASSERT_EQ(dialogs.size(), 2);
    for (const ScriptedPrompter::Prompt& dialog : dialogs) {
        EXPECT_EQ(dialog.kind, ScriptedPrompter::Kind::OpenFile);
        EXPECT_EQ(dialog.title, QStringLiteral("Select Zazo Installation"));
        EXPECT_EQ(dialog.filter, QStringLiteral("Application (*);;Executable (*.exe)"));
        EXPECT_EQ(dialog.suggestedName, QStringLiteral("Zazo"));
        EXPECT_TRUE(dialog.executablesOnly);
    }
    EXPECT_TRUE(opened->grab().save(screenshotPath(QStringLiteral("windowProject-ide-question.png"))));
}

TEST_F(ProjectWindowTest, NamesTypedWithoutTheirExtensionAreSavedWithIt)
{
    windowProject* window = open({});
    window->showResultCheck()->setChecked(true);

    // Save: the project file gets ".quillstack", so File > Open and the command line find it.
    prompter->answerPath(path(QStringLiteral("MyLib")));
    window->_FileSave_Action();
    const QString saved = path(QStringLiteral("MyLib.quillstack"));
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("MyLib"))));
    EXPECT_EQ(window->projectFile()->NativePath(), saved);
    EXPECT_EQ(window->title(), QStringLiteral("Zazo Quillstack - MyLib.quillstack"));
    // The completed name matches the filter of readable Quillstack files.
    EXPECT_TRUE(FileTypeRegistry::matchesFilter(filesReadable::ZazoQuillstack()->toString(), saved));
    EXPECT_FALSE(window->isChanged());

    // Save As "MyLib" again: the completed name exists, so the user is asked; "No" shows the dialog
    // again on that name, and the name chosen then is completed too.
    const QByteArray before = readTextFile(saved);
    // Unticking changes the project, so a later save writes different bytes.
    window->showResultCheck()->setChecked(false);
    prompter->clear();
    // Queued in order: the dialog gets "MyLib", the replace question gets No, and the repeated
    // dialog gets "Other".
    prompter->answerPath(path(QStringLiteral("MyLib")));
    prompter->answerButton(QStringLiteral("No"));
    prompter->answerPath(path(QStringLiteral("Other")));
    window->_FileSaveAs_Action();
    EXPECT_EQ(takePrompts(), QStringList({QStringLiteral("Save Zazo Quillstack Project|"),
                                          QStringLiteral("Replace File|A file named \"MyLib.quillstack\" already exists. "
                                                         "Do you want to replace it?"),
                                          QStringLiteral("Save Zazo Quillstack Project|")}));
    EXPECT_EQ(readTextFile(saved), before);
    EXPECT_EQ(window->projectFile()->NativePath(), path(QStringLiteral("Other.quillstack")));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Other.quillstack"))));

    // "Yes" replaces it.
    prompter->answerPath(path(QStringLiteral("MyLib")));
    prompter->answerButton(QStringLiteral("Yes"));
    window->_FileSaveAs_Action();
    EXPECT_EQ(window->projectFile()->NativePath(), saved);
    // Replacing writes the unticked project, so the file's bytes change.
    EXPECT_NE(readTextFile(saved), before);
    EXPECT_FALSE(window->project().ShowResult);
    EXPECT_FALSE(LibraryProject(item(saved)).ShowResult);

    // The destination gets ".zazo_library".
    QDir().mkpath(path(QStringLiteral("out")));
    prompter->clear();
    // "out/Widgets" becomes "out/Widgets.zazo_library" for the destination.
    prompter->answerPath(path(QStringLiteral("out/Widgets")));
    window->buttonBrowse_Pressed();
    EXPECT_EQ(window->resultField()->text(), path(QStringLiteral("out/Widgets.zazo_library")));
    EXPECT_EQ(window->project().DestinationPath->NativePath(), path(QStringLiteral("out/Widgets.zazo_library")));
    // The completed destination does not exist, so the one file dialog is the only prompt; no
    // replace question.
    EXPECT_EQ(prompter->prompts().size(), 1);
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-saved-with-extension.png"))));
}

TEST_F(ProjectWindowTest, MetadataNamesIgnoreLetterCase)
{
    // A file that spells the default rows in other letter cases shows them as the default rows.
    const QString file = writeProject(QStringLiteral("cases.quillstack"), QString(), QString(), Json::object(),
                                      Json::array({metadataRow("version", true, "String", "2.0"),
                                                   metadataRow("COPYRIGHT", false, "String", "(c) {YEAR}"),
                                                   metadataRow("Edition", true, "Integer", "7"),
                                                   metadataRow("edition", true, "Integer", "8"),
                                                   metadataRow("Series", false, "String", "A")}));
    prompter->answerButton(1); // no IDE: "No"
    windowProject* window = open(file);
    prompter->clear();
    window->navList()->selectRow(1);
    EXPECT_EQ(metadataRows(*window), QStringList({"x|Version|String|2.0", "-|Copyright|String|(c) {YEAR}",
                                                  "-|Description|String|My Awesome Library", "x|Edition|Integer|8",
                                                  "-|Series|String|A"}));
    // List and model agree after the merge.
    EXPECT_EQ(projectRows(*window), metadataRows(*window));
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-metadata-letter-case.png"))));

    // Editing the row writes the one entry; renaming a custom row only in case keeps one entry,
    // in its place.
    doublePress(*window, 0, 3);
    finishEdit(*window, 0, 3, QStringLiteral("2.1"));
    doublePress(*window, 3, 1);
    // A case-only rename keeps one entry at its place, row 3, now spelled EDITION.
    finishEdit(*window, 3, 1, QStringLiteral("EDITION"));
    EXPECT_EQ(projectRows(*window), QStringList({"x|Version|String|2.1", "-|Copyright|String|(c) {YEAR}",
                                                 "-|Description|String|My Awesome Library", "x|EDITION|Integer|8",
                                                 "-|Series|String|A"}));
    prompter->answerPath(file);
    window->_FileSave_Action();
    // The saved file holds five rows, in the order the list shows.
    const Json saved = parseJson(readTextFile(file));
    ASSERT_EQ(saved["metadata"].size(), 5u);
    EXPECT_EQ(saved["metadata"][0]["name"], "Version");
    EXPECT_EQ(saved["metadata"][0]["value"], "2.1");
    EXPECT_EQ(saved["metadata"][3]["name"], "EDITION");
}

TEST_F(ProjectWindowTest, AMetadataNameThatAnotherRowHasIsRefused)
{
    const QString file = writeProject(QStringLiteral("names.quillstack"), QString(), QString(), Json::object(),
                                      Json::array({metadataRow("Version", true, "String", "2.5"),
                                                   metadataRow("Edition", true, "Integer", "7")}));
    prompter->answerButton(1); // no IDE: "No"
    windowProject* window = open(file);
    prompter->clear();
    window->navList()->selectRow(1);
    const QStringList before = {"x|Version|String|2.5", "-|Copyright|String|Copyright 2026 MyCorp",
                                "-|Description|String|My Awesome Library", "x|Edition|Integer|7"};
    ASSERT_EQ(metadataRows(*window), before);

    const QString taken = QStringLiteral("There is already a metadata row named \"%1\".");
    const QString missing = QStringLiteral("A metadata row needs a name.");
    struct Case {
        const char* what;
        // Whether the name is typed into a new row or into the existing row Edition.
        bool newRow;       // a row added with "+", else the custom row Edition renamed
        const char* name;  // typed into the name cell
        QString message;   // the start of the message that refuses it
    };
    const std::vector<Case> cases = {
        {"new row, a default row's name in its own case", true, "Version", taken.arg("Version")},
        {"new row, a default row's name in other case", true, "version", taken.arg("Version")},
        {"new row, a custom row's name in other case", true, "EDITION", taken.arg("Edition")},
        {"rename, a default row's name in other case", false, "COPYRIGHT", taken.arg("Copyright")},
        {"rename, a default row's name in its own case", false, "Description", taken.arg("Description")},
        {"rename to nothing", false, "", missing},
        {"rename to blanks", false, "   ", missing},
        {"new row, a default row's name with a space after it", true, "Version ", taken.arg("Version")},
        {"new row, a custom row's name in other case between spaces", true, "  edition ", taken.arg("Edition")},
        {"new row, a default row's name after a tab", true, "\tDescription", taken.arg("Description")},
        {"new row, only spaces", true, "   ", missing},
        {"rename, a default row's name with a space after it", false, "Copyright ", taken.arg("Copyright")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter->clear();
        // Row 3 is the custom row Edition; a new row would come at row 4.
        int row = 3;
        QString former = QStringLiteral("Edition");
        if (c.newRow) {
            // A new row first asks for its type, then the refusal needs its OK, so two answers are
            // queued.
            prompter->answerButton(0); // the type menu: "String"
            prompter->answerButton(0); // the refusal: OK
            window->buttonsMetadata_Pressed(0);
            row = 4;
            former.clear();
        } else {
            prompter->answerButton(0); // the refusal: OK
            doublePress(*window, row, 1);
        }
        window->setWindowModified(false);
        finishEdit(*window, row, 1, QString::fromUtf8(c.name));

        const QList<ScriptedPrompter::Prompt> prompts = prompter->prompts();
        // A new row gives the type menu and the refusal; a rename gives the refusal alone.
        ASSERT_EQ(prompts.size(), c.newRow ? 2 : 1);
        EXPECT_EQ(prompts.last().kind, ScriptedPrompter::Kind::Message);
        EXPECT_TRUE(prompts.last().message.startsWith(c.message)) << prompts.last().message.toStdString();
        // The refused cell goes back to its former name, which is empty for a new row.
        EXPECT_EQ(window->metadataList()->item(row, 1)->text(), former);
        EXPECT_FALSE(window->isChanged());
        EXPECT_EQ(projectRows(*window), before);
        // The refused new row is removed, so every case starts from the same four rows.
        if (c.newRow) {
            window->metadataList()->selectRow(row);
            window->buttonsMetadata_Pressed(1);
        }
        EXPECT_EQ(metadataRows(*window), before);
    }
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-metadata-name-refused.png"))));

    // A name no other row has is taken, also by a row that was refused one before.
    prompter->clear();
    prompter->answerButton(0); // "String"
    prompter->answerButton(0); // OK
    window->buttonsMetadata_Pressed(0);
    // "version" is refused first, and then "Release" is taken by the same row. The two prompts are
    // the type menu and that refusal.
    finishEdit(*window, 4, 1, QStringLiteral("version"));
    doublePress(*window, 4, 1);
    finishEdit(*window, 4, 1, QStringLiteral("Release"));
    EXPECT_EQ(prompter->prompts().size(), 2);
    EXPECT_EQ(window->metadataList()->item(4, 1)->text(), QStringLiteral("Release"));

    // A name is taken without the white space at its ends; adding only that changes nothing.
    prompter->clear();
    prompter->answerButton(0); // "String"
    window->buttonsMetadata_Pressed(0);
    // White space at the ends is dropped: "  Build  " becomes "Build".
    finishEdit(*window, 5, 1, QStringLiteral("  Build  "));
    EXPECT_EQ(window->metadataList()->item(5, 1)->text(), QStringLiteral("Build"));
    EXPECT_TRUE(window->isChanged());
    window->setWindowModified(false);
    doublePress(*window, 4, 1);
    // " Release\t" trims to the row's own name, so nothing changes and the window stays unchanged.
    finishEdit(*window, 4, 1, QStringLiteral(" Release\t"));
    EXPECT_EQ(window->metadataList()->item(4, 1)->text(), QStringLiteral("Release"));
    EXPECT_FALSE(window->isChanged());
    EXPECT_EQ(prompter->prompts().size(), 1); // the type menu only
    // Release and Build come after the four rows that were already there.
    EXPECT_EQ(projectRows(*window), before + QStringList({"-|Release|String|", "-|Build|String|"}));

    prompter->answerPath(file);
    window->_FileSave_Action();
    const Json saved = parseJson(readTextFile(file));
    ASSERT_EQ(saved["metadata"].size(), 6u);
    EXPECT_EQ(saved["metadata"][0]["name"], "Version");
    EXPECT_EQ(saved["metadata"][0]["set"], true);
    EXPECT_EQ(saved["metadata"][0]["value"], "2.5");
    EXPECT_EQ(saved["metadata"][3]["name"], "Edition");
    EXPECT_EQ(saved["metadata"][3]["set"], true);
    EXPECT_EQ(saved["metadata"][3]["value"], "7");
    EXPECT_EQ(saved["metadata"][4]["name"], "Release");
    EXPECT_EQ(saved["metadata"][5]["name"], "Build");
}

TEST_F(ProjectWindowTest, WindowMenuOfAProjectWindowSwitchesBetweenTheOpenWindows)
{
    // A recent-projects window whose open callback does nothing. It supplies the "Zazo Quillstack"
    // entry of the Window menu.
    windowRecent recent(*recents, [](const BookmarkedFolderItemPtr&) {}, &MainMenuBar::instance());
    recent.show();
    const QString one = writeProject(QStringLiteral("One.quillstack"), QString(), QString(), Json::object());
    const QString two = writeProject(QStringLiteral("Two.quillstack"), QString(), QString(), Json::object());
    prompter->answerButton(1); // no IDE: "No"
    windowProject* first = open(one);
    prompter->answerButton(1);
    windowProject* second = open(two);
    ASSERT_TRUE(first && second);
    first->setWindowModified(false);
    // A modified window's entry ends with "*".
    second->setWindowModified(true);
    first->activateWindow();
    QApplication::setActiveWindow(first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));

    // The menu opened from the first window's own bar, as a click on "Window" opens it.
    QMenu* menu = MainMenuBar::instance().menu(QStringLiteral("WindowMenu"));
    auto* bar = first->findChild<QMenuBar*>(QStringLiteral("MainMenuBar"));
    ASSERT_TRUE(menu && bar);
    // Making the menu's action active on the first window's bar opens the Window menu as a click
    // would.
    bar->setActiveAction(menu->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    QStringList shown;
    for (QAction* entry : MainMenuBar::instance().windowEntries())
        shown << (entry->isChecked() ? QStringLiteral("x ") : QStringLiteral("  ")) + entry->text();
    // The checked entry is the active window, One; the first entry is the recent-projects window.
    EXPECT_EQ(shown, (QStringList{"  Zazo Quillstack", "x Zazo Quillstack - One.quillstack",
                                  "  Zazo Quillstack - Two.quillstack*"}));
    EXPECT_TRUE(menu->grab().save(screenshotPath(QStringLiteral("windowProject-window-menu.png"))));

    // A click on the second window's entry brings it to the front.
    QAction* entry = MainMenuBar::instance().windowEntries().value(2);
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == second; }, 5000));
    EXPECT_FALSE(menu->isVisible());

    // Ctrl+M in the front project window minimises it.
    QTest::keyClick(second, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(second->isMinimized());
    EXPECT_FALSE(first->isMinimized());
}

TEST_F(ProjectWindowTest, EditMenuCutsCopiesPastesAndSelectsInTheStepName)
{
    windowProject* window = open({});
    window->handleCellPressed(2, 2); // a new step "Untitled", its panel shown
    auto* name = window->stepView()->findChild<QLineEdit*>(QStringLiteral("textName"));
    ASSERT_NE(name, nullptr);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    name->setFocus();
    // Processing events lets the focus change take effect before the check.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), name);
    // An empty clipboard shows that any text found later came from Copy.
    QGuiApplication::clipboard()->clear();

    MainMenuBar& bar = MainMenuBar::instance();
    // Enabling depends on the focused widget at that moment, so it is updated before each choice.
    // Each chosen item must be enabled.
    auto choose = [&](const char* item) {
        bar.updateEnabling();
        QAction* action = bar.item(QString::fromLatin1(item));
        EXPECT_TRUE(action->isEnabled()) << item;
        action->trigger();
    };
    choose("EditSelectAll");
    EXPECT_EQ(name->selectedText(), QStringLiteral("Untitled"));
    choose("EditCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Untitled"));
    // Moves the cursor to the end without selecting, so Paste appends.
    name->end(false);
    choose("EditPaste");
    EXPECT_EQ(name->text(), QStringLiteral("UntitledUntitled"));
    // The paste is an edit of the step like any typing: the step and its row follow.
    EXPECT_EQ(window->stepViewStep()->Name, QStringLiteral("UntitledUntitled"));
    EXPECT_EQ(window->navList()->item(3, 1)->text(), QStringLiteral("    UntitledUntitled"));
    EXPECT_TRUE(window->isChanged());
    // Selecting the first 8 characters, one "Untitled", means Cut leaves the other, and Undo
    // brings both back.
    name->setSelection(0, 8);
    choose("EditCut");
    EXPECT_EQ(name->text(), QStringLiteral("Untitled"));
    choose("EditUndo");
    EXPECT_EQ(name->text(), QStringLiteral("UntitledUntitled"));
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("windowProject-edit-menu-step-name.png"))));
}

} // namespace
