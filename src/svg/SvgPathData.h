#pragma once
// Path data: the tokenizer, the command interpreter and the arc angle helper.

#include "svg/SvgGeometry.h"
#include "svg/SvgMatrix.h"

#include <QPainterPath>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace VelvaneSVGPellor {

// Splits path text into command characters and number texts; a comma counts as a space.
std::vector<std::string> tokenizePathData(const QString& pathText);

// True for a token that is a complete number: [sign] digits [. digits] or . digits, with an
// optional exponent.
bool isNumericToken(std::string_view token);

struct PathDataResult {
    QPainterPath path;
    // The data ended with Z or z: the stroke closes the outline.
    bool closed = false;
};

// Runs the path data d from the start point (startX, startY) in the element's own coordinates,
// mapping every point through m. Throws SVGException 2 for a token where a command belongs, and
// OutOfBoundsException when the data ends inside a command.
// An arc is the run of lines through its ellipse points one step (1/360 of its turn) apart. With
// an arcTolerance above 0 only every n-th of those points is drawn, n as large as keeps each
// line within arcTolerance of that run, and always its last point, where the run ends.
PathDataResult buildPathData(const QString& d, const Matrix& m, double startX, double startY,
                             double arcTolerance = 0);
// The same for path data given as UTF-8.
PathDataResult buildPathData(std::string_view d, const Matrix& m, double startX, double startY,
                             double arcTolerance = 0);

// The angle from u to v in whole degrees, 0 up to but not including 360.
double angleBetweenVectors(double ux, double uy, double vx, double vy);

} // namespace VelvaneSVGPellor
