#include "svg/SvgText.h"

#include "svg/SvgBudget.h"
#include "svg/SvgColor.h"
#include "svg/SvgNumber.h"
#include "svg/SvgPaint.h"
#include "svg/SvgPicture.h"
#include "svg/SvgStyle.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>

namespace VelvaneSVGPellor {
namespace {

// Glyphs are outlined and measured at this size and scaled to the run's size, so any size,
// fractional or huge, is drawn exactly and the glyph caches stay small.
constexpr int kReferencePixelSize = 256;
// The most a transformed run's picture is magnified to follow its matrix.
constexpr double kMaxRunResolution = 8;

bool isNone(const QString& fill)
{
    return fill.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
}

bool drawable(const QPainterPath& path)
{
    const QRectF bounds = path.controlPointRect();
    return std::isfinite(bounds.left()) && std::isfinite(bounds.top()) && std::isfinite(bounds.right())
           && std::isfinite(bounds.bottom()) && std::fabs(bounds.left()) <= kMaxDrawingCoordinate
           && std::fabs(bounds.top()) <= kMaxDrawingCoordinate && std::fabs(bounds.right()) <= kMaxDrawingCoordinate
           && std::fabs(bounds.bottom()) <= kMaxDrawingCoordinate;
}

// Fills glyph outlines one by one (a single path of many glyphs rasterises slowly), each mapped
// by toDevice; nothing when any part would land beyond the drawing range.
void fillGlyphs(QPainter& g, std::vector<QPainterPath> glyphs, const QTransform& toDevice, const QColor& colour)
{
    QRectF bounds;
    for (QPainterPath& glyph : glyphs) {
        glyph = toDevice.map(glyph);
        bounds |= glyph.controlPointRect();
    }
    QPainterPath box;
    box.addRect(bounds);
    if (glyphs.empty() || !drawable(box))
        return;
    const QPaintDevice* device = g.device();
    const QRectF visible = device ? QRectF(0, 0, device->width(), device->height()) : bounds;
    for (const QPainterPath& glyph : glyphs) {
        if (glyph.controlPointRect().intersects(visible))
            g.fillPath(glyph, colour);
    }
}

bool isPlainText(const XmlNode& node)
{
    return node.kind == XmlNode::Kind::Text && !node.cdata;
}

// The run's text: a text node's text, or a tspan's first child when that is a text node; white
// space trimmed from both ends. CDATA sections give no run.
QString runText(const XmlNode& child)
{
    if (isPlainText(child))
        return child.text.trimmed();
    if (child.isElement() && child.name.compare(QLatin1String("tspan"), Qt::CaseInsensitive) == 0
        && !child.children.empty() && isPlainText(*child.children.front()))
        return child.children.front()->text.trimmed();
    return QString();
}

bool isTspan(const XmlNode& child)
{
    return child.isElement() && child.name.compare(QLatin1String("tspan"), Qt::CaseInsensitive) == 0;
}

bool fitsInPicture(double width, double height)
{
    return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= double(kMaxPicturePixels);
}

bool isAffine(const Matrix& m)
{
    return m[6] == 0 && m[7] == 0 && m[8] == 1;
}

// How many picture pixels a user unit of a transformed run gets: the larger of the matrix's two
// axis scales, at least 1 and at most kMaxRunResolution, lowered while the picture would be too
// large to make.
double pictureResolution(const Matrix& m, double width, double height)
{
    double resolution = std::max(std::hypot(m[0], m[3]), std::hypot(m[1], m[4]));
    if (!std::isfinite(resolution))
        return 1;
    resolution = std::clamp(std::round(resolution), 1.0, kMaxRunResolution);
    while (resolution > 1 && !fitsInPicture(std::ceil(width * resolution), std::ceil(height * resolution)))
        resolution -= 1;
    return resolution;
}

// Draws one run whose anchor point (after the middle shift) is mapped by placement.
void drawRun(QPainter& g, const QString& text, const RunFont& font, TextAnchor anchor, const Matrix& placement,
             const QColor& colour)
{
    const RunShaper shaper(font);
    // End-anchored runs end on the anchor point: the outline starts one advance before it.
    const double startShift = anchor == TextAnchor::End ? -shaper.width(text) : 0;

    if (isUniformTextMatrix(placement)) {
        // The shape's size is the run's size times the matrix's scale, placed at the mapped anchor.
        const double scale = placement[0];
        const QTransform toContext(scale, 0, 0, scale, placement[2], placement[5]);
        fillGlyphs(g, shaper.glyphOutlines(text), QTransform::fromTranslate(startShift, 0) * toContext, colour);
        return;
    }

    // Any other matrix: the run is drawn into a picture and the picture through the whole
    // placement matrix, placed so that the baseline lands on the anchor. The picture holds the
    // line box and every glyph's overhang, at the resolution the matrix magnifies it to.
    const std::vector<QPainterPath> glyphs = shaper.glyphOutlines(text);
    QRectF box(0, -shaper.ascent(), shaper.width(text), shaper.lineHeight());
    for (const QPainterPath& glyph : glyphs)
        box |= glyph.controlPointRect();
    if (glyphs.empty() || !std::isfinite(box.width()) || !std::isfinite(box.height()))
        return;
    const double resolution = pictureResolution(placement, box.width(), box.height());
    const double width = std::ceil(box.width() * resolution);
    const double height = std::ceil(box.height() * resolution);
    if (!(width >= 1 && height >= 1))
        return;
    if (!fitsInPicture(width, height) && isAffine(placement)) {
        // A run too long for any picture is drawn as outlines through the matrix instead.
        const QTransform toContext(placement[0], placement[3], placement[1], placement[4], placement[2], placement[5]);
        fillGlyphs(g, glyphs, QTransform::fromTranslate(startShift, 0) * toContext, colour);
        return;
    }
    chargeWork(Work::Pixels, saturatedInt64(width) * saturatedInt64(height));
    QImage picture = makePicture(saturatedInt64(width), saturatedInt64(height));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        fillGlyphs(painter, glyphs,
                   QTransform::fromTranslate(-box.left(), -box.top()) * QTransform::fromScale(resolution, resolution),
                   colour);
    }
    const Matrix toRun = matrixMultiply(translationMatrix(startShift + box.left(), box.top()),
                                        scaleMatrix(1 / resolution, 1 / resolution));
    DrawTransformedPicture(g, picture, matrixMultiply(placement, toRun));
}

} // namespace

