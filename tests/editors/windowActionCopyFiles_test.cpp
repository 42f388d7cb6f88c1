/*
 * Drives the copy-files build-action window through its OK checks, the loading of an existing
 * action, the Browse dialog and the destination choice, and runs the last of these on the zip
 * window as well. Each test opens a window on either nullptr (a new action) or a prepared
 * BuildActionCopyFiles. It then works the widgets as a user would. Finally it checks what the
 * controls show, what the scripted prompter was asked, or what the save callback passed to the
 * recorder. Paths come from the fixture, so each item points at a real file or folder.
 */
#include "EditorTestSupport.h"
#include "controls/ColoredLabel.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionZip.h"
#include "core/FileTypes.h"
#include "editors/SourceList.h"
#include "editors/windowActionCopyFiles.h"
#include "editors/windowActionZipFiles.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <optional>

using namespace editortest;

namespace {

using CopyFilesWindowTest = FilesWindowTest<windowActionCopyFiles>;

} // namespace

// Every refusal flashes one field and saves nothing; every accepted case hands exactly the four
// keys, in order.
TEST_F(CopyFilesWindowTest, OKRefusesOrSavesTheValues)
{
    // One real file and three real folders. a is the row the edits add, b is the extra source of
    // loaded actions, target is what Browse picks, and other is the destination an existing action
    // already holds.
    const QString a = fixture.file(QStringLiteral("a.txt"));
    const QString b = fixture.folder(QStringLiteral("Docs"));
    const QString target = fixture.folder(QStringLiteral("Out"));
    const QString other = fixture.folder(QStringLiteral("Elsewhere"));
    const auto typeName = [](windowActionCopyFiles& w) { w.fieldName()->setText(QStringLiteral("Copy docs")); };
    const Edit addRow = addRowOf(a);
    const Edit absolute = chooseAbsolute;
    const Edit browse = browseTo(target);
    // Returns a maker rather than an action, so each case gets a fresh BuildActionCopyFiles with
    // sources b then a. Type 0 is Absolute Path and 1 is Library Root Folder, as the case titles
    // use them, and withPath decides whether other is the stored destination.
    const auto existing = [&](qint64 type, bool withPath) -> Make {
        return [&, type, withPath] {
            auto action = std::make_shared<BuildActionCopyFiles>(
                QStringLiteral("Existing"), QList<BookmarkedFolderItemPtr>{Fixture::item(b), Fixture::item(a)},
                withPath ? Fixture::item(other) : nullptr);
            action->DestinationType = BuildActionCopyFiles::DestinationTypes(type);
            return action;
        };
    };
    struct Case {
        const char* title;
        Make action;
        QList<Edit> edits;
        QString flashed; // empty: saved
        QString name;
        qint64 type = 0;
        QString destination; // empty: none
        QStringList sources;
    };
    // The new-action cases show the order of the checks: an empty name flashes before a missing
    // absolute folder, and that flashes before an empty source list. A name of blanks is saved as
    // typed, a new window starts on the library root (type 1), and a folder chosen before
    // switching back to the library root is still handed over. For a loaded library-root action,
    // the stored path is neither handed back nor kept for a later switch to absolute.
    const QList<Case> cases = {
        {"new, nothing typed", {}, {}, QStringLiteral("fieldName")},
        {"new, empty name, absolute without folder, no rows", {}, {absolute}, QStringLiteral("fieldName")},
        {"new, absolute without folder, no rows", {}, {typeName, absolute}, QStringLiteral("fieldDestination")},
        {"new, library root, no rows", {}, {typeName}, QStringLiteral("listSources")},
        {"new, library root, one row", {}, {typeName, addRow}, {}, QStringLiteral("Copy docs"), 1, {}, {a}},
        {"new, absolute with folder", {}, {typeName, absolute, browse, addRow}, {}, QStringLiteral("Copy docs"), 0, target, {a}},
        {"new, folder chosen, back to library root",
         {},
         {typeName, absolute, browse, [](windowActionCopyFiles& w) { w.radioStaticLibrary()->setChecked(true); }, addRow},
         {},
         QStringLiteral("Copy docs"),
         1,
         target,
         {a}},
        {"new, name of blanks", {}, {[](windowActionCopyFiles& w) { w.fieldName()->setText(QStringLiteral("  ")); }, addRow}, {}, QStringLiteral("  "), 1, {}, {a}},
        {"existing absolute, OK at once", existing(0, true), {}, {}, QStringLiteral("Existing"), 0, other, {b, a}},
        {"existing library root, OK at once", existing(1, true), {}, {}, QStringLiteral("Existing"), 1, {}, {b, a}},
        {"existing library root with a path, switched to absolute", existing(1, true), {absolute}, QStringLiteral("fieldDestination")},
        {"existing absolute without a path", existing(0, false), {}, QStringLiteral("fieldDestination")},
        {"existing, name cleared", existing(0, true), {[](windowActionCopyFiles& w) { w.fieldName()->clear(); }}, QStringLiteral("fieldName")},
        {"existing, every row removed",
         existing(1, false),
         {[](windowActionCopyFiles& w) {
             // With every row selected, pressing source-list button 1 empties the list, which the
             // expected flash of listSources relies on.
             w.sourceList().listSources()->selectAll();
             w.sourceList().buttonsFiles_Pressed(1);
         }},
         QStringLiteral("listSources")},
    };
    // runOKTable is told how to open a window for a case's action and which widgets a refusal may
    // flash. It is also given the four keys a save must hand over, in this order. The last lambda
    // checks the values of a saved case.
    runOKTable(
        cases, recorder, [this](const BuildActionPtr& action) { return open(action); },
        [](windowActionCopyFiles& w) {
            return QList<QWidget*>{w.fieldName(), w.fieldDestination(), w.sourceList().listSources()};
        },
        {QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("destination"), QStringLiteral("sources")},
        [](const Case& c, const ActionValues& values) {
            // The type must arrive as a qint64, not merely as some number that compares equal.
            EXPECT_EQ(values.value(QStringLiteral("type")).metaType(), QMetaType::fromType<qint64>());
            EXPECT_EQ(values.text(QStringLiteral("name")), c.name);
            EXPECT_EQ(values.integer(QStringLiteral("type")), c.type);
            // A missing destination compares as an empty string, which matches the cases that
            // leave destination empty.
            const BookmarkedFolderItemPtr destination = values.item(QStringLiteral("destination"));
            EXPECT_EQ(destination ? destination->NativePath() : QString(), c.destination);
            EXPECT_EQ(paths(values.items(QStringLiteral("sources"))), c.sources);
        });
}

