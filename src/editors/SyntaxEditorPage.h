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
// text as a single-quoted script string that gives back exactly text in the page: quotes,
// backslashes, every line-break character and "</" are escaped, nothing else changes.
QString scriptString(const QString& text);
} // namespace SyntaxEditorPage
