// The run of a build step: a small state machine driven by the IDE socket's events. It opens the
// step's project, runs the pre-build actions, builds each target and hands its library to the owner,
// runs the post-build actions and ends with Completed, or with Error as soon as anything fails.

#include "core/BuildStep.h"

#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "core/BuildActionZip.h"
#include "core/CoreLogging.h"
#include "core/IDESocket.h"
#include "platform/SlotGuard.h"


namespace {

// What a build says when the IDE it drives goes away: the socket's own text names a socket, not
// what happened to the build.
const QString kIDEQuitMessage = QStringLiteral("The Zazo IDE quit during the build.");

const QString kPrebuildStatus = QStringLiteral("Running Prebuild Actions");
const QString kPostbuildStatus = QStringLiteral("Running Postbuild Script");

void logMarker(const char* operation)
{
    qCDebug(lcBuild).noquote() << operation;
}

QString errorText(const Json& error)
{
    if (error.is_object() && error.contains("message") && error["message"].is_string())
        return QString::fromStdString(error["message"].get<std::string>());
    return QString::fromStdString(toCompactJson(error));
}

} // namespace

void BuildStep::Begin()
{
    logMarker("BuildStep.Begin");
    // A step that was cancelled with force may still hold its connections from the earlier run.
    unloadSocket();
    stopRunningAction();
    isCancelling = false;
    runActive = false;
    mCurrentBuildTarget = BuildTargets(0);
    mCurrentStage = Stages::Idle;
    mCurrentStatus = QStringLiteral("Starting...");
    mCurrentProgress = 0;
    stepActionCurrent = 0;
    pendingScripts = 0;
    postbuildDone = false;
    libraryRootPending = false;
    pendingLibraryRoot.clear();
    waitingForLibraryRoot = false;
    // A library root left from an earlier run names a folder that its clean-up removed.
    libraryRoot.reset();
    // The project load counts as a unit too, so that progress ends at 100.
    stepActionCount = 1 + int(PrebuildSteps.size()) + int(TargetPlatforms.size()) + int(PostbuildSteps.size());
    emit StatusUpdated(this);

    if (TargetPlatforms.isEmpty()) {
        emit Error(this, RuntimeException(QStringLiteral("No target platforms specified."), 0));
        return;
    }
    if (!mProjectPath || mProjectPath->IsNull()) {
        emit Error(this, RuntimeException(QStringLiteral("No project file specified for step '%1'.").arg(Name), 0));
        return;
    }
    if (!socket) {
        emit Error(this, NilObjectException(QStringLiteral("Step '%1' has no IDE connection.").arg(Name), 0));
        return;
    }
    runActive = true;
    loadSocket();
    mCurrentStage = Stages::LoadingProject;
    openProjectFile();
}

void BuildStep::Cancel(bool force)
{
    logMarker("BuildStep.Cancel");
    isCancelling = true;
    if (force) {
        unloadSocket();
        runActive = false;
        stopRunningAction();
    }
    // Without force a running shell script is let finish: the run ends when it has.
}

void BuildStep::stopRunningAction()
{
    const BuildActionPtr action = std::exchange(mRunningAction, nullptr);
    if (auto* shell = dynamic_cast<BuildActionShellScript*>(action.get())) {
        qCDebug(lcBuild).noquote() << "BuildStep: stopping the shell script" << shell->Name;
        shell->Kill();
    }
}

void BuildStep::loadSocket()
{
    logMarker("BuildStep.loadSocket");
    if (!socket)
        throw NilObjectException(QStringLiteral("Step '%1' has no IDE connection.").arg(Name), 0);
    IDESocket* ide = socket.data();
    socketConnections << connect(ide, &IDESocket::BuildCompleted, this,
                                 guard([this](const FolderItem& application) { onBuildCompleted(application); }))
                      << connect(ide, &IDESocket::BuildFailed, this, guard([this] { onBuildFailed(); }))
                      << connect(ide, &IDESocket::Error, this,
                                 guard([this](const RuntimeException& error) { onError(error); }))
                      << connect(ide, &IDESocket::ProjectLoaded, this,
                                 guard([this](const FolderItem& project) { onProjectLoaded(project); }))
                      << connect(ide, &IDESocket::ScriptCompleted, this,
                                 guard([this](const QString& text) { onScriptCompleted(text); }))
                      << connect(ide, &IDESocket::ScriptError, this,
                                 guard([this](const QString& name, const Json& error) { onScriptError(name, error); }));
}

