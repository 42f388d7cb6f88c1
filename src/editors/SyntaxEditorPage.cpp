/*
 * Builds the fixed text pieces of the syntax editor's HTML page. The style rules and the editor
 * library read from the program's resources are joined once into a static header. The body markup
 * and the drop-zone script are built on each call from their arguments. scriptString turns host
 * text into a single-quoted script literal for scripts sent to the page.
 */
#include "editors/SyntaxEditorPage.h"

#include "platform/Errors.h"

#include <QFile>

namespace SyntaxEditorPage {
namespace {

// Tints breakpoint gutter cells and lays out the drop zone. The zone fills the window above the
// editor (z-index 99998, against the editor's 1) and stays hidden until the page's showDropZone
// sets it to display block.
const QString kStyle = QStringLiteral(
    "<style>"
    ".ace_gutter-cell.ace_breakpoint {background: rgba(255, 0, 0, 0.35);}"
    "#dropzone {box-sizing: border-box; display: none; position: fixed; width: 100%; height: 100%; left: 0; "
    "top: 0; z-index: 99998; background: rgba(0, 0, 0, 0.8); border: 11px dashed rgba(96, 167, 220, 0.8); "
    "line-height: 100%;}"
    "#dropzone-caption {color: #fff; font-weight: 400; margin: 0; position: absolute; top: 50%; left: 50%; "
    "transform: translate(-50%, -50%); font-family: Verdana;}"
    "#dropzone-overlay {left: 0; top: 0; width: 100%; height: 100%; position: fixed;}"
    "</style>");

QString htmlEscaped(const QString& text)
{
    // QString::toHtmlEscaped covers <, >, & and the double quote. The single quote is added
    // because the markup here quotes its attributes with it.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

} // namespace

const QByteArray& library()
{
    // A static local is initialised once, on the first call. If the resource cannot be opened, the
    // IOException leaves the static uninitialised, and the next call tries to read the file again.
    static const QByteArray text = [] {
        QFile file(QStringLiteral(":/editors/EditorLibrary.js"));
        if (!file.open(QIODevice::ReadOnly))
            throw IOException(QStringLiteral("The syntax editor's library is missing from the program's resources."));
        return file.readAll();
    }();
    return text;
}

const QString& header()
{
    // header depends on library(), so an IOException from the library also leaves the header
    // unbuilt and retried on the next call. Both statics are built on first use.
    static const QString text = kStyle + QStringLiteral("\n<script>") + QString::fromUtf8(library())
                                + QStringLiteral("\n</script>");
    return text;
}

// The caption goes inside the zone's caption element. The editor element fills the window beneath
// the zone.
QString body(const QString& caption)
{
    // The caption is page markup: it is shown as written, never read as markup or script.
    return QStringLiteral("<div id='dropzone'><div id='dropzone-caption'>") + htmlEscaped(caption)
           + QStringLiteral("</div><div id='dropzone-overlay'></div></div>"
                            "<div id='editor' style='z-index:1;position:absolute;left:0;top:0;width:100%;"
                            "height:100%;'></div>");
}

QString dropZoneScript(bool allowFileDrop, qint64 maxBytes)
{
    // The byte limit and the drop flag are written into the script as literals. The two captions
    // start with fixed texts that setFileDropCaption and setFileDropCaptionWorking may later
    // replace. showDropZone copies window.fdCaption into the label each time the zone is shown.
    // "dragenter" goes to the host only when the zone is not already shown. window.fdLoading
    // blocks a second drop while a file is being read. The size test refuses only a file larger
    // than the limit: with maxBytes 1000, a 1000-byte file is read and a 1001-byte file is
    // refused. A fatal TextDecoder throws on bytes that are not UTF-8, and that throw becomes
    // "notText".
    return QStringLiteral(
               "window.dropZone = document.getElementById('dropzone');\n"
               "window.dropZoneOverlay = document.getElementById('dropzone-overlay');\n"
               "window.dropZoneLabel = document.getElementById('dropzone-caption');\n"
               "window.fdCaption = 'Drop file here to load';\n"
               "window.fdWorking = 'Loading file...';\n"
               "window.fdMaxBytes = ")
           + QString::number(maxBytes) + QStringLiteral(";\nwindow.fdLoading = false;\nwindow.allowFileDrop = ")
           + (allowFileDrop ? QStringLiteral("true") : QStringLiteral("false"))
           + QStringLiteral(
               ";\n"
               // The captions are text, never markup.
               "window.showDropZone = function() {window.dropZoneLabel.textContent = window.fdCaption;"
               "window.dropZone.style.display = 'block';};\n"
               "window.hideDropZone = function() {window.dropZone.style.display = 'none';};\n"
               "window.dropZoneShown = function() {return window.dropZone.style.display === 'block';};\n"
               "window.dragHasFiles = function(e) {var types = e.dataTransfer ? e.dataTransfer.types : null;"
               "return !!types && Array.prototype.indexOf.call(types, 'Files') !== -1;};\n"
               "window.fileDragOver = function(e) {if (window.fdLoading === true) {return;}\n"
               "  if (window.allowFileDrop === true && window.dragHasFiles(e)) {\n"
               "    if (!window.dropZoneShown()) {triggerServerEvent('dragenter', []);window.showDropZone();}\n"
               "  } else if (window.dropZoneShown()) {window.hideDropZone();}\n"
               "};\n"
               // Goes when no drag is under way any more, unless a dropped file is being read.
               "window.endFileDrag = function() {if (window.fdLoading !== true && window.dropZoneShown()) {"
               "window.hideDropZone();}};\n"
               "window.placeDropCaret = function(at) {var range = window.editor.getSelectionRange();"
               "if (range.isEmpty() || !range.contains(at.row, at.column)) {window.editor.selection.moveToPosition(at);}};\n"
               "var allowDrag = function(e) {if (window.allowFileDrop === true && window.dragHasFiles(e)) {"
               "e.dataTransfer.dropEffect = 'copy';e.preventDefault();}};\n"
               "var handleDrop = function(e) {e.preventDefault();\n"
               "  var file = e.dataTransfer && e.dataTransfer.files ? e.dataTransfer.files[0] : null;\n"
               "  if (!file || window.allowFileDrop !== true || window.fdLoading === true) {window.endFileDrag();return;}\n"
               "  var at = window.editor.renderer.screenToTextCoordinates(e.clientX, e.clientY);\n"
               "  window.fdLoading = true;\n"
               "  triggerServerEvent('loadingfile', []);\n"
               "  window.dropZoneLabel.textContent = window.fdWorking;\n"
               "  var finish = function() {window.fdLoading = false;window.hideDropZone();};\n"
               "  var refuse = function(reason) {finish();triggerServerEvent('fileDropRefused', [file.name, reason]);};\n"
               "  if (file.size > window.fdMaxBytes) {refuse('tooLarge');return;}\n"
               "  var reader = new FileReader();\n"
               "  reader.onload = function() {var text;\n"
               "    try {text = new TextDecoder('utf-8', {fatal: true}).decode(reader.result);}"
               " catch (err) {refuse('notText');return;}\n"
               "    if (text.indexOf('\\u0000') !== -1) {refuse('notText');return;}\n"
               "    finish();window.placeDropCaret(at);triggerServerEvent('fileDrop', [file.name, text]);\n"
               "  };\n"
               "  reader.onerror = function() {refuse('unreadable');};\n"
               "  reader.onabort = reader.onerror;\n"
               "  reader.readAsArrayBuffer(file);\n"
               "};\n"
               "window.addEventListener('dragenter', window.fileDragOver);\n"
               "window.addEventListener('dragover', window.fileDragOver);\n"
               "window.addEventListener('dragend', window.endFileDrag);\n"
               "window.addEventListener('drop', window.endFileDrag);\n"
               // Mouse events come only while no drag is under way.
               "window.addEventListener('mousedown', window.endFileDrag, true);\n"
               "window.addEventListener('mousemove', window.endFileDrag, true);\n"
               "window.dropZone.addEventListener('dragenter', allowDrag);\n"
               "window.dropZone.addEventListener('dragover', allowDrag);\n"
               "window.dropZoneOverlay.addEventListener('dragleave', function(e) {"
               "if (window.fdLoading !== true && !$(e.relatedTarget).closest('#dropzone').length) {"
               "console.log('dragleave');window.hideDropZone();}});\n"
               "window.dropZoneOverlay.addEventListener('drop', handleDrop);\n"
               "window.dropZoneLabel.addEventListener('drop', handleDrop);");
}

// For example, the text a'b</c becomes 'a\'b<\/c'. Escaping "/" only after "<" keeps "</script>"
// in the text from ending the page's script element. U+2028 and U+2029 are escaped because older
// script engines treat them as line ends inside a string literal. Other control characters pass
// through as they are.
QString scriptString(const QString& text)
{
    QString result;
    // The extra 16 characters leave room for the two quotes and a few escapes; QString grows past
    // that as needed.
    result.reserve(text.size() + 16);
    result += QLatin1Char('\'');
    // previous starts as a null QChar, so a "/" at the very start is never escaped.
    QChar previous;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': result += QLatin1String("\\\\"); break;
        case '\'': result += QLatin1String("\\'"); break;
        case '"': result += QLatin1String("\\\""); break;
        case '\n': result += QLatin1String("\\n"); break;
        case '\r': result += QLatin1String("\\r"); break;
        case 0x2028: result += QLatin1String("\\u2028"); break;
        case 0x2029: result += QLatin1String("\\u2029"); break;
        case '/':
            result += previous == QLatin1Char('<') ? QLatin1String("\\/") : QLatin1String("/");
            break;
        default: result += c;
        }
        previous = c;
    }
    result += QLatin1Char('\'');
    return result;
}

} // namespace SyntaxEditorPage
