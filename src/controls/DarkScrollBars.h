#pragma once
// Scroll bars in the colours of the dark windows instead of the platform's light grey: a track a
// shade darker than the window background, a light handle that brightens under the pointer and
// turns to the highlight blue while dragged, no arrow buttons. Every dark list, text area or
// table calls apply once after making it.

#include <QColor>
#include <QString>

class QAbstractScrollArea;
class QScrollBar;

namespace DarkScrollBars {

// Thickness of a scroll bar, in points.
inline constexpr int kThickness = 10;

// The style sheet of one dark scroll bar (vertical and horizontal).
QString styleSheet();
// Gives both scroll bars of the area the dark style; later replaced scroll bars are not styled.
void apply(QAbstractScrollArea& area);
// Gives one scroll bar that stands on its own the dark style.
void apply(QScrollBar& bar);

// The colours, for drawing that has to match them.
QColor trackColour();
QColor handleColour();

} // namespace DarkScrollBars