void BuildStep::unloadSocket()
{
    if (socketConnections.isEmpty())
        return;
    logMarker("BuildStep.unloadSocket");
    for (const QMetaObject::Connection& connection : std::as_const(socketConnections))
        disconnect(connection);
    socketConnections.clear();
}

void BuildStep::openProjectFile()
{
    logMarker("BuildStep.openProjectFile");
    socket->OpenProjectFile(*mProjectPath);
}

void BuildStep::checkProjectOpened()
{
    logMarker("BuildStep.checkProjectOpened");
    if (!projectOpened)
        openProjectFile();
}

void BuildStep::finishRun()
{
    stopRunningAction();
    unloadSocket();
    runActive = false;
    emit Completed(this);
}

void BuildStep::endCancelledTurn()
{
    // The IDE's answer to the cancel may come while a shell script still runs; the script is let
    // finish, and its end ends the run.
    if (!mRunningAction)
        finishRun();
}

void BuildStep::failRun(const RuntimeException& failure)
{
    qCDebug(lcBuild).noquote() << "BuildStep: run failed:" << failure.Message();
    // The build has failed: a script still running has nothing left to do for it.
    stopRunningAction();
    unloadSocket();
    runActive = false;
    emit Error(this, failure);
}

void BuildStep::addUnit()
{
    ++stepActionCurrent;
    mCurrentProgress = stepActionCount > 0 ? double(stepActionCurrent) / double(stepActionCount) * 100.0 : 0.0;
}

void BuildStep::setStatus(Stages stage, const QString& status)
{
    mCurrentStage = stage;
    mCurrentStatus = status;
}

void BuildStep::onProjectLoaded(const FolderItem& project)
{
    qCDebug(lcBuild).noquote() << "BuildStep.onProjectLoaded" << project.ShellPath();
    // The IDE reports every project it opens, also those the project window asks for: only our own
    // project, while we wait for it, starts the pre-build actions.
    if (mCurrentStage != Stages::LoadingProject || !mProjectPath
        || project.CanonicalPath() != mProjectPath->CanonicalPath())
        return;
    addUnit();
    projectOpened = true;
    setStatus(Stages::RunningPrebuild, kPrebuildStatus);
    emit StatusUpdated(this);
    if (!runActive)
        return;
    prebuildStep = 0;
    runPrebuildAction();
}

QString BuildStep::listStatus(ActionList list)
{
    return list == ActionList::Prebuild ? kPrebuildStatus : kPostbuildStatus;
}

BuildStep::ListProgress BuildStep::runActions(ActionList list)
{
    const QList<BuildActionPtr>& actions = list == ActionList::Prebuild ? PrebuildSteps : PostbuildSteps;
    int& position = list == ActionList::Prebuild ? prebuildStep : postbuildStep;
    while (position < actions.size()) {
        const BuildActionPtr action = actions.at(position);
        bool succeeded = false;
        try {
            if (!action)
                throw NilObjectException(QStringLiteral("Step '%1' holds an empty action.").arg(Name), 0);
            if (auto* script = dynamic_cast<BuildActionIDEScript*>(action.get())) {
                succeeded = script->Execute(socket.data());
                ++pendingScripts;
            } else if (auto* shell = dynamic_cast<BuildActionShellScript*>(action.get())) {
                // A script may run for minutes: the list goes on from onActionFinished, and the
                // event loop (painting, Cancel, the IDE's answers) runs meanwhile.
                qCDebug(lcBuild).noquote() << "BuildStep: running the shell script" << shell->Name;
                mRunningAction = action;
                mRunningList = list;
                if (!shell->Name.isEmpty())
                    mCurrentStatus = listStatus(list) + QStringLiteral(": ") + shell->Name;
                shell->Start([step = QPointer<BuildStep>(this)](const BuildActionShellScript::Outcome& failure) {
                    if (step)
                        step->onActionFinished(failure);
                });
                emit StatusUpdated(this);
                return runActive ? ListProgress::Waiting : ListProgress::Ended;
            } else if (auto* copy = dynamic_cast<BuildActionCopyFiles*>(action.get())) {
                succeeded = copy->Execute(libraryRoot);
            } else if (auto* zip = dynamic_cast<BuildActionZip*>(action.get())) {
                succeeded = zip->Execute(libraryRoot);
            } else {
                succeeded = action->Execute();
            }
        } catch (const RuntimeException& error) {
            failRun(error);
            return ListProgress::Ended;
        } catch (const std::exception& error) {
            failRun(RuntimeException(QString::fromLocal8Bit(error.what()), 0));
            return ListProgress::Ended;
        }
        if (!runActive)
            return ListProgress::Ended; // the socket refused what the action sent, and the run has ended
        if (!succeeded) {
            failRun(RuntimeException(QStringLiteral("The build action '%1' failed.").arg(action->Name), 0));
            return ListProgress::Ended;
        }
        addUnit();
        emit StatusUpdated(this);
        if (!runActive)
            return ListProgress::Ended; // cancelled with force from a handler
        ++position;
    }
    return ListProgress::Done;
}