// Checks a loaded action in both directions: the controls show its values, and OK hands back the
// very item objects it holds. These are compared by pointer, not by equal paths.
TEST_F(CopyFilesWindowTest, AnExistingActionIsShownAndHandedBackWithTheSameObjects)
{
    const auto destination = Fixture::item(fixture.folder(QStringLiteral("Out")));
    const QList<BookmarkedFolderItemPtr> sources{Fixture::item(fixture.folder(QStringLiteral("Docs"))),
                                                 Fixture::item(fixture.file(QStringLiteral("read me.txt")))};
    // DestinationType is left to the constructor; the checks below show it loads as Absolute Path.
    auto action = std::make_shared<BuildActionCopyFiles>(QStringLiteral("Ship docs"), sources, destination);
    auto window = open(action);

    EXPECT_EQ(window->fieldName()->text(), QStringLiteral("Ship docs"));
    EXPECT_TRUE(window->radioAbsolute()->isChecked());
    EXPECT_FALSE(window->radioStaticLibrary()->isChecked());
    EXPECT_EQ(window->fieldDestination()->text(), destination->NativePath());
    // The destination can be set through Browse, not typed into the field.
    EXPECT_TRUE(window->fieldDestination()->isReadOnly());
    QTreeWidget* list = window->sourceList().listSources();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Column 0 holds the item's name and column 1 its kind, in the order of the action's sources.
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Docs"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Folder"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("read me.txt"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("File"));

    pressOK(*window);
    ASSERT_EQ(recorder.calls.size(), 1);
    const ActionValues& values = recorder.calls.front().values;
    // The callback receives the same action object the window was opened on.
    EXPECT_EQ(recorder.calls.front().action.get(), action.get());
    EXPECT_EQ(values.item(QStringLiteral("destination")).get(), destination.get());
    const auto saved = values.items(QStringLiteral("sources"));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].get(), sources[0].get());
    EXPECT_EQ(saved[1].get(), sources[1].get());
    // The window never writes to the action.
    EXPECT_EQ(action->Name, QStringLiteral("Ship docs"));
    EXPECT_EQ(action->Sources.size(), 2);
}

