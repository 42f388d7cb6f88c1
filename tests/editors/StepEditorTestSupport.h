#pragma once
// Helpers of the step editor tests: Zazo project files in a private folder, presses on list
// cells as the platform delivers them, and the screenshot folder.

#include "EditorTestSupport.h"
#include "TestSupport.h"
#include "controls/ColoredSegmentButton.h"
#include "editors/PanelListBox.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace StepEditorTest {

using editortest::screenshotPath;

// Zazo text-format project files of every type, written into a private folder.
class ProjectFiles {
public:
    // A project file whose "Type" line has value (none: no type line at all).
    QString write(const QString& name, const QString& typeValue)
    {
        QByteArray text = "# Zazo text project\nName=Sample\n";
        if (!typeValue.isNull())
            text += "Type=" + typeValue.toUtf8() + "\n";
        text += "Version=1\n";
        const QString path = dir.filePath(name);
        writeTextFile(path, text);
        return path;
    }
    QString folder(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    QString missing(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

inline void mouse(QWidget* target, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

inline QPoint cellCentre(PanelListBox* list, int row, int column)
{
    return list->visualRect(list->model()->index(row, column)).center();
}

// A press and release on one cell of a list.
inline void pressCell(PanelListBox* list, int row, int column)
{
    const QPoint pos = cellCentre(list, row, column);
    mouse(list->viewport(), QEvent::MouseButtonPress, pos);
    mouse(list->viewport(), QEvent::MouseButtonRelease, pos);
}

inline void pressAt(PanelListBox* list, QPoint pos)
{
    mouse(list->viewport(), QEvent::MouseButtonPress, pos);
    mouse(list->viewport(), QEvent::MouseButtonRelease, pos);
}

inline void key(QWidget* target, Qt::Key key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// A short press on one segment of a segment button, timed by clock (the installed clock).
inline void pressSegment(ColoredSegmentButton* buttons, int index, FakeClock& clock)
{
    buttons->grab(); // the segments learn their places when painted
    const std::optional<QRectF> bounds = buttons->SegmentAt(index)->bounds;
    if (!bounds)
        return;
    const QPoint centre = bounds->center().toPoint();
    mouse(buttons, QEvent::MouseButtonPress, centre);
    clock.advanceMs(50);
    mouse(buttons, QEvent::MouseButtonRelease, centre);
    clock.advanceMs(2000);
}

} // namespace StepEditorTest
