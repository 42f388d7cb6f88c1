/*
 * Builds and combines the renderer's 3x3 matrices, maps whole-number points through them, and
 * turns SVG transform text into one matrix. buildTransformationMatrix reads each "name(arguments)"
 * in order and multiplies its matrix onto the right of the running result, so for column points
 * the last listed transform applies first. strokeScale then reduces a finished matrix to the
 * single length factor that pens use.
 */
#include "svg/SvgMatrix.h"

#include "svg/SvgNumber.h"

#include <QStringList>
#include <cmath>

namespace VelvaneSVGPellor {

Matrix identityMatrix()
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

Matrix matrix(double a, double b, double c, double d, double e, double f)
{
    // SVG lists the six values column by column, so b and d land in the second row:
    // matrix(1,2,3,4,5,6) gives [1 3 5; 2 4 6; 0 0 1].
    return {a, c, e, b, d, f, 0, 0, 1};
}

Matrix matrixMultiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    // Entry (row, col) is row of a times column col of b, the three products added in index order.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            r[3 * row + col] = a[3 * row] * b[col] + a[3 * row + 1] * b[3 + col] + a[3 * row + 2] * b[6 + col];
    }
    return r;
}

double matrixDeterminant2x2(double a, double b, double c, double d)
{
    return a * d - b * c;
}

Matrix matrixAdjugate(const Matrix& m)
{
    // The cyclic index order gives each cofactor its sign without a separate negation, and entry
    // (r, c) holds the cofactor of (c, r), which is the transpose.
    return {
        matrixDeterminant2x2(m[4], m[7], m[5], m[8]),
        matrixDeterminant2x2(m[7], m[1], m[8], m[2]),
        matrixDeterminant2x2(m[1], m[4], m[2], m[5]),
        matrixDeterminant2x2(m[5], m[8], m[3], m[6]),
        matrixDeterminant2x2(m[8], m[2], m[6], m[0]),
        matrixDeterminant2x2(m[2], m[5], m[0], m[3]),
        matrixDeterminant2x2(m[3], m[6], m[4], m[7]),
        matrixDeterminant2x2(m[6], m[0], m[7], m[1]),
        matrixDeterminant2x2(m[0], m[3], m[1], m[4]),
    };
}

bool isTranslationMatrix(const Matrix& m)
{
    // Entries m2 and m5, the translation, may hold any value.
    return m[0] == 1 && m[1] == 0 && m[3] == 0 && m[4] == 1 && m[6] == 0 && m[7] == 0 && m[8] == 1;
}

Matrix rotationMatrix(double degrees)
{
    const double t = degrees * kDegreesToRadians;
    return {std::cos(t), -0.0 - std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1};
}

Matrix scaleMatrix(double sx, double sy)
{
    return {sx, 0, 0, 0, sy, 0, 0, 0, 1};
}

Matrix skewXMatrix(double degrees)
{
    return {1, std::tan(degrees * kDegreesToRadians), 0, 0, 1, 0, 0, 0, 1};
}

Matrix skewYMatrix(double degrees)
{
    return {1, 0, 0, std::tan(degrees * kDegreesToRadians), 1, 0, 0, 0, 1};
}

Matrix translationMatrix(double tx, double ty)
{
    return {1, 0, tx, 0, 1, ty, 0, 0, 1};
}

void transformPoint(std::int64_t& x, std::int64_t& y, const Matrix& m)
{
    // The double overload does the mapping; saturating afterwards keeps huge or infinite results
    // from an undefined cast, and not-a-number becomes 0.
    double dx = static_cast<double>(x);
    double dy = static_cast<double>(y);
    transformPoint(dx, dy, m);
    x = saturatedInt64(dx);
    y = saturatedInt64(dy);
}

Matrix buildTransformationMatrix(const QString& text)
{
    Matrix result = identityMatrix();
    qsizetype scan = 0;
    // Each pass consumes one "name(...)", where the name is the text between the previous ")" and
    // the next "(".
    while (scan < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('('), scan);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char(')'), open + 1);
        if (close < 0)
            break;
        const QString name = text.mid(scan, open - scan).trimmed().toLower();
        QString argumentText = text.mid(open + 1, close - open - 1);
        // Commas become spaces and runs of spaces collapse, so splitting on one space yields one
        // piece per separated number.
        argumentText.replace(QLatin1Char(','), QLatin1Char(' '));
        while (argumentText.contains(QLatin1String("  ")))
            argumentText.replace(QLatin1String("  "), QLatin1String(" "));
        // Empty parentheses hold no argument, so a transform that needs one is skipped.
        QList<double> p;
        if (!argumentText.isEmpty()) {
            for (const QString& piece : argumentText.split(QLatin1Char(' ')))
                p.append(readNumber(QStringView(piece)));
        }
        const qsizetype n = p.size();
        if (name == QLatin1String("matrix")) {
            if (n == 6)
                result = matrixMultiply(result, matrix(p[0], p[1], p[2], p[3], p[4], p[5]));
        } else if (name == QLatin1String("rotate")) {
            if (n == 1) {
                result = matrixMultiply(result, rotationMatrix(p[0]));
            } else if (n == 3) {
                result = matrixMultiply(result, translationMatrix(p[1], p[2]));
                result = matrixMultiply(result, rotationMatrix(p[0]));
                result = matrixMultiply(result, translationMatrix(-p[1], -p[2]));
            }
        } else if (name == QLatin1String("scale")) {
            // Arguments past the second are ignored, and a single one scales both axes alike.
            if (n >= 2)
                result = matrixMultiply(result, scaleMatrix(p[0], p[1]));
            else if (n == 1)
                result = matrixMultiply(result, scaleMatrix(p[0], p[0]));
        } else if (name == QLatin1String("skewx")) {
            if (n >= 1)
                result = matrixMultiply(result, skewXMatrix(p[0]));
        } else if (name == QLatin1String("skewy")) {
            if (n >= 1)
                result = matrixMultiply(result, skewYMatrix(p[0]));
        } else if (name == QLatin1String("translate")) {
            if (n >= 2)
                result = matrixMultiply(result, translationMatrix(p[0], p[1]));
            else if (n == 1)
                result = matrixMultiply(result, translationMatrix(p[0], 0));
        }
        // Resuming after ")" makes the next name start there.
        scan = close + 1;
    }
    return result;
}

double strokeScale(const Matrix& m)
{
    // For scale(2, 8) the determinant is 16, giving a factor of 4.
    return std::sqrt(std::fabs(matrixDeterminant2x2(m[0], m[1], m[3], m[4])));
}

} // namespace VelvaneSVGPellor
