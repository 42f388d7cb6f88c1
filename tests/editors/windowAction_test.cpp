/*
 * Tests the behaviour the action editors share, using a copy-files window, and the ActionValues
 * map they hand to a save callback. BaseWindowTest opens the window on a valid action, so every
 * confirming gesture saves. The tests check which gestures save or cancel, and what a failing or
 * missing callback does. They also check how a flashed field turns red and is reset by a timer,
 * how the window paints and keeps its anchors on resize, and when ShowModal returns.
 */
#include "EditorTestSupport.h"
#include "controls/ColoredSegmentButton.h"
#include "controls/VelvaneColors.h"
#include "core/BuildActionCopyFiles.h"
#include "core/FileTypes.h"
#include "editors/SourceList.h"
#include "editors/windowActionCopyFiles.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/TitleBarStyling.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace editortest;

namespace {

// Reads the Active Base colour, the fill behind a line edit's text, which a flash turns red.
QColor baseOf(const QWidget* field)
{
    return field->palette().color(QPalette::Active, QPalette::Base);
}

// An editor with valid input, ready to be confirmed: a copy-files window with a name and a row.
class BaseWindowTest : public testing::Test {
protected:
    BaseWindowTest() { InitFileTypes(); }
    std::unique_ptr<windowActionCopyFiles> openValid(windowAction::SaveCallback callback)
    {
        // Every window of a test gets the same shared action, which the gesture test checks is
        // never changed.
        auto window = std::make_unique<windowActionCopyFiles>(action, std::move(callback));
        window->show();
        return window;
    }

    // fixture is declared before action so it is built first; action's initializer creates a.txt
    // through it.
    Fixture fixture;
    BuildActionPtr action = std::make_shared<BuildActionCopyFiles>(
        QStringLiteral("Copy"), QList<BookmarkedFolderItemPtr>{Fixture::item(fixture.file(QStringLiteral("a.txt")))},
        BuildActionCopyFiles::DestinationTypes::LibraryRoot);
    Recorder recorder;
};

} // namespace

