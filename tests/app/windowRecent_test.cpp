/*
 * Tests the recent-projects window against a RecentList kept in a temporary settings folder.
 * RecentWindowTest creates real project files and feeds them to the list with addRecent, or writes
 * the stored JSON by hand. It creates the window with a launch callback that records each opened
 * path, using "<new>" for a new project. Tests drive the window through its list, keys, synthetic
 * double presses, scripted prompts and grabbed images, then check what is shown, what is launched
 * and what is stored under RecentList::kSettingsKey. The path-shortening helpers are also checked
 * on their own, without a window.
 */
#include "TestSupport.h"
#include "app/RecentList.h"
#include "app/windowRecent.h"
#include "controls/ColoredButton.h"
#include "controls/DarkScrollBars.h"
#include "controls/VelvaneColors.h"
#include "core/FileTypes.h"
#include "core/SettingsProvider.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/TitleBarStyling.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

QString screenshotPath(const QString& name)
{
    const QString folder = QDir(binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(name);
}

// A double click as the platform delivers it: press, release, double-click press, release.
void doublePress(QWidget* target, QPoint pos)
{
    // Each event is sent directly, so no real double-click interval or timing is involved; the
    // button state reports the left button held on both presses and no button after each release.
    const QPointF global = target->mapToGlobal(QPointF(pos));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(pos), global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

// A recent-projects window over a recent list in a private folder, recording what it launches.
class RecentWindowTest : public testing::Test {
protected:
    // The initialisers depend on declaration order: dir is built before settings uses its path,
    // and settings before recents reads it.
    RecentWindowTest() : settings(SettingsProvider::inFolder(dir.filePath(QStringLiteral("settings")))), recents(settings)
    {
        // Registers the file types before any project is created or listed.
        InitFileTypes();
    }

    QString project(const QString& relative)
    {
        // Creates the file and its parent folders, writes an empty JSON object and returns the
        // full path, so the recent list sees an existing file.
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        writeTextFile(path, "{}");
        return path;
    }
    void addRecent(const QString& path)
    {
        recents.UpdateRecents(std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native));
    }
    std::unique_ptr<windowRecent> makeWindow()
    {
        // The window passes a null item to ask for a new project, which is recorded as "<new>";
        // otherwise the item's native path is recorded.
        auto window = std::make_unique<windowRecent>(recents, [this](const BookmarkedFolderItemPtr& file) {
            launched.append(file ? file->NativePath() : QStringLiteral("<new>"));
        });
        return window;
    }
    QStringList rowTexts(windowRecent& window)
    {
        QStringList texts;
        for (int i = 0; i < window.list()->count(); ++i)
            texts.append(window.list()->item(i)->text());
        return texts;
    }
    QStringList tagPaths(windowRecent& window)
    {
        QStringList paths;
        for (const BookmarkedFolderItemPtr& tag : window.rowTags())
            paths.append(tag->NativePath());
        return paths;
    }
    void select(windowRecent& window, int row) { window.list()->setCurrentRow(row); }

    // Removed with all its contents when the fixture ends, taking the settings file and the
    // projects with it.
    QTemporaryDir dir;
    SettingsProvider settings;
    RecentList recents;
    QStringList launched;
};

} // namespace