// Each click on Browse asks for one folder; a cancelled dialog leaves the folder from the earlier
// answer in place.
TEST_F(CopyFilesWindowTest, BrowseSetsTheFolderAndACancelledDialogKeepsIt)
{
    const QString first = fixture.folder(QStringLiteral("First"));
    auto window = open(nullptr);
    window->radioAbsolute()->setChecked(true);
    // The scripted prompter answers the next prompt with this path; std::nullopt below answers as
    // a cancelled dialog.
    prompter->answerPath(first);
    window->buttonBrowse()->click();
    prompter->answerPath(std::nullopt);
    window->buttonBrowse()->click();

    // Two prompts prove the second click really asked and was cancelled, rather than being
    // ignored.
    ASSERT_EQ(prompter->prompts().size(), 2);
    EXPECT_EQ(prompter->prompts()[0].kind, ScriptedPrompter::Kind::SelectFolder);
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("Select Destination"));
    // destination() is the item the window will save, and the field shows its native path.
    ASSERT_TRUE(window->destination());
    EXPECT_EQ(window->destination()->NativePath(), first);
    EXPECT_EQ(window->fieldDestination()->text(), first);
    // Choosing a folder leaves the radio buttons alone.
    EXPECT_TRUE(window->radioAbsolute()->isChecked());
    EXPECT_FALSE(window->radioStaticLibrary()->isChecked());
}

