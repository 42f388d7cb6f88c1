/*
 * Drives an ACE editor that runs in a web page hosted by VelvaneWebUIControl, and keeps a
 * host-side copy of its state: text and lines, selection, mode, theme, options, breakpoints and
 * undo flags. Each setter stores its value and sends a script. Some send only once the page is
 * ready (sendWhenReady); the others go through send whatever the page's state. SetupHTML and
 * SetupJavascriptFramework write the stored values into the page, and Event_ControlReady
 * re-applies text, mode, theme and selection at readiness. Getters ask the page with
 * EvaluateJavaScript once it is ready and otherwise answer from the cache, while the page's own
 * reports arrive through onExecuteEvent.
 */
#include "editors/VelvaneSyntaxEditor.h"

#include "app/MainMenuBar.h"
#include "editors/PageNumbers.h"
#include "editors/SyntaxEditorPage.h"
#include "platform/Errors.h"
#include "platform/SlotGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Gives the script literals true and false.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Writes the value in decimal; a negative value keeps its minus sign, as in "-3".
QString numberText(qint64 value)
{
    return QString::number(value);
}

// Every line end (CR LF, CR or LF) as this platform's: a line feed.
QString withNativeLineEnds(const QString& text)
{
    // For example, "a\r\nb\rc\nd" becomes "a\nb\nc\nd". "\r\n" is tried first, so a pair becomes
    // one LF, and a lone LF is not matched at all.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r"));
    QString result = text;
    result.replace(lineEnd, QStringLiteral("\n"));
    return result;
}

} // namespace

// Both constructors end in initialise, which wires the page events, the key filter and the edit
// menu.
VelvaneSyntaxEditor::VelvaneSyntaxEditor(QWidget* parent)
    : VelvaneWebUIControl(parent)
{
    initialise();
}

// This constructor takes ownership of the given page host and hands it to the base class.
VelvaneSyntaxEditor::VelvaneSyntaxEditor(std::unique_ptr<WebPageHost> host, QWidget* parent)
    : VelvaneWebUIControl(std::move(host), parent)
{
    initialise();
}

VelvaneSyntaxEditor::~VelvaneSyntaxEditor()
{
    // The child widget of the view is the last object that got this filter. Removing it stops that
    // child from routing its events to this editor after the editor is gone.
    if (mKeyFilterTarget)
        mKeyFilterTarget->removeEventFilter(this);
}

void VelvaneSyntaxEditor::initialise()
{
    setObjectName(QStringLiteral("VelvaneSyntaxEditor"));
    // Splitting empty text gives one empty line, so the cache starts in the same shape
    // storeContent would give. GetLine(0) is then the empty text.
    mLines = QStringList{QString()};
    // Connected first, so the editor's handlers run before anything its owner connects later.
    handleEvent(&VelvaneWebUIControl::ControlReady, guard([this] { Event_ControlReady(); }));
    handleEvent(&VelvaneWebUIControl::FocusReceived, guard([this] { Event_FocusReceived(); }));
    handleEvent(&VelvaneWebUIControl::FocusLost, guard([this] { Event_FocusLost(); }));
    // "escape" is matched case-sensitively here and never reaches onExecuteEvent. Every other
    // packet goes on to onExecuteEvent.
    handleEvent(&VelvaneWebUIControl::ExecuteEvent, [this](const QString& name, const Json& content) {
        if (name == QLatin1String("escape"))
            emit EscapePressed();
        else
            onExecuteEvent(name, content);
    });
    // The filter needs the host's view. Without a view at this point, no filter is installed.
    installKeyFilter();
    registerEditMenu();
}

// ---- Sending ----

void VelvaneSyntaxEditor::send(const QString& script)
{
    // Unlike sendWhenReady, there is no readiness check here, so the script goes out even before
    // the page is ready.
    ExecuteJS(script, false);
}

void VelvaneSyntaxEditor::sendWhenReady(const QString& script)
{
    // Before readiness the script is dropped. The stored value then reaches the page through the
    // page set-up or through Event_ControlReady.
    if (isReady())
        ExecuteJS(script, false);
}

// ---- Page ----

void VelvaneSyntaxEditor::PreparePage()
{
    // The header prepared here and the one SetupHeader returns are the same static text from
    // SyntaxEditorPage.
    PrepareHeader(SyntaxEditorPage::header());
}

QString VelvaneSyntaxEditor::SetupHeader()
{
    return SyntaxEditorPage::header();
}

// The cache is set to the text with normalised line ends, such as "a\r\nb" stored as "a\nb".
// mReportedContent takes that normalised form, so the page's first "change" report of the same
// text is not taken for a change.
QString VelvaneSyntaxEditor::SetupHTML()
{
    storeContent(withNativeLineEnds(mContent));
    mReportedContent = mContent;
    // The editor element starts empty; the text reaches the page with the re-apply at readiness.
    return SyntaxEditorPage::body(mFileDropCaption);
}

