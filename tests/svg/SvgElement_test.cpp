#include "svg/SvgElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VelvaneSVGPellor;

TEST(SvgElementTest, TakenPathKeepsItsPointsAndLeavesTheBuilderAsNew)
{
    PathBuilder builder;
    builder.reserve(2);
    builder.moveTo(1, 2);
    builder.lineTo(3, 4);
    builder.lineTo(std::numeric_limits<double>::quiet_NaN(), 5);
    builder.lineTo(6, 7);
    QPainterPath taken = builder.take();
    ASSERT_EQ(taken.elementCount(), 3) << "the point that is not finite is dropped";
    EXPECT_EQ(taken.fillRule(), Qt::WindingFill);
    EXPECT_EQ(QPointF(taken.elementAt(2)), QPointF(6, 7));
    EXPECT_TRUE(builder.path() == PathBuilder().path()) << "the builder is as a new one";

    // Closing the taken path leaves the builder alone, and the builder starts a new path that
    // fills with the same rule.
    taken.closeSubpath();
    EXPECT_EQ(taken.elementCount(), 4);
    EXPECT_EQ(QPointF(taken.elementAt(3)), QPointF(1, 2));
    builder.moveTo(8, 9);
    builder.lineTo(10, 11);
    EXPECT_EQ(builder.path().elementCount(), 2);
    EXPECT_EQ(builder.path().fillRule(), Qt::WindingFill);
    EXPECT_EQ(taken.elementCount(), 4);
}