void BuildStep::onActionFinished(const std::optional<RuntimeException>& failure)
{
    logMarker("BuildStep.onActionFinished");
    if (!std::exchange(mRunningAction, nullptr) || !runActive)
        return;
    const ActionList list = mRunningList;
    mCurrentStatus = listStatus(list);
    // A polite cancel waited for the script; nothing after it runs.
    if (isCancelling) {
        finishRun();
        return;
    }
    if (failure) {
        failRun(*failure);
        return;
    }
    addUnit();
    emit StatusUpdated(this);
    if (!runActive)
        return; // cancelled with force from a handler
    ++(list == ActionList::Prebuild ? prebuildStep : postbuildStep);
    if (isCancelling) {
        finishRun();
        return;
    }
    runActionList(list);
}

void BuildStep::runActionList(ActionList list)
{
    if (list == ActionList::Prebuild)
        runPrebuildAction();
    else
        runPostbuildAction();
}

void BuildStep::runPrebuildAction()
{
    logMarker("BuildStep.runPrebuildAction");
    if (runActions(ActionList::Prebuild) == ListProgress::Done)
        prebuildFinished();
}

void BuildStep::runPostbuildAction()
{
    logMarker("BuildStep.runPostbuildAction");
    if (runActions(ActionList::Postbuild) == ListProgress::Done)
        postbuildFinished();
}

void BuildStep::prebuildFinished()
{
    if (isCancelling) {
        finishRun();
        return;
    }
    buildNext();
}

void BuildStep::postbuildFinished()
{
    // A script that fails in the IDE must fail the run, so the run waits for the scripts' answers.
    postbuildDone = true;
    if (pendingScripts == 0)
        finishRun();
}

void BuildStep::buildNext()
{
    logMarker("BuildStep.buildNext");
    if (isCancelling) {
        finishRun();
        return;
    }
    const qsizetype index = TargetPlatforms.indexOf(mCurrentBuildTarget);
    if (index + 1 >= TargetPlatforms.size()) {
        setStatus(Stages::RunningPostbuild, kPostbuildStatus);
        emit StatusUpdated(this);
        if (!runActive)
            return;
        postbuildStep = 0;
        if (libraryRootPending && postbuildWritesLibraryRoot()) {
            waitingForLibraryRoot = true; // LibraryRootReady goes on
            return;
        }
        runPostbuildAction();
        return;
    }
    const BuildTargets target = TargetPlatforms.at(index + 1);
    qCDebug(lcBuild).noquote() << "Building: " + targetEnumToString(target);
    mCurrentBuildTarget = target;
    setStatus(Stages::BuildingTarget, QStringLiteral("Build for ") + targetEnumToString(target));
    addUnit();
    emit StatusUpdated(this);
    if (!runActive)
        return;
    socket->BuildApp(targetEnumToInteger(target));
}

std::optional<FolderItem> BuildStep::findLibraryFile(const FolderItem& folder)
{
    for (const FolderItem& child : folder.Children()) {
        const QString name = child.Name();
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        if (dot < 0 || name.mid(dot + 1).compare(QStringLiteral("zazo_library"), Qt::CaseInsensitive) != 0)
            continue;
        if (!child.IsFolder())
            return child;
    }
    return std::nullopt;
}

