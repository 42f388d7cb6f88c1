// The action list opening the editor windows and the save callbacks that bring their values back.
#include "StepEditorTestSupport.h"
#include "SyntaxEditorTestSupport.h"
#include "controls/ColoredButton.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "core/BuildActionZip.h"
#include "core/FileTypes.h"
#include "editors/ActionValues.h"
#include "editors/SourceList.h"
#include "editors/containerBuildActions.h"
#include "editors/containerBuildStep.h"
#include "editors/windowActionCopyFiles.h"
#include "editors/windowActionScript.h"
#include "editors/windowActionZipFiles.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace StepEditorTest;

namespace {

// Hands a values dictionary to an editor's save path as its OK button does after its checks.
struct SaveAccess : windowAction {
    // Deriving from windowAction gives access to its protected Save; the member pointer taken here
    // is then called on any editor. That skips the checks the OK button makes first.
    static constexpr auto save = &SaveAccess::Save;
};
void saveValues(windowAction& editor, const ActionValues& values)
{
    (editor.*SaveAccess::save)(values);
}

// Stands in for the modal display: records each editor shown and lets the test drive it.
struct EditorDriver {
    // Swaps in a presenter that records each editor's class, source and parent and then runs
    // drive; the destructor puts the previous presenter back, so every test leaves it as it found
    // it.
    EditorDriver()
    {
        previous = containerBuildActions::setEditorPresenter([this](windowAction& editor, QWidget* parent) {
            shown.append(QString::fromLatin1(editor.metaObject()->className()));
            sources.append(editor.Source());
            parents.append(parent);
            // Without drive the presenter returns at once, and the editor counts as closed without
            // saving.
            if (drive)
                drive(editor);
        });
    }
    ~EditorDriver() { containerBuildActions::setEditorPresenter(previous); }

    std::function<void(windowAction&)> drive;
    QStringList shown;
    QList<BuildActionPtr> sources;
    QList<QWidget*> parents;
    containerBuildActions::EditorPresenter previous;
};

// A bookmarked item for a native path.
BookmarkedFolderItemPtr item(const QString& path)
{
    return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
}

QStringList paths(const QList<BookmarkedFolderItemPtr>& items)
{
    QStringList result;
    for (const auto& entry : items)
        result.append(entry ? entry->NativePath() : QStringLiteral("<none>"));
    return result;
}

// Each row as "name|kind" from cells 0 and 1; with no rows LastRowIndex is -1 and the list is
// empty.
QStringList rowTexts(const containerBuildActions& panel)
{
    QStringList texts;
    for (int row = 0; row <= panel.LastRowIndex(); ++row)
        texts.append(panel.list()->cellText(row, 0) + QLatin1Char('|') + panel.list()->cellText(row, 1));
    return texts;
}

// Press, release, double-click, release: the sequence a real double click delivers to the
// viewport.
void doublePressRow(PanelListBox* list, int row)
{
    const QPoint pos = cellCentre(list, row, 0);
    mouse(list->viewport(), QEvent::MouseButtonPress, pos);
    mouse(list->viewport(), QEvent::MouseButtonRelease, pos);
    mouse(list->viewport(), QEvent::MouseButtonDblClick, pos);
    mouse(list->viewport(), QEvent::MouseButtonRelease, pos);
    // The editor opens from the event loop.
    QCoreApplication::processEvents();
}

class ActionSaveTest : public testing::Test {
protected:
    // File types are set up and the panel is shown at a fixed size, so its cells have geometry for
    // the mouse helpers.
    ActionSaveTest()
    {
        InitFileTypes();
        panel.resize(376, 386);
        panel.show();
        // Script windows get a code editor whose page text is pageText.
        previousFactory = containerBuildActions::setScriptEditorFactory([this](QWidget* window) {
            auto* editor = new FakeSyntaxEditor(window);
            // The script window reads its script through the page: any script asking for getValue
            // gets pageText, any other gets an empty variant.
            editor->fake.evaluator = [this](const QString& script) -> QVariant {
                return script.contains(QStringLiteral("getValue")) ? QVariant(pageText) : QVariant();
            };
            // Kept so that saveScript can make this editor ready; it points at the editor of the
            // most recent script window.
            scriptEditor = editor;
            return editor;
        });
    }
    // Restores the factory, so no later test builds windows from this fixture.
    ~ActionSaveTest() override { containerBuildActions::setScriptEditorFactory(previousFactory); }

