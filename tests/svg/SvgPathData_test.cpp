/*
 * Checks SVG path data from text to geometry. tokenizePathData splits a d string into command and
 * number tokens. isNumericToken and readNumberToken must agree with readNumber on what is a number
 * and on its value. buildPathData turns the tokens into a QPainterPath from a start point under a
 * Matrix, and reports whether the data ends closed. The tests cover command semantics, the errors
 * raised on bad or truncated data, arcs drawn as runs of lines, and how an optional tolerance
 * thins an arc's points while its outline stays within that tolerance.
 */
#include "platform/Errors.h"
#include "svg/SvgNumber.h"
#include "svg/SvgPathData.h"
#include "svg/SvgPellorError.h"
#include "OutlineCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace VelvaneSVGPellor;

namespace {

// This helper passes no tolerance, so arcs keep every step.
PathDataResult run(const char* d, const Matrix& m = identityMatrix(), double x = 0, double y = 0)
{
    return buildPathData(QString::fromLatin1(d), m, x, y);
}

// The expected geometric path always begins with the starting move, as the renderer's does.
QPainterPath startingAt(double x, double y)
{
    // A moveTo that directly follows another moveTo replaces it in QPainterPath, so data that
    // opens with M at the start point adds no extra element.
    QPainterPath path;
    path.moveTo(x, y);
    return path;
}

void expectSamePath(const QPainterPath& actual, const QPainterPath& expected, const char* d)
{
    // The counts are asserted first, so the loop below never indexes past either path.
    ASSERT_EQ(actual.elementCount(), expected.elementCount()) << d;
    for (int i = 0; i < actual.elementCount(); ++i) {
        const auto a = actual.elementAt(i);
        const auto e = expected.elementAt(i);
        EXPECT_EQ(a.type, e.type) << d << " element " << i;
        // A tolerance of 1e-9 absorbs rounding from applying the matrix.
        EXPECT_NEAR(a.x, e.x, 1e-9) << d << " element " << i;
        EXPECT_NEAR(a.y, e.y, 1e-9) << d << " element " << i;
    }
}

} // namespace

