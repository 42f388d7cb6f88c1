#pragma once
// The application object: start-up in its fixed order, the first-instance/later-instance split,
// the requests forwarded over the single-instance socket, opening project windows and routing
// IDE readiness to them, the end of the program with its last window, and the last stop of every
// unhandled error.

#include "app/AppInfo.h"
#include "app/CrashReporting.h"
#include "app/ProjectWindowContract.h"
#include "app/SingleInstanceRequest.h"
#include "core/BookmarkedFolderItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

class DeferredCall;
class IDESocket;
class RuntimeException;
class SettingsProvider;
class SingleInstanceClient;
class SingleInstanceLock;
class SingleInstanceServer;
class SocketFactory;
class TerminationSignals;

class App : public QObject {
    Q_OBJECT
public:
    // Whether a program whose last window has gone ends by default. A desktop that shows running
    // programs without windows (the macOS Dock) keeps it; elsewhere nothing would show it any more,
    // and it would keep the single-instance lock that every later start hands its request to.
    static constexpr bool kEndsWithLastWindow =
#ifdef Q_OS_MACOS
        false;
#else
        true;
#endif

    // Exit code of a later instance that could not hand its request to a first instance.
    static constexpr int kExitCannotForward = 2;
    // Exit code when the crash reporter has no DSN.
    static constexpr int kExitNoCrashReportDSN = 1;
    // A shell's exit status for a process that a signal ended is this plus the signal's number.
    static constexpr int kExitBySignalBase = 128;

    struct Options {
        QString identifier = kApplicationIdentifier;
        // Where the settings, the lock and the socket live; empty means
        // <application data>/<identifier>.
        QString dataFolder;
        // The command-line arguments after the executable, one token each.
        QStringList arguments;
        // A later instance quits this long after handing over its requests.
        int forwardingQuitDelayMs = 1000;
        // How long a later instance keeps trying to reach the first instance.
        int forwardingRetryWindowMs = 2000;
        // Ends the process with an exit code; empty means QCoreApplication::exit.
        std::function<void(int)> quit;
        // Tells the user why a later instance gives up; empty means standard error.
        std::function<void(const QString&)> reportFailure;
        // Set for a run that ends after its command-line build (--quit-after-build), which nobody
        // watches: the "Quoted: " notice is not shown, and an unhandled error, a first start that
        // opens no project to build or a quit ends the run here, with its message, instead of
        // asking. The run ignores every call after its first ending.
        std::function<void(const QString& message)> endUnattendedRun;
        // The first instance quits the way File > Quit does once its last window has closed or
        // hidden: no project window, the recent-projects window hidden, no other window of its own
        // and no question open. A minimised window still counts; a run with endUnattendedRun ends
        // with its build instead.
        bool endsWithLastWindow = kEndsWithLastWindow;
    };

    explicit App(Options options, QObject* parent = nullptr);
    ~App() override;

    // The one application object of the process, or null before it exists.
    static App* instance();

    // Hooks the other subsystems register before Event_Opening runs.
    void setProjectWindowFactory(ProjectWindowFactory factory) { mProjectWindowFactory = std::move(factory); }
    // Makes the recent-projects window; it is made once, on its first show, and kept.
    void setRecentWindowFactory(std::function<QWidget*()> factory) { mRecentWindowFactory = std::move(factory); }
    // Starts the crash reporter with the DSN built into the program at the first step of opening.
    void setCrashReporterStarter(CrashReporterStarter starter, QString dsn);
    // Makes Event_UnhandledException the application-level handler of unhandled errors.
    void installUnhandledErrorHandler();
    // Makes Event_DocumentOpened the receiver of the files the system hands to the application
    // (QFileOpenEvent: a document opened from the file browser on macOS).
    void installDocumentOpenedHandler();
    // Makes the requests to end by signal quit the way File > Quit does (quitApplication), with exit
    // code kExitBySignalBase plus the signal's number. A quit that a window refuses leaves the next
    // signal asking again. When a signal ends the program at once, an unattended run ends first (as
    // quit before its build ended, unless it has ended) and each IDE that answered is asked to quit
    // where that needs no wait (SocketFactory::quitAnsweredAtOnce).
    void handleTerminationSignals(TerminationSignals* termination);

    // Runs the opening steps once: crash reporter, private data folder, lock, command line, then
    // either the first instance's start or forwarding to the first instance.
    void Event_Opening();
    // Leaves the single-instance lock and stops listening (first instance only).
    void Event_Closing();
    // A file handed over by the system or the command line: the first instance opens a project
    // document, or finds its open window, and brings that window forward (restored when minimised),
    // and tells the user, naming the file, why any other file is not opened; a later instance
    // forwards every file as "focus" to the first instance, which does the same. Until the opening
    // has found out which instance this is, a file waits for the start, which opens it in front.
    void Event_DocumentOpened(const QString& path);
    // Asks the user whether to report the error; always returns true (the program goes on). An
    // unattended run is not asked: it ends through endUnattendedRun with the error's message.
    bool Event_UnhandledException(std::exception_ptr error);

