#pragma once
// One step of a project's build: a Zazo project in text format, the targets to build it for and
// its ordered pre-build and post-build actions. This file holds what a step is and how it is read
// and written; the run over the IDE socket (Begin, Cancel) is kept apart from it.

#include "core/BookmarkedFolderItem.h"
#include "core/BuildAction.h"
#include "platform/Errors.h"
#include "platform/Json.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class IDESocket;

class BuildStep : public QObject {
    Q_OBJECT
public:
    // The targets a step can build; the value is what the project file stores. Values read from a
    // file that name no member are kept.
    enum class BuildTargets : qint64 {
        WindowsIntel64 = 1,
        WindowsARM64 = 2,
        macOSIntel64 = 3,
        macOSARM64 = 4,
        macOSUniversal = 5,
        LinuxIntel64 = 6,
        LinuxARM64 = 7,
        AndroidEmulator = 8,
        AndroidDevice = 9,
        iOSSimulator = 10,
        iOSDevice = 11,
    };
    Q_ENUM(BuildTargets)

    // The kind of Zazo project, read from its "Type" line.
    enum class ProjectTypes : int { Desktop = 0, iOS = 1, Web = 2, Android = 3, Console = 4 };
    Q_ENUM(ProjectTypes)

    // Where a running step stands.
    enum class Stages : int { Idle = 0, LoadingProject = 1, RunningPrebuild = 2, BuildingTarget = 3, RunningPostbuild = 4 };
    Q_ENUM(Stages)

    // A step for the project file (none: a step without project). An existing file has its type read
    // (IOException when it cannot be read); a missing one is offered for replacement through the
    // prompter and marks the step LoadedDirty.
    explicit BuildStep(const BookmarkedFolderItemPtr& projectFile = nullptr, QObject* parent = nullptr);
    // A step from a step object of the project file (null: an empty step). Throws the reader's
    // exception for an action object without "type", a list element that is not an object, "targets"
    // that is not a list, or a project file that exists but cannot be read, and OutOfBoundsException
    // for more than kMaxTargets different targets. A missing project file is offered for replacement
    // as above.
    explicit BuildStep(const Json& object, QObject* parent = nullptr);
    // Ends a shell-script action that still runs.
    ~BuildStep() override;

    // The step object: "name", "project", "prebuild", "postbuild", "targets", in that order; an empty
    // list is written as the empty object.
    Json toJSON() const;

    // The project file. Setting a file reads its project type (IOException when it cannot be read).
    BookmarkedFolderItemPtr ProjectPath() const { return mProjectPath; }
    void setProjectPath(const BookmarkedFolderItemPtr& projectFile);
    // The type last read from the project file (Desktop until one is read).
    ProjectTypes ProjectType() const { return mProjectType; }
    // The name of ProjectType; empty until a project file has been read.
    QString ProjectTypeName() const { return mProjectTypeName; }

    QString Name;
    QList<BuildActionPtr> PrebuildSteps;
    QList<BuildActionPtr> PostbuildSteps;
    // In build order; reading a file drops zeros and repeated values.
    QList<BuildTargets> TargetPlatforms;
    // Targets a step read from a file may keep: eleven exist, and values that name none are only
    // kept from hand-edited files; a run looks each target's position up in the list.
    static constexpr qsizetype kMaxTargets = 256;
    // Set when a constructor found the project file missing and asked the user; never cleared.
    bool LoadedDirty = false;

    // Lookups of the target and project type tables; any other value gives "Unknown", -1 and 3.
    static QString targetEnumToString(BuildTargets target);
    static int targetEnumToInteger(BuildTargets target);
    // How many folder levels above the built application the target's library is looked for.
    static int targetLibraryLevels(BuildTargets target);
    static QString projectTypeToString(ProjectTypes type);
    // The type of a "Type" value of a project file ("Desktop", "iOS", "Web2", "Android", "Console",
    // any letter case), or nothing for any other value.
    static std::optional<ProjectTypes> projectTypeFromValue(const QString& value);
    // The action for an action object, chosen by its "type" ignoring letter case; an unknown type
    // gives a plain BuildAction. Throws KeyNotFoundException without "type".
    static BuildActionPtr buildActionFromJSON(const Json& object);

    // The IDE client the run drives; set by the build processor before Begin.
    QPointer<IDESocket> socket;
    BuildTargets CurrentBuildTarget() const { return mCurrentBuildTarget; }
    double CurrentProgress() const { return mCurrentProgress; }
    Stages CurrentStage() const { return mCurrentStage; }
    QString CurrentStatus() const { return mCurrentStatus; }

