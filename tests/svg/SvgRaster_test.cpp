// The renderer's own scan converter against the drawing layer it stands in for: the same pixels
// as QPainter's fills and strokes, the same pictures as the platform's SVG renderer, and outlines
// beyond the budget refused before they are drawn.

#include "platform/Errors.h"
#include "svg/SvgBudget.h"
#include "svg/SvgMatrix.h"
#include "svg/SvgPaint.h"
#include "svg/SvgPathData.h"
#include "svg/SvgRaster.h"
#include "svg/VelvaneSVGPellor.h"

#include <QLinearGradient>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <random>

using namespace VelvaneSVGPellor;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A surface with a pattern of colours and transparencies on it, so that blending with what lies
// below is compared too.
QImage patternedSurface()
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, qPremultiply(qRgba((x * 37) & 255, (y * 53) & 255, (x * y) & 255, ((x + y) * 4) & 255)));
    }
    return image;
}

QImage filledByTheDrawingLayer(const QPainterPath& path, const QBrush& brush, Qt::FillRule rule)
{
    QImage image = patternedSurface();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath copy = path;
    copy.setFillRule(rule);
    painter.fillPath(copy, brush);
    return image;
}

QImage filledByScanFill(const QPainterPath& path, const QBrush& brush, Qt::FillRule rule)
{
    QImage image = patternedSurface();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    EXPECT_TRUE(canScanConvert(painter));
    resetRenderBudget();
    scanFill(painter, path, rule, brush);
    return image;
}

// Pixels of a and b that differ by more than tolerance in any channel.
int differingPixels(const QImage& a, const QImage& b, int tolerance = 0)
{
    EXPECT_EQ(a.size(), b.size());
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++count;
        }
    }
    return count;
}

// One closed run of random segments within area.
QPainterPath randomSegments(int seed, int segments, const QRectF& area, bool wholePixels)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(area.left(), area.right()), y(area.top(), area.bottom());
    auto point = [&] {
        const QPointF p(x(random), y(random));
        return wholePixels ? QPointF(std::round(p.x()), std::round(p.y())) : p;
    };
    QPainterPath path;
    path.moveTo(point());
    for (int i = 0; i < segments; ++i)
        path.lineTo(point());
    return path;
}

// Open subpaths, cubic and quadratic curves, a curve that stays left of the surface while crossing
// its rows, and one beyond its right side.
QPainterPath curvesAndOpenSubpaths()
{
    QPainterPath path;
    path.moveTo(3.3, 4.1);
    path.cubicTo(60, 2, -20, 40, 50.7, 44.2);
    path.quadTo(10, 30, 20.5, 8.25);
    path.moveTo(40, 5);
    path.lineTo(62.5, 20);
    path.cubicTo(70, 30, 30, 50, 33, 14);
    path.moveTo(-30, -5);
    path.cubicTo(-10, 10, -40, 30, -5, 60);
    path.lineTo(20, 30);
    path.moveTo(70, 3);
    path.cubicTo(90, 10, 80, 30, 66, 40);
    path.lineTo(60, 20);
    return path;
}

// Lines within one pixel, vertical and horizontal edges, whole-pixel and half-pixel corners, a
// lone move.
QPainterPath smallAndStraightPieces()
{
    QPainterPath path;
    path.moveTo(10.1, 10.1);
    path.lineTo(10.9, 10.4);
    path.lineTo(10.3, 10.8);
    path.moveTo(20, 5);
    path.lineTo(20, 40);
    path.lineTo(30, 40);
    path.lineTo(30, 5);
    path.moveTo(35.5, 5.5);
    path.lineTo(50.5, 5.5);
    path.lineTo(50.5, 30.5);
    path.moveTo(5, 44);
    return path;
}

struct FillCase {
    const char* name;
    std::function<QPainterPath()> path;
};

const FillCase kFillCases[] = {
    {"a few crossings", [] { return randomSegments(1, 12, QRectF(2, 2, 60, 44), false); }},
    {"thousands of crossings", [] { return randomSegments(2, 3000, QRectF(2, 2, 60, 44), false); }},
    {"past every side of the surface", [] { return randomSegments(3, 200, QRectF(-30, -30, 124, 108), false); }},
    {"whole-pixel points", [] { return randomSegments(4, 500, QRectF(0, 0, 63, 47), true); }},
    {"far left and above", [] { return randomSegments(5, 50, QRectF(-5000, -3000, 5040, 3040), false); }},
    {"curves and open subpaths", curvesAndOpenSubpaths},
    {"small and straight pieces", smallAndStraightPieces},
};

const QColor kColours[] = {QColor(255, 0, 0), QColor(0, 128, 255, 100), QColor(250, 250, 10, 3)};

} // namespace