TEST(ActionValues, KeepsInsertionOrderAndReadsTypedValuesWithFallbacks)
{
    const auto item = Fixture::item(QStringLiteral("/tmp/x"));
    ActionValues values;
    values.insert(QStringLiteral("name"), QStringLiteral("first"));
    values.insert(QStringLiteral("type"), qint64(1));
    // A null item is stored as a value of its own and reads back as nullptr, unlike a wrong type.
    values.insert(QStringLiteral("destination"), ActionValues::fromItem(nullptr));
    values.insert(QStringLiteral("sources"), ActionValues::fromItems({item}));
    values.insert(QStringLiteral("name"), QStringLiteral("second")); // keeps its place

    // Re-inserting name kept its first slot, so the order stays name, type, destination, sources.
    EXPECT_EQ(values.keys(), (QStringList{QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("destination"),
                                          QStringLiteral("sources")}));
    EXPECT_EQ(values.text(QStringLiteral("name")), QStringLiteral("second"));
    EXPECT_EQ(values.integer(QStringLiteral("type")), 1);
    EXPECT_EQ(values.item(QStringLiteral("destination")), nullptr);
    ASSERT_EQ(values.items(QStringLiteral("sources")).size(), 1);
    EXPECT_EQ(values.items(QStringLiteral("sources")).front().get(), item.get());
    // Missing keys give the fallbacks.
    EXPECT_EQ(values.text(QStringLiteral("content"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(values.integer(QStringLiteral("missing"), 7), 7);
    EXPECT_EQ(values.item(QStringLiteral("missing")), nullptr);
    EXPECT_TRUE(values.items(QStringLiteral("missing")).isEmpty());
    EXPECT_FALSE(values.value(QStringLiteral("missing")).isValid());
    // A value of another type is refused.
    EXPECT_THROW(values.item(QStringLiteral("name")), RuntimeException);
    EXPECT_THROW(values.items(QStringLiteral("destination")), RuntimeException);
    EXPECT_THROW(values.integer(QStringLiteral("name")), RuntimeException);
    EXPECT_THROW(values.text(QStringLiteral("type")), RuntimeException);
}

TEST_F(BaseWindowTest, ReturnEscapeCloseAndTheColouredButtonsTakeTheSamePaths)
{
    struct Case {
        const char* title;
        std::function<void(windowActionCopyFiles&)> gesture;
        bool saved;
    };
    const QList<Case> cases = {
        {"OK button", [](windowActionCopyFiles& w) { pressOK(w); }, true},
        {"Return in the name field", [](windowActionCopyFiles& w) { pressKey(w.fieldName(), Qt::Key_Return); }, true},
        {"hidden OK button", [](windowActionCopyFiles& w) { w.buttonOK()->click(); }, true},
        {"Cancel button", [](windowActionCopyFiles& w) { w.cButtonCancel()->Press(); }, false},
        {"Escape", [](windowActionCopyFiles& w) { pressKey(w.fieldName(), Qt::Key_Escape); }, false},
        {"title bar close button", [](windowActionCopyFiles& w) { w.close(); }, false},
    };
    // Each gesture gets a new window on the same action, with the recorder cleared so the counts
    // are per case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder.calls.clear();
        auto window = openValid(recorder.callback());
        int cancelPresses = 0;
        // Counting clicks of the hidden Cancel button shows that the coloured Cancel, Escape and
        // the title bar close all go through it, while no saving gesture does.
        QObject::connect(window->buttonCancel(), &QPushButton::clicked, [&] { ++cancelPresses; });
        c.gesture(*window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(recorder.calls.size(), c.saved ? 1 : 0);
        EXPECT_EQ(window->result(), c.saved ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(cancelPresses, c.saved ? 0 : 1);
        // The window never changes the action.
        EXPECT_EQ(action->Name, QStringLiteral("Copy"));
    }
}

TEST_F(BaseWindowTest, SaveWithoutCallbackOnlyCloses)
{
    // An empty callback is allowed: OK still accepts and hides the window.
    auto window = openValid({});
    pressOK(*window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(BaseWindowTest, ACallbackThatFailsLeavesTheWindowOpenAndReachesTheErrorHandler)
{
    // Drains errors left by earlier tests, so the count below covers this test only.
    takeUnhandledErrors();
    int calls = 0;
    auto window = openValid([&](const BuildActionPtr&, const ActionValues& values) {
        ++calls;
        // name holds text, so reading it as an item throws RuntimeException from inside the
        // callback.
        values.item(QStringLiteral("name")); // a receiver that expects another type
    });
    pressOK(*window);
    EXPECT_EQ(calls, 1);
    // The throw is caught by the window: it stays open and the error reaches the handler with the
    // key quoted.
    EXPECT_TRUE(window->isVisible());
    const auto errors = takeUnhandledErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("\"name\""))) << errors.front().toStdString();
}

TEST_F(BaseWindowTest, AFlashTurnsTheFieldRedForASecondAndASecondFlashSchedulesItsOwnReset)
{
    auto window = openValid(recorder.callback());
    QLineEdit* field = window->fieldName();
    const QColor own = baseOf(field);
    // A white base makes both the red and the restored colour checks distinct.
    ASSERT_EQ(own, QColor(Qt::white));
    field->clear();

    pressOK(*window);
    EXPECT_EQ(baseOf(field), QColor(255, 0, 0));
    EXPECT_TRUE(window->isFlashing(field));
    // The user sees it: the inside of the field is drawn red.
    EXPECT_EQ(field->grab().toImage().pixelColor(field->width() - 10, field->height() / 2), QColor(255, 0, 0));
    // The second OK comes 400 ms into the first flash. The first reset still ends the flash when
    // due, and the second, due 400 ms later, finds nothing to undo.
    QTest::qWait(400);
    pressOK(*window);
    EXPECT_TRUE(window->isFlashing(field));
    // The first reset ends the flash after its second; the second then finds nothing to undo.
    EXPECT_TRUE(waitUntil([&] { return !window->isFlashing(field); }));
    EXPECT_EQ(baseOf(field), own);
    // Waiting past the second reset shows it leaves the restored colour alone.
    QTest::qWait(500);
    EXPECT_EQ(baseOf(field), own);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST_F(BaseWindowTest, AResetDueAfterTheWindowClosedDoesNothing)
{
    auto window = openValid(recorder.callback());
    window->fieldName()->clear();
    pressOK(*window);
    window->cButtonCancel()->Press();
    ASSERT_FALSE(window->isVisible());
    // Closing dropped the pending reset: it never runs on the closed window.
    QTest::qWait(windowAction::kFlashMs + 200);
    EXPECT_TRUE(window->isFlashing(window->fieldName()));
    // The dropped reset also leaves no unhandled error behind.
    EXPECT_TRUE(takeUnhandledErrors().empty());
}

TEST_F(BaseWindowTest, PaintsTheBackgroundStylesTheTitleBarAndKeepsAnchorsOnResize)
{
    auto window = openValid(recorder.callback());
    EXPECT_TRUE(window->property(TitleBarStyling::kStyledProperty).toBool());
    const QImage image = window->grab().toImage();
    EXPECT_EQ(image.pixelColor(3, 3), VelvaneColors::toQColor(VelvaneColors::DarkBlue));

    const QRect name = window->fieldName()->geometry();
    const QRect list = window->sourceList().listSources()->geometry();
    const QRect ok = window->cButtonOK()->geometry();
    const QRect browse = window->buttonBrowse()->geometry();
    const QRect buttons = window->sourceList().buttonsFiles()->geometry();
    // Growing by 100 by 50 shows each anchor. The name field widens by 100 and the list grows both
    // ways; OK moves both ways, Browse moves right only and the files buttons move down only.
    window->resize(window->width() + 100, window->height() + 50);
    EXPECT_EQ(window->fieldName()->geometry(), name.adjusted(0, 0, 100, 0));
    EXPECT_EQ(window->sourceList().listSources()->geometry(), list.adjusted(0, 0, 100, 50));
    EXPECT_EQ(window->cButtonOK()->geometry(), ok.translated(100, 50));
    EXPECT_EQ(window->buttonBrowse()->geometry(), browse.translated(100, 0));
    EXPECT_EQ(window->sourceList().buttonsFiles()->geometry(), buttons.translated(0, 50));
    // The hidden OK button keeps a fixed place with a negative top, above the visible area,
    // whatever the window size.
    EXPECT_EQ(window->buttonOK()->geometry(), QRect(2, -146, 80, 20));
}

TEST_F(BaseWindowTest, ShowModalReturnsOnceTheWindowClosedAfterTheCallbackRan)
{
    QWidget owner;
    owner.show();
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        recorder.calls.clear();
        // A stack window parented to owner is built afresh for each pass.
        windowActionCopyFiles window(action, recorder.callback(), &owner);
        bool shownModally = false;
        // The zero-delay timer fires inside ShowModal's event loop. It checks that the window is
        // shown modally under its owner, then confirms or cancels, so ShowModal returns only after
        // the close.
        QTimer::singleShot(0, &window, [&] {
            shownModally = window.isVisible() && window.isModal() && window.parentWidget() == &owner;
            confirm ? pressOK(window) : window.cButtonCancel()->Press();
        });
        const int result = window.ShowModal();
        EXPECT_TRUE(shownModally);
        EXPECT_EQ(result, confirm ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(recorder.calls.size(), confirm ? 1 : 0);
        EXPECT_FALSE(window.isVisible());
    }
}
