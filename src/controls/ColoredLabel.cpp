/*
 * Sets the label's text colour once, on its first Polish event, which comes before it is first
 * shown; QLabel handles the event first.
 */
#include "controls/ColoredLabel.h"

#include "controls/VelvaneColors.h"

#include <QEvent>

ColoredLabel::ColoredLabel(QWidget* parent) : QLabel(parent) {}

ColoredLabel::ColoredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

bool ColoredLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::Polish && !mOpened) {
        mOpened = true;
        Event_Opening();
    }
    return handled;
}

void ColoredLabel::Event_Opening()
{
    QPalette palette = this->palette();
    const QColor light = VelvaneColors::toQColor(VelvaneColors::Light);
    // Setting all three groups keeps the text light when the window is inactive or the label is
    // disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, light);
        palette.setColor(group, QPalette::Text, light);
    }
    setPalette(palette);
}
