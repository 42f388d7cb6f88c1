#pragma once
// The editor window of the two script action kinds: an IDE script (highlighted in the Zazo mode)
// or a shell script (plain text). The user names the action and writes the script in the code
// editor; the save callback, not the window, decides which kind a new action becomes. OK hands
// "name" and "content" (the editor's text) to the callback. Refused on OK, the first that applies:
// an empty name (the name field flashes), an editor page that does not hand over its text in time
// (a message says so; nothing is saved) and an empty script (the frame around the editor
// flashes). The editor's text is read from its page once the page is ready, so a script the user
// has just emptied is refused, never replaced by the earlier one. While OK waits for the page the
// window keeps taking input: another OK is the same press, and Cancel, Escape or the close button
// end the wait at once and save nothing. A text file dropped on the editor
// goes in at the drop point (or over the selection it was dropped on) as one undoable edit; a file
// the editor refuses to load is named in a message. Escape cancels the window from every field,
// the code editor included, unless the editor's find box or completion popup takes it.

#include "editors/VelvaneSyntaxEditor.h"
#include "editors/windowAction.h"

class QLineEdit;

class windowActionScript : public windowAction {
    Q_OBJECT
public:
    static constexpr QSize kDesignSize{382, 322};
    static inline const QString kTitle = QStringLiteral("Script Action");
    // The editor's highlighting: the Zazo mode for IDE scripts (and new actions), plain text for
    // shell scripts.
    static constexpr VelvaneSyntaxEditor::Modes kIDEScriptMode = VelvaneSyntaxEditor::Modes::Zazo;
    static constexpr VelvaneSyntaxEditor::Modes kShellScriptMode = VelvaneSyntaxEditor::Modes::Text;
    static constexpr VelvaneSyntaxEditor::Themes kTheme = VelvaneSyntaxEditor::Themes::Cobalt;
    // Title of the message that names a dropped file the editor did not load.
    static inline const QString kDropRefusedTitle = QStringLiteral("File Not Loaded");
    // How long OK waits for the editor's page to hand over the script: well beyond what a loaded
    // machine needs; a page that takes longer is stuck, and the window says so instead of saving.
    static constexpr int kTextWaitMs = 8000;

    // Makes the code editor as a child of the given window. The editor holds a web view, so it is
    // made in its window, never moved there afterwards.
    using EditorFactory = std::function<VelvaneSyntaxEditor*(QWidget* window)>;

    // Builds the window over its owner parent (none: a window of its own) with its code editor and
    // shows the given IDE-script or shell-script action; none for a new action.
    windowActionScript(BuildActionPtr action, SaveCallback callback, QWidget* parent = nullptr);
    // The same with the code editor that makeEditor makes (tests use an editor on a page host of
    // their own). Throws NilObjectException when makeEditor gives no editor, or one that is not a
    // child of the window it was given.
    windowActionScript(BuildActionPtr action, SaveCallback callback, const EditorFactory& makeEditor,
                       QWidget* parent = nullptr);
    ~windowActionScript() override;

    QLineEdit* fieldName() const { return mFieldName; }
    VelvaneSyntaxEditor* fieldScript() const { return mFieldScript; }
    // The frame around the editor that flashes when the script is refused.
    QWidget* frameScript() const { return mFrameScript; }

    // How long OK waits for the page; kTextWaitMs unless a test lengthens it to its own bound.
    int textWaitMs = kTextWaitMs;

protected:
    void buttonOK_Pressed() override;

private:
    void Event_Opening();
    void fieldScript_FileDropped(const QString& name, const QString& contents);
    void fieldScript_FileDropRefused(const QString& name, VelvaneSyntaxEditor::DropRefusal reason);
    void applyEditorDesign();
    void openEditorPage();

    bool mWaitingForText = false; // OK waits for the page to hand over the script
    QLineEdit* mFieldName = nullptr;
    VelvaneSyntaxEditor* mFieldScript = nullptr;
    QWidget* mFrameScript = nullptr;
};
