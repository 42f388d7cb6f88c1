#pragma once
// The document window of one project: a custom title band with the title and the Build button, a
// navigation list (General, Metadata, Build Processes and one row per build step) beside the page
// it selects (settings, metadata, the step editor), and a progress page shown while a build runs.
// The window owns its LibraryProject and its BuildProcessor and shares its IDE socket with the
// application's socket factory. Every question and file dialog goes through the prompter seam;
// revealing the built library's folder goes through the desktop-services seam.
//
// The window reports nothing to a caller: refusals and failures are message boxes, one at a time: a
// box that an event brings (the IDE, the build, a timer) while a dialog is open waits until that
// dialog has been answered. Handlers run guarded, so an error that escapes one reaches the
// application's unhandled-error handling.

#include "app/ProjectWindowContract.h"
#include "core/BookmarkedFolderItem.h"
#include "core/BuildStep.h"
#include "core/IDESocket.h"
#include "core/LibraryProject.h"
#include "core/SocketFactory.h"
#include "platform/Errors.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class BuildProcessor;
class ColoredSegmentButton;
class ColoredSegmentButtonItem;
class DeferredCall;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TitleBarButton;

class windowProject : public QWidget, public ProjectWindowContract {
    Q_OBJECT
public:
    // The design size of the window's content, below the menu bar; also its smallest size, since
    // the controls overlap and the columns collapse below it.
    static constexpr int kWidth = 810;
    static constexpr int kHeight = 460;
    static constexpr int kNavRowHeight = 28;
    // How long a build asked for in code (-b, a forwarded "build") waits for the window's IDE to
    // answer before it gives up with a message: a cold IDE start takes well under a minute.
    static constexpr int kIDEAnswerTimeoutMs = 60000;
    // How often the window looks whether a cancelled build's processor has become idle.
    static constexpr int kIdlePollMs = 50;
    // An IDE that keeps quitting (a crash when it opens a step's project) is started again at most
    // this many times within the period; then the user decides, as supervisors bound restarts.
    static constexpr int kIDERestartLimit = 3;
    static constexpr int kIDERestartPeriodMs = 120000;
    // How often a box that waits for an open dialog looks whether it has been answered: soon
    // enough to follow the answer at once for the eye.
    static constexpr int kDialogPollMs = 100;

    static inline const QString kTitlePrefix = QStringLiteral("Zazo Quillstack - ");
    static inline const QString kNewProjectTitle = QStringLiteral("Zazo Quillstack - New Project");
    static inline const QString kDesignTitle = QStringLiteral("Zazo Quillstack - [New Project]");

    // A window for the project file, or a new untitled project for none; shown at once. Asks the
    // questions of an opened project (missing destination folder, missing IDE) through the prompter.
    explicit windowProject(const BookmarkedFolderItemPtr& file, QWidget* parent = nullptr);
    ~windowProject() override;

    // --- What the application shell asks of a project window ---
    QWidget* window() override { return this; }
    BookmarkedFolderItemPtr projectFile() const override;
    IDESocket* socket() const override { return msocket.data(); }
    // Opens every step's project in the IDE and enables Build.
    void onSocketAvailable(IDESocket* socket) override;
    // Disables Build, unless the IDE was given up already (onSocketFailed). An IDE that had
    // answered went away (it quit or crashed, idle or during a build): a new instance of the IDE
    // application starts under a new name, as when the IDE application is chosen again, and
    // onSocketAvailable enables Build once it answers. After ideRestartLimit such starts within
    // ideRestartPeriodMs the window starts no more and says that the IDE keeps quitting (again at
    // every further loss within the period); Build then starts a new instance, as after
    // onSocketFailed. An IDE that never answered is not started again; a build asked for in code
    // that waits for it is given up.
    void onSocketUnavailable(IDESocket* socket) override;
    // The window's IDE was given up before it answered: the user is told at once (with message,
    // once the caller has returned), a build asked for in code that waits for it ends, and Build is
    // enabled: pressing it, or choosing the IDE application again, starts a new instance.
    void onSocketFailed(IDESocket* socket, const QString& message) override;
    // Presses Build in code. While the window's IDE is starting, the press waits for it from this
    // call on (at most ideAnswerTimeoutMs, and only until the IDE is given up); otherwise it runs as
    // soon as the caller has returned to the event loop and no dialog is open. Without an IDE to
    // wait for the user is told and nothing starts.
    void Build() override;
    void showWindow() override;

    // How long Build() waits for the IDE to answer; kIDEAnswerTimeoutMs unless a test shortens it.
    int ideAnswerTimeoutMs = kIDEAnswerTimeoutMs;
    // The bound on starting a lost IDE again; the constants unless a test changes them.
    int ideRestartLimit = kIDERestartLimit;
    int ideRestartPeriodMs = kIDERestartPeriodMs;

