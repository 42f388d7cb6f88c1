#pragma once
// Runs one build of a project: the steps one after the other over the project window's IDE socket,
// each delivered library unpacked into the build's temporary folder on a worker while the IDE goes
// on building, then the final phase (wait for the unpacking, merge, metadata, zip, clean-up) on a
// worker thread. The workers are the program's work pool (WorkPool), never Qt's global pool, which
// the windows need to paint. Everything it reports reaches its owner on the thread that owns the
// processor, in the order it happened. However a build ends (completed, failed, cancelled, the
// processor destroyed), its temporary folder is removed in the background once nothing writes
// into it any more.

#include "core/BuildStep.h"
#include "platform/Errors.h"
#include "platform/FolderItem.h"
#include "platform/Json.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <exception>
#include <memory>

class IDESocket;
class QThreadPool;
class MetadataRows;
namespace LibraryMerger {
class DeliveredLibrary;
}

class BuildProcessor : public QObject {
    Q_OBJECT
public:
    enum class Stages : int { Idle = 0, Building = 1, Compiling = 3, CleaningUp = 4, Cancelled = 5 };
    Q_ENUM(Stages)

    explicit BuildProcessor(QObject* parent = nullptr);
    // A processor for the given steps (the same step objects, not copies).
    explicit BuildProcessor(const QList<BuildStepPtr>& steps, QObject* parent = nullptr);
    // Ends a build that still runs without waiting for anything: a step is cancelled with force,
    // which ends its running shell script, the workers stop at their next file, and the build's
    // temporary folder is removed on the work pool once they have.
    ~BuildProcessor() override;

    // Starts a build of steps and returns once the first step has started; the rest happens in event
    // handlers. Refused (false, nothing raised, nothing changed) unless the processor is idle. With no
    // steps it raises Error "No build steps registered." and makes nothing.
    bool Begin();
    // Without force: asks the current step and the IDE to stop; the build ends with Cancelled when
    // the step has finished its turn, a running shell script having ended on its own (a final phase
    // that runs goes on to Completed). With force: the build ends at once with Cancelled; a running
    // shell script is ended with every process it started; a running final phase is stopped, its
    // files removed, and no Completed follows.
    void Cancel(bool force);

    // The label of CurrentStage: "Idle", "Building", "Compiling", "Cleaning up", "Cancelled", else
    // "Unknown".
    QString StageToString() const;
    static QString stageToString(int stage);

    // 0 to 100 while a build runs; -1 once a cancel was requested.
    int CurrentProgress() const { return mCurrentProgress; }
    Stages CurrentStage() const { return mCurrentStage; }
    // The step that runs; none during the final phase and after a step completed.
    BuildStep* CurrentStep() const { return mCurrentStep.get(); }

    // The applied rows of a project, each value converted by its type: "String" as is, "Double" and
    // "Integer" parsed (0 when unreadable, and for NaN and the infinities), "Boolean" true for "1" or "True" (any case), any other
    // type null; numbers and Booleans are read without the blanks around them. Rows whose apply flag
    // is off are left out. Takes time in proportion to the number of rows.
    static Json typedMetadata(const MetadataRows& rows);

    QList<BuildStepPtr> steps;
    // The applied metadata rows stamped into the built library: an object of name to text, number or
    // Boolean; null when not set.
    Json Metadata;
    QPointer<IDESocket> socket;
    // The built .zazo_library in the build's temporary folder; set just before Completed. It is
    // there for the Completed handlers to copy: once they have returned, the build's folder is
    // removed with it.
    FolderItem Result;
    // The unpacked library of each target build, in delivery order.
    QList<FolderItem> compiledLibraries;
    // Where builds make their UUID-named temporary folders; empty: the system's temporary folder.
    QString TemporaryFolder;

