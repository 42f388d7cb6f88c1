#pragma once
// What every element renderer shares: its signature and its opening (merged style item and
// combined matrix).

#include "platform/Json.h"
#include "svg/SvgMatrix.h"
#include "svg/SvgXml.h"

#include <QPainter>
#include <QPainterPath>

namespace VelvaneSVGPellor {

// Every element renderer: the element, the context to draw on, the matrix from the parent's user
// space to the context, and the parent's merged style item. Throws to end the whole rendering.
using ElementRenderer = void (*)(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);

struct PreparedElement {
    // The inherited item with the element's own item copied over it.
    Json merged;
    // The parent's matrix times the matrix of the element's own "transform".
    Matrix combined;
};

// The shared opening: the transform is read from the element's own item only, so a parent's
// transform reaches its children through the matrix alone.
PreparedElement prepareElement(const XmlNode& element, const Matrix& m, const Json& inherited);

// Builds a geometric path in drawing coordinates; points that are not finite are dropped.
class PathBuilder {
public:
    // Paths are filled with the nonzero winding rule, as the standard's default fill rule.
    PathBuilder() { mPath.setFillRule(Qt::WindingFill); }
    // Room for about this many more points, so that adding them moves none of those already there,
    // and for the line that closing the outline may add after them.
    void reserve(int points) { mPath.reserve(mPath.elementCount() + points + 1); }
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void quadTo(double cx, double cy, double x, double y);
    const QPainterPath& path() const { return mPath; }
    // The path built so far, leaving the builder as a new one. The path's data is then the returned
    // path's alone, so closing or changing it copies none of its points (a path still shared with
    // the builder would be copied whole on its first change).
    QPainterPath take();

private:
    QPainterPath mPath;
};

// Geometry renderers (their own file).
void render_circle(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);
void render_ellipse(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);
void render_line(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);
void render_image(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);
void render_path(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);
// Document-level renderers.
void render_g(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);
void render_svg(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);

} // namespace VelvaneSVGPellor