TextAnchor textAnchorOf(const QString& text)
{
    if (text.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
        return TextAnchor::End;
    if (text.compare(QLatin1String("middle"), Qt::CaseInsensitive) == 0)
        return TextAnchor::Middle;
    return TextAnchor::Start;
}

RunFont runFontOf(const Json& item)
{
    RunFont font;
    font.family = LookupString(item, "font-family", QStringLiteral("Arial"));
    font.pixelSize = static_cast<float>(LookupDouble(item, "font-size", 16));
    font.bold = LookupString(item, "font-weight", QString()).compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0;
    font.italic = LookupString(item, "font-style", QString()).compare(QLatin1String("italic"), Qt::CaseInsensitive) == 0;
    return font;
}

RunShaper::RunShaper(const RunFont& font)
{
    mFont.setFamily(font.family);
    mFont.setPixelSize(kReferencePixelSize);
    mFont.setBold(font.bold);
    mFont.setItalic(font.italic);
    // Outlines and advances must scale linearly to the run's size.
    mFont.setHintingPreference(QFont::PreferNoHinting);
    mScale = std::isfinite(font.pixelSize) ? double(font.pixelSize) / kReferencePixelSize : 0;
}

double RunShaper::width(const QString& text) const
{
    return QFontMetricsF(mFont).horizontalAdvance(text) * mScale;
}

double RunShaper::ascent() const
{
    return QFontMetricsF(mFont).ascent() * mScale;
}

double RunShaper::lineHeight() const
{
    return QFontMetricsF(mFont).height() * mScale;
}

std::vector<QPainterPath> RunShaper::glyphOutlines(const QString& text) const
{
    // Line ends and tabs inside a run are drawn as spaces; the layout would break the line there.
    QString single = text;
    for (QChar& c : single) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    QTextLayout layout(single, mFont);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(std::numeric_limits<float>::max());
    layout.endLayout();
    const double baseline = line.isValid() ? line.ascent() : 0;
    const QTransform toRun = QTransform::fromScale(mScale, mScale);
    std::vector<QPainterPath> outlines;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // Long runs repeat few glyphs: each one is outlined once.
        QHash<quint32, QPainterPath> shapes;
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            auto found = shapes.find(indexes[i]);
            if (found == shapes.end())
                found = shapes.insert(indexes[i], raw.pathForGlyph(indexes[i]));
            QPainterPath glyph = *found;
            if (glyph.isEmpty())
                continue;
            glyph.translate(positions[i].x(), positions[i].y() - baseline);
            outlines.push_back(toRun.map(glyph));
        }
    }
    return outlines;
}

bool isUniformTextMatrix(const Matrix& m)
{
    return m[1] == 0 && m[3] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 1 && m[0] == m[4];
}

void render_text(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    const PreparedElement e = prepareElement(element, m, inherited);
    double x = LookupDouble(e.merged, "x", 0);
    double y = LookupDouble(e.merged, "y", 0);

    QString fill = LookupString(e.merged, "fill", QStringLiteral("#000000"));
    double opacity = 1;
    if (!isNone(fill) && e.merged.contains("fill-opacity")) {
        opacity = LookupDouble(e.merged, "fill-opacity", 1);
        if (opacity == 0)
            fill = QStringLiteral("none");
    }
    if (isNone(fill))
        return;
    // Partial opacity is honoured as for shapes; gradients are not resolved for text.
    const QColor colour = toQColor(withTransparency(determineColor(fill), clampByte((1 - opacity) * 255)));

    for (const auto& childPointer : element.children) {
        const XmlNode& child = *childPointer;
        // A copy per run, so that a tspan's values never reach later runs.
        Json run = e.merged;
        if (isTspan(child)) {
            ApplyValues(run, buildStyleItem(child));
            x = LookupDouble(run, "x", 0);
            y = LookupDouble(run, "y", 0);
        }
        const QString text = runText(child);
        if (text.isEmpty())
            continue;
        const RunFont font = runFontOf(run);
        // A negative or zero font size draws nothing, as in the standard.
        if (!(font.pixelSize > 0))
            continue;
        Matrix placement = matrixMultiply(e.combined, translationMatrix(x, y));
        const TextAnchor anchor = textAnchorOf(LookupString(run, "text-anchor", QStringLiteral("start")));
        if (anchor == TextAnchor::Middle)
            placement = matrixMultiply(placement, translationMatrix(-RunShaper(font).width(text) / 2, 0));
        drawRun(g, text, font, anchor, placement, colour);
    }
}

} // namespace VelvaneSVGPellor
