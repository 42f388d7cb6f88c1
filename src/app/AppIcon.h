#pragma once
// The application icon picture, shown by the about window, handed to the update window as its
// logo and carried by every window of the program. It is drawn from the program's own resources,
// from the same SVG file that is installed for the desktop (the task bar, the menu and the file
// type of project files show that one).

#include <QIcon>
#include <QPixmap>

// The icon, made on the first call and kept: every call returns the same picture object. A
// picture that could not be made is not kept, so the next call tries again.
const QPixmap& ZazoQuillstackIcon();

// The icon at every size that window managers, task bars and window switchers ask for; made on
// the first call and kept.
const QIcon& ZazoQuillstackWindowIcon();

// Makes the icon the one of every window that sets none of its own (dialogs included) and names
// the installed desktop entry, through which a Wayland compositor finds the icon and the name.
void installApplicationIcon();