TEST(SvgRasterTest, FillsGiveThePixelsOfTheDrawingLayersFill)
{
    for (const FillCase& c : kFillCases) {
        const QPainterPath path = c.path();
        for (const Qt::FillRule rule : {Qt::WindingFill, Qt::OddEvenFill}) {
            for (const QColor& colour : kColours) {
                EXPECT_EQ(differingPixels(filledByScanFill(path, colour, rule), filledByTheDrawingLayer(path, colour, rule)), 0)
                    << c.name << (rule == Qt::WindingFill ? ", nonzero, " : ", even-odd, ") << qPrintable(colour.name(QColor::HexArgb));
            }
        }
    }
}

TEST(SvgRasterTest, GradientFillsStayWithinOneStepOfTheDrawingLayersFill)
{
    QLinearGradient gradient(5, 3, 57, 40);
    gradient.setColorAt(0, QColor(255, 0, 0));
    gradient.setColorAt(0.4, QColor(0, 255, 0, 128));
    gradient.setColorAt(1, QColor(0, 0, 255));
    for (const FillCase& c : kFillCases) {
        const QPainterPath path = c.path();
        // A gradient's colours are stepped along from where each fetch of them begins, and the
        // drawing layer's fetches do not always begin where the scan converter's do: a channel
        // may round its last bit the other way.
        EXPECT_EQ(differingPixels(filledByScanFill(path, gradient, Qt::WindingFill),
                                  filledByTheDrawingLayer(path, gradient, Qt::WindingFill), 1),
                  0)
            << c.name;
    }
}

TEST(SvgRasterTest, WideStrokesGiveThePixelsOfTheDrawingLayersStroke)
{
    struct StrokeCase {
        const char* width;
        const char* cap;
        const char* join;
        bool closed;
    };
    const StrokeCase cases[] = {
        {"3", "butt", "miter", true},   {"2.5", "round", "round", false}, {"7", "square", "bevel", false},
        {"1.5", "butt", "miter", false}, {"4", "round", "miter", true},
    };
    for (const FillCase& shape : kFillCases) {
        const QPainterPath path = shape.path();
        for (const StrokeCase& c : cases) {
            const Json style{{"fill", "none"}, {"stroke", "#2060c0"}, {"stroke-width", c.width},
                             {"stroke-linecap", c.cap}, {"stroke-linejoin", c.join}};
            QImage ours = patternedSurface();
            {
                QPainter painter(&ours);
                painter.setRenderHint(QPainter::Antialiasing);
                resetRenderBudget();
                RenderPath(painter, path, style, 1, c.closed, true, true);
            }
            QImage theirs = patternedSurface();
            {
                QPainter painter(&theirs);
                painter.setRenderHint(QPainter::Antialiasing);
                QPainterPath outline = path;
                if (c.closed)
                    outline.closeSubpath();
                painter.strokePath(outline, *buildStrokePen(style, 1));
            }
            EXPECT_EQ(differingPixels(ours, theirs), 0) << shape.name << ", width " << c.width << ", " << c.cap << ", " << c.join;
        }
    }
}

TEST(SvgRasterTest, PremultipliedColoursAreTheDrawingLayersOwn)
{
    for (const QColor base : {QColor(255, 0, 0), QColor(12, 200, 99), QColor(255, 255, 255), QColor(1, 128, 254)}) {
        for (int alpha = 0; alpha < 256; ++alpha) {
            QColor colour = base;
            colour.setAlpha(alpha);
            QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
            pixel.fill(Qt::transparent);
            QPainter painter(&pixel);
            painter.fillRect(QRect(0, 0, 1, 1), colour);
            painter.end();
            EXPECT_EQ(premultipliedPixel(colour), pixel.pixel(0, 0)) << qPrintable(colour.name(QColor::HexArgb));
        }
    }
}

TEST(SvgRasterTest, OutlinesReachingBeyondTheScannedCoordinatesAreClippedOutsideTheSurface)
{
    // The drawing layer clips such outlines with its own path arithmetic; both show the same
    // shape, their edges rounded each their own way.
    QPainterPath path;
    path.moveTo(-1e8, 10);
    path.lineTo(40, -3e7);
    path.lineTo(50.5, 40.25);
    path.lineTo(6e7, 44);
    path.lineTo(10, 2e8);
    const QImage ours = filledByScanFill(path, QColor(0, 0, 0), Qt::WindingFill);
    EXPECT_LE(differingPixels(ours, filledByTheDrawingLayer(path, QColor(0, 0, 0), Qt::WindingFill), 2), kWidth);
    EXPECT_EQ(ours.pixel(20, 20), qRgb(0, 0, 0));
    EXPECT_EQ(ours.pixel(62, 2), patternedSurface().pixel(62, 2));
}

TEST(SvgRasterTest, CrossingsCountARowAndAColumnForEachCellEntered)
{
    QPainterPath path;
    path.moveTo(0.5, 0.5);
    path.lineTo(10.5, 5.5); // rows 0 to 5 and columns 0 to 10: 6 + 10
    path.lineTo(0.5, 5.5);  // horizontal: no edge
    const ScanOutline outline(path, 20, 20);
    EXPECT_EQ(outline.edges().size(), 2u);
    EXPECT_EQ(outline.box(), QRect(0, 0, 11, 6));
    EXPECT_EQ(outline.crossings(), 16 + 6);

    QPainterPath off;
    off.moveTo(-100, 2.5);
    off.lineTo(5.5, 2.5);
    off.lineTo(-100, 300);
    const ScanOutline clipped(off, 20, 20);
    EXPECT_EQ(clipped.box(), QRect(0, 2, 6, 18));
    // The slanted edge crosses the 18 rows of the box and the columns from 5 to just left of
    // it; the vertical one, left of the box, only its rows.
    EXPECT_EQ(clipped.crossings(), (18 + 6) + 18);
}

