// The rectangles a frame's change is drawn in: clusters of changed pixels,
// joined while one picture is cheaper than two (by a size estimate) or while
// there are more than may be placed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Types.h"

namespace qv {

struct TRegion {
    TRect Box;
    int64_t Drawn = 0;  // set mask pixels inside Box
};

// Side of the square tiles clusters are made of.
constexpr int32_t kRegionTile = 16;

// The clusters of set pixels of mask (one byte per pixel, 0 or 1, rows of
// width bytes) inside box: tiles holding a set pixel join when they touch,
// also at a corner; each cluster has its exact bounds. More than maxRegions
// clusters give one region, the bounds of all.
std::vector<TRegion> FindRegions(const uint8_t* mask, int32_t width, const TRect& box, size_t maxRegions);

// Estimated bytes of a picture of box drawing drawn pixels (the others
// transparent).
double PictureCostEstimate(const TRect& box, int64_t drawn);

// Joins regions until no two overlap, at most maxCount (>= 1) are left and
// no join would lower the estimated cost.
void MergeRegions(std::vector<TRegion>& regions, size_t maxCount);

}  // namespace qv
