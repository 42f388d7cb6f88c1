#pragma once
// Checks that an outline drawn with fewer lines keeps to the full outline it thins out.

#include <QPainterPath>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace OutlineCheck {

inline QPointF pointAt(const QPainterPath& path, int i)
{
    return {path.elementAt(i).x, path.elementAt(i).y};
}

inline double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Every point of drawn is one of full's, in the same order and of the same kind; both end in the
// same point; and no point that full draws a line to lies farther than tolerance from drawn's lines.
inline void expectThinnedOutline(const QPainterPath& full, const QPainterPath& drawn, double tolerance,
                                 const std::string& what)
{
    ASSERT_GT(drawn.elementCount(), 1) << what;
    EXPECT_LE(drawn.elementCount(), full.elementCount()) << what;
    int j = 0;
    for (int i = 0; i < drawn.elementCount(); ++i) {
        while (j < full.elementCount() && pointAt(full, j) != pointAt(drawn, i))
            ++j;
        ASSERT_LT(j, full.elementCount()) << what << ": drawn point " << i << " is no point of the full outline";
        EXPECT_EQ(full.elementAt(j).type, drawn.elementAt(i).type) << what << " point " << i;
    }
    EXPECT_EQ(pointAt(drawn, drawn.elementCount() - 1), pointAt(full, full.elementCount() - 1)) << what;
    for (int i = 0; i < full.elementCount(); ++i) {
        if (!full.elementAt(i).isLineTo())
            continue;
        double nearest = std::numeric_limits<double>::infinity();
        for (int k = 1; k < drawn.elementCount(); ++k) {
            if (!drawn.elementAt(k).isMoveTo())
                nearest = std::min(nearest, distanceToSegment(pointAt(full, i), pointAt(drawn, k - 1), pointAt(drawn, k)));
        }
        EXPECT_LE(nearest, tolerance * 1.0001) << what << " full outline point " << i;
    }
}

} // namespace OutlineCheck