// The "..." button of both file windows belongs to "Absolute Path": it is off while "Library Root
// Folder" is on, in a new action from the start as in a loaded one, and follows every change of
// the choice, by code or by a click on a caption. The destination field stays enabled in the
// copy-files window whatever is chosen.
TEST_F(CopyFilesWindowTest, TheBrowseButtonFollowsTheDestinationChoiceInBothWindows)
{
    enum class Kind { Copy, Zip };
    // No type means a new action, passed as nullptr. A copy action gets its type after
    // construction, while a zip action takes it through its constructor.
    const auto make = [](Kind kind, std::optional<qint64> type) -> BuildActionPtr {
        if (!type)
            return nullptr;
        if (kind == Kind::Copy) {
            auto action = std::make_shared<BuildActionCopyFiles>(QStringLiteral("C"), QList<BookmarkedFolderItemPtr>{},
                                                                 nullptr);
            action->DestinationType = BuildActionCopyFiles::DestinationTypes(*type);
            return action;
        }
        return std::make_shared<BuildActionZip>(QStringLiteral("Z"), QList<BookmarkedFolderItemPtr>{},
                                                BuildActionZip::DestinationTypes(*type));
    };
    // Clicks inside the caption label, at (5, 5), the way a user clicks the text beside a radio
    // button.
    const auto clickCaption = [](ColoredLabel* label) { QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5)); };
    using Gesture = std::function<void(windowActionFiles&)>;
    const Gesture nothing = [](windowActionFiles&) {};
    const Gesture absolute = [](windowActionFiles& w) { w.radioAbsolute()->setChecked(true); };
    const Gesture absoluteThenLibrary = [](windowActionFiles& w) {
        w.radioAbsolute()->setChecked(true);
        w.radioStaticLibrary()->setChecked(true);
    };
    const Gesture captionAbsolute = [&](windowActionFiles& w) { clickCaption(w.sourceList().cLabelAbs()); };
    const Gesture captionLibrary = [&](windowActionFiles& w) { clickCaption(w.sourceList().cLabelStaticLibrary()); };
    struct Case {
        const char* title;
        Kind kind;
        std::optional<qint64> type; // none: a new action
        Gesture gesture;
        bool libraryOn;
        bool browseEnabled;
    };
    // An unknown type such as 5 loads like Absolute Path: Library Root is off and Browse is
    // enabled.
    const QList<Case> cases = {
        {"copy, new", Kind::Copy, {}, nothing, true, false},
        {"zip, new", Kind::Zip, {}, nothing, true, false},
        {"copy, new, absolute", Kind::Copy, {}, absolute, false, true},
        {"zip, new, absolute", Kind::Zip, {}, absolute, false, true},
        {"copy, new, absolute and back", Kind::Copy, {}, absoluteThenLibrary, true, false},
        {"zip, new, absolute and back", Kind::Zip, {}, absoluteThenLibrary, true, false},
        {"copy, new, caption of absolute clicked", Kind::Copy, {}, captionAbsolute, false, true},
        {"zip, new, caption of absolute clicked", Kind::Zip, {}, captionAbsolute, false, true},
        {"copy, loaded library root", Kind::Copy, 1, nothing, true, false},
        {"zip, loaded library root", Kind::Zip, 1, nothing, true, false},
        {"copy, loaded absolute", Kind::Copy, 0, nothing, false, true},
        {"zip, loaded absolute", Kind::Zip, 0, nothing, false, true},
        {"copy, loaded absolute, caption of library root clicked", Kind::Copy, 0, captionLibrary, true, false},
        {"zip, loaded absolute, caption of library root clicked", Kind::Zip, 0, captionLibrary, true, false},
        {"copy, loaded with an unknown type", Kind::Copy, 5, nothing, false, true},
        {"zip, loaded with an unknown type", Kind::Zip, 5, nothing, false, true},
    };
    // Each case builds its window directly, since the fixture's open() makes only copy-files
    // windows. The window is held through the windowActionFiles base so that the same gestures and
    // checks serve both kinds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<windowActionFiles> window;
        if (c.kind == Kind::Copy)
            window = std::make_unique<windowActionCopyFiles>(make(c.kind, c.type), recorder.callback());
        else
            window = std::make_unique<windowActionZipFiles>(make(c.kind, c.type), recorder.callback());
        window->show();
        c.gesture(*window);
        EXPECT_EQ(window->radioStaticLibrary()->isChecked(), c.libraryOn);
        EXPECT_EQ(window->buttonBrowse()->isEnabled(), c.browseEnabled);
        // Only the copy-files window has a destination field to check.
        if (auto* copy = dynamic_cast<windowActionCopyFiles*>(window.get())) {
            EXPECT_TRUE(copy->fieldDestination()->isEnabled());
        }
    }
}

// Writes an image of a loaded action, with its second source row selected, to screenshotPath.
TEST_F(CopyFilesWindowTest, Screenshot)
{
    // The destination is a fixed path outside the fixture, so the picture shows the same folder on
    // every run.
    auto action = std::make_shared<BuildActionCopyFiles>(
        QStringLiteral("Copy documentation"),
        QList<BookmarkedFolderItemPtr>{Fixture::item(fixture.folder(QStringLiteral("Documentation"))),
                                       Fixture::item(fixture.file(QStringLiteral("LICENSE.txt")))},
        Fixture::item(QStringLiteral("/home/developer/Libraries/Output")));
    auto window = open(action);
    window->sourceList().listSources()->topLevelItem(1)->setSelected(true);
    const QImage image = window->grab().toImage();
    // The grab is in device pixels, so its size is the window's size scaled by the device pixel
    // ratio.
    EXPECT_EQ(image.size(), window->size() * image.devicePixelRatio());
    ASSERT_TRUE(image.save(screenshotPath(QStringLiteral("windowActionCopyFiles.png"))));
}
