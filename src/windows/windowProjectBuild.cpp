// The build run of the project window: the checks before a build, the building state, the
// progress page fed by the build processor, polite and forced cancellation, and the endings
// (destination replaced, error shown, cancelled).

#include "windows/windowProject.h"

#include "app/App.h"
#include "controls/TitleBarButton.h"
#include "core/BuildProcessor.h"
#include "core/IDESocket.h"
#include "platform/DeferredCall.h"
#include "platform/DesktopServices.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"
#include "windows/ProjectWindowParts.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
const QString kCancel = QStringLiteral("Cancel");
const QString kCancelNow = QStringLiteral("Cancel Now");
const QString kNoIDEToStart = QStringLiteral("The build cannot start: the project has no Zazo IDE application that can be "
                                             "started. Choose one under General > IDE Path.");

bool applicationIsBuilding()
{
    App* app = App::instance();
    return app && app->isBuilding();
}

void setApplicationBuilding(bool building)
{
    if (App* app = App::instance())
        app->setBuilding(building);
}

void setDeterminate(QProgressBar* bar, int value)
{
    if (bar->maximum() == 0)
        bar->setRange(0, 100);
    bar->setValue(std::clamp(value, 0, 100));
}
} // namespace

void windowProject::Build()
{
    // The IDE's start may fail in the same turn (the window was just made): waiting from now on,
    // the press hears of that failure and ends with its message.
    if (!socketAvailable && msocket && !mIDEStopped) {
        waitForIDEThenBuild();
        return;
    }
    // Callers are socket and start-up handlers: the press runs once they have returned, so that no
    // question of the build is shown while such a handler is still under way, and in its turn
    // among the window's boxes.
    mBuildPress->start(0, [this] { guarded([this] { showInTurn([this] { pressBuildFromCode(); }); }); });
}

void windowProject::pressBuildFromCode()
{
    if (socketAvailable || mIDEStopped) {
        buttonBuild_Pressed();
        return;
    }
    if (!msocket) {
        Services::prompter().alert(QString(), kNoIDEToStart, this);
        return;
    }
    waitForIDEThenBuild();
}

void windowProject::waitForIDEThenBuild()
{
    // The IDE has not answered yet: the press waits for it, once, for a bounded time.
    if (mBuildWaitsForIDE)
        return;
    mBuildWaitsForIDE = true;
    mIDEWait->start(ideAnswerTimeoutMs, [this] {
        guarded([this] {
            const QString application = msocket ? msocket->IDEPath.NativePath()
                                      : mProject->ZazoPath ? mProject->ZazoPath->NativePath()
                                                           : QString();
            giveUpWaitingForIDE(QStringLiteral("The Zazo IDE '%1' did not answer in time (%2 s); the build was not started.")
                                    .arg(application)
                                    .arg(std::max(1, (ideAnswerTimeoutMs + 999) / 1000)));
        });
    });
}

void windowProject::giveUpWaitingForIDE(const QString& message)
{
    mIDEWait->cancel();
    mBuildWaitsForIDE = false;
    tellInTurn(message);
}

bool windowProject::processorBusy() const
{
    return mProcessor->CurrentStage() != BuildProcessor::Stages::Idle || mProcessor->IsFinalPhaseRunning();
}

