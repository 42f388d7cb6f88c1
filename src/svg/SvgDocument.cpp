/*
 * Parses document text and renders it through a dispatch table of element renderers. DrawSVG and
 * ToPicture refuse overlong text and parse it; renderRoots then resets the module state and the
 * rendering session, indexes ids with BuildNodeDictionary and draws each top-level "svg" element
 * into an intermediate picture copied onto the target rectangle, or straight into a matching blank
 * picture. renderNode charges one element, pushes the node on the session's stack of active
 * elements for the renderer's duration and calls the renderer chosen by the lower-cased name.
 * Groups recurse with the combined matrix and merged style item. "use" resolves its reference
 * through the id index, refusing loops and too many resolutions.
 */
#include "svg/SvgDocument.h"

#include "platform/Errors.h"
#include "svg/SvgBudget.h"
#include "svg/SvgElement.h"
#include "svg/SvgNumber.h"
#include "svg/SvgPicture.h"
#include "svg/SvgShapes.h"
#include "svg/SvgState.h"
#include "svg/SvgStyle.h"
#include "svg/SvgText.h"
#include "svg/VelvaneSVGPellor.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace VelvaneSVGPellor {
namespace {

// What one rendering has in flight: the elements being rendered (to catch "use" loops and bound
// the depth) and the number of "use" references resolved so far.
struct RenderSession {
    // The nodes whose renderers are running, outermost first; renderUse searches it for loops and
    // ActiveElement bounds its depth.
    std::vector<const XmlNode*> active;
    // Counts every "use" resolved in the rendering, nested ones included; renderRoots sets it back
    // to zero.
    std::int64_t uses = 0;
};

RenderSession& session()
{
    // One session for the whole process, shared by every rendering and replaced at the start of
    // each.
    static RenderSession current;
    return current;
}

// Pushes the node on construction and pops it in the destructor, so the stack stays matched to the
// nesting even when a renderer throws; copying is deleted so each push gets exactly one pop.
class ActiveElement {
public:
    explicit ActiveElement(const XmlNode& node)
    {
        RenderSession& s = session();
        // Checked before the push, so at most kMaxRenderDepth nodes are ever active and one more
        // nesting level throws.
        if (static_cast<int>(s.active.size()) >= kMaxRenderDepth)
            throw OutOfBoundsException(QStringLiteral("The document nests too deeply to render."));
        s.active.push_back(&node);
    }
    ~ActiveElement() { session().active.pop_back(); }
    ActiveElement(const ActiveElement&) = delete;
    ActiveElement& operator=(const ActiveElement&) = delete;
};

void renderUse(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    // The index keys are "#" plus the id, so only a reference such as "#a" finds the element whose
    // id is "a".
    const QString reference = element.attribute(QStringLiteral("xlink:href"));
    const auto& nodes = moduleState().mNodes;
    const auto found = nodes.constFind(reference);
    if (found == nodes.constEnd())
        throw SVGException(3, QStringLiteral("Node not found: ") + reference);
    const XmlNode* target = *found;
    const auto& active = session().active;
    // The "use" element itself and its ancestors are active, so a target among them would render
    // itself again without end.
    if (std::find(active.begin(), active.end(), target) != active.end())
        throw RuntimeException(QStringLiteral("Reference loop: ") + reference);
    // Counted before rendering, so resolution number kMaxUseRenderings + 1 throws.
    if (++session().uses > kMaxUseRenderings)
        throw OutOfBoundsException(QStringLiteral("The document resolves too many use references."));
    // The inherited item is copied first and the "use" element's own item over it, so its values
    // override inherited ones; the target's renderer then copies its own item over this one.
    Json item = Json::object();
    ApplyValues(item, inherited);
    ApplyValues(item, buildStyleItem(element));
    // Going through renderNode charges the target as an element and pushes it, so a "use" inside
    // the target sees it as active.
    renderNode(*target, g, m, item);
}

void renderDefs(const XmlNode& element, QPainter&, const Matrix&, const Json&)
{
    // Nothing inside "defs" is drawn; only its "style" children are loaded.
    process_defs(element);
}

void renderStyle(const XmlNode& element, QPainter&, const Matrix&, const Json&)
{
    process_style(element);
}

// Element name (lower case) -> renderer. Names not listed are skipped with their subtree.
const QHash<QString, ElementRenderer>& dispatchTable()
{
    // Keys are lower case because renderNode lower-cases the element name before the lookup.
    static const QHash<QString, ElementRenderer> table{
        {QStringLiteral("circle"), &render_circle},
        {QStringLiteral("defs"), &renderDefs},
        {QStringLiteral("ellipse"), &render_ellipse},
        {QStringLiteral("g"), &render_g},
        {QStringLiteral("image"), &render_image},
        {QStringLiteral("line"), &render_line},
        {QStringLiteral("path"), &render_path},
        {QStringLiteral("polygon"), &render_polygon},
        {QStringLiteral("polyline"), &render_polyline},
        {QStringLiteral("rect"), &render_rect},
        {QStringLiteral("style"), &renderStyle},
        {QStringLiteral("svg"), &render_svg},
        {QStringLiteral("text"), &render_text},
        {QStringLiteral("use"), &renderUse},
    };
    return table;
}

// A root width or height: a plain number, a percentage of the target's size, or 0.
double rootSize(const QString& attribute, double targetSize)
{
    const QString text = attribute.trimmed();
    // An empty text gives 0, which rootPictureSize replaces with the target's size.
    if (text.isEmpty())
        return 0;
    // "200" gives 200, "50%" of a 800-wide target gives 400, and a text such as "10px" falls
    // through to 0.
    if (isWholeNumberText(text))
        return readNumber(QStringView(text));
    if (text.endsWith(QLatin1Char('%')))
        return targetSize * readNumber(QStringView(text).chopped(1)) / 100;
    return 0;
}

void refuseOverlongDocument(const QString& svg)
{
    // Refused before parsing, so an overlong text costs no parsing time or memory.
    if (svg.size() > kMaxDocumentLength)
        throw OutOfBoundsException(
            QStringLiteral("The document is too large to render (%1 characters).").arg(svg.size()));
}

} // namespace