QString VelvaneSyntaxEditor::SetupJavascriptFramework()
{
    // The options object carries the font size as text with a "pt" unit: 12 becomes "12pt".
    Json options = Json::object();
    options["enableBasicAutocompletion"] = mAutoComplete;
    options["enableLiveAutocompletion"] = mAutoComplete;
    options["behavioursEnabled"] = mEnableBehaviours;
    options["fontFamily"] = toStd(mFontFamily);
    options["fontSize"] = toStd(numberText(mFontSize) + QStringLiteral("pt"));

    // The pieces are joined without a separator, so each piece ends its own statement with a
    // semicolon or a line feed.
    QStringList pieces;
    // The syntax-check workers would load their scripts from beside the page, where there are none:
    // each mode with a worker would only log a load failure.
    pieces << QStringLiteral("window.editor = ace.edit('editor');window.editor.$blockScrolling = Infinity;"
                             "window.editor.getSession().setUseWorker(false);")
           << QStringLiteral("window.editor.setTheme('ace/theme/") + ThemeToString(mTheme) + QStringLiteral("');")
           << QStringLiteral("window.editor.getSession().setMode('ace/mode/") + ModeToString() + QStringLiteral("');")
           << QStringLiteral("window.editor.setReadOnly(") + boolText(!mEnabled) + QStringLiteral(");")
           << QStringLiteral("window.editor.getSession().setUseWrapMode(") + boolText(mWordWrap)
                  + QStringLiteral(");window.editor.getSession().setTabSize(") + numberText(mTabSize)
                  + QStringLiteral(");window.editor.getSession().setUseSoftTabs(") + boolText(mUseSoftTabs)
                  + QStringLiteral(");")
           << QStringLiteral("window.editor.setDisplayIndentGuides(") + boolText(mDisplayIndentGuides) + QStringLiteral(");")
           << QStringLiteral("window.editor.setOptions(") + toQt(toCompactJson(options)) + QStringLiteral(");")
           << QStringLiteral("window.editor.commands.bindKeys({'ctrl-,': null, 'command-,': null});")
           // Completion starts only at a word that begins with a letter or an underscore ("$" may
           // stand before it, as in shell and php variables). ACE would take a number for a word
           // and match it loosely ("3" against "int32"), so that Return replaced the number.
           << QStringLiteral(
                  "(function() {var util = ace.require('ace/autocomplete/util');"
                  "if (!util || util.wordsOnly) {return;}"
                  "var prefixOf = util.getCompletionPrefix;"
                  "util.getCompletionPrefix = function(editor) {var prefix = prefixOf.apply(this, arguments);"
                  "return /^\\$?[A-Za-z_\\u00C0-\\uFFFF]/.test(prefix) ? prefix : '';};"
                  "util.wordsOnly = true;})();")
           // The completion list follows the typing on a timer. Keys that come faster than the page
           // runs its timers (a busy machine) reach Return or Tab while the list still holds the
           // word as it was a few keys before, and the match would replace the keys typed since.
           // The list catches up first; when what was typed no longer matches, the key is left to
           // the editor (a line break, an indent). The keys are bound when the list is first made.
           << QStringLiteral(
                  "(function() {var module = ace.require('ace/autocomplete');"
                  "var proto = module && module.Autocomplete && module.Autocomplete.prototype;"
                  "if (!proto || !proto.commands || proto.catchesUpOnKeys) {return;}"
                  "var catchUp = function(editor) {var completer = editor.completer;"
                  "if (completer.changeTimer && completer.changeTimer.isPending()) {"
                  "completer.changeTimer.cancel();completer.updateCompletions(true);}"
                  "return completer.activated;};"
                  "['Return', 'Shift-Return', 'Tab'].forEach(function(key) {var command = proto.commands[key];"
                  "if (command) {proto.commands[key] = function(editor) {"
                  "return catchUp(editor) ? command(editor) : false;};}});"
                  "proto.catchesUpOnKeys = true;})();")
           // Escape that nothing in the page uses (the find box and the completion popup take it
           // first) goes to the host, which leaves it to the editor's owner.
           << QStringLiteral(
                  "window.editor.commands.addCommand({name: 'hostEscape', bindKey: {win: 'Esc', mac: 'Esc'},"
                  "readOnly: true, isAvailable: function(editor) {return !editor.inMultiSelectMode;},"
                  "exec: function() {triggerServerEvent('escape', []);}});")
           // The undo manager learns of an edit a moment after the edit's own events: the undo
           // state is reported once it has.
           << QStringLiteral(
                  "window.sendHistoryState = function() {setTimeout(function() {"
                  "var undoManager = window.editor.getSession().getUndoManager();"
                  "triggerServerEvent('historystate', [undoManager.hasUndo(), undoManager.hasRedo()]);}, 0);};")
           << QStringLiteral("window.editor.on('blur', function() {triggerServerEvent('blur', []);window.sendHistoryState();});")
           << QStringLiteral(
                  "window.editor.on('focus', function() {var range = window.editor.getSelectionRange();"
                  "triggerServerEvent('cursorPos', [range.start.row, range.start.column]);"
                  "triggerServerEvent('focus', []);window.sendHistoryState();});")
           << QStringLiteral(
                  "window.editor.on('change', function() {"
                  "if (window.settingValue !== true) {triggerServerEvent('isDirty', [true]);}"
                  "window.sendHistoryState();"
                  "if (window.changeTimer) {clearTimeout(window.changeTimer);window.changeTimer = null;}"
                  "if (!window.changeTimer && window.settingValue !== true) {"
                  "window.changeTimer = setTimeout(function() {"
                  "try {triggerServerEvent('change', [btoa(unescape(encodeURIComponent(window.editor.getValue())))]);}"
                  " catch (e) {console.log('Error sending data: ' + e.message);}"
                  "window.changeTimer = null;}, 1000);}});")
           << QStringLiteral(
                  "window.editor.session.on('changeFold', function(e) {"
                  "var action = e && e.action !== undefined ? e.action : null;"
                  "var range = e && e.data && e.data.range ? JSON.stringify(e.data.range) : null;"
                  "triggerServerEvent('changeFold', [action, range]);});")
           << QStringLiteral("window.editor.on('paste', function() {window.sendHistoryState();});")
           << QStringLiteral("var selectionTimer = null;")
           << QStringLiteral(
                  "window.editor.on('changeSelection', function() {clearTimeout(selectionTimer);"
                  "selectionTimer = setTimeout(function() {var range = window.editor.getSelectionRange();"
                  "triggerServerEvent('cursorPos', [range.start.row, range.start.column]);"
                  "triggerServerEvent('selectionstate', window.rangeToCharPos(range));"
                  "triggerServerEvent('seltextchange', [btoa(unescape(encodeURIComponent(window.editor.getSelectedText())))]);"
                  "}, 100);});")
           << QStringLiteral(
                  "window.editor.on('guttermousedown', function(e) {"
                  "if (e.domEvent.button > 1) {return;}"
                  "var target = e.domEvent.target;"
                  "if (String(target.className).indexOf('ace_gutter-cell') === -1) {return;}"
                  "if (!e.editor.isFocused()) {return;}"
                  "if (e.clientX > 25 + target.getBoundingClientRect().left) {return;}"
                  "var row = e.getDocumentPosition().row;"
                  "if (!e.editor.session.getBreakpoints()[row]) {e.editor.session.setBreakpoint(row);"
                  "triggerServerEvent('addBreakpoint', [row]);}"
                  " else {e.editor.session.clearBreakpoint(row);triggerServerEvent('clearBreakpoint', [row]);}"
                  "e.stop();});")
           << QStringLiteral(
                  "$(window.editor.container).on('keyup', function(e) {"
                  "var mode = String(window.editor.session.getMode().$id);mode = mode.substring(mode.lastIndexOf('/') + 1);"
                  "if ((mode === 'php' || mode === 'html') && e.keyCode === 9 && !e.shiftKey) {"
                  "e.preventDefault();e.stopImmediatePropagation();window.editor.indent();}});")
           << QStringLiteral(
                  "window.rangeToCharPos = function(range) {var current = window.editor.getSelectionRange();"
                  "var doc = window.editor.getSession().getDocument();"
                  "return [doc.positionToIndex(current.start), doc.positionToIndex(current.end)];};")
           << QStringLiteral(
                  // Every focus in the page, also of elements made later (the find box that the
                  // page's own Ctrl+F opens): focus does not bubble, so the document listens in
                  // the capture phase.
                  "document.addEventListener('focus', function(e) {"
                  "triggerServerEvent('focusShift', [e.target.className === 'ace_search_field']);}, true);\n"
                  "window.copyFocusedElement = function() {var field = document.activeElement;\n"
                  "  if (field && field.className === 'ace_search_field') {\n"
                  "    triggerServerEvent('forCopy', [field.value.substring(field.selectionStart, field.selectionEnd)]);\n"
                  "  }\n"
                  "};\n"
                  "window.cutFocusedElement = function() {var field = document.activeElement;\n"
                  "  if (field && field.className === 'ace_search_field') {\n"
                  "    window.copyFocusedElement();\n"
                  "    field.value = field.value.substring(0, field.selectionStart) + field.value.substring(field.selectionEnd);\n"
                  "  }\n"
                  "};")
           << SyntaxEditorPage::dropZoneScript(mAllowFileDrop, kMaxDroppedFileBytes);
    // Custom mode scripts come after the editor has been made, in the order AddMode stored them,
    // so a page built after AddMode already has them.
    for (const auto& [name, script] : mModeCustomScripts)
        pieces << script;
    // Custom theme scripts follow the mode scripts, in the order AddTheme stored them.
    for (const auto& [name, script] : mThemeCustomScripts)
        pieces << script;
    return pieces.join(QString());
}