void windowProject::buttonBuild_Pressed()
{
    if (mIDEStopped && !socketAvailable) {
        // The IDE was given up: the press starts it again, and the build follows once it answers.
        startNewIDE();
        if (!msocket) {
            Services::prompter().alert(QString(), kNoIDEToStart, this);
            return;
        }
        waitForIDEThenBuild();
        return;
    }
    if (!mProject->DestinationPath) {
        Services::prompter().alert(QString(), QStringLiteral("You must set a destination path."), this);
        return;
    }
    if (applicationIsBuilding() || mBuilding || processorBusy()) {
        Services::prompter().alert(QString(),
                                   QStringLiteral("A build is currently running. Please wait for it to complete."), this);
        return;
    }
    if (const QString problem = metadataValueProblem(mProject->Metadata); !problem.isEmpty()) {
        Services::prompter().alert(QString(), problem, this);
        return;
    }
    if (isChanged()) {
        MessageRequest request;
        request.title = QStringLiteral("Save Changes");
        request.message = QStringLiteral("You have unsaved changes.");
        request.explanation = QStringLiteral("Do you wish to save these changes before building?");
        request.buttons = {QStringLiteral("Yes"), QStringLiteral("No"), kCancel};
        request.defaultButton = 0;
        request.cancelButton = 2;
        request.parent = this;
        // The window may be closed and deleted while the question is open.
        const QPointer<windowProject> alive(this);
        const int answer = Services::prompter().showMessage(request);
        if (!alive)
            return;
        if (answer == 0) {
            if (!saveAs())
                return;
            setChanged(false);
        } else if (answer != 1) {
            return;
        }
        // Another window may have started a build while the question was open.
        if (applicationIsBuilding() || mBuilding || processorBusy()) {
            Services::prompter().alert(
                QString(), QStringLiteral("A build is currently running. Please wait for it to complete."), this);
            return;
        }
    }

    buttonCancel->setText(kCancel);
    mInFinalPhase = false;
    mFinalResultWanted = false;
    // The window is free again after a Cancel Now in the final phase, and the destination may
    // change before that phase's library arrives: it goes where this build was meant to put it.
    mBuildDestination = mProject->DestinationPath->NativePath();
    enableUI(false);
    setApplicationBuilding(true);
    mBuilding = true;
    mProcessor->steps = mProject->Steps;
    mProcessor->Metadata = BuildProcessor::typedMetadata(mProject->Metadata);
    static_cast<ProjectWindowParts::PagePanel*>(primaryPanel)->setValue(1);
    buttonCancel->setEnabled(true);
    mProcessor->socket = msocket;
    // A build the processor refuses or fails to start leaves neither this window nor the
    // application in the building state.
    bool begun = false;
    try {
        begun = mProcessor->Begin();
    } catch (...) {
        if (mBuilding)
            endBuild(false);
        throw;
    }
    if (!begun && mBuilding) {
        endBuild(false);
        Services::prompter().alert(QString(), QStringLiteral("The build could not be started."), this);
    }
}

void windowProject::buttonCancel_Pressed()
{
    const QString caption = buttonCancel->text();
    // The final phase puts the library together from what the IDE has built already: a cancel
    // lets it run to its end, and its Completed still replaces the destination.
    const BuildProcessor::Stages stage = mProcessor->CurrentStage();
    if (mBuilding && !mProcessor->CurrentStep()
        && (stage == BuildProcessor::Stages::Compiling || stage == BuildProcessor::Stages::CleaningUp
            || mProcessor->IsFinalPhaseRunning()))
        mInFinalPhase = true;
    if (caption == kCancel) {
        mProcessor->Cancel(false);
        buttonCancel->setText(kCancelNow);
    } else if (caption == kCancelNow) {
        if (!mInFinalPhase) {
            mProcessor->Cancel(true);
            return;
        }
        // At once, as for any Cancel Now: the window is free again; the library follows.
        if (mBuilding) {
            mFinalResultWanted = true;
            leaveBuilding();
        }
    }
}

void windowProject::processor_StatusUpdated()
{
    BuildStep* step = mProcessor->CurrentStep();
    const BuildProcessor::Stages stage = mProcessor->CurrentStage();
    if (mBuilding && !step && (stage == BuildProcessor::Stages::Compiling || stage == BuildProcessor::Stages::CleaningUp))
        mInFinalPhase = true;
    labelStep->setText(step ? QStringLiteral("Step: ") + step->Name + QStringLiteral(" (") + mProcessor->StageToString() +
                                  QStringLiteral(")")
                            : mProcessor->StageToString());
    if (mProcessor->CurrentProgress() < 0) {
        progressStep->setRange(0, 0);
        progressAction->setRange(0, 0);
        return;
    }
    setDeterminate(progressStep, mProcessor->CurrentProgress());
    if (!step) {
        labelAction->setText(QStringLiteral("Complete"));
        setDeterminate(progressAction, 100);
    } else {
        labelAction->setText(QStringLiteral("Action: ") + step->CurrentStatus());
        setDeterminate(progressAction, int(step->CurrentProgress()));
    }
}