void BuildNodeDictionary(const XmlNode& node)
{
    const QString id = node.attribute(QStringLiteral("id"));
    auto& nodes = moduleState().mNodes;
    if (!id.isEmpty()) {
        // Stored with the leading "#" so that an href can be looked up as it stands.
        const QString key = QLatin1Char('#') + id;
        // Without this test a later duplicate id would overwrite the entry; with it the first
        // element in document order wins.
        if (!nodes.contains(key))
            nodes.insert(key, &node);
    }
    // Only element children are indexed; their own descendants are reached by the recursion.
    for (const auto& child : node.children) {
        if (child->isElement())
            BuildNodeDictionary(*child);
    }
}

void renderNode(const XmlNode& node, QPainter& g, const Matrix& m, const Json& inherited)
{
    if (!node.isElement())
        return;
    const auto& table = dispatchTable();
    const auto found = table.constFind(node.name.toLower());
    // An unknown name returns before charging or pushing, so neither the element nor its subtree
    // is rendered or counted.
    if (found == table.constEnd())
        return;
    // Charged before the guard pushes the node, so an element refused for its depth has still been
    // counted.
    chargeWork(Work::Elements, 1);
    ActiveElement guard(node);
    (*found)(node, g, m, inherited);
}

void render_g(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    // The children get the group's combined matrix and merged item, so they inherit its transform
    // and style.
    const PreparedElement e = prepareElement(element, m, inherited);
    for (const auto& child : element.children)
        renderNode(*child, g, e.combined, e.merged);
}

void render_svg(const XmlNode& element, QPainter& g, const Matrix& m, const Json& inherited)
{
    // A nested "svg" is rendered exactly as a group: only its transform and style take effect.
    render_g(element, g, m, inherited);
}

void process_defs(const XmlNode& element)
{
    for (const auto& child : element.children) {
        // Only direct "style" children are loaded; deeper ones are not reached from here.
        if (child->isElement() && child->name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0)
            process_style(*child);
    }
}

void process_style(const XmlNode& element)
{
    const QString type = element.attribute(QStringLiteral("type"));
    // A "style" element whose type is neither empty nor text/css is ignored without an error.
    if (!type.isEmpty() && type.compare(QLatin1String("text/css"), Qt::CaseInsensitive) != 0)
        return;
    if (element.children.empty())
        throw NilObjectException(QStringLiteral("The style element has no content."));
    const XmlNode& first = *element.children.front();
    // Only the first child is read; when it is an element, an empty text is passed to loadCSS.
    loadCSS(first.isElement() ? QString() : first.text);
}

std::pair<std::int64_t, std::int64_t> rootPictureSize(const XmlNode& root, double targetWidth, double targetHeight)
{
    double width = rootSize(root.attribute(QStringLiteral("width")), targetWidth);
    double height = rootSize(root.attribute(QStringLiteral("height")), targetHeight);
    // A width or height that reads as 0, empty or a unit, takes the target's size.
    if (width == 0)
        width = targetWidth;
    if (height == 0)
        height = targetHeight;
    return {saturatedInt64(width), saturatedInt64(height)};
}

