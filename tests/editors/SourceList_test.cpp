/*
 * Tests the source list inside a copy-files action window: rows added directly, dropped from
 * outside or chosen through the plus segment's menu and dialogs, rows removed by the minus
 * segment, when each segment is enabled, and caption labels that turn their radio buttons on.
 * SourceListTest writes five files and a folder into a temporary folder and opens a window on a
 * new action, with a recorded save callback and a scripted prompter that answers every menu and
 * dialog. Rows are read back from the tree's name and type columns, and sources() gives the items
 * in row order.
 */
#include "EditorTestSupport.h"
#include "controls/ColoredLabel.h"
#include "controls/ColoredSegmentButton.h"
#include "core/FileTypes.h"
#include "editors/SourceList.h"
#include "editors/windowActionCopyFiles.h"
#include "editors/windowActionZipFiles.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

using namespace editortest;

namespace {

// The source list in a copy-files window, with five fixture files a.txt .. e.txt and a folder.
class SourceListTest : public testing::Test {
protected:
    // The prompter is made before services, which takes it, matching the order the members are
    // declared in.
    SourceListTest() : prompter(std::make_shared<ScriptedPrompter>()), services(prompter)
    {
        InitFileTypes();
        // These become files[0] to files[4], each holding the text "data".
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            files.append(fixture.file(QLatin1String(name)));
        folder = fixture.folder(QStringLiteral("Assets"));
        // No action is passed, so the window edits a new action; it is made after the prompter
        // override, so its menus and dialogs go to the scripted prompter.
        window = std::make_unique<windowActionCopyFiles>(nullptr, recorder.callback());
        window->show();
    }
    SourceList& list() { return window->sourceList(); }
    QTreeWidget* box() { return list().listSources(); }
    // Column 0 of each top-level row holds the shown name.
    QStringList rowNames()
    {
        QStringList names;
        for (int i = 0; i < box()->topLevelItemCount(); ++i)
            names.append(box()->topLevelItem(i)->text(0));
        return names;
    }
    // Column 1 of each top-level row holds the shown type, such as "File" or "Folder".
    QStringList rowTypes()
    {
        QStringList types;
        for (int i = 0; i < box()->topLevelItemCount(); ++i)
            types.append(box()->topLevelItem(i)->text(1));
        return types;
    }
    void addAllFiles()
    {
        for (const QString& path : files)
            list().addSourceRow(Fixture::item(path));
    }
    // Drops the urls on the list as a drag from another application would.
    void drop(const QList<QUrl>& urls, QPoint at)
    {
        // The mime data stays alive on the stack until both events have been sent.
        QMimeData data;
        data.setUrls(urls);
        QWidget* viewport = box()->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // Only a drag whose enter is accepted may drop, so a refused enter ends this helper before
        // the drop is sent.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
    }
    // Segment 1 is the minus segment.
    bool minusEnabled() { return list().buttonsFiles()->SegmentAt(1)->Enabled(); }
    // Segment 0 is the plus segment.
    bool plusEnabled() { return list().buttonsFiles()->SegmentAt(0)->Enabled(); }

    Fixture fixture;
    QStringList files;
    QString folder;
    Recorder recorder;
    std::shared_ptr<ScriptedPrompter> prompter;
    ServicesOverride services;
    // Declared last, the window is destroyed first, before the prompter override and the fixture
    // folder go away.
    std::unique_ptr<windowActionCopyFiles> window;
};

} // namespace

TEST_F(SourceListTest, RowsKeepTheOrderAddedAndShowNameTypeAndTheItemItself)
{
    const auto folderItem = Fixture::item(folder);
    const auto file = Fixture::item(files[2]);
    list().addSourceRow(file);
    list().addSourceRow(folderItem);
    // Duplicates are not merged: the same item gives a second row.
    list().addSourceRow(file); // a second row for the same file

    EXPECT_EQ(box()->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(box()->headerItem()->text(1), QStringLiteral("Type"));
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("c.txt"), QStringLiteral("Assets"), QStringLiteral("c.txt")}));
    EXPECT_EQ(rowTypes(), (QStringList{QStringLiteral("File"), QStringLiteral("Folder"), QStringLiteral("File")}));
    const auto sources = list().sources();
    ASSERT_EQ(sources.size(), 3);
    EXPECT_EQ(sources[0].get(), file.get());
    EXPECT_EQ(sources[1].get(), folderItem.get());
    EXPECT_EQ(sources[2].get(), file.get());
    // The type column is 100 pixels wide.
    EXPECT_EQ(box()->columnWidth(1), 100);
    EXPECT_EQ(box()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(box()->dragDropMode(), QAbstractItemView::InternalMove);
    EXPECT_FALSE(window->isWindowModified());

    // A row moved to another place is saved there: the tags are read in row order.
    box()->insertTopLevelItem(0, box()->takeTopLevelItem(1));
    // Row 1 (the folder) was moved to the top, so the tags read in the new order give folder,
    // c.txt, c.txt.
    EXPECT_EQ(paths(list().sources()), (QStringList{folder, files[2], files[2]}));
}

