/*
 * Runs a panel that lists build actions and lets the user add, edit, reorder and remove them. Each
 * row shows an action's name and type and carries the action itself as its tag, so Actions and
 * renameRows work from the rows. A new action comes from the "+" segment or the context menu, and
 * an existing one from a double-click; both paths go through openEditor with the action or null.
 * The editor reports back through a save handler bound to this panel, which either updates the
 * edited action in place or appends a new one. Every change ends in Changed. The editor presenter
 * and the script-editor factory are process-wide hooks shared by all panels.
 */
#include "editors/containerBuildActions.h"

#include "controls/ColoredSegmentButton.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "core/BuildActionZip.h"
#include "editors/ActionValues.h"
#include "editors/PanelListBox.h"
#include "editors/windowActionCopyFiles.h"
#include "editors/windowActionScript.h"
#include "editors/windowActionZipFiles.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QCursor>
#include <QHeaderView>
#include <QPointer>
#include <QResizeEvent>

namespace {
constexpr int kListBottomGap = 36;        // the list stops 12 points above the segment button
constexpr int kButtonsWidth = 69;
constexpr int kButtonsHeight = 24;
// The delay before Changed follows a drag reorder, so that the rows are in their new order.
constexpr int kReorderChangedDelayMs = 1;

// The copy-files and zip editors send only these destination types.
constexpr qint64 kAbsolutePathType = 0;
constexpr qint64 kLibraryRootType = 1;

// Starts empty, and openEditor then falls back to ShowModal; a set presenter applies to every
// panel until it is swapped again.
containerBuildActions::EditorPresenter& editorPresenter()
{
    static containerBuildActions::EditorPresenter presenter;
    return presenter;
}

// While empty, script editors are built without a factory.
containerBuildActions::ScriptEditorFactory& scriptEditorFactory()
{
    static containerBuildActions::ScriptEditorFactory factory;
    return factory;
}

// The action as the callback's own kind; an action of another kind is refused before anything
// changes.
template <typename Kind>
std::shared_ptr<Kind> actionOfKind(const BuildActionPtr& action)
{
    // A null action means the editor made a new one, so the save handlers take the "add" branch.
    if (!action)
        return nullptr;
    auto typed = std::dynamic_pointer_cast<Kind>(action);
    // Throwing here, before any field is written, keeps a mismatched save from half-updating an
    // action.
    if (!typed)
        throw RuntimeException(QStringLiteral("The editor returned values for an action of another kind."), 0);
    return typed;
}

qint64 destinationType(const ActionValues& values)
{
    // A missing "type" reads as an absolute path; any other value than 0 or 1, such as 2, throws
    // before the action is touched.
    const qint64 type = values.integer(QStringLiteral("type"), kAbsolutePathType);
    if (type != kAbsolutePathType && type != kLibraryRootType)
        throw OutOfBoundsException(QStringLiteral("Unknown destination type %1.").arg(type), 0);
    return type;
}
} // namespace

containerBuildActions::containerBuildActions(QWidget* parent) : QWidget(parent), reorderChanged(this)
{
    setObjectName(QStringLiteral("containerBuildActions"));
    resize(kWidth, kHeight);

    listPrebuild = new PanelListBox(2, this);
    listPrebuild->setObjectName(QStringLiteral("listPrebuild"));
    listPrebuild->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type")});
    listPrebuild->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    listPrebuild->rowReordering = true;
    listPrebuild->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every drag reorder is routed through listPrebuild_DragReorderRows, which schedules Changed.
    listPrebuild->onDragReorderRows = [this](int from, int to) { return listPrebuild_DragReorderRows(from, to); };
    connect(listPrebuild, &PanelListBox::SelectionChanged, this, guard([this] { listPrebuild_SelectionChanged(); }));
    // Opened from the event loop, not inside the list's own mouse handling: whatever the modal editor
    // lets run may delete the list, which must not then be returned into.
    connect(listPrebuild, &QTableWidget::cellDoubleClicked, this, guard([this] { listPrebuild_DoublePressed(); }),
            Qt::QueuedConnection);
    connect(listPrebuild, &QWidget::customContextMenuRequested, this, guard([this](const QPoint& position) {
                // The request gives viewport coordinates, and the popup menu needs global ones.
                listPrebuild_ConstructContextualMenu(listPrebuild->viewport()->mapToGlobal(position));
            }));

    buttonsSteps = new ColoredSegmentButton(this);
    buttonsSteps->setObjectName(QStringLiteral("buttonsSteps"));
    buttonsSteps->setFocusPolicy(Qt::NoFocus);
    // The segments' light caption needs a dark fill to stand out on a light page.
    buttonsSteps->setBackgroundColor(ColorGroup(VelvaneColors::DarkGrey,
                                                VelvaneColors::SetAlphaChannel(VelvaneColors::Light,
                                                                               VelvaneColors::PlainFillAlpha)));
    connect(buttonsSteps, &ColoredSegmentButton::Pressed, this,
            guard([this](int index, const ColoredSegmentButtonItemPtr&) { buttonsSteps_Pressed(index); }));
    // The segments must exist before onResize places the button; "-" starts disabled because no
    // row is selected yet.
    buttonsSteps_Opening();
    onResize();
}