    // Drives a script window: the page turns ready with script, the name is typed, OK pressed.
    std::function<void(windowAction&)> saveScript(const QString& name, const QString& script)
    {
        // The page is made ready and pageText set before OK, because OK reads the script through
        // the evaluator.
        return [this, name, script](windowAction& editor) {
            auto& window = dynamic_cast<windowActionScript&>(editor);
            scriptEditor->makeReady();
            pageText = script;
            window.fieldName()->setText(name);
            window.cButtonOK()->Press();
        };
    }

    // Opens the editor for a new action of the add menu's item, through the "+" menu.
    void addThroughMenu(const QString& menuItem)
    {
        // The prompter answers with the item's index in the add menu; a name not in the list gives
        // -1, which acts as a dismissed menu.
        prompter->answerButton(int(containerBuildActions::kAddMenuItems.indexOf(menuItem)));
        const QPoint pos(10, 10);
        // A context menu event on the viewport opens the add menu, which the prompter answers.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, panel.list()->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(panel.list()->viewport(), &event);
    }

    // The prompter and clock are built before services, and the driver before the panel, so the
    // panel is destroyed before the presenter is restored.
    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ServicesOverride services{prompter, clock};
    EditorDriver editors;
    QTemporaryDir dir;
    containerBuildActions panel;
    QSignalSpy changes{&panel, &containerBuildActions::Changed};
    containerBuildActions::ScriptEditorFactory previousFactory;
    FakeSyntaxEditor* scriptEditor = nullptr;
    QString pageText;
};

// Each add item opens its editor class for a new action, with the panel's window as parent; both
// script items share one window class.
TEST_F(ActionSaveTest, EachAddItemOpensItsEditorForANewAction)
{
    const struct {
        QString item;
        const char* editor;
    } cases[] = {{"IDE Script", "windowActionScript"},
                 {"Shell Script", "windowActionScript"},
                 {"Copy Files", "windowActionCopyFiles"},
                 {"Zip Files", "windowActionZipFiles"}};
    for (const auto& c : cases) {
        addThroughMenu(c.item);
        ASSERT_FALSE(editors.shown.isEmpty()) << c.item.toStdString();
        EXPECT_EQ(editors.shown.last(), c.editor);
        EXPECT_EQ(editors.sources.last(), nullptr) << "a new action";
        EXPECT_EQ(editors.parents.last(), panel.window());
    }
    EXPECT_EQ(changes.count(), 0) << "an editor closed without saving changes nothing";
    EXPECT_EQ(panel.LastRowIndex(), -1);

    // A dismissed menu opens nothing.
    addThroughMenu(QStringLiteral("none"));
    EXPECT_EQ(editors.shown.size(), 4);
}

// Both script items open the same window class, yet the resulting action's kind follows the menu
// item picked.
TEST_F(ActionSaveTest, TheCallbackDecidesWhichScriptKindTheWindowMakes)
{
    editors.drive = saveScript(QStringLiteral("Stamp"), QStringLiteral("Print(\"built\")"));
    addThroughMenu(QStringLiteral("IDE Script"));
    editors.drive = saveScript(QStringLiteral("List"), QStringLiteral("ls -la"));
    addThroughMenu(QStringLiteral("Shell Script"));
    EXPECT_EQ(rowTexts(panel), QStringList({"Stamp|IDEScript", "List|ShellScript"}));
    EXPECT_EQ(changes.count(), 2);
    const QList<BuildActionPtr> actions = panel.Actions();
    auto ide = std::dynamic_pointer_cast<BuildActionIDEScript>(actions[0]);
    auto shell = std::dynamic_pointer_cast<BuildActionShellScript>(actions[1]);
    ASSERT_TRUE(ide && shell);
    EXPECT_EQ(ide->Content, "Print(\"built\")");
    EXPECT_EQ(shell->Content, "ls -la");

    // Editing a shell script keeps its kind and its object.
    editors.drive = saveScript(QStringLiteral("List all"), QStringLiteral("ls -laR"));
    // Editing row 1 hands the editor the existing shell object and updates it in place; the list
    // keeps the same pointers.
    doublePressRow(panel.list(), 1);
    EXPECT_EQ(editors.sources.last(), shell);
    EXPECT_EQ(panel.Actions(), actions);
    EXPECT_EQ(shell->Name, "List all");
    EXPECT_EQ(shell->Content, "ls -laR");
    EXPECT_EQ(rowTexts(panel), QStringList({"Stamp|IDEScript", "List all|ShellScript"}));
    EXPECT_EQ(changes.count(), 3);

    // A script window closed without saving changes nothing.
    editors.drive = [](windowAction& editor) { editor.cButtonCancel()->Press(); };
    doublePressRow(panel.list(), 0);
    EXPECT_EQ(ide->Name, "Stamp");
    EXPECT_EQ(changes.count(), 3);
}

// Values saved from an editor for a new action become a new action in the last row, after the
// existing "First".
TEST_F(ActionSaveTest, ValuesBecomeANewActionInTheLastRow)
{
    const QString a = dir.filePath("a.txt");
    const QString b = dir.filePath("b");
    const QString out = dir.filePath("out");
    const QString zipFile = dir.filePath("out.zip");
    panel.Add(std::make_shared<BuildActionIDEScript>(QStringLiteral("First"), QString()));

    struct Case {
        const char* name;
        QString menuItem;
        ActionValues values;
        QString row;
        std::function<void(const BuildActionPtr&)> check;
    };
    // Builds an ActionValues from key-value pairs.
    const auto values = [](std::initializer_list<std::pair<QString, QVariant>> entries) {
        ActionValues result;
        for (const auto& [key, value] : entries)
            result.insert(key, value);
        return result;
    };
    const QVariant sources = ActionValues::fromItems({item(a), item(b)});
    // Type 0 keeps the destination as an absolute path. Type 1 means the library root, and for a
    // new action its destination is dropped to null even when one was given. A missing name
    // becomes "Unknown".
    const Case cases[] = {
        {"copy files to a folder", "Copy Files",
         values({{"name", "Docs"}, {"type", qint64(0)}, {"destination", ActionValues::fromItem(item(out))}, {"sources", sources}}),
         "Docs|CopyFiles",
         [&](const BuildActionPtr& action) {
             auto copy = std::dynamic_pointer_cast<BuildActionCopyFiles>(action);
             ASSERT_TRUE(copy);
             EXPECT_EQ(copy->DestinationType, BuildActionCopyFiles::DestinationTypes::AbsolutePath);
             EXPECT_EQ(copy->DestinationPath->NativePath(), out);
             EXPECT_EQ(paths(copy->Sources), QStringList({a, b}));
         }},
        {"copy files to the library root has no destination", "Copy Files",
         values({{"name", "Root"}, {"type", qint64(1)}, {"destination", ActionValues::fromItem(item(out))}, {"sources", sources}}),
         "Root|CopyFiles",
         [&](const BuildActionPtr& action) {
             auto copy = std::dynamic_pointer_cast<BuildActionCopyFiles>(action);
             ASSERT_TRUE(copy);
             EXPECT_EQ(copy->DestinationType, BuildActionCopyFiles::DestinationTypes::LibraryRoot);
             EXPECT_EQ(copy->DestinationPath, nullptr);
         }},
        {"zip to a file keeps password and file name", "Zip Files",
         values({{"name", "Pack"}, {"password", "secret"}, {"type", qint64(0)},
                 {"destination", ActionValues::fromItem(item(zipFile))}, {"destinationFilename", "x.zip"}, {"sources", sources}}),
         "Pack|Zip",
         [&](const BuildActionPtr& action) {
             auto zip = std::dynamic_pointer_cast<BuildActionZip>(action);
             ASSERT_TRUE(zip);
             EXPECT_EQ(zip->DestinationType, BuildActionZip::DestinationTypes::AbsolutePath);
             EXPECT_EQ(zip->DestinationPath->NativePath(), zipFile);
             EXPECT_EQ(zip->Password, "secret");
             EXPECT_EQ(zip->DestinationFilename, "x.zip");
             EXPECT_EQ(paths(zip->Targets), QStringList({a, b}));
         }},
        {"zip into the library root", "Zip Files",
         values({{"name", "Lib"}, {"password", ""}, {"type", qint64(1)},
                 {"destination", ActionValues::fromItem(item(zipFile))}, {"destinationFilename", "lib.zip"}, {"sources", sources}}),
         "Lib|Zip",
         [&](const BuildActionPtr& action) {
             auto zip = std::dynamic_pointer_cast<BuildActionZip>(action);
             ASSERT_TRUE(zip);
             EXPECT_EQ(zip->DestinationType, BuildActionZip::DestinationTypes::LibraryRoot);
             EXPECT_EQ(zip->DestinationPath, nullptr);
             EXPECT_EQ(zip->DestinationFilename, "lib.zip");
         }},
        {"no name and no sources", "Copy Files", values({{"type", qint64(1)}}), "Unknown|CopyFiles",
         [&](const BuildActionPtr& action) {
             auto copy = std::dynamic_pointer_cast<BuildActionCopyFiles>(action);
             ASSERT_TRUE(copy);
             EXPECT_TRUE(copy->Sources.isEmpty());
         }},
    };
    int expectedChanges = 0;
    for (const Case& c : cases) {
        // drive holds c by reference; this works because the add runs the editor synchronously
        // within this pass of the loop.
        editors.drive = [&](windowAction& editor) { saveValues(editor, c.values); };
        addThroughMenu(c.menuItem);
        EXPECT_EQ(changes.count(), ++expectedChanges) << c.name;
        EXPECT_EQ(rowTexts(panel).last(), c.row) << c.name;
        EXPECT_EQ(rowTexts(panel).first(), "First|IDEScript") << c.name;
        c.check(panel.Actions().last());
    }
}

// Editing updates the very object shown and rewrites only its row's name cell; no new action takes
// its place.
TEST_F(ActionSaveTest, EditingChangesTheVeryActionAndOnlyItsNameCell)
{
    const QString a = dir.filePath("a.txt");
    const QString out = dir.filePath("out");
    auto copy = std::make_shared<BuildActionCopyFiles>(QStringLiteral("Docs"), QList<BookmarkedFolderItemPtr>{item(a)},
                                                       item(out));
    auto zip = std::make_shared<BuildActionZip>(QStringLiteral("Pack"), QList<BookmarkedFolderItemPtr>{item(a)},
                                                item(dir.filePath("p.zip")));
    zip->Password = QStringLiteral("old");
    panel.Add(std::make_shared<BuildActionIDEScript>(QStringLiteral("First"), QString()));
    panel.Add(copy);
    panel.Add(zip);
    const QList<BuildActionPtr> before = panel.Actions();

    // Through the real copy-files editor: switched to the library root, the folder it showed stays.
    editors.drive = [&](windowAction& editor) {
        auto& window = dynamic_cast<windowActionCopyFiles&>(editor);
        window.fieldName()->setText(QStringLiteral("Docs 2"));
        window.radioStaticLibrary()->setChecked(true);
        window.cButtonOK()->Press();
    };
    doublePressRow(panel.list(), 1);
    ASSERT_EQ(editors.shown, QStringList{"windowActionCopyFiles"});
    EXPECT_EQ(editors.sources.last(), copy) << "the editor gets the very object";
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(panel.Actions(), before) << "same objects, same places";
    EXPECT_EQ(rowTexts(panel), QStringList({"First|IDEScript", "Docs 2|CopyFiles", "Pack|Zip"}));
    EXPECT_EQ(copy->Name, "Docs 2");
    EXPECT_EQ(copy->DestinationType, BuildActionCopyFiles::DestinationTypes::LibraryRoot);
    ASSERT_TRUE(copy->DestinationPath);
    EXPECT_EQ(copy->DestinationPath->NativePath(), out);

    // Values without a change still count as an edit; an empty password replaces the old one;
    // a result without sources empties the list.
    editors.drive = [&](windowAction& editor) {
        ActionValues values;
        values.insert(QStringLiteral("name"), QStringLiteral("Pack"));
        values.insert(QStringLiteral("password"), QString());
        values.insert(QStringLiteral("type"), qint64(0));
        values.insert(QStringLiteral("destination"), ActionValues::fromItem(zip->DestinationPath));
        saveValues(editor, values);
    };
    doublePressRow(panel.list(), 2);
    EXPECT_EQ(editors.shown.last(), "windowActionZipFiles");
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(zip->Password, QString());
    EXPECT_TRUE(zip->Targets.isEmpty());
    EXPECT_EQ(rowTexts(panel).last(), "Pack|Zip");
}

// Values with a wrong type or an unknown destination type make Save throw. The name "Changed" that
// came in the same values is not applied either, and no Changed is raised.
TEST_F(ActionSaveTest, RefusedValuesChangeNothing)
{
    auto copy = std::make_shared<BuildActionCopyFiles>(QStringLiteral("Docs"), QList<BookmarkedFolderItemPtr>{},
                                                       BuildActionCopyFiles::DestinationTypes::LibraryRoot);
    panel.Add(copy);
    struct Case {
        const char* name;
        QString key;
        QVariant value;
    };
    const Case cases[] = {
        {"sources that are no list of files", "sources", QStringLiteral("a.txt")},
        {"a destination type the editors never send", "type", qint64(7)},
        {"a name that is no text", "name", QVariant::fromValue(QList<BookmarkedFolderItemPtr>{})},
    };
    for (const Case& c : cases) {
        editors.drive = [&](windowAction& editor) {
            ActionValues values;
            values.insert(QStringLiteral("name"), QStringLiteral("Changed"));
            values.insert(c.key, c.value);
            // The throw is caught here, inside the presenter, so the panel continues after the
            // refused save.
            EXPECT_ANY_THROW(saveValues(editor, values)) << c.name;
        };
        doublePressRow(panel.list(), 0);
        EXPECT_EQ(copy->Name, "Docs") << c.name;
        EXPECT_EQ(copy->DestinationType, BuildActionCopyFiles::DestinationTypes::LibraryRoot) << c.name;
        EXPECT_EQ(rowTexts(panel), QStringList{"Docs|CopyFiles"}) << c.name;
        EXPECT_EQ(changes.count(), 0) << c.name;
    }
}

// A plain BuildAction has no editor, and a double click 60 pixels below the first row with nothing
// selected hits no row; neither opens an editor.
TEST_F(ActionSaveTest, DoublePressWithoutARowOrOnAnUnknownActionOpensNothing)
{
    panel.Add(std::make_shared<BuildAction>(QStringLiteral("Odd")));
    doublePressRow(panel.list(), 0);
    EXPECT_TRUE(editors.shown.isEmpty());
    panel.list()->setSelectedRow(-1);
    const QRect below = panel.list()->visualRect(panel.list()->model()->index(0, 0)).translated(0, 60);
    mouse(panel.list()->viewport(), QEvent::MouseButtonDblClick, below.center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(editors.shown.isEmpty());
    EXPECT_EQ(changes.count(), 0);
}

// Every add, edit, removal and move in the prebuild list is written back to the step's
// PrebuildSteps and raises the step panel's Changed, while PostbuildSteps is written back as it
// was.
TEST_F(ActionSaveTest, TheStepFollowsEveryChangeOfItsActionList)
{
    const QString a = dir.filePath("a.txt");
    auto step = std::make_shared<BuildStep>();
    step->PostbuildSteps = {std::make_shared<BuildActionShellScript>(QStringLiteral("Sign"), QStringLiteral("true"))};
    containerBuildStep stepPanel(step);
    QSignalSpy stepChanges(&stepPanel, &containerBuildStep::Changed);
    stepPanel.show();
    stepPanel.listNav()->setSelectedRow(2);
    containerBuildActions* list = stepPanel.listPrebuild();
    const auto names = [&] {
        QStringList result;
        for (const BuildActionPtr& action : step->PrebuildSteps)
            result.append(action->Name);
        return result;
    };

    const auto saveCopy = [&](const QString& name) {
        return [&, name](windowAction& editor) {
            auto& window = dynamic_cast<windowActionCopyFiles&>(editor);
            window.fieldName()->setText(name);
            window.radioStaticLibrary()->setChecked(true);
            // A source is added only when the list is empty, so editing an action that already has
            // one does not duplicate it.
            if (window.sourceList().rowCount() == 0)
                window.sourceList().addSourceRow(item(a));
            window.cButtonOK()->Press();
        };
    };
    // The prompter's answers pick add-menu items by index: 0 the IDE script, 1 the shell script, 2
    // copy files and 3 zip, as the casts in the drivers show.
    prompter->answerButton(0);
    editors.drive = saveScript(QStringLiteral("IDE"), QStringLiteral("Beep"));
    // Segment 0 of the buttons is the add button; pressing it opens the add menu.
    pressSegment(list->buttons(), 0, *clock);
    prompter->answerButton(1);
    editors.drive = saveScript(QStringLiteral("Shell"), QStringLiteral("true"));
    pressSegment(list->buttons(), 0, *clock);
    EXPECT_EQ(names(), QStringList({"IDE", "Shell"}));
    // Removal of the shell script through the contextual menu.
    list->list()->setSelectedRow(1);
    // Answer 5 in the contextual menu removes the selected row, row 1.
    prompter->answerButton(5);
    list->listPrebuild_ConstructContextualMenu(QPoint(0, 0));
    EXPECT_EQ(names(), QStringList{"IDE"});

    prompter->answerButton(2);
    editors.drive = saveCopy(QStringLiteral("Copy"));
    pressSegment(list->buttons(), 0, *clock);
    EXPECT_EQ(names(), QStringList({"IDE", "Copy"}));

    prompter->answerButton(3);
    editors.drive = [&](windowAction& editor) {
        auto& window = dynamic_cast<windowActionZipFiles&>(editor);
        window.fieldName()->setText(QStringLiteral("Zip"));
        window.radioStaticLibrary()->setChecked(true);
        window.fieldDestinationFilename()->setText(QStringLiteral("lib.zip"));
        window.sourceList().addSourceRow(item(a));
        window.cButtonOK()->Press();
    };
    pressSegment(list->buttons(), 0, *clock);
    EXPECT_EQ(names(), QStringList({"IDE", "Copy", "Zip"}));

    editors.drive = saveCopy(QStringLiteral("Copy edited"));
    doublePressRow(list->list(), 1);
    EXPECT_EQ(names(), QStringList({"IDE", "Copy edited", "Zip"}));

    // Dragging the last row above the first.
    PanelListBox* rows = list->list();
    // Press on row 2, move to just inside the top of row 0, and release; the reorder may land
    // later, hence the wait.
    const QPoint from = cellCentre(rows, 2, 0);
    const QPoint top(from.x(), rows->visualRect(rows->model()->index(0, 0)).top() + 2);
    mouse(rows->viewport(), QEvent::MouseButtonPress, from);
    mouse(rows->viewport(), QEvent::MouseMove, top);
    mouse(rows->viewport(), QEvent::MouseButtonRelease, top);
    ASSERT_TRUE(waitUntil([&] { return names().first() == "Zip"; }));
    EXPECT_EQ(names(), QStringList({"Zip", "IDE", "Copy edited"}));

    // Segment 1 removes the selected row and is enabled only while a row is selected.
    list->list()->setSelectedRow(1);
    ASSERT_TRUE(list->buttons()->SegmentAt(1)->Enabled());
    pressSegment(list->buttons(), 1, *clock);
    EXPECT_EQ(names(), QStringList({"Zip", "Copy edited"}));
    EXPECT_EQ(step->PrebuildSteps, list->Actions());
    EXPECT_EQ(step->PostbuildSteps.size(), 1) << "the other list is written back unchanged";
    EXPECT_EQ(step->PostbuildSteps.first()->Name, "Sign");
    // Four adds, one edit, two removals and one move make eight.
    EXPECT_EQ(stepChanges.count(), 8) << "one for each add, edit, removal and move";
}

// sendEvent opens the modal editor and returns only once it closes, so the answer is scheduled
// beforehand and runs inside the modal loop.
TEST(ActionEditorModal, TheEditorIsShownModallyAndReturnsWhenClosed)
{
    InitFileTypes();
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    QWidget host;
    auto* panel = new containerBuildActions(&host);
    host.show();
    QSignalSpy changes(panel, &containerBuildActions::Changed);
    QStringList seen;
    // Answers the modal editor from inside its own event loop; gives up after a bounded wait so
    // that a missing window fails the test instead of blocking it.
    int attempts = 0;
    // Polls every 10 ms, up to 1000 times (about 10 s). If another dialog is modal at the end it
    // is rejected, so the modal loop ends and the test fails instead of hanging.
    std::function<void()> answer = [&] {
        auto* editor = qobject_cast<windowActionCopyFiles*>(QApplication::activeModalWidget());
        if (!editor) {
            if (++attempts < 1000)
                QTimer::singleShot(10, answer);
            else if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
            return;
        }
        // Records whether the editor's parent is the panel's window.
        seen.append(editor->parentWidget() == &host ? "over the panel's window" : "elsewhere");
        editor->fieldName()->setText(QStringLiteral("Modal"));
        editor->radioStaticLibrary()->setChecked(true);
        editor->sourceList().addSourceRow(item(QStringLiteral("/tmp")));
        editor->cButtonOK()->Press();
    };
    QTimer::singleShot(0, answer);
    prompter->answerButton(2);
    const QPoint pos(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, panel->list()->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(panel->list()->viewport(), &event);
    EXPECT_EQ(seen, QStringList{"over the panel's window"});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(rowTexts(*panel), QStringList{"Modal|CopyFiles"});
    // No modal widget remains once the editor has saved and closed.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The panel's window, or the panel alone, deleted while its modal editor is open (a deferred call
// of the window running in the editor's event loop): the editor goes with it, nothing is deleted
// twice, and nothing saves into the panel that went away.
TEST(ActionEditorModal, DeletingThePanelOrItsWindowWhileTheEditorIsOpen)
{
    // Three ways of opening times two ways of deleting make six runs, each with fresh services,
    // host and panel.
    InitFileTypes();
    enum class OpenedBy { ContextualMenu, DoublePress, AddButton };
    for (const OpenedBy openedBy : {OpenedBy::ContextualMenu, OpenedBy::DoublePress, OpenedBy::AddButton})
    for (const bool wholeWindow : {true, false}) {
        SCOPED_TRACE(testing::Message() << "opened by way " << int(openedBy));
        SCOPED_TRACE(wholeWindow ? "the panel's window" : "the panel alone");
        auto prompter = std::make_shared<ScriptedPrompter>();
        auto clock = std::make_shared<FakeClock>();
        ServicesOverride services(prompter, clock);
        auto* host = new QWidget;
        QPointer<QWidget> hostAlive(host);
        QPointer<containerBuildActions> panel(new containerBuildActions(host));
        host->show();
        QPointer<windowAction> editor;
        bool seen = false;
        int attempts = 0;
        // Runs inside the editor's modal loop and deletes either the whole host window or only the
        // panel.
        std::function<void()> answer = [&] {
            editor = qobject_cast<windowAction*>(QApplication::activeModalWidget());
            if (!editor) {
                if (++attempts < 1000)
                    QTimer::singleShot(10, answer);
                return;
            }
            seen = true;
            if (wholeWindow)
                delete host;
            else
                delete panel.data();
        };
        QTimer::singleShot(0, answer);
        // A double press needs an existing copy action; the other two ways answer the add menu
        // with copy files (2).
        if (openedBy == OpenedBy::DoublePress) {
            panel->Add(std::make_shared<BuildActionCopyFiles>(QStringLiteral("Docs"), QList<BookmarkedFolderItemPtr>{},
                                                              BuildActionCopyFiles::DestinationTypes::LibraryRoot));
            doublePressRow(panel->list(), 0);
        } else if (openedBy == OpenedBy::AddButton) {
            prompter->answerButton(2);
            pressSegment(panel->buttons(), 0, *clock);
        } else {
            prompter->answerButton(2);
            const QPoint pos(5, 5);
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, panel->list()->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(panel->list()->viewport(), &event);
        }
        // Without seen the deletion never ran, and the later checks would prove nothing.
        ASSERT_TRUE(seen) << "the editor was never shown";
        EXPECT_TRUE(panel.isNull());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the editor closed with its panel";
        if (wholeWindow) {
            EXPECT_TRUE(editor.isNull());
        } else {
            ASSERT_TRUE(hostAlive);
            EXPECT_TRUE(editor.isNull()) << "the editor was deleted once, after its loop ended";
            delete host;
        }
    }
}

} // namespace
