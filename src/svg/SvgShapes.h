#pragma once
// Polygons, polylines and rectangles: one path each, built in drawing coordinates and handed to
// the path painter. (The nested "svg" element is a group; see render_svg.)

#include "svg/SvgElement.h"

#include <QPointF>
#include <QString>
#include <vector>

namespace VelvaneSVGPellor {

// The pieces of a "points" text between single spaces (empty pieces kept) and the pairs among
// them: a piece is a pair only when it splits at commas into exactly two parts, each read as a
// number. The pairs are in written order; pieces that are no pair are skipped.
struct PointList {
    qsizetype items = 0;
    std::vector<QPointF> pairs;
};
PointList parsePoints(const QString& text);

// Corner radii of a rectangle after the copying of a missing radius and the clamping to half the
// width and height.
struct CornerRadii {
    double rx = 0;
    double ry = 0;
};
CornerRadii rectangleRadii(double rx, double ry, double width, double height);

// The rectangle's outline in user space: plain from the top-left corner down the left side when
// neither radius is positive, else rounded from the top edge to the right, each point mapped
// through m.
QPainterPath rectangleOutline(double x, double y, double width, double height, CornerRadii radii, const Matrix& m);

void render_polygon(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);
void render_polyline(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);
void render_rect(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited);

} // namespace VelvaneSVGPellor
