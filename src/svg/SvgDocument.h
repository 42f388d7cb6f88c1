#pragma once
// The document pass: id index, element dispatch, groups, "use", "defs" and "style".

#include "platform/Json.h"
#include "svg/SvgMatrix.h"
#include "svg/SvgXml.h"

#include <QPainter>
#include <cstdint>
#include <memory>
#include <utility>

namespace VelvaneSVGPellor {

// The longest document text (in UTF-16 units) the renderer reads, the 64 MB class; a longer one is
// refused before it is parsed. Reading costs time and memory in proportion to the length (a second
// or two and a few hundred megabytes at this length, see kMaxDocumentItems), while icons and
// pictures are kilobytes.
inline constexpr qsizetype kMaxDocumentLength = qsizetype(64) << 20;

// A "use" chain or a document deeper than this fails instead of exhausting the stack.
inline constexpr int kMaxRenderDepth = 512;
// A document that resolves more "use" references than this in one rendering fails: nested uses
// can multiply the work exponentially, while the rest of the work grows only with the text.
inline constexpr std::int64_t kMaxUseRenderings = 2000;

// The size of the intermediate picture for a root element drawn onto a target of the given size:
// "width" and "height" as plain numbers or percentages of the target; 0, a unit or nothing gives
// the target's size. Truncated toward zero.
std::pair<std::int64_t, std::int64_t> rootPictureSize(const XmlNode& root, double targetWidth, double targetHeight);

// Resets the module state, indexes and renders every top-level "svg" element of document.
void renderXML(QPainter& target, std::shared_ptr<const XmlNode> document, std::int64_t dx, std::int64_t dy,
               std::int64_t dw, std::int64_t dh, std::int64_t sx, std::int64_t sy, std::int64_t sw,
               std::int64_t sh);
// Enters node and its descendants into the id index (first element of an id wins).
void BuildNodeDictionary(const XmlNode& node);
// Dispatches one node by its name (letter case ignored, prefixes part of the name).
void renderNode(const XmlNode& node, QPainter& g, const Matrix& m, const Json& inherited);
// Loads the "style" children of a "defs" element.
void process_defs(const XmlNode& element);
// Loads the CSS of a "style" element whose type is empty or text/css. Throws
// NilObjectException when the element has no content at all.
void process_style(const XmlNode& element);

} // namespace VelvaneSVGPellor
