#pragma once
// The "text" element: its text nodes and "tspan" children drawn as runs of text with the font,
// anchor and fill that the style cascade gives.

#include "svg/SvgElement.h"

#include <QFont>
#include <QPainterPath>
#include <QString>
#include <vector>

namespace VelvaneSVGPellor {

// Where a run lies on its anchor point.
enum class TextAnchor { Start, Middle, End };

// "middle" and "end" (letter case ignored); every other text is Start.
TextAnchor textAnchorOf(const QString& text);

// The font a run is set in: family used whole ("Arial, sans" is one name), size in pixels.
struct RunFont {
    QString family = QStringLiteral("Arial");
    float pixelSize = 16;
    bool bold = false;
    bool italic = false;
};

// The run font of a style item: "font-family", "font-size" (number at the start of the text),
// "font-weight" bold and "font-style" italic (letter case ignored; other values are regular).
RunFont runFontOf(const Json& item);

// Measures and outlines runs at any pixel size, fractional ones included.
class RunShaper {
public:
    explicit RunShaper(const RunFont& font);
    // The advance width of text in pixels.
    double width(const QString& text) const;
    // Distance from the top of a line to the baseline, and the height of one line, in pixels.
    double ascent() const;
    double lineHeight() const;
    // The outline of each glyph of text, the run starting at x 0 with its baseline at y 0, in
    // pixels. Line ends and tabs inside the text are set as spaces.
    std::vector<QPainterPath> glyphOutlines(const QString& text) const;

private:
    QFont mFont;
    double mScale = 1;
};

// True when m only moves and scales both axes by the same factor (entries compared exactly).
bool isUniformTextMatrix(const Matrix& m);

void render_text(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);

} // namespace VelvaneSVGPellor
