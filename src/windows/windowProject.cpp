#include "windows/windowProject.h"

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "app/windowRecent.h"
#include "controls/ColoredSegmentButton.h"
#include "controls/TitleBarButton.h"
#include "controls/VelvaneColors.h"
#include "core/BuildProcessor.h"
#include "core/FileTypes.h"
#include "core/IDESocket.h"
#include "core/SocketFactory.h"
#include "editors/containerBuildStep.h"
#include "platform/DeferredCall.h"
#include "platform/ModalOwner.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"
#include "platform/TitleBarStyling.h"
#include "svg/VelvaneMaterialIcons.h"
#include "windows/ProjectWindowParts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {
using namespace ProjectWindowParts;

const QString kYes = QStringLiteral("Yes");
const QString kNo = QStringLiteral("No");

const QString kHeaderTexts[] = {
    QStringLiteral("In this section you define the basic information necessary for library building. The Intended "
                   "destination and the path to the IDE you wish to use for compiling this project."),
    QStringLiteral("This section allows you to override the default metadata values set by the IDE and add your own "
                   "custom values as you see fit."),
    QStringLiteral("Here you design your build process. You can add steps for building project files for their target "
                   "platforms, as well as create pre- and post-build steps."),
};

constexpr Qt::Edges kAll = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
constexpr Qt::Edges kLTR = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kTR = Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kLB = Qt::LeftEdge | Qt::BottomEdge;
constexpr Qt::Edges kLT = Qt::LeftEdge | Qt::TopEdge;
constexpr Qt::Edges kLTB = Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge;

// The navigation rows before the step rows.
constexpr int kRowGeneral = 0;
constexpr int kRowMetadata = 1;
constexpr int kRowBuildProcesses = 2;
constexpr int kFirstStepRow = 3;
const QString kStepIndent = QStringLiteral("    ");

// statement: what is wrong, for someone who cannot answer (MessageRequest::statement).
int askYesNo(const QString& title, const QString& message, const QString& statement, QWidget* parent)
{
    MessageRequest request;
    request.title = title;
    request.message = message;
    request.statement = statement;
    request.buttons = {kYes, kNo};
    request.defaultButton = 0;
    request.cancelButton = 1;
    request.parent = parent;
    return Services::prompter().showMessage(request);
}

// The name the IDE application has where it is installed: a bundle on macOS, a plain executable
// file elsewhere.
#if defined(Q_OS_MACOS)
const QString kIDESuggestedName = QStringLiteral("Zazo.app");
#else
const QString kIDESuggestedName = QStringLiteral("Zazo");
#endif

// The question for the IDE application: the dialog lists folders and executable files.
FileDialogRequest ideFileRequest()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Select Zazo Installation");
    request.filter = FileTypeRegistry::qtNameFilter(filesExecutable::All());
    request.suggestedName = kIDESuggestedName;
    request.executablesOnly = true;
    return request;
}

// The question for the library's destination, suggesting suggestedName.
FileDialogRequest destinationFileRequest(const QString& suggestedName)
{
    FileDialogRequest request;
    request.title = QStringLiteral("Select Zazo Library Destination");
    request.filter = FileTypeRegistry::qtNameFilter(filesReadable::Zazolibrary()->toString());
    request.suggestedName = suggestedName;
    return request;
}

BookmarkedFolderItemPtr itemFromDialog(const QString& path)
{
    const FolderItem chosen(path, FolderItem::PathMode::Native);
    return BookmarkedFolderItem::FromFolderItem(&chosen);
}

QFrame* makeBand(QWidget* parent, VelvaneColors::Color fill)
{
    auto* band = new QFrame(parent);
    band->setFrameShape(QFrame::NoFrame);
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, VelvaneColors::toQColor(fill));
    band->setPalette(palette);
    return band;
}

void setTextColour(QWidget* widget, VelvaneColors::Color colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, VelvaneColors::toQColor(colour));
    widget->setPalette(palette);
}

QLabel* makeBoldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The step editor panel for step on the step page; changed runs after every edit it wrote into
// the step.
QWidget* makeStepPanel(const BuildStepPtr& step, QWidget* page, std::function<void()> changed)
{
    auto* panel = new containerBuildStep(step, page);
    panel->setObjectName(QStringLiteral("currentStepView"));
    QObject::connect(panel, &containerBuildStep::Changed, panel, std::move(changed));
    return panel;
}

QLineEdit* makePathField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    return field;
}
} // namespace

