#include "app/App.h"

#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/MainMenuBar.h"
#include "app/RecentList.h"
#include "app/SingleInstance.h"
#include "core/SettingsProvider.h"
#include "core/SocketFactory.h"
#include "platform/AppPaths.h"
#include "platform/DeferredCall.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileOpenEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <algorithm>
#include <cstdio>

// Debug lines off unless enabled, e.g. with QT_LOGGING_RULES="quillstack.*.debug=true".
Q_LOGGING_CATEGORY(lcSingleInstance, "quillstack.singleinstance", QtInfoMsg)

namespace {
App* gInstance = nullptr;

const QString kSocketEntry = QStringLiteral("mutex");
const QString kDSNPlaceholder = QStringLiteral("<<YOUR DSN>>");
const QString kUnhandledTitle = QStringLiteral("Oopsie!");
const QString kUnhandledMessage = QStringLiteral("An error has occurred. Would you like to submit it to the developer?");
const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");
const QString kNotAProjectTitle = QStringLiteral("Not a Project");
const QString kMissingProjectTitle = QStringLiteral("Project File Missing");
const QString kQuitBeforeBuildEnded = QStringLiteral("The program was quit before the build ended.");

// A file item for a path received in a request: a shell path, aliases followed.
BookmarkedFolderItemPtr itemFromShellPath(const QString& path)
{
    auto item = std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Shell, true);
    return item->IsNull() ? nullptr : item;
}

bool namesNoProject(const QString& value)
{
    return value.isEmpty() || value.compare(SingleInstanceKeys::Nil, Qt::CaseInsensitive) == 0;
}
} // namespace

App::App(Options options, QObject* parent)
    : QObject(parent)
    , mOptions(std::move(options))
{
    mDataFolder = mOptions.dataFolder.isEmpty() ? AppPaths::applicationData() + QLatin1Char('/') + mOptions.identifier
                                                : mOptions.dataFolder;
    mSocketPath = QDir(mDataFolder).filePath(kSocketEntry);
    mQuitCall = new DeferredCall(this);
    mLastWindowCheck = new DeferredCall(this);
    gInstance = this;
    // Every window of the program, later ones and dialogs included, carries the icon from here.
    installApplicationIcon();
}

App::~App()
{
    Event_Closing();
    if (gInstance == this)
        gInstance = nullptr;
}

App* App::instance()
{
    return gInstance;
}

void App::setCrashReporterStarter(CrashReporterStarter starter, QString dsn)
{
    mCrashReporterStarter = std::move(starter);
    mCrashReportDSN = std::move(dsn);
}

void App::installUnhandledErrorHandler()
{
    setUnhandledErrorHandler([this](std::exception_ptr error) { Event_UnhandledException(error); });
}

