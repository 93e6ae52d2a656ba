/*
 * Checks AnchoredRect against a table of cases. Each case gives a control's rectangle on an 804 x
 * 469 design parent, its anchors and a new parent size, and the rectangle the control must take.
 */
#include <gtest/gtest.h>

#include "app/gui/Anchors.h"

using namespace qv;

namespace {

// One row of the table: the design rectangle, its anchors, the parent size at run time and the
// rectangle expected there.
struct TAnchorCase {
    const char* Name;
    QRect Design;
    TAnchors Anchors;
    QSize Parent;
    QRect Expected;
};

// The design parent is 804 x 469.
const TAnchorCase AnchorCases[] = {
    {"left top stays", {444, 6, 130, 13}, akLeft | akTop, {1004, 569}, {444, 6, 130, 13}},
    {"all four stretch", {444, 24, 354, 169}, akLeft | akTop | akRight | akBottom, {1004, 569},
     {444, 24, 554, 269}},
    {"left top bottom grows down", {8, 24, 201, 169}, akLeft | akTop | akBottom, {1004, 569},
     {8, 24, 201, 269}},
    {"right bottom moves", {597, 202, 201, 153}, akRight | akBottom, {1004, 569}, {797, 302, 201, 153}},
    {"left right bottom widens", {8, 364, 788, 2}, akLeft | akRight | akBottom, {1004, 569},
     {8, 464, 988, 2}},
    // Centre 515 of 804 goes to 515 * 1004 / 804 = 643.1 -> 643, minus half the width.
    {"bottom only keeps relative centre", {451, 266, 129, 25}, akBottom, {1004, 569},
     {579, 366, 129, 25}},
    {"design size changes nothing", {451, 398, 129, 25}, akBottom, {804, 469}, {451, 398, 129, 25}},
    {"stretched below zero is empty", {10, 10, 50, 50}, akLeft | akRight, {700, 469}, {10, 10, 0, 50}},
};

// Growing the parent to 1004 x 569 adds 200 across and 100 down. So a right and bottom anchored
// control moves from (597, 202) to (797, 302), and a control held on all four edges grows from 354
// x 169 to 554 x 269. Shrinking the parent to 700 takes 104 from a width of 50, and the width
// stops at 0 rather than going negative.
TEST(AnchorsTest, AnchoredRectFollowsAnchoredEdges) {
    for (const TAnchorCase& c : AnchorCases) {
        SCOPED_TRACE(c.Name);
        // The design size is passed every time, so only the parent size changes between cases.
        EXPECT_EQ(AnchoredRect(c.Design, c.Anchors, QSize(804, 469), c.Parent), c.Expected);
    }
}

}  // namespace