windowProject::windowProject(const BookmarkedFolderItemPtr& file, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint)
{
    setObjectName(QStringLiteral("windowProject"));
    setAttribute(Qt::WA_DeleteOnClose);
    mTitle = kDesignTitle;
    setWindowTitle(mTitle + QStringLiteral("[*]"));
    mBuildPress = new DeferredCall(this);
    mIDEWait = new DeferredCall(this);
    mIdlePoll = new DeferredCall(this);
    mIDERestart = new DeferredCall(this);
    mIDENotice = new DeferredCall(this);
    mTurnPoll = new DeferredCall(this);
    mIDEClock.start();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content = new DesignArea(QSize(kWidth, kHeight), [this] { guarded([this] { layoutControls(); }); }, this);
    layout->addWidget(content);
    MainMenuBar::instance().installOn(this);
    createControls();
    AddMenuHandlers();
    // The window's smallest size is its design size (the layout adds the menu bar where there is one).
    content->setMinimumSize(kWidth, kHeight);
    resize(layout->totalSizeHint());
    layoutControls();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    TitleBarStyling::apply(*this);
    // The window's IDE starts before the opening questions, and may answer, fail or go while one
    // is open: the program routes that news to the window from now on, not once it has opened.
    if (App* app = App::instance())
        app->addProjectWindow(this);

    // The opening's questions (a step's missing project, the destination, the IDE) stay above this
    // window, which is on top but not yet active: the window the user came from is.
    const ModalOwner::OpeningWindow opening(this);
    openProject(file);
}

windowProject::~windowProject()
{
    // The processor's handlers reach into this window; they must not run while it goes.
    if (mProcessor) {
        mProcessor->disconnect(this);
        delete mProcessor;
        mProcessor = nullptr;
    }
}

BookmarkedFolderItemPtr windowProject::projectFile() const
{
    return mProject ? mProject->Path : nullptr;
}

void windowProject::showWindow()
{
    MainMenuBar::bringForward(this);
}

int windowProject::primaryPage() const
{
    return static_cast<PagePanel*>(primaryPanel)->value();
}

int windowProject::viewPage() const
{
    return static_cast<PagePanel*>(viewPanel)->value();
}

int windowProject::selectedNavRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = listNav->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

// ---------------------------------------------------------------------------------------------
// Controls and layout

void windowProject::place(QWidget* widget, QRect design, Qt::Edges anchors)
{
    mPlaced.push_back({widget, design, anchors});
}

