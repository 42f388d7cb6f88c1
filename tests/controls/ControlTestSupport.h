#pragma once
// Helpers for the custom-control tests: a host window painted with the dark background, mouse
// events sent straight to a control (positions may have fractions), pictures of a control at
// scale factors 1 and 2, and pixel comparisons.

#include "controls/VelvaneColors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <climits>
#include <optional>
#include <ostream>
#include <cmath>
#include <gtest/gtest.h>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ControlTest {

// A window whose background is the palette's dark blue, as the application's windows paint it.
class Host : public QWidget {
public:
    Host()
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, VelvaneColors::toQColor(VelvaneColors::DarkBlue));
        setPalette(p);
        setAutoFillBackground(true);
        resize(400, 200);
    }
};

// Sends a mouse event; held is the set of buttons down after it (by default the event's own
// button, none after a release).
inline void mouse(QWidget& w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
                  std::optional<Qt::MouseButtons> held = std::nullopt)
{
    const Qt::MouseButtons buttons =
        held ? *held : (type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button));
    QMouseEvent event(type, pos, w.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}
inline void press(QWidget& w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, pos, button);
}
inline void drag(QWidget& w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseMove, pos, button);
}
inline void release(QWidget& w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonRelease, pos, button);
}
// A double click as Qt delivers it: press, release, double-click press, release.
inline void doubleClick(QWidget& w, QPointF pos)
{
    press(w, pos);
    release(w, pos);
    mouse(w, QEvent::MouseButtonDblClick, pos);
    release(w, pos);
}
inline void enter(QWidget& w)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), w.mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&w, &event);
}
inline void leave(QWidget& w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&w, &event);
}

// The control as drawn over its window's background at the given scale factor; ratio 1 uses
// grab(), ratio 2 renders into an image of that pixel ratio.
inline QImage picture(QWidget& w, qreal ratio)
{
    if (ratio == 1)
        return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage image(w.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    w.render(&image);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// What colour c looks like painted over the opaque background bg, worked out from the colour
// convention itself (the alpha byte counts transparency).
inline QColor over(VelvaneColors::Color c, VelvaneColors::Color bg = VelvaneColors::DarkBlue)
{
    const double opacity = (255 - ((c >> 24) & 0xFF)) / 255.0;
    const auto mix = [&](int shift) {
        const double top = (c >> shift) & 0xFF;
        const double base = (bg >> shift) & 0xFF;
        return int(std::lround(top * opacity + base * (1 - opacity)));
    };
    return QColor(mix(16), mix(8), mix(0));
}

inline int distance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The pixel at the point (in control coordinates) of a picture with pixel ratio ratio.
inline QColor pixelAt(const QImage& image, QPointF point, qreal ratio)
{
    return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

inline ::testing::AssertionResult colourNear(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    if (distance(actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << " is not near "
                                         << expected.name().toStdString();
}

// The pixel inside area (control coordinates) that differs most from background: a caption's
// most covered pixel.
inline QColor mostDistinctPixel(const QImage& image, QRectF area, qreal ratio, const QColor& background)
{
    QColor best = background;
    int bestDistance = -1;
    const QRect pixels(int(area.left() * ratio), int(area.top() * ratio), int(area.width() * ratio),
                       int(area.height() * ratio));
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (const int d = distance(c, background); d > bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    return best;
}

// The horizontal extent, in control coordinates, of the pixels inside area that differ from
// background by more than threshold: where a caption's ink lies.
inline std::pair<double, double> inkExtent(const QImage& image, QRectF area, qreal ratio, const QColor& background,
                                           int threshold = 40)
{
    int left = INT_MAX, right = INT_MIN;
    const QRect pixels(int(area.left() * ratio), int(area.top() * ratio), int(area.width() * ratio),
                       int(area.height() * ratio));
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (distance(image.pixelColor(x, y), background) > threshold) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
    return {left / ratio, right / ratio};
}

// The folder where the tests leave pictures of the controls for people to look at.
inline QString screenshotDir()
{
    const QString dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../screenshots/controls"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

} // namespace ControlTest