TEST(windowRecentShortening, ShortenStringKeepsEqualHalvesAroundTheEllipsis)
{
    const QString forty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCD");
    ASSERT_EQ(forty.size(), 40);
    struct Case {
        QString text;
        int n;
        QString expected;
    };
    // Every case fits halves of (n − 4) / 2 characters, rounded down and never below zero, around
    // one ellipsis. For example 39 gives 17 + 1 + 17, 37 gives 16 per side, 8 gives 2 and 4 gives
    // 0. A limit at or above the length returns the text whole.
    const QList<Case> cases = {
        {forty, 40, forty},
        {forty, 41, forty},
        {forty, 39, forty.left(17) + QChar(0x2026) + forty.right(17)},
        {forty, 38, forty.left(17) + QChar(0x2026) + forty.right(17)},
        {forty, 37, forty.left(16) + QChar(0x2026) + forty.right(16)},
        {QStringLiteral("abcdefghij"), 8, QStringLiteral("ab…ij")},
        {QStringLiteral("abcdefghij"), 9, QStringLiteral("ab…ij")},
        {QStringLiteral("abcdefghij"), 4, QStringLiteral("…")},
        {QStringLiteral("abcdefghij"), 1, QStringLiteral("…")}, // never half a negative count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(c.text).arg(c.n).toStdString());
        EXPECT_EQ(windowRecent::shortenString(c.text, c.n), c.expected);
    }
    // The result can fall short of the limit: 39 gives 35 characters, because both halves stay
    // equal.
    EXPECT_EQ(windowRecent::shortenString(forty, 39).size(), 35);
}

TEST_F(RecentWindowTest, ShortPathsStayWholeAndLongOnesFitTheList)
{
    auto window = makeWindow();
    // The text may use the window width less the text margin.
    const int width = windowRecent::kWidth - windowRecent::kTextMargin;
    const QFontMetrics metrics(window->list()->font());

    const QString shortPath = QStringLiteral("/home/me/A.quillstack");
    EXPECT_EQ(window->shortenToWidth(shortPath, width), shortPath);

    const QString longPath = QStringLiteral("/home/me/projects/") + QString(120, QLatin1Char('x')) +
                             QStringLiteral("/deep/inside/Library.quillstack");
    const QString shown = window->shortenToWidth(longPath, width);
    ASSERT_EQ(shown.count(QChar(0x2026)), 1);
    const qsizetype half = shown.indexOf(QChar(0x2026));
    // The shortened path keeps the same number of characters from the start and from the end of
    // the original.
    EXPECT_EQ(shown.size(), 2 * half + 1);
    EXPECT_TRUE(longPath.startsWith(shown.left(half)));
    EXPECT_TRUE(longPath.endsWith(shown.right(half)));
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
    // The longest form that fits: one more character on each side would not.
    const QString wider = longPath.left(half + 1) + QChar(0x2026) + longPath.right(half + 1);
    EXPECT_GT(metrics.horizontalAdvance(wider), width);
}

TEST_F(RecentWindowTest, OpeningListsEachExistingFileOnceNewestFirst)
{
    const QString a = project(QStringLiteral("A.quillstack"));
    const QString b = project(QStringLiteral("B.quillstack"));
    const QString gone = project(QStringLiteral("gone.quillstack"));
    // A symbolic link to A, stored before A, shows that entries naming the same file are listed
    // once, under the first name met.
    const QString link = dir.filePath(QStringLiteral("link-to-A.quillstack"));
    ASSERT_TRUE(QFile::link(a, link));
    // Stored by hand: duplicates that the store itself would not write.
    settings.SetValue(RecentList::kSettingsKey,
                      QStringLiteral("[\"%1\",\"%2\",\"%3\",\"%4\",\"%2\"]").arg(link, b, a, gone));
    QFile::remove(gone);

    auto window = makeWindow();
    window->show();
    EXPECT_TRUE(window->property(TitleBarStyling::kStyledProperty).toBool());
    // Of the five stored entries, the link and b are kept. a is dropped because the link already
    // names that file, gone is dropped because it was deleted, and the second b is a duplicate.
    EXPECT_EQ(tagPaths(*window), (QStringList{link, b}));
    EXPECT_EQ(rowTexts(*window), (QStringList{link, b}));
    // Nothing is selected on opening, so Return cannot open a row by accident.
    EXPECT_TRUE(window->list()->selectedItems().isEmpty());
}

