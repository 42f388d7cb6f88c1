#include "editors/windowActionScript.h"

#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QLineEdit>
#include <QPointer>

namespace {
constexpr int kL = windowAction::AnchorLeft;
constexpr int kT = windowAction::AnchorTop;
constexpr int kR = windowAction::AnchorRight;
constexpr int kB = windowAction::AnchorBottom;
constexpr QRect kScriptRect(29, 131, 333, 141);
// How far the flash frame reaches out around the editor.
constexpr int kFrameWidth = 3;
const QString kNoAnswerMessage = QStringLiteral("The script editor did not answer in time.");
const QString kNoAnswerExplanation =
    QStringLiteral("Nothing was saved and your script is still in the editor. Press OK again to save it.");
} // namespace

windowActionScript::windowActionScript(BuildActionPtr action, SaveCallback callback, QWidget* parent)
    : windowActionScript(
          std::move(action), std::move(callback), [](QWidget* window) { return new VelvaneSyntaxEditor(window); },
          parent)
{
}

windowActionScript::windowActionScript(BuildActionPtr action, SaveCallback callback, const EditorFactory& makeEditor,
                                       QWidget* parent)
    : windowAction(std::move(action), std::move(callback), kDesignSize, parent,
                   Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)
{
    setObjectName(QStringLiteral("windowActionScript"));
    setWindowTitle(kTitle + QStringLiteral("[*]"));

    makeLabel(QStringLiteral("labelName"), QStringLiteral("Name"), true, {20, 33, 342, 20}, kL | kT | kR);
    mFieldName = makeField(QStringLiteral("fieldName"), {29, 65, 333, 22}, kL | kT | kR);
    makeLabel(QStringLiteral("labelContent"), QStringLiteral("Content"), true, {20, 99, 342, 20}, kL | kT | kR);
    // Behind the editor and only painted while it flashes.
    mFrameScript = new QWidget(this);
    mFrameScript->setObjectName(QStringLiteral("frameScript"));
    placeControl(mFrameScript, kScriptRect.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth),
                 kL | kT | kR | kB);
    mFieldScript = makeEditor ? makeEditor(this) : nullptr;
    if (!mFieldScript || mFieldScript->parentWidget() != this) {
        if (mFieldScript && !mFieldScript->parent())
            delete mFieldScript;
        throw NilObjectException(QStringLiteral("The script window needs a code editor made in it."));
    }
    mFieldScript->setObjectName(QStringLiteral("fieldScript"));
    applyEditorDesign();
    placeControl(mFieldScript, kScriptRect, kL | kT | kR | kB);
    buildButtons({190, 285}, {282, 285}, {-171, -135}, {-79, -135});
    setTabOrder(mFieldName, mFieldScript);

    // Escape that the editor's page does not use itself cancels the window, as from every field.
    connect(mFieldScript, &VelvaneSyntaxEditor::EscapePressed, this, guard([this] { reject(); }));
    connect(this, &windowAction::Opening, this, guard([this] { Event_Opening(); }));
    connect(mFieldScript, &VelvaneSyntaxEditor::FileDropped, this,
            guard([this](const QString& name, const QString& contents) { fieldScript_FileDropped(name, contents); }));
    connect(mFieldScript, &VelvaneSyntaxEditor::FileDropRefused, this,
            guard([this](const QString& name, VelvaneSyntaxEditor::DropRefusal reason) {
                fieldScript_FileDropRefused(name, reason);
            }));
    finishOpening();
    openEditorPage();
}

windowActionScript::~windowActionScript() = default;

void windowActionScript::openEditorPage()
{
    // The page starts loading now, before the window is first shown: the engine then puts its
    // drawing widget into the window before the window's native surface exists, and the surface is
    // made for it from the start. Loaded only once the window shows, the engine's widget arrives
    // after the surface and the platform window is made again, which drops it from the
    // application's modal windows: the window behind would take clicks again.
    guarded([this] { mFieldScript->Open(); });
}

