#pragma once
// The budget of one rendering. Every costly step charges the work it is about to do; a rendering
// whose work would pass a bound fails with OutOfBoundsException instead of taking unbounded time
// or memory. The bounds count the work actually done, so a document cannot multiply it unseen
// ("use" of a large group, style items copied to every child, edges crossing a large picture).

#include <cstdint>

namespace VelvaneSVGPellor {

enum class Work {
    // Elements dispatched to a renderer, each with its own style cascade.
    Elements,
    // Style keys compared while looking a key up in a style item or storing one.
    StyleKeys,
    // Bytes of style values copied from item to item.
    StyleBytes,
    // Distinct selectors in the CSS rule table.
    StyleRules,
    // Points added to paths.
    PathPoints,
    // Outline cells the drawing layer's own rasterizer makes, for the outlines it fills: an edge
    // leaves one in every pixel row it crosses, or one per pixel of its slope's width. Each costs
    // far more than a pixel painted.
    RasterCells,
    // Edges of the outlines the renderer's own scan converter fills, each entered once.
    ScanEdges,
    // Cells those edges cross within the pixels they reach, one per pixel row and one per pixel
    // column an edge enters; and the pixels that thin strokes step along.
    ScanCrossings,
    // Pixels painted over: the part of each filled or stroked outline's box on the picture.
    PaintedPixels,
    // Pixels of working pictures made or walked pixel by pixel.
    Pixels,
};

// One icon needs a few hundred elements and points; the bounds leave room for drawings a thousand
// times larger while keeping any document within about a second of work of each kind.
inline constexpr std::int64_t kMaxElementsDrawn = 100'000;
inline constexpr std::int64_t kMaxStyleKeys = 100'000'000;
inline constexpr std::int64_t kMaxStyleBytes = std::int64_t(1) << 30;
// A rendering applies at most a tag rule and a class rule to each element it draws.
inline constexpr std::int64_t kMaxStyleRules = 2 * kMaxElementsDrawn;
inline constexpr std::int64_t kMaxPathPoints = 2'000'000;
inline constexpr std::int64_t kMaxRasterCells = 250'000;
inline constexpr std::int64_t kMaxScanEdges = 4'000'000;
inline constexpr std::int64_t kMaxScanCrossings = 100'000'000;
inline constexpr std::int64_t kMaxPaintedPixels = std::int64_t(1) << 27;
inline constexpr std::int64_t kMaxWorkingPixels = std::int64_t(1) << 24;

// Nodes, attributes and entity declarations of one document, counted as it is read: each costs
// memory and the passes over the tree, while one rendering draws at most kMaxElementsDrawn
// elements.
inline constexpr std::int64_t kMaxDocumentItems = 2'000'000;

// Starts a new rendering's budget with nothing spent.
void resetRenderBudget();
// Spends amount of the kind. Throws OutOfBoundsException when that passes the kind's bound.
void chargeWork(Work kind, std::int64_t amount);
// Throws OutOfBoundsException as chargeWork would for amount, but spends nothing: for work known
// to be at least amount before it is done and charged in full.
void requireWork(Work kind, std::int64_t amount);
// What was spent of the kind since the budget was reset.
std::int64_t spentWork(Work kind);

} // namespace VelvaneSVGPellor