// ---- Lifecycle ----

void VelvaneSyntaxEditor::Event_ControlReady()
{
    // The text goes first, so the selection indices sent afterwards refer to the new text.
    // setSelLength and setSelStart each send the whole range from both cached values, so the
    // second send applies the complete selection.
    setText(mContent);
    setEnabled(mEnabled);
    setMode(mMode);
    setSelLength(mSelLength);
    setSelStart(mSelStart);
    setTabSize(mTabSize);
    setTheme(mTheme);
    setWordWrap(mWordWrap);
}

void VelvaneSyntaxEditor::Event_FocusReceived()
{
    // Focus the host view received is passed on to the editor inside the page.
    send(QStringLiteral("window.editor.focus();"));
    mHasFocus = true;
}

void VelvaneSyntaxEditor::Event_FocusLost()
{
    mHasFocus = false;
}

bool VelvaneSyntaxEditor::Event_KeyDown(const QString& key)
{
    // Only a key whose first character is a tab (code 9) is handled. The return value tells the
    // key filter whether to consume the key.
    if (key.isEmpty() || key.front().unicode() != 9)
        return false;
    if (mMode != Modes::Php && mMode != Modes::Html)
        return false;
    // With soft tabs, mTabSize spaces are inserted, and a negative size gives none; a size of 4
    // gives four spaces. InsertText sends nothing before the page is ready.
    if (mUseSoftTabs)
        InsertText(QString(static_cast<qsizetype>(std::max<qint64>(mTabSize, 0)), QLatin1Char(' ')));
    else
        InsertText(QStringLiteral("\t"));
    return true;
}

void VelvaneSyntaxEditor::installKeyFilter()
{
    // Keys go to the widget that the engine puts into the view once the page is being shown; the
    // view only makes it its focus proxy after adding it, so the filter goes on the child itself.
    QWidget* view = host().widget();
    // installKeyFilter runs only from initialise, so a host without a view at that time gets no
    // filter from it.
    if (!view)
        return;
    view->installEventFilter(this);
}

