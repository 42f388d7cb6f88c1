#pragma once
// 3x3 matrices of the renderer: nine doubles row by row, points mapped as columns (x, y, 1).
// Angles are degrees, turned into radians with the renderer's own factor kDegreesToRadians.

#include <QString>
#include <array>
#include <cstdint>

namespace VelvaneSVGPellor {

using Matrix = std::array<double, 9>;

// The factor the renderer uses for degrees to radians (deliberately not pi/180).
inline constexpr double kDegreesToRadians = 0.0174533;
// The factor the arc code uses to turn radians back into degrees.
inline constexpr double kRadiansToDegrees = 57.2958;

// [1 0 0; 0 1 0; 0 0 1].
Matrix identityMatrix();
// The SVG matrix(a, b, c, d, e, f) as [a c e; b d f; 0 0 1].
Matrix matrix(double a, double b, double c, double d, double e, double f);
// A·B; for column points B applies first. Sums run left to right.
Matrix matrixMultiply(const Matrix& a, const Matrix& b);
// a·d - b·c.
double matrixDeterminant2x2(double a, double b, double c, double d);
// The transposed cofactor matrix (not divided by the determinant).
Matrix matrixAdjugate(const Matrix& m);
// True when m0 = 1, m1 = 0, m3 = 0, m4 = 1, m6 = 0, m7 = 0 and m8 = 1 exactly.
bool isTranslationMatrix(const Matrix& m);

// [cos t, -sin t, 0; sin t, cos t, 0; 0 0 1] with t = degrees × kDegreesToRadians.
Matrix rotationMatrix(double degrees);
Matrix scaleMatrix(double sx, double sy);
// [1 tan t 0; 0 1 0; 0 0 1].
Matrix skewXMatrix(double degrees);
// [1 0 0; tan t 1 0; 0 0 1].
Matrix skewYMatrix(double degrees);
Matrix translationMatrix(double tx, double ty);

// Maps (x, y) through m with the projective divide; both results come from the values passed in.
// Inline, as path data maps every point it reads through it.
inline void transformPoint(double& x, double& y, const Matrix& m)
{
    const double px = x;
    const double py = y;
    const double w = m[6] * px + m[7] * py + m[8];
    x = m[0] * px + m[1] * py + m[2];
    y = m[3] * px + m[4] * py + m[5];
    // Dividing by exactly 1 (any affine matrix) changes no value, not even an infinite one.
    if (w != 1) {
        x /= w;
        y /= w;
    }
}

// The same on whole numbers; results truncated toward zero, saturating at the 64-bit range.
void transformPoint(std::int64_t& x, std::int64_t& y, const Matrix& m);

// Parses an SVG transform list into T1·T2·…·Tk. Never fails: unknown names and unsupported
// argument counts skip that transform, a missing "(" or ")" ends the parse.
Matrix buildTransformationMatrix(const QString& text);

// The factor by which a matrix scales lengths on average: the square root of the absolute
// determinant of its 2x2 part. Stroke widths and dashes follow it, so rotations and mirrors keep
// their strokes.
double strokeScale(const Matrix& m);

} // namespace VelvaneSVGPellor