TEST(SvgPathDataTest, TokenizerSplitsCommandsAndNumbers)
{
    using Tokens = std::vector<std::string>;
    struct Case {
        const char* text;
        Tokens tokens;
    };
    // A new number starts at a sign or at a second dot. A letter that is not a command still
    // becomes its own token. A newline is kept as a token while runs of spaces are dropped, and
    // empty text yields no tokens.
    const Case cases[] = {
        {"M-1.5.5e-1-2", {"M", "-1.5", ".5e-1", "-2"}},
        {"M10-5", {"M", "10", "-5"}},
        {"0.5.5", {"0.5", ".5"}},
        {"M10 10 l20 0 0 20 z", {"M", "10", "10", "l", "20", "0", "0", "20", "z"}},
        {"M1e-2  L3", {"M", "1e-2", "L", "3"}},
        {"Mx", {"M", "x"}},
        {"M1\n2", {"M", "1", "\n", "2"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokenizePathData(QString::fromLatin1(c.text)), c.tokens) << c.text;

    // A trailing dot, a leading plus and a signed exponent are numeric. A lone sign, a lone dot,
    // an exponent without digits and a doubled sign are not.
    for (const char* yes : {"-1.5", ".5e-1", "5.", "10", "+2", "1E+3"})
        EXPECT_TRUE(isNumericToken(yes)) << yes;
    for (const char* no : {"-", ".", "e", "1e", "M", "", "--1"})
        EXPECT_FALSE(isNumericToken(no)) << no;
}

TEST(SvgPathDataTest, NumberTokensComeReadAsTheNumberReaderReadsThem)
{
    // Whole exactly when the token is numeric, and the value readNumber gives, bit for bit: short
    // numbers, long and far ones the general conversion reads, and texts that are no number.
    const std::string longDigits = "0." + std::string(40, '7');
    // The values include overflow (1e999), underflow (-1e-400), a negative zero and 40 digits.
    // signbit is checked because EXPECT_EQ treats -0 and 0 as equal.
    for (const std::string& token :
         {std::string("12"), std::string("-0"), std::string("+.5"), std::string("5."), std::string("-1.5e-2"),
          std::string("0.000000000000000000000007"), std::string("123456789012345678"), std::string("7e22"),
          std::string("7e23"), std::string("1e999"), std::string("-1e-400"), std::string("1e1001"), longDigits,
          std::string("1e"), std::string("1e+"), std::string("e5"), std::string("-"), std::string("."),
          std::string("1e5e3"), std::string("--1"), std::string("M"), std::string("")}) {
        const NumberToken read = readNumberToken(token);
        EXPECT_EQ(read.whole, isNumericToken(token)) << token;
        const double expected = readNumber(std::string_view(token));
        EXPECT_EQ(read.value, expected) << token;
        EXPECT_EQ(std::signbit(read.value), std::signbit(expected)) << token;
    }
}

TEST(SvgPathDataTest, CommandsBuildTheGeometricPath)
{
    struct Case {
        const char* d;
        QPainterPath expected;
        bool closed;
    };
    // Each expected path starts with a move to (0, 0), the helper's default start point, and then
    // applies the given steps.
    auto path = [](std::initializer_list<std::function<void(QPainterPath&)>> steps) {
        QPainterPath p = startingAt(0, 0);
        for (const auto& step : steps)
            step(p);
        return p;
    };
    using P = QPainterPath&;
    // "M10,10 l20,0 0,20 z" is traced as follows: l goes from (10, 10) to (30, 10), and the
    // repeated pair 0,20 continues relatively to (30, 30). The z adds no element but sets closed.
    // Pairs after m are relative lines and pairs after M are absolute lines. S reflects the
    // previous cubic control point about the current point, so (10, 10) about (10, 0) gives (10,
    // -10); after a line, S uses the current point instead. T reflects in the same way: (10, 10)
    // about (20, 0) gives (30, -10), then (50, 10). Whitespace at either end, including a
    // non-breaking space, is accepted. closed is expected true only when the data ends at a z with
    // nothing after it.
    const Case cases[] = {
        {"M10,10 l20,0 0,20 z",
         path({[](P p) { p.moveTo(10, 10); }, [](P p) { p.lineTo(30, 10); }, [](P p) { p.lineTo(30, 30); }}), true},
        {"M-1.5.5e-1-2", path({[](P p) { p.moveTo(-1.5, 0.05); }}), false},
        {"M0 0 20", path({[](P p) { p.moveTo(0, 0); }}), false},
        {"m5 5 10 0", path({[](P p) { p.moveTo(5, 5); }, [](P p) { p.lineTo(15, 5); }}), false},
        {"M5 5 10 0", path({[](P p) { p.moveTo(5, 5); }, [](P p) { p.lineTo(10, 0); }}), false},
        {"M0 0 L10 0 L10 10 Z",
         path({[](P p) { p.moveTo(0, 0); }, [](P p) { p.lineTo(10, 0); }, [](P p) { p.lineTo(10, 10); }}), true},
        {"M0 0 L10 0 Z M20 20 L30 30",
         path({[](P p) { p.lineTo(10, 0); }, [](P p) { p.moveTo(20, 20); }, [](P p) { p.lineTo(30, 30); }}), false},
        {"M0 0 Z l5 5", path({[](P p) { p.lineTo(5, 5); }}), false},
        {"M10 10 l10 0", path({[](P p) { p.moveTo(10, 10); }, [](P p) { p.lineTo(20, 10); }}), false},
        {"M1 2 H5 h1 V7 v1",
         path({[](P p) { p.moveTo(1, 2); }, [](P p) { p.lineTo(5, 2); }, [](P p) { p.lineTo(6, 2); },
               [](P p) { p.lineTo(6, 7); }, [](P p) { p.lineTo(6, 8); }}),
         false},
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0",
         path({[](P p) { p.cubicTo(0, 10, 10, 10, 10, 0); }, [](P p) { p.cubicTo(10, -10, 20, -10, 20, 0); }}), false},
        {"M0 0 L10 0 S20 10 20 0",
         path({[](P p) { p.lineTo(10, 0); }, [](P p) { p.cubicTo(10, 0, 20, 10, 20, 0); }}), false},
        {"M0 0 S5 5 10 0 15 -5 20 0",
         path({[](P p) { p.cubicTo(0, 0, 5, 5, 10, 0); }, [](P p) { p.cubicTo(15, -5, 15, -5, 20, 0); }}), false},
        {"M10 10 c0 10 10 10 10 0 s10 -10 10 0",
         path({[](P p) { p.moveTo(10, 10); }, [](P p) { p.cubicTo(10, 20, 20, 20, 20, 10); },
               [](P p) { p.cubicTo(20, 0, 30, 0, 30, 10); }}),
         false},
        {"M0 0 Q10 10 20 0 T40 0 T60 0",
         path({[](P p) { p.quadTo(10, 10, 20, 0); }, [](P p) { p.quadTo(30, -10, 40, 0); },
               [](P p) { p.quadTo(50, 10, 60, 0); }}),
         false},
        {"M0 0 L10 0 T20 0", path({[](P p) { p.lineTo(10, 0); }, [](P p) { p.quadTo(10, 0, 20, 0); }}), false},
        {"M5 5 q5 5 10 0 t10 0",
         path({[](P p) { p.moveTo(5, 5); }, [](P p) { p.quadTo(10, 10, 15, 5); }, [](P p) { p.quadTo(20, 0, 25, 5); }}),
         false},
        {"", path({}), false},
        {"\nM1 1 L2 2\n", path({[](P p) { p.moveTo(1, 1); }, [](P p) { p.lineTo(2, 2); }}), false},
        {"\xa0 M1,1 L2 2 \xa0\t", path({[](P p) { p.moveTo(1, 1); }, [](P p) { p.lineTo(2, 2); }}), false},
        {"M0 0 L1 1 z 5", path({[](P p) { p.lineTo(1, 1); }}), false},
    };
    for (const Case& c : cases) {
        const PathDataResult result = run(c.d);
        expectSamePath(result.path, c.expected, c.d);
        EXPECT_EQ(result.closed, c.closed) << c.d;
    }
}

TEST(SvgPathDataTest, StartPointAndMatrixApply)
{
    // The relative l starts from the given start point (5, 7).
    QPainterPath expected = startingAt(5, 7);
    expected.lineTo(15, 7);
    expectSamePath(run("l10 0", identityMatrix(), 5, 7).path, expected, "l10 0 from (5, 7)");

    // The scale is applied to the parsed points; the start (0, 0) maps to itself.
    QPainterPath scaled = startingAt(0, 0);
    scaled.moveTo(2, 2);
    scaled.lineTo(4, 4);
    expectSamePath(run("M1 1 L2 2", scaleMatrix(2, 2)).path, scaled, "scaled");
}

TEST(SvgPathDataTest, BadDataFailsWithTheRenderersErrors)
{
    struct Case {
        const char* d;
        const char* message;
    };
    // Error number 2 names the unexpected token, which can be a newline or a tab inside the data
    // even though either is accepted at the ends.
    const Case cases[] = {
        {"M10 10 X5", "Expected path command: X"},
        {"M10 10 x5", "Expected path command: x"},
        {"M0 0\nL1 1", "Expected path command: \n"},
        {"M0 0\tL1 1", "Expected path command: \t"},
    };
    for (const Case& c : cases) {
        try {
            run(c.d);
            ADD_FAILURE() << c.d << " did not fail";
        } catch (const SVGException& error) {
            EXPECT_EQ(error.ErrorNumber(), 2);
            EXPECT_EQ(error.Message(), QString::fromLatin1(c.message));
        }
    }
    // A command whose arguments run out, or a command with no arguments at all, throws
    // OutOfBoundsException.
    for (const char* truncated : {"M0 0 L10 10 20", "L10", "M", "C1 2 3 4 5", "A1 1 0 0 1 5"})
        EXPECT_THROW(run(truncated), OutOfBoundsException) << truncated;
}

TEST(SvgPathDataTest, ArcsAreDrawnAsWholeDegreeLines)
{
    // A chord of 20 with radius 10 is a half circle. Element 180 is its top (10, -10) for sweep 1,
    // and its bottom (10, 10) for sweep 0. The last point is about 2.7e-5 off the given end point
    // in y.
    const PathDataResult sweep1 = run("M0 0 A10 10 0 0 1 20 0");
    ASSERT_EQ(sweep1.path.elementCount(), 361);
    EXPECT_NEAR(sweep1.path.elementAt(180).x, 10, 1e-3);
    EXPECT_NEAR(sweep1.path.elementAt(180).y, -10, 1e-3);
    EXPECT_NEAR(sweep1.path.elementAt(360).x, 20, 1e-4);
    EXPECT_NEAR(sweep1.path.elementAt(360).y, 0.0000269, 1e-5);

    const PathDataResult sweep0 = run("M0 0 A10 10 0 0 0 20 0");
    ASSERT_EQ(sweep0.path.elementCount(), 361);
    EXPECT_NEAR(sweep0.path.elementAt(180).x, 10, 1e-3);
    EXPECT_NEAR(sweep0.path.elementAt(180).y, 10, 1e-3);

    // Radii 5 cannot span a chord of 20. lambda = 10² / 5² = 4, so the radii are scaled by its
    // square root, 2, to 10, which gives the sweep 1 path exactly.
    const PathDataResult grown = run("M0 0 A5 5 0 0 1 20 0");
    expectSamePath(grown.path, sweep1.path, "radii scaled up by the square root of lambda");

    // Degenerate arcs add nothing but still move the current point.
    struct Case {
        const char* d;
        double lastX;
    };
    // Each arc adds no element, and the following l1 0 starts from the arc's end, so the last x is
    // that end's x plus 1: 0 + 1, 20 + 1, 1 + 1 and 1 + 1.
    const Case degenerate[] = {
        {"M0 0 A10 10 0 0 1 0 0 l1 0", 1},
        {"M0 0 A0 10 0 0 1 20 0 l1 0", 21},
        {"M0 0 A1000 1000 0 0 1 1 0 l1 0", 2},
        {"M0 0 A1e999 1e999 0 0 1 1 0 l1 0", 2},
    };
    for (const Case& c : degenerate) {
        const QPainterPath path = run(c.d).path;
        // The two elements are the starting move and the line from l1 0.
        ASSERT_EQ(path.elementCount(), 2) << c.d;
        EXPECT_NEAR(path.elementAt(1).x, c.lastX, 1e-9) << c.d;
    }
}

TEST(SvgPathDataTest, DrawnArcsKeepFewerOfTheSamePointsWithinTheTolerance)
{
    struct Case {
        const char* d;
        Matrix m;
        // Most lines the drawn outline may have for this size on the picture.
        int atMost;
    };
    // Each bound is the element count allowed for the arc's size on the picture after the matrix.
    // Scaling by 0.05 allows 10 and scaling by 30 allows 190, for the same data.
    const Case cases[] = {
        {"M0 0 A10 10 0 0 1 20 0", identityMatrix(), 30},
        {"M0 0 A10 10 0 0 0 20 0", identityMatrix(), 30},
        {"M2 12 a10 4 30 1 1 20 0", identityMatrix(), 32},
        {"M0 0 A10 10 0 0 1 20 0", scaleMatrix(0.05, 0.05), 10},
        {"M0 0 A10 10 0 0 1 20 0", scaleMatrix(30, 30), 190},
        {"M0 0 A10 10 0 0 1 20 0", matrixMultiply(rotationMatrix(33), skewXMatrix(20)), 32},
        {"M19 5a2 2 0 0 0-2-2H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2z", identityMatrix(), 36},
        {"M0 0 A1 1 0 1 1 0.1 0", identityMatrix(), 20},
    };
    const double tolerance = kDrawnArcTolerance;
    for (const Case& c : cases) {
        const QPainterPath exact = buildPathData(QString::fromLatin1(c.d), c.m, 0, 0).path;
        const QPainterPath drawn = buildPathData(QString::fromLatin1(c.d), c.m, 0, 0, tolerance).path;
        EXPECT_LE(drawn.elementCount(), c.atMost) << c.d;
        OutlineCheck::expectThinnedOutline(exact, drawn, tolerance, c.d);
    }

    // Under a matrix that is not affine every step is drawn.
    Matrix projective = identityMatrix();
    projective[6] = 0.001;
    // With this matrix the tolerance thins nothing: the result has the same 361 elements as the
    // untoleranced half circle.
    EXPECT_EQ(buildPathData(QStringLiteral("M0 0 A10 10 0 0 1 20 0"), projective, 0, 0, tolerance).path.elementCount(),
              361);
}

TEST(SvgPathDataTest, AngleBetweenVectorsTruncatesThenWraps)
{
    struct Case {
        double ux, uy, vx, vy, angle;
    };
    // The angle from (1, 0) to (-1, -0.0001) is about -179.99°. It truncates to -179, and adding
    // 360 gives 181. A turn of -90° likewise becomes 270.
    const Case cases[] = {
        {1, 0, -1, -0.0001, 181}, {1, 0, -1, 0, 180}, {1, 0, 0, 1, 90},
        {0, 1, 1, 0, 270},        {1, 0, 0, -1, 270}, {1, 0, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(angleBetweenVectors(c.ux, c.uy, c.vx, c.vy), c.angle) << c.vx << "," << c.vy;
}