TEST_F(RecentWindowTest, DoublePressAndReturnOpenTheSelectedRow)
{
    const QString a = project(QStringLiteral("A.quillstack"));
    const QString b = project(QStringLiteral("B.quillstack"));
    // Rows are newest first, so b is row 0 and a is row 1.
    addRecent(a);
    addRecent(b);
    auto window = makeWindow();
    window->show();

    QTest::keyClick(window->list(), Qt::Key_Return);
    EXPECT_TRUE(launched.isEmpty()); // nothing selected

    select(*window, 1);
    QTest::keyClick(window->list(), Qt::Key_Return);
    EXPECT_EQ(launched, QStringList{a});

    select(*window, 0);
    const QRect rowRect = window->list()->visualItemRect(window->list()->item(0));
    // The double press goes to the viewport, the widget that receives the list's mouse events.
    doublePress(window->list()->viewport(), rowRect.center());
    EXPECT_EQ(launched, (QStringList{a, b}));
    EXPECT_TRUE(window->isVisible()); // opening a project leaves the window as it is
}

// The window has one size: the window system is told its smallest and largest size are that
// size, and it is offered a close button only, so it shows no maximise (nor minimise) button.
TEST_F(RecentWindowTest, HasAFixedSizeAndOnlyACloseButton)
{
    auto window = makeWindow();
    window->show();
    QCoreApplication::processEvents();
    const QSize size = window->size();
    // The fixed size is set on the list's parent widget. The window's own size is then taken as
    // found and must be both its minimum and its maximum.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("listRecents"))->parentWidget()->size(),
              QSize(windowRecent::kWidth, windowRecent::kHeight));
    EXPECT_EQ(window->minimumSize(), size);
    EXPECT_EQ(window->maximumSize(), size);
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->minimumSize(), size);
    EXPECT_EQ(window->windowHandle()->maximumSize(), size);
    const Qt::WindowFlags flags = window->windowHandle()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    // Unlike the about box, this window keeps a close button.
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowFullscreenButtonHint));
    for (const QSize asked : {QSize(64, 64), QSize(800, 700)}) {
        window->resize(asked);
        EXPECT_EQ(window->size(), size);
    }
    window->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->size(), size);
}

