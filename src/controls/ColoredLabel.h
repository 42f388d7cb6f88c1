#pragma once
// A label that shows its text in the palette's light colour: when it opens (before it is first
// shown or drawn) it sets its text colour to VelvaneColors::Light, whatever was set before.

#include <QLabel>

class ColoredLabel : public QLabel {
    Q_OBJECT
public:
    explicit ColoredLabel(QWidget* parent = nullptr);
    explicit ColoredLabel(const QString& text, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void Event_Opening();

    bool mOpened = false;
};
