/*
 * Keeps a running total for each kind of rendering work and checks it against a fixed bound from
 * kKinds. requireWork only tests whether an amount still fits, while chargeWork tests it and then
 * adds it. resetRenderBudget sets every total back to zero, so totals from earlier renderings
 * count until it is called. A failed check throws OutOfBoundsException, with a message that names
 * the kind of work.
 */
#include "svg/SvgBudget.h"

#include "platform/Errors.h"

#include <array>

namespace VelvaneSVGPellor {
namespace {

struct KindInfo {
    std::int64_t bound;
    const char* what;
};

// Rows are found by the numeric value of Work, so their order must follow the Work values.
const std::array<KindInfo, 10> kKinds{{
    {kMaxElementsDrawn, "draws too many elements"},
    {kMaxStyleKeys, "needs too many style lookups"},
    {kMaxStyleBytes, "copies too much style text"},
    {kMaxStyleRules, "has too many style rules"},
    {kMaxPathPoints, "has too many path points"},
    {kMaxRasterCells, "has too many outline edges crossing its rows"},
    {kMaxScanEdges, "has too many outline edges to fill"},
    {kMaxScanCrossings, "has too many outline edges crossing its pixels"},
    {kMaxPaintedPixels, "paints too many pixels"},
    {kMaxWorkingPixels, "needs too many working pixels"},
}};

// Renderings run on the event loop one at a time, so one budget serves them all.
std::array<std::int64_t, kKinds.size()>& spent()
{
    static std::array<std::int64_t, kKinds.size()> amounts{};
    return amounts;
}

} // namespace

void resetRenderBudget()
{
    spent().fill(0);
}

// With a bound of 100 and 90 spent, an amount of 10 fits because 10 is not above 100 - 90, while
// 11 throws. A negative amount always throws.
void requireWork(Work kind, std::int64_t amount)
{
    const auto index = static_cast<std::size_t>(kind);
    const KindInfo& info = kKinds[index];
    // Compared by subtraction, so that no amount can overflow the total.
    if (amount < 0 || amount > info.bound - spent()[index])
        throw OutOfBoundsException(QStringLiteral("The document %1 to render.").arg(QLatin1String(info.what)));
}

void chargeWork(Work kind, std::int64_t amount)
{
    requireWork(kind, amount);
    // The amount is added only after the check, so a total never goes above its bound.
    spent()[static_cast<std::size_t>(kind)] += amount;
}

std::int64_t spentWork(Work kind)
{
    return spent()[static_cast<std::size_t>(kind)];
}

} // namespace VelvaneSVGPellor