    // The build's temporary folder and the items clean-up will remove (for diagnostics and tests).
    FolderItem LibraryTargetPath() const { return libraryTargetPath; }
    QList<FolderItem> CleanupPaths() const { return cleanupPaths; }
    // True while a final phase's worker still runs (also after a forced cancel, until it has stopped).
    bool IsFinalPhaseRunning() const;
    // True while a delivered library of this build is still being unpacked.
    bool IsUnpacking() const;
    // Off: each delivered library is unpacked on the event loop before the step goes on, so the IDE
    // waits for it (for comparison runs only; on by default).
    bool UnpackInBackground = true;
    // The pool whose thread runs the final phase; null: the program's work pool. A test that gives
    // the processor a pool of its own and keeps that pool busy holds a final phase at its start.
    QThreadPool* FinalPhasePool = nullptr;

signals:
    // A cancelled build has stopped.
    void Cancelled(BuildProcessor* sender);
    // The final phase has finished; Result holds the built library.
    void Completed(BuildProcessor* sender);
    // The build could not start, a step failed or the final phase failed; the build has ended.
    void Error(BuildProcessor* sender, const RuntimeException& error);
    // Stage, progress or current step changed, or the current step reported progress.
    void StatusUpdated(BuildProcessor* sender);

private:
    void runStep(qsizetype index);
    void loadStep();
    void unloadStep(BuildStep* step);
    void onBuildCompleted(BuildStep* step, const FolderItem& library, BuildStep::BuildTargets target,
                          FolderItem* unpackedFolder);
    void onStepCompleted(BuildStep* step);
    void onStepError(BuildStep* step, const RuntimeException& error);
    void onStepStatusUpdated(BuildStep* step);
    void startFinalPhase();
    // One delivered library being copied and unpacked on a worker (BuildProcessor.cpp).
    struct Unpacking;
    using UnpackingPtr = std::shared_ptr<Unpacking>;
    void startUnpacking(const UnpackingPtr& unpacking, const std::shared_ptr<LibraryMerger::DeliveredLibrary>& library);
    void onUnpackingFinished(const UnpackingPtr& unpacking);
    // Ends the build with an unpacking's failure: the current step is stopped, Error raised.
    void failBuild(const RuntimeException& failure);
    // The build ended before its final phase: unpacking that still runs stops at its next file and
    // reports nothing. Returns the unpacking workers that have not stopped yet.
    QList<QFuture<void>> abandonUnpacking();
    // The build's folder and what earlier builds left listed, taken off the processor.
    QList<FolderItem> takeLeftovers();
    // Removes those on the work pool once writers have finished (the build has ended).
    void discardBuild(const QList<QFuture<void>>& writers);
    void setStatus(Stages stage, int progress);
    void raiseStatusUpdated();
    void raiseCancelled();

    // Deliveries from the worker, run on the processor's thread.
    void deliverStatus(quint64 phase, Stages stage, int progress);
    void deliverError(quint64 phase, std::exception_ptr error);
    void deliverCompleted(quint64 phase, const FolderItem& result);

    QList<FolderItem> cleanupPaths;
    FolderItem libraryTargetPath;
    bool isCancelling = false;
    int mCurrentProgress = 0;
    Stages mCurrentStage = Stages::Idle;
    BuildStepPtr mCurrentStep;
    QList<QMetaObject::Connection> mStepConnections;

    // The unpacking of this build's libraries, in delivery order, until the final phase takes it.
    QList<UnpackingPtr> mUnpackings;
    // The running build's temporary folder, until the build's end hands it over for removal.
    FolderItem mBuildFolder;
    // What the workers report goes through it, so that none reaches a processor that has gone.
    struct Mailbox;
    std::shared_ptr<Mailbox> mMailbox;

    // The final phase whose deliveries still count (0: none); a forced cancel drops the rest.
    quint64 mActivePhase = 0;
    quint64 mPhaseCounter = 0;
    std::shared_ptr<std::atomic_bool> mPhaseCancel;
    QFuture<void> mWorker;
};
