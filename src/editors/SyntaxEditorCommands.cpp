// The syntax editor's commands for an owner: editing and navigation, find and replace, lines,
// breakpoints and annotations, folds, printing and the highlighted HTML export. Queued commands
// wait for the page in the base's buffer; ready-gated ones are lost before the page is ready.

#include "editors/PageNumbers.h"
#include "editors/PrintPageFolder.h"
#include "editors/SyntaxEditorPage.h"
#include "editors/VelvaneSyntaxEditor.h"

#include "platform/DesktopServices.h"
#include "platform/Errors.h"
#include "platform/Services.h"
#include "web/PageFile.h"
#include "web/VelvaneHTMLExporter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Gives the JavaScript literal for a flag; the scripts below splice it in unquoted.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Does nothing before the page is ready or for an empty list. Each line is escaped and
// single-quoted, and the lines are joined by commas into one JavaScript array that is inserted at
// the row where the selection starts. For the lines a and b, the array passed to insertLines reads
// ['a','b'].
void VelvaneSyntaxEditor::InsertLines(const QStringList& lines)
{
    if (!isReady() || lines.isEmpty())
        return;
    QStringList quoted;
    for (const QString& line : lines)
        quoted << QStringLiteral("'") + EscapeString(line) + QStringLiteral("'");
    ExecuteJS(QStringList{QStringLiteral("var selRange = window.editor.getSelectionRange();"),
                          QStringLiteral("var currRow = selRange.start.row;"),
                          QStringLiteral("window.editor.getSession().getDocument().insertLines(currRow, ["),
                          quoted.join(QLatin1Char(',')), QStringLiteral("]);")});
}

// ---- Editing and navigation ----

void VelvaneSyntaxEditor::CenterSelection() { send(QStringLiteral("editor.centerSelection();")); }
void VelvaneSyntaxEditor::CommentBlockToggle() { send(QStringLiteral("editor.toggleBlockComment();")); }
void VelvaneSyntaxEditor::CommentToggle() { send(QStringLiteral("editor.toggleCommentLines();")); }
void VelvaneSyntaxEditor::DeselectAll() { sendWhenReady(QStringLiteral("window.editor.clearSelection();")); }
void VelvaneSyntaxEditor::GotoPageDown() { sendWhenReady(QStringLiteral("window.editor.gotoPageDown();")); }
void VelvaneSyntaxEditor::GotoPageUp() { sendWhenReady(QStringLiteral("window.editor.gotoPageUp();")); }
void VelvaneSyntaxEditor::MatchingExpandTo() { send(QStringLiteral("editor.jumpToMatching(true,true);")); }
void VelvaneSyntaxEditor::MatchingJumpTo() { send(QStringLiteral("editor.jumpToMatching(true);")); }