    // --- Run over the IDE socket (BuildStepRun.cpp) ---
    // Starts a run: opens the project in the IDE, runs the pre-build actions, builds every target,
    // runs the post-build actions. The run ends with exactly one Completed or one Error, except after
    // Cancel with force, after which it raises nothing more.
    void Begin();
    // Asks the run to end at its next turn (Completed follows): a shell-script action that runs is
    // let finish first. With force, detaches at once and ends a running shell script with every
    // process it started.
    void Cancel(bool force);
    // The unpacked library folder returned for the last built target; copy-files and zip actions
    // whose destination is the library root use it. Begin clears it.
    BookmarkedFolderItemPtr LibraryRoot() const { return libraryRoot; }
    // Called by a BuildCompleted handler whose folder is still being unpacked: post-build actions
    // that write into the library root wait until LibraryRootReady names that folder.
    void WaitForLibraryRoot();
    // The folder a handler returned is complete; a run waiting for it goes on with its post-build
    // actions (or ends, when it was cancelled meanwhile).
    void LibraryRootReady(const FolderItem& folder);
    // --- end of the run's public part ---

signals:
    // A target's library was found. The handler unpacks it and stores the unpacked folder in
    // *unpackedFolder (left null when there is none); that folder becomes the library root. A
    // handler that unpacks it in the background calls WaitForLibraryRoot, and LibraryRootReady once
    // the folder is complete.
    void BuildCompleted(BuildStep* step, const FolderItem& library, BuildStep::BuildTargets target,
                        FolderItem* unpackedFolder);
    // The step finished its post-build actions, or ended after Cancel.
    void Completed(BuildStep* step);
    // The step cannot go on.
    void Error(BuildStep* step, const RuntimeException& error);
    // Stage, status text or progress changed.
    void StatusUpdated(BuildStep* step);

private:
    void readStepObject(const Json& object);
    QList<BuildActionPtr> readActionList(const Json& value, const QString& legacyName) const;
    void handleMissingProjectFile();
    // Reads the type from the project file; the last usable "Type" line wins, none keeps the type.
    void readProjectType();

    BookmarkedFolderItemPtr mProjectPath;
    ProjectTypes mProjectType = ProjectTypes::Desktop;
    QString mProjectTypeName;

    // State of a run.
    BuildTargets mCurrentBuildTarget = BuildTargets(0);
    double mCurrentProgress = 0;
    Stages mCurrentStage = Stages::Idle;
    QString mCurrentStatus;

    // --- Run over the IDE socket (BuildStepRun.cpp) ---
    enum class ActionList { Prebuild, Postbuild };
    void loadSocket();
    void unloadSocket();
    void openProjectFile();
    void checkProjectOpened();
    void buildNext();
    void runPrebuildAction();
    void runPostbuildAction();
    // How a list's run stopped: at its end, waiting for a running action, or with the run ended.
    enum class ListProgress { Done, Waiting, Ended };
    // Runs the list from its position on. A shell-script action is started and the list goes on
    // when it has ended (onActionFinished); every other kind runs to its end at once.
    ListProgress runActions(ActionList list);
    void runActionList(ActionList list);
    void onActionFinished(const std::optional<RuntimeException>& failure);
    // The status text of a list while none of its actions is running.
    static QString listStatus(ActionList list);
    // Ends a running shell-script action and its processes; nothing more is heard of it.
    void stopRunningAction();
    void prebuildFinished();
    // True when a post-build action copies or zips into the library root.
    bool postbuildWritesLibraryRoot() const;
    void postbuildFinished();
    void onBuildCompleted(const FolderItem& application);
    void onBuildFailed();
    void onError(const RuntimeException& error);
    void onProjectLoaded(const FolderItem& project);
    void onScriptCompleted(const QString& text);
    void onScriptError(const QString& scriptName, const Json& error);
    // Ends the run: detaches from the socket and raises Completed, or Error with failure.
    void finishRun();
    void failRun(const RuntimeException& failure);
    // A socket event after a polite cancel: ends the run, unless a shell script still runs.
    void endCancelledTurn();
    void addUnit();
    void setStatus(Stages stage, const QString& status);
    static std::optional<FolderItem> findLibraryFile(const FolderItem& folder);

    bool isCancelling = false;
    bool runActive = false;
    bool projectOpened = false;
    BookmarkedFolderItemPtr libraryRoot;
    int prebuildStep = 0;
    int postbuildStep = 0;
    int stepActionCount = 0;
    int stepActionCurrent = 0;
    // IDE-script actions sent and not answered yet; the run completes only once all have answered.
    int pendingScripts = 0;
    bool postbuildDone = false;
    // The library root is still being unpacked (its path), and the post-build actions wait for it.
    bool libraryRootPending = false;
    QString pendingLibraryRoot;
    bool waitingForLibraryRoot = false;
    QList<QMetaObject::Connection> socketConnections;
    // The shell-script action that runs, and the list it belongs to; the list goes on when it ends.
    BuildActionPtr mRunningAction;
    ActionList mRunningList = ActionList::Prebuild;
    // --- end of the run's private part ---
};

using BuildStepPtr = std::shared_ptr<BuildStep>;
