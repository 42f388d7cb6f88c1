// Circles, ellipses, lines and embedded images.

#include "platform/Errors.h"
#include "svg/SvgBudget.h"
#include "svg/SvgElement.h"
#include "svg/SvgGeometry.h"
#include "svg/SvgPaint.h"
#include "svg/SvgPicture.h"
#include "svg/SvgStyle.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>

namespace VelvaneSVGPellor {
namespace {

// The outline of circles and ellipses: a start point and this many straight segments.
constexpr int kEllipseSegments = 128;
// The renderer's own value of pi for ellipse outlines.
constexpr double kEllipsePi = 3.1415927;

// The longest angle one drawn line of an arc or ellipse may span, whatever the tolerance allows:
// keeps the joins of a stroked outline shallow.
constexpr double kMaxLineSpan = 0.5;

// The square of a value, used by the singular-value formula in ellipseStride.
double square(double v)
{
    return v * v;
}

// The outline comes back already mapped into drawing coordinates through e.combined, so RenderPath
// gets the matrix's stroke scale separately.
void renderEllipseOutline(QPainter& g, const PreparedElement& e, double cx, double cy, double rx, double ry)
{
    RenderPath(g, ellipseOutline(cx, cy, rx, ry, e.combined, kDrawnArcTolerance), e.merged, strokeScale(e.combined),
               true, true, true);
}

} // namespace

void render_circle(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    const PreparedElement e = prepareElement(element, m, inherited);
    const double r = LookupDouble(e.merged, "r", 0);
    // Written as a negated test so that a radius that is not a number is rejected along with zero
    // and negative ones.
    if (!(r > 0))
        return;
    renderEllipseOutline(g, e, LookupDouble(e.merged, "cx", 0), LookupDouble(e.merged, "cy", 0), r, r);
}

void render_ellipse(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    const PreparedElement e = prepareElement(element, m, inherited);
    const double rx = LookupDouble(e.merged, "rx", 0);
    const double ry = LookupDouble(e.merged, "ry", 0);
    // Both radii must be positive; if either is not, nothing is drawn.
    if (!(rx > 0 && ry > 0))
        return;
    renderEllipseOutline(g, e, LookupDouble(e.merged, "cx", 0), LookupDouble(e.merged, "cy", 0), rx, ry);
}

void render_line(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    const PreparedElement e = prepareElement(element, m, inherited);
    double x1 = LookupDouble(e.merged, "x1", 0);
    double y1 = LookupDouble(e.merged, "y1", 0);
    double x2 = LookupDouble(e.merged, "x2", 0);
    double y2 = LookupDouble(e.merged, "y2", 0);
    // Both ends are mapped before the path is built, so the path is in drawing coordinates.
    transformPoint(x1, y1, e.combined);
    transformPoint(x2, y2, e.combined);
    PathBuilder path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    RenderPath(g, path.path(), e.merged, strokeScale(e.combined), false, false, true);
}

int ellipseStride(const Matrix& m, double rx, double ry, double stepRadians, double tolerance)
{
    // Only a matrix whose last row is 0 0 1 maps the ellipse to an ellipse; for anything else, or
    // a tolerance or step that is not positive, every sample point is kept.
    if (!(tolerance > 0) || !(stepRadians > 0) || m[6] != 0 || m[7] != 0 || m[8] != 1)
        return 1;
    // The largest radius of the mapped ellipse is the largest singular value of the 2x2 matrix
    // that maps the unit circle onto it; a chord spanning the angle a lies within
    // r(1 - cos(a/2)) <= r·a²/8 of the curve.
    const double a = m[0] * rx, b = m[1] * ry, c = m[3] * rx, d = m[4] * ry;
    const double sumOfSquares = square(a) + square(b) + square(c) + square(d);
    const double determinant = a * d - b * c;
    // The largest singular value squared is (S + sqrt(S² − 4D²)) / 2; the max with zero keeps
    // rounding from putting a negative number under the root.
    const double radius = std::sqrt(
        (sumOfSquares + std::sqrt(std::max(0.0, square(sumOfSquares) - 4 * square(determinant)))) / 2);
    // An infinite or undefined radius falls back to keeping every point.
    if (!std::isfinite(radius))
        return 1;
    const double span = std::min(std::sqrt(8 * tolerance / radius), kMaxLineSpan);
    // Clamped to 1 through 360 and truncated by the cast, so a stride is never zero.
    return static_cast<int>(std::clamp(span / stepRadians, 1.0, 360.0));
}

QPainterPath ellipseOutline(double cx, double cy, double rx, double ry, const Matrix& m, double tolerance)
{
    const int stride = ellipseStride(m, rx, ry, kEllipsePi / (kEllipseSegments / 2.0), tolerance);
    PathBuilder path;
    for (int i = 0; i <= kEllipseSegments; ++i) {
        // The last sample is always kept so the outline ends where it began: stride 10 keeps
        // samples 0, 10, …, 120 and 128, 14 points in all.
        if (i % stride != 0 && i != kEllipseSegments)
            continue;
        // The angle of sample i is i times pi/64, so i = 128 returns to the start point.
        const double t = (i / (kEllipseSegments / 2.0)) * kEllipsePi;
        double x = cx + rx * std::cos(t);
        double y = cy + ry * std::sin(t);
        transformPoint(x, y, m);
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    // The outline is not closed here; what is returned is a copy of the builder's path.
    return path.path();
}

std::optional<QImage> loadImage(const QString& reference)
{
    // Everything after the first comma is decoded as base64, whatever precedes it; a reference
    // without a comma draws nothing.
    const qsizetype comma = reference.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromBase64(reference.mid(comma + 1).toLatin1());
    QImage decoded;
    // Data that does not decode to a picture throws and ends the whole rendering, unlike a
    // reference without a comma.
    if (!decoded.loadFromData(bytes) || decoded.isNull())
        throw NilObjectException(QStringLiteral("The image data is no picture."));
    // Charged as width times height once the decoded size is known, before the working picture is
    // made.
    chargeWork(Work::Pixels, std::int64_t(decoded.width()) * decoded.height());
    QImage picture = makePicture(decoded.width(), decoded.height());
    QPainter painter(&picture);
    painter.drawImage(QPointF(0, 0), decoded);
    // The painter is ended so the drawing into the picture is finished before the picture is
    // returned.
    painter.end();
    return picture;
}

void render_image(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    const PreparedElement e = prepareElement(element, m, inherited);
    const double x = LookupDouble(e.merged, "x", 0);
    const double y = LookupDouble(e.merged, "y", 0);
    const std::optional<QImage> picture = loadImage(element.attribute(QStringLiteral("xlink:href")));
    if (!picture)
        return;
    // The x and y offsets apply in the element's own user space, before its combined matrix.
    const Matrix placement = matrixMultiply(e.combined, translationMatrix(x, y));
    // A pure translation is drawn pixel for pixel at the offset and charged as width times height
    // painted pixels; non-finite offsets draw nothing, and any other matrix goes through
    // DrawTransformedPicture.
    if (isTranslationMatrix(placement)) {
        if (std::isfinite(placement[2]) && std::isfinite(placement[5])) {
            chargeWork(Work::PaintedPixels, std::int64_t(picture->width()) * picture->height());
            g.drawImage(QPointF(placement[2], placement[5]), *picture);
        }
    } else {
        DrawTransformedPicture(g, *picture, placement);
    }
}

} // namespace VelvaneSVGPellor
