/*
 * Runs the edit commands undo, cut, copy, paste, delete and select all, named by fixed strings, on
 * a line edit, text edit or plain text edit. canRun picks the widget kind by qobject_cast and asks
 * a per-kind helper whether the command applies right now; run checks canRun first, so a command
 * that cannot run returns false and changes nothing. The helpers for the two text areas are
 * templates shared by both classes.
 */
#include "app/TextFieldCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {
const QString kUndo = QStringLiteral("EditUndo");
const QString kCut = QStringLiteral("EditCut");
const QString kCopy = QStringLiteral("EditCopy");
const QString kPaste = QStringLiteral("EditPaste");
const QString kDelete = QStringLiteral("EditClear");
const QString kSelectAll = QStringLiteral("EditSelectAll");

bool clipboardHasText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Empty clipboard text counts as nothing to paste, so the line edit's Paste is off then.
    return clipboard && !clipboard->text().isEmpty();
}

bool canRunOnLine(const QLineEdit* field, const QString& name)
{
    const bool editable = !field->isReadOnly();
    // A masked field never hands its text out.
    const bool shown = field->echoMode() == QLineEdit::Normal;
    if (name == kUndo)
        return editable && field->isUndoAvailable();
    if (name == kCut)
        return editable && shown && field->hasSelectedText();
    if (name == kCopy)
        return shown && field->hasSelectedText();
    if (name == kPaste)
        return editable && clipboardHasText();
    // Delete stays available in a masked field, since it removes text without handing it out.
    if (name == kDelete)
        return editable && field->hasSelectedText();
    // Select all depends only on there being text, even in a read-only or masked field.
    if (name == kSelectAll)
        return !field->text().isEmpty();
    return false;
}

void runOnLine(QLineEdit* field, const QString& name)
{
    if (name == kUndo)
        field->undo();
    else if (name == kCut)
        field->cut();
    else if (name == kCopy)
        field->copy();
    else if (name == kPaste)
        field->paste();
    else if (name == kDelete)
        field->del();
    else if (name == kSelectAll)
        field->selectAll();
}

// QTextEdit and QPlainTextEdit offer the same operations without a common base.
template <typename Area>
bool canRunOnArea(const Area* area, const QString& name)
{
    const bool editable = !area->isReadOnly();
    const bool selected = area->textCursor().hasSelection();
    // Undo needs the area's undo to be enabled as well as a step on the document's undo stack.
    if (name == kUndo)
        return editable && area->isUndoRedoEnabled() && area->document()->isUndoAvailable();
    if (name == kCut)
        return editable && selected;
    if (name == kCopy)
        return selected;
    if (name == kPaste)
        return editable && area->canPaste();
    if (name == kDelete)
        return editable && selected;
    if (name == kSelectAll)
        return !area->document()->isEmpty();
    return false;
}

template <typename Area>
void runOnArea(Area* area, const QString& name)
{
    if (name == kUndo) {
        area->undo();
    } else if (name == kCut) {
        area->cut();
    } else if (name == kCopy) {
        area->copy();
    } else if (name == kPaste) {
        area->paste();
    } else if (name == kDelete) {
        // The areas have no delete call, so the selection is removed through a copy of the cursor,
        // which is then handed back to the area.
        QTextCursor cursor = area->textCursor();
        cursor.removeSelectedText();
        area->setTextCursor(cursor);
    } else if (name == kSelectAll) {
        area->selectAll();
    }
}
} // namespace

namespace TextFieldCommands {
bool isTextField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget);
}

bool answers(const QString& name)
{
    // The same six names the helpers test; any other name makes canRun and run return false.
    return name == kUndo || name == kCut || name == kCopy || name == kPaste || name == kDelete || name == kSelectAll;
}

bool canRun(const QWidget* field, const QString& name)
{
    // A null or disabled widget allows nothing, and a widget of another kind falls through to
    // false.
    if (!field || !field->isEnabled())
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return canRunOnLine(line, name);
    if (const auto* text = qobject_cast<const QTextEdit*>(field))
        return canRunOnArea(text, name);
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field))
        return canRunOnArea(plain, name);
    return false;
}

bool run(QWidget* field, const QString& name)
{
    if (!canRun(field, name))
        return false;
    // Same order of casts as in canRun, so the kind that passed the check is the one that runs the
    // command.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        runOnLine(line, name);
    else if (auto* text = qobject_cast<QTextEdit*>(field))
        runOnArea(text, name);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        runOnArea(plain, name);
    return true;
}
} // namespace TextFieldCommands
