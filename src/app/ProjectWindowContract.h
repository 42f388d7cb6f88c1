#pragma once
// What the application shell needs of a project window. The project window implements this
// interface and is created only through App::launchProject, by the factory registered with
// App::setProjectWindowFactory.

#include "core/BookmarkedFolderItem.h"

#include <QString>
#include <functional>

class IDESocket;
class QWidget;

class ProjectWindowContract {
public:
    virtual ~ProjectWindowContract() = default;

    // The window itself. A project window is deleted when it closes, so the shell, which only
    // watches it, never finds a closed window.
    virtual QWidget* window() = 0;
    // The file of the window's project, or none for a project never saved.
    virtual BookmarkedFolderItemPtr projectFile() const = 0;
    // The IDE socket the window requested from App::factory(), or null when it requested none.
    virtual IDESocket* socket() const = 0;
    // The IDE behind the window's socket answered: open the steps' projects, enable Build.
    virtual void onSocketAvailable(IDESocket* socket) = 0;
    // The window's IDE went away without being asked to quit, before or after it answered: disable
    // Build (and, for an IDE that had answered, start another instance of it).
    virtual void onSocketUnavailable(IDESocket* socket) = 0;
    // The factory gave up the window's IDE before it answered (it could not be started, it quit
    // first, it did not answer in time); message says so and names the IDE application.
    virtual void onSocketFailed(IDESocket* socket, const QString& message) = 0;
    // Presses the window's Build button in code; the build starts under the window's own rules.
    virtual void Build() = 0;
    // Shows the window, restored when minimised, and brings it forward as the active window.
    virtual void showWindow() = 0;
};

// Makes a new project window for a file, or an untitled one for none. The window takes care of a
// missing or unreadable file. Returns the window; its QWidget must have no parent (it is a
// top-level window) and delete itself when closed.
using ProjectWindowFactory = std::function<ProjectWindowContract*(const BookmarkedFolderItemPtr& file)>;
