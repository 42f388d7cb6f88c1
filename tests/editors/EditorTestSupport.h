#pragma once
// Helpers of the action editor tests: a folder of fixture files, a save callback that records
// what it receives, the user's gestures on a window, and the screenshot folder.

#include "TestSupport.h"
#include "controls/ColoredButton.h"
#include "core/BookmarkedFolderItem.h"
#include "core/FileTypes.h"
#include "editors/ActionValues.h"
#include "editors/windowAction.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QList>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace editortest {

inline QString screenshotPath(const QString& name)
{
    const QString folder = QDir(binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(name);
}

// Files and folders to choose as sources and destinations.
class Fixture {
public:
    Fixture() { EXPECT_TRUE(dir.isValid()); }
    QString file(const QString& name)
    {
        const QString path = dir.filePath(name);
        writeTextFile(path, "data");
        return path;
    }
    QString folder(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    static BookmarkedFolderItemPtr item(const QString& path)
    {
        return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
    }

    QTemporaryDir dir;
};

// A save callback that records every call.
struct Recorder {
    struct Call {
        BuildActionPtr action;
        ActionValues values;
    };
    windowAction::SaveCallback callback()
    {
        return [this](const BuildActionPtr& action, const ActionValues& values) { calls.append({action, values}); };
    }
    QList<Call> calls;
};

// The paths of a list of items, for comparing.
inline QStringList paths(const QList<BookmarkedFolderItemPtr>& items)
{
    QStringList result;
    for (const auto& item : items)
        result.append(item ? item->NativePath() : QStringLiteral("<none>"));
    return result;
}

// Presses the visible OK button as a mouse click would.
inline void pressOK(windowAction& window)
{
    window.cButtonOK()->Press();
}

// A refused OK: the window stays open, nothing is saved, and of fields only the one named
// flashed shows the error flash.
inline void expectRefused(const windowAction& window, const Recorder& recorder, const QList<QWidget*>& fields,
                          const QString& flashed)
{
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(recorder.calls.isEmpty());
    for (QWidget* field : fields)
        EXPECT_EQ(window.isFlashing(field), field->objectName() == flashed) << field->objectName().toStdString();
}

// An accepted OK: the window closed after one call with the edited action and exactly the keys,
// in order. Returns the values handed over, or null when the check failed.
inline const ActionValues* expectSaved(const windowAction& window, const Recorder& recorder,
                                       const BuildActionPtr& action, const QStringList& keys)
{
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(recorder.calls.size(), 1);
    if (recorder.calls.size() != 1)
        return nullptr;
    EXPECT_EQ(recorder.calls.front().action, action);
    EXPECT_EQ(recorder.calls.front().values.keys(), keys);
    return &recorder.calls.front().values;
}

// A fixture for a files action window (copy files, zip): fixture files, the recorded save callback
// and the scripted prompter; open() shows a window on an action (none: a new action). The gestures
// both windows share come as edits for runOKTable.
template <typename Window>
class FilesWindowTest : public testing::Test {
protected:
    using Edit = std::function<void(Window&)>;
    using Make = std::function<BuildActionPtr()>;

    FilesWindowTest() : prompter(std::make_shared<ScriptedPrompter>()), services(prompter) { InitFileTypes(); }

    // Adds a source row for path.
    static Edit addRowOf(const QString& path)
    {
        return [path](Window& w) { w.sourceList().addSourceRow(Fixture::item(path)); };
    }
    static void chooseAbsolute(Window& w) { w.radioAbsolute()->setChecked(true); }
    // Presses Browse and answers the dialog with path.
    Edit browseTo(const QString& path)
    {
        return [this, path](Window& w) {
            prompter->answerPath(path);
            w.buttonBrowse()->click();
        };
    }

    std::unique_ptr<Window> open(BuildActionPtr action)
    {
        auto window = std::make_unique<Window>(std::move(action), recorder.callback());
        window->show();
        return window;
    }

    Fixture fixture;
    Recorder recorder;
    std::shared_ptr<ScriptedPrompter> prompter;
    ServicesOverride services;
};

// Runs a table of OK presses. Each case names how its action is made (none: a new action), the
// user's edits, and the field that flashes, or none when the values are saved. A refused case must
// flash only that field of fields(window) and save nothing; a saved one must hand over exactly keys,
// in order, which check(case, values) then compares.
template <typename Case, typename Open, typename Fields, typename Check>
void runOKTable(const QList<Case>& cases, Recorder& recorder, Open open, Fields fields, const QStringList& keys,
                Check check)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder.calls.clear();
        const BuildActionPtr action = c.action ? c.action() : nullptr;
        auto window = open(action);
        for (const auto& edit : c.edits)
            edit(*window);
        pressOK(*window);
        if (!c.flashed.isEmpty()) {
            expectRefused(*window, recorder, fields(*window), c.flashed);
            continue;
        }
        const ActionValues* values = expectSaved(*window, recorder, action, keys);
        ASSERT_NE(values, nullptr);
        check(c, *values);
    }
}

inline void pressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace editortest