    // --- State, for the application and for tests ---
    LibraryProject& project() { return *mProject; }
    // The window's changed flag: unsaved edits.
    bool isChanged() const { return isWindowModified(); }
    // The title without the changed marker ("Zazo Quillstack - Lib.quillstack").
    QString title() const { return mTitle; }
    bool isSocketAvailable() const { return socketAvailable; }
    // True while a build asked for in code waits for the IDE.
    bool isBuildWaitingForIDE() const { return mBuildWaitsForIDE; }
    // True while the window's IDE is given up (it could not start, quit before it answered, or
    // keeps quitting): nothing is started or waited for until Build or the IDE Path's "..." is used.
    bool isIDEStopped() const { return mIDEStopped; }
    BuildProcessor* processor() const { return mProcessor; }
    // The page of the page panels: 0 editor / 1 progress; 0 settings / 1 metadata / 2 step.
    int primaryPage() const;
    int viewPage() const;
    int selectedNavRow() const;
    // The step editor panel on the step page and the step it edits; null before the first.
    QWidget* stepView() const { return currentStepView; }
    BuildStepPtr stepViewStep() const { return mStepViewStep; }

    // The controls, for tests.
    TitleBarButton* buildButton() const { return buttonBuild; }
    QLabel* titleLabel() const { return labelTitle; }
    QTableWidget* navList() const { return listNav; }
    QTableWidget* metadataList() const { return listMetadata; }
    ColoredSegmentButton* metadataButtons() const { return buttonsMetadata; }
    QLineEdit* resultField() const { return textResult; }
    QLineEdit* idePathField() const { return textIDEPath; }
    QPushButton* browseButton() const { return buttonBrowse; }
    QPushButton* browseIDEButton() const { return buttonBrowseIDE; }
    QCheckBox* showResultCheck() const { return checkShowResult; }
    QLabel* stepLabel() const { return labelStep; }
    QLabel* actionLabel() const { return labelAction; }
    QProgressBar* stepProgress() const { return progressStep; }
    QProgressBar* actionProgress() const { return progressAction; }
    QPushButton* cancelButton() const { return buttonCancel; }

    // --- The handlers, callable the way the user's gestures reach them ---
    bool handleCellPressed(int row, int column);
    void listMetadata_CellPressed(int row, int column);
    void listMetadata_DoublePressed();
    void buttonsMetadata_Pressed(int index);
    void buttonBrowse_Pressed();
    void buttonBrowseIDE_Pressed();
    void buttonBuild_Pressed();
    void buttonCancel_Pressed();
    bool _FileSave_Action();
    bool _FileSaveAs_Action();

    // An IDE instance name that names no socket the factory keeps and no socket file that is there
    // already (another program's IDE, or one left by an IDE that ended): candidates come from draw
    // ("Zazo" and a random number from 1000 to 100000 unless given) until one is free.
    static QString newInstanceName(const SocketFactory* factory,
                                   const std::function<QString()>& draw = &SocketFactory::newInstanceName);
    // The applied rows whose value cannot be read as their type, as the message that names them;
    // empty when every applied Double and Integer row holds a number of its type.
    static QString metadataValueProblem(const MetadataRows& rows);

signals:
    // A build of this window ended: completed (destination replaced), failed or cancelled.
    void buildEnded(bool completed);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Placed {
        QPointer<QWidget> widget;
        QRect design; // in the content's coordinates at the design size
        Qt::Edges anchors;
    };

    // Construction (windowProject.cpp).
    void createControls();
    void place(QWidget* widget, QRect design, Qt::Edges anchors);
    void layoutControls();
    void onResize();
    void openProject(const BookmarkedFolderItemPtr& file);
    void checkDestination();
    void checkIDE();
    void requestSocket();
    void replaceLostIDE(const QPointer<IDESocket>& lost);
    // One box at a time: show (which opens a box, or presses Build in code, which may) runs once
    // no dialog is open and every box queued before it has been answered. Until the window closes.
    void showInTurn(std::function<void()> show);
    // A message with just OK, in turn.
    void tellInTurn(const QString& message);
    void showNextInTurn();
    // A new instance of the IDE application under a new name, at the user's word; the instance it
    // replaces is asked to quit. The restarts counted so far still count: an instance that the user
    // started and that quits within the period is not started again by itself.
    void startNewIDE();
    void setTitleFromFile();
    void setChanged(bool changed);
    void AddMenuHandlers();
    bool Event_CancelClosing();
    void Event_Closed();

    // Navigation list and step pages.
    void listNav_Opening();
    void listNav_SelectionChanged();
    void addNavRow(const QString& text, int category, const QString& icon, int actionCategory, const QString& actionIcon);
    void addStepRow(const BuildStepPtr& step, bool select);
    void selectNavRow(int row);
    void embedStepView(const BuildStepPtr& step);
    void closeStepView();
    void onBuildStepChanged();
    BuildStepPtr stepOfRow(int row) const;

