// The instance rotation against closed forms, and the dense matrix product that holds it.
#include "DenseMatrix.h"
#include "InstanceInserter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace decktest {
namespace {

// A third of a turn about (1, 1, 1) takes x to y and y to z; the points a and b only give the axis.
TEST(InstanceRotation, TurnsAboutTheAxisThroughBothPoints) {
    const mtr::Full r = plm::drv::abq::instanceRotation({5, 5, 5}, {6, 6, 6}, 2 * std::numbers::pi / 3);
    const double expected[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(r(i, j), expected[i][j], 1e-15) << i << "," << j;
}

TEST(InstanceRotation, OfCoincidingPointsIsNotANumber) {
    const mtr::Full r = plm::drv::abq::instanceRotation({1, 2, 3}, {1, 2, 3}, 0.5);
    EXPECT_TRUE(std::isnan(r(0, 0)));
}

TEST(DenseMatrix, MultipliesRowsByColumns) {
    const mtr::Full a(2, 3, {1, 2, 3, 4, 5, 6});
    const mtr::Full b(3, 2, {7, 8, 9, 10, 11, 12});
    const mtr::Full c = a * b;
    ASSERT_EQ(c.rows(), 2u);
    ASSERT_EQ(c.columns(), 2u);
    EXPECT_EQ(c(0, 0), 58);
    EXPECT_EQ(c(0, 1), 64);
    EXPECT_EQ(c(1, 0), 139);
    EXPECT_EQ(c(1, 1), 154);
}

TEST(DenseMatrix, ScalesByAOneByOneFactor) {
    const mtr::Full a(1, 1, {2});
    const mtr::Full b(1, 3, {1, 2, 3});
    for (const mtr::Full& c : {a * b, b * a}) {
        ASSERT_EQ(c.count(), 3u);
        EXPECT_EQ(c(0, 2), 6);
    }
}

TEST(DenseMatrix, RefusesMismatchedFactors) {
    testing::internal::CaptureStdout();
    const mtr::Full c = mtr::Full(2, 3, {}) * mtr::Full(2, 3, {});
    EXPECT_EQ(c.count(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR from Matrix library:\nClass ..... : mtr::Full\nFunction .. : operator * \nMessage ... : "
              "wrong dimensions\n");
}

} // namespace
} // namespace decktest
