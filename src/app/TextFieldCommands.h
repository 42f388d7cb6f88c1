#pragma once
// The Edit items for the plain text fields of every window (QLineEdit, QTextEdit, QPlainTextEdit):
// Undo, Cut, Copy, Paste, Delete and Select All act on the focused field the way a Linux desktop
// does it. Qt's fields answer their own shortcuts but not a menu; the menu bar asks here for a
// focused field that has no handler of its own for the item.

#include <QString>

class QWidget;

namespace TextFieldCommands {
// True when widget is a text field these commands act on.
bool isTextField(const QWidget* widget);
// True when name is an Edit item these commands answer.
bool answers(const QString& name);
// Whether the Edit item name can act on field now: Undo with something to undo, Cut and Delete
// with a selection in an editable field, Copy with a selection that may be shown (not in a
// password field), Paste in an editable field while the clipboard holds text, Select All in a
// field with text. False for anything that is not a text field or not such an item.
bool canRun(const QWidget* field, const QString& name);
// Runs the item on field when canRun allows it; returns whether it ran.
bool run(QWidget* field, const QString& name);
} // namespace TextFieldCommands