    // Settings page.
    void checkShowResult_ValueChanged();

    // Saving.
    bool saveAs();

    // Metadata editor (windowProjectMetadata.cpp).
    void listMetadata_Opening();
    void buttonsMetadata_Opening();
    void listMetadata_SelectionChanged();
    void listMetadata_CellAction(int row, int column);
    // True when the row's name cell holds a name the row may take, which is left in the cell
    // without white space at its ends; otherwise puts the former name back and returns false,
    // telling the user why unless the name only gained white space at its ends.
    bool acceptMetadataName(int row);
    void addMetadataRow(bool apply, const QString& name, const QString& type, const QString& value, bool isDefault);
    void setMetadataRow(const QString& name, const QString& value, bool apply);
    void writeMetadataRow(int row);
    bool isCustomRow(int row) const;
    QString showMetadataMenu();

    // Build run (windowProjectBuild.cpp).
    void enableUI(bool enabled);
    void updateBuildButton();
    bool processorBusy() const;
    void processor_Completed();
    void processor_Error(const RuntimeException& error);
    void processor_StatusUpdated();
    void processor_Cancelled();
    void endBuild(bool completed);
    void leaveBuilding();
    void replaceDestination();
    void giveUpWaitingForIDE(const QString& message);
    void pressBuildFromCode();
    // The press waits for the window's IDE to answer, at most ideAnswerTimeoutMs.
    void waitForIDEThenBuild();

    std::unique_ptr<LibraryProject> mProject;
    QPointer<IDESocket> msocket;
    bool socketAvailable = false;
    int lastSelectedNavIndex = -1;
    QWidget* currentStepView = nullptr;
    BuildStepPtr mStepViewStep;
    int metadataPressedRow = 0;
    int metadataPressedColumn = 0;
    QString mTitle;

    // Build state of this window.
    bool mBuilding = false;          // this window's build holds the application's building flag
    bool mInFinalPhase = false;      // this build's final phase runs (it is not stopped by a cancel)
    bool mFinalResultWanted = false; // left building by Cancel Now in the final phase; its library still counts
    QString mBuildDestination;       // the destination when the build began: the library goes there
    bool mBuildWaitsForIDE = false;  // Build() waits for onSocketAvailable
    bool mFillingMetadata = false;   // rows are being filled in code, not edited
    bool mReselecting = false;       // the navigation list is put back in code

    QList<BuildStepPtr> mNavTags; // one per navigation row; null for the fixed rows
    std::vector<Placed> mPlaced;

    BuildProcessor* mProcessor = nullptr;
    DeferredCall* mBuildPress = nullptr;
    DeferredCall* mIDEWait = nullptr;
    DeferredCall* mIdlePoll = nullptr;
    DeferredCall* mIDERestart = nullptr;
    DeferredCall* mIDENotice = nullptr;
    DeferredCall* mTurnPoll = nullptr;
    std::deque<std::function<void()>> mInTurn; // boxes waiting for their turn, in order
    bool mShowingInTurn = false;               // a box of the queue is open
    bool mClosed = false; // Event_Closed ran: the window's IDE was asked to quit
    bool mIDEStopped = false;         // the IDE was given up; Build starts a new instance
    QElapsedTimer mIDEClock;          // since the window was made
    QList<qint64> mIDERestarts;       // on mIDEClock: when lost IDEs were started again

    QWidget* content = nullptr;
    QFrame* rectTitlebar = nullptr;
    QLabel* labelTitle = nullptr;
    TitleBarButton* buttonBuild = nullptr;
    QWidget* primaryPanel = nullptr;
    QList<QWidget*> primaryPages;
    QTableWidget* listNav = nullptr;
    QWidget* viewPanel = nullptr;
    QList<QWidget*> viewPages;
    QPushButton* buttonBrowseIDE = nullptr;
    QLineEdit* textIDEPath = nullptr;
    QLabel* labelIDEPath = nullptr;
    QPushButton* buttonBrowse = nullptr;
    QLineEdit* textResult = nullptr;
    QLabel* labelResult = nullptr;
    QCheckBox* checkShowResult = nullptr;
    QTableWidget* listMetadata = nullptr;
    QList<QFrame*> rectHeader;
    QList<QLabel*> labelHeader;
    ColoredSegmentButton* buttonsMetadata = nullptr;
    QLabel* labelStep = nullptr;
    QProgressBar* progressStep = nullptr;
    QProgressBar* progressAction = nullptr;
    QLabel* labelAction = nullptr;
    QPushButton* buttonCancel = nullptr;
};
