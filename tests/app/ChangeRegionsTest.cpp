/*
 * Checks the change-region helpers on a 200 by 150 mask. FindRegions groups set pixels into
 * regions by touching tiles, and MergeRegions joins regions by overlap, by cost or to meet a count
 * bound. The last test orders the results of PictureCostEstimate.
 */
#include "app/ChangeRegions.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

constexpr int32_t kW = 200, kH = 150;


// Builds one byte per pixel, row-major with stride kW, set to 1 inside each block. Right and
// Bottom are excluded, so Rect(3, 5, 9, 7) covers 6 by 2 pixels and gives Drawn 12.
std::vector<uint8_t> MaskOf(const std::vector<TRect>& blocks) {
    std::vector<uint8_t> mask(size_t(kW) * kH, 0);
    for (const TRect& r : blocks)
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x) mask[size_t(y) * kW + x] = 1;
    return mask;
}

struct TFindCase {
    const char* Name;
    std::vector<TRect> Blocks;
    size_t MaxRegions;
    std::vector<TRegion> Want;
};

TEST(ChangeRegions, ClustersOfTouchingTilesWithExactBounds) {
    // The corner and one-tile-apart cases place blocks as 16-pixel tiles would split them: pixels
    // 14 and 16 fall in tiles 0 and 1, pixels 0 and 32 in tiles 0 and 2. Three blocks with a bound
    // of 2 are expected to end as one region holding all three pixels.
    const TFindCase cases[] = {
        {"one block", {Rect(3, 5, 9, 7)}, 8, {{Rect(3, 5, 9, 7), 12}}},
        {"two far apart", {Rect(3, 5, 9, 7), Rect(150, 100, 160, 104)}, 8,
         {{Rect(3, 5, 9, 7), 12}, {Rect(150, 100, 160, 104), 40}}},
        // Tiles (0, 0) and (1, 1) meet at a corner.
        {"corner to corner", {Rect(14, 14, 16, 16), Rect(16, 16, 18, 18)}, 8, {{Rect(14, 14, 18, 18), 8}}},
        // One empty tile between them.
        {"a tile apart", {Rect(0, 0, 2, 2), Rect(32, 0, 34, 2)}, 8, {{Rect(0, 0, 2, 2), 4}, {Rect(32, 0, 34, 2), 4}}},
        {"more than allowed", {Rect(0, 0, 1, 1), Rect(100, 0, 101, 1), Rect(0, 100, 1, 101)}, 2,
         {{Rect(0, 0, 101, 101), 3}}},
        {"nothing", {}, 8, {}},
    };
    for (const TFindCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> mask = MaskOf(c.Blocks);
        // With no blocks, the area passed is empty as well, and no region is expected.
        const std::vector<TRegion> got = FindRegions(mask.data(), kW, c.Blocks.empty() ? Rect(0, 0, 0, 0) : Rect(0, 0, kW, kH), c.MaxRegions);
        ASSERT_EQ(got.size(), c.Want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].Box, c.Want[k].Box) << k;
            EXPECT_EQ(got[k].Drawn, c.Want[k].Drawn) << k;
        }
    }
}

struct TMergeCase {
    const char* Name;
    std::vector<TRegion> Regions;
    size_t MaxCount;
    std::vector<TRect> Want;
};

TEST(ChangeRegions, JoinedWhenOverlappingCheaperOrTooMany) {
    // In the too-many case the two left regions, which share x 0 to 20, are joined and the far one
    // is kept. Overlapping regions are joined even with only 10 pixels drawn in each.
    const TMergeCase cases[] = {
        {"far apart stay apart", {{Rect(0, 0, 20, 20), 400}, {Rect(900, 900, 920, 920), 400}}, 8,
         {Rect(0, 0, 20, 20), Rect(900, 900, 920, 920)}},
        {"close ones join", {{Rect(0, 0, 20, 20), 400}, {Rect(24, 0, 44, 20), 400}}, 8, {Rect(0, 0, 44, 20)}},
        {"overlapping join", {{Rect(0, 0, 500, 500), 10}, {Rect(499, 499, 900, 900), 10}}, 8, {Rect(0, 0, 900, 900)}},
        {"too many join", {{Rect(0, 0, 20, 20), 400}, {Rect(900, 900, 920, 920), 400}, {Rect(0, 900, 20, 920), 400}},
         2, {Rect(0, 0, 20, 920), Rect(900, 900, 920, 920)}},
        {"one left", {{Rect(0, 0, 20, 20), 400}, {Rect(900, 900, 920, 920), 400}}, 1, {Rect(0, 0, 920, 920)}},
    };
    for (const TMergeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TRegion> regions = c.Regions;
        MergeRegions(regions, c.MaxCount);
        ASSERT_EQ(regions.size(), c.Want.size());
        for (size_t k = 0; k < regions.size(); ++k) EXPECT_EQ(regions[k].Box, c.Want[k]) << k;
    }
}

// More drawn pixels in the same box must cost more, and the same drawn count spread over a bigger
// box must cost more too.
TEST(ChangeRegions, CostGrowsWithDrawnAndTransparentPixels) {
    const TRect box = Rect(0, 0, 100, 100);
    EXPECT_LT(PictureCostEstimate(box, 10), PictureCostEstimate(box, 20));
    EXPECT_LT(PictureCostEstimate(Rect(0, 0, 10, 10), 10), PictureCostEstimate(box, 10));
}

}  // namespace
}  // namespace qv