    // Closes the forwarding connection when open, then quits with exit code 0. Only a later
    // instance that has handed over its requests ends this way: it has no windows to ask.
    void doQuit();
    // Quits the way File > Quit does: the project windows are asked to close first, oldest first
    // (each its unsaved-changes question, then its IDE asked to quit). When one stays open because
    // its user cancelled, the program goes on and the result is false: the windows after it and
    // every other window (the recent-projects window among them) are left as they were. Otherwise
    // the remaining windows close and the program ends with exitCode; the result is true. An
    // unattended run is ended first (endUnattendedRun, as failed unless it has ended already).
    // A refusal is reported to the receiver of handleTerminationSignals, if any.
    bool quitApplication(int exitCode = 0);
    // The open project window whose project file is the same file (by canonical path, letter case
    // significant), else a new window for the file; a new untitled window for none. A file that
    // does not exist opens nothing: the user is told it is missing, the recent list drops it, and
    // the result is null. Null also when no project window can be made in this build.
    ProjectWindowContract* launchProject(const BookmarkedFolderItemPtr& file);
    // A project window counts among the program's windows from the moment it is on screen, before
    // it asks anything as it opens: its IDE's news reaches it while its opening questions are open
    // (the IDE started before them), and a request for its file finds it once its project is read.
    // A window made through launchProject calls this from its constructor; launchProject adds a
    // window that did not. Null, or a window already known, changes nothing.
    void addProjectWindow(ProjectWindowContract* window);
    // Makes the recent-projects window the first time and shows it on every call.
    void showRecentWindow();

    // The open project windows, oldest first.
    QList<ProjectWindowContract*> projectWindows() const;

    SettingsProvider* settings() const { return mSettings.get(); }
    SocketFactory* factory() const { return mFactory.get(); }
    CrashReportController* sentry() const { return mSentry.get(); }
    QWidget* recentWindow() const { return mRecentWindow.get(); }
    // The project window activated last that is still open (minimised included), else null. It is
    // what a second start without a project brings forward, so it outlives the window's
    // deactivation: the user switched to a terminal, the file browser or the recent-projects
    // window, or minimised it. The active window, which the menu commands act on, is Qt's.
    ProjectWindowContract* frontmostWindow() const;
    // A project window calls this when it is activated. The window's deactivation changes nothing,
    // so the order in which Qt reports the activation of one window and the deactivation of the
    // other does not matter. Null changes nothing.
    void setFrontmostWindow(ProjectWindowContract* window);
    bool isBuilding() const { return mIsBuilding; }
    void setBuilding(bool building) { mIsBuilding = building; }

    // True once this process holds the single-instance lock.
    bool isFirstInstance() const { return mMutexEntered; }
    // True once the first instance accepts forwarded requests.
    bool isListening() const;
    QString dataFolder() const { return mDataFolder; }
    QString socketPath() const { return mSocketPath; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool InitializeSentry();
    // project: the one to open and build (-b); documents: files handed over to open.
    void startFirstInstance(const BookmarkedFolderItemPtr& project, const QStringList& documents);
    // Hands the build (project) and the files (documents) to the first instance; with neither, asks
    // it to bring its current window forward.
    void startForwarding(const BookmarkedFolderItemPtr& project, const QStringList& documents);
    void onIPCDataAvailable(const QList<SingleInstanceRequest>& requests);
    void handleRequest(const SingleInstanceRequest& request);
    // A later instance: sends a file handed to it on to the first instance as "focus"; false when
    // nothing could be sent (no file named, or the connection has failed).
    bool forwardDocument(const QString& path);
    // The project window for a project document, null for any other file (the user is told why).
    ProjectWindowContract* openDocument(const QString& path);
    // Shows the recent-projects window, made the first time; bringForward also raises and activates it.
    void presentRecentWindow(bool bringForward);
    void reportNotAProject(const QString& path);
    void reportMissingProject(BookmarkedFolderItemPtr file);
    void onFactorySocketIDEAvailable(IDESocket* socket);
    void onFactorySocketIDEUnavailable(IDESocket* socket);
    void onFactorySocketIDEFailed(IDESocket* socket, const RuntimeException& error);
    void onForwardingFailed(const QString& reason);
    void quit(int exitCode);
    // Ends the program the way File > Quit does when none of its windows is shown any more.
    void quitIfNoWindowIsLeft();

    struct WindowEntry {
        QPointer<QWidget> widget;
        ProjectWindowContract* window = nullptr;
    };

    Options mOptions;
    QString mDataFolder;
    QString mSocketPath;
    ProjectWindowFactory mProjectWindowFactory;
    std::function<QWidget*()> mRecentWindowFactory;
    CrashReporterStarter mCrashReporterStarter;
    QString mCrashReportDSN;

    std::unique_ptr<SettingsProvider> mSettings;
    std::unique_ptr<SocketFactory> mFactory;
    std::shared_ptr<CrashReportController> mSentry;
    std::unique_ptr<QWidget> mRecentWindow;
    std::unique_ptr<SingleInstanceLock> mLock;
    SingleInstanceServer* mServer = nullptr;
    SingleInstanceClient* mClient = nullptr;
    DeferredCall* mQuitCall = nullptr;
    QPointer<TerminationSignals> mTermination;
    DeferredCall* mLastWindowCheck = nullptr;

    QList<WindowEntry> mWindows;
    // The project windows in the order they were last activated, the latest last.
    QList<WindowEntry> mActivated;
    QList<QList<SingleInstanceRequest>> mEarlyRequests;
    QStringList mEarlyDocuments;
    bool mOpened = false;
    bool mStarted = false;
    bool mMutexEntered = false;
    bool mIsBuilding = false;
    bool mQuitting = false;
    bool mHandlesDocuments = false;
    bool mWatchesLastWindow = false;
    // Set once the program was asked to end: nothing may ask again.
    bool mEnded = false;
};