bool VelvaneSyntaxEditor::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* view = host().widget();
    // When the view gains a child widget that is not a window, the filter moves to that child and
    // comes off the previous one. Only the latest child is watched.
    if (view && watched == view && event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // Windows the view makes (its context menu) are not where the page's keys arrive.
        if (child && child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow() && child != mKeyFilterTarget) {
            if (mKeyFilterTarget)
                mKeyFilterTarget->removeEventFilter(this);
            mKeyFilterTarget = static_cast<QWidget*>(child);
            child->installEventFilter(this);
        }
    }
    // Only Tab without Shift is taken here; Shift+Tab and every other key go to the base class. A
    // release is consumed in the PHP and HTML modes, matching the press that Event_KeyDown
    // consumed.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && (watched == view || watched == mKeyFilterTarget)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) {
            if (event->type() == QEvent::KeyRelease)
                return mMode == Modes::Php || mMode == Modes::Html;
            bool consumed = false;
            // consumed stays false unless Event_KeyDown returns, so the key then goes on to the
            // view.
            guarded([&] { consumed = Event_KeyDown(QStringLiteral("\t")); });
            return consumed;
        }
    }
    return VelvaneWebUIControl::eventFilter(watched, event);
}

// ---- Text ----

void VelvaneSyntaxEditor::storeContent(const QString& text)
{
    // mLines is split on LF only. "a\n" gives two lines, "a" and the empty text, and a CR left in
    // the text stays at the end of its line.
    mContent = text;
    mLines = text.split(QLatin1Char('\n'));
}

QString VelvaneSyntaxEditor::Text()
{
    // Before readiness the cached text is returned. After it, a non-string answer (no editor in
    // the page yet) also leaves the cache as it was and returns it.
    if (!isReady())
        return mContent;
    const QVariant value = EvaluateJavaScript(QStringLiteral("window?.editor?.getValue();"));
    if (value.typeId() == QMetaType::QString)
        storeContent(value.toString());
    return mContent;
}

std::optional<QString> VelvaneSyntaxEditor::TextConfirmed(int timeoutMs, WaitInput input)
{
    // Before readiness this returns the cached text, as Text does.
    if (!isReady())
        return mContent;
    // A wait that takes input may see this editor deleted with its window, even after the page
    // has answered: the answer then has nowhere to go.
    const QPointer<VelvaneSyntaxEditor> self(this);
    const QVariant value = EvaluateJavaScript(QStringLiteral("window?.editor?.getValue();"), timeoutMs, input);
    // self is checked first, because this object may have been deleted during the wait. A
    // non-string answer gives nullopt, so a caller can tell a failed read from empty text.
    if (!self || value.typeId() != QMetaType::QString)
        return std::nullopt;
    storeContent(value.toString());
    return mContent;
}

void VelvaneSyntaxEditor::setText(const QString& text)
{
    // The cache changes whether or not the page is ready. mReportedContent is set so that the
    // page's later "change" report of this same text is ignored. window.settingValue is true
    // during setValue, which keeps the page's change handler from sending "isDirty" and from
    // starting its change timer.
    storeContent(text);
    mReportedContent = text;
    // The session's own setValue starts a fresh undo history: text given by the host is where the
    // user's undo stops.
    sendWhenReady(QStringLiteral("window.settingValue = true;window.editor.getSession().setValue(")
                  + SyntaxEditorPage::scriptString(text) + QStringLiteral(");window.settingValue = false;"));
}

QString VelvaneSyntaxEditor::GetLine(int row) const
{
    // Answers from the cached lines without asking the page. A negative row or one past the last
    // line gives the empty text.
    return row >= 0 && row < mLines.size() ? mLines.at(row) : QString();
}

// ---- Mode and theme ----

void VelvaneSyntaxEditor::setMode(Modes mode)
{
    // Sends even before readiness. A custom mode's script is not sent from here.
    mMode = mode;
    send(QStringLiteral("window.editor.getSession().setMode('ace/mode/") + ModeToString() + QStringLiteral("');"));
}

void VelvaneSyntaxEditor::setModeName(const QString& name)
{
    // updateCustomMode applies the name only while the mode is Custom and a script of that name
    // has been added.
    mModeName = name;
    updateCustomMode();
}

void VelvaneSyntaxEditor::setTheme(Themes theme)
{
    mTheme = theme;
    send(QStringLiteral("window.editor.setTheme('ace/theme/") + ThemeToString(theme) + QStringLiteral("');"));
}

void VelvaneSyntaxEditor::setThemeName(const QString& name)
{
    mThemeName = name;
    updateCustomTheme();
}

// Every enumerator has its own case; the trailing return covers any other number cast to the enum.
QString VelvaneSyntaxEditor::AnnotationTypeToString(AnnotationTypes type)
{
    switch (type) {
    case AnnotationTypes::Info: return QStringLiteral("info");
    case AnnotationTypes::Warning: return QStringLiteral("warning");
    case AnnotationTypes::Error: return QStringLiteral("error");
    }
    return {};
}