TEST_F(SourceListTest, DroppedFilesAndFoldersGoToTheEndInTheDragsOrder)
{
    addAllFiles();
    // The drop lands on the middle row, yet the rows still go to the end.
    const QRect middle = box()->visualItemRect(box()->topLevelItem(2));
    drop({QUrl::fromLocalFile(files[4]), QUrl(QStringLiteral("about:blank")), QUrl::fromLocalFile(folder),
          QUrl::fromLocalFile(files[0])},
         middle.center());

    // Eight rows, five old and three new: about:blank is no local file, so it adds no row, and
    // a.txt is added a second time.
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                                       QStringLiteral("d.txt"), QStringLiteral("e.txt"), QStringLiteral("e.txt"),
                                       QStringLiteral("Assets"), QStringLiteral("a.txt")}));
    EXPECT_EQ(rowTypes().mid(5), (QStringList{QStringLiteral("File"), QStringLiteral("Folder"), QStringLiteral("File")}));
    EXPECT_EQ(paths(list().sources()).mid(5), (QStringList{files[4], folder, files[0]}));
    // Adding rows, even by drop, does not mark the window modified.
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(SourceListTest, PlusAddsFilesOrAFolderThroughTheMenuAndDialogs)
{
    struct Case {
        const char* title;
        // 0 picks File in the menu, 1 picks Folder.
        int menuChoice; // -1: menu dismissed
        std::optional<QStringList> chosen; // nothing: dialog cancelled
        QStringList expectedNames;
        QList<ScriptedPrompter::Kind> prompts;
        QString dialogTitle;
    };
    using K = ScriptedPrompter::Kind;
    const QList<Case> cases = {
        {"four files, in the dialog's order", 0, QStringList{files[3], files[0], files[2], files[1]},
         {QStringLiteral("d.txt"), QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("b.txt")},
         {K::PopupMenu, K::OpenFiles}, QStringLiteral("Select Files")},
        {"file dialog cancelled", 0, std::nullopt, {}, {K::PopupMenu, K::OpenFiles}, QStringLiteral("Select Files")},
        {"a folder", 1, QStringList{folder}, {QStringLiteral("Assets")}, {K::PopupMenu, K::SelectFolder},
         QStringLiteral("Select Folder")},
        {"folder dialog cancelled", 1, std::nullopt, {}, {K::PopupMenu, K::SelectFolder}, QStringLiteral("Select Folder")},
        {"menu dismissed", -1, std::nullopt, {}, {K::PopupMenu}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case starts with no rows and an empty record of prompts.
        box()->clear();
        prompter->clear();
        // The menu answer is scripted first; then the dialog that choice opens gets its answer, a
        // folder dialog taking only the first chosen path.
        prompter->answerButton(c.menuChoice);
        if (c.menuChoice == 0)
            prompter->answerPaths(c.chosen);
        else if (c.menuChoice == 1)
            prompter->answerPath(c.chosen ? std::optional<QString>(c.chosen->front()) : std::nullopt);
        // Presses the plus segment directly, without a mouse click.
        list().buttonsFiles_Pressed(0);

        EXPECT_EQ(rowNames(), c.expectedNames);
        ASSERT_EQ(prompter->prompts().size(), c.prompts.size());
        for (int i = 0; i < c.prompts.size(); ++i)
            EXPECT_EQ(prompter->prompts()[i].kind, c.prompts[i]);
        // The first prompt is always the menu, offering File and Folder in that order.
        EXPECT_EQ(prompter->prompts()[0].buttons, (QStringList{QStringLiteral("File"), QStringLiteral("Folder")}));
        if (c.prompts.size() > 1) {
            EXPECT_EQ(prompter->prompts()[1].title, c.dialogTitle);
        }
        // Every prompt the list made had a scripted answer waiting.
        EXPECT_EQ(prompter->unscriptedCount(), 0);
        EXPECT_FALSE(window->isWindowModified());
    }
}

TEST_F(SourceListTest, MinusRemovesTheSelectedRowsAndMarksTheWindowModified)
{
    addAllFiles();
    // With no row selected the minus press removes nothing and leaves the window unmodified.
    list().buttonsFiles_Pressed(1); // nothing selected
    EXPECT_EQ(list().rowCount(), 5);
    EXPECT_FALSE(window->isWindowModified());

    // Rows 0, 2 and 3 are a.txt, c.txt and d.txt, leaving b.txt and e.txt.
    for (int row : {0, 2, 3})
        box()->topLevelItem(row)->setSelected(true);
    list().buttonsFiles_Pressed(1);
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("b.txt"), QStringLiteral("e.txt")}));
    EXPECT_EQ(paths(list().sources()), (QStringList{files[1], files[4]}));
    // Unlike adding, removing rows marks the window modified.
    EXPECT_TRUE(window->isWindowModified());

    // An index with no segment is ignored.
    list().buttonsFiles_Pressed(7); // no such segment
    EXPECT_EQ(list().rowCount(), 2);
}