void BuildStep::onBuildCompleted(const FolderItem& application)
{
    logMarker("BuildStep.onBuildCompleted");
    if (isCancelling) {
        endCancelledTurn();
        return;
    }
    if (mCurrentStage != Stages::BuildingTarget)
        return; // not an answer to a build of ours
    const QString label = targetEnumToString(mCurrentBuildTarget);
    if (application.IsNull()) {
        failRun(RuntimeException(QStringLiteral("The IDE did not build target '%1'.").arg(label), 0));
        return;
    }
    FolderItem folder = application;
    for (int level = targetLibraryLevels(mCurrentBuildTarget); level > 0; --level)
        folder = folder.Parent();
    const std::optional<FolderItem> library = findLibraryFile(folder);
    if (!library) {
        failRun(RuntimeException(
            QStringLiteral("Unable to locate compiled library for target '%1'.").arg(label), 0));
        return;
    }

    FolderItem unpacked;
    libraryRootPending = false;
    try {
        emit BuildCompleted(this, *library, mCurrentBuildTarget, &unpacked);
    } catch (const RuntimeException& error) {
        failRun(error);
        return;
    } catch (const std::exception& error) {
        failRun(RuntimeException(QString::fromLocal8Bit(error.what()), 0));
        return;
    }
    if (!runActive)
        return; // cancelled with force from the handler
    libraryRoot = unpacked.IsNull() ? nullptr : BookmarkedFolderItem::FromFolderItem(&unpacked);
    libraryRootPending = libraryRootPending && !unpacked.IsNull();
    pendingLibraryRoot = libraryRootPending ? unpacked.NativePath() : QString();
    buildNext();
}

void BuildStep::WaitForLibraryRoot()
{
    libraryRootPending = true;
}

void BuildStep::LibraryRootReady(const FolderItem& folder)
{
    if (!libraryRootPending || folder.NativePath() != pendingLibraryRoot)
        return; // the library of an earlier target, or of an earlier run
    logMarker("BuildStep.LibraryRootReady");
    libraryRootPending = false;
    if (!std::exchange(waitingForLibraryRoot, false) || !runActive)
        return;
    if (isCancelling) {
        finishRun();
        return;
    }
    runPostbuildAction();
}

bool BuildStep::postbuildWritesLibraryRoot() const
{
    for (const BuildActionPtr& action : PostbuildSteps) {
        if (auto* copy = dynamic_cast<BuildActionCopyFiles*>(action.get());
            copy && copy->DestinationType == BuildActionCopyFiles::DestinationTypes::LibraryRoot)
            return true;
        if (auto* zip = dynamic_cast<BuildActionZip*>(action.get());
            zip && zip->DestinationType == BuildActionZip::DestinationTypes::LibraryRoot)
            return true;
    }
    return false;
}

void BuildStep::onBuildFailed()
{
    logMarker("BuildStep.onBuildFailed");
    if (isCancelling) {
        endCancelledTurn();
        return;
    }
    if (mCurrentStage != Stages::BuildingTarget)
        return;
    failRun(RuntimeException(
        QStringLiteral("The IDE did not build target '%1'.").arg(targetEnumToString(mCurrentBuildTarget)), 0));
}

void BuildStep::onScriptCompleted(const QString& text)
{
    qCDebug(lcBuild).noquote() << "BuildStep.onScriptCompleted" << text;
    // The IDE echoes the name of each script action after the runner has moved on; a cancel waiting
    // for the run's next turn, or the end of the run waiting for its last scripts, cares.
    if (pendingScripts > 0)
        --pendingScripts;
    if (isCancelling)
        endCancelledTurn();
    else if (postbuildDone && pendingScripts == 0)
        finishRun();
}

void BuildStep::onScriptError(const QString& scriptName, const Json& error)
{
    logMarker("BuildStep.onScriptError");
    if (isCancelling) {
        endCancelledTurn();
        return;
    }
    if (mCurrentStage == Stages::LoadingProject) {
        failRun(RuntimeException(QStringLiteral("The IDE could not open the project '%1': %2")
                                     .arg(mProjectPath ? mProjectPath->NativePath() : QString(), errorText(error)),
                                 0));
        return;
    }
    failRun(RuntimeException(QStringLiteral("The IDE script '%1' failed: %2").arg(scriptName, errorText(error)), 0));
}

void BuildStep::onError(const RuntimeException& error)
{
    qCDebug(lcBuild).noquote() << "BuildStep.onError" << error.Message();
    // A connection failure loses the request the run waits for; waiting on would never end.
    if (isCancelling) {
        endCancelledTurn();
        return;
    }
    if (error.ErrorNumber() == IDESocket::ErrorLostConnection) {
        failRun(RuntimeException(kIDEQuitMessage, IDESocket::ErrorLostConnection));
        return;
    }
    failRun(error);
}