TEST_F(RecentWindowTest, EscapeAndClosingOnlyHide)
{
    addRecent(project(QStringLiteral("A.quillstack")));
    auto window = makeWindow();
    window->show();
    QTest::keyClick(window->list(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    window->show();
    // close() reports success yet only hides the window; the row is still there afterwards, so
    // showing it again gives the same list.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->list()->count(), 1);
}

TEST_F(RecentWindowTest, ContextMenuRemovesAndClears)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    const QString a = project(QStringLiteral("A.quillstack"));
    const QString b = project(QStringLiteral("B.quillstack"));
    const QString c = project(QStringLiteral("C.quillstack"));
    for (const QString& path : {a, b, c})
        addRecent(path);
    auto window = makeWindow();
    window->show();

    // answerButton(-1) scripts the next menu as dismissed. A leading ! marks an entry that is
    // listed but unavailable, as the empty-list menu at the end shows for Clear. Here Remove is
    // unavailable because no row is selected.
    prompter->answerButton(-1);
    window->listRecents_ConstructContextualMenu({});
    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_EQ(prompter->prompts()[0].buttons, (QStringList{"!Remove", "-", "Clear"})); // no row selected
    EXPECT_EQ(window->rightclickRow(), -1);
    // Without a right-clicked row, Remove reports that nothing was handled.
    EXPECT_FALSE(window->listRecents_ContextualMenuItemSelected(QStringLiteral("Remove")));

    // Rows are c, b, a, so row 1 is b. Answering index 0 picks Remove, and b leaves both the
    // window and the stored JSON.
    select(*window, 1);
    prompter->answerButton(0);
    window->listRecents_ConstructContextualMenu({});
    EXPECT_EQ(prompter->prompts()[1].buttons, (QStringList{"Remove", "-", "Clear"}));
    EXPECT_EQ(tagPaths(*window), (QStringList{c, a}));
    EXPECT_EQ(settings.Lookup(RecentList::kSettingsKey, {}), QStringLiteral("[\"%1\",\"%2\"]").arg(c, a));

    // An unknown item name is refused.
    EXPECT_FALSE(window->listRecents_ContextualMenuItemSelected(QStringLiteral("Something else")));

    // Index 2 is Clear, since index 1 is the separator; clearing stores an empty JSON array.
    prompter->answerButton(2);
    window->listRecents_ConstructContextualMenu({});
    EXPECT_EQ(window->list()->count(), 0);
    EXPECT_EQ(settings.Lookup(RecentList::kSettingsKey, {}), QStringLiteral("[]"));

    prompter->answerButton(-1);
    window->listRecents_ConstructContextualMenu({});
    // With no rows left, both entries are unavailable.
    EXPECT_EQ(prompter->prompts()[3].buttons, (QStringList{"!Remove", "-", "!Clear"}));
}

TEST_F(RecentWindowTest, RemovingTheLastRowStoresAnEmptyObject)
{
    addRecent(project(QStringLiteral("A.quillstack")));
    auto window = makeWindow();
    window->show();
    select(*window, 0);
    auto prompter = std::make_shared<ScriptedPrompter>();
    // The prompter override is installed after the window is shown, which is enough because the
    // prompter is only asked when the menu is built.
    ServicesOverride services(prompter);
    prompter->answerButton(0);
    window->listRecents_ConstructContextualMenu({});
    // Removing the last row stores an empty object, unlike Clear, which stores an empty array.
    EXPECT_EQ(settings.Lookup(RecentList::kSettingsKey, {}), QStringLiteral("{}"));
    EXPECT_EQ(window->list()->count(), 0);
}

TEST_F(RecentWindowTest, ButtonsOpenANewOrAChosenProject)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    const QString a = project(QStringLiteral("A.quillstack"));
    auto window = makeWindow();
    window->show();
    auto* buttonNew = window->findChild<ColoredButton*>(QStringLiteral("buttonNew"));
    auto* buttonOpen = window->findChild<ColoredButton*>(QStringLiteral("buttonOpen"));
    ASSERT_TRUE(buttonNew && buttonOpen);
    EXPECT_EQ(buttonNew->Text(), QStringLiteral("New Project"));
    EXPECT_EQ(buttonOpen->Text(), QStringLiteral("Open Project"));
    EXPECT_EQ(buttonNew->geometry(), QRect(20, 46, 174, 24));
    EXPECT_EQ(buttonOpen->geometry(), QRect(215, 46, 174, 24));

    // Each scripted path answers the next Open press. New launches with a null item, recorded as
    // "<new>"; the nullopt answer launches nothing; the answer a launches a.
    buttonNew->Press();
    prompter->answerPath(std::nullopt);
    buttonOpen->Press();
    prompter->answerPath(a);
    buttonOpen->Press();
    EXPECT_EQ(launched, (QStringList{"<new>", a}));
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("Select Quillstack Project"));
    EXPECT_EQ(prompter->prompts()[0].suggestedName, QStringLiteral("Untitled.quillstack"));
}

TEST_F(RecentWindowTest, HiddenWindowFollowsEveryChangeOfTheList)
{
    // The window is shown once and then hidden; later changes to the list must still reach its
    // rows.
    auto window = makeWindow();
    window->show();
    window->hide();
    const QString a = project(QStringLiteral("A.quillstack"));
    addRecent(a);
    EXPECT_EQ(tagPaths(*window), QStringList{a});
    recents.ClearRecents();
    EXPECT_EQ(window->list()->count(), 0);
}

TEST_F(RecentWindowTest, DamagedStoredListShowsAnEmptyWindow)
{
    // A stored value that is not JSON must give an empty list without raising an unhandled error.
    settings.SetValue(RecentList::kSettingsKey, QStringLiteral("abc"));
    auto window = makeWindow();
    window->show();
    EXPECT_EQ(window->list()->count(), 0);
    EXPECT_TRUE(takeUnhandledErrors().empty());
}

