#pragma once
// Helpers of the action editor tests: a folder of fixture files, a save callback that records
// what it receives, the user's gestures on a window, and the screenshot folder.

#include "TestSupport.h"
#include "controls/ColoredButton.h"
#include "core/BookmarkedFolderItem.h"
#include "editors/ActionValues.h"
#include "editors/windowAction.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QList>
#include <QTemporaryDir>
#include <QWidget>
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

inline void pressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace editortest