containerBuildActions::~containerBuildActions() = default;

// Rows are read in their current visual order, so a drag reorder changes the order returned.
QList<BuildActionPtr> containerBuildActions::Actions() const
{
    QList<BuildActionPtr> actions;
    for (int row = 0; row <= listPrebuild->LastRowIndex(); ++row)
        actions.append(listPrebuild->rowTag(row).value<BuildActionPtr>());
    return actions;
}

void containerBuildActions::Add(const BuildActionPtr& action)
{
    // A null action is refused before any row is added, so every row tag holds an action.
    if (!action)
        throw NilObjectException(QStringLiteral("An action list cannot hold a missing action."), 0);
    const int row = listPrebuild->addRow({action->Name, action->GetType()});
    // The tag keeps the shared action so that renameRows can find its rows by identity.
    listPrebuild->setRowTag(row, QVariant::fromValue(action));
}

int containerBuildActions::LastRowIndex() const
{
    return listPrebuild->LastRowIndex();
}

void containerBuildActions::raiseChanged()
{
    emit Changed();
}

void containerBuildActions::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    onResize();
}

void containerBuildActions::onResize()
{
    // A panel shorter than the gap gives the list a zero height rather than a negative one.
    listPrebuild->setGeometry(0, 0, width(), std::max(0, height() - kListBottomGap));
    // Centred by truncation: a 464-point panel puts the buttons at 197.
    const int left = int((width() - kButtonsWidth) / 2.0);
    // The button sits flush with the panel's bottom edge.
    buttonsSteps->setGeometry(left, height() - kButtonsHeight, kButtonsWidth, kButtonsHeight);
}

void containerBuildActions::buttonsSteps_Opening()
{
    buttonsSteps->Add(std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("+")));
    auto remove = std::make_shared<ColoredSegmentButtonItem>(QStringLiteral("-"));
    remove->setEnabled(false);
    buttonsSteps->Add(remove);
}

void containerBuildActions::buttonsSteps_Pressed(int index)
{
    // Segment 0 is "+", which offers the add menu at the pointer; segment 1 is "-".
    if (index == 0) {
        const QStringList items = buildAddMenu();
        const int chosen = Services::prompter().popupMenu(items, QCursor::pos(), this);
        // A dismissed menu or any index outside the list does nothing.
        if (chosen >= 0 && chosen < items.size())
            handleMenuResult(items[chosen]);
    } else if (index == 1) {
        removeSelectedRow();
    }
}

QStringList containerBuildActions::buildAddMenu() const
{
    return kAddMenuItems;
}

void containerBuildActions::listPrebuild_ConstructContextualMenu(QPoint globalPosition)
{
    QStringList items = buildAddMenu();
    // A "-" item separates the add items from the remove item.
    items.append(QStringLiteral("-"));
    // A leading "!" shows the item disabled.
    items.append(listPrebuild->selectedRow() >= 0 ? kRemoveItem : QLatin1Char('!') + kRemoveItem);
    const int chosen = Services::prompter().popupMenu(items, globalPosition, this);
    if (chosen < 0 || chosen >= items.size() || items[chosen].startsWith(QLatin1Char('!')))
        return;
    handleMenuResult(items[chosen]);
}

void containerBuildActions::handleMenuResult(const QString& text)
{
    // The order must match kAddMenuItems, because the chosen text's index in that list picks the
    // kind.
    static const EditorKind kinds[] = {EditorKind::IDEScript, EditorKind::ShellScript, EditorKind::CopyFiles,
                                       EditorKind::Zip};
    const qsizetype item = kAddMenuItems.indexOf(text);
    // New actions open their editor with no action, so the save handler adds rather than edits.
    if (item >= 0)
        openEditor(kinds[item], nullptr);
    else if (text == kRemoveItem)
        removeSelectedRow();
}

