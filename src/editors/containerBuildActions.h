#pragma once
// The embeddable panel that shows and edits one ordered list of build actions (a step's pre-build
// or post-build actions): one row per action with its name and type, the action itself as the
// row's tag. The user adds an action through the "+" menu or the list's contextual menu, edits one
// by double-pressing its row, removes the selected one with "-" or "Remove" and reorders by
// dragging. Adding and editing go through the action editor windows, whose save callbacks update
// the very action objects the step holds. Every change of the rows is announced by Changed; the
// owner reads the new list with Actions.

#include "core/BuildAction.h"
#include "editors/windowAction.h"
#include "platform/DeferredCall.h"

#include <QList>
#include <QMetaType>
#include <QWidget>
#include <functional>

class ActionValues;
class ColoredSegmentButton;
class PanelListBox;
class VelvaneSyntaxEditor;

Q_DECLARE_METATYPE(BuildActionPtr)

class containerBuildActions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 464;
    static constexpr int kHeight = 506;
    // The add menu's items, in their order.
    static inline const QStringList kAddMenuItems{QStringLiteral("IDE Script"), QStringLiteral("Shell Script"),
                                                  QStringLiteral("Copy Files"), QStringLiteral("Zip Files")};
    static inline const QString kRemoveItem = QStringLiteral("Remove");

    explicit containerBuildActions(QWidget* parent = nullptr);
    ~containerBuildActions() override;

    // A new list of the rows' actions, first row first.
    QList<BuildActionPtr> Actions() const;
    // Appends a row for action (its name, its type text, the action as tag); selects nothing and
    // raises nothing. Throws NilObjectException for none, adding no row.
    void Add(const BuildActionPtr& action);
    // The index of the last row, -1 for an empty list.
    int LastRowIndex() const;
    // Raises Changed.
    void raiseChanged();

    PanelListBox* list() const { return listPrebuild; }
    ColoredSegmentButton* buttons() const { return buttonsSteps; }

    // The contextual menu of the list, shown through the prompter at a global position.
    void listPrebuild_ConstructContextualMenu(QPoint globalPosition);

    // Shows an editor window modally over parent, the owner it was made with, and returns once it
    // has closed. The program uses windowAction::ShowModal; a test installs one that drives the
    // window without blocking.
    using EditorPresenter = std::function<void(windowAction& editor, QWidget* parent)>;
    // Installs presenter (none: the modal display) and returns the one it replaces.
    static EditorPresenter setEditorPresenter(EditorPresenter presenter);
    // Makes the code editor of a script editor window, as a child of that window. The program lets
    // the window make its own; a test hands in one on a page host of its own. Returns the factory
    // it replaces.
    using ScriptEditorFactory = std::function<VelvaneSyntaxEditor*(QWidget* window)>;
    static ScriptEditorFactory setScriptEditorFactory(ScriptEditorFactory factory);

signals:
    // The rows changed: an action was added, edited, removed or moved.
    void Changed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void listPrebuild_DoublePressed();
    void listPrebuild_SelectionChanged();
    bool listPrebuild_DragReorderRows(int from, int to);
    void buttonsSteps_Pressed(int index);
    void buttonsSteps_Opening();
    void onResize();
    // The add menu's items.
    QStringList buildAddMenu() const;
    void handleMenuResult(const QString& text);
    void removeSelectedRow();

    // The editor window for a kind of action, given the action to edit (none for a new one) and
    // the save callback of that kind.
    enum class EditorKind { IDEScript, ShellScript, CopyFiles, Zip };
    void openEditor(EditorKind kind, const BuildActionPtr& action);

    // The save callbacks: each reads every value it needs and checks the action's kind before it
    // changes anything (a wrong value throws and leaves action and rows alone), then edits the
    // action in place and renames its rows, or adds a new action; then raises Changed once.
    void onIDEScriptSave(const BuildActionPtr& action, const ActionValues& values);
    void onShellScriptSave(const BuildActionPtr& action, const ActionValues& values);
    void onCopyFilesSave(const BuildActionPtr& action, const ActionValues& values);
    void onZipFilesSave(const BuildActionPtr& action, const ActionValues& values);
    // Both script callbacks: Script is the kind a new action becomes.
    template <typename Script>
    void saveScript(const BuildActionPtr& action, const ActionValues& values);
    // Sets the name cell of every row whose tag is that very action.
    void renameRows(const BuildActionPtr& action, const QString& name);

    PanelListBox* listPrebuild = nullptr;
    ColoredSegmentButton* buttonsSteps = nullptr;
    DeferredCall reorderChanged;
};