TEST_F(SourceListTest, MinusIsEnabledOnlyWhileARowIsSelected)
{
    addAllFiles();
    // Both segments are enabled when the window opens, before any selection.
    EXPECT_TRUE(plusEnabled());
    EXPECT_TRUE(minusEnabled());

    box()->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(minusEnabled());
    box()->clearSelection();
    // Clearing the selection disables minus while plus stays enabled.
    EXPECT_FALSE(minusEnabled());
    EXPECT_TRUE(plusEnabled());
    box()->topLevelItem(4)->setSelected(true);
    EXPECT_TRUE(minusEnabled());
    list().buttonsFiles_Pressed(1);
    // The removed row was the only one selected, so nothing is selected now and minus turns off.
    EXPECT_FALSE(minusEnabled());
    EXPECT_TRUE(plusEnabled());

    // A click on the disabled segment does nothing.
    int presses = 0;
    QObject::connect(list().buttonsFiles(), &ColoredSegmentButton::Pressed, [&] { ++presses; });
    // The right half of the button, where the minus segment sits; its centre gets the click.
    const QRect segment = list().buttonsFiles()->rect().adjusted(list().buttonsFiles()->width() / 2, 0, 0, 0);
    QTest::mouseClick(list().buttonsFiles(), Qt::LeftButton, {}, segment.center());
    EXPECT_EQ(presses, 0);
    // Still four rows: the press on the disabled segment removed nothing.
    EXPECT_EQ(list().rowCount(), 4);
}

TEST_F(SourceListTest, CaptionLabelsTurnTheirRadioButtonsOn)
{
    QRadioButton* absolute = window->radioAbsolute();
    QRadioButton* library = window->radioStaticLibrary();
    // On a new action the static library button is the one checked.
    ASSERT_TRUE(library->isChecked());

    // A right click on the caption changes nothing.
    QTest::mouseClick(list().cLabelAbs(), Qt::RightButton);
    EXPECT_FALSE(absolute->isChecked());
    EXPECT_TRUE(library->isChecked());

    QTest::mouseClick(list().cLabelAbs(), Qt::LeftButton);
    EXPECT_TRUE(absolute->isChecked());
    EXPECT_FALSE(library->isChecked());
    QTest::mouseClick(list().cLabelAbs(), Qt::LeftButton);
    // A second click leaves it on: the caption turns its button on, never off.
    EXPECT_TRUE(absolute->isChecked());

    // Released outside the label: the label took the press, so its radio button turns on.
    QTest::mousePress(list().cLabelStaticLibrary(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(list().cLabelStaticLibrary(), Qt::LeftButton, {}, QPoint(-40, 90));
    EXPECT_TRUE(library->isChecked());
    EXPECT_FALSE(absolute->isChecked());
}

TEST(SourceListInZipWindow, CaptionClicksRunTheZipWindowsRadioHandlers)
{
    InitFileTypes();
    // A zip window on a new action with an empty save callback, outside the fixture.
    windowActionZipFiles window(nullptr, {});
    window.show();
    QTest::mouseClick(window.sourceList().cLabelAbs(), Qt::LeftButton);
    EXPECT_TRUE(window.radioAbsolute()->isChecked());
    // Choosing absolute disables the destination file name field and enables Browse.
    EXPECT_FALSE(window.fieldDestinationFilename()->isEnabled());
    EXPECT_TRUE(window.buttonBrowse()->isEnabled());
}