void containerBuildActions::removeSelectedRow()
{
    const int row = listPrebuild->selectedRow();
    // Nothing is removed when no row is selected.
    if (row < 0 || row > listPrebuild->LastRowIndex())
        return;
    // No neighbour takes over the selection, so one press of "-" removes one action.
    listPrebuild->selectionModel()->clear();
    listPrebuild->removeRow(row);
    // Refreshing the selection state here disables "-" at once, since the selection was cleared
    // above.
    listPrebuild_SelectionChanged();
    raiseChanged();
}

void containerBuildActions::listPrebuild_SelectionChanged()
{
    const int row = listPrebuild->selectedRow();
    // Segment 1 is the "-" button, enabled only while a real row is selected.
    buttonsSteps->SegmentAt(1)->setEnabled(row >= 0 && row <= listPrebuild->LastRowIndex());
}

bool containerBuildActions::listPrebuild_DragReorderRows(int, int)
{
    // Changed is deferred through reorderChanged and raised guarded, after the list has moved the
    // rows.
    reorderChanged.start(kReorderChangedDelayMs, [this] { guarded([this] { raiseChanged(); }); });
    return false;
}

void containerBuildActions::listPrebuild_DoublePressed()
{
    const int row = listPrebuild->selectedRow();
    if (row < 0 || row > listPrebuild->LastRowIndex())
        return;
    const BuildActionPtr action = listPrebuild->rowTag(row).value<BuildActionPtr>();
    if (std::dynamic_pointer_cast<BuildActionIDEScript>(action))
        openEditor(EditorKind::IDEScript, action);
    else if (std::dynamic_pointer_cast<BuildActionShellScript>(action))
        openEditor(EditorKind::ShellScript, action);
    else if (std::dynamic_pointer_cast<BuildActionCopyFiles>(action))
        openEditor(EditorKind::CopyFiles, action);
    else if (std::dynamic_pointer_cast<BuildActionZip>(action))
        openEditor(EditorKind::Zip, action);
}

containerBuildActions::EditorPresenter containerBuildActions::setEditorPresenter(EditorPresenter presenter)
{
    // Returns the previous presenter, so a caller can put it back after replacing it.
    return std::exchange(editorPresenter(), std::move(presenter));
}

containerBuildActions::ScriptEditorFactory containerBuildActions::setScriptEditorFactory(ScriptEditorFactory factory)
{
    // Returns the previous factory; an empty factory makes openEditor use the factory-less
    // windowActionScript constructor.
    return std::exchange(scriptEditorFactory(), std::move(factory));
}

void containerBuildActions::openEditor(EditorKind kind, const BuildActionPtr& action)
{
    // Each callback is bound to this panel: a save lands in this list and raises this Changed.
    // A panel that went away while its editor was open takes nothing more.
    const QPointer<containerBuildActions> self(this);
    const auto bind = [self](void (containerBuildActions::*callback)(const BuildActionPtr&, const ActionValues&)) {
        // The returned callback checks the panel still exists before calling the member, so a late
        // save is dropped.
        return [self, callback](const BuildActionPtr& edited, const ActionValues& values) {
            if (self)
                (self.data()->*callback)(edited, values);
        };
    };
    // Every editor is made with its owner, the window that holds this panel, and stays its child:
    // one that holds a web view must never be given a parent later (see windowAction).
    QWidget* const owner = window();
    std::unique_ptr<windowAction> editor;
    switch (kind) {
    case EditorKind::IDEScript:
    case EditorKind::ShellScript: {
        // One window serves both script kinds; the callback decides what a new action becomes.
        auto callback = bind(kind == EditorKind::IDEScript ? &containerBuildActions::onIDEScriptSave
                                                           : &containerBuildActions::onShellScriptSave);
        // With a factory set, the script window is built with it; otherwise with its default
        // constructor.
        if (const ScriptEditorFactory& factory = scriptEditorFactory())
            editor = std::make_unique<windowActionScript>(action, std::move(callback), factory, owner);
        else
            editor = std::make_unique<windowActionScript>(action, std::move(callback), owner);
        break;
    }
    case EditorKind::CopyFiles:
        editor = std::make_unique<windowActionCopyFiles>(action, bind(&containerBuildActions::onCopyFilesSave), owner);
        break;
    case EditorKind::Zip:
        editor = std::make_unique<windowActionZipFiles>(action, bind(&containerBuildActions::onZipFilesSave), owner);
        break;
    }
    // The editor is a child of the panel's window, so whatever deletes that window while the editor
    // is open deletes the editor too; it is only deleted here when it is still there.
    const QPointer<windowAction> shown(editor.get());
    // An editor whose panel goes away closes without saving.
    connect(this, &QObject::destroyed, editor.get(), [shown] {
        // Only a visible editor is rejected; a closed one needs nothing.
        if (shown && shown->isVisible())
            static_cast<QDialog*>(shown.data())->reject();
    });
    if (const EditorPresenter& presenter = editorPresenter())
        presenter(*editor, owner);
    else
        editor->ShowModal();
    // When the editor was deleted while open, the unique_ptr gives up its dangling pointer instead
    // of deleting it again.
    if (!shown)
        (void)editor.release();
}