TEST(SvgRasterTest, PathsOfRandomCrossingSegmentsMatchThePlatformRenderer)
{
    constexpr int kSide = 100;
    std::mt19937 random(31);
    std::uniform_real_distribution<double> coordinate(0, kSide);
    QString d = QStringLiteral("M%1 %2").arg(coordinate(random)).arg(coordinate(random));
    for (int i = 0; i < 4000; ++i)
        d += QStringLiteral(" L%1 %2").arg(coordinate(random), 0, 'f', 2).arg(coordinate(random), 0, 'f', 2);
    d += QLatin1Char('z');
    for (const char* rule : {"nonzero", "evenodd"}) {
        const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 %1 %1' width='%1' "
                                           "height='%1'><path fill='#336699' fill-rule='%2' d='%3'/></svg>")
                                .arg(kSide)
                                .arg(QLatin1String(rule))
                                .arg(d);
        QSvgRenderer platform(svg.toUtf8());
        ASSERT_TRUE(platform.isValid());
        QImage theirs(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        theirs.fill(Qt::transparent);
        QPainter painter(&theirs);
        platform.render(&painter);
        painter.end();

        QImage ours;
        if (QLatin1String(rule) == QLatin1String("nonzero")) {
            // The renderer fills with the nonzero rule whatever the document says.
            const std::optional<QImage> picture = ToPicture(svg);
            ASSERT_TRUE(picture);
            ours = *picture;
        } else {
            // The even-odd rule through the renderer's own path reading and scan converter.
            ours = QImage(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
            ours.fill(Qt::transparent);
            QPainter scan(&ours);
            scan.setRenderHint(QPainter::Antialiasing);
            resetRenderBudget();
            scanFill(scan, buildPathData(d, identityMatrix(), 0, 0).path, Qt::OddEvenFill, QColor(0x33, 0x66, 0x99));
        }
        // Within the tolerance of the colour comparisons elsewhere; in fact the same pixels.
        EXPECT_EQ(differingPixels(ours.convertToFormat(QImage::Format_ARGB32_Premultiplied), theirs, 2), 0) << rule;
        EXPECT_EQ(differingPixels(ours.convertToFormat(QImage::Format_ARGB32_Premultiplied), theirs), 0) << rule;
    }
}

namespace {

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QStringList& painterWarnings()
{
    static QStringList warnings;
    return warnings;
}

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        painterWarnings().append(message);
}

} // namespace

TEST(SvgRasterTest, AnOutlineOverTheBudgetIsRefusedAtOnceAndLeavesThePainterBalanced)
{
    // Edges that each cross all 2048 rows and columns of the surface, twice as many of them as the
    // crossings' bound allows.
    constexpr int kSide = 2048;
    QPainterPath zigzag;
    zigzag.moveTo(0, 0);
    const int edges = int(kMaxScanCrossings / kSide);
    for (int i = 0; i < edges; i += 2) {
        zigzag.lineTo(kSide, kSide);
        zigzag.lineTo(0, 1);
    }
    struct Case {
        const char* name;
        Json style;
    };
    const Case cases[] = {
        {"fill", Json{{"fill", "red"}}},
        {"wide stroke", Json{{"fill", "none"}, {"stroke", "red"}, {"stroke-width", "3"}}},
    };
    for (const Case& c : cases) {
        QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        painterWarnings().clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        double seconds = 0;
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            resetRenderBudget();
            const double start = threadCpuSeconds();
            EXPECT_THROW(RenderPath(painter, zigzag, c.style, 1, false, true, true), OutOfBoundsException) << c.name;
            seconds = threadCpuSeconds() - start;
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(painterWarnings().isEmpty()) << c.name << ": " << qPrintable(painterWarnings().join(QLatin1Char('\n')));
        EXPECT_LT(seconds, 0.1) << c.name;
        EXPECT_EQ(qAlpha(image.pixel(kSide / 2, kSide / 2)), 0) << c.name << ": nothing is drawn";
    }
}

TEST(SvgRasterTest, ARefusedDocumentNamesTheCrossingsAsItsReason)
{
    QString d = QStringLiteral("M0 0");
    for (int i = 0; i < 13'000; ++i)
        d += QStringLiteral(" L4000 4000 L0 2000");
    const QString svg = QStringLiteral("<svg viewBox='0 0 4000 4000'><path d='%1'/></svg>").arg(d);
    QString reason;
    EXPECT_FALSE(ToPicture(svg, &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("too many outline edges crossing its pixels"))) << qPrintable(reason);
}