void windowProject::processor_Completed()
{
    const FolderItem result = mProcessor->Result;
    mInFinalPhase = false;
    // A Cancel Now during the final phase left the building state at once; the library it still
    // made replaces the destination all the same. A build that ended otherwise (a closed window)
    // replaces nothing.
    const bool late = !mBuilding && std::exchange(mFinalResultWanted, false);
    if (!mBuilding && !late) {
        if (!result.IsNull() && result.Exists())
            guarded([&] { result.Remove(); });
        return;
    }
    QString failure;
    try {
        replaceDestination();
    } catch (const RuntimeException& error) {
        failure = error.Message();
    }
    if (failure.isEmpty() && checkShowResult->isChecked())
        Services::desktop().revealFolder(QFileInfo(mBuildDestination).absolutePath());
    if (!result.IsNull() && result.Exists())
        guarded([&] { result.Remove(); });
    // A late library leaves the building state alone: the window left it at the Cancel Now, and
    // the application's flag may belong to another window's build by now.
    if (late)
        emit buildEnded(failure.isEmpty());
    else
        endBuild(failure.isEmpty());
    if (!failure.isEmpty())
        tellInTurn(failure);
}

void windowProject::replaceDestination()
{
    const QString destination = mBuildDestination;
    const QString folder = QFileInfo(destination).absolutePath();
    // The new library is copied beside the destination and renamed over it, so the destination
    // is at every moment either the old library, whole, or the new one.
    const QString partial = QDir(folder).filePath(QStringLiteral(".%1.%2.part")
                                                      .arg(QFileInfo(destination).fileName(),
                                                           QUuid::createUuid().toString(QUuid::WithoutBraces)));
    try {
        if (!QDir().mkpath(folder))
            throw IOException(QStringLiteral("The folder '%1' cannot be made.").arg(folder));
        copyFileOrFolder(mProcessor->Result.NativePath(), partial);
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0)
            throw IOException(QString::fromLocal8Bit(std::strerror(errno)), errno);
    } catch (const RuntimeException& error) {
        if (QFileInfo::exists(partial))
            guarded([&] { FolderItem(partial, FolderItem::PathMode::Native).Remove(); });
        throw IOException(QStringLiteral("The built library could not be put at '%1'. %2 The library that was there "
                                         "before is unchanged.")
                              .arg(destination, asSentence(error.Message())),
                          error.ErrorNumber());
    }
}

void windowProject::processor_Error(const RuntimeException& error)
{
    mInFinalPhase = false;
    // After a Cancel Now during the final phase the window waits for that phase's library; the
    // user learns why none came.
    if (std::exchange(mFinalResultWanted, false)) {
        emit buildEnded(false);
        tellInTurn(error.Message());
        return;
    }
    if (!mBuilding)
        return;
    endBuild(false);
    tellInTurn(error.Message());
}

void windowProject::processor_Cancelled()
{
    if (!mBuilding)
        return;
    endBuild(false);
}

void windowProject::endBuild(bool completed)
{
    leaveBuilding();
    emit buildEnded(completed);
}

void windowProject::leaveBuilding()
{
    mBuilding = false;
    setApplicationBuilding(false);
    enableUI(true);
    static_cast<ProjectWindowParts::PagePanel*>(primaryPanel)->setValue(0);
}

void windowProject::enableUI(bool enabled)
{
    listNav->setEnabled(enabled);
    buttonBuild->setEnabled(enabled);
    buttonBrowse->setEnabled(enabled);
    buttonBrowseIDE->setEnabled(enabled);
    checkShowResult->setEnabled(enabled);
    if (currentStepView)
        currentStepView->setEnabled(enabled);
    listMetadata->setEnabled(enabled);
    if (enabled)
        updateBuildButton();
}

void windowProject::updateBuildButton()
{
    if (mBuilding) {
        buttonBuild->setEnabled(false);
        return;
    }
    // Build is available only while the IDE answers and the processor has really stopped: a build
    // cancelled at once may still be finishing its last phase.
    const bool busy = processorBusy();
    // An IDE that was given up leaves Build on: the press is the way to start it again.
    buttonBuild->setEnabled((socketAvailable || mIDEStopped) && !busy);
    if (busy)
        mIdlePoll->start(kIdlePollMs, [this] { guarded([this] { updateBuildButton(); }); });
}
