#pragma once
// The fixed parts of the syntax editor's page: the head (style rules and the one script element
// with the editor library) and the body markup (drop zone and editor element).

#include <QByteArray>
#include <QString>

namespace SyntaxEditorPage {
// The editor library as carried in the program's resources: jQuery, ACE with its extensions,
// keybindings, modes (our IDE-script mode among them), themes and workers. Read once.
const QByteArray& library();
// The style element and the script element, joined by a line feed. Built once.
const QString& header();
// The drop zone with caption (HTML-escaped) and an empty editor element.
QString body(const QString& caption);
// The page script of the drop zone (a piece of the editor's page script; needs window.editor).
// The zone covers the editor only while a drag that carries files is over the page (and while a
// dropped file is read), and goes when such a drag leaves, ends or drops, or the mouse is used
// without a drag. Drags of text, the editor's own among them, are left to the editor. The first
// dropped file is read when it holds at most maxBytes bytes of UTF-8 text without NUL characters;
// the caret is then put at the drop point (unless the point lies in the selection) and "fileDrop"
// [name, text] is sent, else "fileDropRefused" [name, "tooLarge" | "notText" | "unreadable"].
// Either follows "loadingfile"; a drop without a file sends nothing.
QString dropZoneScript(bool allowFileDrop, qint64 maxBytes);
// text as a single-quoted script string that gives back exactly text in the page: quotes,
// backslashes, every line-break character and "</" are escaped, nothing else changes.
QString scriptString(const QString& text);
} // namespace SyntaxEditorPage
