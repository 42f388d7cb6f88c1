#pragma once
// The look of the windows that draw their own title area: the native title text hidden, the
// content reaching under a transparent title bar, a toolbar without separator that shows labels.
// Only macOS can change its title bar this way; elsewhere the native decorations stay and the
// windows paint their own title band inside their content.

class QWidget;

namespace TitleBarStyling {

// Applies the look to a top-level window; call it once while the window opens. Returns true when
// the platform's title bar was changed, false where native decorations stay (Linux, Windows).
// Marks the window with the property kStyledProperty either way.
bool apply(QWidget& window);

// The dynamic property set on a window once apply() ran for it.
inline constexpr const char* kStyledProperty = "qsTitleBarStyled";

} // namespace TitleBarStyling
