/*
 * Sets the styled-window property and, on macOS only, messages the window's NSWindow through
 * objc_msgSend to hide its title text, make its title bar transparent with content reaching under
 * it, and restyle its toolbar; elsewhere apply() only sets the property and returns false.
 */
#include "platform/TitleBarStyling.h"

#include <QWidget>

#if defined(Q_OS_MACOS)
#include <objc/message.h>
#include <objc/runtime.h>
#endif

namespace {

#if defined(Q_OS_MACOS)
// The window's native NSWindow, read afresh for every message.
id nativeWindow(QWidget& window)
{
    // winId() makes the native window when the widget has none yet, so this also works before the
    // window is shown; a null id means there is no view to ask.
    auto view = reinterpret_cast<id>(window.winId());
    if (!view)
        return nullptr;
    return reinterpret_cast<id (*)(id, SEL)>(objc_msgSend)(view, sel_registerName("window"));
}

bool applyNative(QWidget& window)
{
    constexpr unsigned long kFullSizeContentView = 0x8000;
    bool changed = false;
    // The three title-bar messages go out only when the runtime knows this class, and true is
    // returned once it is found, even if no NSWindow answered.
    if (objc_getClass("NSVisualEffectView") != nullptr) {
        if (id ns = nativeWindow(window))
            reinterpret_cast<void (*)(id, SEL, long)>(objc_msgSend)(ns, sel_registerName("setTitleVisibility:"), 1);
        if (id ns = nativeWindow(window)) {
            // The full-size-content bit is ORed into the current mask, so the window keeps its
            // other style bits.
            const auto mask = reinterpret_cast<unsigned long (*)(id, SEL)>(objc_msgSend)(ns, sel_registerName("styleMask"));
            reinterpret_cast<void (*)(id, SEL, unsigned long)>(objc_msgSend)(ns, sel_registerName("setStyleMask:"),
                                                                             mask | kFullSizeContentView);
        }
        if (id ns = nativeWindow(window))
            reinterpret_cast<void (*)(id, SEL, BOOL)>(objc_msgSend)(ns, sel_registerName("setTitlebarAppearsTransparent:"), YES);
        changed = true;
    }
    if (id ns = nativeWindow(window)) {
        // A message to a window without toolbar goes to nil and does nothing.
        id toolbar = reinterpret_cast<id (*)(id, SEL)>(objc_msgSend)(ns, sel_registerName("toolbar"));
        if (toolbar) {
            reinterpret_cast<void (*)(id, SEL, BOOL)>(objc_msgSend)(toolbar, sel_registerName("setShowsBaselineSeparator:"), NO);
            reinterpret_cast<void (*)(id, SEL, unsigned long)>(objc_msgSend)(toolbar, sel_registerName("setDisplayMode:"), 3);
        }
    }
    return changed;
}
#endif

} // namespace

bool TitleBarStyling::apply(QWidget& window)
{
    window.setProperty(kStyledProperty, true);
#if defined(Q_OS_MACOS)
    return applyNative(window);
#else
    return false;
#endif
}