void windowProject::createControls()
{
    using namespace VelvaneColors;

    mProcessor = new BuildProcessor(this);
    mProcessor->setObjectName(QStringLiteral("processor"));
    connect(mProcessor, &BuildProcessor::Completed, this, guard([this](BuildProcessor*) { processor_Completed(); }));
    connect(mProcessor, &BuildProcessor::Error, this,
            guard([this](BuildProcessor*, const RuntimeException& error) { processor_Error(error); }));
    connect(mProcessor, &BuildProcessor::StatusUpdated, this,
            guard([this](BuildProcessor*) { processor_StatusUpdated(); }));
    connect(mProcessor, &BuildProcessor::Cancelled, this, guard([this](BuildProcessor*) { processor_Cancelled(); }));

    rectTitlebar = makeBand(content, DarkBlue);
    rectTitlebar->setObjectName(QStringLiteral("rectTitlebar"));
    place(rectTitlebar, {0, 0, 810, 34}, kLTR);

    labelTitle = makeBoldLabel(kDesignTitle, rectTitlebar);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->setAlignment(Qt::AlignCenter);
    setTextColour(labelTitle, Light);
    // The band keeps its height, so the title keeps its own: it stays inside the band at any size.
    place(labelTitle, {102, 7, 606, 20}, kLTR);

    buttonBuild = new TitleBarButton(rectTitlebar);
    buttonBuild->setObjectName(QStringLiteral("buttonBuild"));
    buttonBuild->setText(QStringLiteral("Build"));
    buttonBuild->setEnabled(false);
    buttonBuild->setFocusPolicy(Qt::NoFocus);
    connect(buttonBuild, &TitleBarButton::Pressed, this, guard([this] { buttonBuild_Pressed(); }));
    place(buttonBuild, {722, 6, 80, 24}, kTR);

    auto* primary = new PagePanel(2, content);
    primaryPanel = primary;
    primaryPanel->setObjectName(QStringLiteral("primaryPanel"));
    primaryPages = primary->pages();
    place(primaryPanel, {0, 33, 810, 427}, kAll);
    for (QWidget* page : primaryPages)
        place(page, {0, 33, 810, 427}, kAll);

    auto* nav = new NavListBox(primaryPages[0]);
    listNav = nav;
    listNav->setObjectName(QStringLiteral("listNav"));
    nav->onCellPressed = [this](int row, int column) {
        bool refused = true;
        guarded([&] { refused = handleCellPressed(row, column); });
        return refused;
    };
    // "Build Processes" is never selected, so the arrow keys step over it.
    nav->isSelectableRow = [](int row) { return row != kRowBuildProcesses; };
    connect(listNav, &QTableWidget::itemSelectionChanged, this, guard([this] { listNav_SelectionChanged(); }));
    place(listNav, {0, 33, 210, 426}, kLTB);

    auto* view = new PagePanel(3, primaryPages[0]);
    viewPanel = view;
    viewPanel->setObjectName(QStringLiteral("viewPanel"));
    viewPages = view->pages();
    place(viewPanel, {210, 33, 600, 426}, kAll);
    for (QWidget* page : viewPages)
        place(page, {210, 33, 600, 426}, kAll);

    QWidget* settings = viewPages[0];
    // A row of the settings page: the "..." button, the read-only path field and the bold caption
    // above them, whose top is top.
    auto pathRow = [&](int top, const QString& caption, const QStringList& names, QPushButton*& button,
                       QLineEdit*& field, QLabel*& label, void (windowProject::*pressed)()) {
        button = new QPushButton(QStringLiteral("..."), settings);
        button->setObjectName(names[0]);
        connect(button, &QPushButton::clicked, this, guard([this, pressed] { (this->*pressed)(); }));
        place(button, {722, top + 32, 68, 22}, kTR);
        field = makePathField(settings);
        field->setObjectName(names[1]);
        place(field, {238, top + 32, 472, 22}, kLTR);
        label = makeBoldLabel(caption, settings);
        label->setObjectName(names[2]);
        place(label, {230, top, 560, 20}, kLTR);
    };
    pathRow(183, QStringLiteral("IDE Path"), {"buttonBrowseIDE", "textIDEPath", "labelIDEPath"}, buttonBrowseIDE,
            textIDEPath, labelIDEPath, &windowProject::buttonBrowseIDE_Pressed);
    pathRow(117, QStringLiteral("Destination"), {"buttonBrowse", "textResult", "labelResult"}, buttonBrowse, textResult,
            labelResult, &windowProject::buttonBrowse_Pressed);
    checkShowResult = new QCheckBox(QStringLiteral("Show Result"), settings);
    checkShowResult->setObjectName(QStringLiteral("checkShowResult"));
    connect(checkShowResult, &QCheckBox::toggled, this, guard([this] { checkShowResult_ValueChanged(); }));
    place(checkShowResult, {455, 423, 109, 24}, kLB);

    listMetadata = new QTableWidget(viewPages[1]);
    listMetadata->setObjectName(QStringLiteral("listMetadata"));
    listMetadata_Opening();
    place(listMetadata, {230, 117, 560, 294}, kAll);

    for (int index = 0; index < 3; ++index) {
        QFrame* band = makeBand(viewPages[index], DarkGrey);
        band->setObjectName(QStringLiteral("rectHeader%1").arg(index));
        rectHeader.append(band);
        place(band, {210, 33, 600, 72}, kLTR);
        auto* label = new QLabel(kHeaderTexts[index], band);
        label->setObjectName(QStringLiteral("labelHeader%1").arg(index));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        setTextColour(label, Light);
        labelHeader.append(label);
        place(label, {230, 53, 560, 42}, kLTR);
    }

    buttonsMetadata = new ColoredSegmentButton(viewPages[1]);
    buttonsMetadata->setObjectName(QStringLiteral("buttonsMetadata"));
    buttonsMetadata->setFocusPolicy(Qt::NoFocus);
    // The segments' light captions need a dark ground on any window background.
    buttonsMetadata->setBackgroundColor(ColorGroup(DarkGrey));
    buttonsMetadata_Opening();
    connect(buttonsMetadata, &ColoredSegmentButton::Pressed, this,
            guard([this](int index, const ColoredSegmentButtonItemPtr&) { buttonsMetadata_Pressed(index); }));
    place(buttonsMetadata, {475, 423, 69, 24}, kLB);

    QWidget* progress = primaryPages[1];
    auto progressLabel = [&](const QString& text, const QString& name, int top) {
        auto* label = new QLabel(text, progress);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        place(label, {184, top, 443, 20}, kLTR);
        return label;
    };
    auto progressBar = [&](const QString& name, int top) {
        auto* bar = new QProgressBar(progress);
        bar->setObjectName(name);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        place(bar, {184, top, 443, 20}, kLTR);
        return bar;
    };
    labelStep = progressLabel(QStringLiteral("Current Build Step"), QStringLiteral("labelStep"), 189);
    progressStep = progressBar(QStringLiteral("progressStep"), 205);
    progressAction = progressBar(QStringLiteral("progressAction"), 253);
    labelAction = progressLabel(QStringLiteral("Current Action"), QStringLiteral("labelAction"), 237);
    buttonCancel = new QPushButton(QStringLiteral("Cancel"), progress);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setAutoDefault(false);
    connect(buttonCancel, &QPushButton::clicked, this, guard([this] { buttonCancel_Pressed(); }));
    place(buttonCancel, {346, 285, 120, 20}, kLT);

    // From the navigation list the focus goes through the settings page in reading order: each
    // row's field, then its "..." button, the destination row above the IDE row.
    setTabOrder(listNav, textResult);
    setTabOrder(textResult, buttonBrowse);
    setTabOrder(buttonBrowse, textIDEPath);
    setTabOrder(textIDEPath, buttonBrowseIDE);
    setTabOrder(buttonBrowseIDE, checkShowResult);

    listNav_Opening();
}