TEST_F(RecentWindowTest, PaintsStripedRowsAndTheSelection)
{
    using namespace VelvaneColors;
    // Added in this order, the rows read Parsers, the long path, net/Http Client, Sound Library.
    // Row 1 is therefore the shortened path, and the selected row 2 is net/Http Client.
    const QStringList names = {QStringLiteral("Sound Library.quillstack"), QStringLiteral("net/Http Client.quillstack"),
                               QStringLiteral("ui/widgets/very/long/folder/name/that/goes/on/and/on/and/on/"
                                              "until/it/no/longer/fits/Controls.quillstack"),
                               QStringLiteral("Parsers.quillstack")};
    for (const QString& name : names)
        addRecent(project(name));
    auto window = makeWindow();
    EXPECT_EQ(window->size(), QSize(409, 300));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zazo Quillstack"));
    window->show();
    select(*window, 2);
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage();
    ASSERT_TRUE(image.save(screenshotPath(QStringLiteral("windowRecent.png"))));

    // Samples the middle of a row at x 400, taking the first row to start at y 78; row 4 lies
    // below the four filled rows.
    const auto pixel = [&](int row) {
        return image.pixelColor(400, 78 + row * windowRecent::kRowHeight + windowRecent::kRowHeight / 2).rgb();
    };
    // Even rows are desaturated and odd rows saturated, while the selected row is drawn in Blue.
    EXPECT_EQ(pixel(0), toQColor(Desaturate(DarkBlue, 10)).rgb());
    EXPECT_EQ(pixel(1), toQColor(Saturate(DarkBlue, 10)).rgb());
    EXPECT_EQ(pixel(2), toQColor(Blue).rgb());
    EXPECT_EQ(pixel(3), toQColor(Saturate(DarkBlue, 10)).rgb());
    EXPECT_EQ(pixel(4), toQColor(Desaturate(DarkBlue, 10)).rgb()); // stripes go on below the rows
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), toQColor(DarkBlue).rgb());
    EXPECT_NE(toQColor(Desaturate(DarkBlue, 10)).rgb(), toQColor(Saturate(DarkBlue, 10)).rgb());
    EXPECT_TRUE(window->list()->item(1)->text().contains(QChar(0x2026))); // the long path
}

TEST_F(RecentWindowTest, ScrollBarOfALongListIsDrawnInTheWindowColours)
{
    // Fourteen zero-padded names give enough rows to need a scroll bar.
    for (int i = 0; i < 14; ++i)
        addRecent(project(QStringLiteral("projects/Library %1.quillstack").arg(i, 2, 10, QLatin1Char('0'))));
    auto window = makeWindow();
    window->show();
    QCoreApplication::processEvents();
    QScrollBar* bar = window->list()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), DarkScrollBars::kThickness);
    const QImage image = window->grab().toImage();
    ASSERT_TRUE(image.save(screenshotPath(QStringLiteral("windowRecentScrollBar.png"))));

    // The handle sits at the top of the track (the list starts scrolled to its top).
    const int x = windowRecent::kWidth - DarkScrollBars::kThickness / 2;
    const QPoint handle(x, 78 + 20);
    const QPoint track(x, windowRecent::kHeight - 4);
    // Blends the handle colour over the track colour so the comparison holds whether or not the
    // handle colour is opaque.
    QImage blend(1, 1, QImage::Format_RGB32);
    blend.fill(DarkScrollBars::trackColour());
    QPainter(&blend).fillRect(0, 0, 1, 1, DarkScrollBars::handleColour());
    // Allows two steps per channel for rounding in the blend.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(near(image.pixelColor(track), DarkScrollBars::trackColour())) << image.pixelColor(track).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(handle), blend.pixelColor(0, 0))) << image.pixelColor(handle).name().toStdString();
    // The rows keep their stripes up to the scroll bar.
    EXPECT_EQ(image.pixelColor(x - DarkScrollBars::kThickness, 78 + 14).rgb(),
              VelvaneColors::toQColor(VelvaneColors::Desaturate(VelvaneColors::DarkBlue, 10)).rgb());
}