void App::installDocumentOpenedHandler()
{
    mHandlesDocuments = true;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

void App::handleTerminationSignals(TerminationSignals* termination)
{
    mTermination = termination;
    if (!termination)
        return;
    connect(termination, &TerminationSignals::requested, this,
            guard([this](int signalNumber) { quitApplication(kExitBySignalBase + signalNumber); }));
    connect(termination, &TerminationSignals::endingAtOnce, this, guard([this](int) {
                // Nothing here may wait: no question, no window closed, no reply awaited.
                if (mOptions.endUnattendedRun)
                    mOptions.endUnattendedRun(kQuitBeforeBuildEnded);
                if (mFactory)
                    mFactory->quitAnsweredAtOnce();
            }));
}

bool App::eventFilter(QObject* watched, QEvent* event)
{
    if (mHandlesDocuments && event->type() == QEvent::FileOpen && watched == QCoreApplication::instance()) {
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        guarded([this, &file] { Event_DocumentOpened(file); });
        return true;
    }
    // A closed window hides before it goes; a minimised one hides too but stays visible, which
    // the check, run once the event that hid it is over, tells apart.
    if (mWatchesLastWindow && event->type() == QEvent::Hide && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow()) {
        mLastWindowCheck->start(0, [this] { guarded([this] { quitIfNoWindowIsLeft(); }); });
    }
    return QObject::eventFilter(watched, event);
}

void App::quitIfNoWindowIsLeft()
{
    if (!mStarted || mEnded || mQuitting || QApplication::activeModalWidget() || MainMenuBar::hasShownWindow())
        return;
    qCDebug(lcSingleInstance) << "The last window has gone: quitting";
    quitApplication(0);
}

void App::quit(int exitCode)
{
    mEnded = true;
    if (mOptions.quit)
        mOptions.quit(exitCode);
    else
        QCoreApplication::exit(exitCode);
}

void App::Event_Opening()
{
    if (std::exchange(mOpened, true))
        return;
    guarded([this] {
        if (!InitializeSentry())
            return;
        SingleInstance::preparePrivateFolder(mDataFolder);
        mLock = std::make_unique<SingleInstanceLock>(mDataFolder, mOptions.identifier);
        // The notice only repeats the path; a run that nobody watches goes on without it.
        CommandLine::QuotedNotice notice;
        if (!mOptions.endUnattendedRun)
            notice = [](const QString& message) { Services::prompter().alert(QString(), message); };
        const BookmarkedFolderItemPtr project = CommandLine::buildProject(mOptions.arguments, notice);
        // Files the system handed over before the opening ran come with the command line's.
        const QStringList documents = CommandLine::handedFiles(mOptions.arguments) + std::exchange(mEarlyDocuments, {});
        if (mLock->tryEnter())
            startFirstInstance(project, documents);
        else
            startForwarding(project, documents);
    });
}

bool App::InitializeSentry()
{
    if (!mCrashReporterStarter)
        return true; // no crash reporting in this build
    if (mCrashReportDSN.isEmpty() || mCrashReportDSN.compare(kDSNPlaceholder, Qt::CaseInsensitive) == 0) {
        quit(kExitNoCrashReportDSN);
        return false;
    }
    mSentry = mCrashReporterStarter(mCrashReportDSN);
    if (mSentry) {
        mSentry->SendOfflineExceptions();
        mSentry->applyApplicationOptions();
    }
    return true;
}

void App::startFirstInstance(const BookmarkedFolderItemPtr& project, const QStringList& documents)
{
    mMutexEntered = true;
    // Listen before anything that can fail or wait for the user, so a later instance can always
    // hand over its request; requests wait until the start below is done.
    mServer = new SingleInstanceServer(this);
    connect(mServer, &SingleInstanceServer::requestsReceived, this,
            [this](const QList<SingleInstanceRequest>& requests) { onIPCDataAvailable(requests); });
    // A socket that cannot be bound costs only the forwarding; the program itself still starts.
    guarded([this] {
        mServer->listen(mSocketPath);
        qCDebug(lcSingleInstance).noquote() << "Listening at" << mSocketPath;
    });

    // Each step stands on its own: a failure is reported and the start goes on.
    guarded([this] {
        mSettings = std::make_unique<SettingsProvider>(SettingsProvider::inFolder(mDataFolder));
    });
    guarded([this] {
        mFactory = std::make_unique<SocketFactory>();
        connect(mFactory.get(), &SocketFactory::IDEReady, this,
                guard([this](IDESocket* socket) { onFactorySocketIDEAvailable(socket); }));
        connect(mFactory.get(), &SocketFactory::IDEDisconnected, this,
                guard([this](IDESocket* socket) { onFactorySocketIDEUnavailable(socket); }));
        connect(mFactory.get(), &SocketFactory::IDEStartFailed, this,
                guard([this](IDESocket* socket, const RuntimeException& error) { onFactorySocketIDEFailed(socket, error); }));
    });
    // A start that opens a project ends with that project's window in front and the recent-projects
    // window behind it. The recent window is therefore not activated here: a window system carries
    // out an activation asked for before the window is on screen once it is, which is after the
    // project window has come up, and the recent window would take the front and the keyboard.
    const bool opensProject = project || !documents.isEmpty();
    guarded([this, opensProject] { presentRecentWindow(!opensProject); });
    if (project) {
        guarded([this, &project] {
            if (ProjectWindowContract* window = launchProject(project)) {
                window->showWindow();
                window->Build();
            } else if (mOptions.endUnattendedRun) {
                mOptions.endUnattendedRun(QStringLiteral("The project '%1' was not opened.").arg(project->NativePath()));
            }
        });
    } else if (mOptions.endUnattendedRun) {
        mOptions.endUnattendedRun(QStringLiteral("There is no project to build: name one with -b PROJECT."));
    }
    // The last document opened comes to the front; when none could be opened, the recent window
    // does after all.
    WindowEntry front;
    for (const QString& file : documents) {
        guarded([this, &file, &front] {
            if (ProjectWindowContract* window = openDocument(file))
                front = {QPointer<QWidget>(window->window()), window};
        });
    }
    if (front.widget)
        guarded([&front] { front.window->showWindow(); });
    else if (opensProject && projectWindows().isEmpty())
        guarded([this] { showRecentWindow(); });

    mStarted = true;
    // A run that ends with its build needs no watch; nor does one that has ended already.
    if (mOptions.endsWithLastWindow && !mOptions.endUnattendedRun && !mEnded) {
        mWatchesLastWindow = true;
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(this);
    }
    for (const auto& requests : std::exchange(mEarlyRequests, {}))
        onIPCDataAvailable(requests);
}

void App::startForwarding(const BookmarkedFolderItemPtr& project, const QStringList& documents)
{
    mClient = new SingleInstanceClient(this);
    connect(mClient, &SingleInstanceClient::delivered, this, guard([this] {
                qCDebug(lcSingleInstance) << "Handed over: quitting in" << mOptions.forwardingQuitDelayMs << "ms";
                mQuitCall->start(mOptions.forwardingQuitDelayMs, [this] { doQuit(); });
            }));
    connect(mClient, &SingleInstanceClient::failed, this,
            guard([this](const QString& reason) { onForwardingFailed(reason); }));
    bool handedOver = false;
    if (project) {
        mClient->send(encodeRequest(SingleInstanceKeys::Build, project->ShellPath()));
        handedOver = true;
    }
    for (const QString& file : documents)
        handedOver = forwardDocument(file) || handedOver;
    // A request for the current window would bring it (or the recent-projects window) up over
    // the window of a project handed over, so it goes only alone.
    if (!handedOver)
        mClient->send(encodeRequest(SingleInstanceKeys::Focus, SingleInstanceKeys::Nil));
    mClient->connectTo(mSocketPath, mOptions.forwardingRetryWindowMs);
}

bool App::forwardDocument(const QString& path)
{
    const FolderItem item(path, FolderItem::PathMode::Native, true);
    if (path.isEmpty() || item.IsNull() || !mClient || mClient->hasFailed())
        return false;
    mClient->send(encodeRequest(SingleInstanceKeys::Focus, item.ShellPath()));
    return true;
}

void App::onForwardingFailed(const QString& reason)
{
    const QString message = QStringLiteral("Quillstack could not hand the request to the running instance. %1").arg(reason);
    if (mOptions.reportFailure) {
        mOptions.reportFailure(message);
    } else {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    mQuitCall->cancel();
    quit(kExitCannotForward);
}

void App::Event_Closing()
{
    if (mServer)
        mServer->close();
    if (mLock && mMutexEntered)
        mLock->leave();
}

void App::Event_DocumentOpened(const QString& path)
{
    if (path.isEmpty())
        return;
    // Until the opening has found out which instance this is (it may wait on the user first), the
    // start takes the file.
    if (!mMutexEntered && !mClient) {
        mEarlyDocuments.append(path);
        return;
    }
    if (mMutexEntered) {
        if (ProjectWindowContract* window = openDocument(path))
            window->showWindow();
        return;
    }
    // The first instance has the windows, so it is the one that answers about any file.
    forwardDocument(path);
}

ProjectWindowContract* App::openDocument(const QString& path)
{
    const FolderItem item(path, FolderItem::PathMode::Native, true);
    if (path.isEmpty() || item.IsNull())
        return nullptr;
    if (CommandLine::isProjectDocument(item.NativePath()))
        return launchProject(BookmarkedFolderItem::FromFolderItem(&item));
    reportNotAProject(item.NativePath());
    return nullptr;
}

void App::reportNotAProject(const QString& path)
{
    const QString message = QFileInfo::exists(path)
        ? QStringLiteral("\"%1\" is not a Zazo Quillstack project, so it was not opened.").arg(path)
        : QStringLiteral("\"%1\" does not exist and is not a Zazo Quillstack project, so nothing was opened.").arg(path);
    MessageRequest request;
    request.title = kNotAProjectTitle;
    request.message = message;
    request.explanation = QStringLiteral("Project files end in \".%1\". A project saved under a name without it opens "
                                         "once it is renamed to end in \".%1\".")
                              .arg(CommandLine::kProjectExtension);
    request.cancelButton = 0;
    request.icon = MessageRequest::Icon::Caution;
    Services::prompter().showMessage(request);
}

// By value: the caller's item may live in a recent list that the refill below replaces.
void App::reportMissingProject(BookmarkedFolderItemPtr file)
{
    // The recent-projects window and the Recent menu fill again without it.
    if (RecentList* recents = RecentList::shared())
        guarded([&] { recents->RemoveRecent(file); });
    MessageRequest request;
    request.title = kMissingProjectTitle;
    request.message = QStringLiteral("The project file '%1' does not exist, so it was not opened.").arg(file->NativePath());
    request.explanation = QStringLiteral("It may have been moved, renamed or deleted.");
    request.cancelButton = 0;
    request.icon = MessageRequest::Icon::Caution;
    Services::prompter().showMessage(request);
}

void App::doQuit()
{
    if (mClient)
        mClient->close();
    quit(0);
}

bool App::quitApplication(int exitCode)
{
    // A second request while the first still waits for an answer (a question is open) is that
    // same quit.
    if (mQuitting)
        return false;
    const QScopedValueRollback<bool> quitting(mQuitting, true);
    // An unattended run quit before its build has ended made no library. It ends here, before the
    // windows are asked, so that their questions find it over and are answered without a word.
    if (mOptions.endUnattendedRun)
        mOptions.endUnattendedRun(kQuitBeforeBuildEnded);
    // The windows that may refuse go first, so that a refusal leaves the others untouched (the
    // recent-projects window stays shown).
    const auto refused = [this] {
        // The user keeps the program: a signal that comes later is a request of its own again.
        if (mTermination)
            mTermination->requestRefused();
        return false;
    };
    for (ProjectWindowContract* window : projectWindows()) {
        const QPointer<QWidget> widget(window->window());
        if (widget && !widget->close())
            return refused();
    }
    if (!MainMenuBar::closeAllWindows())
        return refused();
    quit(exitCode);
    return true;
}

bool App::isListening() const
{
    return mServer && mServer->isListening();
}

void App::onIPCDataAvailable(const QList<SingleInstanceRequest>& requests)
{
    if (!mStarted) {
        mEarlyRequests.append(requests);
        return;
    }
    // An error ends the handling of this batch; the requests after it are dropped.
    guarded([&] {
        for (const SingleInstanceRequest& request : requests)
            handleRequest(request);
    });
}

void App::handleRequest(const SingleInstanceRequest& request)
{
    qCDebug(lcSingleInstance).noquote() << "Request" << request.key + QLatin1Char('=') + request.value;
    // Every request that names a project ends with that project's window in front, restored when
    // minimised: the user who hands over a project that is open expects its window, and a build's
    // outcome shows in it.
    if (request.hasKey(SingleInstanceKeys::Focus)) {
        if (namesNoProject(request.value)) {
            if (ProjectWindowContract* window = frontmostWindow())
                window->showWindow();
            else
                showRecentWindow();
            return;
        }
        BookmarkedFolderItemPtr file = itemFromShellPath(request.value);
        if (!file)
            return;
        if (!CommandLine::isProjectDocument(file->NativePath())) {
            reportNotAProject(file->NativePath());
            return;
        }
        if (ProjectWindowContract* window = launchProject(file))
            window->showWindow();
    } else if (request.hasKey(SingleInstanceKeys::Load) || request.hasKey(SingleInstanceKeys::Build)) {
        // An empty path names no project: it never turns into a new untitled window.
        BookmarkedFolderItemPtr file = itemFromShellPath(request.value);
        if (!file)
            return;
        ProjectWindowContract* window = launchProject(file);
        if (!window)
            return;
        window->showWindow();
        if (request.hasKey(SingleInstanceKeys::Build))
            window->Build();
    }
}

QList<ProjectWindowContract*> App::projectWindows() const
{
    QList<ProjectWindowContract*> windows;
    for (const WindowEntry& entry : mWindows) {
        if (entry.widget)
            windows.append(entry.window);
    }
    return windows;
}

ProjectWindowContract* App::launchProject(const BookmarkedFolderItemPtr& file)
{
    mWindows.removeIf([](const WindowEntry& entry) { return entry.widget.isNull(); });
    if (file && !file->IsNull()) {
        const QString wanted = file->CanonicalPath();
        for (const WindowEntry& entry : std::as_const(mWindows)) {
            const BookmarkedFolderItemPtr shown = entry.window->projectFile();
            if (shown && !shown->IsNull() && shown->CanonicalPath() == wanted)
                return entry.window;
        }
        // A window for a file that is gone would show an empty project under the file's name.
        if (!file->Exists()) {
            reportMissingProject(file);
            return nullptr;
        }
    }
    if (!mProjectWindowFactory) {
        qWarning() << "No project window is available to open" << (file ? file->NativePath() : QStringLiteral("a new project"));
        return nullptr;
    }
    ProjectWindowContract* window = mProjectWindowFactory(file && !file->IsNull() ? file : nullptr);
    addProjectWindow(window);
    return window;
}

void App::addProjectWindow(ProjectWindowContract* window)
{
    if (!window || !window->window())
        return;
    QWidget* widget = window->window();
    mWindows.removeIf([](const WindowEntry& entry) { return entry.widget.isNull(); });
    if (std::any_of(mWindows.cbegin(), mWindows.cend(), [widget](const WindowEntry& entry) { return entry.widget == widget; }))
        return;
    mWindows.append({QPointer<QWidget>(widget), window});
}

void App::showRecentWindow()
{
    presentRecentWindow(true);
}

void App::presentRecentWindow(bool bringForward)
{
    if (!mRecentWindow) {
        if (!mRecentWindowFactory)
            return;
        mRecentWindow.reset(mRecentWindowFactory());
        if (!mRecentWindow)
            return;
    }
    if (bringForward)
        MainMenuBar::bringForward(mRecentWindow.get());
    else
        mRecentWindow->show();
}

ProjectWindowContract* App::frontmostWindow() const
{
    // A closed window is hidden before it is deleted, later.
    for (auto entry = mActivated.crbegin(); entry != mActivated.crend(); ++entry) {
        if (entry->widget && entry->widget->isVisible())
            return entry->window;
    }
    return nullptr;
}

void App::setFrontmostWindow(ProjectWindowContract* window)
{
    if (!window || !window->window())
        return;
    QWidget* widget = window->window();
    mActivated.removeIf([widget](const WindowEntry& entry) { return entry.widget.isNull() || entry.widget == widget; });
    mActivated.append({QPointer<QWidget>(widget), window});
}

void App::onFactorySocketIDEAvailable(IDESocket* socket)
{
    // Every window that holds this very socket is told, in window order.
    for (ProjectWindowContract* window : projectWindows()) {
        if (window->socket() == socket)
            window->onSocketAvailable(socket);
    }
}

void App::onFactorySocketIDEUnavailable(IDESocket* socket)
{
    for (ProjectWindowContract* window : projectWindows()) {
        if (window->socket() == socket)
            window->onSocketUnavailable(socket);
    }
}

void App::onFactorySocketIDEFailed(IDESocket* socket, const RuntimeException& error)
{
    for (ProjectWindowContract* window : projectWindows()) {
        if (window->socket() == socket)
            window->onSocketFailed(socket, error.Message());
    }
}

bool App::Event_UnhandledException(std::exception_ptr error)
{
    // Nobody could answer the question, and the build may be left half done: the run ends.
    if (mOptions.endUnattendedRun) {
        mOptions.endUnattendedRun(QStringLiteral("An error has occurred: %1").arg(describeException(error)));
        return true;
    }
    qWarning().noquote() << "Unhandled error:" << describeException(error);
    MessageRequest request;
    request.title = kUnhandledTitle;
    request.message = kUnhandledMessage;
    request.buttons = {kYes, kNo};
    request.defaultButton = 0;
    request.cancelButton = 1;
    request.icon = MessageRequest::Icon::Caution;
    if (Services::prompter().showMessage(request) != 0)
        return true;
    if (!mSentry) {
        qWarning() << "No crash reporter is available; the error was not sent.";
        return true;
    }
    const bool saveBeforeSending = mSentry->saveBeforeSending();
    try {
        mSentry->setSaveBeforeSending(true);
        mSentry->submitUnhandledError(error);
        mSentry->sendAbnormalSession();
    } catch (...) {
        qWarning().noquote() << "Sending the error report failed:" << describeException(std::current_exception());
    }
    try {
        mSentry->setSaveBeforeSending(saveBeforeSending);
    } catch (...) {
    }
    return true;
}
