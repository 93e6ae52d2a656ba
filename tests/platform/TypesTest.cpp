/*
 * Pins the rounding rules of the integer helpers and a few rectangle and colour conversions.
 * RoundHalfEven and DivRoundHalfEven send exact halves to the even neighbour, while MulDiv rounds
 * halves away from zero.
 */
#include <gtest/gtest.h>

#include "platform/Types.h"

using namespace qv;

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    struct Case { double value; int64_t expected; };
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2},
                          {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {7.0, 7}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}

TEST(Rounding, IntegerDivisionHalvesToEven) {
    struct Case { int64_t n, d, expected; };
    const Case cases[] = {{5, 2, 2}, {7, 2, 4}, {-5, 2, -2}, {-7, 2, -4}, {10, 4, 2},
                          {14, 4, 4}, {9, 3, 3}, {10, 3, 3}, {11, 3, 4}, {5, -2, -2}};
    // For example, 11/3 is 3.67 and rounds up to 4, while 5/-2 is -2.5 and goes to the even -2.
    for (const auto& c : cases) EXPECT_EQ(DivRoundHalfEven(c.n, c.d), c.expected) << c.n << "/" << c.d;
}

TEST(MulDiv, SixtyFourBitIntermediateAndHalvesAwayFromZero) {
    struct Case { int32_t a, b, c, expected; };
    const Case cases[] = {{7, 1, 2, 4},  {-7, 1, 2, -4}, {5, 1, 2, 3}, {1, 1, 3, 0},
                          {2, 1, 3, 1},  {100000, 100000, 100000, 100000},
                          {1, 1, 0, -1}, {-5, 1, -2, 3}, {2000000000, 2, 4, 1000000000}};
    // 100000*100000 and 2000000000*2 exceed 32 bits, so only a 64-bit product gives the right
    // quotient. A zero divisor yields -1.
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Rect, IntersectionAndEmptiness) {
    TRect r;
    EXPECT_TRUE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)));
    EXPECT_EQ(r, Rect(5, 5, 10, 10));
    // Rectangles that only touch at x = 10 do not intersect, and r is left empty.
    EXPECT_FALSE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)));
    EXPECT_TRUE(r.IsEmpty());
    // RGBColor puts red in the low byte and blue in the third.
    EXPECT_EQ(RGBColor(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetBValue(0x030201), 3);
}