namespace {

// Renders the document's roots. A root whose picture would be exactly the blank target picture
// given as direct, drawn whole onto the whole of it, is rendered straight into that picture
// instead: copying an intermediate picture onto a blank one of its size gives the same pixels.
void renderRoots(QPainter& target, std::shared_ptr<const XmlNode> document, std::int64_t dx, std::int64_t dy,
                 std::int64_t dw, std::int64_t dh, std::int64_t sx, std::int64_t sy, std::int64_t sw,
                 std::int64_t sh, QImage* direct)
{
    resetModuleState();
    // The state holds the document so its nodes outlive the raw pointers that the id index keeps
    // to them.
    moduleState().document = document;
    session() = RenderSession{};
    QPaintDevice* device = target.device();
    if (!device)
        throw NilObjectException(QStringLiteral("The drawing context has no surface."));
    // The target's surface size is what percentages and missing sizes in rootPictureSize refer to.
    const double targetWidth = device->width();
    const double targetHeight = device->height();
    // Every top-level "svg" element is indexed and rendered in turn; the index is not cleared
    // between them, so the first id across all of them wins.
    for (const auto& node : document->children) {
        if (!node->isElement() || node->name.compare(QLatin1String("svg"), Qt::CaseInsensitive) != 0)
            continue;
        BuildNodeDictionary(*node);
        const auto [width, height] = rootPictureSize(*node, targetWidth, targetHeight);
        // True when the source and destination rectangles both start at the origin and both have
        // exactly the root picture's size: ToPicture with viewBox "0 0 100 50" and no width or
        // height passes 0, 0, 100, 50 twice against a 100 by 50 root picture.
        const bool whole = dx == 0 && dy == 0 && sx == 0 && sy == 0 && dw == width && sw == width && dh == height
            && sh == height;
        if (direct && whole && direct->width() == width && direct->height() == height) {
            // The caller's painter is ended first because Qt lets only one painter at a time draw
            // on a paint device.
            target.end();
            QPainter painter(direct);
            painter.setRenderHint(QPainter::Antialiasing);
            renderNode(*node, painter, identityMatrix(), Json::object());
            // The direct path ends the loop, so later top-level nodes are not rendered.
            break; // a document has one root element
        }
        QImage picture = makePicture(width, height);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            renderNode(*node, painter, identityMatrix(), Json::object());
        }
        // The source rectangle of the intermediate picture is scaled into the destination
        // rectangle.
        target.drawImage(QRectF(double(dx), double(dy), double(dw), double(dh)), picture,
                         QRectF(double(sx), double(sy), double(sw), double(sh)));
    }
}

} // namespace

void renderXML(QPainter& target, std::shared_ptr<const XmlNode> document, std::int64_t dx, std::int64_t dy,
               std::int64_t dw, std::int64_t dh, std::int64_t sx, std::int64_t sy, std::int64_t sw,
               std::int64_t sh)
{
    renderRoots(target, std::move(document), dx, dy, dw, dh, sx, sy, sw, sh, nullptr);
}

void DrawSVG(QPainter& target, const QString& svg, std::int64_t dx, std::int64_t dy, std::int64_t dw,
             std::int64_t dh, std::int64_t sx, std::int64_t sy, std::int64_t sw, std::int64_t sh)
{
    // Empty text draws nothing and raises no error, where ToPicture reports it as a reason.
    if (svg.isEmpty())
        return;
    refuseOverlongDocument(svg);
    std::shared_ptr<const XmlNode> document;
    try {
        document = parseXml(svg);
    } catch (const XMLException&) {
        // Only XML errors become SVGException 1; every other exception from parsing passes through
        // unchanged.
        throw SVGException(1, QStringLiteral("Malformed XML."));
    }
    renderXML(target, std::move(document), dx, dy, dw, dh, sx, sy, sw, sh);
}

std::optional<QImage> ToPicture(const QString& svg, QString* reason)
{
    // Writes the reason only when the caller gave a place for it; the result is always empty.
    auto none = [&](const QString& why) -> std::optional<QImage> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (svg.isEmpty())
        return none(QStringLiteral("The SVG text is empty."));
    try {
        refuseOverlongDocument(svg);
        std::shared_ptr<const XmlNode> document = parseXml(svg);
        const XmlNode* root = nullptr;
        for (const auto& node : document->children) {
            // The first top-level node named "svg", letter case ignored, is taken as the root.
            if (node->name.compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
                root = node;
                break;
            }
        }
        if (!root || !root->isElement())
            return none(QStringLiteral("The document has no svg root element."));
        // Split on single spaces: "0 0 100 50" gives width 100 and height 50, and the first two
        // numbers are not used.
        const QStringList parts = root->attribute(QStringLiteral("viewBox")).split(QLatin1Char(' '));
        if (parts.size() < 4)
            return none(QStringLiteral("The root element has no viewBox of four numbers."));
        const std::int64_t width = saturatedInt64(readNumber(QStringView(parts[2])));
        const std::int64_t height = saturatedInt64(readNumber(QStringView(parts[3])));
        // The same as DrawSVG with this text, without parsing it a second time.
        return drawIntoPicture(width, height, [&](QImage& picture) {
            QPainter painter(&picture);
            renderRoots(painter, std::move(document), 0, 0, width, height, 0, 0, width, height, &picture);
        });
    } catch (const XMLException&) {
        return none(QStringLiteral("Malformed XML."));
    } catch (const RuntimeException& error) {
        return none(QStringLiteral("%1 %2: %3").arg(QLatin1String(error.TypeName())).arg(error.ErrorNumber()).arg(error.Message()));
    } catch (const std::exception& error) {
        return none(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace VelvaneSVGPellor