namespace {

// A linear search that returns the first script stored under the name, or null when no entry has
// that name.
const QString* findScript(const std::vector<std::pair<QString, QString>>& scripts, const QString& name)
{
    for (const auto& entry : scripts)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

} // namespace

void VelvaneSyntaxEditor::AddMode(const QString& name, const QString& script)
{
    // An empty name or an empty script is ignored.
    if (name.isEmpty() || script.isEmpty())
        return;
    // The first script of a name stays; a later one under that name changes nothing.
    if (findScript(mModeCustomScripts, name))
        return;
    mModeCustomScripts.emplace_back(name, script);
    // The script is sent now if the page is ready. Otherwise it reaches the page among
    // SetupJavascriptFramework's pieces.
    sendWhenReady(script);
    updateCustomMode();
}

void VelvaneSyntaxEditor::AddTheme(const QString& name, const QString& script)
{
    if (name.isEmpty() || script.isEmpty())
        return;
    // The first script of a name stays; a later one under that name changes nothing.
    if (findScript(mThemeCustomScripts, name))
        return;
    // As with modes, the script goes to a ready page now, or with the page set-up later.
    mThemeCustomScripts.emplace_back(name, script);
    sendWhenReady(script);
    updateCustomTheme();
}

void VelvaneSyntaxEditor::updateCustomMode()
{
    // Nothing happens unless the mode is Custom and a name is set. Each call sends the mode's
    // script again before setMode. scriptString quotes the id, so the name's characters stay
    // inside the string.
    if (mModeName.isEmpty() || mMode != Modes::Custom)
        return;
    if (const QString* script = findScript(mModeCustomScripts, mModeName))
        send(*script + QStringLiteral("window.editor.getSession().setMode(")
             + SyntaxEditorPage::scriptString(QStringLiteral("ace/mode/") + mModeName) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::updateCustomTheme()
{
    // Unlike a custom mode, only the setTheme call is sent here, not the theme's script.
    if (mThemeName.isEmpty() || mTheme != Themes::Custom)
        return;
    // The theme's own script reached the page when it was registered or with the page's set-up.
    if (findScript(mThemeCustomScripts, mThemeName))
        send(QStringLiteral("window.editor.setTheme(")
             + SyntaxEditorPage::scriptString(QStringLiteral("ace/theme/") + mThemeName) + QStringLiteral(");"));
}

// ---- Options ----

void VelvaneSyntaxEditor::setAutocomplete(bool value)
{
    // Basic and live completion are switched together from the one flag, as in the page set-up.
    mAutoComplete = value;
    send(QStringLiteral("window.editor.setOptions({enableBasicAutocompletion:") + boolText(value)
         + QStringLiteral(",enableLiveAutocompletion:") + boolText(value) + QStringLiteral("});"));
}

void VelvaneSyntaxEditor::setAutoMatching(bool value)
{
    // mEnableBehaviours becomes the editor's behavioursEnabled option.
    mEnableBehaviours = value;
    send(QStringLiteral("window.editor.setOptions({behavioursEnabled:") + boolText(value) + QStringLiteral("});"));
}

void VelvaneSyntaxEditor::setDisplayIndentGuides(bool value)
{
    mDisplayIndentGuides = value;
    // Like the other option setters, this stores the value and sends it at once, before readiness
    // too.
    send(QStringLiteral("window.editor.setDisplayIndentGuides(") + boolText(value) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setEnabled(bool value)
{
    // Read-only is the inverse of enabled. Before readiness, only the stored value changes, and
    // Event_ControlReady sends it later.
    mEnabled = value;
    sendWhenReady(QStringLiteral("window.editor.setReadOnly(") + boolText(!value) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setFadeFoldWidgets(bool value)
{
    mFadeFoldWidgets = value;
    send(QStringLiteral("window.editor.setFadeFoldWidgets(") + boolText(value) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setFileDropAllowed(bool value)
{
    mAllowFileDrop = value;
    // The page's drag handlers read window.allowFileDrop on every drag, so the change applies from
    // the next drag on.
    send(QStringLiteral("window.allowFileDrop = ") + boolText(value) + QStringLiteral(";"));
}

void VelvaneSyntaxEditor::setFileDropCaption(const QString& caption)
{
    mFileDropCaption = caption;
    // window.fdCaption is copied into the zone's label each time showDropZone runs, so the new
    // caption shows at the next drag.
    send(QStringLiteral("window.fdCaption = '") + EscapeString(caption) + QStringLiteral("';"));
}

void VelvaneSyntaxEditor::setFileDropCaptionWorking(const QString& caption)
{
    mFileDropCaptionWorking = caption;
    // window.fdWorking replaces the label once a dropped file starts being read.
    send(QStringLiteral("window.fdWorking = '") + EscapeString(caption) + QStringLiteral("';"));
}

void VelvaneSyntaxEditor::setFontFamily(const QString& family)
{
    mFontFamily = family;
    Json options = Json::object();
    options["fontFamily"] = toStd(family);
    // The family passes through the JSON writer, so quotes and backslashes in it are escaped
    // before the text becomes a script.
    send(QStringLiteral("editor.setOptions(") + toQt(toCompactJson(options)) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setFontSize(qint64 points)
{
    mFontSize = points;
    // Sent as a plain number, without the "pt" text that the page set-up uses.
    send(QStringLiteral("editor.setFontSize(") + numberText(points) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setPrintMarginColumn(qint64 column)
{
    mPrintMarginColumn = column;
    // The column is sent as a decimal number.
    send(QStringLiteral("editor.setPrintMarginColumn(") + numberText(column) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setShowFoldWidgets(bool value)
{
    mShowFoldWidgets = value;
    // Stored for the page set-up and sent to the editor now.
    send(QStringLiteral("editor.setShowFoldWidgets(") + boolText(value) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setShowGutter(bool value)
{
    mShowGutter = value;
    // The gutter is toggled through the editor's renderer.
    send(QStringLiteral("window.editor.renderer.setShowGutter(") + boolText(value) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setShowInvisibles(bool value)
{
    mShowInvisibles = value;
    // Stored and sent right away, before readiness too.
    send(QStringLiteral("editor.setShowInvisibles(") + boolText(value) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setShowPrintMargin(bool value)
{
    mShowPrintMargin = value;
    // Stored and sent right away, before readiness too.
    send(QStringLiteral("editor.setShowPrintMargin(") + boolText(value) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setTabSize(qint64 size)
{
    mTabSize = size;
    // The stored size also sets how many spaces Event_KeyDown inserts for Tab with soft tabs.
    send(QStringLiteral("window.editor.getSession().setTabSize(") + numberText(size) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setUseSoftTabs(bool value)
{
    mUseSoftTabs = value;
    // The stored flag also chooses between spaces and a tab character in Event_KeyDown.
    send(QStringLiteral("window.editor.getSession().setUseSoftTabs(") + boolText(value) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::setWordWrap(bool value)
{
    mWordWrap = value;
    // Before readiness only the flag is stored; Event_ControlReady sends it later.
    sendWhenReady(QStringLiteral("window.editor.getSession().setUseWrapMode(") + boolText(value) + QStringLiteral(");"));
}

// ---- Selection, cursor, undo state ----

QString VelvaneSyntaxEditor::selectionScript() const
{
    // Both cached values are used, so either setter sends the whole range again. For example,
    // start 4 and length 6 select from indexToPosition(4) to indexToPosition(10).
    return QStringLiteral("var rangeStart = window.editor.getSession().getDocument().indexToPosition(")
           + numberText(mSelStart)
           + QStringLiteral(");var rangeEnd = window.editor.getSession().getDocument().indexToPosition(")
           + numberText(mSelStart + mSelLength)
           + QStringLiteral(");window.editor.getSelection().setSelectionRange({start: {row: rangeStart.row,column: "
                            "rangeStart.column},end: {row: rangeEnd.row,column: rangeEnd.column}});");
}

void VelvaneSyntaxEditor::setSelStart(qint64 start)
{
    mSelStart = start;
    // Before readiness only the cached start changes, and Event_ControlReady sends it.
    sendWhenReady(selectionScript());
}

void VelvaneSyntaxEditor::setSelLength(qint64 length)
{
    mSelLength = length;
    // Before readiness only the cached length changes, and Event_ControlReady sends it.
    sendWhenReady(selectionScript());
}

namespace {

// The two indices of the page's current selection; empty when the page gives no such answer.
QList<qint64> selectionIndices(const QVariant& answer)
{
    // An answer that is not a string, or text that does not parse, gives an empty list, and
    // callers keep their cache.
    if (answer.typeId() != QMetaType::QString)
        return {};
    Json parsed;
    try {
        parsed = parseJson(answer.toString().toUtf8());
    } catch (const RuntimeException&) {
        return {};
    }
    if (!parsed.is_array() || parsed.size() < 2)
        return {};
    // Indices out of range make the answer unusable; within it, their difference cannot overflow.
    const std::optional<qint64> start = PageNumbers::index(parsed[0]);
    const std::optional<qint64> end = PageNumbers::index(parsed[1]);
    if (!start || !end)
        return {};
    return {*start, *end};
}

} // namespace

qint64 VelvaneSyntaxEditor::SelStart()
{
    if (!isReady())
        return 0;
    // One answer updates both the start and the length. Before readiness this returns 0, not the
    // cached start.
    const QList<qint64> indices = selectionIndices(EvaluateJavaScript(
        QStringLiteral("JSON.stringify(window.rangeToCharPos(window.editor.getSelectionRange()));")));
    if (indices.size() == 2) {
        mSelStart = indices[0];
        mSelLength = indices[1] - indices[0];
    }
    return mSelStart;
}

qint64 VelvaneSyntaxEditor::SelLength()
{
    if (!isReady())
        return 0;
    // Refreshes both cached values through SelStart, then returns the length.
    SelStart();
    return mSelLength;
}

QString VelvaneSyntaxEditor::SelText()
{
    if (!isReady())
        return {};
    // An answer that is not a string keeps the previously cached text.
    const QVariant value = EvaluateJavaScript(QStringLiteral("window.editor.getSelectedText();"));
    if (value.typeId() == QMetaType::QString)
        mSelText = value.toString();
    return mSelText;
}

void VelvaneSyntaxEditor::setSelText(const QString& text)
{
    mSelText = text;
    // Replaces the current selection with the text. Empty text deletes the selection, which Delete
    // and Cut rely on.
    sendWhenReady(QStringLiteral("window.editor.getSession().replace(window.editor.getSelection().getRange(), ")
                  + SyntaxEditorPage::scriptString(text) + QStringLiteral(");"));
}

bool VelvaneSyntaxEditor::CanUndo()
{
    if (!isReady())
        return false;
    // An answer that is not a boolean converts through QVariant::toBool, and an invalid answer
    // gives false.
    return EvaluateJavaScript(QStringLiteral("window.editor.getSession().getUndoManager().hasUndo();")).toBool();
}

bool VelvaneSyntaxEditor::CanRedo()
{
    if (!isReady())
        return false;
    return EvaluateJavaScript(QStringLiteral("window.editor.getSession().getUndoManager().hasRedo();")).toBool();
}

int VelvaneSyntaxEditor::CurrentLine()
{
    if (!isReady())
        return 0;
    // The row is read through PageNumbers::answeredRow. A missing or out-of-range answer gives 0.
    return PageNumbers::answeredRow(EvaluateJavaScript(QStringLiteral("window.editor.getSelectionRange().start.row;")))
        .value_or(0);
}

int VelvaneSyntaxEditor::CurrentColumn()
{
    if (!isReady())
        return 0;
    // The column goes through the same row check, so a missing or out-of-range answer gives 0 here
    // too.
    return PageNumbers::answeredRow(EvaluateJavaScript(QStringLiteral("window.editor.getSelectionRange().start.column;")))
        .value_or(0);
}

// ---- Commands ----

void VelvaneSyntaxEditor::InsertText(const QString& text)
{
    // The text is quoted by scriptString, so it reaches the editor exactly as given.
    sendWhenReady(QStringLiteral("window.editor.insert(") + SyntaxEditorPage::scriptString(text) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::Indent()
{
    // Sends the editor's own indent command once the page is ready.
    sendWhenReady(QStringLiteral("window.editor.indent();"));
}

void VelvaneSyntaxEditor::SetFocus()
{
    // Focus goes to this widget first and then to the host's view. The page's editor takes focus
    // after a 10 ms timer, with the script run directly on the host.
    setFocus(Qt::OtherFocusReason);
    if (QWidget* view = host().widget())
        view->setFocus(Qt::OtherFocusReason);
    if (isReady())
        host().runScript(QStringLiteral("setTimeout(()=>{window.editor.focus();},10);"));
}

void VelvaneSyntaxEditor::putOnClipboard(const QString& text)
{
    // Replaces the system clipboard's text.
    QApplication::clipboard()->setText(text);
}

void VelvaneSyntaxEditor::Copy()
{
    // With a find-box field focused, the page answers with "forCopy", and onExecuteEvent puts that
    // field's selection on the clipboard. Otherwise the selection comes from the page once ready,
    // or from the cache before that.
    if (mFocusOnSearch)
        send(QStringLiteral("copyFocusedElement();"));
    else
        putOnClipboard(isReady() ? SelText() : mSelText);
}

void VelvaneSyntaxEditor::Cut()
{
    if (mFocusOnSearch) {
        send(QStringLiteral("cutFocusedElement();"));
        return;
    }
    // The selection reaches the clipboard before setSelText empties it in the page.
    putOnClipboard(SelText());
    setSelText(QString());
}

namespace {

// Runs edit on the focused element of the page (the script variable "focusedEl") when it is a
// field of the find box, else otherwise (a script for the editor; may be empty).
QString onSearchFieldElse(const QString& edit, const QString& otherwise)
{
    // For example, edit "X;" and otherwise "Y;" give "...if(...) {X;} else {Y;}". An empty
    // otherwise leaves out the else branch.
    QString script = QStringLiteral("var focusedEl = document.activeElement;"
                                    "if(focusedEl.className == 'ace_search_field') {")
                     + edit;
    if (!otherwise.isEmpty())
        script += QStringLiteral("} else {") + otherwise;
    return script + QStringLiteral("}");
}

// Undoes or redoes (command) the last edit of the focused find-box field.
QString searchFieldHistoryScript(const QString& command)
{
    // The field's own undoManager is used when it has one. Otherwise the document's undo or redo
    // command runs.
    return onSearchFieldElse(QStringLiteral("if (focusedEl.undoManager) {focusedEl.undoManager.") + command
                                 + QStringLiteral("();} else {document.execCommand('") + command
                                 + QStringLiteral("', false);}"),
                             QString());
}

} // namespace

void VelvaneSyntaxEditor::Paste()
{
    if (!isReady())
        return;
    // The clipboard text is quoted once and used in both branches. In the find field it replaces
    // the field's selected characters; in the editor it replaces the selection.
    const QString text = SyntaxEditorPage::scriptString(QApplication::clipboard()->text());
    sendWhenReady(onSearchFieldElse(
        QStringLiteral("var textInsert = ") + text
            + QStringLiteral(";var jqEl = $(focusedEl);jqEl.val(jqEl.val().substring(0, focusedEl.selectionStart) + "
                             "textInsert + jqEl.val().substring(focusedEl.selectionEnd));"),
        QStringLiteral("window.editor.getSession().replace(window.editor.getSelection().getRange(), ") + text
            + QStringLiteral(");")));
}

void VelvaneSyntaxEditor::Delete()
{
    // Deleting is replacing the selection with empty text.
    setSelText(QString());
}

void VelvaneSyntaxEditor::SelectAll()
{
    // Selects the find field's text when that field is focused, otherwise all of the editor's
    // text.
    sendWhenReady(onSearchFieldElse(QStringLiteral("$(focusedEl).select();"), QStringLiteral("window.editor.selectAll();")));
}

void VelvaneSyntaxEditor::Undo()
{
    if (!isReady())
        return;
    if (mFocusOnSearch) {
        send(searchFieldHistoryScript(QStringLiteral("undo")));
        return;
    }
    // The page's own answer too: its last report may predate the latest edit.
    if (mCanUndo || CanUndo()) {
        send(QStringLiteral("window.editor.getSession().getUndoManager().undo(true);"));
        // After an undo a redo is possible, so the flag is set without asking the page. The page's
        // next "historystate" report corrects both flags.
        mCanRedo = true;
    }
}

void VelvaneSyntaxEditor::Redo()
{
    if (!isReady())
        return;
    if (mFocusOnSearch) {
        send(searchFieldHistoryScript(QStringLiteral("redo")));
        return;
    }
    if (mCanRedo || CanRedo()) {
        send(QStringLiteral("window.editor.getSession().getUndoManager().redo(true);"));
        // Mirrors Undo: after a redo, an undo is possible.
        mCanUndo = true;
    }
}

void VelvaneSyntaxEditor::ClearHistory()
{
    if (!isReady())
        return;
    // Both cached flags are cleared at once, so the edit menu disables Undo and Redo without
    // waiting for the page.
    send(QStringLiteral("window.editor.getSession().getUndoManager().reset();"));
    mCanUndo = false;
    mCanRedo = false;
}

void VelvaneSyntaxEditor::ShowFind()
{
    // The find box takes the focus as it opens, before its fields have a focus handler: that
    // first focus is reported here.
    sendWhenReady(QStringLiteral("ace.config.loadModule('ace/ext/searchbox', function(e) {e.Search(editor);});"
                                 "$('input.ace_search_field').focus(function() {triggerServerEvent('focusShift',[true]);});"
                                 "if (document.activeElement && document.activeElement.className == 'ace_search_field') {"
                                 "triggerServerEvent('focusShift',[true]);}"));
}

void VelvaneSyntaxEditor::ShowReplace()
{
    // The second argument true opens the search box with its replace row.
    sendWhenReady(QStringLiteral("ace.config.loadModule('ace/ext/searchbox', function(e) {e.Search(editor, true);});"));
}

void VelvaneSyntaxEditor::ShowGotoLine(const QString& prompt)
{
    // parseInt with base 10 turns the answer into a line number. A cancelled prompt or text that
    // is not a number gives NaN, and the editor does not move.
    sendWhenReady(QStringLiteral("line = parseInt(prompt('") + EscapeString(prompt)
                  + QStringLiteral("'), 10);if (!isNaN(line)) {editor.gotoLine(line);}"));
}

// ---- Breakpoints and folds ----

bool VelvaneSyntaxEditor::IsBreakpoint(int row) const
{
    // Answers from the cached list, not from the page.
    return mBreakpoints.contains(row);
}

void VelvaneSyntaxEditor::InternalAddBreakpoint(int row)
{
    // A row already listed is not added again, so the list holds no duplicates.
    if (!IsBreakpoint(row))
        mBreakpoints.append(row);
}

void VelvaneSyntaxEditor::InternalRemoveBreakpoint(int row)
{
    // Removes every entry of the row; a row that is not listed changes nothing.
    mBreakpoints.removeAll(row);
}

bool VelvaneSyntaxEditor::IsRowFolded(int row)
{
    if (!isReady())
        return false;
    // The flag is held for the whole wait, so onExecuteEvent drops selection reports that arrive
    // meanwhile. The answer is the text '1' or '0', and anything else counts as not folded.
    mIsCheckingFold = true;
    const QVariant answer =
        EvaluateJavaScript(QStringLiteral("editor.session.isRowFolded(") + QString::number(row) + QStringLiteral(") ? '1' : '0';"));
    mIsCheckingFold = false;
    return answer.toString() == QLatin1String("1");
}

// ---- Drag timer ----

void VelvaneSyntaxEditor::dragTimer_Action()
{
    // Edges count as inside; a hidden editor is never under the pointer.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    // For example, on a 200 by 100 widget the pointer at (200, 100) counts as over it, while (201,
    // 50) does not.
    const bool over = isVisible() && pointer.x() >= 0 && pointer.y() >= 0 && pointer.x() <= width()
                      && pointer.y() <= height();
    // While the pointer stays over the editor or a file is loading, the zone stays. The timer
    // repeats, so this check runs every kDragTimerMs until "loadingfile" or endFileLoad stops it.
    if (!over && !mLoadingFile)
        send(QStringLiteral("hideDropZone();"));
}

void VelvaneSyntaxEditor::endFileLoad()
{
    // Stopping the timer, clearing the flag and hiding the zone end both a successful drop and a
    // refused one.
    if (mDragTimer)
        mDragTimer->stop();
    mLoadingFile = false;
    send(QStringLiteral("hideDropZone();"));
}

// ---- Edit menu ----

bool VelvaneSyntaxEditor::_EditCopy_Action() { Copy(); return true; }
// Each menu action runs its command and returns true.
bool VelvaneSyntaxEditor::_EditCut_Action() { Cut(); return true; }
bool VelvaneSyntaxEditor::_EditPaste_Action() { Paste(); return true; }
bool VelvaneSyntaxEditor::_EditSelectAll_Action() { SelectAll(); return true; }
bool VelvaneSyntaxEditor::_EditDelete_Action() { Delete(); return true; }
bool VelvaneSyntaxEditor::_EditFind_Action() { ShowFind(); return true; }
bool VelvaneSyntaxEditor::_EditGotoLine_Action() { ShowGotoLine(kGotoLinePrompt); return true; }
bool VelvaneSyntaxEditor::_EditRedo_Action() { Redo(); return true; }
bool VelvaneSyntaxEditor::_EditReplace_Action() { ShowReplace(); return true; }
bool VelvaneSyntaxEditor::_EditUndo_Action() { Undo(); return true; }

void VelvaneSyntaxEditor::registerEditMenu()
{
    MainMenuBar& bar = MainMenuBar::instance();
    // Each handler is registered under the menu item's name and calls the member through the given
    // pointer. An enabled test is optional.
    const auto add = [&](const char* name, bool (VelvaneSyntaxEditor::*action)(), MainMenuBar::EnabledTest enabled = {}) {
        bar.addHandler(this, QString::fromLatin1(name), [this, action] { return (this->*action)(); }, std::move(enabled));
    };
    // Undo and Redo are enabled from the cached flags, so checking the menu sends no query to the
    // page. "historystate" reports, Undo, Redo and ClearHistory keep those flags current.
    add("EditUndo", &VelvaneSyntaxEditor::_EditUndo_Action, [this] { return mCanUndo; });
    add("EditRedo", &VelvaneSyntaxEditor::_EditRedo_Action, [this] { return mCanRedo; });
    add("EditCut", &VelvaneSyntaxEditor::_EditCut_Action);
    add("EditCopy", &VelvaneSyntaxEditor::_EditCopy_Action);
    add("EditPaste", &VelvaneSyntaxEditor::_EditPaste_Action);
    // The view's own Delete item removes the selection, as Delete does.
    add("EditClear", &VelvaneSyntaxEditor::_EditDelete_Action);
    // Delete shares its action with the Clear item.
    add("EditDelete", &VelvaneSyntaxEditor::_EditDelete_Action);
    add("EditSelectAll", &VelvaneSyntaxEditor::_EditSelectAll_Action);
    add("EditFind", &VelvaneSyntaxEditor::_EditFind_Action);
    add("EditGotoLine", &VelvaneSyntaxEditor::_EditGotoLine_Action);
    add("EditReplace", &VelvaneSyntaxEditor::_EditReplace_Action);
}