void windowProject::layoutControls()
{
    const QSize size = content->size();
    const int dw = size.width() - kWidth;
    const int dh = size.height() - kHeight;
    // Parents come before their children, so each parent already stands where it belongs.
    for (const Placed& placed : mPlaced) {
        if (!placed.widget)
            continue;
        QRect r = placed.design;
        const bool left = placed.anchors.testFlag(Qt::LeftEdge);
        const bool right = placed.anchors.testFlag(Qt::RightEdge);
        const bool top = placed.anchors.testFlag(Qt::TopEdge);
        const bool bottom = placed.anchors.testFlag(Qt::BottomEdge);
        if (left && right)
            r.setWidth(std::max(0, r.width() + dw));
        else if (right)
            r.moveLeft(r.left() + dw);
        if (top && bottom)
            r.setHeight(std::max(0, r.height() + dh));
        else if (bottom)
            r.moveTop(r.top() + dh);
        QWidget* parent = placed.widget->parentWidget();
        const QPoint origin = parent == content ? QPoint() : parent->mapTo(content, QPoint());
        placed.widget->setGeometry(r.translated(-origin));
    }
    onResize();
}

void windowProject::onResize()
{
    // Centred under the page panel, in window coordinates; only the left edge moves.
    const QRect panel(viewPanel->mapTo(content, QPoint()), viewPanel->size());
    for (QWidget* control : {static_cast<QWidget*>(checkShowResult), static_cast<QWidget*>(buttonsMetadata)}) {
        const int left = int(std::trunc(panel.left() + (panel.width() - control->width()) / 2.0));
        const QPoint parentOrigin = control->parentWidget()->mapTo(content, QPoint());
        control->move(left - parentOrigin.x(), control->y());
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

void windowProject::openProject(const BookmarkedFolderItemPtr& file)
{
    bool dirty = false;

    for (const QString& name : LibraryProject::defaultRowNames())
        addMetadataRow(false, name, QStringLiteral("String"), QString(), true);

    mProject = std::make_unique<LibraryProject>(file);
    BookmarkedFolderItemPtr opened = file;
    if (file && mProject->LoadFailed() && file->Exists()) {
        // A file that exists but cannot be read is never overwritten with a new project's defaults:
        // the window opens untitled and the file stays as it is.
        const QString reason = asSentence(mProject->LoadFailureReason());
        MessageRequest request;
        request.title = QStringLiteral("Project Not Read");
        request.message = QStringLiteral("The project file '%1' could not be read.").arg(file->NativePath());
        request.explanation = QStringList{reason, QStringLiteral("It was left as it is; the window shows a new, "
                                                                 "untitled project.")}
                                  .join(QLatin1Char(' '))
                                  .trimmed();
        request.statement = QStringList{request.message, reason}.join(QLatin1Char(' ')).trimmed();
        request.cancelButton = 0;
        request.parent = this;
        Services::prompter().showMessage(request);
        mProject = std::make_unique<LibraryProject>();
        opened = nullptr;
    }

    mFillingMetadata = true;
    for (const auto& [name, row] : mProject->Metadata) {
        if (!LibraryProject::defaultRowNames().contains(name, Qt::CaseInsensitive))
            addMetadataRow(row.IsSet(), name, row.TypeText(), row.ValueText(), false);
        else
            setMetadataRow(name, row.ValueText(), row.IsSet());
    }
    mFillingMetadata = false;

    checkShowResult->setChecked(mProject->ShowResult);

    for (const BuildStepPtr& step : mProject->Steps) {
        if (step && step->LoadedDirty)
            dirty = true;
        if (dirty)
            setChanged(true);
        addStepRow(step, false);
    }

    requestSocket();

    if (opened) {
        setTitleFromFile();
        windowRecent::UpdateRecents(opened);
    } else {
        mTitle = kNewProjectTitle;
        setWindowTitle(mTitle + QStringLiteral("[*]"));
        labelTitle->setText(mTitle);
    }

    if (opened) {
        if (mProject->DestinationPath) {
            const FolderItem folder = mProject->DestinationPath->Parent();
            if (!folder.IsNull() && !folder.Exists()) {
                dirty = true;
                checkDestination();
            }
        }
        if (mProject->DestinationPath)
            textResult->setText(mProject->DestinationPath->NativePath());
        if (!mProject->ZazoPath || !mProject->ZazoPath->Exists()) {
            const QString statement = mProject->ZazoPath
                ? QStringLiteral("The Zazo IDE application '%1' named in the project file '%2' does not exist.")
                      .arg(mProject->ZazoPath->NativePath(), opened->NativePath())
                : QStringLiteral("The project file '%1' names no Zazo IDE application.").arg(opened->NativePath());
            // An application that was chosen and has gone is named: the user knows what to look for.
            const QString message = mProject->ZazoPath
                ? QStringLiteral("The Zazo IDE application '%1' named in this project does not exist. Do you wish to "
                                 "choose another one now?")
                      .arg(mProject->ZazoPath->NativePath())
                : QStringLiteral("It appears that you have not yet selected your Zazo installation path. Do you wish "
                                 "to set one now?");
            if (askYesNo(QStringLiteral("Zazo Not Found"), message, statement, nullptr) == 0) {
                if (const std::optional<QString> chosen = Services::prompter().openFile(ideFileRequest())) {
                    mProject->ZazoPath = itemFromDialog(*chosen);
                    dirty = true;
                    // The chosen IDE starts at once, so Build becomes available without a second pick.
                    if (!msocket)
                        requestSocket();
                }
            }
        }
        if (mProject->ZazoPath)
            textIDEPath->setText(mProject->ZazoPath->NativePath());
    }

    setChanged(dirty);
}

void windowProject::checkDestination()
{
    const QString statement = QStringLiteral("The destination folder '%1' of the project file '%2' does not exist.")
                                  .arg(mProject->DestinationPath->Parent().NativePath(),
                                       mProject->Path ? mProject->Path->NativePath() : QString());
    if (askYesNo(QStringLiteral("Destination Not Found"),
                 QStringLiteral("Destination path appears to have been moved or deleted. Do you wish to select a new "
                                "destination path?"),
                 statement, nullptr) != 0)
        return;
    const FileDialogRequest request = destinationFileRequest(mProject->DestinationPath->Name());
    if (const std::optional<QString> chosen = Services::prompter().saveFile(request))
        mProject->DestinationPath = itemFromDialog(*chosen);
}

void windowProject::requestSocket()
{
    App* app = App::instance();
    SocketFactory* factory = app ? app->factory() : nullptr;
    if (!factory || !mProject->ZazoPath || !mProject->ZazoPath->Exists())
        return;
    msocket = factory->RequestSocket(*mProject->ZazoPath, newInstanceName(factory));
}

QString windowProject::newInstanceName(const SocketFactory* factory, const std::function<QString()>& draw)
{
    const QStringList taken = factory ? factory->instanceNames() : QStringList();
    // Two windows never share an IDE by chance: a name the factory already keeps is drawn again.
    // Nor does a window take the IDE of another program (its socket sits in the same shared
    // folder): a name whose socket file is there is drawn again too.
    const auto inUse = [&](const QString& name) {
        return taken.contains(name) || (factory && QFileInfo::exists(factory->socketPathFor(name)));
    };
    QString name;
    do {
        name = draw();
    } while (inUse(name));
    return name;
}

void windowProject::setTitleFromFile()
{
    mTitle = kTitlePrefix + mProject->Path->Name();
    setWindowTitle(mTitle + QStringLiteral("[*]"));
    labelTitle->setText(mTitle);
}

void windowProject::setChanged(bool changed)
{
    setWindowModified(changed);
}

void windowProject::onSocketAvailable(IDESocket* socket)
{
    for (const BuildStepPtr& step : mProject->Steps) {
        if (step && step->ProjectPath())
            socket->OpenProjectFile(*step->ProjectPath());
    }
    socketAvailable = true;
    mIDEStopped = false;
    updateBuildButton();
    if (std::exchange(mBuildWaitsForIDE, false)) {
        mIDEWait->cancel();
        // This runs inside the socket's handler: the press, and any question it asks, waits until
        // the handler has returned, and then for its turn.
        mBuildPress->start(0, [this] { guarded([this] { showInTurn([this] { buttonBuild_Pressed(); }); }); });
    }
}

void windowProject::onSocketUnavailable(IDESocket* socket)
{
    const bool answered = std::exchange(socketAvailable, false);
    // An IDE given up before it answered keeps Build on when its connection goes afterwards: the
    // press is still the way to start another.
    if (!mIDEStopped)
        buttonBuild->setEnabled(false);
    if (answered && !mClosed) {
        // This runs inside the socket's error handler, before a running build's step hears of the
        // loss: the new instance is started once every handler of the loss has run.
        mIDERestart->start(0, [this, lost = QPointer<IDESocket>(socket)] { guarded([this, lost] { replaceLostIDE(lost); }); });
        return;
    }
    // This runs inside the socket's handler: the message waits until the handler has returned.
    if (std::exchange(mBuildWaitsForIDE, false)) {
        mIDEWait->start(0, [this] {
            guarded([this] {
                giveUpWaitingForIDE(QStringLiteral("The Zazo IDE stopped before it answered; the build was not started."));
            });
        });
    }
}

void windowProject::replaceLostIDE(const QPointer<IDESocket>& lost)
{
    // Another IDE application chosen meanwhile already has its own instance.
    if (mClosed || msocket != lost)
        return;
    // Only the connection told of the loss; an IDE that merely dropped it must not run on unseen.
    // (One that is gone hears nothing, and the factory reports nothing for an IDE asked to quit.)
    const auto quitLost = [&lost] {
        if (lost)
            lost->Quit(false);
    };
    const qint64 now = mIDEClock.elapsed();
    mIDERestarts.removeIf([this, now](qint64 started) { return now - started >= ideRestartPeriodMs; });
    if (mIDERestarts.size() >= ideRestartLimit) {
        const QString application = lost ? lost->IDEPath.NativePath() : QString();
        quitLost();
        mIDEStopped = true;
        updateBuildButton();
        // In turn: a build that this quit ended has told of its end already, and that box may
        // still be open.
        tellInTurn(QStringLiteral("The Zazo IDE '%1' keeps quitting, so it was not started again. Press Build to start "
                                  "it once more.")
                       .arg(application));
        return;
    }
    mIDERestarts.append(now);
    // The factory keeps the lost socket under its name for good, so the new instance gets a new one.
    msocket = nullptr;
    requestSocket();
    quitLost();
    if (!msocket) {
        tellInTurn(QStringLiteral("The Zazo IDE quit, and it cannot be started again: its application was not found. "
                                  "Choose one under General > IDE Path."));
    }
}

void windowProject::onSocketFailed(IDESocket* socket, const QString& message)
{
    if (mClosed || socket != msocket)
        return;
    socketAvailable = false;
    mIDEStopped = true;
    updateBuildButton();
    // A build asked for in code no longer waits: this IDE will not answer.
    mBuildWaitsForIDE = false;
    mIDEWait->cancel();
    // This runs inside the factory's handler: the message waits until the handler has returned.
    mIDENotice->start(0, [this, message] { guarded([this, message] { tellInTurn(message); }); });
}

void windowProject::showInTurn(std::function<void()> show)
{
    mInTurn.push_back(std::move(show));
    showNextInTurn();
}

void windowProject::tellInTurn(const QString& message)
{
    showInTurn([this, message] { Services::prompter().alert(QString(), message, this); });
}

void windowProject::showNextInTurn()
{
    // The box of the queue that is open comes back here once it has been answered.
    if (mShowingInTurn)
        return;
    const QPointer<windowProject> alive(this);
    while (!mInTurn.empty() && !mClosed) {
        // A dialog of another window, or one that the window asked at a gesture of the user: the
        // modal loop under it gives no word when it is answered, so the queue looks again.
        if (Services::prompter().isDialogOpen()) {
            mTurnPoll->start(kDialogPollMs, [this] { guarded([this] { showNextInTurn(); }); });
            return;
        }
        const std::function<void()> show = std::move(mInTurn.front());
        mInTurn.pop_front();
        mShowingInTurn = true;
        const auto shown = qScopeGuard([this, &alive] {
            if (alive)
                mShowingInTurn = false;
        });
        show();
        // The window may be closed and deleted while its box is open.
        if (!alive)
            return;
    }
}

void windowProject::startNewIDE()
{
    const QPointer<IDESocket> previous = msocket;
    msocket = nullptr;
    socketAvailable = false;
    mIDEStopped = false;
    requestSocket();
    if (previous && previous != msocket)
        previous->Quit(false);
    updateBuildButton();
}

// ---------------------------------------------------------------------------------------------
// Navigation list and step pages

void windowProject::listNav_Opening()
{
    using Category = VelvaneMaterialIcons::IconCategories;
    listNav->setRowCount(0);
    mNavTags.clear();
    addNavRow(QStringLiteral("General"), int(Category::Action), QStringLiteral("settings"), -1, {});
    addNavRow(QStringLiteral("Metadata"), int(Category::Editor), QStringLiteral("format_list_bulleted"), -1, {});
    addNavRow(QStringLiteral("Build Processes"), int(Category::Action), QStringLiteral("build"), int(Category::Content),
              QStringLiteral("add_circle_outline"));
    selectNavRow(kRowGeneral);
}

void windowProject::addNavRow(const QString& text, int category, const QString& icon, int actionCategory,
                              const QString& actionIcon)
{
    const int row = listNav->rowCount();
    listNav->insertRow(row);
    listNav->setRowHeight(row, kNavRowHeight);
    listNav->setItem(row, 0, iconCell(category, icon));
    listNav->setItem(row, 1, new QTableWidgetItem(text));
    listNav->setItem(row, 2, iconCell(actionCategory, actionIcon));
    mNavTags.append(nullptr);
}

void windowProject::addStepRow(const BuildStepPtr& step, bool select)
{
    const int row = listNav->rowCount();
    listNav->insertRow(row);
    listNav->setRowHeight(row, kNavRowHeight);
    listNav->setItem(row, 0, iconCell(-1, {}));
    listNav->setItem(row, 1, new QTableWidgetItem(kStepIndent + (step ? step->Name : QString())));
    listNav->setItem(row, 2, iconCell(int(VelvaneMaterialIcons::IconCategories::Content),
                                      QStringLiteral("remove_circle_outline")));
    mNavTags.append(step);
    if (select)
        selectNavRow(row);
}

void windowProject::selectNavRow(int row)
{
    listNav->setCurrentCell(row, 1);
    listNav->selectRow(row);
}

BuildStepPtr windowProject::stepOfRow(int row) const
{
    return row >= 0 && row < mNavTags.size() ? mNavTags[row] : nullptr;
}

void windowProject::listNav_SelectionChanged()
{
    if (mReselecting)
        return;
    const int row = selectedNavRow();
    const bool refused = row < 0 || handleCellPressed(row, 1);
    if (refused) {
        // The list always keeps a selection; a refused move goes back to the last accepted row.
        mReselecting = true;
        if (lastSelectedNavIndex >= 0 && lastSelectedNavIndex < listNav->rowCount())
            selectNavRow(lastSelectedNavIndex);
        mReselecting = false;
    } else {
        lastSelectedNavIndex = row;
    }
}

bool windowProject::handleCellPressed(int row, int column)
{
    if (mProcessor->CurrentStage() != BuildProcessor::Stages::Idle)
        return true;
    auto* view = static_cast<PagePanel*>(viewPanel);
    if (row == kRowBuildProcesses) {
        if (column == 2) {
            auto step = std::make_shared<BuildStep>(BookmarkedFolderItemPtr());
            step->Name = QStringLiteral("Untitled");
            mProject->Steps.append(step);
            addStepRow(step, true);
            embedStepView(step);
            setChanged(true);
        }
        return true;
    }
    if (row == kRowGeneral || row == kRowMetadata) {
        view->setValue(row);
        return false;
    }
    const BuildStepPtr step = stepOfRow(row);
    if (row < kFirstStepRow || row >= listNav->rowCount())
        return true;
    if (column == 1) {
        embedStepView(step);
        return false;
    }
    if (column == 2) {
        MessageRequest request;
        request.title = QStringLiteral("Remove Build Step");
        request.message = QStringLiteral("Are you sure you wish to remove this build step?");
        request.buttons = {kYes, kNo};
        request.defaultButton = 0;
        request.cancelButton = 1;
        request.parent = this;
        if (Services::prompter().showMessage(request) != 0)
            return true;
        mReselecting = true;
        if (row == selectedNavRow()) {
            if (mStepViewStep == step)
                closeStepView();
            selectNavRow(kRowGeneral);
            lastSelectedNavIndex = kRowGeneral;
            view->setValue(0);
        }
        mProject->Steps.removeIf([&](const BuildStepPtr& candidate) { return candidate == step; });
        listNav->removeRow(row);
        mNavTags.removeAt(row);
        lastSelectedNavIndex = std::max(0, selectedNavRow());
        mReselecting = false;
        if (mStepViewStep == step)
            closeStepView();
        setChanged(true);
        return true;
    }
    return false;
}

void windowProject::embedStepView(const BuildStepPtr& step)
{
    if (currentStepView && mStepViewStep != step)
        closeStepView();
    if (!currentStepView) {
        mStepViewStep = step;
        currentStepView = makeStepPanel(step, viewPages[2], [this] { guarded([this] { onBuildStepChanged(); }); });
        if (currentStepView) {
            const int top = rectHeader[2]->height();
            currentStepView->setGeometry(0, top, viewPanel->width(), viewPanel->height() - top);
            place(currentStepView, {210, 33 + 72, 600, 426 - 72}, kAll);
            currentStepView->show();
        }
    }
    static_cast<PagePanel*>(viewPanel)->setValue(2);
}

void windowProject::closeStepView()
{
    if (currentStepView) {
        QWidget* panel = std::exchange(currentStepView, nullptr);
        std::erase_if(mPlaced, [panel](const Placed& placed) { return placed.widget == panel; });
        panel->hide();
        panel->deleteLater();
    }
    mStepViewStep.reset();
}

void windowProject::onBuildStepChanged()
{
    for (int row = 0; row < listNav->rowCount(); ++row) {
        if (mNavTags.value(row) && mNavTags[row] == mStepViewStep) {
            listNav->item(row, 1)->setText(kStepIndent + mStepViewStep->Name);
            break;
        }
    }
    setChanged(true);
}

// ---------------------------------------------------------------------------------------------
// Settings page

void windowProject::buttonBrowse_Pressed()
{
    const FileDialogRequest request = destinationFileRequest(
        mProject->DestinationPath ? mProject->DestinationPath->Name() : QStringLiteral("untitled.zazo_library"));
    if (const std::optional<QString> chosen = Services::prompter().saveFile(request)) {
        mProject->DestinationPath = itemFromDialog(*chosen);
        textResult->setText(mProject->DestinationPath->NativePath());
    }
    if (mProject->DestinationPath)
        setChanged(true);
}

void windowProject::buttonBrowseIDE_Pressed()
{
    const BookmarkedFolderItemPtr previous = mProject->ZazoPath;
    const std::optional<QString> chosen = Services::prompter().openFile(ideFileRequest());
    if (chosen) {
        mProject->ZazoPath = itemFromDialog(*chosen);
        textIDEPath->setText(mProject->ZazoPath->NativePath());
    }
    const BookmarkedFolderItemPtr now = mProject->ZazoPath;
    const bool changed = previous ? now && now->NativePath().compare(previous->NativePath(), Qt::CaseInsensitive) != 0
                                  : bool(now);
    if (changed) {
        setChanged(true);
        // Another application: how often the former one quit says nothing about it.
        mIDERestarts.clear();
    }
    // Choosing the IDE application again, even the same one, is the way back to an IDE that was
    // given up.
    if (changed || (chosen && mIDEStopped))
        startNewIDE();
}

void windowProject::checkShowResult_ValueChanged()
{
    mProject->ShowResult = checkShowResult->isChecked();
    setChanged(true);
}

// ---------------------------------------------------------------------------------------------
// Saving, closing and the menus

void windowProject::AddMenuHandlers()
{
    MainMenuBar& bar = MainMenuBar::instance();
    bar.addHandler(this, QStringLiteral("FileSave"), [this] { return _FileSave_Action(); },
                   [this] { return isChanged(); });
    bar.addHandler(this, QStringLiteral("FileSaveAs"), [this] { return _FileSaveAs_Action(); });
}

bool windowProject::saveAs()
{
    if (!mProject->Path) {
        FileDialogRequest request;
        request.title = QStringLiteral("Save Zazo Quillstack Project");
        request.filter = FileTypeRegistry::qtNameFilter(filesReadable::ZazoQuillstack()->toString());
        request.suggestedName = QStringLiteral("Untitled.quillstack");
        request.parent = this;
        if (const std::optional<QString> chosen = Services::prompter().saveFile(request))
            mProject->Path = itemFromDialog(*chosen);
    }
    if (!mProject->Path)
        return false;
    if (!mProject->Save()) {
        Services::prompter().alert(
            QString(), QStringLiteral("Failed to save file to path: '") + mProject->Path->ShellPath() + QStringLiteral("'."),
            this);
        return false;
    }
    setTitleFromFile();
    windowRecent::UpdateRecents(mProject->Path);
    setChanged(false);
    return true;
}

bool windowProject::_FileSave_Action()
{
    setChanged(!saveAs());
    return true;
}

bool windowProject::_FileSaveAs_Action()
{
    const BookmarkedFolderItemPtr previous = std::exchange(mProject->Path, nullptr);
    if (saveAs())
        return true;
    if (!mProject->Path) {
        // The dialog was cancelled: nothing was written and the project keeps its file, so the
        // window is exactly as changed or unchanged as before.
        mProject->Path = previous;
        return true;
    }
    // The chosen file could not be written, yet it is the project's file now: the project is not
    // saved in it.
    setChanged(true);
    return true;
}

bool windowProject::Event_CancelClosing()
{
    if (!isChanged())
        return false;
    MessageRequest request;
    request.title = QStringLiteral("Save Changes");
    request.message = QStringLiteral("You have unsaved changes.");
    request.explanation = QStringLiteral("Do you wish to save these changes before closing?");
    request.buttons = {kYes, kNo, QStringLiteral("Cancel")};
    request.defaultButton = 0;
    request.cancelButton = 2;
    request.parent = this;
    const int answer = Services::prompter().showMessage(request);
    if (answer == 0)
        return !saveAs();
    return answer != 1;
}

void windowProject::closeEvent(QCloseEvent* event)
{
    bool keepOpen = true;
    guarded([&] { keepOpen = Event_CancelClosing(); });
    if (keepOpen) {
        event->ignore();
        return;
    }
    guarded([this] { Event_Closed(); });
    event->accept();
}

void windowProject::Event_Closed()
{
    mClosed = true;
    mBuildPress->cancel();
    mIDEWait->cancel();
    mIDERestart->cancel();
    mIDENotice->cancel();
    // A closed window's news is of no use any more.
    mTurnPoll->cancel();
    mInTurn.clear();
    mBuildWaitsForIDE = false;
    // A build of this window ends with it: cancelled at once, the application's flag cleared, so
    // that other windows can build. So does a final phase that Cancel Now left running: nobody is
    // left to take its library, and its files must go before the program may end.
    if (mBuilding || processorBusy())
        mProcessor->Cancel(true);
    if (mBuilding) {
        mBuilding = false;
        if (App* app = App::instance())
            app->setBuilding(false);
    }
    if (msocket)
        msocket->Quit(false);
}

void windowProject::changeEvent(QEvent* event)
{
    // Only the activation is recorded: Qt reports the next window's activation before this one's
    // deactivation, and a minimised window is still the one a second start brings back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (App* app = App::instance())
            app->setFrontmostWindow(this);
    }
    QWidget::changeEvent(event);
}