// The count goes in as a decimal integer with no range check, unlike NavigateLeft and
// NavigateRight.
void VelvaneSyntaxEditor::NavigateDown(qint64 count)
{
    sendWhenReady(QStringLiteral("window.editor.navigateDown(") + QString::number(count) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::NavigateUp(qint64 count)
{
    sendWhenReady(QStringLiteral("window.editor.navigateUp(") + QString::number(count) + QStringLiteral(");"));
}

// The page's character-wise move never ends for a negative count: such a count is refused.
void VelvaneSyntaxEditor::NavigateLeft(qint64 count)
{
    // Zero passes this check and is sent; only negative counts are dropped.
    if (count >= 0)
        sendWhenReady(QStringLiteral("window.editor.navigateLeft(") + QString::number(count) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::NavigateRight(qint64 count)
{
    if (count >= 0)
        sendWhenReady(QStringLiteral("window.editor.navigateRight(") + QString::number(count) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::NavigateEnd() { sendWhenReady(QStringLiteral("window.editor.navigateFileEnd();")); }
void VelvaneSyntaxEditor::NavigateLineEnd() { sendWhenReady(QStringLiteral("window.editor.navigateLineEnd();")); }
void VelvaneSyntaxEditor::NavigateLineStart() { sendWhenReady(QStringLiteral("window.editor.navigateLineStart();")); }
void VelvaneSyntaxEditor::NavigateStart() { sendWhenReady(QStringLiteral("window.editor.navigateFileStart();")); }

// Row and column are passed unchanged, so they follow the page's numbering.
void VelvaneSyntaxEditor::NavigateTo(qint64 row, qint64 column)
{
    sendWhenReady(QStringLiteral("window.editor.navigateTo(") + QString::number(row) + QLatin1Char(',')
                  + QString::number(column) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::NavigateWordLeft() { sendWhenReady(QStringLiteral("window.editor.navigateWordLeft();")); }
void VelvaneSyntaxEditor::NavigateWordRight() { sendWhenReady(QStringLiteral("window.editor.navigateWordRight();")); }
void VelvaneSyntaxEditor::Outdent() { sendWhenReady(QStringLiteral("window.editor.blockOutdent();")); }
void VelvaneSyntaxEditor::SelectDown() { send(QStringLiteral("editor.getSelection().selectDown();")); }
void VelvaneSyntaxEditor::SelectionCopyLinesDown() { send(QStringLiteral("editor.copyLinesDown();")); }
void VelvaneSyntaxEditor::SelectionCopyLinesUp() { send(QStringLiteral("editor.copyLinesUp();")); }
void VelvaneSyntaxEditor::SelectionDuplicate() { send(QStringLiteral("editor.duplicateSelection();")); }
void VelvaneSyntaxEditor::SelectionLowercase() { send(QStringLiteral("editor.toLowerCase();")); }

void VelvaneSyntaxEditor::SelectionModifyNumber(qint64 amount)
{
    // A negative amount is sent as it stands, with its minus sign, in the same call as a positive
    // one.
    send(QStringLiteral("editor.modifyNumber(") + QString::number(amount) + QStringLiteral(");"));
}

void VelvaneSyntaxEditor::SelectionMoveLines() { send(QStringLiteral("editor.moveLinesDown();")); }
void VelvaneSyntaxEditor::SelectionMoveLinesUp() { send(QStringLiteral("editor.moveLinesUp();")); }
void VelvaneSyntaxEditor::SelectionSplitLine() { send(QStringLiteral("editor.splitLine();")); }
void VelvaneSyntaxEditor::SelectionTranspose() { send(QStringLiteral("editor.transposeSelections(1);")); }
void VelvaneSyntaxEditor::SelectionTransposeLetters() { send(QStringLiteral("editor.transposeLetters();")); }
void VelvaneSyntaxEditor::SelectionUppercase() { send(QStringLiteral("editor.toUpperCase();")); }
void VelvaneSyntaxEditor::SelectLine() { sendWhenReady(QStringLiteral("window.editor.getSession().getSelection().selectLine();")); }
void VelvaneSyntaxEditor::SelectPageDown() { send(QStringLiteral("editor.selectPageDown();")); }
void VelvaneSyntaxEditor::SelectPageUp() { send(QStringLiteral("editor.selectPageUp();")); }
void VelvaneSyntaxEditor::SelectToEnd() { send(QStringLiteral("editor.getSelection().selectFileEnd();")); }
void VelvaneSyntaxEditor::SelectToStart() { send(QStringLiteral("editor.getSelection().selectFileStart();")); }
void VelvaneSyntaxEditor::SelectUp() { send(QStringLiteral("editor.getSelection().selectUp();")); }
void VelvaneSyntaxEditor::SelectWord() { sendWhenReady(QStringLiteral("window.editor.getSelection().selectWord();")); }
void VelvaneSyntaxEditor::SelectWordLeft() { sendWhenReady(QStringLiteral("window.editor.getSelection().selectWordLeft();")); }
void VelvaneSyntaxEditor::SelectWordRight() { sendWhenReady(QStringLiteral("window.editor.getSelection().selectWordRight();")); }

// The settings extension is loaded on demand and the menu is shown from its callback, so the menu
// opens only once the module has loaded.
void VelvaneSyntaxEditor::ShowSettingsMenu()
{
    send(QStringLiteral("ace.config.loadModule('ace/ext/settings_menu', function(module) {module.init(editor);"
                        "editor.showSettingsMenu();});"));
}

// Follows the same pattern with the key binding extension: the shortcuts list appears only after
// that module has loaded.
void VelvaneSyntaxEditor::ShowShortcutsMenu()
{
    send(QStringLiteral("ace.config.loadModule('ace/ext/keybinding_menu', function(module) {module.init(editor);"
                        "editor.showKeyboardShortcuts();});"));
}

// ---- Find, replace, go to line ----

void VelvaneSyntaxEditor::Find(const QString& text, bool backwards, bool wrap, bool caseSensitive, bool wholeWord)
{
    // Returns at once before the page is ready. The options object spells out every flag, with
    // regExp fixed to false so the text is searched literally. For example, Find("x", true, false,
    // false, false) passes 'x' with backwards: true, wrap: false, caseSensitive: false, wholeWord:
    // false, regExp: false.
    if (!isReady())
        return;
    ExecuteJS(QStringList{QStringLiteral("window.editor.find('") + EscapeString(text) + QStringLiteral("',{"),
                          QStringLiteral("backwards: ") + boolText(backwards) + QLatin1Char(','),
                          QStringLiteral("wrap: ") + boolText(wrap) + QLatin1Char(','),
                          QStringLiteral("caseSensitive: ") + boolText(caseSensitive) + QLatin1Char(','),
                          QStringLiteral("wholeWord: ") + boolText(wholeWord) + QLatin1Char(','),
                          QStringLiteral("regExp: false"), QStringLiteral("});")});
}

void VelvaneSyntaxEditor::FindAll(const QString& text)
{
    // The text is escaped before it goes between the single quotes, as it is in Find.
    sendWhenReady(QStringLiteral("window.editor.findAll('") + EscapeString(text) + QStringLiteral("');"));
}

void VelvaneSyntaxEditor::FindNext() { sendWhenReady(QStringLiteral("window.editor.findNext();")); }
void VelvaneSyntaxEditor::FindPrev() { sendWhenReady(QStringLiteral("window.editor.findPrevious();")); }

void VelvaneSyntaxEditor::Replace(const QString& replacement)
{
    // The replacement is escaped the same way as the search text.
    sendWhenReady(QStringLiteral("window.editor.replace('") + EscapeString(replacement) + QStringLiteral("');"));
}

void VelvaneSyntaxEditor::ReplaceAll(const QString& replacement)
{
    sendWhenReady(QStringLiteral("window.editor.replaceAll('") + EscapeString(replacement) + QStringLiteral("');"));
}

void VelvaneSyntaxEditor::GotoLine(qint64 line)
{
    // The line number is passed unchanged to the page.
    sendWhenReady(QStringLiteral("window.editor.gotoLine(") + QString::number(line) + QStringLiteral(");"));
}

// ---- Breakpoints and annotations ----

void VelvaneSyntaxEditor::AddBreakpoint(int row)
{
    // Before readiness neither the page nor mBreakpoints changes, so the two stay in step.
    if (!isReady())
        return;
    send(QStringLiteral("window.editor.getSession().setBreakpoint(") + QString::number(row) + QStringLiteral(");"));
    // The local record is updated only after the script has been handed on.
    InternalAddBreakpoint(row);
}

void VelvaneSyntaxEditor::RemoveBreakpoint(int row)
{
    if (!isReady())
        return;
    send(QStringLiteral("window.editor.getSession().clearBreakpoint(") + QString::number(row) + QStringLiteral(");"));
    InternalRemoveBreakpoint(row);
}

void VelvaneSyntaxEditor::ClearBreakpoints()
{
    if (!isReady())
        return;
    send(QStringLiteral("window.editor.getSession().clearBreakpoints();"));
    // The local list is emptied along with the page's breakpoints.
    mBreakpoints.clear();
}

void VelvaneSyntaxEditor::AddAnnotation(int row, const QString& text, AnnotationTypes type)
{
    // Appends without looking for an annotation already on the row, so one row can carry several;
    // the whole list is then resent.
    mAnnotations.append(Annotation{row, text, AnnotationTypeToString(type)});
    UpdateAnnotations();
}

void VelvaneSyntaxEditor::RemoveAnnotation(int row)
{
    // Only the first annotation found on the row is removed; the list is resent even when none
    // matched.
    for (qsizetype i = 0; i < mAnnotations.size(); ++i) {
        if (mAnnotations[i].row == row) {
            mAnnotations.removeAt(i);
            break;
        }
    }
    UpdateAnnotations();
}

void VelvaneSyntaxEditor::ClearAnnotations()
{
    // Clears the page with its own script rather than resending an empty list through
    // UpdateAnnotations.
    mAnnotations.clear();
    send(QStringLiteral("window.editor.getSession().clearAnnotations();"));
}

void VelvaneSyntaxEditor::UpdateAnnotations()
{
    // Each call replaces the page's annotations with the whole local list.
    sendWhenReady(QStringLiteral("window.editor.getSession().setAnnotations(") + AnnotationsToString()
                  + QStringLiteral(");"));
}

QString VelvaneSyntaxEditor::AnnotationsToString() const
{
    // Builds a JavaScript array literal with one object per annotation and the column fixed at 1,
    // its pieces joined by spaces. One annotation on row 3 with text hi and type word w gives [ {
    // row: 3, column: 1, text: 'hi', type: 'w' } ]; an empty list gives [ ].
    QStringList parts{QStringLiteral("[")};
    for (qsizetype i = 0; i < mAnnotations.size(); ++i) {
        const Annotation& annotation = mAnnotations[i];
        // The type text is one of three fixed words or empty: nothing in it needs escaping.
        parts << QStringLiteral("{") << QStringLiteral("row: ") + QString::number(annotation.row) + QLatin1Char(',')
              << QStringLiteral("column: 1,")
              << QStringLiteral("text: '") + EscapeString(annotation.text) + QStringLiteral("',")
              << QStringLiteral("type: '") + annotation.type + QStringLiteral("'") << QStringLiteral("}");
        // The comma separates objects and is never written after the last one.
        if (i + 1 < mAnnotations.size())
            parts << QStringLiteral(",");
    }
    parts << QStringLiteral("]");
    return parts.join(QLatin1Char(' '));
}

// ---- Folds ----

void VelvaneSyntaxEditor::Fold() { send(QStringLiteral("editor.session.toggleFold(false);")); }
void VelvaneSyntaxEditor::Unfold() { send(QStringLiteral("editor.session.toggleFold(true);")); }
void VelvaneSyntaxEditor::FoldAll() { send(QStringLiteral("editor.session.foldAll();")); }
void VelvaneSyntaxEditor::UnfoldAll() { send(QStringLiteral("editor.session.unfold();")); }

QList<VelvaneSyntaxEditor::FoldRecord> VelvaneSyntaxEditor::GetFolds()
{
    // Returns empty before readiness, when the answer is not a JSON array, or when any fold cannot
    // be read; otherwise it gives one record per fold, in the page's order.
    if (!isReady())
        return {};
    // The script serialises each fold's start and end positions; only their rows are read here.
    const QVariant answer = EvaluateJavaScript(QStringLiteral(
        "var folds = editor.session.getAllFolds();var result = [];folds.forEach(function(fold, index) {"
        "  result[index] = {start:fold.start,end:fold.end};});JSON.stringify(result);"));
    QList<FoldRecord> folds;
    try {
        const Json parsed = parseJson(answer.toString().toUtf8());
        if (!parsed.is_array())
            return {};
        for (const Json& fold : parsed) {
            // A row out of range spoils the whole answer, as one that cannot be read does.
            const std::optional<int> start = PageNumbers::row(fold.at("start").at("row"));
            const std::optional<int> end = PageNumbers::row(fold.at("end").at("row"));
            if (!start || !end)
                return {};
            // The end is stored one past the fold's last row, so a fold from row 2 to row 5 is
            // recorded as 2 and 6.
            folds.append(FoldRecord{*start, *end + 1});
        }
    } catch (const std::exception&) {
        return {};
    }
    return folds;
}

// ---- Printing and HTML ----

namespace {

// "<seconds since 1970>_print.html", with "-2", "-3" … after the seconds when a page of this
// run already has the name.
QString newPrintFilePath()
{
    // Asking for the path makes the folder when needed and can throw IOException, which passes on
    // to PrintDocument's caller.
    const QDir folder(PrintPageFolder::path());
    const QString seconds = QString::number(QDateTime::currentSecsSinceEpoch());
    QString name = seconds + QStringLiteral("_print.html");
    // With the seconds S, if S_print.html is taken and S-2_print.html is free, the loop stops at
    // S-2_print.html; only existing files are checked.
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = seconds + QLatin1Char('-') + QString::number(n) + QStringLiteral("_print.html");
    return folder.filePath(name);
}

} // namespace

// Writes a self-contained page that rebuilds a read-only editor over the current text, using the
// given theme, the editor's mode, and its tab, soft-tab and indent-guide settings. The page calls
// print on load and closes its window after printing. The written file's path is returned.
QString VelvaneSyntaxEditor::PrintDocument(const QString& title, Themes theme, bool wordWrap, bool landscape)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r"));
    QString text = Text();
    // Each \r\n and each lone \r becomes a single \n before the text is encoded.
    text.replace(lineEnd, QStringLiteral("\n"));
    // With word wrap the editor is fixed at 1123 pixels wide in landscape and 793 in portrait;
    // without it the width value is left empty.
    const QString width = wordWrap ? (landscape ? QStringLiteral("1123") : QStringLiteral("793")) : QString();
    // The page's script text is our own library; nothing in it ends the script element early.
    const QString script = SyntaxEditorPage::header().mid(SyntaxEditorPage::header().indexOf(QStringLiteral("<script>")));
    // The title and the text are entity-encoded before they enter the page; the text fills the
    // editor div that ace.edit turns into the editor.
    const QStringList lines{
        QStringLiteral("<html><head><title>") + VelvaneHTMLExporter::HTMLEntityEncode(title) + QStringLiteral("</title>"),
        QStringLiteral("<style>body{padding:0;margin:0;height:auto;}#editor{min-height:100%;height:auto;width:") + width
            + QStringLiteral("px;}.ace_gutter-cell.ace_breakpoint{\r    background: rgba(255, 0, 0, 0.35); \r}</style>"),
        script,
        QStringLiteral("</head><body><div id='editor'>") + VelvaneHTMLExporter::HTMLEntityEncode(text)
            + QStringLiteral("\n</div>"),
        QStringLiteral("<script>window.editor = ace.edit('editor');"),
        QStringLiteral("window.editor.$blockScrolling = Infinity;"),
        QStringLiteral("window.editor.setTheme('ace/theme/") + ThemeToString(theme) + QStringLiteral("');"),
        QStringLiteral("window.editor.getSession().setMode('ace/mode/") + ModeToString() + QStringLiteral("');"),
        QStringLiteral("window.editor.setReadOnly(true);"),
        QStringLiteral("window.editor.getSession().setUseWrapMode(") + boolText(wordWrap) + QStringLiteral(");"),
        QStringLiteral("window.editor.getSession().setTabSize(") + QString::number(mTabSize) + QStringLiteral(");"),
        QStringLiteral("window.editor.getSession().setUseSoftTabs(") + boolText(mUseSoftTabs) + QStringLiteral(");"),
        QStringLiteral("window.editor.setOptions({maxLines: Infinity});"),
        QStringLiteral("window.editor.setDisplayIndentGuides(") + boolText(mDisplayIndentGuides) + QStringLiteral(");"),
        QStringLiteral("$('#editor').removeAttr('contenteditable').blur();</script>"),
        QStringLiteral("<script>window.onafterprint = function() {window.close();};window.print();</script>"),
        QStringLiteral("</body></html>"),
    };
    // The page is written under a fresh name in the print folder and then opened through the
    // desktop service.
    const QString path = newPrintFilePath();
    writeNewPrivateFile(path, lines.join(QLatin1Char('\n')).toUtf8());
    Services::desktop().openFile(path);
    return path;
}

QString VelvaneSyntaxEditor::toHTML(bool includeStyle)
{
    // Before readiness the page has no editor to render.
    if (!isReady())
        return {};
    // The answer is the JSON text of the static highlighter's result, whose html and css members
    // are read below.
    const QVariant answer = EvaluateJavaScript(QStringLiteral(
        "var result;require('ace/config').loadModule('ace/ext/static_highlight', function(m) {"
        "result = m.renderSync(editor.getValue(), editor.session.getMode(), editor.renderer.theme);});"
        "JSON.stringify(result);"));
    const QString text = answer.toString();
    if (text.isEmpty())
        return {};
    Json parsed;
    try {
        parsed = parseJson(text.toUtf8());
    } catch (const InvalidJSONException&) {
        return {};
    }
    if (!parsed.is_object())
        return {};
    const auto member = [&parsed](const char* key) {
        // A missing or non-string member reads as empty, so a partial answer still gives what it
        // holds.
        return parsed.contains(key) && parsed[key].is_string() ? toQt(parsed[key].get<std::string>()) : QString();
    };
    if (!includeStyle)
        return member("html");
    // With style, the CSS goes in a style element on its own line ahead of the HTML.
    return QStringLiteral("<style>") + member("css") + QStringLiteral("</style>\n") + member("html");
}
