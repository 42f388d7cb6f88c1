#pragma once
// The application icon picture, shown by the about window and handed to the update window as
// its logo.

#include <QPixmap>

// The icon, made on the first call and kept: every call returns the same picture object. A
// picture that could not be made is not kept, so the next call tries again.
const QPixmap& ZazoQuillstackIcon();