void windowActionScript::applyEditorDesign()
{
    // Every designer value goes through its setter, so that each option's script reaches the page.
    VelvaneSyntaxEditor& e = *mFieldScript;
    e.setFocusPolicy(Qt::StrongFocus);
    e.setToolTip({});
    e.setEnabled(true);
    e.setAutocomplete(true);
    e.setAutoMatching(true);
    e.setText({});
    e.setDisplayIndentGuides(true);
    e.setFadeFoldWidgets(false);
    e.setFontFamily(QStringLiteral("Monospace"));
    e.setFontSize(12);
    e.setMode(kIDEScriptMode);
    e.setPrintMarginColumn(80);
    e.setSelLength(0);
    e.setSelStart(0);
    e.setSelText({});
    e.setShowFoldWidgets(true);
    e.setShowGutter(true);
    e.setShowInvisibles(false);
    e.setShowPrintMargin(false);
    e.setTabSize(4);
    e.setTheme(kTheme);
    e.setUseSoftTabs(true);
    e.setWordWrap(false);
    e.setIsDirty(false);
    e.setModeName({});
    e.setThemeName({});
    e.setFileDropAllowed(true);
    e.setFileDropCaption(QStringLiteral("Drop file to load"));
    e.setFileDropCaptionWorking(QStringLiteral("Loading file..."));
}

void windowActionScript::Event_Opening()
{
    const BuildActionPtr& action = Source();
    if (!action)
        return;
    if (const auto* ide = dynamic_cast<const BuildActionIDEScript*>(action.get())) {
        mFieldName->setText(ide->Name);
        mFieldScript->setText(ide->Content);
        mFieldScript->setMode(kIDEScriptMode);
    } else if (const auto* shell = dynamic_cast<const BuildActionShellScript*>(action.get())) {
        mFieldName->setText(shell->Name);
        mFieldScript->setText(shell->Content);
        mFieldScript->setMode(kShellScriptMode);
    }
}

void windowActionScript::buttonOK_Pressed()
{
    if (mFieldName->text().isEmpty())
        return flashField(mFieldName);
    // A press while the page is asked (the wait runs the event loop) is the same press.
    if (mWaitingForText)
        return;
    // Only text the page has handed over is saved: the stored copy may lack the latest typing.
    // The window goes on taking the user's input meanwhile, so that a user who gives up can cancel
    // or close it; that ends the wait at once.
    const QPointer<windowActionScript> self(this);
    bool closed = false;
    const QMetaObject::Connection closing = connect(this, &QDialog::finished, this, [this, &closed] {
        closed = true;
        mFieldScript->AbandonWaits();
    });
    mWaitingForText = true;
    std::optional<QString> script;
    try {
        script = mFieldScript->TextConfirmed(textWaitMs, VelvaneSyntaxEditor::WaitInput::Handled);
    } catch (...) {
        if (self) {
            mWaitingForText = false;
            disconnect(closing);
        }
        throw;
    }
    if (!self)
        return;
    mWaitingForText = false;
    disconnect(closing);
    // Closed meanwhile (Cancel, Escape, the close button): nothing is saved.
    if (closed)
        return;
    // The name may have been emptied while the page was asked.
    if (mFieldName->text().isEmpty())
        return flashField(mFieldName);
    if (!script) {
        MessageRequest request;
        request.title = kTitle;
        request.message = kNoAnswerMessage;
        request.explanation = kNoAnswerExplanation;
        request.icon = MessageRequest::Icon::Caution;
        request.parent = this;
        Services::prompter().showMessage(request);
        return;
    }
    if (script->isEmpty())
        return flashField(mFrameScript);

    ActionValues values;
    values.insert(QStringLiteral("name"), mFieldName->text());
    values.insert(QStringLiteral("content"), *script);
    Save(values);
}

void windowActionScript::fieldScript_FileDropped(const QString&, const QString& contents)
{
    // The editor has put its caret at the drop point: the file's text replaces the selection
    // there, which is one step of the editor's undo.
    mFieldScript->setSelText(contents);
}

void windowActionScript::fieldScript_FileDropRefused(const QString& name, VelvaneSyntaxEditor::DropRefusal reason)
{
    QString why;
    switch (reason) {
    case VelvaneSyntaxEditor::DropRefusal::NotText: why = QStringLiteral("it is not a UTF-8 text file"); break;
    case VelvaneSyntaxEditor::DropRefusal::TooLarge:
        why = QStringLiteral("it is larger than %1 KB").arg(VelvaneSyntaxEditor::kMaxDroppedFileBytes / 1024);
        break;
    case VelvaneSyntaxEditor::DropRefusal::Unreadable: why = QStringLiteral("it could not be read"); break;
    }
    Services::prompter().alert(kDropRefusedTitle, QStringLiteral("\"%1\" was not loaded: %2.").arg(name, why), this);
}
