#pragma once
// The system's own SVG renderer: draws a fixed subset of SVG with its own cascade, transforms and
// painting rules. Runs on the event loop only; renderings never overlap.

#include "svg/SvgPellorError.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <optional>

namespace VelvaneSVGPellor {

// The picture of an SVG document, sized by the third and fourth numbers of the root's
// space-separated "viewBox". None for empty text, a root without four viewBox parts and every
// failure of the rendering (a document longer than it reads, or one that needs more work than a
// rendering may do, among them); never throws. When reason is given it receives why there is none.
std::optional<QImage> ToPicture(const QString& svg, QString* reason = nullptr);

// Draws the document onto target: the root is drawn unscaled into an intermediate picture, whose
// source region (sx, sy, sw, sh) is then drawn into the destination (dx, dy, dw, dh). Empty text
// draws nothing. Throws SVGException 1 for text that is not well-formed XML; other failures
// (SVGException 2 and 3 among them, OutOfBoundsException for a document longer than the renderer
// reads or one that needs more work than a rendering may do) pass through and leave target
// untouched.
void DrawSVG(QPainter& target, const QString& svg, std::int64_t dx, std::int64_t dy, std::int64_t dw,
             std::int64_t dh, std::int64_t sx, std::int64_t sy, std::int64_t sw, std::int64_t sh);

} // namespace VelvaneSVGPellor