void containerBuildActions::renameRows(const BuildActionPtr& action, const QString& name)
{
    // Rows match by shared-pointer identity, and every row holding the action is renamed, not only
    // the first.
    for (int row = 0; row <= listPrebuild->LastRowIndex(); ++row)
        if (listPrebuild->rowTag(row).value<BuildActionPtr>() == action)
            listPrebuild->setCellText(row, 0, name);
}

template <typename Script>
void containerBuildActions::saveScript(const BuildActionPtr& action, const ActionValues& values)
{
    // A missing name becomes "Unknown"; content takes whatever default the values give.
    const QString name = values.text(QStringLiteral("name"), QStringLiteral("Unknown"));
    const QString content = values.text(QStringLiteral("content"));
    // An action of this script kind is updated in place and its rows renamed; a null action
    // becomes a new appended script.
    if (const auto edited = actionOfKind<Script>(action)) {
        edited->Name = name;
        edited->Content = content;
        renameRows(action, name);
    } else {
        Add(std::make_shared<Script>(name, content));
    }
    // Changed follows both an edit and an add.
    raiseChanged();
}

void containerBuildActions::onIDEScriptSave(const BuildActionPtr& action, const ActionValues& values)
{
    saveScript<BuildActionIDEScript>(action, values);
}

void containerBuildActions::onShellScriptSave(const BuildActionPtr& action, const ActionValues& values)
{
    saveScript<BuildActionShellScript>(action, values);
}

void containerBuildActions::onCopyFilesSave(const BuildActionPtr& action, const ActionValues& values)
{
    const QString name = values.text(QStringLiteral("name"), QStringLiteral("Unknown"));
    const BookmarkedFolderItemPtr destination = values.item(QStringLiteral("destination"));
    // The type is checked before anything changes, so an unknown type leaves the list and the
    // action untouched.
    const qint64 type = destinationType(values);
    const QList<BookmarkedFolderItemPtr> sources = values.items(QStringLiteral("sources"));
    using Types = BuildActionCopyFiles::DestinationTypes;
    // An edit stores the destination path whatever the type; only a new action picks its
    // constructor by type.
    if (const auto edited = actionOfKind<BuildActionCopyFiles>(action)) {
        edited->Name = name;
        edited->DestinationType = Types(type);
        edited->DestinationPath = destination;
        edited->Sources = sources;
        renameRows(action, name);
    } else if (type == kLibraryRootType) {
        // A new library-root action is built without the destination item.
        Add(std::make_shared<BuildActionCopyFiles>(name, sources, Types::LibraryRoot));
    } else {
        Add(std::make_shared<BuildActionCopyFiles>(name, sources, destination));
    }
    raiseChanged();
}

void containerBuildActions::onZipFilesSave(const BuildActionPtr& action, const ActionValues& values)
{
    const QString name = values.text(QStringLiteral("name"), QStringLiteral("Unknown"));
    const QString password = values.text(QStringLiteral("password"));
    const BookmarkedFolderItemPtr destination = values.item(QStringLiteral("destination"));
    const qint64 type = destinationType(values);
    const QString fileName = values.text(QStringLiteral("destinationFilename"));
    const QList<BookmarkedFolderItemPtr> sources = values.items(QStringLiteral("sources"));
    using Types = BuildActionZip::DestinationTypes;
    // An edited zip takes every field from the values, including an empty password or file name.
    if (const auto edited = actionOfKind<BuildActionZip>(action)) {
        edited->Name = name;
        edited->DestinationType = Types(type);
        edited->DestinationPath = destination;
        edited->Targets = sources;
        edited->DestinationFilename = fileName;
        edited->Password = password;
        renameRows(action, name);
    } else {
        // As with copy files, only a new action chooses its constructor by destination type.
        const auto created = type == kLibraryRootType
                                 ? std::make_shared<BuildActionZip>(name, sources, Types::LibraryRoot)
                                 : std::make_shared<BuildActionZip>(name, sources, destination);
        // Password and file name are set before Add, so the row and Actions only ever see the
        // finished action.
        created->Password = password;
        created->DestinationFilename = fileName;
        Add(created);
    }
    raiseChanged();
}
